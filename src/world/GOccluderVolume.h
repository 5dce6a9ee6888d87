#pragma once
#include <cstdint>

#include "core/GMath.h"

// The region of space a camera-facing occluder hides, bounded by up to nine planes whose normals
// point into the hidden region, with holes (other volumes) through which things stay visible.
// Box and sphere tests answer 0 not hidden, 1 partly hidden, 2 wholly hidden.
struct GOccluderVolume {
    static constexpr int kMaxPlanes = 9;

    GVector normals[kMaxPlanes];
    GVector absNormals[kMaxPlanes];
    float distances[kMaxPlanes];   // p is on the hidden side of plane i when normals[i].p >= distances[i]
    uint8_t selectors[kMaxPlanes][6] = {};
    float rankMetric = 0.0f;
    int32_t active = 0;
    GVector corners[6];
    int32_t planeCount = 0;
    int32_t edgeCount = 0;
    GOccluderVolume* firstHole = nullptr;
    GOccluderVolume* nextHole = nullptr;
    uint32_t planeMask = 0;
    int32_t firstPlaneBit = -1;   // -1: no bits of the walk's mask were given to this volume

    // Sets plane i (the normal is taken as given) and its absolute normal.
    void SetPlane(int i, const GVector& normal, float distance);
    int TestSphere(const GVector& position, float radius) const;
    // mask: the walk's plane mask; bits of planes the box lies wholly inside are cleared in it
    // when this volume owns bits of the mask.
    int TestBoxMasked(const GVector& centre, const GVector& half, uint32_t& mask) const;
    // A world box (minimum, maximum) against every plane through the corner selectors, then the
    // active holes.
    int TestBox(const Box3& box) const;
    // The corner selectors of every plane from the signs of its normal, then of every hole.
    void UpdateSelectors();
    // Six corner selectors of a plane: per axis whether the normal's component is above 0, then
    // the negations.
    static void SelectorsOf(const GVector& normal, uint8_t out[6]);

private:
    // The answer of the active holes for a region hidden by every plane: 1 partly seen through a
    // hole, 0 seen through one, 2 when no hole decides.
    int AskHolesSphere(const GVector& position, float radius) const;
    int AskHolesBox(const GVector& centre, const GVector& half, uint32_t& mask) const;
};

// Sort order of the gathered volumes, smaller rank metric first: negative when a goes first.
// Never 0, so equal metrics come in no defined order.
int CompareOccluderRank(const GOccluderVolume* a, const GOccluderVolume* b);

// Hands the walk's plane bits 6..31 to the ranked volumes in order, as many consecutive bits as
// each has planes, until one does not fit; that one and all after it get none (firstPlaneBit
// -1). Answers how many received bits.
int AssignPlaneBits(GOccluderVolume* const* volumes, int count);
