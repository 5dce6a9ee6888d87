#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/GMath.h"

class CCar;
class CRigidBodyWorld;
class GView;

// ---------------------------------------------------------------------------------------------
// Storage

// An array of pages of 256 entries: entry i is entry i & 255 of page i >> 8. Entries are never
// removed one by one and pages never move, so an index (and a pointer to an entry) stays valid
// until the array is cleared.
template <typename T>
class AIPagedArray {
public:
    static constexpr int kPageSize = 256;

    int Count() const { return count; }
    int Capacity() const { return static_cast<int>(pages.size()) * kPageSize; }
    T& operator[](int i) { return pages[static_cast<size_t>(i) >> 8][i & 255]; }
    const T& operator[](int i) const { return pages[static_cast<size_t>(i) >> 8][i & 255]; }
    // Appends a default entry, a new page when the count has reached the capacity; returns
    // its index.
    int Add()
    {
        if (count == Capacity()) pages.push_back(std::make_unique<T[]>(kPageSize));
        (*this)[count] = T();
        return count++;
    }
    // Frees every page.
    void Clear()
    {
        pages.clear();
        count = 0;
    }
    // Forgets the entries but keeps the pages for reuse (the search pool).
    void Empty() { count = 0; }

private:
    std::vector<std::unique_ptr<T[]>> pages;
    int count = 0;
};

struct AISearchRecord;

// One graph node: a marker's place and orientation.
struct AINode {
    // The marker group it was placed from: 0 group 2 (no race meaning), 1 group 0 (race
    // checkpoint), 2 group 8 (wreck), 3 group 1 (start position); 0 in an old-format file.
    int32_t flags = 0;
    Matrix34 matrix{};          // the marker's world matrix; its translation is the position
    int32_t firstLink = -1;     // first outgoing link, -1 none
    Matrix34 inverse{};         // inverse of matrix
    int32_t saveIndex = 0;      // record index in the file last written or read
    AISearchRecord* search = nullptr;   // the node's record during a search, else null

    const GVector& Position() const { return matrix.t; }
};

// One directed link from the node whose list holds it. The last three fields are derived from
// the four stored statistics (RecomputeStats) whenever the link is read or driven.
struct AILink {
    int32_t target = 0;         // target node index
    int32_t next = -1;          // next link of the same source node, -1 at the end
    float length = 0.0f;        // m, between the two nodes when generated
    float timeSum = 0.0f;       // s, over the successful drives
    float damageSum = 0.0f;     // the truck's damage at the end of each successful drive, summed
    uint16_t successes = 0;
    uint16_t attempts = 0;
    float successRatio = 0.0f;  // successes / attempts, -1 without attempts
    float averageDamage = 0.0f; // damageSum / successes, -1 without successes
    float averageTime = 0.0f;   // timeSum / successes, -1 without successes

    void RecomputeStats();
};

// A path a driver follows: the nodes from the one nearest the asking point to the goal.
struct AIPath {
    int32_t inUse = 0;
    int32_t length = 0;         // number of nodes
    GVector start{0, 0, 0};     // the point the path was asked from
    int32_t current = 0;        // index into nodes of the node the driver heads for
    std::vector<int32_t> nodes; // node indices, start first, goal last (any length)
};

// One node's entry in a path search (Dijkstra's, no heuristic).
struct AISearchRecord {
    int32_t node = 0;
    float estimate = 0.0f;      // always 0: the search takes no heuristic
    float cost = 0.0f;          // s from the start
    AISearchRecord* parent = nullptr;   // the record it was reached from, null at the start
    int32_t heapPosition = -1;  // -1 once taken off the heap
    AISearchRecord* takenPrev = nullptr;   // the list of taken records (also the free list)
    AISearchRecord* takenNext = nullptr;
};

