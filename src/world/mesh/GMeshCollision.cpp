// A mesh's own collision triangles: the box tree walks, segment tests, collision queries and the
// reception of projected shadows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "world/GNode.h"
#include "world/GSegment.h"
#include "world/GShadow.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"

namespace {

constexpr uint32_t kLeafBit = 0x80000000u;
constexpr uint8_t kNoShadowNoBlock = 0x40;
constexpr int kNodeBoxBytes = 24;   // centre and half size after an inner node's word

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GVector Rotate(const Matrix34& m, const GVector& v)
{
    const float* r = m.R.m;
    return {v.x * r[0] + v.y * r[3] + v.z * r[6], v.x * r[1] + v.y * r[4] + v.z * r[7],
            v.x * r[2] + v.y * r[5] + v.z * r[8]};
}

GVector Unit(GVector v)
{
    v.Normalize();
    return v;
}

uint32_t Word(const uint8_t* p)
{
    uint32_t w;
    std::memcpy(&w, p, sizeof w);   // the tree is little-endian, as every target is
    return w;
}

float Real(const uint8_t* p)
{
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// Read float by float: a walk reads thousands of these a frame, and a block copy into a local
// array and back costs it a store-to-load stall each time.
void NodeBox(const uint8_t* p, GVector& centre, GVector& half)
{
    centre = {Real(p), Real(p + 4), Real(p + 8)};
    half = {Real(p + 12), Real(p + 16), Real(p + 20)};
}

// Whether the line through s along d meets the triangle: no two of the three edge values have
// opposite signs. Taking either sign makes the test independent of the triangle's winding, so a
// segment running against the normal is found as well as one running along it; a value of 0
// (the line through an edge) counts as meeting, so nothing slips through the seam between two
// triangles. A triangle seen edge-on (all three 0) is not met.
bool LinePassesInside(const GVector& v0, const GVector& v1, const GVector& v2, const GVector& s, const GVector& d)
{
    const GVector* edges[3][2] = {{&v2, &v0}, {&v0, &v1}, {&v1, &v2}};
    bool negative = false, positive = false;
    for (const auto& e : edges) {
        const GVector& p = *e[0];
        const GVector& q = *e[1];
        const float value = Dot(Cross(Sub(p, q), d), Sub(q, s));
        negative = negative || value < 0.0f;
        positive = positive || value > 0.0f;
        if (negative && positive) return false;
    }
    return negative || positive;
}

// The bounds in mesh space of eight world-space points taken through the node's inverse matrix,
// as centre and half size.
void LocalBounds(GNode& node, const GVector* points, int count, GVector& centre, GVector& half)
{
    node.UpdateInverseWorld();
    Box3 b;
    b.SetEmpty();
    for (int i = 0; i < count; ++i) {
        const GVector p = TransformPoint(node.inverseWorld, points[i]);
        b.Extend(p.x, p.y, p.z);
    }
    Box3 ch;
    ch.ToCenterHalf(b);
    centre = ch.minimum;
    half = ch.maximum;
}

// Outcode bits of shadow coordinates: beyond the high end (1 or more) or below 0, per axis.
uint8_t Outcode(float u, float v, float w)
{
    uint8_t code = 0;
    if (u >= 1.0f)
        code |= 0x08;
    else if (u < 0.0f)
        code |= 0x01;
    if (v >= 1.0f)
        code |= 0x10;
    else if (v < 0.0f)
        code |= 0x02;
    if (w >= 1.0f)
        code |= 0x20;
    else if (w < 0.0f)
        code |= 0x04;
    return code;
}

// A shadow vertex while a triangle is clipped.
struct ShadowVertex {
    GVector p;
    float u, v, w;
};

ShadowVertex Between(const ShadowVertex& a, const ShadowVertex& b, float t)
{
    ShadowVertex r;
    r.p = {a.p.x + t * (b.p.x - a.p.x), a.p.y + t * (b.p.y - a.p.y), a.p.z + t * (b.p.z - a.p.z)};
    r.u = a.u + t * (b.u - a.u);
    r.v = a.v + t * (b.v - a.v);
    r.w = a.w + t * (b.w - a.w);
    return r;
}

// Clips a convex polygon to the side of w = limit that keepAbove names; answers the new count.
int ClipW(const ShadowVertex* in, int count, ShadowVertex* out, float limit, bool keepAbove)
{
    int n = 0;
    for (int i = 0; i < count; ++i) {
        const ShadowVertex& a = in[i];
        const ShadowVertex& b = in[(i + 1) % count];
        const bool aIn = keepAbove ? a.w >= limit : a.w <= limit;
        const bool bIn = keepAbove ? b.w >= limit : b.w <= limit;
        if (aIn) out[n++] = a;
        if (aIn != bIn) out[n++] = Between(a, b, (limit - a.w) / (b.w - a.w));
    }
    return n;
}

struct Point3 {
    double x, y, z;
};

// The highest point of a triangle over the cells of the height grid, found without clipping:
// its height is linear over the part of it a cell holds, a convex polygon, so it is highest at a
// corner of that polygon: a corner of the triangle inside the cell, a corner of the cell inside
// the triangle, or where an edge of the triangle crosses a side of the cell. A triangle too thin
// for a plane is bounded by its highest corner where it covers a corner of the cell. Most cells
// need less: one holding the triangle's highest corner is topped by it, one wholly outside an
// edge meets nothing, one whose corner uphill lies inside the triangle is topped there. Every
// test leans to taking a point in, by far less than the grid's margin, so the bound never falls
// below the true one.
class TriangleTop {
public:
    TriangleTop(const Point3* corners, double scale) : m_corners(corners)
    {
        const Point3 &a = corners[0], &b = corners[1], &c = corners[2];
        const double area2 = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        // Lengths are at most 2 * scale, so an edge function is off by a few ulps of scale^2.
        m_slack = 1e-12 * scale * scale;
        m_reach = 1e-9 * scale;
        for (int k = 1; k < 3; ++k)
            if (corners[k].z > corners[m_highest].z) m_highest = k;
        m_minZ = std::min({a.z, b.z, c.z});
        // A triangle seen almost edge-on from above has no usable plane: a cell's corner inside it
        // is bounded by its highest corner instead.
        m_flat = std::fabs(area2) > 1e-6 * scale * scale;
        const double sign = area2 < 0 ? -1.0 : 1.0;   // edge functions positive inside
        for (int k = 0; k < 3; ++k) {
            const Point3 &p = corners[k], &q = corners[(k + 1) % 3];
            m_edge[k] = {sign * (p.y - q.y), sign * (q.x - p.x), sign * (p.x * q.y - q.x * p.y)};
        }
        if (!m_flat) return;
        m_slopeX = ((b.z - a.z) * (c.y - a.y) - (c.z - a.z) * (b.y - a.y)) / area2;
        m_slopeY = ((b.x - a.x) * (c.z - a.z) - (c.x - a.x) * (b.z - a.z)) / area2;
    }

    // The highest point over [x0, x1] x [y0, y1]; minus infinity when the triangle stays outside.
    double Over(double x0, double x1, double y0, double y1) const
    {
        constexpr double kNone = -std::numeric_limits<double>::infinity();
        const Point3& top = m_corners[m_highest];
        auto inside = [&](const Point3& p) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; };
        if (inside(top)) return top.z;
        const double xs[2] = {x0, x1}, ys[2] = {y0, y1};
        double best = kNone;
        if (m_flat) {
            for (const Edge& e : m_edge) {
                double most = kNone;
                for (double x : xs)
                    for (double y : ys) most = std::max(most, e.At(x, y));
                if (most < -m_slack) return kNone;
            }
            const double uphillX = m_slopeX > 0 ? x1 : x0, uphillY = m_slopeY > 0 ? y1 : y0;
            if (InTriangle(uphillX, uphillY)) return Height(uphillX, uphillY);
            for (double x : xs)
                for (double y : ys)
                    if (InTriangle(x, y)) best = std::max(best, Height(x, y));
        } else {
            // So thin that its winding may be rounding: inside on either side, with the slack.
            for (double x : xs)
                for (double y : ys)
                    if (InTriangle(x, y) || InMirrored(x, y)) return top.z;
        }
        for (int k = 0; k < 3; ++k) {
            const Point3 &p = m_corners[k], &q = m_corners[(k + 1) % 3];
            if (inside(p)) best = std::max(best, p.z);
            for (double x : xs)
                if ((p.x - x) * (q.x - x) <= 0.0 && p.x != q.x) {
                    const double t = (x - p.x) / (q.x - p.x), y = p.y + t * (q.y - p.y);
                    if (y >= y0 - m_reach && y <= y1 + m_reach) best = std::max(best, p.z + t * (q.z - p.z));
                }
            for (double y : ys)
                if ((p.y - y) * (q.y - y) <= 0.0 && p.y != q.y) {
                    const double t = (y - p.y) / (q.y - p.y), x = p.x + t * (q.x - p.x);
                    if (x >= x0 - m_reach && x <= x1 + m_reach) best = std::max(best, p.z + t * (q.z - p.z));
                }
        }
        return best;
    }

private:
    struct Edge {
        double a, b, c;
        double At(double x, double y) const { return a * x + b * y + c; }
    };
    bool InTriangle(double x, double y) const
    {
        return m_edge[0].At(x, y) >= -m_slack && m_edge[1].At(x, y) >= -m_slack && m_edge[2].At(x, y) >= -m_slack;
    }
    bool InMirrored(double x, double y) const
    {
        return m_edge[0].At(x, y) <= m_slack && m_edge[1].At(x, y) <= m_slack && m_edge[2].At(x, y) <= m_slack;
    }
    // The plane's height, held to the triangle's own heights against rounding.
    double Height(double x, double y) const
    {
        const Point3& a = m_corners[0];
        return std::clamp(a.z + m_slopeX * (x - a.x) + m_slopeY * (y - a.y), m_minZ, m_corners[m_highest].z);
    }

    const Point3* m_corners;
    Edge m_edge[3] = {};
    double m_slopeX = 0, m_slopeY = 0, m_slack = 0, m_reach = 0, m_minZ = 0;
    int m_highest = 0;
    bool m_flat = false;
};

} // namespace

