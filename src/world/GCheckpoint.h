#pragma once
#include <cstdint>

#include "core/GMath.h"
#include "world/GObject.h"

// A checkpoint of the race placed in the level (object type 27): where it stands, the node that
// carries it and, for the radar, its position on the ground.
class GCheckpoint : public GObject {
public:
    explicit GCheckpoint(GWorldContext* application = nullptr) : GObject(application) {}
    // A checkpoint at a ground position, without a placement yet.
    GCheckpoint(float px, float py) : GObject(nullptr), x(px), y(py) {}
    GCheckpoint(const GCheckpoint& other);

    int GetType() const override { return kObjCheckpoint; }
    int IsKindOf(int type) const override { return type == kObjCheckpoint || GObject::IsKindOf(type); }
    GObject* Clone() const override { return new GCheckpoint(*this); }

    // Stores the world matrix and its inverse and takes the ground position from it.
    void SetWorldMatrix(const Matrix34& m);

    Matrix34 worldMatrix{};
    Matrix34 inverseWorld{};
    GNode* node = nullptr;
    int32_t kind = 0;
    int32_t group = 0;
    float x = 0.0f, y = 0.0f;   // world position
};
