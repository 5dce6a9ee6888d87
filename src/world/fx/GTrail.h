#pragma once
#include "world/fx/GEffect.h"

class GMeshRenderData;

// One remembered position of a trail's node.
struct GTrailPoint {
    float time = 0.0f;     // simulation clock when the point was taken
    float value = 0.0f;    // scales the alpha
    GVector position{0.0f, 0.0f, 0.0f};
    float length = 0.0f;   // to the next older point
};

// A ribbon that follows the node carrying it: each update remembers the node's world position,
// taking a new point every trailLifetime / trailPoints seconds and forgetting those older than
// trailLifetime. Drawn as one strip facing the camera that narrows and fades from the head (the
// newest point) to the tail, its colours kept in the node's render-data record.
class GTrail : public GEffect {
public:
    static constexpr int kRecordSize = 88;
    // Two strip vertices per point must stay addressable.
    static constexpr int kMaxPoints = GEffectStrip::kMaxVertices / 2;

    struct Record {
        float headWidth = 0.5f;   // also the margin around the points' box
        float tailWidth = 1.0f;
        float spare = 1.0f;
        uint32_t spareWord = 0;
        float headColour[4] = {1.0f, 1.0f, 1.0f, 0.0f};   // red, green, blue 0..1; alpha
        float tailColour[4] = {0.5f, 0.5f, 0.5f, 0.0f};
        int32_t trailPoints = 20;
        char texture[GMaterialDesc::kNameSize] = "ribbon";
        float trailLifetime = 1.0f;   // seconds of the simulation clock
    };

    explicit GTrail(GWorldContext* application);

    int GetType() const override { return kObjTrail; }
    int IsKindOf(int type) const override { return type == kObjTrail || GEffect::IsKindOf(type); }
    // The record, an empty history and a box around the origin.
    GObject* Clone() const override;
    // The record; a point count outside 1..kMaxPoints is refused with a warning before the
    // history is made, and the trail keeps what it had.
    int Load(GStream& stream) override;
    int Draw(GView* view, GNode* node) override;
    // The texture ("lbeam" when the record names none) and material; takes the node as its
    // carrier and starts from its position.
    int BindResources(GNode* node) override;
    void Update() override;

    // A count set in code outside 1..kMaxPoints leaves the trail without arrays: it neither
    // updates nor draws.
    void BuildArrays();
    int PointCount() const { return count; }
    const GTrailPoint& Point(int i) const { return points[static_cast<size_t>(i)]; }

    Record record;
    float trailValue = 1.0f;
    GVector lastPosition{0.0f, 0.0f, 0.0f};
    GEffectStrip strip;

private:
    GTrail(const GTrail& other);
    // The node's render-data record, made with room for the strip's colours when missing.
    GMeshRenderData* RenderData(GNode* node) const;
    bool CountValid() const;

    std::vector<GTrailPoint> points;   // newest first
    int count = 0;
};