GMeshScratch& GMesh::Scratch()
{
    static GMeshScratch detached;   // for meshes made without an application (tools)
    return app ? app->mesh.scratch : detached;
}

// Walks the box tree depth first: an inner node is entered when enter(centre, half) holds, and
// leaf(triangle) is called for each triangle reached until it answers false. The loader walked
// the tree once and refused one that leaves its block or runs deeper than kMaxTreeDepth, so the
// pending offsets (at most one more than the depth) fit a small array on the stack, which keeps
// this walk, done for every moving stone each frame, out of the heap; the bounds checks guard
// meshes whose arrays were changed after loading, and a walk that would overflow the array ends.
// SecondFirst walks each node's second child before its first: the triangles then come in the
// reverse of the usual order.
template <bool SecondFirst, typename Enter, typename Leaf>
void GMesh::WalkTree(Enter enter, Leaf leaf)
{
    const uint64_t size = tree.size();
    if (size < 4) return;
    constexpr int kPending = kMaxTreeDepth + 2;
    uint32_t pending[kPending];
    int top = 0;
    pending[top++] = 0;
    const uint8_t* base = tree.data();
    while (top > 0) {
        const uint32_t at = pending[--top];
        if (at + 4ull > size) continue;
        const uint32_t w = Word(base + at);
        if (w & kLeafBit) {
            const uint32_t t = w & ~kLeafBit;
            if (t < static_cast<uint32_t>(triangleCount) && !leaf(t)) return;
            continue;
        }
        const uint64_t first = at + 4ull + kNodeBoxBytes;
        if (first > size) continue;
        GVector c, h;
        NodeBox(base + at + 4, c, h);
        if (enter(c, h)) {
            if (top + 2 > kPending) return;
            if (SecondFirst) pending[top++] = static_cast<uint32_t>(first);
            if (first + w < size) pending[top++] = static_cast<uint32_t>(first + w);
            if (!SecondFirst) pending[top++] = static_cast<uint32_t>(first);
        }
    }
}

