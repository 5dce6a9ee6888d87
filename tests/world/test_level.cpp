#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "WorldFileFixture.h"
#include "WorldFixture.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KMarkerWriter.h"
#include "kdata/KMeshWriter.h"
#include "core/GMathUtil.h"
#include "render/GRend.h"
#include "sys/SysMessageBox.h"
#include "world/GCheckpoint.h"
#include "world/GHelperBox.h"
#include "world/GOccluders.h"
#include "world/GTriggerZone.h"
#include "world/mesh/GMesh.h"

namespace {

using kdata::KLevel;
using kdata::KLevelHelper;

// Records every report and answers 0 at the report numbered `abortAt` (from 0), 1 otherwise.
class RecordingProgress : public GLevelProgress {
public:
    int Progress(const char* text, float fraction) override
    {
        reports.emplace_back(text, fraction);
        return static_cast<int>(reports.size()) - 1 == abortAt ? 0 : 1;
    }
    std::vector<std::pair<std::string, float>> reports;
    int abortAt = -1;
};

kdata::KChunk Checkpoint(int32_t group)
{
    kdata::KCheckpointDesc desc;
    desc.group = group;
    return kdata::BytesChunk(kObjCheckpoint, kdata::CheckpointPayload(desc));
}

std::array<float, 12> Turned(float x, float y, float z)
{
    // A quarter turn about z.
    return {0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, x, y, z};
}

class LevelTest : public WorldFileTest {
protected:
    void SetUp() override
    {
        WorldFileTest::SetUp();
        WriteLibrary("demo.g", kdata::DemoObjectLibrary());
    }
    void WriteLevel(const std::string& name, const KLevel& level)
    {
        ASSERT_TRUE(kdata::WriteBytes((levels / (name + ".hi")).string(), kdata::BuildLevel(level)));
    }
    int Load(const std::string& name)
    {
        world->OpenLibraries();
        world->CreateGlobalLight();
        world->SetProgress(&progress);
        return world->LoadLevel(name.c_str());
    }
    std::vector<GNode*> RootNodes() const
    {
        std::vector<GNode*> nodes;
        GWorld::ForEach(world->Roots(), [&nodes](GNode* n) { nodes.push_back(n); });
        return nodes;
    }
    // Every node below the level root that is not a grouping node.
    static void Placed(GNode* node, std::vector<GNode*>& out)
    {
        if (!(node->flags & kNodeGroup)) {
            out.push_back(node);
            return;
        }
        for (GNode* c = node->FirstChild(); c; c = node->NextChild(c)) Placed(c, out);
    }
    GNode* PlacedNamed(const char* name)
    {
        std::vector<GNode*> placed;
        if (world->levelRoot) Placed(world->levelRoot, placed);
        for (GNode* n : placed)
            if (n->Name() && std::string(n->Name()) == name) return n;
        return nullptr;
    }

    RecordingProgress progress;
};

TEST_F(LevelTest, DemoLevelPlacesObjectsHelpersAndTheGlobalLight)
{
    kdata::WriteDemoWorld(levels.string(), nullptr);
    // The demo level with one object more, which no library holds.
    KLevel withMissing = kdata::DemoLevel();
    withMissing.objects.push_back({kdata::kDemoMissingObject, kdata::IdentityPlacement(5.0f, 5.0f, 0.0f), 0});
    WriteLevel(kdata::kDemoLevelName, withMissing);
    ASSERT_EQ(Load(kdata::kDemoLevelName), 1);

    // Terrain, global light and level root are the roots.
    EXPECT_EQ(RootNodes().size(), 3u);
    ASSERT_NE(world->levelRoot, nullptr);
    EXPECT_TRUE(GWorld::InList(world->Roots(), world->levelRoot));

    // "rock1" and "rock 2" both place the library's rock and keep their names.
    for (const char* name : {"rock1", "rock 2", "tree3", "beacon", "shelter"}) {
        GNode* node = PlacedNamed(name);
        ASSERT_NE(node, nullptr) << name;
        EXPECT_NE(node->GetObject(), nullptr) << name;
    }
    EXPECT_FLOAT_EQ(PlacedNamed("rock 2")->world.t.y, 60.0f);
    EXPECT_EQ(PlacedNamed("rock 2")->materialSet, 1);

    // The terrain is the demo's mesh with its collision triangles and a body: it collides.
    GNode* terrain = nullptr;
    for (GNode* n : RootNodes())
        if (n->GetObject() && n->GetObject()->IsKindOf(kObjMesh)) terrain = n;
    ASSERT_NE(terrain, nullptr);
    EXPECT_NE(terrain->flags & kNodeCollisionFromFile, 0u);
    EXPECT_NE(terrain->flags & kNodeCollidable, 0u);
    // It is split into patches that its part tree culls one by one.
    const auto* terrainMesh = static_cast<GMesh*>(terrain->GetObject());
    EXPECT_EQ(terrainMesh->patchCount, 25);
    EXPECT_NE(terrainMesh->meshFlags & kMeshPartTree, 0);

    // The missing crate: a placeholder with its name and placement, radius 1.
    GNode* crate = PlacedNamed(kdata::kDemoMissingObject);
    ASSERT_NE(crate, nullptr);
    auto* missing = dynamic_cast<GMissingObject*>(crate->GetObject());
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->name, kdata::kDemoMissingObject);
    EXPECT_FLOAT_EQ(missing->placement.t.x, 5.0f);
    EXPECT_FLOAT_EQ(crate->world.t.x, 5.0f);
    EXPECT_TRUE(WarningsHave("Cannot load object crate"));

