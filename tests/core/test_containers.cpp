#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/GArray.h"
#include "core/GBlockPool.h"
#include "core/GHashMap.h"
#include "core/GOwnedPtr.h"
#include "core/GPtrArray.h"

namespace {

// Counts how often each item is destroyed, so ownership faults show as a
// count other than exactly one (or zero when not owning).
struct Tracked {
    explicit Tracked(std::map<int, int>* log, int id) : log(log), id(id) {}
    virtual ~Tracked() { ++(*log)[id]; }
    std::map<int, int>* log;
    int id;
};

}  // namespace

// ---------------------------------------------------------------- GPtrArray

TEST(PtrArray, GrowsByWholeStepsAndReturnsIndices) {
    std::map<int, int> deleted;
    GPtrArray<Tracked> a(10, true);
    EXPECT_EQ(a.Items(), nullptr);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(a.Push(new Tracked(&deleted, i)), i);
        EXPECT_EQ(a.Capacity(), i < 10 ? 10 : 20);
    }
    EXPECT_EQ(a.Count(), 11);
    for (int i = 0; i < 11; ++i) EXPECT_EQ((*a.At(i))->id, i);  // order kept across growth

    EXPECT_EQ(a.Push(nullptr), -1);
    EXPECT_EQ(a.Count(), 11);
    EXPECT_EQ(a.At(11), nullptr);
    EXPECT_EQ(a.At(-1), nullptr);
}

TEST(PtrArray, OwningArrayDeletesEachItemOnceAndIsReusable) {
    std::map<int, int> deleted;
    {
        GPtrArray<Tracked> a(3, true);
        for (int i = 0; i < 5; ++i) a.Push(new Tracked(&deleted, i));
        a.DeleteAll();
        EXPECT_EQ(a.Count(), 0);
        EXPECT_EQ(a.Capacity(), 0);
        EXPECT_EQ(a.Items(), nullptr);
        EXPECT_EQ(a.GrowStep(), 3);
        EXPECT_TRUE(a.OwnsItems());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(deleted[i], 1) << i;

        a.Push(new Tracked(&deleted, 10));  // still usable; destruction deletes it
        a.Clear();
        a.Clear();
        a.Push(new Tracked(&deleted, 11));
    }
    EXPECT_EQ(deleted[10], 1);
    EXPECT_EQ(deleted[11], 1);
    EXPECT_EQ(deleted.size(), 7u);
}

TEST(PtrArray, NonOwningArrayNeverDeletesItems) {
    std::map<int, int> deleted;
    std::vector<Tracked*> items;
    {
        GPtrArray<Tracked> a(10, false);
        for (int i = 0; i < 4; ++i) {
            items.push_back(new Tracked(&deleted, i));
            a.Push(items.back());
        }
        a.DeleteAll();
        EXPECT_EQ(a.Count(), 0);
        a.Push(items[0]);
    }
    EXPECT_TRUE(deleted.empty());
    for (Tracked* t : items) delete t;
    EXPECT_EQ(deleted.size(), 4u);
}

namespace {
// An item that looks back at its list while being deleted, as widgets do
// with their screen.
struct LooksBack {
    GPtrArray<LooksBack>* list;
    int slot;
    bool* sawItselfGone;
    ~LooksBack() { *sawItselfGone = (*list->At(slot) == nullptr); }
};
}  // namespace

TEST(PtrArray, SlotIsClearedBeforeItsItemIsDeleted) {
    bool gone[2] = {false, false};
    GPtrArray<LooksBack> a(10, true);
    a.Push(new LooksBack{&a, 0, &gone[0]});
    a.Push(new LooksBack{&a, 1, &gone[1]});
    a.DeleteAll();
    EXPECT_TRUE(gone[0]);
    EXPECT_TRUE(gone[1]);
}

// ------------------------------------------------------------------- GArray

