#include <algorithm>
#include <cmath>

#include "world/GOccluders.h"
#include "world/GWorld.h"

int GWorld::GatherOccluders(GView* view)
{
    GWorldContext& app = context;
    // The pose's translation: the camera the frustum is built from, however it was set.
    const GVector eye = view ? view->pose.t : GVector{0, 0, 0};
    int total = 0;
    for (GQuadOccluder* q = app.quadOccluders; q; q = q->nextQuad)
        if (!q->owner) total += q->BuildVolume(eye);
    for (GBoxOccluder* b = app.boxOccluders; b; b = b->nextBox) total += b->BuildVolumes(eye);

    std::vector<GOccluderVolume*>& volumes = app.occluderVolumes;
    volumes.clear();
    volumes.reserve(static_cast<size_t>(total));
    for (GQuadOccluder* q = app.quadOccluders; q; q = q->nextQuad)
        if (!q->owner && q->volume.active) volumes.push_back(&q->volume);
    for (GBoxOccluder* b = app.boxOccluders; b; b = b->nextBox)
        for (int i = 0; i < b->volumeCount; ++i) volumes.push_back(&b->volumes[i]);

    // CompareOccluderRank never answers "equal", which std::sort cannot take (it may run past
    // the range); the strict order below sorts the same way, with an undefined metric (from
    // corners that are not numbers) last.
    auto key = [](const GOccluderVolume* v) { return std::isnan(v->rankMetric) ? HUGE_VALF : v->rankMetric; };
    std::stable_sort(volumes.begin(), volumes.end(),
                     [&key](const GOccluderVolume* a, const GOccluderVolume* b) { return key(a) < key(b); });

    app.activeOccluderCount = AssignPlaneBits(volumes.data(), static_cast<int>(volumes.size()));
    return total;
}