// Each cell keeps a bound above the triangles reaching into it: the highest point of each
// triangle clipped to the cell (a flat polygon is highest at a corner). The margin, a
// ten-thousandth of the mesh's size, widens every cell and pads every bound: the crossing tests
// and the query's cell lookup round, and a skipped walk must be one that could have found
// nothing.
void GMesh::BuildHeightGrid()
{
    heightGrid = HeightGrid{};
    if (!HasCollision() || triangleCount < kMinGridTriangles ||
        triangleVertices.size() < 3 * static_cast<size_t>(triangleCount))
        return;
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (size_t i = 0; i < 3 * static_cast<size_t>(triangleCount); ++i) {
        const GVector& p = positions[triangleVertices[i]];
        const double q[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k) {
            if (!std::isfinite(q[k])) return;
            lo[k] = std::min(lo[k], q[k]);
            hi[k] = std::max(hi[k], q[k]);
        }
    }
    double scale = 1.0;
    for (int k = 0; k < 3; ++k) scale = std::max({scale, std::fabs(lo[k]), std::fabs(hi[k])});
    const double margin = 1e-4 * scale;
    const double minX = lo[0] - margin, maxX = hi[0] + margin, minY = lo[1] - margin, maxY = hi[1] + margin;
    // Cells a few times finer than the triangles: a cell's bound is the highest ground inside it,
    // so on slopes the finer the cells, the lower a stone may fly and still skip the walk.
    const int cells = std::clamp(static_cast<int>(std::sqrt(8.0 * triangleCount)), 8, kMaxGridCells);
    HeightGrid g;
    g.gx = g.gy = cells;
    g.minX = static_cast<float>(minX);
    g.minY = static_cast<float>(minY);
    g.maxX = static_cast<float>(maxX);
    g.maxY = static_cast<float>(maxY);
    const double cellX = (maxX - minX) / cells, cellY = (maxY - minY) / cells;
    g.cellsPerX = static_cast<float>(1.0 / cellX);
    g.cellsPerY = static_cast<float>(1.0 / cellY);
    // An extent at the end of the float range (a vertex near FLT_MAX, widened by the margin)
    // cannot be held in floats: such a mesh is left to its tree.
    for (float v : {g.minX, g.minY, g.maxX, g.maxY, g.cellsPerX, g.cellsPerY})
        if (!std::isfinite(v)) return;
    if (!(g.cellsPerX > 0.0f && g.cellsPerY > 0.0f)) return;
    std::vector<double> top(static_cast<size_t>(cells) * cells, -std::numeric_limits<double>::infinity());
    auto cellOf = [cells](double v, double origin, double size) {
        return std::clamp(static_cast<int>(std::floor((v - origin) / size)), 0, cells - 1);
    };
    for (int32_t t = 0; t < triangleCount; ++t) {
        const GVector& a = TriangleVertex(t, 0);
        const GVector& b = TriangleVertex(t, 1);
        const GVector& c = TriangleVertex(t, 2);
        const double x0 = std::min({a.x, b.x, c.x}) - margin, x1 = std::max({a.x, b.x, c.x}) + margin;
        const double y0 = std::min({a.y, b.y, c.y}) - margin, y1 = std::max({a.y, b.y, c.y}) + margin;
        const int i0 = cellOf(x0, minX, cellX), i1 = cellOf(x1, minX, cellX);
        const int j0 = cellOf(y0, minY, cellY), j1 = cellOf(y1, minY, cellY);
        const Point3 corners[3] = {{a.x, a.y, a.z}, {b.x, b.y, b.z}, {c.x, c.y, c.z}};
        const TriangleTop triangleTop(corners, scale);
        for (int j = j0; j <= j1; ++j)
            for (int i = i0; i <= i1; ++i) {
                const double bound = triangleTop.Over(minX + i * cellX - margin, minX + (i + 1) * cellX + margin,
                                                 minY + j * cellY - margin, minY + (j + 1) * cellY + margin);
                double& cell = top[static_cast<size_t>(j) * cells + i];
                cell = std::max(cell, bound + margin);
            }
    }
    g.top.resize(top.size());
    // Rounded up, so the float bound stays above the double one.
    for (size_t k = 0; k < top.size(); ++k) {
        const float f = static_cast<float>(top[k]);
        g.top[k] = static_cast<double>(f) < top[k] ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
    }
    heightGrid = std::move(g);
}

