/*
 * Builds mesh records from KMeshDesc descriptions, loads them into GMesh objects and checks both
 * what a good record turns into and how a damaged one is turned away. A description passes through
 * MeshPayload to become bytes, and Load or LoadFrom reads those bytes back. The damage tests patch
 * single fields of a good payload at byte offsets worked out by hand, so those offsets must follow
 * the record layout. Damage to the mesh proper has to leave the mesh empty, while damage to the
 * collision block costs only the collision data.
 */
#include <cstring>
#include <functional>

#include "MeshTest.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

// Overwrites four bytes in place, lowest byte first, so 0x4479C000 is stored as 00 C0 79 44. The
// buffer does not grow: at + 3 must already lie inside it.
void SetU32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetU16(std::vector<uint8_t>& b, size_t at, uint16_t v)
{
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Two triangles of a quad over vertices 0..3, normals up, with colours and both coordinate sets.
KMeshDesc Quad()
{
    KMeshDesc d;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 2}};
    d.normals.assign(4, {0, 0, 1});
    d.colours = {{10, 20, 30}, {0, 0, 255}, {1, 2, 3}, {4, 5, 6}};
    d.uv1 = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // The patch starts at vertex 0, spans 4 vertices and uses material 0. Its one primitive is of
    // type 2, a triangle list, so six indices give two triangles.
    d.patches = {{0, 4, 0, {{2, {0, 1, 2, 2, 1, 3}}}}};
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial("grass")};
    return d;
}

} // namespace

TEST_F(MeshTest, RecordRoundTripsThroughTheWriter)
{
    KMeshDesc d = DemoGroundAndBox(10.0f, 2.0f, "dirt", "crate");
    d.colours.assign(d.positions.size(), {1, 2, 3});
    d.uv2.assign(d.positions.size(), {0.25f, 0.75f});
    // Two sets of two materials each need four entries, so two more are added to the pair for dirt
    // and crate. Entry 3 is then the second material of the second set.
    d.setCount = 2;
    d.materials.push_back(MeshMaterial("dirt2"));
    d.materials.push_back(MeshMaterial("paint", 5, "scratch"));
    std::vector<uint8_t> payload = MeshPayload(d);
    // The record's own box is not taken: the mesh's box is the bounds of its positions.
    const size_t boxAt = 22 + 12 * 2 + 2 * (2 + 4 + 2 + 36) + 12 * 28;
    // The offset skips the 22-byte header, two 12-byte patches, 44 index words (a type and a count
    // before 4 and before 36 indices) and 28 positions of 12 bytes: 22 + 24 + 88 + 336 = 470. Had
    // the loader kept the stored box, the bounds checked below would read 999.
    for (int i = 0; i < 6; ++i) SetU32(payload, boxAt + 4 * i, 0x4479C000);   // 999.0
    int64_t consumed = 0;
    auto* mesh = new GMesh(&app);
    mesh->Retain();
    meshes.push_back(mesh);
    // A failed ASSERT leaves the test at once, which is why the mesh is retained and listed in
    // meshes before this line.
    ASSERT_EQ(LoadFrom(*mesh, payload, &consumed), 1);
    EXPECT_EQ(consumed, static_cast<int64_t>(payload.size()));

    EXPECT_EQ(mesh->patchCount, 2);
    EXPECT_EQ(mesh->vertexCount, 28);
    EXPECT_EQ(mesh->indexCount, 4 + 36);
    EXPECT_EQ(mesh->meshFlags, kMeshNormals | kMeshColours | kMeshUV1 | kMeshUV2 | kMeshCollision);
    // Patch words 0 and 4 now name the first index and the first primitive record.
    EXPECT_EQ(std::vector<uint16_t>(mesh->patches.begin(), mesh->patches.end()),
              (std::vector<uint16_t>{0, 1, 4, 0, 0, 0, 4, 1, 24, 4, 1, 1}));
    ASSERT_EQ(mesh->primitives.size(), 2u);
    EXPECT_EQ(mesh->primitives[1].type, 2);
    EXPECT_EQ(mesh->primitives[1].count, 36);
    // The box's indices run over vertices 4..27, so the lowest is 4 and the range is 27 - 4 + 1 =
    // 24.
    EXPECT_EQ(mesh->primitives[1].minimum, 4);
    EXPECT_EQ(mesh->primitives[1].range, 24);
    EXPECT_EQ(mesh->indices[4], 4);   // the box's first index, relative 0 plus first vertex 4
    EXPECT_EQ(mesh->box.minimum.x, -10.0f);
    EXPECT_EQ(mesh->box.maximum.x, 10.0f);
    EXPECT_EQ(mesh->box.maximum.z, 2.0f);
    EXPECT_EQ(mesh->positions[5].z, d.positions[5][2]);
    EXPECT_EQ(mesh->uv2[1], 0.75f);
    ASSERT_EQ(mesh->materials.size(), 4u);
    EXPECT_EQ(GMaterialDesc::Name(mesh->materials[3].texture2), "scratch");
    EXPECT_EQ(mesh->materials[3].kind, 5);
    EXPECT_EQ(mesh->materials[0].detailScale, 30.0f);
    // The ground's strip of 4 indices yields 2 triangles and the box's list of 36 yields 12.
    // Triangle 2 is therefore the first of the box, and its first vertex sits at 3 * 2.
    EXPECT_EQ(mesh->triangleCount, 14);
    EXPECT_EQ(mesh->triangleFlags[0], 1);
    EXPECT_EQ(mesh->triangleFlags[13], 2);
    EXPECT_EQ(mesh->triangleVertices[3 * 2], 4);
    EXPECT_FLOAT_EQ(mesh->triangleNormals[0].z, 1.0f);
    EXPECT_EQ(mesh->treeSize, static_cast<int32_t>(mesh->tree.size()));
    // A binary tree with 14 leaves has 13 inner nodes, giving 364 + 56 = 420 bytes.
    EXPECT_EQ(mesh->treeSize, 13 * 28 + 14 * 4);   // 13 inner nodes, 14 leaves

    std::unique_ptr<GObject> copy(mesh->Clone());
    auto* empty = static_cast<GMesh*>(copy.get());
    EXPECT_EQ(empty->GetType(), kObjMesh);
    EXPECT_EQ(empty->patchCount + empty->vertexCount + empty->indexCount + empty->setCount, 0);
    EXPECT_TRUE(empty->positions.empty() && empty->materials.empty() && empty->tree.empty());
}