TEST(Array, GrowRisesByWholeStepsAndKeepsContents) {
    struct Rec {
        int32_t a, b, c;
    };
    GArray<Rec> arr(4);
    Rec* first = arr.Grow(3);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(arr.Count(), 3);
    EXPECT_EQ(arr.Capacity(), 4);
    for (int i = 0; i < 3; ++i) first[i] = Rec{i, i * 10, i * 100};

    Rec* more = arr.Grow(6);  // 9 needed: two more steps
    EXPECT_EQ(arr.Count(), 9);
    EXPECT_EQ(arr.Capacity(), 12);
    EXPECT_EQ(more, arr.Items() + 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(more[i].a | more[i].b | more[i].c, 0);  // fresh, zeroed
    for (int i = 0; i < 3; ++i) EXPECT_EQ(arr.At(i)->c, i * 100);

    Rec* appended = arr.Append();
    EXPECT_EQ(appended, arr.At(9));
    EXPECT_EQ(arr.At(10), nullptr);
    EXPECT_EQ(arr.Grow(-1), nullptr);
    EXPECT_EQ(arr.Count(), 10);
}

TEST(Array, ClearKeepsOrFreesStorage) {
    GArray<uint8_t> arr(16);
    arr.Grow(20);
    arr.Clear(false);
    EXPECT_EQ(arr.Count(), 0);
    EXPECT_EQ(arr.Capacity(), 32);
    const uint8_t* storage = arr.Items();
    arr.Grow(32);  // fits: no new storage
    EXPECT_EQ(arr.Items(), storage);
    arr.Clear(true);
    EXPECT_EQ(arr.Count(), 0);
    EXPECT_EQ(arr.Capacity(), 0);
    EXPECT_EQ(arr.Items(), nullptr);
}

// --------------------------------------------------------------- GBlockPool

TEST(BlockPool, HandsOutNodesBlockByBlock) {
    GBlockPool pool(12, 4);
    EXPECT_GE(pool.NodeSize(), 12u);
    std::set<unsigned char*> seen;
    std::vector<unsigned char*> nodes;
    for (int i = 0; i < 9; ++i) {
        auto* n = static_cast<unsigned char*>(pool.Alloc());
        std::memset(n, 0xAB, 12);  // the whole node is writable
        EXPECT_TRUE(seen.insert(n).second) << "node " << i << " handed out twice";
        nodes.push_back(n);
    }
    EXPECT_EQ(pool.BlockCount(), 3);
    EXPECT_EQ(pool.Capacity(), 12);
    EXPECT_EQ(pool.UsedCount(), 9);
    // Within a block, fresh nodes are consecutive.
    EXPECT_EQ(nodes[1] - nodes[0], static_cast<std::ptrdiff_t>(pool.NodeSize()));
}

TEST(BlockPool, ReleasedNodesAreReusedFirst) {
    GBlockPool pool(8, 32);
    void* a = pool.Alloc();
    void* b = pool.Alloc();
    pool.Alloc();
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(pool.Alloc(), b);  // last released first
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.FreeCount(), 0);
    EXPECT_EQ(pool.UsedCount(), 3);  // no fresh node was taken
    void* fresh = pool.Alloc();
    EXPECT_NE(fresh, a);
    EXPECT_NE(fresh, b);
    EXPECT_EQ(pool.UsedCount(), 4);
}

TEST(BlockPool, FreeBlocksForgetsReleasedNodesAndStartsAFreshBlock) {
    GBlockPool pool(16, 2);
    void* nodes[5];
    for (void*& n : nodes) n = pool.Alloc();
    pool.Release(nodes[4]);
    EXPECT_EQ(pool.FreeBlocks(), 3);
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.UsedCount(), 0);
    EXPECT_EQ(pool.Capacity(), 0);
    EXPECT_EQ(pool.FreeCount(), 0);

    // The released node lived in a deleted block; it must not come back.
    void* n = pool.Alloc();
    std::memset(n, 0, 16);
    EXPECT_EQ(pool.BlockCount(), 1);
    EXPECT_EQ(pool.Capacity(), 2);
    EXPECT_EQ(pool.UsedCount(), 1);

    pool.Alloc();
    pool.Alloc();
    pool.Reset();
    EXPECT_EQ(pool.BlockCount(), 0);
    EXPECT_EQ(pool.UsedCount(), 0);
}