// Binary heap of search records ordered by estimate + cost; each record knows its position.
// The children of position p are 2p + 1 and 2p + 2.
class GHeap {
public:
    int Count() const { return static_cast<int>(items.size()); }
    AISearchRecord* At(int i) const { return items[static_cast<size_t>(i)]; }
    void Clear() { items.clear(); }
    // Appends the record and sifts it up.
    void Push(AISearchRecord* record);
    // Takes the smallest off (the last entry replaces it and sifts down); it gets position -1.
    AISearchRecord* Pop();
    // Sign of (estimate + cost of entry i) - (estimate + cost of entry j), 0 when equal.
    int Compare(int i, int j) const;
    // Exchanges two entries and stores their new positions in them.
    void Swap(int i, int j);
    void SiftUp(int p);
    void SiftDown(int p);

private:
    std::vector<AISearchRecord*> items;
};

// ---------------------------------------------------------------------------------------------
// The graph

// The navigation graph of the computer drivers: a directed graph over the level's markers whose
// links carry how reliably, how fast and how harmlessly a computer-driven truck drove them. The
// rigid-body world owns it; it is loaded with the level's ".ai" file, generated from the markers
// by a developer command, filled with statistics by the optimiser, searched for the fastest
// reliable path and followed by the drivers one segment at a time.
class CAIGraph {
public:
    static constexpr int kPathSlots = 10;
    static constexpr int kFormat = 100;         // written; 0 reads as the old format
    static constexpr int kMaxSavedNodes = 32767;   // indices in the file are 16-bit
    static constexpr int kMaxCandidates = 80;   // nearest nodes a link may go to when generating

    explicit CAIGraph(CRigidBodyWorld* owner = nullptr) : owner(owner) {}
    ~CAIGraph() = default;
    CAIGraph(const CAIGraph&) = delete;
    CAIGraph& operator=(const CAIGraph&) = delete;

    void SetOwner(CRigidBodyWorld* world) { owner = world; }
    CRigidBodyWorld* Owner() const { return owner; }

    // ---- file ----
    // Clears the graph and reads "<first World folder><level name>.ai", keeping that name as the
    // graph's file path. 1 when the file read whole; 0 for a missing file (empty graph, no
    // warning) or a damaged one (empty graph, one warning).
    int Load(const char* levelName);
    // Reads a graph file from memory, adding to the graph; every count, index and real is checked
    // against what is there. 1 when whole and sound; 0 otherwise (what was read stays; Load
    // clears it).
    int Read(const uint8_t* data, size_t size);
    // The graph as file bytes (format 100): the nodes with links, in node order, each with its
    // links in list order. Save indices are given on the way. 0 (nothing appended) when more than
    // kMaxSavedNodes nodes have links.
    int Write(std::string& bytes);
    // Writes the graph to its file path through a temporary file; a failure keeps the old file
    // and warns. 1 when written.
    int Save();
    // Frees every node, link and search page; counts 0.
    void Clear();
    const std::string& FilePath() const { return filePath; }
    void SetFilePath(const std::string& path) { filePath = path; }

    // ---- generation ----
    // PlaceNodes, BuildLinks, the report lines, then Save. Nothing is cleared first.
    void Generate();
    // A node for each marker of groups 2, 0, 8 and 1 (in that order) not within 1 m of a node.
    void PlaceNodes();
    // Links every node to its 80 nearest within AI_GRAPH_MAX_DIST, keeping only the nearest of
    // those within AI_GRAPH_ANGLE of each other.
    void BuildLinks();
    // Adds a node with the matrix (its inverse computed) and no links; returns its index.
    int AddNode(const Matrix34& matrix, int flags);
    // Adds a link at the front of the node's list; returns its index.
    int AddLink(int node, int target, float length);

