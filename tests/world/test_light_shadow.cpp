/*
 * Builds small node trees and checks three walks over them: gathering the meshes a light reaches,
 * offering a shadow volume to receivers, and drawing helper crosses. The fixture puts its own
 * light calculator into the context before a test makes nodes, and a filter with fixed name and
 * distance rules takes the place of a real light source. Gathered meshes hang as a linked chain on
 * a light entry, and a repeated gather works on that same chain.
 */
#include <cstring>
#include <string>

#include "WorldFixture.h"
#include "world/CControl.h"
#include "world/GLightCalc.h"
#include "world/GShadow.h"
#include "world/GView.h"

namespace {

// A light that skips nodes named "skip*", lights everything below nodes named "wall*" and
// reaches nodes within 50 units.
struct Filter : GLightFilter {
    // Comparing four characters makes this a prefix test, so "skip_this" matches. The name must be
    // a real string, because strncmp reads it.
    int ExcludesName(const char* name) const override { return std::strncmp(name, "skip", 4) == 0; }
    int IncludesName(const char* name) const override { return std::strncmp(name, "wall", 4) == 0; }
    int Reaches(const GNode* node, const GVector& light) const override
    {
        // Only the node's world position counts, not its box or radius, and exactly 50 units still
        // reaches. The squares are compared, which needs no root: a node at x = 105 gives 11025
        // against 2500.
        GVector d;
        d.Sub(node->world.t, light);
        return d.LengthSq() <= 50.0f * 50.0f;
    }
};

struct GatherTest : WorldFixture {
    GatherTest() { app.lightCalc = &calc; }
    // x is relative to the parent, so offsets add up down the tree.
    GNode* Mesh(const char* name, GNode* parent, float x = 0.0f)
    {
        GNode* n = Node(name, parent);
        n->SetLocalMatrix(Translation(x, 0, 0));
        n->SetObject(new TestObject(&app, kObjMesh));
        return n;
    }
    int Count(const GLightEntry& e) const
    {
        int n = 0;
        for (GLitMesh* m = e.meshes; m; m = m->next) ++n;
        return n;
    }
    bool Has(const GLightEntry& e, const GNode* node) const
    {
        for (GLitMesh* m = e.meshes; m; m = m->next)
            if (m->node == node) return true;
        return false;
    }
    GLightCalc calc;
    Filter filter;
};

TEST_F(GatherTest, LightsReachIncludedMeshesOnly)
{
    GNode* root = Node();
    GNode* outsideWall = Mesh("house", root);        // not below an included name
    GNode* wall = Mesh("wall_1", root, 5);
    GNode* below = Mesh(nullptr, wall, 1);           // inherits the inclusion
    GNode* skipped = Mesh("skip_this", wall);
    GNode* under = Mesh(nullptr, skipped);           // its subtree is skipped too
    GNode* far = Mesh(nullptr, wall, 100);
    // This node, the one behind the gate and the disabled one all pass the name and distance
    // tests. Only the controller, the checkpoint object above and the disabled flag can keep them
    // out.
    GNode* driven = Mesh(nullptr, wall);
    CControl control;
    driven->SetController(&control);
    GNode* gate = Node(nullptr, wall);
    gate->SetObject(new TestObject(&app, kObjCheckpoint));
    GNode* behindGate = Mesh(nullptr, gate);
    GNode* disabled = Mesh(nullptr, wall);
    disabled->flags |= kNodeDisabled;

    GNode* lightNode = Node();
    GLightEntry entry{&filter, lightNode, nullptr};
    root->GatherLitMeshes(entry, 0);
    EXPECT_EQ(Count(entry), 2);
    EXPECT_TRUE(Has(entry, wall));
    EXPECT_TRUE(Has(entry, below));
    for (GNode* n : {outsideWall, skipped, under, far, driven, behindGate, disabled}) EXPECT_FALSE(Has(entry, n));
    GLitMesh* litBelow = entry.meshes;   // the last found comes first
    ASSERT_EQ(litBelow->node, below);
    // The node's world x is 5 + 1 = 6 and the light is at 0, which makes -6 seen from the node.
    EXPECT_FLOAT_EQ(litBelow->lightPos.x, -6.0f);   // the light in the node's space
    EXPECT_EQ(litBelow->used, 1);

    // Computed results stay while the light stays where it was.
    litBelow->computed = 1;
    // The mark of 1 is set by hand. Gathering again must find the existing entries, neither adding
    // duplicates nor clearing the mark; only the light's move below clears it.
    root->GatherLitMeshes(entry, 0);
    EXPECT_EQ(Count(entry), 2);
    EXPECT_EQ(litBelow->computed, 1);
    lightNode->SetLocalMatrix(Translation(0, 1, 0));
    root->GatherLitMeshes(entry, 0);
    EXPECT_EQ(litBelow->computed, 0);

    // An entry without a filter gathers nothing, even with 1 as the second argument.
    GLightEntry noSource{nullptr, lightNode, nullptr};
    root->GatherLitMeshes(noSource, 1);
    EXPECT_EQ(noSource.meshes, nullptr);
}

TEST_F(GatherTest, LitMeshEntriesComeFromTheFreeListThenPagesOfSixteen)
{
    GLitMesh* first = calc.NewLitMesh();
    // With the call above this makes exactly kPoolPage entries, so the first page is full and the
    // next call needs a second one.
    for (int i = 1; i < GLightCalc::kPoolPage; ++i) calc.NewLitMesh();
    EXPECT_EQ(calc.litPool.size(), 1u);
    calc.NewLitMesh();
    EXPECT_EQ(calc.litPool.size(), 2u);
    // The stale mark shows whether an entry taken from the free list is reset before it is used
    // again.
    first->computed = 1;
    calc.litFree = first;
    GLitMesh* again = calc.NewLitMesh();
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->computed, 0);
    EXPECT_EQ(calc.litFree, nullptr);
}