bool GMesh::SegmentClearsGround(const GVector& a, const GVector& b) const
{
    const HeightGrid& g = heightGrid;
    if (g.top.empty()) return false;
    const float x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    const float y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // Written so that a NaN end falls back to the walk as well.
    if (!(x0 >= g.minX && x1 <= g.maxX && y0 >= g.minY && y1 <= g.maxY)) return false;
    // The cell of an offset, range-checked before it becomes an int; -1 for none.
    auto cell = [](float offset, float perCell, int count) {
        const float c = offset * perCell;
        if (!(c >= 0.0f)) return -1;
        return c < static_cast<float>(count) ? static_cast<int>(c) : count - 1;
    };
    const int i0 = cell(x0 - g.minX, g.cellsPerX, g.gx), i1 = cell(x1 - g.minX, g.cellsPerX, g.gx);
    const int j0 = cell(y0 - g.minY, g.cellsPerY, g.gy), j1 = cell(y1 - g.minY, g.cellsPerY, g.gy);
    if (i0 < 0 || i1 < 0 || j0 < 0 || j1 < 0) return false;
    // A long segment over many cells is left to the tree, which prunes it better.
    if ((i1 - i0 + 1) * (j1 - j0 + 1) > 16) return false;
    const float low = std::min(a.z, b.z);
    for (int j = j0; j <= j1; ++j) {
        const float* row = g.top.data() + static_cast<size_t>(j) * g.gx;
        for (int i = i0; i <= i1; ++i)
            if (!(row[i] < low)) return false;
    }
    return true;
}