    // ---- paths: what the drivers call ----
    // The fastest reliable path from the node nearest `start` to the node nearest `goal` into a
    // free slot: the slot 0..9, or -1 (no nodes, start node = goal node, all slots in use, no
    // route over links with a success ratio of at least 0.1).
    int FindPath(const GVector& start, const GVector& goal);
    // The point a truck at `position` steers to on the path of the slot, moving on to the next
    // node within AI_GRAPH_SWITCH_DIST (never past the last); beside the checkpoint in Dizoz
    // Erevi. 1 with the point; 0 when the truck has left the corridor of AI_GRAPH_BRAKE_DIST
    // (ask for a new path), or for a free or out-of-range slot.
    int PathTarget(int slot, const GVector& position, GVector& point);
    // Frees a slot 0..9 (others are ignored); returns 0.
    int FreePath(int slot);
    // Clears the optimiser fields and frees all ten slots (every race restore).
    void ResetPaths();
    const AIPath& Path(int slot) const { return paths[slot]; }

    // ---- the optimiser (defined beside the driver) ----
    // With at least one truck in the world: skip-driven mode = mode, passes = AI_GRAPH_TRIALS,
    // then BeginOptimizePass.
    void StartOptimize(int mode);
    // The first link to drive of a pass; when found, the display's clutter is reset and
    // DriveLink starts it. Nothing starts without one.
    void BeginOptimizePass();
    // Puts the first truck at the current link's start, facing its target, 1.5 m low, and starts
    // the clock and time limit of the drive.
    void DriveLink();
    // After every world step while active: arrival within 7 m (a quarter of the height
    // difference counted) is a success; past the time limit a failure. Either closes the drive.
    void CheckOptimizeStep();
    // Counts the attempt, recomputes the link's statistics and starts the next link, or ends
    // the pass (FinishOptimize(0)).
    void NextOptimizeStep();
    // Saves the graph, goes idle, reloads the render settings, puts the first truck at node 0;
    // with force no pass remains, else the next pass starts while passes remain. The box
    // "AI OPTimizing finished" when none remains.
    void FinishOptimize(int force);
    void GetCurrentNodePos(GVector& out) const;
    void GetTargetNodePos(GVector& out) const;
    // The node the link being driven leads to (the driver steers to it); null when idle.
    const AINode* GetTargetNode() const;
    int IsOptimizing() const { return optActive; }

    // ---- the editor display ----
    // Links (yellow both ways, else halves coloured by reliability, white never driven), the
    // optimiser's crosses and the paths in use, as immediate lines of the view's renderer.
    void DrawDebug(GView* view);

    // ---- inspection ----
    int NodeCount() const { return nodes.Count(); }
    int LinkCount() const { return links.Count(); }
    AINode& Node(int i) { return nodes[i]; }
    const AINode& Node(int i) const { return nodes[i]; }
    AILink& Link(int i) { return links[i]; }
    const AILink& Link(int i) const { return links[i]; }
    // The node nearest the point (the first wins ties), -1 without nodes.
    int NearestNode(const GVector& point) const;

    // ---- the optimiser's state ----
    int32_t optActive = 0;          // 1 while a link is being driven
    int32_t optNode = 0;            // source node of the link being driven
    int32_t optLink = 0;            // the link being driven
    float optDriveStart = 0.0f;     // simulation clock at the drive's start, s
    float optTimeLimit = 0.0f;      // link distance / AI_GRAPH_MIN_SPEED + 10, s
    int32_t optPassesLeft = 0;
    int32_t optSkipDriven = 0;      // nonzero: links with a success are not driven again

private:
    // Dijkstra from node a to node b into a free slot; -1 as FindPath.
    int Search(int a, int b);
    AISearchRecord* NewRecord();

    CRigidBodyWorld* owner = nullptr;
    std::string filePath;
    AIPagedArray<AILink> links;
    AIPagedArray<AINode> nodes;
    AIPath paths[kPathSlots];
    AIPagedArray<AISearchRecord> records;
    AISearchRecord* freeHead = nullptr;
    int freeCount = 0;
    GHeap heap;
    AISearchRecord* takenHead = nullptr;
    AISearchRecord* takenTail = nullptr;
};
