#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GStream.h"
#include "world/GFlare.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GView.h"
#include "world/GWorldContext.h"

struct GColRigidBody;
struct GAnimParams;
struct GCollisionQuery;
struct GShadowVolume;
struct GPickedLight;
class GNodeData;

// The corner selectors of `count` planes from their normals.
void WritePlaneSelectors(const GVector* normals, GPlaneSelector* selectors, int count);

// Told how far a level load has come (the level screen shows it); answering 0 asks the loader to stop.
class GLevelProgress {
public:
    virtual ~GLevelProgress() = default;
    virtual int Progress(const char* text, float fraction) = 0;
};

// One ".g" file of the Objects search list. Its stream stays closed between uses and is reopened
// when a prototype of the file is first needed.
struct GObjectLibrary {
    std::string path;
    int64_t modified = 0;     // seconds of the file's modification time
    uint64_t size = 0;        // bytes, taken when the stream opens
    GFileStream stream;
    bool open = false;
    bool damaged = false;     // its directory could not be read whole: entries may be missing
};

// A named node tree of a library, loaded from its file on first use.
struct GLibraryEntry {
    GObjectLibrary* library = nullptr;
    uint32_t offset = 0;
    std::string name;
    GLibraryEntry* next = nullptr;   // bucket chain
    GNode* prototype = nullptr;      // owned

    ~GLibraryEntry() { delete prototype; }
};

// The one 3D world: the object libraries with their lazily loaded prototypes, the root trees of
// the scene with the pooled lists that index them (roots, collidable roots, lights), the views,
// and the level loading that fills it. The context it hands to nodes and objects outlives every
// tree the world holds.
class GWorld {
public:
    static constexpr int kBuckets = 100;
    static constexpr int kMaxLibraryEntries = 10000;
    static constexpr int kPoolBlock = 1024;

    struct GListNode {
        GNode* node = nullptr;
        GListNode* next = nullptr;
    };

    GWorld();
    ~GWorld();
    GWorld(const GWorld&) = delete;
    GWorld& operator=(const GWorld&) = delete;

    // ---- libraries (GWorldLibrary.cpp) ----
    // Indexes every library file of the Objects search list; entries of a newer file replace
    // those of an older one, equal times keep the file found first.
    void OpenLibraries();
    void CloseLibraries();
    static int HashName(const char* name);
    GLibraryEntry* FindEntry(const char* name) const;
    GNode* FindPrototype(const char* name);
    GNode* LoadPrototype(GLibraryEntry* entry);
    // A placed copy of a library object; trailing digits and blanks of the name select the entry,
    // the full name goes on the node. Null for a null or unknown name or an unloadable entry.
    GNode* Instantiate(const char* name, int materialSet, int detached);
    void DeletePrototypes();
    int LibraryCount() const { return static_cast<int>(libraries.size()); }
    template <typename Fn>
    void ForEachEntry(Fn fn) const
    {
        for (GLibraryEntry* head : buckets)
            for (GLibraryEntry* e = head; e; e = e->next) fn(*e);
    }
    // Reads one object slot at the stream's position `p`: prefix chunks, then the closing chunk.
    // On success p has moved past the slot; `object` is null for a slot without object and
    // `templates` receives the slot's node-data templates (caller owns both).
    int ReadObjectChunks(GFileStream& stream, uint64_t fileSize, uint64_t& p, const char* entryName,
                         GObject*& object, GNodeData*& templates);

    // ---- scene ----
    int AddObject(GNode* tree, int detached);
    void AddRoot(GNode* node);
    void RemoveRoot(GNode* node);
    // The root leaves every list and the registry and is deleted.
    void DeleteObject(GNode* root);
    int RegisterLights(GNode* tree);
    int UnregisterLights(GNode* tree);
    // Takes one node out of the light list; a light node being deleted calls it, so the list
    // never names a node that is gone.
    void ForgetLight(const GNode* node);
    // Removes the level: root data, views, root trees, prototypes and the list pool.
    void Clear();
    void ResetLightList();
    void ClearRootData();
    void RefreshRenderSettings();
    void ReleaseDeviceResources();
    void SetActive(int on) { active = on; }
    int IsActive() const { return active; }
    // Scratch of the mesh code: three ints and one byte per vertex, and the vertex bit set.
    void EnsureMeshScratch(int vertexCount);

    // Walks of the pooled lists.
    template <typename Fn>
    static void ForEach(const GListNode* list, Fn fn)
    {
        for (const GListNode* l = list; l; l = l->next) fn(l->node);
    }
    const GListNode* Roots() const { return rootList; }
    const GListNode* Collidables() const { return collidableList; }
    const GListNode* Lights() const { return lightList; }
    static bool InList(const GListNode* list, const GNode* node);

    // ---- views ----
    // Adds the view (a new one when null) and keeps the list in priority order.
    GView* AddView(GView* view);
    // Ascending priority; equal priorities in no defined order.
    void SortViews();
    int ViewCount() const { return static_cast<int>(m_views.size()); }
    GView* View(int i) const { return m_views[i].get(); }

    // ---- drawing (GWorldDraw.cpp) ----
    // Draws every view in priority order, each view's overlay last; 1.
    int Draw();
    // The same pipeline for one view, without the overlays or profiling (the menu's model
    // view); 1.
    int DrawView(GView* view);
    // Fills the visible array with the roots the view sees.
    void CullNodes(GView* view);
    void CalcLights(GView* view);
    void Render(GView* view);
    // Builds, ranks and numbers the view's occluder volumes; how many are active.
    int GatherOccluders(GView* view);
    // Builds the flare sets and binds their sprites and the corona glow (GFlare.cpp); a new
    // key for the sun's flare.
    void InitFlares();
    // The view's coronas, then its flares: those not refreshed this frame, too faint, behind
    // the camera or hidden by a visible root go back to the pool, the rest are drawn.
    void RenderLF(GView* view);
    int VisibleCount() const { return visibleCount; }
    GNode* Visible(int i) const { return visible[i]; }

