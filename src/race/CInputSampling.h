#pragma once
#include <cstdint>

#include "race/CRecordBuffer.h"

class CCar;
class CRigidBodyWorld;
class GNetSession;
struct CarControls;

// How the race reads a local car's controls for a tick: the truck samples its player's keys and
// devices and takes the new state over (CCar::ReadControls). A scripted player in the tests
// takes its place.
class CLocalControls {
public:
    // Clears nothing: `out` comes cleared. Nonzero when the controls changed.
    virtual int Sample(CCar& car, CarControls& out);

protected:
    ~CLocalControls() = default;
};

// Samples every locally driven car of the world for the tick, in the world's car order, before
// the world steps (the race calls it unless paused or a screen is open; the mouse has been read
// into the key states by then). Each car whose controls changed offers a controls record of the
// tick to the record stream, and a network client sends the changed snapshots to the server in
// one client key message. Nothing is sampled while the stream plays back. The number of cars
// whose controls changed.
int SampleLocalInputs(CRigidBodyWorld& world, CRecordBuffer& record, GNetSession* session, int tick,
                      CLocalControls* controls = nullptr);

// A controls record read back: the car's snapshot and its start slot. 0 for a record of another
// type or length.
int DecodeControlsRecord(const CRecordBuffer::Record& record, CarControls& out, int32_t* startSlot);
