// The navigation graph's path search on a large level: 2,000 markers on a grid 20 m apart, linked
// as generation links them, every link driven once. A search from one corner to the opposite one
// crosses the whole graph; the target is 1 ms.
#include <benchmark/benchmark.h>

#include "sim/CAIGraph.h"

namespace {

constexpr int kColumns = 50;
constexpr int kRows = 40;
constexpr float kSpacing = 20.0f;

CAIGraph& GridGraph()
{
    static CAIGraph graph;
    if (graph.NodeCount() == 0) {
        for (int r = 0; r < kRows; ++r)
            for (int c = 0; c < kColumns; ++c) {
                Matrix34 m{};
                m.R.SetIdentity();
                // A little unevenness, so that equal costs do not decide the way.
                m.t = {kSpacing * static_cast<float>(c) + static_cast<float>((r * 7 + c * 3) % 5) * 0.3f,
                       kSpacing * static_cast<float>(r), 0.0f};
                graph.AddNode(m, 0);
            }
        graph.BuildLinks();
        for (int l = 0; l < graph.LinkCount(); ++l) {
            AILink& link = graph.Link(l);
            link.successes = 1;
            link.attempts = 1;
            link.timeSum = link.length / 8.0f;
            link.RecomputeStats();
        }
    }
    return graph;
}

void BM_FindPath(benchmark::State& state)
{
    CAIGraph& graph = GridGraph();
    const GVector from{0.0f, 0.0f, 0.0f};
    const GVector to{kSpacing * (kColumns - 1), kSpacing * (kRows - 1), 0.0f};
    int length = 0;
    for (auto _ : state) {
        const int slot = graph.FindPath(from, to);
        if (slot < 0) {
            state.SkipWithError("no path across the grid");
            break;
        }
        length = graph.Path(slot).length;
        graph.FreePath(slot);
    }
    state.counters["nodes"] = graph.NodeCount();
    state.counters["links"] = graph.LinkCount();
    state.counters["path"] = length;
}
BENCHMARK(BM_FindPath)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
