#pragma once
#include "sim/CAIGraph.h"

// The fixed-step simulation world of every simulated control.
class CRigidBodyWorld {
public:
    static constexpr int kTicksPerSecond = 200;

    CRigidBodyWorld() = default;
    ~CRigidBodyWorld() = default;
    CRigidBodyWorld(const CRigidBodyWorld&) = delete;
    CRigidBodyWorld& operator=(const CRigidBodyWorld&) = delete;

    CAIGraph aiGraph;
};
