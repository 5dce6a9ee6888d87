#pragma once
#include <memory>
#include <string>
#include <vector>

#include "core/GMath.h"

// A drawable object of the world, as far as the widgets read it.
class GObject {
public:
    Box3 box{{0, 0, 0}, {0, 0, 0}};   // bounding box in the node's frame
};

// A node of the world's scene tree. Stand-in until the world is built: a name, an object, a local
// matrix and the per-tree settings the widgets change.
class GNode {
public:
    explicit GNode(const char* nodeName = "") : name(nodeName) {}
    GNode(const GNode&) = delete;
    GNode& operator=(const GNode&) = delete;

    // Sets the local matrix unless every element is within 0.001 of the current one.
    void SetLocalMatrix(const Matrix34& m);
    // This node or the first descendant of that name, ignoring case; null when none.
    GNode* FindByName(const char* wanted);
    void BindResources() {}
    void SetFade(float factor);
    void SetViewIndex(int index);
    void SetVisible(int flag);

    std::string name;
    std::unique_ptr<GObject> object;   // the current object, or null
    Matrix34 local{{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0}};
    float fade = 1.0f;
    int viewIndex = 0;
    int visible = 1;
    std::vector<std::unique_ptr<GNode>> children;
};
