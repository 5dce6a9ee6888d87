/*
 * Turns local players' controls into one byte layout for the record stream and the network, and
 * reads it back. Each changed snapshot is written once, control bytes first and the car's start
 * slot after them. DecodeControlsRecord relies on that same order, so writer and reader must
 * change together.
 */
#include "race/CInputSampling.h"

#include <cstring>

#include "gfx2d/GByteOrder.h"
#include "net/GNetCatalogue.h"
#include "net/GNetSession.h"
#include "race/CRecordBuffer.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

// The client message copies the record's leading control bytes unconverted, so both sizes must
// agree.
static_assert(kNetControlsSize == CarControls::kSize);

int CLocalControls::Sample(CCar& car, CarControls& out) { return car.ReadControls(out); }

namespace {

// The base's destructor is protected, so a default sampler on the stack needs a derived class.
class TruckControls final : public CLocalControls {};

} // namespace

int SampleLocalInputs(CRigidBodyWorld& world, CRecordBuffer& record, GNetSession* session, int tick,
                      CLocalControls* controls)
{
    if (record.playing) return 0;
    TruckControls truck;
    CLocalControls& sampler = controls ? *controls : truck;
    const bool client = session && session->IsClient();
    GNetClientKeys keys;
    keys.tick = tick;
    int changed = 0;
    for (CControl* control : world.Cars()) {
        CCar& car = *static_cast<CCar*>(control);
        if (car.controlType != kDriverLocal) continue;
        CarControls snapshot;
        if (!sampler.Sample(car, snapshot)) continue;
        ++changed;
        uint8_t payload[CRecordBuffer::kControlsPayload];
        snapshot.Write(payload);
        // Slots can be negative: -3 is stored as 0xFFFFFFFD, and the decoder's cast restores it.
        WriteLE32(payload + CarControls::kSize, static_cast<uint32_t>(car.startSlot));
        record.Append(CRecordBuffer::kTypeControls, static_cast<uint32_t>(tick), payload, sizeof payload);
        if (client) {
            GNetClientKeys::Snapshot sent;
            sent.playerIndex = car.player;
            std::memcpy(sent.controls, payload, sizeof sent.controls);
            keys.snapshots.push_back(sent);
        }
    }
    if (client && !keys.snapshots.empty()) {
        GNetBuild(session->message, session->sessionId, keys);
        session->SendBuffer(nullptr);
    }
    return changed;
}

int DecodeControlsRecord(const CRecordBuffer::Record& record, CarControls& out, int32_t* startSlot)
{
    // Checked before any read, so a refused record leaves both outputs untouched.
    if (record.type != CRecordBuffer::kTypeControls || record.length != CRecordBuffer::kControlsPayload ||
        !record.payload)
        return 0;
    out.Read(record.payload);
    if (startSlot) *startSlot = static_cast<int32_t>(ReadLE32(record.payload + CarControls::kSize));
    return 1;
}
