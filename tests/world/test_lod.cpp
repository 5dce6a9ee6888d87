#include <cmath>
#include <vector>

#include "WorldFixture.h"
#include "world/GLodNode.h"
#include "world/GSegment.h"
#include "world/GView.h"

namespace {

struct LodTest : WorldFixture {
    // A level-of-detail root at the origin with levels of maxima 50 and 150, each level node
    // carrying its own object.
    GLodNode* TwoLevels()
    {
        auto* lod = new GLodNode(&app);
        roots.emplace_back(lod);
        lod->SetLevelCount(2);
        for (int i = 0; i < 2; ++i) {
            GNode* level = new GNode(&app);
            level->SetObject(objects[i] = new TestObject(&app));
            lod->SetLevel(i, level, i * 50.0f, i == 0 ? 50.0f : 150.0f);
        }
        lod->SetLocalMatrix(Translation(0, 0, 0));
        lod->UpdateWorldMatrix(nullptr);
        return lod;
    }
    void CameraAt(float x)
    {
        view.SetPose(Translation(x, 0, 0));
    }
    GView view{&app};
    TestObject* objects[2] = {};
};

TEST_F(LodTest, DistanceChoosesTheLevelAndFadesTheCoarsest)
{
    GLodNode* lod = TwoLevels();
    struct Case { float distance; int maxQuality; int fadeSwitch; int level; float fade; };
    const Case cases[] = {
        {0, 0, 1, 0, 1.0f},     // at the node: distance -radius
        {40, 0, 1, 0, 1.0f},   {100, 0, 1, 1, 1.0f},
        {180, 0, 1, 1, 0.70f},  // the estimate says 179.66
        {260, 0, 1, 2, 0.0f},  {180, 0, 0, 2, 1.0f},  // without fading: nothing, fade stays
        {40, 1, 1, 0, 1.0f},   {260, 1, 1, 0, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        switches[kSwitchMaxQuality] = static_cast<float>(c.maxQuality);
        app.lodFade = c.fadeSwitch;
        CameraAt(c.distance);
        lod->ChooseLevel(&view);
        EXPECT_EQ(lod->currentLevel, c.level);
        EXPECT_NEAR(lod->fade, c.fade, 0.005f);
        if (GNode* shown = lod->CurrentLevelNode()) {
            EXPECT_NEAR(shown->fade, c.fade, 0.005f);
        }
        EXPECT_EQ(lod->GetObject(), c.level < 2 ? objects[c.level] : nullptr);
    }
    // An external choice leaves the level alone when the camera moves.
    lod->flags |= kNodeExternalLod;
    lod->SetLodValue(150);
    EXPECT_EQ(lod->currentLevel, 1);
    CameraAt(10);
    lod->ChooseLevel(&view);
    EXPECT_EQ(lod->currentLevel, 1);
    lod->SetLodValue(151);
    EXPECT_EQ(lod->currentLevel, 2);
    EXPECT_EQ(lod->GetFineObject(), objects[0]);
    EXPECT_EQ(lod->GetCoarseObject(), objects[1]);
}

// The visibility walk makes a level-of-detail node choose its level wherever the walk meets it,
// then walks and animates that level: as a root, as a root on the view's edge, below a group on
// the view's edge, and below a group wholly in view. The camera at the origin looks along -z;
// the node stands at each distance in turn and one frame is culled and drawn.
TEST_F(LodTest, VisibilityWalkChoosesWalksAndAnimatesTheLevel)
{
    GView camera(&app);
    camera.SetPose(IdentityMatrix34());
    camera.SetFov(90.0f);
    camera.SetViewport(0, 0, 100, 100);
    camera.Update(10.0f, 750.0f);
    enum Where { kRoot, kRootOnEdge, kBelowEdgeGroup, kBelowVisibleGroup };
    struct Frame {
        float distance;
        int level;   // 2: nothing shown
    };
    const Frame frames[] = {{260, 2}, {40, 0}, {100, 1}, {40, 0}, {260, 2}};
    for (Where where : {kRoot, kRootOnEdge, kBelowEdgeGroup, kBelowVisibleGroup}) {
        SCOPED_TRACE(where);
        roots.clear();
        GLodNode* lod = TwoLevels();
        roots.back().release();   // held below by the root of this case
        roots.pop_back();
        GNode* root = lod;
        GNode* group = nullptr;
        if (where == kBelowEdgeGroup || where == kBelowVisibleGroup) {
            group = new GNode(&app);
            group->AttachChild(lod, 0);
            root = group;
        }
        roots.emplace_back(root);
        for (const Frame& f : frames) {
            SCOPED_TRACE(f.distance);
            // On the edge the node sits on the left plane x = z, its box across it.
            const float a = f.distance / std::sqrt(2.0f);
            lod->SetLocalMatrix(where == kRootOnEdge ? Translation(-a, 0, -a) : Translation(0, 0, -f.distance));
            lod->UpdateBoundsTree();
            if (group) {
                // The group's box straddles the left plane, or lies wholly in view.
                group->boxCentre = {where == kBelowEdgeGroup ? -300.0f : 0.0f, 0.0f, -f.distance};
                group->boxHalf = where == kBelowEdgeGroup ? GVector{300, 5, 5} : GVector{5, 5, 5};
                group->flags |= kNodeBoxValid;
            }
            const int drawn[2] = {objects[0]->draws, objects[1]->draws};
            const int animated[2] = {objects[0]->animated, objects[1]->animated};
            EXPECT_NE(root->Cull(&camera, ~0u), 0);
            root->Draw(&camera, 0);
            EXPECT_EQ(lod->currentLevel, f.level);
            for (int i = 0; i < 2; ++i) {
                EXPECT_EQ(objects[i]->draws - drawn[i], i == f.level ? 1 : 0) << "level " << i;
                EXPECT_EQ(objects[i]->animated - animated[i], i == f.level ? 1 : 0) << "level " << i;
            }
        }
    }
}

TEST_F(LodTest, ChildrenAreTheOwnThenTheCurrentLevels)
{
    GLodNode* lod = TwoLevels();
    GNode* level1 = const_cast<GNode*>(lod->LevelAt(1).node);
    for (const char* n : {"x", "y", "z"}) Node(n, level1);
    lod->currentLevel = 1;
    auto names = [&] {
        std::vector<std::string> out;
        for (GNode* c = lod->FirstChild(); c; c = lod->NextChild(c)) out.push_back(c->Name());
        return out;
    };
    // Without own children the level's children still come.
    EXPECT_EQ(names(), (std::vector<std::string>{"x", "y", "z"}));
    Node("a", lod);
    Node("b", lod);
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "x", "y", "z"}));
    lod->currentLevel = 0;
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    // A name search reaches the current level only.
    lod->currentLevel = 1;
    EXPECT_NE(lod->FindByName("y"), nullptr);
    lod->currentLevel = 0;
    EXPECT_EQ(lod->FindByName("y"), nullptr);
}