    // Checkpoints of group 0 and start positions of group 1 are in their lists after placing.
    int checkpoints = 0, starts = 0;
    for (GCheckpoint* c = world->context.checkpointLists[0]; c; c = c->next) ++checkpoints;
    for (GCheckpoint* c = world->context.checkpointLists[1]; c; c = c->next) ++starts;
    EXPECT_EQ(checkpoints, kdata::kDemoLapCheckpoints);
    EXPECT_EQ(starts, kdata::kDemoStartPositions);
    EXPECT_NE(world->context.boxVolumes, nullptr);

    // The wall's window became its hole; the blockhouse and the gate's zone are in their lists.
    GQuadOccluder* wall = world->context.quadOccluders;
    ASSERT_NE(wall, nullptr);
    if (wall->owner) wall = wall->owner;
    ASSERT_NE(wall->firstHoleOccluder, nullptr);
    EXPECT_EQ(wall->firstHoleOccluder->owner, wall);
    EXPECT_FLOAT_EQ(wall->worldCorners[1].x, 70.0f);
    ASSERT_NE(world->context.boxOccluders, nullptr);
    EXPECT_FLOAT_EQ(world->context.boxOccluders->worldCorners[6].y, 76.0f);
    // What the occluders stand for is seen: the wall's stones and the building's walls.
    for (const char* name : {"wall stones", "blockhouse walls"}) {
        GNode* seen = world->levelRoot->FindByName(name);
        ASSERT_NE(seen, nullptr) << name;
        ASSERT_NE(seen->GetObject(), nullptr) << name;
        EXPECT_TRUE(seen->GetObject()->IsKindOf(kObjMesh)) << name;
    }
    EXPECT_FLOAT_EQ(world->levelRoot->FindByName("wall stones")->world.t.y, 40.0f);
    ASSERT_NE(world->context.triggerZones, nullptr);
    EXPECT_EQ(world->context.triggerZones->entries.size(), 1u);
    EXPECT_TRUE(world->context.triggerZones->Inside({0.0f, 100.0f, 0.0f}, 2.0f));

    // The light direction, normalised, is the global light's third row; the ambient is kept.
    const kdata::KLevel written = kdata::DemoLevel();
    const auto& d = written.lightDirection;
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    ASSERT_NE(world->globalLight, nullptr);
    EXPECT_NEAR(world->globalLight->local.R.m[6], d[0] / length, 1e-6f);
    EXPECT_NEAR(world->globalLight->local.R.m[8], d[2] / length, 1e-6f);
    EXPECT_FLOAT_EQ(world->context.ambient[2], written.ambient[2]);

    // The motion file beside the hierarchy file goes to the rigid-body world.
    ASSERT_EQ(motionFiles.size(), 1u);
    EXPECT_EQ(motionFiles[0].substr(motionFiles[0].size() - 8), "/demo.mv");
    EXPECT_EQ(world->HierarchyPath().substr(world->HierarchyPath().size() - 7), "demo.hi");

