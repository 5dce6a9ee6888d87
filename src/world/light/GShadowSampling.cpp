/*
 * Keeps one light's shadow factors as a graph, so that hard lit or shadowed answers can be blended
 * along mesh edges. Begin empties the arrays and lays the grid that FindSample searches and
 * AddSample fills. AddMeshEdges then turns triangles into links between samples, going through the
 * slots, so these must be filled before it runs. SpreadAndSmooth comes last, as it works on the
 * finished edge lists and overwrites the sample values in place. Samples and edges refer to each
 * other by index, which stays valid while the arrays grow.
 */
#include "world/light/GShadowSampling.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/light/GLightMath.h"
#include "world/mesh/GMesh.h"

using namespace lightmath;

namespace {

constexpr double kMaxCells = 1000000.0;

// The grid files samples by index; index + 1 keeps sample 0 apart from the walk's end marker.
void* Item(int index) { return reinterpret_cast<void*>(static_cast<uintptr_t>(index) + 1); }
// Undoes Item. The pointer is only a number in disguise (1 stands for sample 0) and must not be
// dereferenced.
int IndexOf(void* item) { return static_cast<int>(reinterpret_cast<uintptr_t>(item) - 1); }

double Cells(const Box3& box, float s)
{
    // The added 1 gives a flat axis one cell instead of none: a box of 10 by 10 by 0 at size 1 has
    // 11 * 11 * 1 = 121 cells. Doubles keep a huge product from overflowing as an integer would.
    auto axis = [s](float lo, float hi) { return std::floor(static_cast<double>(hi - lo) / s) + 1.0; };
    return axis(box.minimum.x, box.maximum.x) * axis(box.minimum.y, box.maximum.y) *
           axis(box.minimum.z, box.maximum.z);
}

} // namespace

void GShadowGraph::Begin(const Box3& unionBox)
{
    samples.clear();
    slots.clear();
    edges.clear();
    Box3 box = unionBox;
    // NaN makes the minimum/maximum comparisons below false, so it has to be caught separately.
    const bool finite = std::isfinite(box.minimum.x) && std::isfinite(box.minimum.y) &&
                        std::isfinite(box.minimum.z) && std::isfinite(box.maximum.x) &&
                        std::isfinite(box.maximum.y) && std::isfinite(box.maximum.z);
    // A box that is empty or broken collapses to a point, which the grid gives one cell: every
    // sample then lands in it (the grid clamps), slower to search but still found.
    if (!finite || box.minimum.x > box.maximum.x || box.minimum.y > box.maximum.y || box.minimum.z > box.maximum.z)
        box.minimum = box.maximum = GVector{0, 0, 0};
    // A box of 200 by 200 by 50 has 201 * 201 * 51 = 2060451 cells at size 1, and 134 * 134 * 34 =
    // 610504 at 1.5, where the loop stops.
    float s = 1.0f;
    while (Cells(box, s) > kMaxCells) s *= 1.5f;
    grid = std::make_unique<GCellGrid>();
    grid->Init(box, s, s, s);
}

void GShadowGraph::Free()
{
    // Swapping with a temporary releases the capacity, which clear() would keep.
    std::vector<GShadowSample>().swap(samples);
    std::vector<int32_t>().swap(slots);
    std::vector<GShadowEdge>().swap(edges);
    grid.reset();
}

int GShadowGraph::FindSample(const GVector& p)
{
    if (!grid) return -1;
    int best = -1;
    // Starting at the limit with a strict comparison means that a sample exactly at the limit is
    // not shared, and that the first of two equally near ones wins.
    float bestSq = kShareDistanceSq;
    grid->BeginQuery(p, 0.0f);
    while (void* item = grid->Next()) {
        const int i = IndexOf(item);
        const GVector d = Sub(samples[i].position, p);
        const float sq = Dot(d, d);
        if (sq < bestSq) {
            best = i;
            bestSq = sq;
        }
    }
    return best;
}

int GShadowGraph::AddSample(const GVector& p, float value)
{
    // No search for a near sample happens here; a caller that wants sharing asks FindSample first.
    // Without a grid the sample is still stored, but FindSample cannot return it.
    const int index = static_cast<int>(samples.size());
    GShadowSample s;
    s.position = p;
    s.value = value;
    samples.push_back(s);
    if (grid) grid->Insert(Item(index), grid->CellIndex(grid->CellOf(p)));
    return index;
}

void GShadowGraph::AddEdge(int a, int b)
{
    // A negative index means "no sample". Other indices must lie below samples.size().
    if (a == b || a < 0 || b < 0) return;
    bool known = false;
    // Searching a's list is enough, because an edge is linked into the lists of both ends. Two
    // triangles sharing a side offer the same pair twice.
    ForEachNeighbour(a, [&](const GShadowEdge&, int other) { known = known || other == b; });
    if (known) return;
    GShadowEdge e;
    e.a = a;
    e.b = b;
    // The new edge goes to the head of both lists, so the old heads are saved before they are
    // replaced. After edges 0-1 and 0-2, sample 0 starts at edge 1, whose nextAtA leads to edge 0.
    e.nextAtA = samples[a].firstEdge;
    e.nextAtB = samples[b].firstEdge;
    const GVector d = Sub(samples[a].position, samples[b].position);
    e.length = std::sqrt(Dot(d, d));
    const int index = static_cast<int>(edges.size());
    edges.push_back(e);
    samples[a].firstEdge = index;
    samples[b].firstEdge = index;
}