// ------------------------------------------------------------------ hashing

TEST(Hash, ElfHashKnownValuesAndCaseFolding) {
    // Values from the textbook ELF formulation (shift, mask the top nibble,
    // fold it in at bit 4), computed separately.
    EXPECT_EQ(ElfHash(""), 0u);
    EXPECT_EQ(ElfHash(nullptr), 0u);
    EXPECT_EQ(ElfHash("ABC"), 17763u);
    EXPECT_EQ(ElfHash("TEXTURES/GRASS_DIRT01.TGA"), 212855441u);  // long enough to fold
    EXPECT_LT(ElfHash("a rather long name that folds many times over"), 0x10000000u);

    EXPECT_EQ(ElfHashUpper("abc"), ElfHash("ABC"));
    EXPECT_EQ(ElfHashUpper("textures/Grass_Dirt01.tga"), 212855441u);
    EXPECT_NE(ElfHash("abc"), ElfHash("ABC"));
    EXPECT_EQ(ElfHashLower("ABC"), ElfHash("abc"));

    // The configuration form looks at 255 characters at most.
    std::string a(255, 'k'), b(255, 'K');
    a += "one";
    b += "two";
    EXPECT_EQ(ElfHashLower(a.c_str()), ElfHashLower(b.c_str()));
    EXPECT_NE(ElfHashLower(a.c_str(), 258), ElfHashLower(b.c_str(), 258));
}

TEST(Hash, CaseInsensitiveEquality) {
    EXPECT_TRUE(StrEqualNoCase("Grass.TGA", "gRASS.tga"));
    EXPECT_FALSE(StrEqualNoCase("grass", "grass2"));
    EXPECT_FALSE(StrEqualNoCase("grass2", "grass"));
    EXPECT_TRUE(StrEqualNoCase(nullptr, nullptr));
    EXPECT_FALSE(StrEqualNoCase("", nullptr));
    EXPECT_FALSE(StrEqualNoCase("[", "{"));  // only letters fold
}

// ----------------------------------------------------------------- GHashMap

namespace {

// A word map that records every copy and free its hooks make, to check that
// the map pairs them up.
class CountingMap : public GHashMap<intptr_t, intptr_t> {
public:
    CountingMap() : GHashMap(7, 4) {}
    ~CountingMap() override { RemoveAll(); }
    intptr_t CopyKey(intptr_t k) override {
        ++keyCopies;
        return k;
    }
    intptr_t CopyValue(intptr_t v) override {
        ++valueCopies;
        return v;
    }
    void FreeKey(intptr_t* k) override { freedKeys.push_back(*k); }
    void FreeValue(intptr_t* v) override { freedValues.push_back(*v); }

    int keyCopies = 0, valueCopies = 0;
    std::vector<intptr_t> freedKeys, freedValues;
};

std::set<std::string> EnumerateKeys(GStringMap& m) {
    std::set<std::string> keys;
    m.BeginEnum();
    while (auto* e = m.NextEnum()) EXPECT_TRUE(keys.insert(e->key).second) << "seen twice: " << e->key;
    return keys;
}

struct TexRecord {
    int32_t id, width, height;
};
static_assert(sizeof(TexRecord) == 12);

}  // namespace

