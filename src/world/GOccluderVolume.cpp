#include "world/GOccluderVolume.h"

#include <cmath>

namespace {

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The first active hole answering nonzero decides: 1 stays partly hidden, 2 (wholly inside the
// hole) is seen through it.
template <typename Test>
int AskHoles(const GOccluderVolume* first, Test test)
{
    for (const GOccluderVolume* h = first; h; h = h->nextHole) {
        if (!h->active) continue;
        const int r = test(*h);
        if (r == 1) return 1;
        if (r == 2) return 0;
    }
    return 2;
}

} // namespace

void GOccluderVolume::SetPlane(int i, const GVector& normal, float distance)
{
    normals[i] = normal;
    absNormals[i] = {std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
    distances[i] = distance;
}

int GOccluderVolume::AskHolesSphere(const GVector& p, float r) const
{
    return AskHoles(firstHole, [&](const GOccluderVolume& h) { return h.TestSphere(p, r); });
}

int GOccluderVolume::AskHolesBox(const GVector& c, const GVector& half, uint32_t& mask) const
{
    return AskHoles(firstHole, [&](const GOccluderVolume& h) { return h.TestBoxMasked(c, half, mask); });
}

int GOccluderVolume::TestSphere(const GVector& p, float r) const
{
    int answer = 2;
    for (int i = 0; i < planeCount; ++i) {
        const float d = Dot(normals[i], p);
        if (d + r < distances[i]) return 0;
        if (d - r <= distances[i]) answer = 1;
    }
    if (answer == 1) return 1;
    return AskHolesSphere(p, r);
}

int GOccluderVolume::TestBoxMasked(const GVector& centre, const GVector& half, uint32_t& callerMask) const
{
    uint32_t localMask = 0;
    uint32_t* mask = &callerMask;
    int shift = firstPlaneBit;
    if (firstPlaneBit == -1) {
        localMask = planeCount >= 32 ? ~0u : (1u << planeCount) - 1u;
        mask = &localMask;
        shift = 0;
    }
    const uint32_t own = firstPlaneBit == -1 ? localMask : planeMask;
    for (int i = 0; i < planeCount; ++i) {
        const int bitIndex = shift + i;
        if (bitIndex < 0 || bitIndex > 31) continue;
        const uint32_t bit = 1u << bitIndex;
        if (!(*mask & own & bit)) continue;
        const float e = Dot(absNormals[i], half);
        const float f = Dot(normals[i], centre) - distances[i];
        if (f + e < 0.0f) return 0;
        if (f - e > 0.0f) *mask &= ~bit;
    }
    if (*mask & own) return 1;
    return AskHolesBox(centre, half, *mask);
}
