#pragma once

class GView;

// The navigation graph of the computer drivers.
class CAIGraph {
public:
    CAIGraph() = default;
    ~CAIGraph() = default;
    CAIGraph(const CAIGraph&) = delete;
    CAIGraph& operator=(const CAIGraph&) = delete;

    // Draws the graph's waypoints and links over the scene (the dummies switch). No graph is
    // loaded yet.
    void DrawDebug(GView* view) {}
};
