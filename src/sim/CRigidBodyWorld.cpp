#include "sim/CRigidBodyWorld.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/GCommandLine.h"
#include "core/GPtrArray.h"
#include "sys/SysFile.h"
#include "world/GNode.h"
#include "world/GTriggerZone.h"
#include "world/GWorld.h"

namespace {

float LastKeyTime(const GAnimKeys& k)
{
    float end = 0.0f;
    if (!k.position.empty()) end = std::max(end, k.position.back().time);
    if (!k.scale.empty()) end = std::max(end, k.scale.back().time);
    if (!k.rotation.empty()) end = std::max(end, k.rotation.back().time);
    return end;
}

} // namespace

void CRigidBody::SetBodyState(const GRBodyState& s)
{
    state = s;
    pose.R.SetIdentity();
    pose.t = GVector{0, 0, 0};
    velocity = GVector{0, 0, 0};
    angularVelocity = GVector{0, 0, 0};
    inverseMass = state.mass > 0.0f ? 1.0f / state.mass : 0.0f;
}

void CRigidBody::Attach(GNode* target)
{
    node = target;
    if (!node) return;
    node->SetController(this);
    pose = node->world;
}

CRigidBodyWorld::~CRigidBodyWorld()
{
    for (CControl* c : controls) delete c;
}

void CRigidBodyWorld::AddControl(CControl* control)
{
    if (!control) return;
    controls.push_back(control);
    if (control->IsKindOf(CControl::kCar)) cars.push_back(control);
    else if (control->IsKindOf(CControl::kRigidBody)) bodies.push_back(control);
}

bool CRigidBodyWorld::LoadFile(const char* path)
{
    queue.clear();
    playing.clear();
    Clear();
    // Most levels have no motion file; that is no fault worth a warning.
    FILE* probe = path ? sys::OpenFile(path, "rb") : nullptr;
    if (!probe) return false;
    std::fclose(probe);
    return GAnimSet::LoadFile(path);
}

int CRigidBodyWorld::AddAnimation(GTriggerEntry* entry)
{
    if (!entry) return 0;
    if (entry->delay > 0.0f) {
        queue.push_back(Queued{entry, *entry, clock + entry->Jittered(entry->delay)});
        return 1;
    }
    StartAnimation(*entry);
    return 1;
}

void CRigidBodyWorld::RemoveAnimation(GTriggerEntry* entry)
{
    queue.erase(std::remove_if(queue.begin(), queue.end(), [entry](const Queued& q) { return q.key == entry; }),
                queue.end());
}

int CRigidBodyWorld::StartAnimation(const GTriggerEntry& entry)
{
    if (!scene) return 0;
    const std::string animationPattern = entry.AnimationPattern();
    const std::string trackPattern = entry.TrackPattern();
    const size_t before = playing.size();
    for (int a = 0; a < animations.Count(); ++a) {
        GAnimation* animation = *animations.At(a);
        if (!animation || !MatchWildcard(animation->name, animationPattern.c_str())) continue;
        for (int t = 0; t < animation->tracks.Count(); ++t) {
            GAnimTrack* track = *animation->tracks.At(t);
            if (!track || !track->root || !MatchWildcard(track->name, trackPattern.c_str())) continue;
            GPtrArray<GNode> nodes(10, false);
            GWorld::ForEach(scene->Roots(), [&](GNode* root) { root->CollectByName(track->name, nodes); });
            for (int n = 0; n < nodes.Count(); ++n) Bind(*nodes.At(n), track->root);
        }
    }
    return static_cast<int>(playing.size() - before);
}

void CRigidBodyWorld::Bind(GNode* node, const GAnimKeys* keys)
{
    playing.push_back(Binding{node, keys, clock, LastKeyTime(*keys)});
    // Children of the key set follow the node's children of the same name; a key set without
    // such a child drives nothing.
    for (const GAnimKeys* k = keys->firstChild; k; k = k->nextSibling)
        for (GNode* c = node->FirstChild(); c; c = node->NextChild(c))
            if (c->Name() && std::strcmp(c->Name(), k->name) == 0) {
                Bind(c, k);
                break;
            }
}

void CRigidBodyWorld::StepAnimations(float now)
{
    clock = now;
    // Starting may not add to the queue, but copy the due ones out first all the same.
    std::vector<GTriggerEntry> due;
    for (auto q = queue.begin(); q != queue.end();) {
        if (q->due <= clock) {
            due.push_back(q->entry);
            q = queue.erase(q);
        } else {
            ++q;
        }
    }
    for (const GTriggerEntry& e : due) StartAnimation(e);

    Matrix34 local;
    for (auto b = playing.begin(); b != playing.end();) {
        const float t = std::min(clock - b->start, b->end);
        b->keys->Evaluate(t, local);
        b->node->SetLocalMatrix(local);
        if (clock - b->start >= b->end) b = playing.erase(b);
        else ++b;
    }
}