TEST_F(MeshTest, IndexStreamIsDecodedPerPatch)
{
    // Two patches of three triangle lists each: 30 words, 6 records and 18 indices.
    KMeshDesc d;
    // The second patch starts at vertex 100 and spans 6, so positions up to 105 must exist for its
    // indices to be accepted.
    d.positions.assign(110, {0, 0, 0});
    for (int p = 0; p < 2; ++p) {
        KMeshPatch patch{static_cast<uint16_t>(p == 0 ? 0 : 100), 6, 0, {}};
        // Each list holds k, 5, k + 1. For k = 2 in the second patch that becomes 102, 105, 103:
        // lowest 102, range 4.
        for (int k = 0; k < 3; ++k) patch.primitives.push_back({2, {uint16_t(k), 5, uint16_t(k + 1)}});
        d.patches.push_back(patch);
    }
    GMesh* mesh = Load(MeshPayload(d));
    EXPECT_EQ(mesh->primitives.size(), 6u);
    EXPECT_EQ(mesh->indexCount, 18);
    // First vertex 100 turns a stored 5 into 105; the records hold the turned lowest and range.
    EXPECT_EQ(mesh->indices[9 + 1], 105);
    EXPECT_EQ(mesh->primitives[3].minimum, 100);
    EXPECT_EQ(mesh->primitives[3].range, 6);
    EXPECT_EQ(mesh->primitives[5].minimum, 102);
    EXPECT_EQ(mesh->primitives[5].range, 4);
}

TEST_F(MeshTest, VertexColoursAreKeptInReverseOrder)
{
    const std::vector<uint8_t> payload = MeshPayload(Quad());
    // The renderer's setting decides at load whether colours are kept as floats or bytes, so it
    // has to be configured before Load.
    rend.Configure(1);
    GMesh* floats = Load(payload);
    ASSERT_EQ(floats->colourFloats.size(), 12u);
    EXPECT_TRUE(floats->colourBytes.empty());
    EXPECT_FLOAT_EQ(floats->colourFloats[0], 30 / 255.0f);
    EXPECT_FLOAT_EQ(floats->colourFloats[1], 20 / 255.0f);
    EXPECT_FLOAT_EQ(floats->colourFloats[2], 10 / 255.0f);
    EXPECT_FLOAT_EQ(floats->colourFloats[3], 1.0f);
    // Material colours stay as written with float colours, and are turned for byte colours.
    EXPECT_EQ(floats->materials[0].colours[1][0], 50.0f);

    rend.Configure(0);
    KMeshDesc d = Quad();
    // Marks the first component, so that its move to the third place shows the swap.
    d.materials[0].colours[0][0] = 7.0f;
    GMesh* bytes = Load(MeshPayload(d));
    EXPECT_TRUE(bytes->colourFloats.empty());
    EXPECT_EQ(std::vector<uint8_t>(bytes->colourBytes.begin(), bytes->colourBytes.begin() + 6),
              (std::vector<uint8_t>{30, 20, 10, 255, 0, 0}));
    EXPECT_EQ(bytes->materials[0].colours[0][2], 7.0f);
    EXPECT_EQ(bytes->materials[0].colours[0][0], 255.0f);
}

