#pragma once
#include "world/fx/GEmitter.h"

// An emitter with its own particle block, authored in object libraries: the fire, bubble and
// smoke sources of a level and a truck's exhaust. Its record is the emitter record followed by
// the particle block (272 bytes). It takes its world transform when its node's resources are
// bound; a truck's exhaust gets one every frame as well.
class GPlacedEmitter : public GEmitter {
public:
    static constexpr int kChunkType = kObjPlacedEmitter;
    static constexpr int kRecordSize = GEmitterParams::kSize + GParticleParams::kSize;

    explicit GPlacedEmitter(GWorldContext* application);

    // Answers as the emitter base; a library's chunk type is its own.
    int IsKindOf(int type) const override { return type == kObjPlacedEmitter || GEmitter::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream& stream) override;
    // The sprite's texture (the kind's default when the block names none) and renderer material,
    // and the node's world transform.
    int BindResources(GNode* node) override;
    void Update() override;

    // The sprite a kind draws when its block names none; empty for unknown kinds.
    static const char* DefaultSprite(int kind);

    GParticleParams block;
};
