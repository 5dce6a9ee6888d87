/*
 * Turns the state of a race into packets and back: one kind carries the trucks and the wrecks
 * taken, the other a batch of bodies. The writers clamp values to limits that the Reader then
 * checks, so limits and field order have to change on both sides together. The Reader gathers
 * every failed check in one flag instead of stopping at once. A parser fills a local state and
 * moves it into the caller's payload only when Done finds the packet sound and read to its last
 * byte.
 */
#include "net/GNetRaceState.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "net/GNetCatalogue.h"
#include "net/GNetMessage.h"

namespace {

// Limits of what a race can hold: far past any level, any truck's speed and any clock, so that
// only a damaged value is refused.
constexpr float kMaxCoordinate = 1.0e6f;
constexpr float kMaxSpeed = 1.0e5f;
// One bound for quantities of different kinds, among them angular momentum, angles, torques and
// times, so it has to suit the largest of them.
constexpr float kMaxValue = 1.0e7f;

// ---- writing ----
// The writer holds every value to what the reader accepts, so that whatever a truck's simulation
// or a peer's controls left in it (a number that is no number, a value past its limit), a state
// this computer builds is never one its own reader, and so its clients', would refuse.

int HeldInt(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

void WriteFloat(GNetMessage& m, float v) { m.WriteInt(std::bit_cast<int32_t>(v)); }

// Within [-limit, limit]; a number that is no number is 0.
void WriteHeld(GNetMessage& m, float v, float limit) { WriteFloat(m, GNetHeld(v, -limit, limit)); }

void WriteHeld(GNetMessage& m, const float* v, int n, float limit)
{
    for (int i = 0; i < n; ++i) WriteHeld(m, v[i], limit);
}

// A rotation the reader takes as it is; one too far from unit length for it is made unit, and
// one that has no length or is no number is no turn.
void WriteRotation(GNetMessage& m, const float* q)
{
    // Summed in double because the squares of large floats leave float's range: 1e30 squared is
    // infinite as a float but an ordinary double.
    double squared = 0.0;
    bool finite = true;
    for (int i = 0; i < 4; ++i) {
        finite = finite && std::isfinite(q[i]);
        squared += static_cast<double>(q[i]) * q[i];
    }
    // The same float expression and bounds as in Reader::Rotation, so a length near the edge is
    // judged alike on both sides. It is the squared length: below 1.1 no component exceeds about
    // 1.05, well inside the reader's limit of 2.
    const float length = static_cast<float>(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (finite && length > 0.9f && length < 1.1f) {
        for (int i = 0; i < 4; ++i) WriteFloat(m, q[i]);
    } else if (finite && squared > 1e-12 && std::isfinite(squared)) {
        // A rotation of 0, 0, 0, 2 has a squared length of 4 and a root of 2, and goes out as 0,
        // 0, 0, 1.
        const double root = std::sqrt(squared);
        for (int i = 0; i < 4; ++i) WriteFloat(m, static_cast<float>(q[i] / root));
    } else {
        for (float v : {0.0f, 0.0f, 0.0f, 1.0f}) WriteFloat(m, v);
    }
}

// `count` flags packed into bytes, eight to a byte, the first in the lowest bit; those past the
// `have` given are 0.
void WriteBits(GNetMessage& m, const uint8_t* flags, size_t have, size_t count)
{
    // Ten flags take two bytes: with flags 0 and 9 set these are 0x01 and 0x02. The six spare bits
    // stay 0, which Reader::Bits insists on.
    for (size_t i = 0; i < count; i += 8) {
        int byte = 0;
        for (size_t k = 0; k < 8 && i + k < count; ++k)
            if (i + k < have && flags[i + k]) byte |= 1 << k;
        m.WriteByte(byte);
    }
}

// Names the kinds ReadNotice accepts. One notice of another kind would make the receiver refuse
// the whole packet, so a new kind has to be added here, in WriteNotice and in ReadNotice.
bool Writable(const GNetNotice& n)
{
    return n.kind == GNetNotice::kShow || n.kind == GNetNotice::kCameraMessage || n.kind == GNetNotice::kHideArrow;
}

void WriteNotice(GNetMessage& m, const GNetNotice& n)
{
    // Only the low byte travels, so the number wraps: 256 is read back as 0.
    m.WriteByte(n.sequence & 0xFF);
    m.WriteByte(n.kind);
    if (n.kind == GNetNotice::kShow) {
        m.WriteByte(HeldInt(n.style, 0, 2));
        m.WriteByte(HeldInt(n.colour, 0, 1));
        // The reader requires a scale above 0. Zero, a negative scale and a NaN, for which the
        // comparison is false, all go out as 1.
        WriteFloat(m, n.scale > 0.0f ? GNetHeld(n.scale, -100.0f, 100.0f) : 1.0f);
        // Longer texts were cut by the sender's side; a peer's longer one is refused.
        m.WriteString(n.title.substr(0, kNetNoticeTextMax).c_str());
        m.WriteString(n.subtitle.substr(0, kNetNoticeTextMax).c_str());
    } else if (n.kind == GNetNotice::kCameraMessage) {
        m.WriteInt(n.message);
        m.WriteInt(HeldInt(n.delayMs, 0, kNetNoticeDelayMax));
        m.WriteInt(n.arg);
    }
}

// The order of the writes is the wire format: ReadTruck takes the same fields with no tags between
// them, so one moved on a single side shifts all that follow. The wreckCount is the number written
// at the head of the packet, which tells the reader how many flags each truck carries.
void WriteTruck(GNetMessage& m, const GNetTruckState& t, size_t wreckCount)
{
    m.WriteInt(t.owner);
    m.WriteByte(HeldInt(t.index, 0, 3));
    // Bit 0 is rescuing, bit 1 the turbo, bit 2 forward: a truck that is rescuing and forward
    // gives 5. The reader refuses a byte of 8 or more.
    m.WriteByte((t.rescuing ? 1 : 0) | (t.turboActive ? 2 : 0) | (t.forward ? 4 : 0));
    WriteHeld(m, t.position, 3, kMaxCoordinate);
    WriteRotation(m, t.rotation);
    WriteHeld(m, t.velocity, 3, kMaxSpeed);
    WriteHeld(m, t.angularMomentum, 3, kMaxValue);
    for (float v : {t.frontAngle, t.backAngle, t.engineSpeed, t.engineTorque, t.clutch, t.shiftStart, t.driveTorque,
                    t.driveWheelSpeed, t.throttle, t.frontBrake, t.backBrake, t.handBrake})
        WriteHeld(m, v, kMaxValue);
    // Gears travel as signed bytes: -1 goes out as 0xFF, and SignedByte makes it -1 again.
    for (int g : {t.gear, t.prevGear, t.targetGear}) m.WriteByte(HeldInt(g, -128, 127));
    for (const GNetWheelState& w : t.wheels) {
        WriteHeld(m, w.displacement, kMaxCoordinate);
        WriteHeld(m, w.spinRate, kMaxValue);
        m.WriteByte(HeldInt(w.skid, 0, 255));
        m.WriteByte(HeldInt(w.material, 0, 24));
        m.WriteByte(HeldInt(w.contactState, 0, 2));
    }
    WriteBits(m, t.buttons, kNetControlButtons, kNetControlButtons);
    for (int a = 0; a < 3; ++a) WriteHeld(m, t.axes[a], 1.0f);
    const float damage = GNetHeld(t.damage, -1.0f, 1.0f);
    // The reader takes damage from 0 to 1 only, so the negative half of the symmetric clamp is cut
    // off here.
    WriteFloat(m, damage < 0.0f ? 0.0f : damage);
    m.WriteByte(HeldInt(t.raceState, 1, 5));
    m.WriteByte(HeldInt(t.place, -1, kNetMaxTrucks - 1));
    m.WriteByte(HeldInt(t.lap, 0, 255));
    // Two bytes, low one first: checkpoint 515 is sent as 0x03, 0x02.
    const int next = HeldInt(t.nextCheckpoint, 0, 0xFFFF);
    m.WriteByte(next & 0xFF);
    m.WriteByte(next >> 8);
    m.WriteByte(HeldInt(t.wrecksTaken, 0, 255));
    for (float v : {t.finishTime, t.raceTime, t.turboCharges, t.turboStart}) WriteHeld(m, v, kMaxValue);
    // A truck whose own list is shorter than wreckCount is filled up with zeros, so that the
    // reader still finds the next field in its place.
    WriteBits(m, t.wrecks.data(), t.wrecks.size(), wreckCount);
    // These eight floats are in the packet only when the rescuing bit was set above; the reader
    // decides by that bit whether to expect them.
    if (t.rescuing) {
        WriteHeld(m, t.rescueStart, 3, kMaxCoordinate);
        WriteHeld(m, t.rescueTarget, 3, kMaxCoordinate);
        WriteHeld(m, t.rescueStartTime, kMaxValue);
        WriteHeld(m, t.rescueDuration, kMaxValue);
    }
    // The newest kNetMaxNotices of the kinds a reader knows.
    std::vector<const GNetNotice*> notices;
    // Walks back from the end of the list and puts each find in front, so the chosen notices still
    // go out oldest first. With a limit of 2, notices 1, 2, 3, 4 would be sent as 3, 4. Kinds that
    // are skipped do not use up the limit.
    for (auto it = t.notices.rbegin(); it != t.notices.rend() && notices.size() < kNetMaxNotices; ++it)
        if (Writable(*it)) notices.insert(notices.begin(), &*it);
    m.WriteByte(static_cast<int>(notices.size()));
    for (const GNetNotice* n : notices) WriteNotice(m, *n);
}

void WriteBody(GNetMessage& m, const GNetBodyState& b)
{
    m.WriteByte(b.index & 0xFF);
    m.WriteByte(b.index >> 8);
    m.WriteByte(b.awake ? 1 : 0);
    WriteHeld(m, b.position, 3, kMaxCoordinate);
    WriteRotation(m, b.rotation);
    WriteHeld(m, b.velocity, 3, kMaxSpeed);
    WriteHeld(m, b.angularMomentum, 3, kMaxValue);
}

// ---- reading: each reader reports whether what it read is sound ----

class Reader {
public:
    explicit Reader(GNetMessage& m) : m_m(m) {}
    int Byte() { return m_m.ReadByte(); }
    int SignedByte() { return static_cast<int8_t>(m_m.ReadByte()); }
    int Int() { return m_m.ReadInt(); }
    int Short()
    {
        // Two statements, because the operands of | are evaluated in no fixed order and the low
        // byte has to be taken first.
        const int low = m_m.ReadByte();
        return low | m_m.ReadByte() << 8;
    }
    // A float within [-limit, limit]; anything else spoils the whole read.
    float Float(float limit)
    {
        const float v = std::bit_cast<float>(static_cast<int32_t>(m_m.ReadInt()));
        // A NaN compares false with the limit, so it needs the isfinite test. The bad value is
        // still returned and stays in the parser's local state, which is then dropped.
        if (!std::isfinite(v) || std::fabs(v) > limit) m_sound = false;
        return v;
    }
    void Floats(float* v, int n, float limit)
    {
        for (int i = 0; i < n; ++i) v[i] = Float(limit);
    }
    // A unit quaternion, give or take what the float arithmetic of the sender left.
    void Rotation(float* q)
    {
        Floats(q, 4, 2.0f);
        const float length = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Written as a negated range so that a NaN length fails as well.
        if (!(length > 0.9f && length < 1.1f)) m_sound = false;
    }
    // `count` flags, eight to a byte; the bits of the last byte past them must be 0.
    std::vector<uint8_t> Bits(size_t count)
    {
        std::vector<uint8_t> flags(count, 0);
        for (size_t i = 0; i < count; i += 8) {
            const int byte = m_m.ReadByte();
            // For ten flags n is 8, then 2; the shift below then leaves the six spare bits of the
            // second byte, and any of them set refuses the packet.
            const size_t n = count - i < 8 ? count - i : 8;
            for (size_t k = 0; k < n; ++k) flags[i + k] = (byte >> k) & 1;
            if (byte >> n) m_sound = false;
        }
        return flags;
    }
    // A text of at most kNetNoticeTextMax characters, whose length holds no zero byte.
    std::string Text()
    {
        const int before = m_m.ReadPosition();
        std::string text = m_m.ReadString();
        // Compares the bytes used with those a text of this size needs: 2 when empty, otherwise
        // its characters plus 3. A string sent with length 5 that has a zero byte after two
        // characters uses 8 bytes but yields a text of 2, which needs 5, so it is refused.
        const int used = m_m.ReadPosition() - before;
        if (text.size() > kNetNoticeTextMax || used != (text.empty() ? 2 : static_cast<int>(text.size()) + 3))
            m_sound = false;
        return text;
    }
    // Checks a condition on what was read.
    void Require(bool condition)
    {
        // The flag is only ever cleared, so a failed check is not forgotten by later ones that
        // pass.
        if (!condition) m_sound = false;
    }
    // Whether everything read was sound and nothing is left over.
    bool Sound() const { return m_sound && !m_m.IsBad(); }
    // Leftover bytes count as an error. Unlike the common game state, whose readers skip what
    // follows the fields they know, these packets cannot be lengthened without existing readers
    // refusing them.
    bool Ended() const { return Sound() && m_m.Remaining() == 0; }

private:
    GNetMessage& m_m;
    bool m_sound = true;
};

void ReadNotice(Reader& r, GNetNotice& n)
{
    n.sequence = r.Byte();
    n.kind = r.Byte();
    if (n.kind == GNetNotice::kShow) {
        n.style = r.Byte();
        n.colour = r.Byte();
        n.scale = r.Float(100.0f);
        n.title = r.Text();
        n.subtitle = r.Text();
        // Byte yields 0 to 255, so style and colour need only an upper bound.
        r.Require(n.style <= 2 && n.colour <= 1 && n.scale > 0.0f);
    } else if (n.kind == GNetNotice::kCameraMessage) {
        n.message = r.Int();
        n.delayMs = r.Int();
        n.arg = r.Int();
        r.Require(n.delayMs >= 0 && n.delayMs <= kNetNoticeDelayMax);
    } else {
        // A hide notice has no further fields. An unknown kind has to fail, since its length is
        // unknown and whatever follows it could not be located.
        r.Require(n.kind == GNetNotice::kHideArrow);
    }
}

void ReadTruck(Reader& r, GNetTruckState& t, size_t wreckCount)
{
    t.owner = r.Int();
    t.index = r.Byte();
    const int flags = r.Byte();
    t.rescuing = flags & 1;
    t.turboActive = (flags >> 1) & 1;
    t.forward = (flags >> 2) & 1;
    r.Require(t.index < 4 && flags < 8);
    r.Floats(t.position, 3, kMaxCoordinate);
    r.Rotation(t.rotation);
    r.Floats(t.velocity, 3, kMaxSpeed);
    r.Floats(t.angularMomentum, 3, kMaxValue);
    for (float* v : {&t.frontAngle, &t.backAngle, &t.engineSpeed, &t.engineTorque, &t.clutch, &t.shiftStart,
                     &t.driveTorque, &t.driveWheelSpeed, &t.throttle, &t.frontBrake, &t.backBrake, &t.handBrake})
        *v = r.Float(kMaxValue);
    for (int* g : {&t.gear, &t.prevGear, &t.targetGear}) *g = r.SignedByte();
    for (GNetWheelState& w : t.wheels) {
        w.displacement = r.Float(kMaxCoordinate);
        w.spinRate = r.Float(kMaxValue);
        w.skid = r.Byte();
        w.material = r.Byte();
        w.contactState = r.Byte();
        r.Require(w.material < 25 && w.contactState <= 2);
    }
    const std::vector<uint8_t> buttons = r.Bits(kNetControlButtons);
    // Bits returns one byte of 0 or 1 for each flag, so the copy takes exactly kNetControlButtons
    // bytes.
    std::memcpy(t.buttons, buttons.data(), kNetControlButtons);
    r.Floats(t.axes, 3, 1.0f);
    t.damage = r.Float(1.0f);
    t.raceState = r.Byte();
    t.place = r.SignedByte();
    t.lap = r.Byte();
    t.nextCheckpoint = r.Short();
    t.wrecksTaken = r.Byte();
    r.Require(t.raceState >= 1 && t.raceState <= 5 && t.place >= -1 && t.place < kNetMaxTrucks && t.damage >= 0.0f);
    for (float* v : {&t.finishTime, &t.raceTime, &t.turboCharges, &t.turboStart}) *v = r.Float(kMaxValue);
    // The count comes from the head of the packet and was checked against kNetMaxWrecks before the
    // first truck is read.
    t.wrecks = r.Bits(wreckCount);
    if (t.rescuing) {
        r.Floats(t.rescueStart, 3, kMaxCoordinate);
        r.Floats(t.rescueTarget, 3, kMaxCoordinate);
        t.rescueStartTime = r.Float(kMaxValue);
        t.rescueDuration = r.Float(kMaxValue);
    }
    const int notices = r.Byte();
    r.Require(notices <= kNetMaxNotices);
    t.notices.clear();
    // A count over the limit has already cleared the flag, so nothing is read then. Otherwise the
    // loop ends at the first unsound notice instead of filling the list with empty ones.
    for (int i = 0; r.Sound() && i < notices; ++i) {
        GNetNotice n;
        ReadNotice(r, n);
        t.notices.push_back(std::move(n));
    }
}

// Whether the payload is sound and fills the packet exactly; else the warning line.
bool Done(GNetMessage& message, const Reader& r)
{
    return GNetParseEnd(message, r.Ended());
}

} // namespace

void GNetBuild(GNetMessage& message, int sender, const GNetRaceState& payload)
{
    GNetBeginPacket(message, P_A_SERVER_POSITION, sender);
    message.WriteByte(kNetRaceStateVersion);
    // The parser refuses a negative tick or race, so both are raised to 0.
    message.WriteInt(payload.tick < 0 ? 0 : payload.tick);
    message.WriteInt(payload.race < 0 ? 0 : payload.race);
    // This clamped count is written once and then used for the common flags and for those of each
    // truck, so all the flag blocks in the packet have the same length.
    const size_t wrecks = payload.wrecksTaken.size() < kNetMaxWrecks ? payload.wrecksTaken.size() : kNetMaxWrecks;
    message.WriteByte(static_cast<int>(wrecks));
    message.WriteByte(HeldInt(payload.wrecksTakenByAll, 0, 255));
    WriteBits(message, payload.wrecksTaken.data(), wrecks, wrecks);
    // Trucks past the limit are left off the end of the list.
    const size_t trucks = payload.trucks.size() < kNetMaxTrucks ? payload.trucks.size() : kNetMaxTrucks;
    message.WriteByte(static_cast<int>(trucks));
    for (size_t i = 0; i < trucks; ++i) WriteTruck(message, payload.trucks[i], wrecks);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetBodyStates& payload)
{
    GNetBeginPacket(message, P_A_SERVER_NODE_POSITION, sender);
    message.WriteByte(kNetRaceStateVersion);
    message.WriteInt(payload.tick < 0 ? 0 : payload.tick);
    message.WriteInt(payload.race < 0 ? 0 : payload.race);
    // Bounds the body indices and is not the number of records that follow. It is sent in 16 bits
    // as given: the caller has to keep it within 0 to kNetMaxBodies and each body's index below
    // it, or the reader refuses the packet.
    message.WriteByte(payload.bodyCount & 0xFF);
    message.WriteByte(payload.bodyCount >> 8);
    // Bodies past the limit are not sent, so a caller with more has to spread them over several
    // packets.
    const size_t bodies = payload.bodies.size() < kNetMaxBodiesPerPacket ? payload.bodies.size() : kNetMaxBodiesPerPacket;
    message.WriteByte(static_cast<int>(bodies));
    for (size_t i = 0; i < bodies; ++i) WriteBody(message, payload.bodies[i]);
    message.End();
}

bool GNetParse(GNetMessage& message, GNetRaceState& payload)
{
    Reader r(message);
    GNetRaceState read;
    // A wrong version does not end the parse here: the single fields below are still read, but the
    // cleared flag keeps the wreck flags and the trucks from being read.
    r.Require(r.Byte() == kNetRaceStateVersion);
    read.tick = r.Int();
    read.race = r.Int();
    const int wrecks = r.Byte();
    read.wrecksTakenByAll = r.Byte();
    r.Require(read.tick >= 0 && read.race >= 0 && wrecks <= kNetMaxWrecks);
    // Read only when the count has passed its check, since the same number also sets how many
    // flags are read for each truck.
    if (r.Sound()) read.wrecksTaken = r.Bits(static_cast<size_t>(wrecks));
    const int trucks = r.Byte();
    r.Require(trucks <= kNetMaxTrucks);
    for (int i = 0; r.Sound() && i < trucks; ++i) {
        GNetTruckState truck;
        ReadTruck(r, truck, static_cast<size_t>(wrecks));
        read.trucks.push_back(std::move(truck));
    }
    if (!Done(message, r)) return false;
    payload = std::move(read);
    return true;
}

bool GNetParse(GNetMessage& message, GNetBodyStates& payload)
{
    Reader r(message);
    GNetBodyStates read;
    r.Require(r.Byte() == kNetRaceStateVersion);
    read.tick = r.Int();
    read.race = r.Int();
    read.bodyCount = r.Short();
    const int bodies = r.Byte();
    r.Require(read.tick >= 0 && read.race >= 0 && read.bodyCount <= kNetMaxBodies && bodies <= kNetMaxBodiesPerPacket);
    for (int i = 0; r.Sound() && i < bodies; ++i) {
        GNetBodyState b;
        b.index = r.Short();
        const int flags = r.Byte();
        b.awake = flags & 1;
        // The index is checked against the packet's own count, not against the bodies this
        // computer holds: with a bodyCount of 40, index 39 passes and 40 is refused.
        r.Require(b.index < read.bodyCount && flags <= 1);
        r.Floats(b.position, 3, kMaxCoordinate);
        r.Rotation(b.rotation);
        r.Floats(b.velocity, 3, kMaxSpeed);
        r.Floats(b.angularMomentum, 3, kMaxValue);
        read.bodies.push_back(b);
    }
    if (!Done(message, r)) return false;
    payload = std::move(read);
    return true;
}