namespace {

// Whether a tree node's box (centre nc, half size nh) meets the box (c, h); touching counts.
bool BoxesMeet(const GVector& nc, const GVector& nh, const GVector& c, const GVector& h)
{
    return std::fabs(nc.x - c.x) <= nh.x + h.x && std::fabs(nc.y - c.y) <= nh.y + h.y &&
           std::fabs(nc.z - c.z) <= nh.z + h.z;
}

} // namespace

int GMesh::CollectTriangles(const GVector& c, const GVector& h, int includeAll)
{
    std::vector<uint32_t>& list = Scratch().triangles;
    list.clear();
    WalkTree(
        [&](const GVector& nc, const GVector& nh) { return BoxesMeet(nc, nh, c, h); },
        [&](uint32_t t) {
            if (includeAll || !(triangleFlags[t] & kNoShadowNoBlock)) list.push_back(t);
            return true;
        });
    return static_cast<int>(list.size());
}

int GMesh::SegmentOverlapsBox(const GVector& minimum, const GVector& maximum, const GSegment& seg)
{
    const float lo[3] = {minimum.x, minimum.y, minimum.z};
    const float hi[3] = {maximum.x, maximum.y, maximum.z};
    const float d[3] = {seg.direction.x, seg.direction.y, seg.direction.z};
    const float inv[3] = {seg.inverse.x, seg.inverse.y, seg.inverse.z};
    auto inside = [&](const GVector& p) {
        const float q[3] = {p.x, p.y, p.z};
        for (int k = 0; k < 3; ++k)
            if (q[k] < lo[k] || q[k] > hi[k]) return false;
        return true;
    };
    if (inside(seg.start) || inside(seg.end)) return 1;

    // The entry point from one end: the largest face parameter of the axes on which that end lies
    // outside, which must fall within the segment and land inside the box on the other axes.
    auto enters = [&](const GVector& from, float sign) {
        const float p[3] = {from.x, from.y, from.z};
        float best = -1.0f;
        int axis = 0;
        for (int k = 0; k < 3; ++k) {
            float t = -1.0f;
            if (d[k] != 0.0f) {
                if (p[k] < lo[k])
                    t = sign * (lo[k] - p[k]) * inv[k];
                else if (p[k] > hi[k])
                    t = sign * (hi[k] - p[k]) * inv[k];
            }
            if (t > best) {
                best = t;
                axis = k;
            }
        }
        if (best < 0.0f || best > seg.length) return false;
        for (int k = 0; k < 3; ++k) {
            if (k == axis) continue;
            const float x = p[k] + sign * best * d[k];
            if (x < lo[k] || x > hi[k]) return false;
        }
        return true;
    };
    return enters(seg.start, 1.0f) && enters(seg.end, -1.0f) ? 1 : 0;
}

