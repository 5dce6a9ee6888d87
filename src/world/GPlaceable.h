#pragma once
#include "core/GMath.h"

class GNode;

// Objects that keep world-space state take their placement when a tree is placed: occluders,
// box volumes, trigger zones and emitters are placed with the node's world matrix, a quad
// occluder under another takes it as a hole, a light source gathers its colour data. Those object
// classes derive from GObject and from this.
class GPlaceable {
public:
    virtual ~GPlaceable() = default;
    virtual void Place(const Matrix34& placement) {}
    // This quad occluder takes `hole` (a quad occluder placed below it) as a hole.
    virtual void AddHole(GPlaceable* hole) {}
    // A light source gathers the colour data of its node.
    virtual void GetColourData(GNode* node) {}
};