    // The reports, in order.
    std::vector<std::string> texts;
    for (const auto& r : progress.reports) texts.push_back(r.first);
    const std::vector<std::string> expected = {
        "Loading level...",   "Loading terrain physic ... ", "Loading terrain ...",
        "Loading object: rock1 ...", "Loading object: tree1 ...", "Loading object: beacon ...",
        "Loading object: shelter ...", "Loading object: wall ...", "Loading object: blockhouse ...",
        "Loading object: street lamp ...", "Loading object: yard light ...", "Loading object: warning light ...",
        "Loading object: marker light ...", "Loading object: campfire ...", "Loading object: chimney ...",
        "Loading object: floodlight ...", "Loading object: yard ...", "Loading object: obj_Woodenfence1 ...",
        "Loading object: box1 ...", "Loading object: obj_Hen1 ...", "Loading object: obj_Outhouse1 ...",
        "Loading object: gate ...", "Loading object: vane ...",
        "Initializing helpers...", "Creating hierarchy", "Updating data", "Preparing structures ...",
        "Level loaded"};
    EXPECT_EQ(texts, expected);
    EXPECT_FLOAT_EQ(progress.reports[3].second, 0.6f);
    EXPECT_FLOAT_EQ(progress.reports[4].second, 0.6f + 0.3f * 2 / static_cast<float>(kdata::DemoLevel().objects.size()));

    // The street lamp's node carries the light its lamp gives.
    GNode* lamp = PlacedNamed("street lamp");
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(lamp->FirstChild(), nullptr);
    EXPECT_STREQ(lamp->FirstChild()->Name(), "street lamp_light");
}

TEST_F(LevelTest, HelpersKeepTheirParentsAndCheckpointKindsKeepOnlyTheTranslation)
{
    KLevel level;
    level.terrain = "terrain";
    level.helpers = {
        {"gate", Turned(10, 0, 0), -1, {Checkpoint(0)}},
        {"flag", Turned(1, 1, 0), 0, {kdata::BytesChunk(kObjBoxVolume, kdata::BoxVolumePayload({}))}},
        {"empty", Turned(0, 0, 0), -1, {kdata::NoObjectChunk()}},
        {"orphan", Turned(3, 0, 0), 2, {kdata::BytesChunk(0, {})}},     // its parent made no node
        {"later", Turned(4, 0, 0), 7, {kdata::BytesChunk(0, {})}},      // no such helper yet
        {"item", Turned(50, 0, 0), -1, {Checkpoint(5)}},
        {"wreck", Turned(60, 0, 0), -1, {Checkpoint(8)}},
    };
    WriteLevel("helpers", level);
    ASSERT_EQ(Load("helpers"), 1);

    GNode* gate = PlacedNamed("gate");
    ASSERT_NE(gate, nullptr);
    ASSERT_NE(gate->firstChild, nullptr);
    EXPECT_STREQ(gate->firstChild->Name(), "flag");
    EXPECT_EQ(PlacedNamed("flag"), nullptr);   // not at the top
    EXPECT_EQ(PlacedNamed("empty"), nullptr);
    EXPECT_NE(PlacedNamed("orphan"), nullptr);
    EXPECT_NE(PlacedNamed("later"), nullptr);
    EXPECT_TRUE(WarningsHave("helper orphan names parent 2"));
    EXPECT_TRUE(WarningsHave("helper later names parent 7"));

    // Group 5 keeps only its translation; group 8 keeps the turn.
    GNode* item = PlacedNamed("item");
    ASSERT_NE(item, nullptr);
    EXPECT_FLOAT_EQ(item->world.R.m[0], 1.0f);
    EXPECT_FLOAT_EQ(item->world.R.m[1], 0.0f);
    EXPECT_FLOAT_EQ(item->world.t.x, 50.0f);
    GNode* wreck = PlacedNamed("wreck");
    ASSERT_NE(wreck, nullptr);
    EXPECT_FLOAT_EQ(wreck->world.R.m[1], 1.0f);
    EXPECT_EQ(world->context.checkpointLists[5]->node, item);
}