int GMesh::SegmentBlocked(const GSegment& seg)
{
    if (SegmentClearsGround(seg.start, seg.end)) return 1;
    int passes = 1;
    WalkTree(
        [&](const GVector& c, const GVector& h) {
            return SegmentOverlapsBox(Sub(c, h), {c.x + h.x, c.y + h.y, c.z + h.z}, seg) != 0;
        },
        [&](uint32_t t) {
            if (triangleFlags[t] & kNoShadowNoBlock) return true;
            const GVector& n = triangleNormals[t];
            if (Dot(n, seg.direction) <= 0.0f) return true;
            const GVector& v0 = TriangleVertex(t, 0);
            if (Dot(Sub(seg.end, v0), n) * Dot(Sub(seg.start, v0), n) >= 0.0f) return true;
            if (LinePassesInside(v0, TriangleVertex(t, 1), TriangleVertex(t, 2), seg.start, seg.direction))
                passes = 0;
            return passes != 0;
        });
    return passes;
}

int GMesh::TestSegment(GNode* node, const GSegment& segment)
{
    if (normals.empty() || !HasCollision() || !node) return 1;
    node->UpdateInverseWorld();
    // A node squeezed flat has no inverse: nothing can be said about its triangles.
    if (node->worldDeterminant == 0.0f) return 1;
    GSegment local;
    local.Set(TransformPoint(node->inverseWorld, segment.start), TransformPoint(node->inverseWorld, segment.end));
    return SegmentBlocked(local);
}

