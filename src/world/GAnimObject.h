#pragma once
#include <cstdint>

#include "world/GObject.h"

// Waveforms of animated objects.
enum GAnimKind : int32_t {
    kAnimConstant = 0,
    kAnimSine = 1,
    kAnimTriangle = 2,
    kAnimRisingSaw = 3,
    kAnimFallingSaw = 4,
    kAnimSquare = 5,
    kAnimRandomOnOff = 6,
    kAnimRandomSmooth = 7,
};

// The animation record; its 100 bytes are also the payload of a library's animation chunk, so
// the layout is a file format.
struct GAnimParams {
    int32_t kind;
    float amplitude;
    float speed;     // cycles per second
    float phase;     // cycles
    float floor;     // lowest level: the waveform spans floor..1
    uint32_t reserved0;
    float reserved[3];
    struct Harmonic {
        float frequency;
        float phase;
    } harmonics[8];  // the random kinds' eight extra sines
};
static_assert(sizeof(GAnimParams) == 100);

// Base of every object whose level pulses over time. Animate evaluates the waveform at the frame
// clock and writes the level into the node's colour record, so the animation lives per node
// while the object stays shared.
class GAnimObject : public GObject {
public:
    explicit GAnimObject(GWorldContext* application);

    int GetType() const override { return kObjAnimated; }
    int IsKindOf(int type) const override { return type == kObjAnimated || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream&) override { return 1; }
    int Draw(GView*, GNode*) override { return 0; }
    void Animate(GView* view, GNode* node) override;
    // The node's four colour values (made at 1.0 on first use); the level goes into the first.
    virtual float* GetColourData(GNode* node);

    // Defaults: kind constant, amplitude and speed 1, floor 0, random phase and harmonics drawn
    // from the program's generator (17 draws, phase first, then frequency and phase per pair).
    static void ResetAnim(GAnimParams& params);
    void CopyAnimFrom(const GAnimObject& other) { anim = other.anim; }
    // The waveform's value for a kind at scaled clock t (cycles).
    static float Waveform(const GAnimParams& params, double t);

    GAnimParams anim;
};
