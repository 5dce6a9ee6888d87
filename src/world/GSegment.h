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
    // The point of the segment nearest to p. Inline: every collision walk asks it of each
    // node's sphere.
    GVector Nearest(const GVector& p) const
    {
        const float proj = direction.x * p.x + direction.y * p.y + direction.z * p.z;
        if (proj < startProjection) return start;
        if (proj > endProjection) return end;
        const float t = proj - startProjection;
        return {start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z};
    }
};

// A collision query answered by meshes: a segment (kind 0) or a wheel (kind 1); the caller
// fills the input part and the best answer so far, the meshes the results.
//
// Kind 0: the segment in world space; the best hit is kept as the fraction bestNumerator /
// bestDenominator along it (start with 1e11 / 1), and a mesh replaces it only with a nearer one.
// Kind 1: a wheel as a disc: point0 its centre, point1 the unit suspension axis (up), point2 the
// unit axle (the disc's normal), radius and halfWidth its size (radiusSq is kept for the caller).
// depth is the deepest penetration so far along the suspension axis (start with -1e11): a mesh
// replaces it with a deeper one, the distance the wheel must move along point1 to leave the
// ground it presses into.
struct GCollisionQuery {
    enum Kind : int32_t { kSegment = 0, kWheel = 1 };

    int32_t kind = kSegment;
    GSegment segment;       // its skip field is the node to skip
    GVector point0{0, 0, 0};
    float radius = 0.0f;
    GVector point1{0, 0, 0};
    GVector point2{0, 0, 0};
    float radiusSq = 0.0f;
    float halfWidth = 0.0f;
    int32_t hit = 0;
    int32_t material = 0;   // triangle flag bits 0..6 of the hit
    GVector normal{0, 0, 0};   // the hit triangle's plane in world space: normal . p = planeDistance
    float planeDistance = 0.0f;
    float copied = 0.0f;
    float bestNumerator = 1.0f;
    float bestDenominator = 1.0f;
    float depth = -1e11f;
};
