// The navigation graph file from arbitrary bytes: reading must never go past them; a graph read
// whole writes out, and what it writes reads back and writes the same bytes again (the link
// lists reverse at each read, so the third file equals the first written). Paths over it are
// searched and followed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/CAIGraph.h"

namespace {

int ReadBytes(CAIGraph& graph, const std::string& bytes)
{
    return graph.Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CAIGraph graph;
    if (!graph.Read(data, size)) return 0;
    if (graph.NodeCount() > 1) {
        const int slot = graph.FindPath(graph.Node(0).Position(), graph.Node(graph.NodeCount() - 1).Position());
        GVector point{};
        for (int step = 0; slot >= 0 && step < 4; ++step)
            graph.PathTarget(slot, graph.Node(graph.Path(slot).nodes.back()).Position(), point);
    }
    std::string first;
    if (!graph.Write(first)) return 0;
    CAIGraph second;
    std::string reversed;
    if (!ReadBytes(second, first) || !second.Write(reversed)) __builtin_trap();
    CAIGraph third;
    std::string again;
    if (!ReadBytes(third, reversed) || !third.Write(again) || again != first) __builtin_trap();
    return 0;
}
