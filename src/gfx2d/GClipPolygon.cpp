/*
 * Clips a convex polygon in place against a convex outline, one edge after another, each edge
 * working on what the previous one left. Positions and attributes are interpolated together, and
 * the work ends as soon as an edge leaves nothing.
 */
#include "gfx2d/GClipPolygon.h"

#include <algorithm>

#include "core/GMathUtil.h"

namespace {

// One edge: true when some vertex is inside. When no crossing happens the polygon stays as it
// is (every vertex was inside).
bool CutByEdge(GClipVertex* poly, int& count, int capacity, float px, float py, float qx, float qy,
               int attributes, bool truncate)
{
    // Results collect here because poly is still being read.
    GClipVertex out[kClipWorkVertices];
    const int room = std::min(capacity, kClipWorkVertices);
    int n = 0;
    bool anyInside = false;
    bool crossed = false;
    // Starting from the last vertex makes the closing side of the polygon take part.
    const GClipVertex* prev = &poly[count - 1];
    float prevSide = ClipEdgeSide(px, py, qx, qy, prev->x, prev->y);
    for (int i = 0; i < count; ++i) {
        const GClipVertex* cur = &poly[i];
        const float curSide = ClipEdgeSide(px, py, qx, qy, cur->x, cur->y);
        if (prevSide <= 0.0f) {
            anyInside = true;
            if (n < room) out[n++] = *prev;
        }
        // A vertex exactly on the limit gives a product of 0 and adds no crossing; it has already
        // been kept itself. Sides -1 and 3 give t = 1 / 4.
        if (prevSide * curSide < 0.0f) {
            crossed = true;
            const float t = -prevSide / (curSide - prevSide);
            GClipVertex v;
            v.x = prev->x + (cur->x - prev->x) * t;
            v.y = prev->y + (cur->y - prev->y) * t;
            for (int k = 0; k < attributes; ++k) {
                float value = prev->a[k] + (cur->a[k] - prev->a[k]) * t;
                if (truncate) value = static_cast<float>(SaturateInt(value, 0, 255));
                v.a[k] = value;
            }
            if (n < room) out[n++] = v;
        }
        prev = cur;
        prevSide = curSide;
    }
    if (!anyInside) {
        count = 0;
        return false;
    }
    if (crossed) {
        std::copy(out, out + n, poly);
        count = n;
    }
    return true;
}

} // namespace

int ClipConvexPolygon(GClipVertex* poly, int count, int capacity, const float (*clip)[2], int clipCount,
                      int attributes, bool truncate)
{
    if (count <= 0) return 0;
    // A vertex has room for four attributes.
    attributes = std::clamp(attributes, 0, 4);
    for (int k = 0; k < clipCount; ++k) {
        const float* p = clip[k == 0 ? clipCount - 1 : k - 1];
        const float* q = clip[k];
        if (!CutByEdge(poly, count, capacity, p[0], p[1], q[0], q[1], attributes, truncate)) return 0;
    }
    return count;
}