void GMesh::Collide(GNode* node, GCollisionQuery& query)
{
    if (!HasCollision() || !node) return;
    node->UpdateInverseWorld();
    // A node squeezed flat (determinant 0) has no inverse to take the query into mesh space.
    if (node->worldDeterminant == 0.0f) return;
    const uint8_t kMaterialBits = 0x7F;

    if (query.kind == GCollisionQuery::kSegment) {
        // Stones ask this of every moving particle each frame, so the segment is taken into
        // mesh space once and only what the tests below need is derived from it: they look at
        // signs alone, for which the end-to-end difference does as well as the unit direction.
        const GVector start = TransformPoint(node->inverseWorld, query.segment.start);
        const GVector end = TransformPoint(node->inverseWorld, query.segment.end);
        if (SegmentClearsGround(start, end)) return;
        const GVector d = Sub(end, start);
        const GVector c{0.5f * (start.x + end.x), 0.5f * (start.y + end.y), 0.5f * (start.z + end.z)};
        const GVector h{0.5f * std::fabs(d.x), 0.5f * std::fabs(d.y), 0.5f * std::fabs(d.z)};
        // The triangles are tried as they are reached, last of the tree's order first, as a
        // collected list would be read from its end: an equal crossing keeps the first tried.
        WalkTree<true>(
            [&](const GVector& nc, const GVector& nh) { return BoxesMeet(nc, nh, c, h); },
            [&](uint32_t t) {
                const GVector& n = triangleNormals[t];
                if (Dot(d, n) >= 0.0f) return true;
                const GVector& v0 = TriangleVertex(t, 0);
                const float dE = Dot(Sub(end, v0), n);
                const float dS = Dot(Sub(start, v0), n);
                if (!(dE < 0.0f && dS > 0.0f)) return true;
                // The crossing lies at dS / (dS - dE) along the segment; only a nearer one counts.
                if (!((dS - dE) * query.bestNumerator > dS * query.bestDenominator)) return true;
                if (!LinePassesInside(v0, TriangleVertex(t, 1), TriangleVertex(t, 2), start, d)) return true;
                query.bestDenominator = dS - dE;
                query.bestNumerator = dS;
                query.material = triangleFlags[t] & kMaterialBits;
                query.normal = Unit(Rotate(node->world, n));
                query.planeDistance = Dot(query.normal, TransformPoint(node->world, v0));
                query.hit = 1;
                return true;
            });
        return;
    }
    if (query.kind != GCollisionQuery::kWheel) return;

    // The wheel is tested in world space against the few triangles near it, so a scaled node
    // changes nothing: the disc keeps its size, the triangles take the node's.
    const GVector& centre = query.point0;
    const GVector up = query.point1;
    const GVector axle = query.point2;
    const float r = query.radius;
    const float hw = query.halfWidth;
    const float reach = r + hw;
    GVector corners[8];
    for (int k = 0; k < 8; ++k)
        corners[k] = {centre.x + (k & 1 ? reach : -reach), centre.y + (k & 2 ? reach : -reach),
                      centre.z + (k & 4 ? reach : -reach)};
    GVector c, h;
    LocalBounds(*node, corners, 8, c, h);
    const int count = CollectTriangles(c, h, 1);
    const std::vector<uint32_t>& list = Scratch().triangles;
    for (int i = count - 1; i >= 0; --i) {
        const uint32_t t = list[i];
        const GVector p0 = TransformPoint(node->world, TriangleVertex(t, 0));
        const GVector p1 = TransformPoint(node->world, TriangleVertex(t, 1));
        const GVector p2 = TransformPoint(node->world, TriangleVertex(t, 2));
        GVector n = Cross(Sub(p1, p0), Sub(p2, p0));
        if (n.Normalize() == 0.0f) continue;
        if (Dot(n, Rotate(node->world, triangleNormals[t])) < 0.0f) n = {-n.x, -n.y, -n.z};
        // Only ground that faces the suspension can push the wheel up along it.
        const float nUp = Dot(n, up);
        if (nUp <= 0.0f) continue;
        // The point of the disc deepest below the triangle's plane: down the disc's radius
        // towards the plane and to the rim face nearer to it.
        const float nAxle = Dot(n, axle);
        GVector towards{n.x - nAxle * axle.x, n.y - nAxle * axle.y, n.z - nAxle * axle.z};
        towards.Normalize();
        const float side = nAxle > 0.0f ? hw : -hw;
        const GVector deepest{centre.x - r * towards.x - side * axle.x, centre.y - r * towards.y - side * axle.y,
                              centre.z - r * towards.z - side * axle.z};
        const float below = Dot(n, p0) - Dot(n, deepest);
        if (below <= 0.0f) continue;
        const float depth = below / nUp;
        if (depth <= query.depth) continue;
        // The wheel is pushed out along its suspension, so that line must meet the triangle.
        if (!LinePassesInside(p0, p1, p2, deepest, up)) continue;
        query.depth = depth;
        query.material = triangleFlags[t] & kMaterialBits;
        query.normal = n;
        query.planeDistance = Dot(n, p0);
        query.hit = 1;
    }
}

