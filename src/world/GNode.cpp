/*
 * Keeps a scene tree and the values derived from it in step as nodes are linked, moved and
 * destroyed. Placement runs downwards: a new local matrix is composed with the parent's world
 * matrix, then with those of the descendants, while the inverse is only marked stale and rebuilt
 * on request. Summary bits run upwards from children to parent, so attaching and detaching finish
 * with a pass from the tree's root. A node holds a counted reference to its object and owns its
 * data records and children, which its destructor lets go.
 */
#include "world/GNode.h"

#include <cmath>

#include "world/CControl.h"
#include "world/GNodeData.h"
#include "world/GNodeRegistry.h"
#include "world/GObject.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"

Matrix34 IdentityMatrix34()
{
    Matrix34 m;
    m.R.SetIdentity();
    m.t.Set(0.0f, 0.0f, 0.0f);
    return m;
}

GNode::GNode(GWorldContext* application)
    : app(application), local(IdentityMatrix34()), world(IdentityMatrix34()), inverseWorld(IdentityMatrix34())
{
}

GNode::~GNode()
{
    // Whichever of node and control goes first breaks the link, so neither points at the other
    // once it is gone.
    if (controller && controller->node == this) controller->NodeGone();
    if (app && app->registry) app->registry->Remove(this);
    if ((flags & kNodeLight) && app && app->world) app->world->ForgetLight(this);
    ClearData();
    if (object) {
        GObject* old = object;
        object = nullptr;
        old->Release();
    }
    GNode* c = firstChild;
    firstChild = nullptr;
    while (c) {
        GNode* next = c->nextSibling;
        // With its parent link cleared, the child's own destructor skips the search through this
        // node's list, which is already detached.
        c->parent = nullptr;
        c->nextSibling = nullptr;
        delete c;
        c = next;
    }
    // A node deleted while still in a tree leaves it first, so the parent keeps no dangling link.
    if (parent) {
        GNode** link = &parent->firstChild;
        while (*link && *link != this) link = &(*link)->nextSibling;
        if (*link) *link = nextSibling;
        parent = nullptr;
    }
}

bool GNode::DrawAll() const { return app && app->Switch(kSwitchDrawAll); }

GNode* GNode::Root()
{
    GNode* n = this;
    while (n->parent) n = n->parent;
    return n;
}

void GNode::SetName(const char* text)
{
    if (text)
        name = text;
    else
        name.reset();
}

// ---- object ----

void GNode::SetObject(GObject* obj)
{
    // Retaining before releasing keeps the object alive when the same one is set again and this
    // node holds its last reference.
    if (obj) obj->Retain();
    if (object) object->Release();
    object = obj;
    if (obj && (obj->IsKindOf(kObjLamp) || obj->IsKindOf(kObjEmitter) || obj->IsKindOf(kObjEffect)))
        flags |= kNodeWorks;
    // This refreshes the summary of this subtree only; the ancestors learn of it when
    // UpdateRootFlags runs.
    UpdateSubtreeFlags();
}

void GNode::MakeObjectUnique(int recurse)
{
    if (object) {
        GObject* unique = object->MakeUnique();
        if (unique != object) {
            // MakeUnique already took this node off the shared object's holders.
            object = unique;
            unique->Retain();
        }
    }
    if (recurse)
        for (GNode* c = FirstChild(); c; c = NextChild(c)) c->MakeObjectUnique(recurse);
}

// ---- data chain ----

void GNode::ClearData()
{
    GNodeData* d = data;
    data = nullptr;
    while (d) {
        // The successor is read first because the record is gone after the delete.
        GNodeData* next = d->next;
        d->Release(app);
        delete d;
        d = next;
    }
}

// Appends at the tail, so FindData meets records in the order they were added. The record's own
// successor link is cleared, so it must not belong to another chain.
GNodeData* GNode::AddData(GNodeData* record)
{
    if (!record) return nullptr;
    record->next = nullptr;
    GNodeData** link = &data;
    while (*link) link = &(*link)->next;
    *link = record;
    return record;
}

// The first match wins. A light colour record answers to kColour as well, so with both kinds in
// the chain their order decides which one is returned.
GNodeData* GNode::FindData(int kind) const
{
    for (GNodeData* d = data; d; d = d->next)
        if (d->IsKind(kind)) return d;
    return nullptr;
}

void GNode::RemoveData(GNodeData* record)
{
    // Walking the links rather than the records lets the head be unlinked like the rest. A record
    // that is not in this chain is left alone.
    for (GNodeData** link = &data; *link; link = &(*link)->next)
        if (*link == record) {
            *link = record->next;
            delete record;
            return;
        }
}

void GNode::RemoveDataOfKind(int kind)
{
    if (GNodeData* d = FindData(kind)) RemoveData(d);
}

// ---- transforms ----

void GNode::SetController(CControl* control)
{
    if (controller && controller != control && controller->node == this) controller->NodeGone();
    controller = control;
    if (control) control->node = this;
}

void GNode::SetLocalMatrix(const Matrix34& m)
{
    const float* a = local.R.m;
    const float* b = m.R.m;
    bool same = std::fabs(local.t.x - m.t.x) <= 0.001f && std::fabs(local.t.y - m.t.y) <= 0.001f &&
                std::fabs(local.t.z - m.t.z) <= 0.001f;
    // The comparison is with the stored matrix, not the last one offered, so slow movement is not
    // lost: from x = 0, offers of 0.0004 and 0.0008 are ignored, but 0.0012 is stored.
    for (int i = 0; i < 9 && same; ++i) same = std::fabs(a[i] - b[i]) <= 0.001f;
    if (same) return;
    local = m;
    UpdateWorldMatrix(parent ? &parent->world : nullptr);
    if (controller) controller->SetMatrix(m);
}