TEST_F(LevelTest, EmptyLevelAndSingleObjectLevel)
{
    KLevel empty;
    empty.version = 200;
    WriteLevel("empty", empty);
    ASSERT_EQ(Load("empty"), 1);
    EXPECT_EQ(world->levelRoot, nullptr);
    EXPECT_EQ(RootNodes().size(), 1u);   // the global light alone
    EXPECT_EQ(motionFiles.size(), 1u);

    KLevel one;
    one.terrain = "terrain";
    one.objects = {{"rock7", kdata::IdentityPlacement(1, 2, 3), 0}};
    WriteLevel("one", one);
    MakeWorld();
    progress.reports.clear();
    ASSERT_EQ(Load("one"), 1);
    ASSERT_NE(world->levelRoot, nullptr);
    EXPECT_STREQ(world->levelRoot->Name(), "rock7");   // a single node is the level root itself
    bool reported = false;
    for (const auto& r : progress.reports)
        if (r.first == "Loading object: rock7 ...") {
            reported = true;
            EXPECT_FLOAT_EQ(r.second, 0.6f);
        }
    EXPECT_TRUE(reported);
}

TEST_F(LevelTest, ThreeCoincidentNodesGiveTheSixteenDeepChain)
{
    std::vector<GNode*> nodes;
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(new GNode(&world->context));
        nodes[i]->SetLocalMatrix(WorldFixture::Translation(5, 5, 5));
    }
    GNode* root = world->BuildHierarchy(16, world->MakeList(nodes));
    ASSERT_NE(root, nullptr);
    GNode* group = root;
    for (int depth = 16; depth > 0; --depth) {
        ASSERT_TRUE(group->flags & kNodeGroup);
        ASSERT_NE(group->firstChild, nullptr);
        ASSERT_EQ(group->firstChild->NextSibling(), nullptr) << "depth " << depth;
        group = group->firstChild;
    }
    int children = 0;
    for (GNode* c = group->firstChild; c; c = c->NextSibling()) {
        EXPECT_FALSE(c->flags & kNodeGroup);
        ++children;
    }
    EXPECT_EQ(children, 3);
    delete root;
}

TEST_F(LevelTest, AbortAtEveryReportLeavesOnlyWhatTheLoadKeeps)
{
    kdata::WriteDemoWorld(levels.string(), nullptr);
    const int reports = 12;
    for (int abortAt = 0; abortAt < reports; ++abortAt) {
        SCOPED_TRACE(abortAt);
        MakeWorld();
        progress.reports.clear();
        progress.abortAt = abortAt;
        const int result = Load(kdata::kDemoLevelName);
        ASSERT_GT(static_cast<int>(progress.reports.size()), abortAt);
        const std::string text = progress.reports[abortAt].first;
        // "Creating hierarchy" cannot stop the load.
        EXPECT_EQ(result, text == "Creating hierarchy" ? 1 : 0) << text;
        if (text == "Creating hierarchy") continue;
        EXPECT_EQ(static_cast<int>(progress.reports.size()), abortAt + 1);
        const bool rootKept = text == "Updating data" || text == "Preparing structures ..." || text == "Level loaded";
        EXPECT_EQ(world->levelRoot != nullptr, rootKept) << text;
        // Terrain (once it was made), global light and a kept level root are the only roots.
        const size_t terrain = abortAt >= 2 ? 1 : 0;
        EXPECT_EQ(RootNodes().size(), 1 + terrain + (rootKept ? 1 : 0)) << text;
    }
}

TEST_F(LevelTest, OversizedObjectAsksTheUser)
{
    kdata::KObjectLibrary library;
    library.entries.push_back(kdata::SingleObjectEntry("mountain", {kdata::BytesChunk(0, {})}, 6000.0f));
    WriteLibrary("mountain.g", library);
    KLevel level;
    level.terrain = "terrain";
    level.objects = {{"mountain", kdata::IdentityPlacement(), 0}};
    WriteLevel("big", level);
    std::vector<std::string> boxes;
    sys::SetMessageBoxSink([&boxes](const sys::MessageBoxRequest& r) {
        boxes.push_back(r.title + ": " + r.text);
        return sys::kIdOk;
    });
    EXPECT_EQ(Load("big"), 1);
    sys::SetMessageBoxSink(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("Error: Object mountain has bad scale its radius is equel to 6000", 0), 0u);
}

