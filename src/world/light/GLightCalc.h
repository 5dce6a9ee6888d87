#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GMath.h"
#include "world/light/GShadowSampling.h"

class GNode;
class GLightLink;
class GBakedColours;
class GView;
class GMesh;
struct GWorldContext;
struct GLightParams;

// One light's intensity bytes on one mesh node: one byte per vertex, in the mesh's vertex order.
// Buffers are recycled through the calculator's free list; a descriptor whose size is 0 has
// given its bytes back.
struct GLightBuffer {
    int size = 0;
    GLightBuffer* next = nullptr;
    std::unique_ptr<uint8_t[]> data;
};

// One mesh node that a light reaches, as the static light calculation keeps it per light.
struct GLitMesh {
    GLitMesh* next = nullptr;
    GNode* node = nullptr;
    GLightBuffer* buffer = nullptr;   // null: the light adds nothing to this node
    int used = 0;                     // set by the last gathering walk
    GVector lightPos{0, 0, 0};        // the light's position in the node's space
    int computed = 0;                 // 1 when buffer holds the result for lightPos
    int firstSlot = -1;               // while one light is computed: the slot of vertex 0, -1 unsampled
};

// What the gathering walk and the cache ask of a light source: its name filters, its reach and
// its parameters.
class GLightFilter {
public:
    virtual ~GLightFilter() = default;
    virtual int ExcludesName(const char* name) const = 0;
    virtual int IncludesName(const char* name) const = 0;
    // Whether the light at lightPos (world space) reaches the node.
    virtual int Reaches(const GNode* node, const GVector& lightPos) const = 0;
    // The parameter record the cache stores and compares; null for a light without one.
    virtual const GLightParams* Params() const { return nullptr; }
    // Whether the light's level pulses (its animation kind is not constant).
    virtual int Animated() const { return 0; }
};

// One light of the static light calculation: its source, its node and the meshes it lights.
struct GLightEntry {
    GLightFilter* source = nullptr;
    GNode* node = nullptr;
    GLitMesh* meshes = nullptr;
    GLightLink* link = nullptr;   // the record on the light's node
    float level = 1.0f;           // current level
    float prevLevel = 1.0f;       // level last applied to the vertex colours
    int nextChanged = -1;         // next index of the changed list
    int onChanged = 0;
};

// The registered light sources of the level, the meshes each one reaches with their per-vertex
// intensity bytes, and the light cache that keeps those bytes (and the packed colours) between
// runs. The calculation that fills the bytes works on these records.
class GLightCalc {
public:
    static constexpr int kGrowStep = 10;
    static constexpr int kPoolPage = 16;     // lit-mesh entries per page
    static constexpr int kBufferPage = 64;   // buffer descriptors per page
    static constexpr int kCacheHeader = 24;
    static constexpr int kCacheLight = 80;
    static constexpr int kCacheMesh = 56;
    static constexpr int kCachePackedHead = 48;
    static constexpr int kCacheName = 32;

    explicit GLightCalc(GWorldContext* application = nullptr) : app(application) {}
    // Lights still registered forget their entries, so nodes that outlive the calculator never
    // reach back into it.
    virtual ~GLightCalc();
    GLightCalc(const GLightCalc&) = delete;
    GLightCalc& operator=(const GLightCalc&) = delete;

    void SetApp(GWorldContext* application) { app = application; }

    // ---- the light list ----
    // The node's light link, made and registered with a new entry (level 1.0) when missing.
    GLightLink* Register(GLightFilter* source, GNode* node);
    // Drops the entry: its lit meshes and buffers go back to the free lists, it leaves the changed
    // list, and the later entries (and their links) move down one index.
    void RemoveLight(int index);
    int LightCount() const { return static_cast<int>(lights.size()); }
    GLightEntry& Light(int index) { return lights[index]; }
    size_t Capacity() const { return lights.capacity(); }
    // A light's animation set a new level: a changed entry joins the changed list once, keeping
    // the level last applied as prevLevel until the list is emptied.
    void NoteLevel(int index, float level);
    int ChangedHead() const { return changedHead; }
    void ClearChanged();

    // ---- gathering ----
    // Rebuilds the entry's lit-mesh list from the world's roots; entries no longer reached give
    // their buffers and themselves back.
    void GatherMeshes(GLightEntry& entry);
    // Gathers every light and rebuilds the baked-colour records of the lit nodes (packed colours
    // dropped).
    void RebuildLinks();
    // A cleared entry from the free list, else from the pool.
    GLitMesh* NewLitMesh();

    // ---- intensity buffers ----
    // A buffer of at least n bytes whose first n are 0: the best fit of the free list, else a
    // new one.
    GLightBuffer* GetBuffer(int n);
    void FreeBuffer(GLightBuffer* buffer);
    // Every free buffer gives its bytes back (its descriptor stays for reuse with size 0).
    void ReleaseFreeBuffers();

