#pragma once
#include <memory>
#include <vector>

#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GView.h"
#include "world/GWorldContext.h"

struct GColRigidBody;

// The scene graph world: libraries, roots, views, lights. Until the libraries and the frame
// drawing are built it keeps its views (sorted by priority) and the context its nodes reach.
class GWorld {
public:
    GWorld() { context.world = this; }
    ~GWorld() = default;
    GWorld(const GWorld&) = delete;
    GWorld& operator=(const GWorld&) = delete;

    void OpenLibraries() {}
    void CreateGlobalLight() {}
    GNode* Instantiate(const char* name, int materialSet, int flags) { return nullptr; }
    // The root leaves the world and is deleted.
    void DeleteObject(GNode* root) { delete root; }
    // Adds the view (a new one when null) and keeps the list in priority order.
    GView* AddView(GView* view)
    {
        if (!view) view = new GView(&context);
        m_views.emplace_back(view);
        SortViews();
        return view;
    }
    void DrawView(GView* view) {}
    // Ascending priority; equal priorities in no defined order.
    void SortViews();
    int ViewCount() const { return static_cast<int>(m_views.size()); }
    GView* View(int i) const { return m_views[i].get(); }
    // Collides the record's node with the world's static objects.
    void CollideWithObjects(GColRigidBody& record) {}

    GWorldContext context;

private:
    std::vector<std::unique_ptr<GView>> m_views;
};