// An object that takes shadows unless told to refuse.
struct Receiver : TestObject {
    explicit Receiver(GWorldContext* app, int answer = 1) : TestObject(app), answer(answer) {}
    // The answer steers the walk: 1 lets it go on, 0 ends it. The counter shows who was asked at
    // all.
    int ReceiveShadow(const GShadowVolume&, const GVector*, GNode*) override
    {
        ++asked;
        return answer;
    }
    int answer;
    int asked = 0;
};

TEST_F(GatherTest, ShadowReceptionWithinTheVolumeRanges)
{
    GShadowVolume volume{};
    volume.directions[0] = {1, 0, 0};
    volume.directions[1] = {0, 1, 0};
    volume.directions[2] = {0, 0, 1};
    // With the unit axes as directions this is a cube from -10 to 10, so the node at x = 5 is
    // inside and the one at x = 30 is outside.
    for (int i = 0; i < 3; ++i) {
        volume.minimum[i] = -10.0f;
        volume.maximum[i] = 10.0f;
    }
    GNode* root = BoxNode({0, 0, 0}, {20, 20, 20});
    GNode* inRange = BoxNode({5, 0, 0}, {1, 1, 1}, root);
    auto* near = new Receiver(&app);
    inRange->SetObject(near);
    GNode* outOfRange = BoxNode({30, 0, 0}, {1, 1, 1}, root);
    auto* far = new Receiver(&app);
    outOfRange->SetObject(far);
    GNode* noBox = Node(nullptr, root);
    auto* unboxed = new Receiver(&app);
    noBox->SetObject(unboxed);
    // Set beforehand so that the check below proves the walk clears the frame bits of a node it
    // visits.
    inRange->flags |= kNodeSeen | 1;

    EXPECT_EQ(root->ReceiveShadow(volume, nullptr, 1), 1);
    EXPECT_EQ(near->asked, 1);
    EXPECT_EQ(far->asked, 0);
    EXPECT_EQ(unboxed->asked, 0);
    EXPECT_EQ(inRange->flags & kNodeFrameBits, 0u);

    // A full shadow list stops the walk.
    near->answer = 0;
    // This node is in range and would accept, so its count of 0 can only come from the walk ending
    // at the refusal.
    GNode* later = BoxNode({-5, 0, 0}, {1, 1, 1}, root);
    auto* after = new Receiver(&app);
    later->SetObject(after);
    EXPECT_EQ(root->ReceiveShadow(volume, nullptr, 1), 0);
    EXPECT_EQ(after->asked, 0);
}

TEST_F(GatherTest, HelperCrossesOnlyWithTheDummiesSwitch)
{
    GView view(&app);
    GNode* root = Node();
    GNode* child = Node(nullptr, root);
    child->SetObject(new GObject(&app));
    GNode* invisible = Node(nullptr, root);
    invisible->SetObject(new GObject(&app));
    invisible->flags |= kNodeInvisible;
    for (float dummies : {0.0f, 1.0f}) {
        switches[kSwitchDummies] = dummies;
        rend.ResetQueues();
        rend.vertices.clear();
        // The root has no object and the other child is invisible, so one node draws: three lines
        // of two vertices make the 6. The matrix stack must be back at depth 0 afterwards, whether
        // or not anything was drawn.
        root->DrawHelpers(&view, 0, 1);
        EXPECT_EQ(rend.MatrixDepth(), 0);
        EXPECT_EQ(rend.vertices.size(), dummies != 0.0f ? 6u : 0u);
    }
    ASSERT_EQ(rend.vertices.size(), 6u);
    EXPECT_FLOAT_EQ(rend.vertices[0].x, -0.3f);
    EXPECT_FLOAT_EQ(rend.vertices[5].z, 0.3f);
    EXPECT_EQ(rend.primitives, std::vector<int>{kPrimLines});
}

} // namespace
