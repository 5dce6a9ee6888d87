#pragma once
#include <cstdint>
#include <vector>

#include "core/GMath.h"

// Working memory of the mesh queries, one per application and shared by every mesh: it grows to
// the largest query seen and is then reused, so a query allocates nothing once warm.
struct GMeshScratch {
    // Triangle numbers a box query collected (32-bit: no triangle number is cut short).
    std::vector<uint32_t> triangles;
    // Pending tree offsets of a walk (box tree or part tree), with their plane masks for part
    // trees.
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> masks;

    // Shadow reception: one bit per vertex already projected in this pass, the list of those
    // vertices (to clear the bits again), and per vertex its world position, its shadow
    // coordinates (u, v, w) and their outcode.
    std::vector<uint32_t> visited;
    std::vector<int32_t> visitedList;
    std::vector<GVector> world;
    std::vector<float> uvw;
    std::vector<uint8_t> outcodes;

    // Part tree building: one item per patch and per merge.
    struct PartItem {
        Box3 box;
        uint16_t first;    // leaf: the patch number; inner: the first child's item
        uint16_t second;   // inner: the second child's item
        uint8_t leaf;
        uint8_t active;
        float cost;
    };
    std::vector<PartItem> partItems;
};