TEST_F(LodTest, WalksShowOneLevelAndMoveAllOfThem)
{
    GLodNode* lod = TwoLevels();
    lod->currentLevel = 1;
    for (int i = 0; i < 2; ++i) lod->LevelAt(i).node->UpdateInverseWorld();   // read at the old place
    lod->SetLocalMatrix(Translation(5, 6, 7));
    for (int i = 0; i < 2; ++i) {
        GNode* level = lod->LevelAt(i).node;
        EXPECT_EQ(level->world.t.x, 5.0f);
        EXPECT_EQ(level->parent, lod);
        // Its inverse, made when read, takes the new placement back, not the one before.
        level->UpdateInverseWorld();
        EXPECT_EQ(level->inverseWorld.t.x, -5.0f);
        EXPECT_EQ(level->inverseWorld.t.z, -7.0f);
    }
    lod->Draw(&view, 1);
    EXPECT_EQ(objects[0]->draws, 0);
    EXPECT_EQ(objects[1]->draws, 1);

    // A segment skipping the node passes; the finest level answers for every-root tests.
    objects[0]->blocks = 1;
    GSegment seg;
    seg.Set({5, 6, -10}, {5, 6, 20});
    lod->radius = 5;
    EXPECT_EQ(lod->TestSegment(seg), 1);
    seg.allRoots = 1;
    EXPECT_EQ(lod->TestSegment(seg), 0);
    seg.skip = lod;
    EXPECT_EQ(lod->TestSegment(seg), 1);
}

TEST_F(LodTest, ClonesAndMergesOwnTheirLevels)
{
    GLodNode* lod = TwoLevels();
    lod->currentLevel = 1;
    auto* copy = static_cast<GLodNode*>(lod->Clone());
    roots.emplace_back(copy);
    ASSERT_EQ(copy->GetNodeType(), 2);
    ASSERT_EQ(copy->LevelCount(), 2);
    EXPECT_EQ(copy->currentLevel, 1);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(copy->LevelAt(i).node, lod->LevelAt(i).node);
        EXPECT_EQ(copy->LevelAt(i).node->parent, copy);
        EXPECT_EQ(copy->LevelAt(i).maximum, lod->LevelAt(i).maximum);
    }
    EXPECT_EQ(copy->LevelAt(1).minimum, 50.0f);

    auto* other = new GLodNode(&app);
    roots.emplace_back(other);
    other->SetLevelCount(1);
    other->SetLevel(0, new GNode(&app), 0, 999);
    copy->MergeFrom(other);
    ASSERT_EQ(copy->LevelCount(), 1);
    EXPECT_EQ(copy->LevelAt(0).maximum, 999.0f);
    EXPECT_EQ(copy->LevelAt(0).node->parent, copy);
    EXPECT_NE(copy->LevelAt(0).node, other->LevelAt(0).node);
    // Deleting the original leaves the copies whole (AddressSanitizer watches).
    roots.erase(roots.begin());
    copy->currentLevel = 0;
    copy->SetFade(0.5f);
    EXPECT_EQ(copy->CurrentLevelNode(), copy->LevelAt(0).node);
    EXPECT_EQ(copy->LevelAt(0).node->fade, 0.5f);
}

}  // namespace
