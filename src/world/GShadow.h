#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/GMath.h"

class GNode;
class GView;
class GShadowCaster;

// The volume of one projected shadow as the receiving walk sees it: three test directions,
// each with the range [minimum, maximum] the shadow covers along it.
struct GShadowVolume {
    GVector planeNormals[3];
    float planeDistances[3];
    GVector directions[3];
    float minimum[3];
    float maximum[3];
};

// Projected shadows. Until the shadow system is built it keeps the reference counts of the
// shadow models that casters share and the casters queued for the frame.
class GShadow {
public:
    GShadow() = default;
    ~GShadow() = default;
    GShadow(const GShadow&) = delete;
    GShadow& operator=(const GShadow&) = delete;

    void InitTables() {}
    void LoadTextures() {}
    // Starts a frame's shadows. Nothing is projected yet.
    void BeginFrame() {}
    // Projects the queued casters' shadows for one view. Nothing is projected yet.
    void Calc(GView* view) {}

    // A model for the 48-byte key, with one reference; its id.
    int AddModel(const uint8_t* key, const void* entries)
    {
        modelRefs.push_back(1);
        return static_cast<int>(modelRefs.size()) - 1;
    }
    void AddRef(int model)
    {
        if (model >= 0 && model < static_cast<int>(modelRefs.size())) ++modelRefs[model];
    }
    void Release(int model)
    {
        if (model >= 0 && model < static_cast<int>(modelRefs.size()) && modelRefs[model] > 0) --modelRefs[model];
    }
    int ModelRefs(int model) const
    {
        return model >= 0 && model < static_cast<int>(modelRefs.size()) ? modelRefs[model] : 0;
    }
    void QueueCaster(GView* view, GNode* node, GShadowCaster* caster) { queued.emplace_back(node, caster); }

    int active = 0;   // shadows are drawn this frame
    std::vector<std::pair<GNode*, GShadowCaster*>> queued;

private:
    std::vector<int> modelRefs;
};
