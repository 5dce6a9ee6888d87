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
constexpr float kMaxValue = 1.0e7f;

// ---- writing ----

void WriteFloat(GNetMessage& m, float v) { m.WriteInt(std::bit_cast<int32_t>(v)); }

void WriteFloats(GNetMessage& m, const float* v, int n)
{
    for (int i = 0; i < n; ++i) WriteFloat(m, v[i]);
}

// `count` flags packed into bytes, eight to a byte, the first in the lowest bit; those past the
// `have` given are 0.
void WriteBits(GNetMessage& m, const uint8_t* flags, size_t have, size_t count)
{
    for (size_t i = 0; i < count; i += 8) {
        int byte = 0;
        for (size_t k = 0; k < 8 && i + k < count; ++k)
            if (i + k < have && flags[i + k]) byte |= 1 << k;
        m.WriteByte(byte);
    }
}

void WriteNotice(GNetMessage& m, const GNetNotice& n)
{
    m.WriteByte(n.sequence);
    m.WriteByte(n.kind);
    if (n.kind == GNetNotice::kShow) {
        m.WriteByte(n.style);
        m.WriteByte(n.colour);
        WriteFloat(m, n.scale);
        // Longer texts were cut by the sender's side; a peer's longer one is refused.
        m.WriteString(n.title.substr(0, kNetNoticeTextMax).c_str());
        m.WriteString(n.subtitle.substr(0, kNetNoticeTextMax).c_str());
    } else if (n.kind == GNetNotice::kCameraMessage) {
        m.WriteInt(n.message);
        m.WriteInt(n.delayMs);
        m.WriteInt(n.arg);
    }
}

void WriteTruck(GNetMessage& m, const GNetTruckState& t, size_t wreckCount)
{
    m.WriteInt(t.owner);
    m.WriteByte(t.index);
    m.WriteByte((t.rescuing ? 1 : 0) | (t.turboActive ? 2 : 0) | (t.forward ? 4 : 0));
    WriteFloats(m, t.position, 3);
    WriteFloats(m, t.rotation, 4);
    WriteFloats(m, t.velocity, 3);
    WriteFloats(m, t.angularMomentum, 3);
    for (float v : {t.frontAngle, t.backAngle, t.engineSpeed, t.engineTorque, t.clutch, t.shiftStart, t.driveTorque,
                    t.driveWheelSpeed, t.throttle, t.frontBrake, t.backBrake, t.handBrake})
        WriteFloat(m, v);
    for (int g : {t.gear, t.prevGear, t.targetGear}) m.WriteByte(g);
    for (const GNetWheelState& w : t.wheels) {
        WriteFloat(m, w.displacement);
        WriteFloat(m, w.spinRate);
        m.WriteByte(w.skid);
        m.WriteByte(w.material);
        m.WriteByte(w.contactState);
    }
    WriteBits(m, t.buttons, kNetControlButtons, kNetControlButtons);
    WriteFloats(m, t.axes, 3);
    WriteFloat(m, t.damage);
    m.WriteByte(t.raceState);
    m.WriteByte(t.place);
    m.WriteByte(t.lap);
    const int next = t.nextCheckpoint < 0 ? 0 : t.nextCheckpoint > 0xFFFF ? 0xFFFF : t.nextCheckpoint;
    m.WriteByte(next & 0xFF);
    m.WriteByte(next >> 8);
    m.WriteByte(t.wrecksTaken);
    for (float v : {t.finishTime, t.raceTime, t.turboCharges, t.turboStart}) WriteFloat(m, v);
    WriteBits(m, t.wrecks.data(), t.wrecks.size(), wreckCount);
    if (t.rescuing) {
        WriteFloats(m, t.rescueStart, 3);
        WriteFloats(m, t.rescueTarget, 3);
        WriteFloat(m, t.rescueStartTime);
        WriteFloat(m, t.rescueDuration);
    }
    const size_t notices = t.notices.size() < kNetMaxNotices ? t.notices.size() : kNetMaxNotices;
    m.WriteByte(static_cast<int>(notices));
    for (size_t i = t.notices.size() - notices; i < t.notices.size(); ++i) WriteNotice(m, t.notices[i]);
}

