#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/GMath.h"
#include "core/GPtrArray.h"

// Keyframe animation of node hierarchies, saved and loaded as "gmove" files. A set holds named
// animations, an animation named tracks, and a track a tree of key sets (first child, next
// sibling) that mirrors a node hierarchy by name.

struct GAnimVecKey {
    float time, x, y, z;
};
struct GAnimQuatKey {
    float time, x, y, z, w;
};
static_assert(sizeof(GAnimVecKey) == 16 && sizeof(GAnimQuatKey) == 20);

// Names are 1 to 31 characters in a 32-byte buffer.
constexpr int kAnimNameMax = 31;

// One key set: a node of the key tree, with the keys of the node of the same name.
class GAnimKeys {
public:
    GAnimKeys() = default;
    ~GAnimKeys();
    GAnimKeys(const GAnimKeys&) = delete;
    GAnimKeys& operator=(const GAnimKeys&) = delete;

    GVector SamplePosition(float t) const;
    GVector SampleScale(float t) const;
    Quat SampleRotation(float t) const;
    // The local matrix at time t: scaled rotation rows and the sampled translation.
    void Evaluate(float t, Matrix34& out) const;

    // This key set with its children and following siblings; true on success.
    bool Write(FILE* file) const;
    // Reads one key set with its subtrees from the file's position. A tree nested deeper than
    // kMaxDepth, a count of keys beyond the bytes left or a bad name fails the read.
    bool Read(FILE* file);

    static constexpr int kMaxDepth = 256;

    char name[kAnimNameMax + 1] = {};
    std::vector<GAnimVecKey> position;
    std::vector<GAnimVecKey> scale;
    std::vector<GAnimQuatKey> rotation;
    std::vector<GAnimQuatKey> fourth;  // stored and loaded, never evaluated
    uint32_t value = 0;
    GAnimKeys* firstChild = nullptr;
    GAnimKeys* nextSibling = nullptr;
};

class GAnimTrack {
public:
    GAnimTrack() = default;
    ~GAnimTrack() { delete root; }
    GAnimTrack(const GAnimTrack&) = delete;
    GAnimTrack& operator=(const GAnimTrack&) = delete;

    char name[kAnimNameMax + 1] = {};
    uint8_t block[88] = {};   // the simulation's track data, stored and loaded whole
    uint32_t valueA = 0;
    uint32_t valueB = 0;
    GAnimKeys* root = nullptr;
};

class GAnimation {
public:
    GAnimation() : tracks(10, true) {}
    char name[kAnimNameMax + 1] = {};
    GPtrArray<GAnimTrack> tracks;
};

class GAnimSet {
public:
    GAnimSet() : animations(10, true) {}
    virtual ~GAnimSet() = default;
    GAnimSet(const GAnimSet&) = delete;
    GAnimSet& operator=(const GAnimSet&) = delete;

    virtual void Reserved() {}
    // Deletes every animation; both header values become 0.
    virtual void Clear();
    // Writes through a temporary file that replaces the old one only when every write succeeded.
    virtual bool Save(const char* path);
    virtual bool Write(FILE* file);
    virtual bool LoadFile(const char* path);
    // Clears the set first; a failed read keeps what was read so far and answers false (with a
    // warning).
    virtual bool Read(FILE* file);

    GPtrArray<GAnimation> animations;
    uint32_t headerValueA = 0;
    uint32_t headerValueB = 0;
};
