// Materials and the per-frame queues: registration, queueing, sorting, the depth lists, the
// light factors and the particles the base draws itself.
#include <cmath>
#include <cstring>

#include "RecordingRend.h"

namespace {

struct Desc {
    uint8_t bytes[kRendMaterialDescSize] = {};
    Desc(int texture, int kind, int subKey = 0, int id = 0)
    {
        Put(kRendMaterialTextureOffset, texture);
        Put(kRendMaterialSubKeyOffset, subKey);
        Put(kRendMaterialIdOffset, id);
        Put(kRendMaterialKindOffset, kind);
    }
    void Put(int offset, int32_t value) { std::memcpy(bytes + offset, &value, 4); }
};

// Patch descriptors naming the given material slots.
std::vector<uint8_t> Patches(std::initializer_list<int> slots)
{
    std::vector<uint8_t> bytes;
    for (const int slot : slots) {
        uint8_t d[GRendPatchDesc::kSize] = {};
        d[10] = static_cast<uint8_t>(slot);
        d[11] = static_cast<uint8_t>(slot >> 8);
        bytes.insert(bytes.end(), d, d + sizeof d);
    }
    return bytes;
}

// The indices of the patches queued under a material, newest first.
std::vector<int> PatchList(RecordingRend& rend, int material)
{
    std::vector<int> list;
    for (int i = rend.Material(material).patchHead; i >= 0; i = rend.Patch(i).next)
        list.push_back(i);
    return list;
}

const GRendNode kNode{1, 0x40, 0x77};

} // namespace

TEST(RendMaterials, RegistrationFindsEqualDescriptions)
{
    RecordingRend rend;
    const int plain = rend.RegisterMaterial(Desc(5, 3).bytes);
    EXPECT_EQ(plain, 0);
    EXPECT_EQ(rend.RegisterMaterial(Desc(5, 3).bytes), plain);
    Desc recoloured(5, 3);
    recoloured.Put(0, 0x3F800000);   // a colour the renderer does not compare
    EXPECT_EQ(rend.RegisterMaterial(recoloured.bytes), plain);

    struct Case {
        const char* name;
        Desc a, b;
        bool same;
    } cases[] = {
        {"kind 6 by second texture", Desc(5, 6, 1), Desc(5, 6, 2), false},
        {"kind 23 not by second texture", Desc(5, 23, 1), Desc(5, 23, 2), true},
        {"id", Desc(6, 3, 0, 1), Desc(6, 3, 0, 2), false},
        {"kind", Desc(7, 3), Desc(7, 4), false},
        {"texture", Desc(8, 3), Desc(9, 3), false},
    };
    for (const Case& c : cases) {
        const int a = rend.RegisterMaterial(c.a.bytes);
        const int b = rend.RegisterMaterial(c.b.bytes);
        EXPECT_EQ(a == b, c.same) << c.name;
    }
    const int index = rend.RegisterMaterial(Desc(9, 30, 4, 2).bytes);
    EXPECT_EQ(rend.Material(index).Texture(), 9);
    EXPECT_EQ(rend.Material(index).Kind(), 30);
    EXPECT_EQ(rend.Material(index).SubKey(), 4);
    EXPECT_EQ(rend.Material(index).Id(), 2);
    EXPECT_EQ(rend.Material(index).patchHead, -1);

    const int count = rend.MaterialCount();
    EXPECT_EQ(rend.RegisterMaterial(Desc(1, 33).bytes), -1);
    EXPECT_EQ(rend.RegisterMaterial(nullptr), -1);
    EXPECT_EQ(rend.MaterialCount(), count);
}