TEST_F(MeshTest, SetCountsUpToAHundredLoad)
{
    KMeshDesc d = Quad();
    // 100 is the highest count accepted; the damage cases below show 101 being refused.
    d.setCount = 100;
    d.materials.assign(100, MeshMaterial("grass"));
    GMesh* mesh = Load(MeshPayload(d));
    EXPECT_EQ(mesh->materials.size(), 100u);
    EXPECT_EQ(mesh->ChooseSet(nullptr), 0);
}

TEST_F(MeshTest, MaterialsArePreparedAtLoad)
{
    KMeshDesc d = Quad();
    d.materialsPerSet = 3;
    // A kind-5 material without a second texture and a kind-6 one without a texture both fall back
    // to kind 3, each with its own warning.
    d.materials = {MeshMaterial("road", 5), MeshMaterial("", 6), MeshMaterial("rock")};
    d.materials[2].materialFlags = 0x100;   // generate the second set at the detail scale
    d.patches[0].material = 2;
    GMesh* mesh = Load(MeshPayload(d));
    EXPECT_EQ(mesh->materials[0].kind, 3);
    EXPECT_EQ(mesh->materials[1].kind, 3);
    EXPECT_NE(Warnings().find("Lack of second texture for texture road"), std::string::npos);
    EXPECT_NE(Warnings().find("Lack of texture!!"), std::string::npos);
    EXPECT_TRUE(mesh->meshFlags & kMeshGeneratedUV2);
    // Quad has no second coordinate set, so these 8 floats, two per vertex, were generated by
    // scaling the first set by 30.
    ASSERT_EQ(mesh->uv2.size(), 8u);
    EXPECT_EQ(mesh->uv2[2], 30.0f);   // vertex 1: u 1 x 30
    EXPECT_EQ(mesh->uv2[7], 30.0f);

    // Automatic detail: kind-3 materials get scale 0 and planar coordinates from x and y.
    app.mesh.autoMicro = 1;
    app.mesh.autoMicroScale = 0.5f;
    // The switches act during loading, so a fresh mesh is needed. Vertex 3 lies at z = 2, which
    // the planar coordinates ignore.
    GMesh* micro = Load(MeshPayload(Quad()));
    EXPECT_EQ(micro->materials[0].detailScale, 0.0f);
    EXPECT_EQ(micro->uv2[6], 0.5f);   // vertex 3 at (1, 1): 1 x 0.5
    EXPECT_EQ(micro->uv2[7], 0.5f);
}

TEST_F(MeshTest, ObsoleteSubtreeIsRefusedWithAMessage)
{
    KMeshDesc d = Quad();
    d.extraFlags = kMeshObsoleteTree;
    GMesh* mesh = Load(MeshPayload(d), 0);
    EXPECT_NE(Warnings().find("E_SUBTREE no longer suported"), std::string::npos);
    EXPECT_EQ(boxes, std::vector<std::string>{"ERROR: E_SUBTREE no longer suported"});
    EXPECT_TRUE(mesh->positions.empty());
}

