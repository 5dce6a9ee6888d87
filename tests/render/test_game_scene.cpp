/*
 * Checks CGameScene against a real GWorld without a renderer: one test writes lighting values into
 * the world and reads them back through the scene, the other builds a small node tree and counts
 * the release calls that reach its meshes.
 */
#include <gtest/gtest.h>

#include "app/CGameScene.h"
#include "race/CLevelDesc.h"
#include "render/image/TextManager.h"
#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GWorld.h"

namespace {

// A mesh-typed object that counts how often it gave up its device buffers.
class BufferedMesh : public GObject {
public:
    explicit BufferedMesh(GWorldContext* app) : GObject(app) {}
    int GetType() const override { return kObjMesh; }
    void ReleaseDeviceResources(GNode*) override { ++released; }
    int released = 0;
};

struct GameSceneTest : ::testing::Test {
    GWorld world;
    TextManager textures;
    CLevelDesc level;
    // Declared last because it is constructed from the three members above, which must exist
    // before it and outlive it.
    CGameScene scene{textures, level, world.context};
};

TEST_F(GameSceneTest, LightingIsTheLevelsAmbientAndGlobalLightDirection)
{
    world.context.ambient[0] = 0.2f;
    world.context.ambient[1] = 0.3f;
    world.context.ambient[2] = 0.4f;
    // Component 0 is not set here, yet the test expects light.x to be 0.
    world.lightDirection[1] = 0.6f;
    world.lightDirection[2] = -0.8f;
    GVector ambient, light;
    scene.GetLighting(ambient, light);
    EXPECT_FLOAT_EQ(ambient.y, 0.3f);
    EXPECT_FLOAT_EQ(ambient.z, 0.4f);
    EXPECT_FLOAT_EQ(light.x, 0.0f);
    EXPECT_FLOAT_EQ(light.y, 0.6f);
    EXPECT_FLOAT_EQ(light.z, -0.8f);
}

// A device reset asks the scene to release; every mesh below every root lets go of its buffers.
TEST_F(GameSceneTest, ReleasingDeviceResourcesReachesEveryMeshOfTheWorld)
{
    auto* top = new BufferedMesh(&world.context);
    auto* below = new BufferedMesh(&world.context);
    auto* root = new GNode(&world.context);
    root->SetObject(top);
    auto* child = new GNode(&world.context);
    child->SetObject(below);
    root->AttachChild(child, 0);
    world.AddRoot(root);
    auto* other = new GNode(&world.context);
    // A second root with no object or children, so the walk also has to cope with an empty node.
    world.AddRoot(other);

    GRendScene& asRenderer = scene;
    asRenderer.ReleaseDeviceResources();
    // Exactly 1 fails both when a mesh is skipped and when it is visited twice.
    EXPECT_EQ(top->released, 1);
    EXPECT_EQ(below->released, 1);
}

} // namespace