TEST(HashMap, DefaultHooksWorkOnWordKeys) {
    GHashMap<intptr_t, intptr_t> m(7, 4);
    for (intptr_t k = 0; k < 50; ++k) *m.Insert(k * 1000, k) += 1;  // returned address is live
    EXPECT_EQ(m.Count(), 50);
    for (intptr_t k = 0; k < 50; ++k) {
        ASSERT_NE(m.Find(k * 1000), nullptr);
        EXPECT_EQ(*m.Find(k * 1000), k + 1);
    }
    EXPECT_EQ(m.Find(1), nullptr);
    auto* e = m.FindValue(8);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->key, 7000);
    EXPECT_EQ(m.FindValue(-5), nullptr);
}

TEST(HashMap, ReplacingAKeyFreesTheOldCopiesAndKeepsOneEntry) {
    CountingMap m;
    m.Insert(5, 50);
    m.Insert(5, 51);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(*m.Find(5), 51);
    EXPECT_EQ(m.freedValues, std::vector<intptr_t>{50});
    EXPECT_EQ(m.freedKeys, std::vector<intptr_t>{5});

    m.Insert(6, 60);
    EXPECT_EQ(m.Remove(5), 1);
    EXPECT_EQ(m.Remove(5), 1);  // missing: still 1, nothing freed
    EXPECT_EQ(m.freedValues, (std::vector<intptr_t>{50, 51}));
    m.RemoveAll();
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.Find(6), nullptr);
    // Every copy made was freed exactly once.
    EXPECT_EQ(m.freedKeys.size(), static_cast<size_t>(m.keyCopies));
    EXPECT_EQ(m.freedValues.size(), static_cast<size_t>(m.valueCopies));
}

TEST(HashMap, DuplicatesWhenAllowedAndRemoveTakesThemAll) {
    CountingMap m;
    m.Reset(true);
    EXPECT_TRUE(m.AllowDuplicates());
    m.Insert(3, 1);
    m.Insert(3, 2);
    m.Insert(10, 9);  // same bucket of 7 as 3
    EXPECT_EQ(m.Count(), 3);
    EXPECT_EQ(*m.Find(3), 2);  // newest first
    m.Remove(3);
    EXPECT_EQ(m.Find(3), nullptr);
    EXPECT_EQ(*m.Find(10), 9);
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(m.freedValues.size(), 2u);
}

TEST(StringMap, KeysAreCaseInsensitiveOwnedCopies) {
    GStringMap m;
    EXPECT_EQ(m.BucketCount(), 1023);
    char name[] = "grass01";
    m.Insert(name, 17);
    name[0] = 'X';  // the map holds its own copy
    ASSERT_NE(m.Find("GRASS01"), nullptr);
    EXPECT_EQ(*m.Find("Grass01"), 17);
    EXPECT_EQ(m.Find("xrass01"), nullptr);

    m.Insert("GRASS01", 18);  // same key in other case: replaced
    EXPECT_EQ(m.Count(), 1);
    EXPECT_EQ(*m.Find("grass01"), 18);

    // The empty name hashes to 0 and lives in bucket 0, first in the walk.
    m.Insert("", 1);
    m.BeginEnum();
    auto* first = m.NextEnum();
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->key, "");

    // A pointer fits in the value word.
    static int target;
    m.Insert("ptr", reinterpret_cast<intptr_t>(&target));
    EXPECT_EQ(reinterpret_cast<int*>(*m.Find("PTR")), &target);
}

TEST(StringMap, StoredKeyOrValueMayBePassedBackIn) {
    GStringMap m;
    m.Insert("road", 1);
    m.BeginEnum();
    auto* e = m.NextEnum();
    ASSERT_NE(e, nullptr);
    m.Insert(e->key, 2);  // the key about to be replaced is the argument
    EXPECT_EQ(*m.Find("ROAD"), 2);

    m.RemoveAll();
    m.Reset(true);
    m.Insert("road", 1);
    m.Insert("Road", 2);
    m.BeginEnum();
    e = m.NextEnum();
    m.Remove(e->key);  // every match goes, the argument being one of them
    EXPECT_EQ(m.Find("road"), nullptr);
    EXPECT_EQ(m.Count(), 0);
}

