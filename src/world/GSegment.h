#pragma once
#include <cstdint>

#include "core/GMath.h"

class GNode;

// A segment query: the node to skip, the segment's unit direction with the reciprocals of its
// non-zero components, the projections of both ends on the direction, the length and the ends.
// Update derives everything from start and end.
struct GSegment {
    GNode* skip = nullptr;
    GVector direction{0, 0, 0};
    GVector inverse{0, 0, 0};   // 1 / direction component, 0 where the component is 0
    float startProjection = 0.0f;
    float endProjection = 0.0f;
    float length = 0.0f;
    GVector start{0, 0, 0};
    GVector end{0, 0, 0};
    // Every root is tested, not only the visible ones (level-of-detail nodes test their finest
    // level then).
    int allRoots = 0;

    void Set(const GVector& from, const GVector& to)
    {
        start = from;
        end = to;
        Update();
    }
    void Update();
    // The point of the segment nearest to p.
    GVector Nearest(const GVector& p) const;
};

// A collision query answered by meshes: a segment (kind 0) or points with a radius (kind 1);
// the caller fills the input part and the best fraction, the meshes the results.
struct GCollisionQuery {
    int32_t kind = 0;
    GSegment segment;       // its skip field is the node to skip
    GVector point0{0, 0, 0};
    float radius = 0.0f;
    GVector point1{0, 0, 0};
    GVector point2{0, 0, 0};
    int32_t hit = 0;
    int32_t material = 0;
    GVector normal{0, 0, 0};
    float planeDistance = 0.0f;
    float copied = 0.0f;
    float bestNumerator = 1.0f;
    float bestDenominator = 1.0f;
};
