#pragma once
#include "world/fx/GEffect.h"

// A flat ring of N segments around its node: a strip of 2N + 2 vertices whose arrays are built
// when it loads, under a material bound to its texture. It keeps the carrying node's world
// transform from binding; the ring's shape is not generated, so it queues nothing.
class GShockRing : public GEffect {
public:
    static constexpr int kRecordSize = 72;
    // 2N + 2 strip vertices must stay addressable.
    static constexpr int kMaxSegments = (GEffectStrip::kMaxVertices - 2) / 2;

    struct Record {
        float radius = 20.0f;
        float spare = 2.0f;
        float halfHeight = 1.0f;
        int32_t segments = 20;
        char texture[GMaterialDesc::kNameSize] = "shock#10";
        float extra[6] = {1.0f, 1.0f, 0.8f, 1.0f, 1.0f, 1.0f};
    };

    explicit GShockRing(GWorldContext* application);

    int GetType() const override { return kObjShockRing; }
    int IsKindOf(int type) const override { return type == kObjShockRing || GEffect::IsKindOf(type); }
    GObject* Clone() const override;
    // The record; a segment count outside 1..kMaxSegments is refused with a warning before any
    // array is made, and the ring keeps what it had.
    int Load(GStream& stream) override;
    // The texture ("shock#30" when the record names none) and material; the node's transform.
    int BindResources(GNode* node) override;

    void SetDefaults();
    void BuildArrays();

    Record record;
    Matrix34 placement;
    GEffectStrip strip;

private:
    GShockRing(const GShockRing& other);
    // The box spans the radius across and the half height up and down.
    void SetBox();
};