int GMesh::ReceiveShadow(const GShadowVolume& volume, const GVector* corners, GNode* node)
{
    if (!node) return 1;
    float planes[3][4];
    for (int i = 0; i < 3; ++i) {
        planes[i][0] = volume.planeNormals[i].x;
        planes[i][1] = volume.planeNormals[i].y;
        planes[i][2] = volume.planeNormals[i].z;
        planes[i][3] = volume.planeDistances[i];
    }
    if (!BoxWithinSlabs(planes, node)) return 1;
    // A mesh without collision triangles receives nothing, and must not stop the volume from
    // reaching the meshes after it: only full lists do that.
    if (!HasCollision() || !app || !app->shadow) return 1;
    node->UpdateInverseWorld();
    if (node->worldDeterminant == 0.0f) return 1;
    GShadowLists& lists = app->shadow->lists;
    if (lists.Full()) return 0;

    GVector c, h;
    LocalBounds(*node, corners, 8, c, h);
    const int count = CollectTriangles(c, h, 0);
    GMeshScratch& s = Scratch();
    const size_t words = (static_cast<size_t>(vertexCount) + 31) / 32;
    if (s.visited.size() < words) s.visited.resize((words + 63) / 64 * 64, 0);
    if (s.world.size() < static_cast<size_t>(vertexCount)) {
        s.world.resize(vertexCount);
        s.uvw.resize(3 * static_cast<size_t>(vertexCount));
        s.outcodes.resize(vertexCount);
    }
    s.visitedList.clear();

    int result = 1;
    for (int i = count - 1; i >= 0 && result; --i) {
        const uint32_t t = s.triangles[i];
        for (int k = 0; k < 3; ++k) {
            const int v = triangleVertices[3 * t + k];
            uint32_t& word = s.visited[v >> 5];
            const uint32_t bit = 1u << (v & 31);
            if (word & bit) continue;
            word |= bit;
            s.visitedList.push_back(v);
            const GVector p = TransformPoint(node->world, positions[v]);
            s.world[v] = p;
            float* q = &s.uvw[3 * static_cast<size_t>(v)];
            for (int a = 0; a < 3; ++a) q[a] = Dot(volume.planeNormals[a], p) + volume.planeDistances[a];
            s.outcodes[v] = Outcode(q[0], q[1], q[2]);
        }
        if (!ClipShadowTriangle(lists, t, s, *node, volume.directions[2])) result = 0;
    }
    for (int v : s.visitedList) s.visited[v >> 5] = 0;
    s.visitedList.clear();
    return result;
}

int GMesh::ClipShadowTriangle(GShadowLists& lists, uint32_t t, GMeshScratch& s, const GNode& node,
                              const GVector& awayFromLight)
{
    const int v[3] = {triangleVertices[3 * t], triangleVertices[3 * t + 1], triangleVertices[3 * t + 2]};
    if (s.outcodes[v[0]] & s.outcodes[v[1]] & s.outcodes[v[2]]) return 1;
    // A triangle facing away from the light receives nothing.
    const GVector faceNormal = Unit(Rotate(node.world, triangleNormals[t]));
    if (Dot(faceNormal, awayFromLight) > 0.0f) return lists.Full() ? 0 : 1;

    // Lifted a little off the surface so the shadow does not fight with it for depth.
    ShadowVertex poly[3];
    for (int k = 0; k < 3; ++k) {
        const GVector n = normals.empty() ? faceNormal : Unit(Rotate(node.world, normals[v[k]]));
        const GVector& p = s.world[v[k]];
        const float* q = &s.uvw[3 * static_cast<size_t>(v[k])];
        poly[k] = {{p.x + 0.01f * n.x, p.y + 0.01f * n.y, p.z + 0.01f * n.z + 0.01f}, q[0], q[1], q[2]};
    }
    // Near side (w below 0) and far side (w above 1) are cut away; what stays is a convex polygon
    // of at most five corners, drawn as a fan.
    ShadowVertex nearCut[4], farCut[5];
    const int nearCount = ClipW(poly, 3, nearCut, 0.0f, true);
    const int farCount = nearCount >= 3 ? ClipW(nearCut, nearCount, farCut, 1.0f, false) : 0;
    if (farCount >= 3 && lists.Room() >= 3 * (farCount - 2))
        for (int k = 1; k + 1 < farCount; ++k)
            for (const ShadowVertex* sv : {&farCut[0], &farCut[k], &farCut[k + 1]})
                lists.Append(sv->p, sv->u, sv->v, 1.0f - sv->w);
    return lists.Full() ? 0 : 1;
}