TEST(StringRecordMap, StoresItsOwnRecordCopies) {
    GStringRecordMap<TexRecord> m;
    TexRecord r{7, 256, 128};
    TexRecord** stored = m.Insert("sky", &r);
    ASSERT_NE(stored, nullptr);
    EXPECT_NE(*stored, &r);
    r.width = 1;
    EXPECT_EQ((*m.Find("SKY"))->width, 256);

    // Re-inserting the stored record itself copies it before the old copy goes.
    m.Insert("sky", *m.Find("sky"));
    EXPECT_EQ((*m.Find("sky"))->height, 128);

    // Values compare as pointers.
    TexRecord* held = *m.Find("sky");
    EXPECT_NE(m.FindValue(held), nullptr);
    TexRecord same = *held;
    EXPECT_EQ(m.FindValue(&same), nullptr);

    m.Insert("dirt", nullptr);
    EXPECT_EQ(*m.Find("dirt"), nullptr);
}

TEST(StringMap, CloneIsIndependentAndKeepsOrder) {
    auto* m = new GStringMap(3, 4);  // long chains, several pool blocks
    const char* names[] = {"a", "b", "Wheel", "wheel2", "tyre", "mud", "rock", "x", "y", "z"};
    intptr_t v = 0;
    for (const char* n : names) m->Insert(n, ++v);

    std::vector<std::string> order;
    m->BeginEnum();
    while (auto* e = m->NextEnum()) order.push_back(e->key);

    GStringMap* c = m->Clone();
    EXPECT_EQ(c->BucketCount(), 3);
    delete m;  // the clone owns its own keys
    std::vector<std::string> cloneOrder;
    c->BeginEnum();
    while (auto* e = c->NextEnum()) cloneOrder.push_back(e->key);
    EXPECT_EQ(cloneOrder, order);
    EXPECT_EQ(*c->Find("WHEEL"), 3);
    delete c;

    GStringRecordMap<TexRecord> r(31, 32);
    TexRecord rec{1, 2, 3};
    r.Insert("k", &rec);
    GStringRecordMap<TexRecord>* rc = r.Clone();
    EXPECT_NE(*rc->Find("k"), *r.Find("k"));
    EXPECT_EQ((*rc->Find("k"))->height, 3);
    delete rc;
}

class HashMapEnumeration : public ::testing::Test {
protected:
    // Far more entries than buckets, so chains hold several entries and
    // removals happen inside chains as well as at their heads.
    void SetUp() override {
        for (int i = 0; i < 200; ++i) {
            const std::string k = "item" + std::to_string(i);
            map.Insert(k.c_str(), i);
            all.insert(k);
        }
    }
    GStringMap map{31, 32};
    std::set<std::string> all;
};

TEST_F(HashMapEnumeration, VisitsEveryEntryOnce) {
    EXPECT_EQ(EnumerateKeys(map), all);
    EXPECT_FALSE(map.IsEnumerating());
    EXPECT_EQ(map.NextEnum(), nullptr);  // stays finished
}

TEST_F(HashMapEnumeration, RemovingTheCurrentEntryContinuesTheWalk) {
    std::set<std::string> visited, kept;
    map.BeginEnum();
    while (auto* e = map.NextEnum()) {
        const std::string k = e->key;
        EXPECT_TRUE(visited.insert(k).second);
        const intptr_t value = e->value;
        if (value % 2 == 0)
            map.Remove(e->key);  // the stored key itself
        else
            kept.insert(k);
    }
    EXPECT_EQ(visited, all);
    EXPECT_EQ(map.Count(), 100);
    EXPECT_EQ(EnumerateKeys(map), kept);
}

