#pragma once
#include <vector>

#include "core/GMath.h"
#include "world/GObject.h"

// A growing trail of world points drawn as a line strip in the helper pass: white, or blue when
// highlighted. It keeps the newest 1000 points. Made in code, never loaded from a library.
class GPolyline : public GObject {
public:
    static constexpr int kMaxPoints = 1000;

    explicit GPolyline(GWorldContext* application);

    int GetType() const override { return kObjPolyline; }
    int IsKindOf(int type) const override { return type == kObjPolyline || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream&) override { return 1; }
    int Draw(GView*, GNode*) override { return 0; }
    void DrawHelper(GView* view, GNode* node) override;

    // Appends the point, dropping the oldest when the list is full.
    void AddPoint(const GVector& p);
    // Forgets every point and frees the storage.
    void Clear();
    const std::vector<GVector>& Points() const { return points; }

    uint32_t highlight = 0;
    GColor24 lineColour;  // kept with the trail; the drawing takes its colour from highlight

private:
    std::vector<GVector> points;
};
