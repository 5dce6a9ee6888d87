#pragma once
#include <vector>

#include "world/CControl.h"

class CRigidBodyWorld;
class GAnimKeys;
class GAnimTrack;

// Plays one part of a level animation on a node subtree: the part's key-set tree paired with the
// nodes of the same names, posed from the tick the player was created at its rate.
class CAnimControl : public CControl {
public:
    struct Binding {
        const GAnimKeys* keys;
        GNode* node;
    };

    explicit CAnimControl(CRigidBodyWorld* world = nullptr);

    int GetType() const override { return kAnimPlayer; }
    // Poses the bound nodes.
    void UpdateVisual() override { Update(); }

    // Pairs the part's key sets with the node tree: the root key set with the node when the names
    // are equal, then each child key set with the first child node of exactly its name (a key set
    // without one is skipped with its subtree).
    void BindTracks();
    // Every bound node takes its key set's pose at the animation time.
    void Update();
    // Every bound node takes its key set's pose at the given animation time (seconds).
    void PoseAt(float seconds);
    // (current tick - start tick) x rate, never below 0.
    float AnimationTime() const;
    // Drops the bindings and the part (the animation set they pointed into is going).
    void Unbind();

    float startTime = 0.0f;   // the tick the player was created at
    float rate = 0.0f;        // animation seconds per tick
    GTriggerEntry* instance = nullptr;   // a key for RemoveAnimation only
    const GAnimTrack* part = nullptr;
    std::vector<Binding> bindings;

private:
    void Pair(const GAnimKeys* keys, GNode* target);
};
