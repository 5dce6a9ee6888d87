#pragma once
#include <string>

#include "core/GMath.h"
#include "world/GObject.h"

// Type ids of the objects made only in code by level loading.
enum GHelperType {
    kObjHelperBox = 7,
    kObjMissingObject = 16,
};

// An axis-aligned box -half..half shown only in the helper pass: twelve white edges when wire,
// else six solid faces. Made in code; a library cannot hold one.
class GHelperBox : public GObject {
public:
    // With a renderer that takes byte colours, red and blue trade places.
    GHelperBox(GWorldContext* application, float hx, float hy, float hz, int wireBox, float red, float green,
               float blue);

    int GetType() const override { return kObjHelperBox; }
    int IsKindOf(int type) const override { return type == kObjHelperBox || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    int Load(GStream&) override { return 0; }
    int Draw(GView*, GNode*) override { return 0; }
    // The solid faces take their colours from a generator of their own that starts from the
    // same seed every time, so they look alike every frame and the game's random sequence is
    // left alone.
    void DrawHelper(GView* view, GNode* node) override;

    GVector half;
    int wire;
    float colour[3];

protected:
    GHelperBox(const GHelperBox& other);
};

// What level loading puts where a library object could not be found: a 4 x 4 x 4 solid box that
// keeps the missing object's name and placement.
class GMissingObject : public GHelperBox {
public:
    explicit GMissingObject(GWorldContext* application)
        : GHelperBox(application, 2.0f, 2.0f, 2.0f, 0, 1.0f, 0.7f, 0.7f)
    {
    }

    int GetType() const override { return kObjMissingObject; }
    int IsKindOf(int type) const override { return type == kObjMissingObject || GObject::IsKindOf(type); }
    GObject* Clone() const override;
    void SetNameAndPlacement(const char* missing, const Matrix34& m);

    std::string name;
    Matrix34 placement{};
};