TEST(RendQueues, VisiblePatchesFollowTheBitsAndTheRemapTable)
{
    RecordingRend rend;
    const int m0 = rend.RegisterMaterial(Desc(1, 3).bytes);
    const int m1 = rend.RegisterMaterial(Desc(2, 3).bytes);
    const int remap[2] = {m1, m0};   // slot 0 draws with material 1
    const std::vector<uint8_t> descs = Patches({0, 1, 0, 1});
    const GVector positions[1] = {};

    struct Case {
        const char* name;
        const uint32_t* bits;
        std::vector<int> underM0, underM1;   // newest first
    };
    const uint32_t none = 0;
    const uint32_t some = 0b1011;
    const Case cases[] = {
        {"no bits: every patch", nullptr, {3, 1}, {2, 0}},
        {"all bits clear", &none, {}, {}},
        {"bits 0, 1 and 3", &some, {2, 1}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rend.ResetQueues();
        rend.QueueVisiblePatches(2, remap, 4, descs.data(), nullptr, nullptr, positions, nullptr,
                                 nullptr, nullptr, kNode, c.bits);
        EXPECT_EQ(PatchList(rend, m0), c.underM0);
        EXPECT_EQ(PatchList(rend, m1), c.underM1);
    }
    // The records carry the node and its arrays; the newest is the head.
    const GRendPatch& p = rend.Patch(2);
    EXPECT_EQ(p.patch, descs.data() + 3 * GRendPatchDesc::kSize);
    EXPECT_EQ(p.material, m0);
    EXPECT_EQ(p.matrixItem, 1);
    EXPECT_EQ(p.nodeFlags, 0x40u);
    EXPECT_EQ(p.nodeValue, 0x77u);
    EXPECT_EQ(p.positions, positions);
}

TEST(RendQueues, PatchColourComesFromTheModulateColour)
{
    RecordingRend rend;
    const int m = rend.RegisterMaterial(Desc(1, 3).bytes);
    const std::vector<uint8_t> descs = Patches({0});
    uint8_t nodeColours[4] = {};
    const GRendNodeBuffers buffers{-1, nullptr, nodeColours};
    rend.ResetQueues();
    rend.SetModulateColour(0.5f, 2.0f, -1.0f, 1.0f);
    rend.QueueMeshPatches(1, &m, 1, descs.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                          &buffers, GRendNode{3, 1, 2});
    const GRendPatch& p = rend.Patch(0);
    // Stored blue, green, red, alpha; rounded and limited to a byte.
    EXPECT_EQ(p.colour[0], 0);
    EXPECT_EQ(p.colour[1], 255);
    EXPECT_EQ(p.colour[2], 128);
    EXPECT_EQ(p.colour[3], 255);
    EXPECT_EQ(p.nodeColours, nodeColours);
    EXPECT_EQ(p.matrixItem, 3);
}

TEST(RendQueues, MaterialSlotsOutsideTheTableNeverIndexPastIt)
{
    RecordingRend rend;
    const int m0 = rend.RegisterMaterial(Desc(1, 3).bytes);
    const int m1 = rend.RegisterMaterial(Desc(2, 3).bytes);
    const int remap[1] = {m1};
    const std::vector<uint8_t> slot5 = Patches({5});
    const std::vector<uint8_t> slot1 = Patches({1});

    // Mesh patches of special objects fall back to slot 0.
    rend.ResetQueues();
    rend.QueueMeshPatches(1, remap, 1, slot5.data(), nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, kNode);
    EXPECT_EQ(PatchList(rend, m1), (std::vector<int>{0}));
    // Without a table every slot counts as slot 0, which is material 0 itself.
    rend.ResetQueues();
    rend.QueueMeshPatches(0, nullptr, 1, slot1.data(), nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, kNode);
    EXPECT_EQ(PatchList(rend, m0), (std::vector<int>{0}));
    // Visible patches beyond the table, and materials never registered, are not queued.
    rend.ResetQueues();
    EXPECT_TRUE(PatchList(rend, m0).empty());
    rend.QueueVisiblePatches(1, remap, 1, slot5.data(), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, kNode, nullptr);
    const int unknown[1] = {57};
    rend.QueueVisiblePatches(1, unknown, 1, Patches({0}).data(), nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, kNode, nullptr);
    EXPECT_EQ(rend.PatchCount(), 0);
}

TEST(RendQueues, VertexBufferPatchesMarkTheirArrays)
{
    RecordingRend rend;
    const int m = rend.RegisterMaterial(Desc(1, 3).bytes);
    const std::vector<uint8_t> descs = Patches({0, 0});
    rend.ResetQueues();
    rend.QueueVertexBufferPatches(12, 34, 1, &m, 2, descs.data(), nullptr, kNode, nullptr);
    EXPECT_EQ(rend.marked, (std::vector<std::pair<int, int>>{{12, 34}}));
    ASSERT_EQ(rend.VBPatchCount(), 2);
    EXPECT_EQ(rend.Material(m).vbPatchHead, 1);
    EXPECT_EQ(rend.VBPatch(1).next, 0);
    EXPECT_EQ(rend.VBPatch(1).vertexArray, 12);
    EXPECT_EQ(rend.VBPatch(1).indexArray, 34);
    EXPECT_EQ(rend.Material(m).patchHead, -1);
}

TEST(RendQueues, SortingSkipsIdleMaterialsAndOrdersByTextureKindSubKeyId)
{
    RecordingRend rend;
    // Registered out of order; the expected position in the sorted order follows each.
    struct Entry {
        Desc desc;
        int position;   // -1: nothing queued
    } entries[] = {
        {Desc(9, 3), 7},          {Desc(2, 6, 8, 0), 4},   {Desc(2, 6, 1, 9), 3},
        {Desc(2, 3, 0, 5), 2},    {Desc(2, 3, 0, 1), 1},   {Desc(1, 3), -1},
        {Desc(0, 24, 9, 0), 0},   {Desc(0, 24, 3, 1), -1}, {Desc(2, 8, 7, 0), 5},
        {Desc(2, 8, 1, 3), 6},   // kind 8 ignores the second texture: the id decides
    };
    rend.ResetQueues();
    const std::vector<uint8_t> descs = Patches({0});
    std::vector<int> indices;
    for (const Entry& e : entries) {
        const int m = rend.RegisterMaterial(e.desc.bytes);
        indices.push_back(m);
        if (e.position >= 0)
            rend.QueueMeshPatches(1, &m, 1, descs.data(), nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, kNode);
    }
    rend.SortMaterials();
    ASSERT_EQ(rend.SortedMaterialCount(), 8);
    for (size_t i = 0; i < indices.size(); ++i) {
        if (entries[i].position < 0) continue;
        EXPECT_EQ(rend.SortedMaterial(entries[i].position), &rend.Material(indices[i])) << i;
    }
}

TEST(RendQueues, BlendedKindsGoToTheirDepthListsAndSortFarthestFirst)
{
    RecordingRend rend;
    const int opaque = rend.RegisterMaterial(Desc(1, 3).bytes);
    const int glass = rend.RegisterMaterial(Desc(2, 4).bytes);
    const int glow = rend.RegisterMaterial(Desc(3, 10).bytes);
    rend.ResetQueues();
    rend.PushMatrix(Translation34(0, 0, -5), 0);
    const int near = rend.StoreMatrix();
    rend.PushMatrix(Translation34(0, 0, -15), 0);   // composed: z -20
    const int far = rend.StoreMatrix();

    const std::vector<uint8_t> descs = Patches({0});
    auto queue = [&](int material, int item) {
        rend.QueueMeshPatches(1, &material, 1, descs.data(), nullptr, nullptr, nullptr, nullptr,
                              nullptr, nullptr, GRendNode{item, 0, 0});
    };
    queue(opaque, near);   // patch 0
    queue(glass, near);    // patch 1
    queue(glow, far);      // patch 2
    rend.QueueVertexBufferPatches(0, 0, 1, &glass, 1, descs.data(), nullptr,
                                  GRendNode{far, 0, 0}, nullptr);   // VB patch 0
    const float white[4] = {1, 1, 1, 1};
    rend.QueueParticle(glass, white, 3, 1, GVector{0, 0, -10}, GVector{0, 0, 0}, 0, 1);
    rend.QueueParticle(glass, white, 6, 1, GVector{0, 0, -30}, GVector{0, 0, 0}, 0, 1);
    rend.QueueParticle(glass, white, 0, 1, GVector{0, 0, -40}, GVector{0, 0, 0}, 0, 1);

    rend.SortMaterials();
    rend.CollectBlendedPatches();
    rend.CollectParticles();

    rend.SortByDepth(0);
    ASSERT_EQ(rend.SortedDepthCount(), 3);
    EXPECT_EQ(rend.SortedDepth(0)->code, kRendVBPatchCode + 0);   // z -20
    EXPECT_EQ(rend.SortedDepth(1)->code, ~0);                     // particle 0 at z -10
    EXPECT_EQ(rend.SortedDepth(2)->code, 1);                      // z -5
    EXPECT_FLOAT_EQ(rend.SortedDepth(2)->depth, -5);

    rend.SortByDepth(1);
    ASSERT_EQ(rend.SortedDepthCount(), 2);
    EXPECT_EQ(rend.SortedDepth(0)->code, ~1);   // style 6 at z -30
    EXPECT_EQ(rend.SortedDepth(1)->code, 2);    // kind 10 at z -20
}

TEST(RendQueues, ParticleKeysAreLimitedPerView)
{
    RecordingRend rend;
    std::vector<int> materials;
    for (int i = 0; i < 60; ++i) materials.push_back(rend.RegisterMaterial(Desc(i, 3).bytes));
    rend.ResetQueues();
    const float white[4] = {1, 1, 1, 1};
    const GVector o{0, 0, 0};
    for (int i = 0; i < kRendParticleKeys; ++i)
        rend.QueueParticle(materials[i / 2], white, i % 2, 1, o, o, 0, 1);
    EXPECT_EQ(rend.ParticleKeyCount(), kRendParticleKeys);
    rend.QueueParticle(materials[55], white, 0, 1, o, o, 0, 1);   // a 101st key: refused
    rend.QueueParticle(materials[3], white, 1, 1, o, o, 0, 1);    // an existing key: accepted
    rend.QueueParticle(materials[3], white, 9, 1, o, o, 0, 1);    // no such style
    EXPECT_EQ(rend.ParticleKeyCount(), kRendParticleKeys);
    EXPECT_EQ(rend.ParticleCount(), kRendParticleKeys + 1);
    const GRendParticleKey& key = rend.ParticleKey(7);
    EXPECT_EQ(rend.Particle(key.head).key, 7);
    EXPECT_EQ(rend.Particle(rend.Particle(key.head).next).key, 7);

    // A new view starts with no keys and reuses the blocks it has.
    rend.ResetQueues();
    EXPECT_EQ(rend.ParticleKeyCount(), 0);
    EXPECT_EQ(rend.ParticleCount(), 0);
}

TEST(RendLight, FactorsShadeTheCornersTowardTheLight)
{
    RecordingRend rend;
    FakeScene scene;
    scene.ambient = GVector{0.5f, 0.5f, 0.0f};   // amb = 0.3
    scene.light = GVector{0, 0, 1};              // world up ...
    rend.SetScene(&scene);
    GRendView view{};
    // ... which this camera sees as its x axis: world z is row 2 of the rotation.
    view.camera.R.SetIdentity();
    view.camera.R.m[6] = 1, view.camera.R.m[8] = 0;
    rend.ComputeLightFactors(view);
    EXPECT_FLOAT_EQ(rend.LightFactor(0), 1.0f);   // (1, 1): s = 1
    EXPECT_FLOAT_EQ(rend.LightFactor(1), 0.3f);   // (-1, 1): s clamped to 0
    EXPECT_FLOAT_EQ(rend.LightFactor(2), 0.3f);
    EXPECT_FLOAT_EQ(rend.LightFactor(3), 1.0f);
}

TEST(RendParticles, StylesEmitTheirQuadsInOrderAndBatchesOfTen)
{
    RecordingRend rend;
    FakeScene scene;
    rend.SetScene(&scene);
    const int additive = rend.RegisterMaterial(Desc(40, 8).bytes);
    const int smoke = rend.RegisterMaterial(Desc(41, 8).bytes);
    rend.ResetQueues();
    rend.PushMatrix(Translation34(0, 0, 1), 0);
    rend.SelectMatrix(rend.StoreMatrix());
    rend.calls.clear();

    const float c[4] = {1.0f, 0.5f, 0.0f, 0.5f};
    const GVector p{10, 20, -5};
    rend.QueueParticle(smoke, c, 1, 2, p, GVector{9, 20, -6}, 0, 1);     // streak
    rend.QueueParticle(additive, c, 0, 1, p, p, 0, 1);                   // square
    rend.QueueParticle(additive, c, 4, 1, p, GVector{10, 16, -5}, 0, 1); // normalised streak
    rend.QueueParticle(smoke, c, 4, 1, p, p, 0, 1);                      // zero length
    rend.QueueParticle(smoke, c, 3, 1, p, p, 0, 1);                      // drawn elsewhere
    for (int i = 0; i < 25; ++i) rend.QueueParticle(smoke, c, 2, 1, p, p, 0, 1);
    const float factors[4] = {0.5f, 1.0f, 0.0f, 1.0f};
    std::copy(factors, factors + 4, rend.lightFactors);
    rend.DrawParticles();

    // Style order 4, 2, 0, 1; keys of a style in table order.
    ASSERT_EQ(rend.prims.size(), 7u);
    const int wantTextures[7] = {1040, 1041, 1041, 1041, 1041, 1040, 1041};
    const size_t wantCounts[7] = {4, 4, 40, 40, 20, 4, 4};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rend.prims[i].type, kPrimQuads);
        EXPECT_EQ(rend.prims[i].announced, 40);
        EXPECT_EQ(rend.prims[i].texture, wantTextures[i]) << i;
        EXPECT_EQ(rend.prims[i].vertices.size(), wantCounts[i]) << i;
    }
    // The camera-space matrix is selected and the blend modes follow the styles.
    EXPECT_EQ(rend.SelectedMatrix(), 0);
    std::vector<std::string> blends;
    for (const std::string& call : rend.calls)
        if (call.rfind("Blend", 0) == 0) blends.push_back(call);
    EXPECT_EQ(blends, (std::vector<std::string>{"Blend 1", "Blend 2", "Blend 1", "Blend 2"}));

    // The quads as x, y, z, alpha, u, v per vertex.
    struct Quad {
        const char* name;
        int prim;
        float v[4][6];
    } quads[] = {
        // direction (0, 4) normalised to about (0, 1): dy = 1
        {"style 4", 0, {{11, 21, -5, 128, 0, 0}, {9, 21, -5, 128, 1, 0},
                        {9, 15, -5, 0, 1, 1}, {11, 15, -5, 0, 0, 1}}},
        // zero length collapses onto the point
        {"style 4 of length 0", 1, {{10, 20, -5, 128, 0, 0}, {10, 20, -5, 128, 1, 0},
                                    {10, 20, -5, 0, 1, 1}, {10, 20, -5, 0, 0, 1}}},
        {"style 0", 5, {{11, 21, -5, 128, 0, 0}, {9, 21, -5, 128, 1, 0},
                        {9, 19, -5, 128, 1, 1}, {11, 19, -5, 128, 0, 1}}},
        // (dx, dy) = ((10 - 9) x 2, 0); the end fades to alpha 0
        {"style 1", 6, {{12, 18, -5, 128, 0, 0}, {12, 22, -5, 128, 1, 0},
                        {7, 22, -6, 0, 1, 1}, {7, 18, -6, 0, 0, 1}}},
    };
    for (const Quad& q : quads) {
        SCOPED_TRACE(q.name);
        for (int i = 0; i < 4; ++i) {
            const RecordingRend::Vtx& got = rend.prims[q.prim].vertices[i];
            EXPECT_NEAR(got.x, q.v[i][0], 1e-3f);
            EXPECT_NEAR(got.y, q.v[i][1], 1e-3f);
            EXPECT_FLOAT_EQ(got.z, q.v[i][2]);
            EXPECT_EQ(got.a, q.v[i][3]);
            EXPECT_FLOAT_EQ(got.u, q.v[i][4]);
            EXPECT_FLOAT_EQ(got.v, q.v[i][5]);
        }
    }
    // Colour bytes are blue, green, red; style 2 lights each corner by its factor.
    const auto& s0 = rend.prims[5].vertices;
    EXPECT_EQ(s0[0].r, 255);
    EXPECT_EQ(s0[0].g, 128);
    EXPECT_EQ(s0[0].b, 0);
    const auto& s2 = rend.prims[2].vertices;
    EXPECT_EQ(s2[0].r, 128);
    EXPECT_EQ(s2[0].g, 64);
    EXPECT_EQ(s2[1].r, 255);
    EXPECT_EQ(s2[2].r, 0);
    EXPECT_EQ(s2[2].a, 128);
}
