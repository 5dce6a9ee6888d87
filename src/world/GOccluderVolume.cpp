/*
 * Decides how far a sphere or box is hidden behind an occluder by comparing it with planes whose
 * normals point into the hidden region. The planes come first; holes are asked only when no plane
 * leaves the shape outside or straddling, since a hole matters only for what would otherwise be
 * hidden. Holes are volumes themselves, so the same tests recurse into them. AssignPlaneBits must
 * run before a walk relies on its shared mask, because TestBoxMasked finds its bits through the
 * fields set there.
 */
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
        // A volume that was never built has no planes, and a test over no planes falls through to
        // 2. Without this check such a hole would make everything behind its owner visible.
        if (!h->active) continue;
        const int r = test(*h);
        if (r == 1) return 1;
        if (r == 2) return 0;
    }
    return 2;
}

} // namespace

// The sphere test reads the normals, the masked box test also the absolute normals, and TestBox
// the selectors, so all three must change together or the tests disagree.
void GOccluderVolume::SetPlane(int i, const GVector& normal, float distance)
{
    normals[i] = normal;
    absNormals[i] = {std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
    distances[i] = distance;
    // A plane's corner selectors always match its normal, so a box test never reads stale ones.
    SelectorsOf(normal, selectors[i]);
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
    // A volume without bits tests all its planes against a full private mask and leaves the
    // caller's mask alone.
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
        // A cleared bit means an enclosing box already lies wholly inside this plane, so a mask
        // may be handed down only to boxes within that box. With bits 6 to 10 (0x7C0), clearing
        // the first two leaves 0x700 and three planes to test.
        if (!(*mask & own & bit)) continue;
        // The box's reach along the normal: normal (0.6, -0.8, 0) and half size (10, 5, 1) give 6
        // + 4 = 10, so a centre 12 inside the plane clears its bit.
        const float e = Dot(absNormals[i], half);
        const float f = Dot(normals[i], centre) - distances[i];
        if (f + e < 0.0f) return 0;
        if (f - e > 0.0f) *mask &= ~bit;
    }
    if (*mask & own) return 1;
    return AskHolesBox(centre, half, *mask);
}

void GOccluderVolume::SelectorsOf(const GVector& n, uint8_t out[6])
{
    out[0] = n.x > 0.0f;
    out[1] = n.y > 0.0f;
    out[2] = n.z > 0.0f;
    out[3] = !(n.x > 0.0f);
    out[4] = !(n.y > 0.0f);
    out[5] = !(n.z > 0.0f);
}

void GOccluderVolume::UpdateSelectors()
{
    for (int i = 0; i < planeCount && i < kMaxPlanes; ++i) SelectorsOf(normals[i], selectors[i]);
    for (GOccluderVolume* h = firstHole; h; h = h->nextHole) h->UpdateSelectors();
}

int GOccluderVolume::TestBox(const Box3& box) const
{
    const GVector& m = box.minimum;
    const GVector& M = box.maximum;
    bool wholly = true;
    for (int i = 0; i < planeCount && i < kMaxPlanes; ++i) {
        // T[0] ends as the smallest and T[1] as the largest n.p over the corners: each product
        // goes to the accumulator its sign makes it belong to.
        const GVector& n = normals[i];
        // Selectors 3 to 5 negate 0 to 2, so each axis feeds both sums once. For n.x = -1 and x
        // from 2 to 5, t[0] gets -5 and t[1] gets -2.
        const uint8_t* s = selectors[i];
        float t[2] = {0.0f, 0.0f};
        t[s[0]] = n.x * M.x;
        t[s[3]] = n.x * m.x;
        t[s[1]] += n.y * M.y;
        t[s[4]] += n.y * m.y;
        t[s[2]] += n.z * M.z;
        t[s[5]] += n.z * m.z;
        if (t[0] >= distances[i]) continue;
        if (t[1] < distances[i]) return wholly ? 0 : 1;
        wholly = false;
    }
    if (!wholly) return 1;
    return AskHoles(firstHole, [&](const GOccluderVolume& h) { return h.TestBox(box); });
}

int CompareOccluderRank(const GOccluderVolume* a, const GOccluderVolume* b)
{
    return a->rankMetric > b->rankMetric ? 1 : -1;
}

int AssignPlaneBits(GOccluderVolume* const* volumes, int count)
{
    // Bits 0..5 belong to the frustum.
    int bit = 6;
    int active = 0;
    bool full = false;
    for (int i = 0; i < count; ++i) {
        GOccluderVolume* v = volumes[i];
        v->planeMask = 0;
        v->firstPlaneBit = -1;
        // Once one volume fails to fit, later ones get nothing even if they are smaller. Plane
        // counts 9, 9, 5, 5 take bits 6-14, 15-23 and 24-28; the last would need 29-33.
        if (full || v->planeCount <= 0 || bit + v->planeCount > 32) {
            full = true;
            continue;
        }
        v->planeMask = ((1u << v->planeCount) - 1u) << bit;
        v->firstPlaneBit = bit;
        bit += v->planeCount;
        ++active;
    }
    return active;
}
