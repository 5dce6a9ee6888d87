#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GMath.h"
#include "world/GCellGrid.h"

class GMesh;

// One distinct vertex position of the light being computed, with its shadow factor (1 lit,
// 0 shadowed, in between after smoothing).
struct GShadowSample {
    GVector position{0, 0, 0};
    float value = 0.0f;
    float sum = 0.0f;      // scratch of spreading and smoothing
    float weight = 0.0f;   // scratch of smoothing
    int32_t firstEdge = -1;
};

// An undirected mesh edge between two samples, linked into the edge lists of both.
struct GShadowEdge {
    int32_t a = -1, b = -1;
    int32_t nextAtA = -1, nextAtB = -1;
    float length = 0.0f;
    float value = 0.0f;   // scratch of spreading
};

// The shadow factors of one light: a sample per distinct vertex position (vertices within 0.03
// of each other share one, whichever mesh they belong to), a slot per vertex naming its sample,
// and the edges the meshes' triangles make between samples. Spreading and smoothing along the
// edges turn the hard ray-test answers into factors that vary smoothly over the geometry.
class GShadowGraph {
public:
    static constexpr float kShareDistanceSq = 0.03f * 0.03f;
    static constexpr int kSmoothRounds = 10;

    // Empties the samples, slots and edges (keeping their storage) and lays a fresh grid over the
    // box: cells of 1 unit, grown by half while there would be more than a million of them. An
    // empty box, or one without extent, still gets a grid (of one cell along such an axis).
    void Begin(const Box3& box);
    // Gives the storage and the grid back.
    void Free();

    // The sample nearest the point within 0.03, or -1.
    int FindSample(const GVector& point);
    // A new sample at the point with the value, filed in the grid; its index.
    int AddSample(const GVector& point, float value);
    // Links two distinct samples unless an edge joins them already.
    void AddEdge(int a, int b);
    // Edges for the triangles of the mesh's primitives, whose vertex i has its slot at
    // firstSlot + i. Lists, strips and fans give triangles; other primitives none.
    void AddMeshEdges(const GMesh& mesh, int firstSlot);

    // Every sample takes the best average of itself and a neighbour (a sample without edges keeps
    // its value): a shadowed vertex next to a lit one becomes half lit.
    void Spread();
    // One round: a sample moves a quarter of the way to the average of its neighbours, nearer
    // ones weighing more; the farthest neighbour weighs nothing, so a sample whose edges all have
    // the same length keeps its value.
    void Smooth();
    void SpreadAndSmooth();

    template <typename Fn>
    void ForEachNeighbour(int sample, Fn fn) const
    {
        for (int e = samples[sample].firstEdge; e != -1;) {
            const GShadowEdge& edge = edges[e];
            const bool atA = edge.a == sample;
            fn(edge, atA ? edge.b : edge.a);
            e = atA ? edge.nextAtA : edge.nextAtB;
        }
    }

    std::vector<GShadowSample> samples;
    std::vector<int32_t> slots;
    std::vector<GShadowEdge> edges;
    std::unique_ptr<GCellGrid> grid;
};
