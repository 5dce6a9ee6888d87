/*
 * Flattens a key-set tree and a node tree into a list of pairs once, then poses the nodes by
 * walking that list at a time taken from the world's tick counter. BindTracks fills the list and
 * Unbind empties it, after which posing touches no node.
 */
#include "sim/CAnimControl.h"

#include <cstring>

#include "sim/CRigidBodyWorld.h"
#include "world/GAnimSet.h"
#include "world/GNode.h"

CAnimControl::CAnimControl(CRigidBodyWorld* world) : CControl(world) {}

void CAnimControl::Pair(const GAnimKeys* keys, GNode* target)
{
    // Parents enter the list before their children, so PoseAt places a node before those below it.
    bindings.push_back({keys, target});
    for (const GAnimKeys* k = keys->firstChild; k; k = k->nextSibling)
        for (GNode* c = target->FirstChild(); c; c = target->NextChild(c))
            if (c->Name() && std::strcmp(c->Name(), k->name) == 0) {
                Pair(k, c);
                break;
            }
}

void CAnimControl::BindTracks()
{
    bindings.clear();
    if (!node || !instance || !part || !part->root) return;
    if (!node->Name() || std::strcmp(node->Name(), part->root->name) != 0) return;
    Pair(part->root, node);
    bindings.shrink_to_fit();
}

float CAnimControl::AnimationTime() const
{
    const auto* world = static_cast<const CRigidBodyWorld*>(owner);
    const float ticks = world ? static_cast<float>(world->CurrentTick()) - startTime : 0.0f;
    // At rate 0.04 a player started at tick 100 stands at 2 s on tick 150.
    return ticks > 0.0f ? ticks * rate : 0.0f;
}

void CAnimControl::PoseAt(float seconds)
{
    Matrix34 m;
    for (const Binding& b : bindings) {
        if (!b.node) continue;
        b.keys->Evaluate(seconds, m);
        b.node->SetLocalMatrix(m);
    }
}

void CAnimControl::Update() { PoseAt(AnimationTime()); }

void CAnimControl::Unbind()
{
    bindings.clear();
    part = nullptr;
}