    // ---- the light cache ----
    // Keeps the name for later writes, then reads the file; 0 when it cannot be opened or read.
    int LoadCache(const char* fileName);
    // Matches the cache's records to the light list (see the format in the source); 0 at the
    // first place the bytes end early or do not hold together, what was matched before stays.
    int ReadCache(const uint8_t* data, size_t size);
    std::vector<uint8_t> BuildCache() const;
    // Writes through a temporary file renamed over the old one; 0 (logged) when that fails, the
    // old file then stays.
    int WriteCache(const char* fileName) const;
    int WriteCache() const { return cacheName.empty() ? 0 : WriteCache(cacheName.c_str()); }
    const std::string& CacheName() const { return cacheName; }
    // The baked-colour records holding packed colours, newest discovery first.
    std::vector<GBakedColours*> CollectPackedMeshes() const;

    // ---- vertex colours ----
    // Every lit node's colours from its ambient colour, its packed colours and the lights; the
    // changed list is emptied. Nothing happens without a view in the world.
    void UploadColors();
    // Adds (or, for pass 1, subtracts) one class of lights: 0 unanimated positive, 1 unanimated
    // negative, 2 animated positive, 3 none. only: the nodes to touch, or null for all.
    void ApplyLightPass(int pass, const std::vector<GNode*>* only = nullptr);
    // Bakes the unanimated lights into packed colours and drops their buffers; writes the cache
    // when its name is known. Ends, as a calculation does, with the finished hook. Virtual, as
    // Calc is, so the race's typed commands can be checked against a stand-in.
    virtual void Pack();
    // Applies the level changes of animated lights once per view: float colours by difference,
    // byte colours (whose saturation cannot be undone) rebuilt as UploadColors builds them.
    void UpdateLightColors(GView* view);

    // ---- the calculation ----
    // What a calculation tells the race, which fills these in; unset ones do nothing.
    struct Hooks {
        // 1 when a calculation starts (show the debug log, emptied), 0 when it ends (hide it).
        std::function<void(int on)> showLog;
        // One line of progress for the debug log.
        std::function<void(const char* line)> log;
        // Pump the window messages and redraw the race screen, so the log shows progress.
        std::function<void()> redraw;
        // The calculation ended at nowMs (the 64-bit clock): the race moves its clock on so the
        // time spent need not be simulated (see ResyncTick).
        std::function<void(uint64_t nowMs)> finished;
    } hooks;

    // The typed light commands: "CL" (meshes not yet computed), "CLALL" (every lit mesh), "CLSH"
    // and "CLSHALL" (the same with shadows) and "PACKLI" (Pack). 0 for any other text.
    int RunCommand(const char* command);
    // Gathers the lights afresh and computes the intensity bytes of every lit mesh (all) or of
    // those not yet computed, with shadows for the lights that cast them when asked; then uploads
    // the colours and writes the cache. Packed colours force all, since they cannot be partly
    // recomputed.
    virtual void Calc(int all, int shadows);
    // One light: its considered meshes computed (and shadowed), buffers that stay black dropped.
    void CalcLight(GLightEntry& entry, int all, int shadows);
    // The light's bytes on one mesh node (and its shadow samples when asked and the light casts
    // shadows); 0 when nothing was computed: no view, no mesh with positions, no parameters.
    int CalcMeshLight(GLightEntry& entry, GLitMesh& lit, int shadows);
    // Spreads and smooths the light's shadow samples and darkens its sampled meshes with them.
    void CalcShadows(GLightEntry& entry, int all);
    const GShadowGraph& ShadowGraph() const { return shadowGraph; }

    GLitMesh* litFree = nullptr;
    int litFreeCount = 0;
    std::vector<std::unique_ptr<GLitMesh[]>> litPool;
    GLightBuffer* bufferFree = nullptr;
    std::vector<std::unique_ptr<GLightBuffer[]>> bufferPool;

private:
    void ReleaseLitMesh(GLitMesh* lit);
    // Ambient reset, packed colours and passes 0-2 for the nodes (null: every lit node).
    void RebuildColours(const std::vector<GNode*>* only);
    static int MeshVertexCount(const GNode* node);
    void Log(const char* format, ...);
    void Redraw()
    {
        if (hooks.redraw) hooks.redraw();
    }
    void SampleMesh(const GLightEntry& entry, const GLitMesh& lit, const GMesh& mesh);

    GWorldContext* app;
    std::vector<GLightEntry> lights;
    int changedHead = -1;
    int poolUsed = 0;
    int bufferUsed = 0;
    std::string cacheName;
    GShadowGraph shadowGraph;
};

// The race tick after a pause that should not be simulated: the time since the race started at
// ticksPerSecond. A start later than now (the clock went back) restarts the race clock at now.
// Both times come from the 64-bit millisecond clock, so no wrap-around can make the pause huge.
int64_t ResyncTick(uint64_t nowMs, uint64_t& startMs, int ticksPerSecond);
