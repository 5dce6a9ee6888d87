#pragma once
#include <cstdint>
#include <vector>

#include "world/GAnimObject.h"
#include "world/light/GLightParams.h"
#include "world/mesh/GMaterialDesc.h"

// One point of a beam light's arc.
struct GBeamPoint {
    GVector rest{0, 0, 0};       // node space
    GVector smoothed{0, 0, 0};   // world space, per frame
    GVector side{0, 0, 0};
    GVector velocity{0, 0, 0};
    float frameValue = 0.0f;
    float speed = 1.0f;
};

// A jittering ribbon of light (object type 38): a strip of points along the node's z axis whose
// inner points wander inside their own slots, drawn camera-facing with an animated texture. Its
// light record may ask for a light source on a child node.
class GBeamLight : public GAnimObject {
public:
    static constexpr int kArcSize = 60;
    static constexpr int kChunkSize = kArcSize + GLightParams::kSize;
    static constexpr int kMaxPoints = 1000;   // inner points; indices of the strip stay 16-bit

    explicit GBeamLight(GWorldContext* application);

    int GetType() const override { return kObjBeamLight; }
    int IsKindOf(int type) const override { return type == kObjBeamLight || GAnimObject::IsKindOf(type); }
    GObject* Clone() const override;
    // The arc record then the light record; a point count outside 0..kMaxPoints is refused.
    int Load(GStream& stream) override;
    int Draw(GView* view, GNode* node) override;
    void Animate(GView* view, GNode* node) override;
    int BindResources(GNode* node) override;

    void Rebuild();
    // A draw of the beam's own generator, 0..1.
    float Draw01();
    int PointCount() const { return arcPoints + 2; }

    float arcLength = 1.0f;
    float arcWidth = 0.1f;
    float arcReserved0 = 0.0f;
    int32_t arcPoints = 0;
    float arcReserved[3] = {};
    char arcTexture[32] = {};
    uint8_t lightRecord[GLightParams::kSize] = {};
    float lastUpdate = 0.0f;
    uint32_t randomState = 0;
    std::vector<GBeamPoint> points;
    uint8_t patchDesc[12] = {};
    uint8_t group[12] = {};
    std::vector<uint16_t> indices;
    std::vector<GVector> positions;
    std::vector<float> uv;
    GMaterialDesc material;
    int materialId = -1;
};