TEST_F(HashMapEnumeration, EntriesRemovedAheadOfTheCursorAreNotVisited) {
    std::set<std::string> visited, removed;
    map.BeginEnum();
    int step = 0;
    while (auto* e = map.NextEnum()) {
        const std::string k = e->key;
        ASSERT_EQ(removed.count(k), 0u) << "visited after removal: " << k;
        visited.insert(k);
        // Alternately remove the entry right behind this one in its chain
        // (the one the cursor waits on) and one that may sit anywhere.
        std::string victim;
        if (step++ % 2 == 0 && e->next)
            victim = e->next->key;
        else
            victim = "item" + std::to_string((e->value + 37) % 200);
        if (!visited.count(victim) && !removed.count(victim)) {
            map.Remove(victim.c_str());
            removed.insert(victim);
        }
    }
    EXPECT_GT(removed.size(), 50u);
    EXPECT_EQ(visited.size() + removed.size(), all.size());
    EXPECT_EQ(map.Count(), static_cast<int>(visited.size()));
}

TEST_F(HashMapEnumeration, InsertingEndsTheWalk) {
    map.BeginEnum();
    ASSERT_NE(map.NextEnum(), nullptr);
    map.Insert("late", 1);
    EXPECT_FALSE(map.IsEnumerating());
    EXPECT_EQ(map.NextEnum(), nullptr);
}

TEST(HashMap, EmptyMapEnumeratesNothing) {
    GStringMap m(31, 32);
    m.BeginEnum();
    EXPECT_EQ(m.NextEnum(), nullptr);
    EXPECT_FALSE(m.IsEnumerating());
}

// ----------------------------------------------------------- ownership helpers

TEST(Ownership, StrDupCopies) {
    EXPECT_EQ(StrDup(nullptr), nullptr);
    const char* src = "mud flats";
    char* copy = StrDup(src);
    EXPECT_NE(copy, src);
    EXPECT_STREQ(copy, src);
    delete[] copy;
    char* empty = StrDup("");
    EXPECT_STREQ(empty, "");
    delete[] empty;
}

TEST(Ownership, ReplaceOwnedBufferFreesOnlyADifferentBuffer) {
    char* held = nullptr;
    char* a = StrDup("a");
    ReplaceOwnedBuffer(held, a);
    EXPECT_EQ(held, a);
    ReplaceOwnedBuffer(held, a);  // same buffer: still alive
    EXPECT_STREQ(held, "a");
    ReplaceOwnedBuffer(held, StrDup("b"));  // old one freed (the sanitizer would see a leak)
    EXPECT_STREQ(held, "b");
    ReplaceOwnedBuffer(held, static_cast<char*>(nullptr));
    EXPECT_EQ(held, nullptr);
}

namespace {
struct Owner;
struct Engine {
    Engine(Owner* o, bool* saw, int* count) : owner(o), sawOwnerEmpty(saw), deletions(count) {}
    Owner* owner;
    bool* sawOwnerEmpty;
    int* deletions;
    virtual ~Engine();
};
struct Owner {
    GOwnedPtr<Engine> engine;
};
Engine::~Engine() {
    *sawOwnerEmpty = owner->engine.Get() == nullptr;
    ++*deletions;
}
}  // namespace

TEST(Ownership, OwnedPtrClearsBeforeDeletingAndDeletesOnce) {
    bool sawEmpty = false;
    int deletions = 0;
    {
        Owner o;
        EXPECT_FALSE(o.engine);
        Engine* p = new Engine{&o, &sawEmpty, &deletions};
        o.engine.Set(p);
        o.engine.Set(p);  // same object: kept
        EXPECT_EQ(deletions, 0);
        o.engine.Reset();
        EXPECT_TRUE(sawEmpty);
        EXPECT_EQ(deletions, 1);
        o.engine.Reset();
        EXPECT_EQ(deletions, 1);

        o.engine.Set(new Engine{&o, &sawEmpty, &deletions});
        o.engine.Set(new Engine{&o, &sawEmpty, &deletions});  // replaces: first deleted
        EXPECT_EQ(deletions, 2);
    }
    EXPECT_EQ(deletions, 3);  // the owner's destruction deleted the last one
}