// Damaged level files: the load answers 0 with a warning and nothing crashes or leaks.
TEST_F(LevelTest, DamagedLevelsAreRefused)
{
    KLevel level = kdata::DemoLevel();
    // Every byte of the file is flipped in turn: of the race track's many helpers, six show all
    // a damaged file can do to them.
    level.helpers.erase(level.helpers.begin() + 6,
                        level.helpers.begin() + static_cast<long>(kdata::DemoTrackPoints().size()));
    level.helpers[1].parent = 0;
    const std::vector<uint8_t> good = kdata::BuildLevel(level);
    // The level is loaded thousands of times below, and what damage it takes is in its own file:
    // its two ground meshes, the valley and the yard, are a rock's small mesh in the library here,
    // for the collision tables of the large ones take most of a load to build.
    kdata::KObjectLibrary library = kdata::DemoObjectLibrary();
    int grounds = 0;
    for (kdata::KLibraryEntry& entry : library.entries)
        if (entry.nodes[0].name == "terrain" || entry.nodes[0].name == "yard") {
            entry.slots[0].back() = kdata::BytesChunk(4, kdata::MeshPayload(kdata::DemoRockMesh()));
            ++grounds;
        }
    ASSERT_EQ(grounds, 2);
    WriteLibrary("demo.g", library);
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* warning;
    };
    const uint32_t stringsAt = good[34] | good[35] << 8;
    const std::vector<Case> cases = {
        {"magic", 0, 0x782D7467, "is no hierarchy file"},
        {"version", 10, 301, "hierarchy version 301"},
        {"object count past the file", 26, 100000, "do not fit the file"},
        {"negative helper count", 30, 0xFFFFFFFFu, "do not fit the file"},
        {"string block past the file", 18, 100000, "does not fit the file"},
        {"string block offset past the file", 34, 0x7FFFFFFF, "does not fit the file"},
        {"terrain name missing", stringsAt, 0x78787878, "No object library holds the terrain \"xxxx"},
        {"object name outside the block", 66 + 52, 5000, "lies outside the string block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        kdata::PatchU32(bytes, c.at, c.value);
        ASSERT_TRUE(kdata::WriteBytes((levels / "bad.hi").string(), bytes));
        MakeWorld();
        ClearWarnings();
        const int result = Load("bad");
        EXPECT_TRUE(WarningsHave(c.warning)) << Warnings();
        // A name outside the block drops that object; the rest of the level still loads.
        EXPECT_EQ(result, c.at == 66 + 52 ? 1 : 0);
    }
    // Every prefix of the file, and the file with any one byte set to 0xFF.
    for (size_t length = 0; length < good.size(); length += 3) {
        ASSERT_TRUE(kdata::WriteBytes((levels / "cut.hi").string(),
                                      std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(length))));
        MakeWorld();
        EXPECT_EQ(Load("cut"), 0);   // the string block ends the file
    }
    for (size_t at = 0; at < good.size(); ++at) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = 0xFF;
        ASSERT_TRUE(kdata::WriteBytes((levels / "flip.hi").string(), bytes));
        MakeWorld();
        Load("flip");
        world->Clear();
    }
}

} // namespace

namespace {

class HelperBoxTest : public WorldFixture {};

TEST_F(HelperBoxTest, SolidFacesRepeatTheirColoursAndLeaveTheGameSequenceAlone)
{
    GMissingObject missing(&app);
    EXPECT_EQ(missing.GetType(), kObjMissingObject);
    EXPECT_FALSE(missing.IsKindOf(kObjHelperBox));
    EXPECT_FLOAT_EQ(missing.box.maximum.z, 2.0f);

    SeedRandom(123);
    const int expectedNext = [] {
        uint32_t seed = 123;
        return NextRandom(&seed);
    }();
    missing.DrawHelper(nullptr, nullptr);
    missing.DrawHelper(nullptr, nullptr);
    EXPECT_EQ(Random(), expectedNext);
    ASSERT_EQ(rend.colours.size(), 12u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rend.primitives[i], kPrimQuads);
        EXPECT_EQ(rend.colours[i], rend.colours[i + 6]);
        EXPECT_EQ(rend.colours[i] >> 24, 0xFFu);
    }
    EXPECT_NE(rend.colours[0], rend.colours[1]);

    std::unique_ptr<GObject> copy(missing.Clone());
    GHelperBox wire(&app, 1.0f, 2.0f, 3.0f, 1, 0.0f, 0.0f, 0.0f);
    rend.primitives.clear();
    rend.vertices.clear();
    wire.DrawHelper(nullptr, nullptr);
    ASSERT_EQ(rend.primitives.size(), 1u);
    EXPECT_EQ(rend.primitives[0], kPrimLines);
    EXPECT_EQ(rend.vertices.size(), 24u);
    EXPECT_FLOAT_EQ(rend.vertices[0].z, 3.0f);
}

} // namespace
