/*
 * Tests the scene node and what hangs on it: matrices, parent links, summary flags, registry
 * slots, data chains and shared objects, and also the decoder of strip streams. The node tests
 * share one world fixture, whose root list owns the nodes made by Node(). A test that attaches a
 * root must therefore release it from that list, and put it back after detaching. Flags are set on
 * single nodes first and reach the ancestors only through a separate update call. The decoder
 * tests work on plain arrays and need no world.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "WorldFixture.h"
#include "support/EngineTest.h"
#include "world/CControl.h"
#include "world/GNodeData.h"

namespace {

// Records what the node passes on, so a test can tell an ignored matrix from an applied one and
// compare the applied one bit for bit.
struct CountingControl : CControl {
    void SetMatrix(const Matrix34& m) override
    {
        ++calls;
        last = m;
    }
    int calls = 0;
    Matrix34 last{};
};

using NodeTest = WorldFixture;

// One element of the identity matrix, the amount added to it, and whether the node should take the
// result.
struct MatrixChange {
    int element;   // 0..8 rotation, 9..11 translation
    float delta;
    bool applied;
};

TEST_F(NodeTest, SetLocalMatrixIgnoresChangesUpToAThousandth)
{
    // The limit itself is still ignored. It is tested on element 10, which starts at 0, so the sum
    // is exactly 0.001f; added to a diagonal 1 it would be rounded.
    const MatrixChange cases[] = {
        {0, 0.0009f, false}, {4, -0.0009f, false}, {10, 0.001f, false}, {11, 0.0011f, true},
        {8, 0.0011f, true}, {9, -0.0011f, true},  {2, 0.5f, true},
    };
    for (const MatrixChange& c : cases) {
        GNode* parent = Node("parent");
        parent->SetLocalMatrix(Translation(10, 0, 0));
        GNode* n = Node("n", parent);
        CountingControl control;
        n->SetController(&control);
        GNode* child = Node("child", n);
        // Elements 9 to 11 are reached by indexing from t.x, so 9 is x, 10 is y and 11 is z.
        Matrix34 m = IdentityMatrix34();
        (c.element < 9 ? m.R.m[c.element] : (&m.t.x)[c.element - 9]) += c.delta;
        n->SetLocalMatrix(m);
        SCOPED_TRACE(c.element);
        EXPECT_EQ(control.calls, c.applied ? 1 : 0);
        // The child sits at the origin of n, so turning n does not move it. Of these cases only
        // element 9 shifts it along x, from the parent's 10 to 9.9989.
        const float expected = c.element == 9 ? 10.0f + c.delta : 10.0f;
        if (c.applied) {
            EXPECT_EQ(std::memcmp(&control.last, &m, sizeof m), 0);
            EXPECT_NEAR(child->world.t.x, expected, 1e-5f);   // the subtree follows
        } else {
            // An ignored matrix is dropped whole: the stored one stays bit for bit as it was,
            // without the small difference.
            const Matrix34 id = IdentityMatrix34();
            EXPECT_EQ(std::memcmp(&n->local, &id, sizeof id), 0);
            EXPECT_NEAR(child->world.t.x, 10.0f, 1e-6f);
        }
    }
}

TEST_F(NodeTest, AttachAndDetachKeepOrChangeTheWorldPlacement)
{
    struct Case {
        int attachKeep, detachKeep;
    };
    for (Case c : {Case{1, 1}, Case{0, 0}, Case{1, 0}}) {
        GNode* parent = Node("parent");
        Matrix34 turned = Translation(5, 0, 0);
        // The elements hold the turned axes one after another: x becomes (0, 1, 0) and y becomes
        // (-1, 0, 0). A local (1, 2, 3) thus lands at 1 * (0, 1, 0) + 2 * (-1, 0, 0) + (5, 0, 3) =
        // (3, 1, 3).
        turned.R = {{0, 1, 0, -1, 0, 0, 0, 0, 1}};   // a quarter turn about z
        parent->SetLocalMatrix(turned);
        GNode* child = Node("child");
        child->SetLocalMatrix(Translation(1, 2, 3));
        parent->AttachChild(child, c.attachKeep);
        roots.back().release();   // the parent owns the child now
        SCOPED_TRACE(c.attachKeep * 10 + c.detachKeep);
        // The child was a root before, so its world placement was its local (1, 2, 3). Keeping it
        // means that the local matrix is recomputed against the parent, here to a translation of
        // (2, 4, 3).
        if (c.attachKeep) {
            EXPECT_NEAR(child->world.t.x, 1.0f, 1e-5f);
            EXPECT_NEAR(child->world.t.y, 2.0f, 1e-5f);
            EXPECT_NEAR(child->world.t.z, 3.0f, 1e-5f);
        } else {
            EXPECT_FLOAT_EQ(child->local.t.x, 1.0f);   // local untouched, world moved
            EXPECT_NEAR(child->world.t.x, 5.0f - 2.0f, 1e-5f);
            EXPECT_NEAR(child->world.t.y, 1.0f, 1e-5f);
        }
        const Matrix34 worldBefore = child->world;
        const Matrix34 localBefore = child->local;
        EXPECT_EQ(child->Detach(c.detachKeep), 1);
        // Detaching hands the child back to the caller, so the root list has to own it again.
        roots.emplace_back(child);
        EXPECT_EQ(parent->FirstChild(), nullptr);
        // A root's world matrix is its local one, so one expected matrix serves both checks. In
        // the case 1, 0 the child attached at world x = 1 has local x = 2, and jumps to 2 when it
        // is detached without keeping its place.
        const Matrix34& expected = c.detachKeep ? worldBefore : localBefore;
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(child->local.R.m[i], expected.R.m[i], 1e-5f);
        EXPECT_NEAR(child->world.t.x, expected.t.x, 1e-5f);
        EXPECT_EQ(child->Detach(1), 0);   // a root stays as it is
    }
}

TEST_F(NodeTest, WorkingObjectsMarkTheNodeAndTheirAncestorsOnTheNextRootUpdate)
{
    GNode* root = Node("root");
    GNode* mid = Node("mid", root);
    GNode* deep = Node("deep", mid);
    // Setting a lamp marks only the node itself, for its own work and for its subtree; the parents
    // learn of it later.
    deep->SetObject(new TestObject(&app, kObjLamp));
    EXPECT_TRUE(deep->flags & kNodeWorks);
    EXPECT_TRUE(deep->flags & kNodeSubtreeWorks);
    EXPECT_FALSE(mid->flags & kNodeSubtreeWorks);
    EXPECT_FALSE(root->flags & kNodeSubtreeWorks);
    // Called on the deepest node, this still marks the chain up to the root.
    EXPECT_EQ(deep->UpdateRootFlags(), 1);
    EXPECT_TRUE(mid->flags & kNodeSubtreeWorks);
    EXPECT_TRUE(root->flags & kNodeSubtreeWorks);
    deep->SetObject(new TestObject(&app, kObjMesh));
    EXPECT_TRUE(deep->flags & kNodeWorks);   // never cleared by SetObject

    GNode* other = Node("other");
    // A mesh on a fresh node sets neither flag, so the marks above came from the lamp.
    other->SetObject(new TestObject(&app, kObjMesh));
    EXPECT_FALSE(other->flags & (kNodeWorks | kNodeSubtreeWorks));
}

TEST_F(NodeTest, CollisionFlagsBecomeCollidableAndSummarised)
{
    GNode* root = Node("root");
    GNode* a = Node("a", root);
    GNode* b = Node("b", a);
    GNode* disabled = Node("d", root);
    b->flags |= kNodeCollisionFromFile;
    // This node is collidable but disabled, and being disabled keeps it out of the summary.
    disabled->flags |= kNodeCollidable | kNodeDisabled;
    // This has to come before UpdateCollidable: the flag read from the file counts in the summary
    // only once it has become kNodeCollidable, here two levels below the root.
    root->ApplyCollisionFlags();
    EXPECT_TRUE(b->flags & kNodeCollidable);
    EXPECT_EQ(root->UpdateCollidable(), 1);
    EXPECT_TRUE(a->flags & kNodeSubtreeCollidable);
    EXPECT_TRUE(root->flags & kNodeSubtreeCollidable);
    EXPECT_FALSE(disabled->flags & kNodeSubtreeCollidable);
}

TEST_F(NodeTest, RegistryReusesFreedSlotsAndOpensPagesOf256)
{
    std::vector<GNode*> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(Node());
        EXPECT_EQ(registry.Add(nodes[i]), i);
    }
    EXPECT_EQ(registry.Add(nodes[2]), 2);   // a registered node keeps its index
    registry.Remove(nodes[1]);
    EXPECT_EQ(nodes[1]->registryIndex, -1);
    EXPECT_EQ(registry.Get(1), nullptr);
    GNode* reuse = Node();
    // The freed slot 1 is taken before a new slot 3 is opened.
    EXPECT_EQ(registry.Add(reuse), 1);
    EXPECT_EQ(registry.PageCount(), 1);
    // Slots 0 to 2 are in use, so this fills 3 to 255 and the first page is exactly full. The next
    // node gets index 256 and opens the second page.
    for (int i = 3; i < 256; ++i) registry.Add(Node());
    EXPECT_EQ(registry.PageCount(), 1);
    GNode* n257 = Node();
    EXPECT_EQ(registry.Add(n257), 256);
    EXPECT_EQ(registry.PageCount(), 2);
    EXPECT_EQ(registry.Get(256), n257);

    // Made last, so the pop_back below deletes this very node.
    GNode* replacement = Node();
    // The new node takes over the index and the old one is left unregistered, so whoever holds
    // index 256 now finds the replacement.
    registry.Replace(n257, replacement);
    EXPECT_EQ(registry.Get(256), replacement);
    EXPECT_EQ(n257->registryIndex, -1);
    // A deleted node leaves the registry.
    roots.pop_back();
    EXPECT_EQ(registry.Get(256), nullptr);
    EXPECT_EQ(registry.Add(Node()), 256);
}

// A record that notes its release and its deletion.
struct NotingData : GNodeData {
    NotingData(int k, std::vector<std::string>* l, const char* n) : kind(k), log(l), name(n) {}
    ~NotingData() override { log->push_back(std::string("delete ") + name); }
    // Release and deletion are noted separately, because removing a record and clearing the chain
    // differ in just this.
    void Release(GWorldContext*) override { log->push_back(std::string("release ") + name); }
    int GetKind() const override { return kind; }
    int kind;
    // Borrowed: the destructor still writes to it, so the log must outlive the record.
    std::vector<std::string>* log;
    const char* name;
};

TEST_F(NodeTest, DataChainsFindRemoveAndClear)
{
    GNode* n = Node();
    std::vector<std::string> log;
    auto* a = n->AddData(new NotingData(1, &log, "a"));
    auto* lamp = n->AddData(new GLightColour);
    auto* c = n->AddData(new NotingData(6, &log, "c"));
    // Kind 0 matches the head of the chain whatever its kind; this record is of kind 1.
    EXPECT_EQ(n->FindData(0), a);
    EXPECT_EQ(n->FindData(3), lamp);
    EXPECT_EQ(n->FindData(4), lamp);   // a lamp's light colour is a colour too
    EXPECT_EQ(n->FindData(6), c);
    EXPECT_EQ(n->FindData(8), nullptr);

    n->RemoveData(lamp);
    // New records go to the end of the chain, and taking out the middle one joins its neighbours.
    EXPECT_EQ(n->DataChain(), a);
    EXPECT_EQ(a->next, c);
    EXPECT_EQ(c->next, nullptr);

    n->RemoveDataOfKind(6);   // removal deletes without release
    EXPECT_EQ(log, (std::vector<std::string>{"delete c"}));
    n->AddData(new NotingData(2, &log, "d"));
    // Clears from the head, releasing each record before deleting it. It also leaves no record on
    // the node that would write to the local log after the test has ended.
    n->ClearData();
    EXPECT_EQ(log, (std::vector<std::string>{"delete c", "release a", "delete a", "release d", "delete d"}));
    EXPECT_EQ(n->DataChain(), nullptr);
}

TEST_F(NodeTest, RenderBuffersAreFreedByClearButNotByRemove)
{
    GNode* n = Node();
    auto* kept = new GMeshRenderData;
    // The two records carry different buffer numbers, so the list of freed arrays tells which of
    // them was given back.
    kept->colourBuffer = 7;
    n->AddData(kept);
    n->RemoveData(kept);
    EXPECT_TRUE(rend.freedVertexArrays.empty());
    auto* cleared = new GMeshRenderData;
    cleared->colourBuffer = 9;
    n->AddData(cleared);
    n->ClearData();
    // A colour buffer is a vertex array of the renderer's pool, never an index array.
    EXPECT_EQ(rend.freedVertexArrays, std::vector<int>{9});
    EXPECT_TRUE(rend.freed.empty());
}

TEST_F(NodeTest, ShadowCasterEntriesFollowTheSubdivisionLevel)
{
    uint8_t key[48] = {};
    // Byte 36 of the key is the subdivision level, which decides the number of entries.
    key[36] = 2;
    GShadowCaster caster(&app);
    ASSERT_EQ(caster.Setup(key, nullptr), 1);
    ASSERT_EQ(caster.entryCount, 92);
    for (int i = 0; i < 92; ++i) {
        // Setup links the entries into one free list in slot order: 0 leads to 1, and 91 ends it
        // with -1.
        EXPECT_EQ(caster.entries[i].slot, i);
        EXPECT_EQ(caster.entries[i].nextFree, i < 91 ? i + 1 : -1);
    }
    EXPECT_EQ(shadow.ModelRefs(caster.modelId), 1);
    // A clone shares the shadow model by taking another reference, but has entries of its own.
    // Deleting the clone gives back just that one reference, so the count goes 1, 2, 1.
    std::unique_ptr<GNodeData> copy(caster.Clone());
    auto* c = static_cast<GShadowCaster*>(copy.get());
    EXPECT_EQ(c->modelId, caster.modelId);
    EXPECT_NE(c->entries.data(), caster.entries.data());
    EXPECT_EQ(shadow.ModelRefs(caster.modelId), 2);
    copy.reset();
    EXPECT_EQ(shadow.ModelRefs(caster.modelId), 1);

    key[36] = 10;   // beyond the nine levels
    GShadowCaster bad(&app);
    EXPECT_EQ(bad.Setup(key, nullptr), 0);
    EXPECT_EQ(bad.entryCount, 0);
}

TEST_F(NodeTest, DataClonesCopyOnlyTheirOwnKinds)
{
    GBodyParams params;
    params.state.mass = 42.0f;
    std::unique_ptr<GNodeData> p(params.Clone());
    ASSERT_EQ(p->GetKind(), GNodeData::kBodyParams);
    EXPECT_FLOAT_EQ(static_cast<GBodyParams*>(p.get())->state.mass, 42.0f);
    // Other kinds answer their successor's clone.
    GLightColour light;
    // The light colour does not copy itself but passes the call on, so the clone of a chain starts
    // at the first record that can be copied.
    light.next = &params;
    std::unique_ptr<GNodeData> q(light.Clone());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->GetKind(), GNodeData::kBodyParams);
    // With no successor to ask, there is nothing to copy and the answer is null.
    light.next = nullptr;
    EXPECT_EQ(light.Clone(), nullptr);
}

// Counts deletions through a pointer that copies share, so the original and its clone add to the
// same number.
struct Counted : GObject {
    Counted(GWorldContext* app, int* deaths) : GObject(app), deaths(deaths) {}
    Counted(const Counted& o) : GObject(o), deaths(o.deaths) {}
    ~Counted() override { ++*deaths; }
    GObject* Clone() const override { return new Counted(*this); }
    int* deaths;
};

TEST_F(NodeTest, SharedObjectsAreCopiedOnWrite)
{
    int deaths = 0;
    auto* shared = new Counted(&app, &deaths);
    GNode* a = Node();
    GNode* b = Node();
    a->SetObject(shared);
    b->SetObject(shared);
    EXPECT_EQ(shared->ShareCount(), 2);
    // Two nodes hold the object, so b gets a clone with a share count of its own starting at 1,
    // and the original drops from 2 to 1.
    b->MakeObjectUnique(0);
    EXPECT_NE(b->GetObject(), shared);
    EXPECT_EQ(shared->ShareCount(), 1);
    EXPECT_EQ(b->GetObject()->ShareCount(), 1);
    a->MakeObjectUnique(0);
    EXPECT_EQ(a->GetObject(), shared);   // the last holder keeps it
    a->SetObject(nullptr);
    EXPECT_EQ(deaths, 1);
    (new Counted(&app, &deaths))->Release();   // nobody retained it
    EXPECT_EQ(deaths, 2);
    // The copy goes while the count it writes to still exists.
    b->SetObject(nullptr);
    EXPECT_EQ(deaths, 3);
}

TEST_F(NodeTest, DepthClassesComeFromTheRendererMatrix)
{
    struct Case {
        float depth;
        uint32_t flags;
    };
    for (Case c : {Case{10, 0}, Case{50, kNodeBeyond20}, Case{150, kNodeBeyond20 | kNodeBeyond100}}) {
        rend.ResetQueues();
        // Depth is the distance along negative z in the renderer's matrix. The node's own
        // placement is the same in the three cases, so only the stored matrix can make the
        // difference.
        rend.PushMatrix(Translation(0, 0, -c.depth), 0);
        GNode* n = Node();
        n->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
        rend.PopMatrix();
        TestObject obj(&app);
        obj.UpdateLodFlags(nullptr, n);
        EXPECT_EQ(n->flags & (kNodeBeyond20 | kNodeBeyond100), c.flags) << c.depth;
    }
}

TEST_F(NodeTest, BoxWithinSlabsRejectsBoxesOutsideAnySlab)
{
    GNode* n = Node();
    n->SetLocalMatrix(Translation(10, 0, 0));
    TestObject obj(&app);   // box -1..1, so 9..11 in x
    struct Case {
        float a, d;
        int expected;
    };
    // One varying plane on x (the others let everything through): a box passes when it reaches
    // into 0 <= value < 1 of every plane.
    for (Case c : {Case{1, -8.5f, 1}, Case{1, -12, 0}, Case{1, -8, 0}, Case{-1, 10.5f, 1}, Case{0, 1, 0}}) {
        // With x from 9 to 11, the first case gives values from 0.5 to 2.5 and passes. An offset
        // of -8 gives 1 to 3 and fails, since 1 is already outside. The negated plane gives -0.5
        // to 1.5 and passes. The other two planes are a constant 0.5, which is inside.
        const float planes[3][4] = {{c.a, 0, 0, c.d}, {0, 0, 0, 0.5f}, {0, 0, 0, 0.5f}};
        EXPECT_EQ(obj.BoxWithinSlabs(planes, n), c.expected) << c.a << " " << c.d;
    }
}

TEST(DecodeStrips, UnpacksTheWorkedExample)
{
    // One patch of two primitives (3 and 4 indices) starting at word 0, first vertex 100.
    uint16_t patches[6] = {0, 2, 7, 100, 99, 5};
    const uint16_t words[] = {3, 3, 5, 1, 2, 4, 4, 0, 9, 3, 6};
    std::vector<GStripRecord> prims;
    std::vector<uint16_t> indices;
    // Each primitive is a type, a count and then its indices. The two headers take 4 of the 11
    // words, which leaves 7 indices.
    ASSERT_EQ(DecodeStrips(patches, 1, words, 11, prims, indices), 11 - 4);
    EXPECT_EQ(indices, (std::vector<uint16_t>{105, 101, 102, 100, 109, 103, 106}));
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].type, 3);
    EXPECT_EQ(prims[0].count, 3);
    // The first primitive uses vertices 101 to 105: the range counts both ends, so it is 5. The
    // second uses 100 to 109, hence 10.
    EXPECT_EQ(prims[0].minimum, 101);
    EXPECT_EQ(prims[0].range, 5);
    EXPECT_EQ(prims[1].type, 4);
    EXPECT_EQ(prims[1].minimum, 100);
    EXPECT_EQ(prims[1].range, 10);
    EXPECT_EQ(patches[0], 0);
    // Word 4 held 99 and is overwritten with the patch's first primitive.
    EXPECT_EQ(patches[4], 0);
}

TEST(DecodeStrips, RewritesEachPatchsStart)
{
    // The first patch reads from word 4 and the second from word 0. The output follows the order
    // of the patches, not of the words, so 7 and 8 come before 10 and 11.
    uint16_t patches[12] = {4, 1, 2, 0, 0, 0, 0, 1, 2, 10, 0, 0};
    const uint16_t words[] = {3, 2, 0, 1, 2, 2, 7, 8};
    std::vector<GStripRecord> prims;
    std::vector<uint16_t> indices;
    ASSERT_EQ(DecodeStrips(patches, 2, words, 8, prims, indices), 4);
    EXPECT_EQ(indices, (std::vector<uint16_t>{7, 8, 10, 11}));
    EXPECT_EQ(patches[0], 0);
    EXPECT_EQ(patches[6], 2);
    EXPECT_EQ(patches[10], 1);
}

// A patch's start in the index array (word 0) and its first primitive (word 4) are 16-bit words:
// patches that reuse their words can push the running totals past 65535, and such a stream
// cannot be represented: it is refused.
using DecodeStripsLog = testsupport::WarningLogTest;

TEST_F(DecodeStripsLog, RefusesStartsBeyondSixteenBits)
{
    struct Case {
        const char* what;
        int indices;                  // of each primitive
        std::vector<int> primitives;  // of each patch, all reading the same words
        bool fits;
    };
    // Only where a patch starts is limited, not the totals. Two patches of 65535 indices put the
    // last start at 65535 and fit, though 131070 indices are written; three of 32768 put it at
    // 65536.
    const Case cases[] = {
        {"last patch at index 65535", 65535, {1, 1}, true},
        {"last patch at index 65536", 32768, {1, 1, 1}, false},
        {"last patch at primitive 65535", 0, {65535, 1}, true},
        {"last patch at primitive 65536", 0, {65535, 1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        long long total = 0, written = 0;
        int most = 0;
        std::vector<uint16_t> patches;
        for (int n : c.primitives) {
            patches.insert(patches.end(), {0, static_cast<uint16_t>(n), 1, 0, 0, 0});
            total += n;
            written += static_cast<long long>(n) * c.indices;
            most = std::max(most, n);
        }
        std::vector<uint16_t> words;
        for (int j = 0; j < most; ++j) {
            words.insert(words.end(), {2, static_cast<uint16_t>(c.indices)});
            words.insert(words.end(), static_cast<size_t>(c.indices), 0);
        }
        // Padding for the reused words: a stream with fewer words than the patches consume
        // together is refused as overlapping. With two words per primitive header plus all
        // indices, only the 16-bit limit is left to decide.
        words.resize(static_cast<size_t>(2 * total + written), 0);
        const std::vector<uint16_t> before = patches;
        std::vector<GStripRecord> prims;
        std::vector<uint16_t> indices;
        // A warning left from an earlier case would otherwise satisfy the check on the text.
        ClearWarnings();
        const int result = DecodeStrips(patches.data(), static_cast<int>(patches.size() / 6), words.data(),
                                        static_cast<int>(words.size()), prims, indices);
        if (c.fits) {
            EXPECT_EQ(result, written);
            const size_t last = patches.size() - 6;
            EXPECT_EQ(patches[last], static_cast<uint16_t>(written - c.indices * c.primitives.back()));
            EXPECT_EQ(patches[last + 4], static_cast<uint16_t>(total - c.primitives.back()));
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(patches, before);
            // The text shows that the stream was refused for this limit and not for some other
            // damage.
            EXPECT_NE(Warnings().find("passes 65535"), std::string::npos) << Warnings();
        }
    }
}

TEST(DecodeStrips, RefusesDamagedStreamsAndChangesNothing)
{
    struct Case {
        const char* what;
        uint16_t patch[6];
        std::vector<uint16_t> words;
    };
    // Each stream breaks one rule. The first primitive claims 5 indices where 3 words remain; the
    // header at word 4 of 5 has no room for its count; 65000 + 600 gives vertex 65600. The
    // overlapping patches are sound one by one, but together consume 10 words of 5.
    const Case cases[] = {
        {"primitive runs past the words", {0, 1, 3, 0, 0, 0}, {3, 5, 0, 1, 2}},
        {"header past the words", {4, 1, 3, 0, 0, 0}, {3, 1, 0, 0, 3}},
        {"offset beyond the words", {60000, 1, 3, 0, 0, 0}, {3, 1, 0}},
        {"more primitives than words", {0, 9, 3, 0, 0, 0}, {3, 1, 0, 3, 1, 0}},
        {"index passes 65535", {0, 1, 3, 65000, 0, 0}, {3, 2, 0, 600}},
        {"patches overlap", {0, 1, 3, 0, 0, 0}, {3, 3, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        uint16_t patches[12];
        std::memcpy(patches, c.patch, sizeof c.patch);
        std::memcpy(patches + 6, c.patch, sizeof c.patch);   // "patches overlap" reads its words twice
        const int count = std::strcmp(c.what, "patches overlap") == 0 ? 2 : 1;
        uint16_t before[12];
        std::memcpy(before, patches, sizeof patches);
        // Both outputs start with something in them, so a refusal that cleared or extended them
        // would show.
        std::vector<GStripRecord> prims(1, GStripRecord{1, 2, 3, 4, {5, 6}});
        std::vector<uint16_t> indices{42};
        EXPECT_EQ(DecodeStrips(patches, count, c.words.data(), static_cast<int>(c.words.size()), prims, indices), -1)
            << c.what;
        EXPECT_EQ(std::memcmp(patches, before, sizeof patches), 0) << c.what;
        EXPECT_EQ(indices, std::vector<uint16_t>{42}) << c.what;
        EXPECT_EQ(prims.size(), 1u) << c.what;
    }
}

} // namespace