// Each damaged record is refused with its warning and leaves an empty mesh.
TEST_F(MeshTest, DamagedRecordsAreRefused)
{
    const KMeshDesc demo = DemoGroundAndBox();
    const std::vector<uint8_t> good = MeshPayload(demo);
    const size_t words = 22 + 12 * 2;   // the index stream
    // Offsets 0, 4, 8, 12 and 18 hold the counts of patches, index words, vertices, materials and
    // sets. Range checks come first, so 60000 materials pass the header and fail only against the
    // chunk's length. Cutting at 600 lands in the normals, which run from 494 to 830 after the
    // box. From words on come the first primitive's type, count and indices, two bytes each.
    const DamageCase cases[] = {
        {"negative patch count", [](auto& b) { SetU32(b, 0, 0xFFFFFFFF); }, "header counts"},
        {"too many vertices", [](auto& b) { SetU32(b, 8, 65537); }, "header counts"},
        {"negative material count", [](auto& b) { SetU32(b, 12, 0xFFFFFFFD); }, "header counts"},
        {"no sets", [](auto& b) { SetU32(b, 18, 0); }, "header counts"},
        {"101 sets", [](auto& b) { SetU32(b, 18, 101); }, "header counts"},
        {"index words beyond the chunk", [](auto& b) { SetU32(b, 4, 0x7FFFFFFF); }, "ends inside the index stream"},
        {"materials beyond the chunk", [](auto& b) { SetU32(b, 12, 60000); }, "ends inside the materials"},
        {"cut short", [](auto& b) { b.resize(600); }, "ends inside the normals"},
        {"header only", [](auto& b) { b.resize(10); }, "mesh header"},
        {"patch beyond the vertices", [](auto& b) { SetU32(b, 8, 20); }, "patch 1 uses vertices 4..27 of 20"},
        {"index naming no vertex", [=](auto& b) { SetU16(b, words + 2 * 2, 40); }, "index 40 names no vertex"},
        {"unknown primitive", [=](auto& b) { SetU16(b, words, 9); }, "primitive type 9"},
        {"primitive past the words", [=](auto& b) { SetU16(b, words + 2, 500); }, "Mesh strips"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        GMesh* mesh = LoadDamaged(good, c, 0);
        EXPECT_EQ(mesh->vertexCount, 0);
        EXPECT_TRUE(mesh->positions.empty() && mesh->indices.empty() && mesh->materials.empty());
        EXPECT_TRUE(mesh->BoxEmpty());
    }
}

// A damaged collision block is dropped with a warning; the mesh itself still loads.
TEST_F(MeshTest, DamagedCollisionBlocksAreDropped)
{
    KMeshDesc d = Quad();
    d.withCollision = true;
    d.collision.triangles = {{0, 1, 2}, {2, 1, 3}};
    const std::vector<uint8_t> good = MeshPayload(d);
    // The collision block closes the payload, so its start is found by counting back from the end.
    const size_t head = good.size() - MeshCollisionBlock(d.positions, d.collision).size();
    // Behind the 2080-byte head come 2 + 24 bytes of other triangle data, then the vertex numbers:
    // 2 triangles of 3 words, hence the 12 bytes before the tree.
    const size_t verts = head + 2080 + 2 + 24;
    const size_t tree = verts + 12;
    // A chain of 70 inner nodes, each with a leaf as second child: deeper than any real tree.
    std::vector<uint8_t> deep;
    for (int i = 0; i < 70; ++i) {
        // The offset to the second child counts from the end of the node's 28 bytes and so equals
        // the size of the first child's subtree. All leaves follow the chain: node 69 skips one
        // leaf, 4 bytes, and node 0 skips 69 nodes and 70 leaves, 2212 bytes, to reach the last
        // leaf.
        PutU32(deep, 28 * (69 - i) + 4 * (70 - i));
        for (int k = 0; k < 6; ++k) PutU32(deep, 0);
    }
    // The top bit marks a leaf and the rest is its triangle number, so these 71 leaves all name
    // triangle 0, which exists. Only the depth is left to object to.
    for (int i = 0; i < 71; ++i) PutU32(deep, 0x80000000u);

    const DamageCase cases[] = {
        {"triangles beyond the chunk", [=](auto& b) { SetU32(b, head + 4, 0x7FFFFFFF); }, "cut short"},
        {"negative tree size", [=](auto& b) { SetU32(b, head, 0xFFFFFFF0); }, "tree of -16 bytes"},
        {"head cut short", [=](auto& b) { b.resize(head + 100); }, "cut short"},
        {"triangle naming no vertex", [=](auto& b) { SetU16(b, verts + 2, 4); }, "names vertex 4 of 4"},
        {"leaf naming no triangle", [=](auto& b) { SetU32(b, tree + 28, 0x80000002u); }, "names triangle 2 of 2"},
        {"second child outside", [=](auto& b) { SetU32(b, tree, 4000); }, "runs outside"},
        {"tree too deep",
         [=](auto& b) {
             // The tree is the last part of the block, so it can be cut off and replaced; the size
             // in the head must then match the new tree.
             b.resize(tree);
             b.insert(b.end(), deep.begin(), deep.end());
             SetU32(b, head, static_cast<uint32_t>(deep.size()));
         },
         "too deep"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        GMesh* mesh = LoadDamaged(good, c, 1);
        EXPECT_FALSE(mesh->HasCollision());
        EXPECT_TRUE(mesh->tree.empty() && mesh->triangleVertices.empty());
        EXPECT_EQ(mesh->vertexCount, 4);
    }
    // The undamaged record must load without a warning, which shows that the drops above came from
    // the edits. Text left by the last case would spoil that check.
    ClearWarnings();
    GMesh* sound = Load(good);
    EXPECT_TRUE(sound->HasCollision());
    EXPECT_EQ(sound->treeSize, 28 + 8);
    EXPECT_EQ(Warnings(), "");
}