    // ---- queries (GWorldQueries.cpp) ----
    // Up to `capacity` lights for the node, strongest first; how many were chosen. Once the
    // array is full, later lights of the list are not looked at, however strong.
    int PickLights(const GNode* node, GNode** out, int capacity) const;
    // The same for the mesh lighting: each light with the axis it shines along and its intensity.
    int PickLights(const GNode* node, GPickedLight* out, int capacity) const;
    // 1 when no root blocks the segment from a to b: with `allRoots` every root is tested,
    // otherwise the roots visible in the view being drawn, overlays excepted.
    int IsSegmentClear(const GVector& a, const GVector& b, GNode* skip, int allRoots);
    // Offers a shadow to every visible root but the caster's; 0 when one refuses it.
    int CastShadow(const GShadowVolume& volume, const GVector* corners, GNode* skip);
    // Collides the query with the collidable roots, its own node excepted.
    void CollideQuery(GCollisionQuery& query);
    // The collidable roots, in list order, that a segment query lying wholly within the sphere
    // (centre, radius) may reach, `skip` excepted: at most `capacity` of them into `out`. Returns
    // their count, or -1 when more qualify. A truck asks once for its four wheels, which then
    // pass over the roots far from it without a test each.
    int QueryRootsNear(const GVector& centre, float radius, const GNode* skip, GNode** out, int capacity) const;
    // CollideQuery over roots that QueryRootsNear gave for a sphere holding the query.
    void CollideQuery(GCollisionQuery& query, GNode* const* roots, int count);
    // Collides the record's node with the world's static objects.
    void CollideWithObjects(GColRigidBody& record);

    // ---- level loading (GWorldLevel.cpp) ----
    void SetProgress(GLevelProgress* receiver) { progress = receiver; }
    // The level's directional light root; the light object itself is not built yet, so this
    // keeps the node the level's light direction is given to.
    int CreateGlobalLight();
    // Reads "<first World folder>\<name>.hi" and hands "<same>.mv" to the rigid-body world. When
    // it fails for a file (not for a stop the progress asked for), LoadFault names that file.
    int LoadLevel(const char* name);
    int ReadHierarchy(FILE* file, const char* path, bool& fileTaken);
    // The file the last LoadLevel failed for, with its kind ("hierarchy file demo.hi", "object
    // library demo.g"); empty after a load that went well or was stopped.
    const std::string& LoadFault() const { return loadFault; }
    // Groups the nodes (a list through GListNode) into a tree of grouping nodes split by
    // position; each level of depth halves along the widest axis.
    GNode* BuildHierarchy(int depth, GListNode* list);
    // A pooled list of the nodes, the last one first.
    GListNode* MakeList(const std::vector<GNode*>& nodes);
    // The level at `path` cannot place its terrain `object`: warns naming the object library at
    // fault (the one that lists it, or else the level's own, of the hierarchy's name) and makes
    // it the load's fault.
    void BlameLibrary(const char* path, const char* object);
    void FinishLoading();
    const std::string& HierarchyPath() const { return hierarchyPath; }

    GWorldContext context;
    GNode* globalLight = nullptr;
    GNode* levelRoot = nullptr;
    GLevelProgress* progress = nullptr;
    int loading = 0;
    float lightDirection[3] = {0.0f, 0.0f, 0.0f};
    float lightIntensity = 0.0f;
    int32_t sunFlareKey = 0;   // the sun's flare key in the views' flare pools
    GFlareSet flareSets[kFlareSets];
    int32_t glowTexture = 0;   // the corona sprite

private:
    // Pooled list nodes.
    GListNode* NewListNode(GNode* node);
    static GListNode* Unlink(GListNode*& list, const GNode* node);
    void FreeListNode(GListNode* l);
    void PushRoot(GNode* node);
    void FreePool();

    // Libraries.
    void AddLibraryFile(const char* path);
    bool OpenLibrary(GObjectLibrary& library);
    void ReadLibraryDirectory(GObjectLibrary& library);
    bool AddLibraryEntry(GObjectLibrary& library, uint32_t entryOffset);
    int ReadEntry(GLibraryEntry& entry);
    void DeleteEntries();

    // Level loading.
    bool Report(const char* text, float fraction);
    void DropNodes(std::vector<GNode*>& nodes);
    void EmptyLevelRegistries();

    std::vector<std::unique_ptr<GObjectLibrary>> libraries;
    GLibraryEntry* supersededEntries = nullptr;
    GLibraryEntry* buckets[kBuckets] = {};

    GListNode* rootList = nullptr;
    GListNode* collidableList = nullptr;
    GListNode* lightList = nullptr;
    std::vector<std::unique_ptr<GListNode[]>> poolBlocks;
    int poolUsed = 0;
    GListNode* freeNodes = nullptr;

    std::vector<int32_t> meshScratchInts;
    std::vector<uint8_t> meshScratchBytes;
    int active = 1;
    std::string hierarchyPath;
    std::string loadFault;

    std::vector<std::unique_ptr<GView>> m_views;

    // The roots the view being drawn sees; it grows when more pass than it holds.
    std::vector<GNode*> visible;
    int visibleCount = 0;

    // The steps of a view from the frustum to the occluder selectors.
    void PrepareView(GView* view);
    void SunFlare(GView* view);
};