void GShadowGraph::AddMeshEdges(const GMesh& mesh, int firstSlot)
{
    const int vertices = mesh.vertexCount;
    auto slotOf = [&](int vertex) {
        // The sum is formed in 64 bits so that a large firstSlot cannot overflow before the range
        // check.
        const int64_t slot = static_cast<int64_t>(firstSlot) + vertex;
        return vertex >= 0 && vertex < vertices && slot >= 0 && slot < static_cast<int64_t>(slots.size())
                   ? slots[static_cast<size_t>(slot)]
                   : -1;
    };
    auto triangle = [&](int x, int y, int z) {
        const int sx = slotOf(x), sy = slotOf(y), sz = slotOf(z);
        // One corner without a sample drops the whole triangle. Corners that share a sample are
        // left to AddEdge, which ignores a link from a sample to itself.
        if (sx < 0 || sy < 0 || sz < 0) return;
        AddEdge(sx, sy);
        AddEdge(sy, sz);
        AddEdge(sz, sx);
    };
    const size_t patchWords = mesh.patches.size() / 6;
    for (size_t p = 0; p < std::min(static_cast<size_t>(std::max(mesh.patchCount, 0)), patchWords); ++p) {
        const uint16_t* w = mesh.Patch(static_cast<int>(p));
        size_t at = w[0];
        for (int k = 0; k < w[1]; ++k) {
            const size_t record = static_cast<size_t>(w[4]) + k;
            // Leaves only this patch; the next one starts from its own first index and record.
            if (record >= mesh.primitives.size()) break;
            const GStripRecord& prim = mesh.primitives[record];
            if (at + prim.count > mesh.indices.size()) break;
            const uint16_t* idx = mesh.indices.data() + at;
            // Type 2 is a list (5 indices give one triangle, the last two are unused), type 3 a
            // strip (5 indices give three) and type 4 a fan around its first index. Winding does
            // not matter, as edges have no direction.
            if (prim.type == 2)
                for (int q = 0; q + 2 < prim.count; q += 3) triangle(idx[q], idx[q + 1], idx[q + 2]);
            else if (prim.type == 3)
                for (int q = 2; q < prim.count; ++q) triangle(idx[q - 2], idx[q - 1], idx[q]);
            else if (prim.type == 4)
                for (int q = 2; q < prim.count; ++q) triangle(idx[0], idx[q - 1], idx[q]);
            // Advances past primitives of other types too, or the next one would read the wrong
            // indices.
            at += prim.count;
        }
    }
}

void GShadowGraph::Spread()
{
    // All averages are taken from the old values before any sample changes, so the result does not
    // depend on sample order.
    for (GShadowEdge& e : edges) e.value = (samples[e.a].value + samples[e.b].value) * 0.5f;
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        GShadowSample& s = samples[i];
        if (s.firstEdge == -1) {
            s.sum = s.value;
            continue;
        }
        s.sum = 0.0f;
        ForEachNeighbour(i, [&](const GShadowEdge& e, int) { s.sum = std::max(s.sum, e.value); });
    }
    for (GShadowSample& s : samples) s.value = s.sum;
}

void GShadowGraph::Smooth()
{
    for (int i = 0; i < static_cast<int>(samples.size()); ++i) {
        GShadowSample& s = samples[i];
        float longest = 0.0f;
        // The longest edge sets the zero of the weights. With neighbours at lengths 1 and 3
        // holding 1 and 0, the weights are 2 and 0, the average is 1, and a sample at 0 moves to
        // 0.25.
        ForEachNeighbour(i, [&](const GShadowEdge& e, int) { longest = std::max(longest, e.length); });
        s.sum = 0.0f;
        s.weight = 0.0f;
        ForEachNeighbour(i, [&](const GShadowEdge& e, int other) {
            const float w = longest - e.length;
            s.sum += w * samples[other].value;
            s.weight += w;
        });
    }
    // Values change only after all sums are taken, so a round reads the previous round's values
    // throughout. A zero weight (no edges, or all of one length) would divide by zero.
    for (GShadowSample& s : samples)
        if (s.weight != 0.0f) s.value = (3.0f * s.value + s.sum / s.weight) * 0.25f;
}

void GShadowGraph::SpreadAndSmooth()
{
    Spread();
    // A pass carries a value one edge further at most, so after the spread and ten rounds it
    // reaches no more than eleven edges.
    for (int r = 0; r < kSmoothRounds; ++r) Smooth();
}
