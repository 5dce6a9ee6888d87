#pragma once

// The navigation graph of the computer drivers.
class CAIGraph {
public:
    CAIGraph() = default;
    ~CAIGraph() = default;
    CAIGraph(const CAIGraph&) = delete;
    CAIGraph& operator=(const CAIGraph&) = delete;
};
