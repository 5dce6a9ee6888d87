/*
 * Builds, stores and searches the graph the computer drivers follow. Nodes and links sit in paged
 * arrays and refer to each other by index, and each node heads a singly linked list of its
 * outgoing links. The graph comes from a file through Load and Read, or from the race's markers
 * through PlaceNodes and then BuildLinks, and Save writes it to the path Load remembered. FindPath
 * turns two points into nodes, lets Search find the quickest route over driven links and leaves it
 * in a slot, which PathTarget advances call by call until FreePath. The search pool, heap and node
 * search pointers are shared by all searches and reset at the start of each, so two searches
 * cannot overlap.
 */
#include "sim/CAIGraph.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/GFile.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "gfx2d/GByteOrder.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GView.h"
#include "world/GWorld.h"

namespace {

constexpr float kPi = 3.14159265358979f;
// Bytes a node needs at the least: flags, twelve matrix reals and the 16-bit link count. Read and
// Write must keep to this layout, since Read tests its counts against these sizes.
constexpr int kNodeRecordSize = 4 + 48 + 2;
constexpr int kOldNodeRecordSize = 12 + 2;
// 2 for the target, 3 * 4 for length, time sum and damage sum, and 2 + 2 for successes and
// attempts.
constexpr int kLinkRecordSize = 18;

// Parameters for a graph without an owner, so that linking, steering and drawing work without a
// world. The object is built on first use and lives on, so the reference stays valid.
const GameParams& DefaultParams()
{
    static const GameParams defaults;
    return defaults;
}

GVector Minus(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The point given in the matrix's frame, in the frame the matrix lives in: the rows are the
// local axes.
GVector Apply(const Matrix34& m, const GVector& p)
{
    const float* r = m.R.m;
    return {p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
            p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}

// Wraps degrees into (-180, 180].
float WrapDegrees(float a)
{
    while (a > 180.0f) a -= 360.0f;
    while (a <= -180.0f) a += 360.0f;
    return a;
}

// ---- the file's little-endian fields ----

class FileReader {
public:
    // The reader keeps a pointer into the caller's buffer, which has to outlive it.
    FileReader(const uint8_t* data, size_t size) : p(data), left(size) {}
    size_t Left() const { return left; }
    // As in the other reads, the size is tested before the data is touched, so a short read
    // returns false and leaves both v and the position unchanged.
    bool Int32(int32_t& v)
    {
        if (left < 4) return false;
        v = static_cast<int32_t>(ReadLE32(p));
        Skip(4);
        return true;
    }
    bool Int16(int16_t& v)
    {
        if (left < 2) return false;
        v = static_cast<int16_t>(ReadLE16(p));
        Skip(2);
        return true;
    }
    bool UInt16(uint16_t& v)
    {
        if (left < 2) return false;
        v = ReadLE16(p);
        Skip(2);
        return true;
    }
    bool Float(float& v)
    {
        if (left < 4) return false;
        v = std::bit_cast<float>(ReadLE32(p));
        Skip(4);
        return true;
    }

private:
    // The caller has already checked that n bytes remain; left is unsigned and would wrap to a
    // huge size otherwise.
    void Skip(size_t n)
    {
        p += n;
        left -= n;
    }
    const uint8_t* p;
    size_t left;
};

void PutInt32(std::string& out, int32_t v)
{
    uint8_t b[4];
    WriteLE32(b, static_cast<uint32_t>(v));
    out.append(reinterpret_cast<const char*>(b), 4);
}
// Takes an int so that signed indices and unsigned 16-bit statistics share one function. The low
// 16 bits are kept, so 65535 attempts come back whole through UInt16.
void PutInt16(std::string& out, int v)
{
    uint8_t b[2];
    WriteLE16(b, static_cast<uint16_t>(v));
    out.append(reinterpret_cast<const char*>(b), 2);
}
// Stores the bit pattern, not a converted number, so a value read back by Float is exactly the one
// written.
void PutFloat(std::string& out, float v) { PutInt32(out, static_cast<int32_t>(std::bit_cast<uint32_t>(v))); }

// A statistic the file may carry: finite and not negative.
bool SoundSum(float v) { return std::isfinite(v) && v >= 0.0f; }

// The cap comes before the narrowing cast, which would not hold more than 255. The value must not
// be negative; DrawDebug passes success ratios of links that have attempts.
uint8_t ColourComponent(float value) { return static_cast<uint8_t>(std::min(255.0f, std::round(value))); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Links and the heap

void AILink::RecomputeStats()
{
    // The casts avoid integer division: 8 successes in 10 attempts give 0.8, not 0. With a time
    // sum of 40 s the average time is 40 / 8 = 5 s. The -1 marks a missing statistic and avoids a
    // division by zero.
    successRatio = attempts ? static_cast<float>(successes) / static_cast<float>(attempts) : -1.0f;
    averageDamage = successes ? damageSum / static_cast<float>(successes) : -1.0f;
    averageTime = successes ? timeSum / static_cast<float>(successes) : -1.0f;
}

int GHeap::Compare(int i, int j) const
{
    const float a = items[static_cast<size_t>(i)]->estimate + items[static_cast<size_t>(i)]->cost;
    const float b = items[static_cast<size_t>(j)]->estimate + items[static_cast<size_t>(j)]->cost;
    return a < b ? -1 : (a > b ? 1 : 0);
}

void GHeap::Swap(int i, int j)
{
    // The stored positions must follow every exchange, because Search passes a record's
    // heapPosition back to the sift methods when its cost falls.
    std::swap(items[static_cast<size_t>(i)], items[static_cast<size_t>(j)]);
    items[static_cast<size_t>(i)]->heapPosition = i;
    items[static_cast<size_t>(j)]->heapPosition = j;
}

void GHeap::SiftUp(int p)
{
    while (p > 0) {
        // Position 4, for example, has its parent at 3 / 2 = 1 and its children at 9 and 10.
        const int parent = (p - 1) / 2;
        if (Compare(p, parent) >= 0) break;
        Swap(p, parent);
        p = parent;
    }
}

void GHeap::SiftDown(int p)
{
    const int n = Count();
    for (;;) {
        const int left = 2 * p + 1;
        if (left >= n) return;
        const int right = left + 1;
        int child = left;
        // The smaller child has to move up, or it would end below a larger sibling. The right
        // child is also taken on a tie, which keeps the order just as well.
        if (right < n && Compare(left, right) >= 0) child = right;
        if (Compare(child, p) >= 0) return;
        Swap(child, p);
        p = child;
    }
}

void GHeap::Push(AISearchRecord* record)
{
    items.push_back(record);
    // The position is set before sifting because SiftUp writes it only when it swaps, and a record
    // that is already in place would otherwise keep -1.
    record->heapPosition = Count() - 1;
    SiftUp(record->heapPosition);
}

AISearchRecord* GHeap::Pop()
{
    if (items.empty()) return nullptr;
    AISearchRecord* top = items.front();
    items.front() = items.back();
    items.front()->heapPosition = 0;
    items.pop_back();
    if (!items.empty()) SiftDown(0);
    // Set last: when the heap held one record, front and back are both top, and the line that
    // gives the front position 0 has just written to it. Search reads -1 as taken.
    top->heapPosition = -1;
    return top;
}

// ---------------------------------------------------------------------------------------------
// Building the graph

void CAIGraph::Clear()
{
    // Nodes, links and search records refer to one another by index or pointer, so they are
    // dropped together. The owner, the file path and the optimiser fields stay as they are.
    nodes.Clear();
    links.Clear();
    records.Clear();
    heap.Clear();
    freeHead = nullptr;
    freeCount = 0;
    takenHead = takenTail = nullptr;
    // The slots' node indices die with the nodes: a driver asking about its old slot is told to
    // ask again, and then finds no path.
    for (AIPath& path : paths) {
        path.inUse = 0;
        path.length = 0;
        path.current = 0;
        path.nodes.clear();
    }
}

int CAIGraph::AddNode(const Matrix34& matrix, int flags)
{
    const int index = nodes.Add();
    AINode& node = nodes[index];
    node.flags = flags;
    node.matrix = matrix;
    // Computed once here for PathTarget, which needs positions in the node's own frame. Code that
    // changes matrix later must renew the inverse as well.
    node.inverse.Invert(matrix);
    node.firstLink = -1;
    // A provisional value; Read replaces it with the record's number in the file, and Write
    // renumbers the nodes it saves.
    node.saveIndex = index;
    return index;
}

int CAIGraph::AddLink(int node, int target, float length)
{
    const int index = links.Add();
    AILink& link = links[index];
    link.target = target;
    link.length = length;
    // Adding at the front makes the list run in the reverse order of the calls. The target is not
    // looked up, so Read can link to a node that comes later in the file. Duplicates are not
    // tested here; BuildLinks does that itself.
    link.next = nodes[node].firstLink;
    nodes[node].firstLink = index;
    return index;
}

int CAIGraph::NearestNode(const GVector& point) const
{
    int best = -1;
    float bestSq = 0.0f;
    for (int i = 0; i < nodes.Count(); ++i) {
        // Squared distances sort the same way as distances and need no root. The best < 0 test
        // lets the first node in whatever its distance.
        const float d = Minus(nodes[i].Position(), point).LengthSq();
        if (best < 0 || d < bestSq) {
            best = i;
            bestSq = d;
        }
    }
    return best;
}

void CAIGraph::PlaceNodes()
{
    CCarRace* race = owner ? owner->race : nullptr;
    if (!race) return;
    // The groups in the order they are walked; a node's flags are the group's place here.
    static const int kGroups[4] = {2, 0, 8, 1};
    for (int place = 0; place < 4; ++place) {
        const int group = kGroups[place];
        const int count = race->GraphMarkerCount(group);
        for (int m = 0; m < count; ++m) {
            Matrix34 matrix{};
            if (!race->GraphMarker(group, m, matrix)) continue;
            // The test covers nodes already in the graph and those placed moments ago, so the
            // earlier group wins. If a marker of group 0 lies 0.5 m from one of group 2, only the
            // group 2 node exists, with flags 0, and it is not treated as a checkpoint.
            bool near = false;
            for (int i = 0; i < nodes.Count() && !near; ++i)
                near = Minus(nodes[i].Position(), matrix.t).LengthSq() < 1.0f;
            if (!near) AddNode(matrix, place);
        }
    }
}

void CAIGraph::BuildLinks()
{
    const GameParams& params = owner ? owner->Params() : DefaultParams();
    const float maxDist = params[GP_AI_GRAPH_MAX_DIST];
    const float maxDistSq = maxDist * maxDist;
    // The angle is compared through its cosine, so no inverse cosine is needed per pair: a larger
    // dot product of unit vectors means a smaller angle.
    const float cosAngle = std::cos(params[GP_AI_GRAPH_ANGLE] * kPi / 180.0f);

    struct Candidate {
        float distSq;
        int node;
    };
    std::vector<Candidate> candidates;
    std::vector<GVector> keptDirections;
    std::vector<Candidate> kept;
    // One more than the limit, because a nearer candidate is inserted before the farthest is
    // dropped.
    candidates.reserve(kMaxCandidates + 1);
    for (int i = 0; i < nodes.Count(); ++i) {
        const GVector pi = nodes[i].Position();
        candidates.clear();
        for (int j = 0; j < nodes.Count(); ++j) {
            if (j == i) continue;
            const float d = Minus(pi, nodes[j].Position()).LengthSq();
            if (d > maxDistSq) continue;
            // After the candidates of equal distance; the 81st nearest falls off the end.
            auto at = std::upper_bound(candidates.begin(), candidates.end(), d,
                                       [](float v, const Candidate& c) { return v < c.distSq; });
            if (at == candidates.end() && static_cast<int>(candidates.size()) >= kMaxCandidates) continue;
            candidates.insert(at, Candidate{d, j});
            if (static_cast<int>(candidates.size()) > kMaxCandidates) candidates.pop_back();
        }
        // Among candidates within the angle of each other only the nearest stays.
        kept.clear();
        keptDirections.clear();
        for (const Candidate& c : candidates) {
            GVector d = Minus(pi, nodes[c.node].Position());
            const float dist = std::sqrt(c.distSq);
            // Nodes at the same place leave a zero vector here instead of dividing by zero.
            if (dist != 0.0f) d.Div(d, dist);
            bool close = false;
            // Candidates come nearest first, so a direction already kept belongs to a node no
            // farther away. With a 10 degree limit the cosine is about 0.985; a candidate 5
            // degrees off a kept one gives 0.996 and is dropped, while one at 20 degrees gives
            // 0.940 and stays.
            for (const GVector& e : keptDirections)
                if (cosAngle < Dot(d, e)) {
                    close = true;
                    break;
                }
            if (close) continue;
            kept.push_back(c);
            keptDirections.push_back(d);
        }
        // Farthest first onto the front of the list, so the list ends nearest first.
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) {
            // A link that already exists is left alone with its statistics, so generating again
            // over a loaded graph adds just the missing targets.
            bool linked = false;
            for (int l = nodes[i].firstLink; l >= 0 && !linked; l = links[l].next) linked = links[l].target == it->node;
            if (!linked) AddLink(i, it->node, std::sqrt(it->distSq));
        }
    }
}

void CAIGraph::Generate()
{
    // Nodes must come first, since BuildLinks works on those present. Running this twice with
    // unchanged markers and parameters adds nothing the second time, because both steps skip what
    // they find.
    PlaceNodes();
    BuildLinks();
    LogRaport("/////////////////////////////////////////");
    LogRaport("AI GENERATE");
    LogRaport("/////////////////////////////////////////");
    LogRaport("Nodes     : %d", nodes.Count());
    LogRaport("Links     : %d", links.Count());
    Save();
}

// ---------------------------------------------------------------------------------------------
// The file

int CAIGraph::Load(const char* levelName)
{
    Clear();
    std::string folder;
    if (owner && owner->Scene() && owner->Scene()->context.firstWorldFolder)
        folder = owner->Scene()->context.firstWorldFolder();
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
    // Stored before the file is opened, so a level without a graph file still gives Save a place
    // to write the first one.
    filePath = folder + (levelName ? levelName : "") + ".ai";
    std::string bytes;
    if (!ReadWholeFile(filePath.c_str(), bytes)) return 0;
    if (!Read(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) {
        Clear();
        LogWarning("The navigation graph %s is damaged; the computer drivers go without it", filePath.c_str());
        return 0;
    }
    return 1;
}

int CAIGraph::Read(const uint8_t* data, size_t size)
{
    FileReader in(data, size);
    int32_t format = 0, count = 0;
    if (!in.Int32(format) || !in.Int32(count)) return 0;
    const bool old = format == 0;
    // Tested before any node is added, so a damaged count cannot make the graph grow far beyond
    // the data. The product is taken in 64 bits, where a 32-bit count times the record size cannot
    // overflow.
    if (count < 0 || static_cast<uint64_t>(count) * (old ? kOldNodeRecordSize : kNodeRecordSize) > in.Left())
        return 0;
    // Targets in the file count from its own first node. If the graph already holds 5 nodes,
    // target 2 becomes node 7.
    const int base = nodes.Count();
    for (int k = 0; k < count; ++k) {
        Matrix34 matrix{};
        int32_t flags = 0;
        // The old format holds positions alone, so its nodes get an unturned frame and flags 0.
        matrix.R.SetIdentity();
        if (old) {
            if (!in.Float(matrix.t.x) || !in.Float(matrix.t.y) || !in.Float(matrix.t.z)) return 0;
        } else {
            if (!in.Int32(flags)) return 0;
            for (float& v : matrix.R.m)
                if (!in.Float(v)) return 0;
            if (!in.Float(matrix.t.x) || !in.Float(matrix.t.y) || !in.Float(matrix.t.z)) return 0;
        }
        for (float v : matrix.R.m)
            if (!std::isfinite(v)) return 0;
        if (!std::isfinite(matrix.t.x) || !std::isfinite(matrix.t.y) || !std::isfinite(matrix.t.z)) return 0;
        const int index = AddNode(matrix, flags);
        nodes[index].saveIndex = k;
        int16_t linkCount = 0;
        if (!in.Int16(linkCount)) return 0;
        // Checked for each node as well, because the test on the node count allows for records
        // without links.
        if (linkCount < 0 || static_cast<size_t>(linkCount) * kLinkRecordSize > in.Left()) return 0;
        for (int l = 0; l < linkCount; ++l) {
            int16_t target = 0;
            float length = 0.0f, timeSum = 0.0f, damageSum = 0.0f;
            uint16_t successes = 0, attempts = 0;
            if (!in.Int16(target) || !in.Float(length) || !in.Float(timeSum) || !in.Float(damageSum) ||
                !in.UInt16(successes) || !in.UInt16(attempts))
                return 0;
            if (target < 0 || target >= count) return 0;
            // Search needs costs that do not fall along a route and that can be ordered, so a
            // negative or non-finite time sum must not get in.
            if (!SoundSum(length) || !SoundSum(timeSum) || !SoundSum(damageSum)) return 0;
            AILink& link = links[AddLink(index, base + target, length)];
            link.timeSum = timeSum;
            link.damageSum = damageSum;
            link.successes = successes;
            link.attempts = attempts;
            link.RecomputeStats();
        }
    }
    return 1;
}

int CAIGraph::Write(std::string& bytes)
{
    // Every node with links is written, and every node a link leads to, so that no link is left
    // with the index of a node the file does not hold.
    std::vector<uint8_t> written(static_cast<size_t>(nodes.Count()), 0);
    // A node that has no links of its own but is the target of one is marked as well; a node with
    // neither is left out of the file.
    for (int i = 0; i < nodes.Count(); ++i) {
        int linkCount = 0;
        for (int l = nodes[i].firstLink; l >= 0; l = links[l].next) {
            written[static_cast<size_t>(i)] = 1;
            written[static_cast<size_t>(links[l].target)] = 1;
            ++linkCount;
        }
        // The link count is a signed 16-bit field in the file, so the limit for nodes applies to
        // it too.
        if (linkCount > kMaxSavedNodes) {
            LogWarning("The navigation graph is not saved: a node has %d links, more than a file holds", linkCount);
            return 0;
        }
    }
    int count = 0;
    for (int i = 0; i < nodes.Count(); ++i) count += written[static_cast<size_t>(i)];
    if (count > kMaxSavedNodes) {
        LogWarning("The navigation graph is not saved: %d nodes are more than a file holds", count);
        return 0;
    }
    int next = 0;
    // Numbers are given before any record is written, because a link can lead to a node further
    // on. With three nodes of which the middle one is left out, they become 0, -1 and 1.
    for (int i = 0; i < nodes.Count(); ++i) nodes[i].saveIndex = written[static_cast<size_t>(i)] ? next++ : -1;

    PutInt32(bytes, kFormat);
    PutInt32(bytes, count);
    for (int i = 0; i < nodes.Count(); ++i) {
        if (!written[static_cast<size_t>(i)]) continue;
        const AINode& node = nodes[i];
        PutInt32(bytes, node.flags);
        for (float v : node.matrix.R.m) PutFloat(bytes, v);
        PutFloat(bytes, node.matrix.t.x);
        PutFloat(bytes, node.matrix.t.y);
        PutFloat(bytes, node.matrix.t.z);
        int linkCount = 0;
        // The count goes before the links, since Read needs it to know how many follow, so the
        // list is walked once to count and once to write.
        for (int l = node.firstLink; l >= 0; l = links[l].next) ++linkCount;
        PutInt16(bytes, linkCount);
        for (int l = node.firstLink; l >= 0; l = links[l].next) {
            const AILink& link = links[l];
            PutInt16(bytes, nodes[link.target].saveIndex);
            PutFloat(bytes, link.length);
            PutFloat(bytes, link.timeSum);
            PutFloat(bytes, link.damageSum);
            PutInt16(bytes, link.successes);
            PutInt16(bytes, link.attempts);
        }
    }
    return 1;
}

int CAIGraph::Save()
{
    if (filePath.empty()) return 0;
    std::string bytes;
    // The bytes are complete before the file is touched, so a graph that is too large leaves the
    // existing file as it was.
    if (!Write(bytes)) return 0;
    return WriteWholeFile(filePath.c_str(), bytes) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Paths

AISearchRecord* CAIGraph::NewRecord()
{
    AISearchRecord* record;
    if (freeHead) {
        record = freeHead;
        freeHead = record->takenNext;
        --freeCount;
    } else {
        // Growing the pool leaves earlier records where they are, so the pointers held by the
        // heap, the nodes and the parent fields stay valid during a search.
        record = &records[records.Add()];
    }
    *record = AISearchRecord();
    return record;
}

int CAIGraph::Search(int a, int b)
{
    if (a == b) return -1;
    // The slot is chosen now but marked in use only when a route exists, so a failed search does
    // not take one up.
    int slot = 0;
    while (slot < kPathSlots && paths[slot].inUse) ++slot;
    if (slot == kPathSlots) return -1;

    // The pointers still lead to the previous search's records, which are about to be reused. One
    // left behind would make its node look already reached.
    for (int i = 0; i < nodes.Count(); ++i) nodes[i].search = nullptr;
    records.Empty();
    freeHead = nullptr;
    freeCount = 0;
    heap.Clear();
    takenHead = takenTail = nullptr;

    AISearchRecord* first = NewRecord();
    first->node = a;
    nodes[a].search = first;
    heap.Push(first);

    AISearchRecord* goal = nullptr;
    while (heap.Count() > 0) {
        AISearchRecord* r = heap.Pop();
        r->takenPrev = nullptr;
        r->takenNext = takenHead;
        if (takenHead) takenHead->takenPrev = r;
        takenHead = r;
        if (!takenTail) takenTail = r;

        // Once the goal is taken, records of equal cost are still worked through and the first
        // dearer one ends the loop. The goal's parent chain cannot change by then, because taken
        // records are skipped below.
        if (r->node == b) {
            goal = r;
        } else if (goal && r->cost > goal->cost) {
            break;
        }
        for (int l = nodes[r->node].firstLink; l >= 0; l = links[l].next) {
            const AILink& link = links[l];
            // Links without attempts fall out too, with a ratio of 0 when new and -1 once
            // recomputed, so a freshly generated graph gives no path until links have been driven
            // with success. A ratio that passes also means there were successes, so averageTime is
            // a real mean and not -1.
            if (link.successRatio < 0.1f) continue;
            const float c = r->cost + link.averageTime;
            AISearchRecord* t = nodes[link.target].search;
            if (t) {
                // A taken record keeps its way: its cost is already the least.
                if (t->estimate + t->cost <= c || t->heapPosition < 0) continue;
                t->parent = r;
                t->cost = c;
                // The cost has just fallen, so the record can only move towards the root. SiftDown
                // finds no smaller child and leaves it in place, and SiftUp does the moving.
                heap.SiftDown(t->heapPosition);
                heap.SiftUp(t->heapPosition);
            } else {
                t = NewRecord();
                t->node = link.target;
                t->cost = c;
                t->parent = r;
                nodes[link.target].search = t;
                heap.Push(t);
            }
        }
    }
    if (!goal) return -1;

    AIPath& path = paths[slot];
    path.nodes.clear();
    // The parents lead from the goal back to the start, so the list is collected backwards and
    // then reversed.
    for (const AISearchRecord* r = goal; r; r = r->parent) path.nodes.push_back(r->node);
    std::reverse(path.nodes.begin(), path.nodes.end());
    path.inUse = 1;
    path.length = static_cast<int32_t>(path.nodes.size());
    path.current = 0;
    return slot;
}

int CAIGraph::FindPath(const GVector& start, const GVector& goal)
{
    // Without nodes NearestNode returns -1, which Search must not get as an index.
    if (nodes.Count() == 0) return -1;
    const int slot = Search(NearestNode(start), NearestNode(goal));
    if (slot < 0) return -1;
    // PathTarget uses this point as the beginning of the first segment, before the driver has
    // reached any node.
    paths[slot].start = start;
    paths[slot].current = 0;
    return slot;
}

int CAIGraph::PathTarget(int slot, const GVector& position, GVector& point)
{
    if (slot < 0 || slot >= kPathSlots || !paths[slot].inUse) return 0;
    AIPath& path = paths[slot];
    const int n = path.length;
    if (n <= 0 || path.current < 0 || path.current >= n) return 0;
    const GameParams& params = owner ? owner->Params() : DefaultParams();
    const float switchDist = params[GP_AI_GRAPH_SWITCH_DIST];
    const float brakeDist = params[GP_AI_GRAPH_BRAKE_DIST];

    const int k = path.current;
    // The current segment ends at the node the driver heads for and begins at the node before it,
    // or at the asking point for the first one.
    const GVector a = k == 0 ? path.start : nodes[path.nodes[static_cast<size_t>(k - 1)]].Position();
    const GVector b = nodes[path.nodes[static_cast<size_t>(k)]].Position();
    const GVector s = Minus(b, a);
    const GVector pa = Minus(position, a);
    const float t = Dot(s, pa);
    const float ss = s.LengthSq();
    GVector offset;
    // Gives the offset from the nearest point of the segment: its beginning, its end or the
    // projection between them. With a at the origin, b at (10, 0, 0) and the truck at (4, 3, 0), t
    // is 40, ss is 100 and f is 0.4, which leaves (0, 3, 0), a distance of 3. The ss == 0 test
    // keeps a segment without length from dividing by zero.
    if (t < 0.0f || ss == 0.0f) {
        offset = pa;
    } else if (t > ss) {
        offset = Minus(position, b);
    } else {
        const float f = t / ss;
        offset = {pa.x - s.x * f, pa.y - s.y * f, pa.z - s.z * f};
    }
    if (offset.LengthSq() > brakeDist * brakeDist) return 0;
    // At most one node is passed per call, and the target below is taken from the new current node
    // at once. The last node stays the target however close the truck gets.
    if (Minus(position, b).LengthSq() < switchDist * switchDist && k < n - 1) path.current = k + 1;

    const AINode& node = nodes[path.nodes[static_cast<size_t>(path.current)]];
    const int gameMode = owner && owner->race ? owner->race->GraphGameMode() : -1;
    if (node.flags == 1 && gameMode == 1) {
        // Beside the checkpoint, on the truck's side of it.
        const GVector local = Apply(node.inverse, position);
        // The angle is measured from the node's local y axis towards its x axis, so 0 is straight
        // ahead of the marker and 180 straight behind.
        float angle = std::atan2(local.x, local.y) * 180.0f / kPi;
        const float w = params[GP_AI_CIRCUIT_ANGLE];
        if (angle > -90.0f && angle < 90.0f) {
            angle = std::clamp(angle, -w, w);
        } else {
            // Behind the marker the angle is turned by half a circle, limited and turned back.
            // With w = 30, 100 becomes 280, wraps to -80, is limited to -30 and ends as 150, so
            // the target stays within 30 degrees of straight behind.
            angle = WrapDegrees(std::clamp(WrapDegrees(angle + 180.0f), -w, w) + 180.0f);
        }
        // The offset shrinks with the distance, so the target closes in on the checkpoint as the
        // truck does. With a factor of 0.5 and a maximum of 5, a truck 20 away gets 5 and one 4
        // away gets 2.
        const float r = std::min(params[GP_AI_CIRCUIT_DIST] * FastSqrt(Minus(position, node.Position()).LengthSq()),
                                 params[GP_AI_CIRCUIT_DIST_MAX]);
        const float radians = angle * kPi / 180.0f;
        const float sx = r * std::sin(radians), sy = r * std::cos(radians);
        // Rows 0 and 1 of the rotation are the node's x and y axes in the world, so the target
        // lies in the plane they span through the node.
        const float* m = node.matrix.R.m;
        point = {node.Position().x + sx * m[0] + sy * m[3], node.Position().y + sx * m[1] + sy * m[4],
                 node.Position().z + sx * m[2] + sy * m[5]};
    } else {
        point = node.Position();
    }
    return 1;
}

int CAIGraph::FreePath(int slot)
{
    // Dropping the flag is enough: PathTarget refuses the slot from then on, and Search clears the
    // old node list when it takes the slot again. Freeing twice does no harm.
    if (slot >= 0 && slot < kPathSlots) paths[slot].inUse = 0;
    return 0;
}

void CAIGraph::ResetPaths()
{
    optActive = 0;
    optNode = 0;
    optLink = 0;
    optDriveStart = 0.0f;
    optTimeLimit = 0.0f;
    optPassesLeft = 0;
    optSkipDriven = 0;
    // Drivers that still hold a slot number get 0 from PathTarget and have to ask for a new path.
    for (AIPath& path : paths) path.inUse = 0;
}

// ---------------------------------------------------------------------------------------------
// The editor display

void CAIGraph::DrawDebug(GView* view)
{
    GRend* rend = view && view->app ? view->app->rend : nullptr;
    if (!rend) return;
    const GameParams& params = owner ? owner->Params() : DefaultParams();
    const float minRatio = params[GP_AI_GRAPH_MIN_PERCENT];
    rend->SelectMatrix(1);

    struct Vtx {
        GVector p;
        uint8_t r, g, b;
    };
    std::vector<Vtx> lines;
    // Begin takes the number of vertices in advance, so each batch is collected in full before it
    // is sent. Colours are packed as alpha, red, green and blue from the top byte down, which
    // makes (255, 255, 0) 0xFFFFFF00.
    auto emit = [&](GRend& target, int primitive, const std::vector<Vtx>& vertices) {
        if (vertices.empty()) return;
        target.Begin(primitive, static_cast<int>(vertices.size()));
        for (const Vtx& v : vertices) {
            target.SetColour(0xFF000000u | static_cast<uint32_t>(v.r) << 16 | static_cast<uint32_t>(v.g) << 8 | v.b);
            target.Vertex(v.p);
        }
        target.End();
    };

    for (int i = 0; i < nodes.Count(); ++i) {
        lines.clear();
        const GVector from = nodes[i].Position();
        for (int l = nodes[i].firstLink; l >= 0; l = links[l].next) {
            const AILink& link = links[l];
            if (!(link.successRatio > minRatio || link.attempts == 0)) continue;
            const GVector to = nodes[link.target].Position();
            bool both = false;
            for (int back = nodes[link.target].firstLink; back >= 0 && !both; back = links[back].next)
                both = links[back].target == i && links[back].successRatio > minRatio;
            if (both) {
                lines.push_back({from, 255, 255, 0});
                lines.push_back({to, 255, 255, 0});
                continue;
            }
            const GVector mid = {(from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f, (from.z + to.z) * 0.5f};
            // The half at the source is reddish and the half at the target bluish, so the
            // direction shows, and brightness follows the ratio: 0.8 gives 204 and 153, thus (204,
            // 153, 153) and then (153, 153, 204).
            uint8_t near[3] = {255, 255, 255}, far[3] = {255, 255, 255};
            if (link.attempts != 0) {
                const float q = link.successRatio;
                const uint8_t full = ColourComponent(255.0f * q), part = ColourComponent(0.75f * 255.0f * q);
                near[0] = full, near[1] = part, near[2] = part;
                far[0] = part, far[1] = part, far[2] = full;
            }
            lines.push_back({from, near[0], near[1], near[2]});
            lines.push_back({mid, near[0], near[1], near[2]});
            lines.push_back({mid, far[0], far[1], far[2]});
            lines.push_back({to, far[0], far[1], far[2]});
        }
        emit(*rend, kPrimLines, lines);
    }

    if (optActive && optNode >= 0 && optNode < nodes.Count() && optLink >= 0 && optLink < links.Count()) {
        lines.clear();
        auto cross = [&](const GVector& c, uint8_t r, uint8_t g, uint8_t b) {
            lines.push_back({{c.x - 100.0f, c.y, c.z}, r, g, b});
            lines.push_back({{c.x + 100.0f, c.y, c.z}, r, g, b});
            lines.push_back({{c.x, c.y - 100.0f, c.z}, r, g, b});
            lines.push_back({{c.x, c.y + 100.0f, c.z}, r, g, b});
            lines.push_back({{c.x, c.y, c.z - 100.0f}, r, g, b});
            lines.push_back({{c.x, c.y, c.z + 100.0f}, r, g, b});
        };
        cross(nodes[optNode].Position(), 255, 0, 0);
        cross(nodes[links[optLink].target].Position(), 0, 0, 255);
        emit(*rend, kPrimLines, lines);
    }

    for (int slot = 0; slot < kPathSlots; ++slot) {
        const AIPath& path = paths[slot];
        if (!path.inUse) continue;
        lines.clear();
        // Each slot is drawn at its own height, from 2 for slot 0 to 11 for slot 9, so paths over
        // the same nodes do not cover each other.
        const float lift = static_cast<float>(slot + 2);
        for (int k = 0; k < path.length; ++k) {
            GVector p = nodes[path.nodes[static_cast<size_t>(k)]].Position();
            p.z += lift;
            if (k < path.current) {
                lines.push_back({p, 0, 128, 0});
            } else if (k == path.current) {
                // Two vertices at one place make the colour change sharp: the strip is green up to
                // the current node and red after it, without a blended segment.
                lines.push_back({p, 0, 128, 0});
                lines.push_back({p, 255, 0, 0});
            } else {
                lines.push_back({p, 255, 0, 0});
            }
        }
        emit(*rend, kPrimLineStrip, lines);
    }
}