// Parents are placed before their children, since each child composes with the world matrix just
// stored here. The matrix passed in must therefore be current already.
void GNode::UpdateWorldMatrix(const Matrix34* parentWorld)
{
    ComputeWorld(parentWorld);
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->UpdateWorldMatrix(&world);
}

void GNode::ComputeWorld(const Matrix34* parentWorld)
{
    if (parentWorld)
        world.Compose(*parentWorld, local);
    else
        world = local;
    // The inverse is made when something reads it: a moving truck's parts are placed every step
    // but asked for their inverse only when a query reaches them.
    flags &= ~kNodeInverseValid;
    flags |= kNodeWorldChanged;
}

void GNode::UpdateInverseWorld()
{
    // ComputeWorld clears this bit, so repeated reads between two moves cost one inversion. Code
    // that reads inverseWorld or worldDeterminant must call this first.
    if (flags & kNodeInverseValid) return;
    flags |= kNodeInverseValid;
    worldDeterminant = inverseWorld.Invert(world);
}

Matrix34 GNode::Placement(const Matrix34* parentWorld) const
{
    if (!parentWorld) return local;
    Matrix34 m;
    m.Compose(*parentWorld, local);
    return m;
}

// The child must already be out of any other list, because its sibling and parent links are
// overwritten without being followed.
void GNode::LinkChild(GNode* child)
{
    child->nextSibling = nullptr;
    child->parent = this;
    GNode** link = &firstChild;
    while (*link) link = &(*link)->nextSibling;
    *link = child;
}

int GNode::AttachChild(GNode* child, int keepWorld)
{
    if (!child) return 0;
    LinkChild(child);
    if (keepWorld) {
        // The child's local matrix is taken as its world placement, which holds for a detached
        // root. With unrotated nodes, a parent at x = 10 and a child at x = 12 give a new local x
        // of 2, and the update below puts the child back at 12.
        UpdateInverseWorld();
        Matrix34 m;
        m.Compose(inverseWorld, child->local);
        child->local = m;
    }
    child->UpdateWorldMatrix(&world);
    return Root()->UpdateSubtreeFlags();
}

int GNode::Detach(int keepWorld)
{
    if (!parent) return 0;
    GNode* oldParent = parent;
    GNode** link = &parent->firstChild;
    while (*link && *link != this) link = &(*link)->nextSibling;
    if (*link) *link = nextSibling;
    nextSibling = nullptr;
    parent = nullptr;
    // This must come before the update below, which makes the world matrix a copy of local.
    // Without keepWorld the node lands at its former offset from the parent, now read as a world
    // placement.
    if (keepWorld) local = world;
    UpdateWorldMatrix(nullptr);
    // The old tree may have lost its last working object with this subtree, so its summary is
    // gathered again.
    oldParent->Root()->UpdateSubtreeFlags();
    return 1;
}

// ---- subtree settings and summaries ----

int GNode::UpdateSubtreeFlags()
{
    int result = (flags & kNodeWorks) != 0;
    // The loop does not stop at the first hit, because each child must refresh its own bit too.
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (c->UpdateSubtreeFlags()) result = 1;
    if (result)
        flags |= kNodeSubtreeWorks;
    else
        flags &= ~kNodeSubtreeWorks;
    return result;
}

int GNode::UpdateCollidable()
{
    // A disabled node ends the walk: nothing below it is visited or counted for its ancestors.
    if (flags & kNodeDisabled) return 0;
    int result = (flags & kNodeCollidable) != 0;
    for (GNode* c = FirstChild(); c; c = NextChild(c))
        if (c->UpdateCollidable()) result = 1;
    if (result) flags |= kNodeSubtreeCollidable;
    return result;
}

// Turns the loaded setting into the bit that UpdateCollidable reads, so it has to run before that
// summary is gathered.
void GNode::ApplyCollisionFlags()
{
    if (flags & kNodeCollisionFromFile) flags |= kNodeCollidable;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->ApplyCollisionFlags();
}

// Overwrites the descendants' own settings: showing a parent also reveals a child that was hidden
// separately.
void GNode::SetVisible(int visible)
{
    if (visible)
        flags &= ~kNodeHidden;
    else
        flags |= kNodeHidden;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->SetVisible(visible);
}

void GNode::SetFade(float factor)
{
    fade = factor;
    opacity = factor;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->SetFade(factor);
}

void GNode::SetMaterialSet(int16_t number)
{
    materialSet = number;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->SetMaterialSet(number);
}

// From here TestSegment uses the box instead of the sphere, and the box is not computed here, so
// the bounds must be filled in beforehand.
void GNode::EnableBoxTest()
{
    flags |= kNodeBoxValid;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->EnableBoxTest();
}

void GNode::DisableBoxTest()
{
    flags &= ~kNodeBoxValid;
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->DisableBoxTest();
}

// A plain node stores nothing and only passes the value down to nodes that override this.
void GNode::SetLodValue(float value)
{
    for (GNode* c = FirstChild(); c; c = NextChild(c)) c->SetLodValue(value);
}
