/*
 * Draws simple debug shapes as immediate-mode lines around the local origin or between two
 * corners. A caller brackets its shapes with Begin and End, which choose the matrix; each shape
 * opens and closes its own primitive, so several can follow one another inside a bracket.
 */
#include "world/GGizmo.h"

#include <cmath>

#include "render/GRend.h"

namespace gizmo {

void Begin(GRend& rend) { rend.SelectMatrix(rend.StoreMatrix()); }

void End(GRend& rend) { rend.SelectMatrix(1); }

GVector BoxCorner(const GVector& lo, const GVector& hi, int c)
{
    // Around the top face (+z) counter-clockwise from (+,+), then the bottom face likewise.
    static const bool kPlusX[4] = {true, false, false, true};
    static const bool kPlusY[4] = {true, true, false, false};
    // The low two bits pick the place in the ring and c < 4 picks the face: corner 6 gives k = 2,
    // so it is (lo.x, lo.y, lo.z).
    const int k = c & 3;
    return {kPlusX[k] ? hi.x : lo.x, kPlusY[k] ? hi.y : lo.y, c < 4 ? hi.z : lo.z};
}

void BoxEdges(GRend& rend, const GVector& lo, const GVector& hi)
{
    // Top ring, bottom ring, then the four uprights. Twelve edges of two ends make the 24 vertices
    // announced to Begin.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    rend.Begin(kPrimLines, 24);
    for (const auto& e : kEdges)
        for (int c : e) {
            const GVector p = BoxCorner(lo, hi, c);
            rend.Vertex3f(p.x, p.y, p.z);
        }
    rend.End();
}

void Circle(GRend& rend, float radius, Plane plane)
{
    constexpr int kSegments = 10;
    constexpr double kStep = 6.283185307179586 / kSegments;
    // The last point repeats the first, so the strip closes.
    rend.Begin(kPrimLineStrip, kSegments + 1);
    for (int k = 0; k <= kSegments; ++k) {
        // Wrapping 10 to 0 makes the closing point exactly equal to the first, with no rounding
        // gap from the cosine of a full turn.
        const int at = k % kSegments;
        const float u = radius * static_cast<float>(std::cos(at * kStep));
        const float v = radius * static_cast<float>(std::sin(at * kStep));
        switch (plane) {
        case kPlaneYZ: rend.Vertex3f(0.0f, u, v); break;
        case kPlaneXZ: rend.Vertex3f(u, 0.0f, v); break;
        case kPlaneXY: rend.Vertex3f(u, v, 0.0f); break;
        }
    }
    rend.End();
}

} // namespace gizmo