void WriteBody(GNetMessage& m, const GNetBodyState& b)
{
    m.WriteByte(b.index & 0xFF);
    m.WriteByte(b.index >> 8);
    m.WriteByte(b.awake ? 1 : 0);
    WriteFloats(m, b.position, 3);
    WriteFloats(m, b.rotation, 4);
    WriteFloats(m, b.velocity, 3);
    WriteFloats(m, b.angularMomentum, 3);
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
        const int low = m_m.ReadByte();
        return low | m_m.ReadByte() << 8;
    }
    // A float within [-limit, limit]; anything else spoils the whole read.
    float Float(float limit)
    {
        const float v = std::bit_cast<float>(static_cast<int32_t>(m_m.ReadInt()));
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
        if (!(length > 0.9f && length < 1.1f)) m_sound = false;
    }
    // `count` flags, eight to a byte; the bits of the last byte past them must be 0.
    std::vector<uint8_t> Bits(size_t count)
    {
        std::vector<uint8_t> flags(count, 0);
        for (size_t i = 0; i < count; i += 8) {
            const int byte = m_m.ReadByte();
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
        const int used = m_m.ReadPosition() - before;
        if (text.size() > kNetNoticeTextMax || used != (text.empty() ? 2 : static_cast<int>(text.size()) + 3))
            m_sound = false;
        return text;
    }
    // Checks a condition on what was read.
    void Require(bool condition)
    {
        if (!condition) m_sound = false;
    }
    // Whether everything read was sound and nothing is left over.
    bool Sound() const { return m_sound && !m_m.IsBad(); }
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
        r.Require(n.style <= 2 && n.colour <= 1 && n.scale > 0.0f);
    } else if (n.kind == GNetNotice::kCameraMessage) {
        n.message = r.Int();
        n.delayMs = r.Int();
        n.arg = r.Int();
        r.Require(n.delayMs >= 0 && n.delayMs <= 60000);
    } else {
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
    std::memcpy(t.buttons, buttons.data(), kNetControlButtons);
    r.Floats(t.axes, 3, 2.0f);
    t.damage = r.Float(1.0f);
    t.raceState = r.Byte();
    t.place = r.SignedByte();
    t.lap = r.Byte();
    t.nextCheckpoint = r.Short();
    t.wrecksTaken = r.Byte();
    r.Require(t.raceState >= 1 && t.raceState <= 5 && t.place >= -1 && t.place < kNetMaxTrucks && t.damage >= 0.0f);
    for (float* v : {&t.finishTime, &t.raceTime, &t.turboCharges, &t.turboStart}) *v = r.Float(kMaxValue);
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
    message.WriteInt(payload.tick);
    const size_t wrecks = payload.wrecksTaken.size() < kNetMaxWrecks ? payload.wrecksTaken.size() : kNetMaxWrecks;
    message.WriteByte(static_cast<int>(wrecks));
    message.WriteByte(payload.wrecksTakenByAll);
    WriteBits(message, payload.wrecksTaken.data(), wrecks, wrecks);
    const size_t trucks = payload.trucks.size() < kNetMaxTrucks ? payload.trucks.size() : kNetMaxTrucks;
    message.WriteByte(static_cast<int>(trucks));
    for (size_t i = 0; i < trucks; ++i) WriteTruck(message, payload.trucks[i], wrecks);
    message.End();
}

void GNetBuild(GNetMessage& message, int sender, const GNetBodyStates& payload)
{
    GNetBeginPacket(message, P_A_SERVER_NODE_POSITION, sender);
    message.WriteByte(kNetRaceStateVersion);
    message.WriteInt(payload.tick);
    message.WriteByte(payload.bodyCount & 0xFF);
    message.WriteByte(payload.bodyCount >> 8);
    const size_t bodies = payload.bodies.size() < kNetMaxBodiesPerPacket ? payload.bodies.size() : kNetMaxBodiesPerPacket;
    message.WriteByte(static_cast<int>(bodies));
    for (size_t i = 0; i < bodies; ++i) WriteBody(message, payload.bodies[i]);
    message.End();
}

bool GNetParse(GNetMessage& message, GNetRaceState& payload)
{
    Reader r(message);
    GNetRaceState read;
    r.Require(r.Byte() == kNetRaceStateVersion);
    read.tick = r.Int();
    const int wrecks = r.Byte();
    read.wrecksTakenByAll = r.Byte();
    r.Require(read.tick >= 0 && wrecks <= kNetMaxWrecks);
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
    read.bodyCount = r.Short();
    const int bodies = r.Byte();
    r.Require(read.tick >= 0 && read.bodyCount <= kNetMaxBodies && bodies <= kNetMaxBodiesPerPacket);
    for (int i = 0; r.Sound() && i < bodies; ++i) {
        GNetBodyState b;
        b.index = r.Short();
        const int flags = r.Byte();
        b.awake = flags & 1;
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
