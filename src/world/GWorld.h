#pragma once
#include <memory>
#include <vector>

#include "world/GNode.h"
#include "world/GView.h"

// The scene graph world: libraries, roots, views, lights.
class GWorld {
public:
    GWorld() = default;
    ~GWorld() = default;
    GWorld(const GWorld&) = delete;
    GWorld& operator=(const GWorld&) = delete;

    // Stand-in until the world is built: no object libraries.
    void OpenLibraries() {}

    // Stand-ins until the world is built: no libraries to instantiate from, views kept in a list
    // and drawn as nothing.
    void CreateGlobalLight() {}
    GNode* Instantiate(const char* name, int viewIndex, int flags) { return nullptr; }
    // The root leaves the world and is deleted.
    void DeleteObject(GNode* root) { delete root; }
    GView* AddView(GView* view)
    {
        if (!view) view = new GView;
        m_views.emplace_back(view);
        return view;
    }
    void DrawView(GView* view) {}

private:
    std::vector<std::unique_ptr<GView>> m_views;
};
