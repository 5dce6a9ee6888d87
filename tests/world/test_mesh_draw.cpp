/*
 * Exercises mesh drawing and lighting through a renderer whose queues can be read back. A
 * description is packed into a payload, loaded as a mesh and hung on nodes. Binding resources then
 * fills the mesh's material ids, an ambient or lighting pass writes each node's colours, and
 * drawing queues patches that the tests inspect. Geometry, materials and ids belong to the mesh,
 * while colours, opacity and set number belong to the node, so many cases put two nodes on one
 * mesh. Tests that swap in a local renderer put the fixture's own back at the end.
 */
#include <array>
#include <cmath>

#include "MeshTest.h"
#include "render/RecordingRend.h"
#include "world/CControl.h"
#include "world/GView.h"

using namespace kdata;

namespace {

// Three vertices with normals up, tilted 60 degrees and down; one patch over them. Materials
// in `sets` sets of one each, textures "t0", "t1"...
KMeshDesc Tri(int sets = 1, int kind = 3)
{
    KMeshDesc d;
    // sin 60, so the tilted normal (0.866, 0, 0.5) has unit length and its z of 0.5 is the cosine
    // against a light along +z.
    const float s = std::sqrt(3.0f) / 2.0f;
    d.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    d.normals = {{0, 0, 1}, {s, 0, 0.5f}, {0, 0, -1}};
    d.patches = {{0, 3, 0, {{2, {0, 1, 2}}}}};
    d.materialsPerSet = 1;
    d.setCount = sets;
    for (int i = 0; i < sets; ++i) {
        d.materials.push_back(MeshMaterial(std::string("t").append(std::to_string(i)), kind));
        d.materials.back().materialFlags = i;   // tells the sets apart for the renderer
    }
    return d;
}

// Stands in as a node's controller that answers yes to the rigid body type alone; the damage test
// recognises it by address.
class Body : public CControl {
public:
    int IsKindOf(int type) const override { return type == kRigidBody; }
};

} // namespace

TEST_F(MeshTest, NodeSetNumbersWrapIntoTheSets)
{
    GMesh* mesh = Load(MeshPayload(Tri(3)));
    // Pairs of node set number and expected set. With 3 sets the wrap is a floored modulo: -4
    // becomes 2, where the C++ remainder would give -1, and 4 becomes 1.
    const int cases[][2] = {{-1, 2}, {4, 1}, {2, 2}, {-4, 2}, {0, 0}};
    for (const auto& c : cases) {
        GNode* n = NodeWith(mesh, static_cast<int16_t>(c[0]));
        EXPECT_EQ(mesh->ChooseSet(n), c[1]) << "set number " << c[0];
    }
}

TEST_F(MeshTest, NodesWithDifferentSetsQueueTheirOwnMaterials)
{
    GMesh* mesh = Load(MeshPayload(Tri(2)));
    GNode* a = NodeWith(mesh, 0);
    GNode* b = NodeWith(mesh, 1);
    EXPECT_EQ(mesh->Draw(nullptr, a), 0);   // no render data yet: nothing queued
    EXPECT_EQ(rend.PatchCount(), 0);
    // Each node binds the set it names, so two nodes on sets 0 and 1 fill both entries of the
    // mesh's materialIds.
    mesh->BindResources(a);
    mesh->BindResources(b);
    ASSERT_EQ(rend.MaterialCount(), 2);
    EXPECT_EQ(mesh->materialIds, (std::vector<int32_t>{0, 1}));
    mesh->ApplyAmbient(a);
    mesh->ApplyAmbient(b);
    // Empties what was queued before, so the patch counts and indices below belong to these two
    // draws alone.
    rend.ResetQueues();
    b->opacity = 0.5f;
    EXPECT_EQ(mesh->Draw(nullptr, a), 1);
    EXPECT_EQ(mesh->Draw(nullptr, b), 1);
    ASSERT_EQ(rend.PatchCount(), 2);
    EXPECT_EQ(rend.Patch(0).material, 0);
    EXPECT_EQ(rend.Patch(1).material, 1);
    // The colours come from the node's own data while the positions point into the mesh, which is
    // how two nodes share geometry yet differ in lighting.
    EXPECT_EQ(rend.Patch(1).nodeColours, Data(b)->colours.get());
    EXPECT_EQ(rend.Patch(1).positions, mesh->positions.data());
    float opacity;
    // nodeValue carries the bits of a float, so they are copied out rather than converted; a
    // numeric cast would not give back 0.5.
    std::memcpy(&opacity, &rend.Patch(1).nodeValue, sizeof opacity);
    EXPECT_EQ(opacity, 0.5f);
}

TEST_F(MeshTest, AutomaticDetailBindsTheSecondTexture)
{
    GMesh* mesh = Load(MeshPayload(Tri()));
    // Must be set before binding, since that is when the kind 3 material is rewritten in place to
    // kind 5 and given a second texture.
    app.mesh.autoMicro = 1;
    mesh->BindResources(NodeWith(mesh));
    EXPECT_EQ(mesh->materials[0].kind, 5);
    EXPECT_EQ(mesh->materials[0].detailScale, 0.0f);
    EXPECT_EQ(GMaterialDesc::Name(mesh->materials[0].texture2), "micro3");
    EXPECT_EQ(rend.Material(mesh->materialIds[0]).Kind(), 5);
}

TEST_F(MeshTest, RefusedMaterialWarnsOnceAndItsPatchesStayOut)
{
    KMeshDesc d = Tri();
    d.materialsPerSet = 2;
    // The renderer refuses kind 40, which leaves -1 in that material's id slot. The slot stays in
    // place, so the ids of the other materials keep their index.
    d.materials = {MeshMaterial("good"), MeshMaterial("bad", 40)};
    d.patches.push_back({0, 3, 1, {{2, {0, 1, 2}}}});
    d.patches.push_back({0, 3, 7, {{2, {0, 1, 2}}}});   // names no material of the set
    GMesh* mesh = Load(MeshPayload(d));
    GNode* n = NodeWith(mesh);
    mesh->BindResources(n);
    mesh->ApplyAmbient(n);
    EXPECT_EQ(mesh->materialIds[1], -1);
    // Drops whatever binding reported, so the check after the loop covers the three draws only:
    // skipping a patch must not warn again every frame.
    ClearWarnings();
    for (int frame = 0; frame < 3; ++frame) {
        rend.ResetQueues();
        mesh->Draw(nullptr, n);
        // Of the three patches only the first is queued. The second uses the refused material, and
        // the third has index 7 in a set of 2.
        ASSERT_EQ(rend.PatchCount(), 1);
        EXPECT_EQ(rend.Patch(0).material, mesh->materialIds[0]);
    }
    EXPECT_EQ(Warnings(), "");
}

TEST_F(MeshTest, PartMaskIsUsedOnlyWithHierarchyCulling)
{
    KMeshDesc d = Tri();
    d.patches.push_back({0, 3, 0, {{2, {2, 1, 0}}}});
    d.extraFlags = kMeshPartTree;
    GMesh* mesh = Load(MeshPayload(d));
    GNode* n = NodeWith(mesh);
    n->flags |= kNodeBoxValid | kNodeSeen;   // culled in this view's walk, which left the mask
    auto* parts = new GPartTree;
    parts->bitCount = 2;
    parts->patchMask = std::make_unique<uint32_t[]>(1);
    // Bit 1 alone is set, so the mask admits the second patch and leaves out the first.
    parts->patchMask[0] = 0x2;
    n->AddData(parts);
    mesh->BindResources(n);
    mesh->ApplyAmbient(n);
    // The mask stays on the node for both passes. With the switch on, only patch 1 is queued, and
    // its record starts 12 bytes into the patch data; with it off the mask is ignored and both
    // patches are queued from offset 0.
    for (int hi : {1, 0}) {
        switches[kSwitchHi] = static_cast<float>(hi);
        rend.ResetQueues();
        mesh->Draw(nullptr, n);
        EXPECT_EQ(rend.PatchCount(), hi ? 1 : 2);
        EXPECT_EQ(rend.Patch(0).patch, mesh->PatchBytes() + (hi ? 12 : 0));
    }
}

TEST_F(MeshTest, NormalsAreDrawnRedToGreen)
{
    RecordingRend recording;
    app.rend = &recording;
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = NodeWith(mesh);
    recording.PushMatrix(IdentityMatrix34(), 0);
    mesh->DrawHelper(nullptr, n);
    EXPECT_TRUE(recording.prims.empty());   // NORMALS off
    switches[kSwitchNormals] = 1.0f;
    mesh->DrawHelper(nullptr, n);
    ASSERT_EQ(recording.prims.size(), 1u);
    EXPECT_EQ(recording.prims[0].type, kPrimLines);
    // Two vertices for each of the three normals. The count announced up front has to match the
    // number of vertices actually sent, checked next.
    EXPECT_EQ(recording.prims[0].announced, 6);
    const auto& v = recording.prims[0].vertices;
    ASSERT_EQ(v.size(), 6u);
    const float s = std::sqrt(3.0f) / 2.0f;
    // Each tip is the position plus 0.25 times the normal. For the tilted vertex that is x = 1 +
    // 0.25 x 0.866 and z = 0.25 x 0.5 = 0.125.
    const float tips[3][3] = {{0, 0, 0.25f}, {1 + 0.25f * s, 0, 0.125f}, {0, 1, -0.25f}};
    for (int i = 0; i < 3; ++i) {
        // Even entries are the line starts, at the vertex and red; odd entries are the tips, in
        // green.
        EXPECT_EQ(v[2 * i].x, mesh->positions[i].x);
        EXPECT_EQ((std::array<int, 4>{v[2 * i].r, v[2 * i].g, v[2 * i].b, v[2 * i].a}),
                  (std::array<int, 4>{255, 0, 0, 255}));
        EXPECT_EQ((std::array<int, 4>{v[2 * i + 1].r, v[2 * i + 1].g, v[2 * i + 1].b, v[2 * i + 1].a}),
                  (std::array<int, 4>{0, 255, 0, 255}));
        EXPECT_FLOAT_EQ(v[2 * i + 1].x, tips[i][0]);
        EXPECT_FLOAT_EQ(v[2 * i + 1].y, tips[i][1]);
        EXPECT_FLOAT_EQ(v[2 * i + 1].z, tips[i][2]);
    }
    // The local renderer dies with this scope, so the application must not keep pointing at it.
    app.rend = &rend;
}

// Part boxes: children first, each box as six four-corner loops in its depth's colour.
TEST_F(MeshTest, PartBoxesAreDrawnByDepth)
{
    RecordingRend recording;
    app.rend = &recording;
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = NodeWith(mesh);
    auto* parts = new GPartTree;
    parts->nodeCount = 3;
    parts->nodes = std::make_unique<uint8_t[]>(3 * GPartTree::kPartNodeSize);
    // Writes one part record: centre and half extents as six floats in the first 24 bytes, then
    // the 16-bit link at offset 24. It uses memcpy because the records live in a plain byte array.
    auto put = [&](int i, GVector c, GVector h, uint16_t link) {
        uint8_t* rec = parts->nodes.get() + i * GPartTree::kPartNodeSize;
        const float f[6] = {c.x, c.y, c.z, h.x, h.y, h.z};
        std::memcpy(rec, f, sizeof f);
        std::memcpy(rec + 24, &link, 2);
    };
    // The root's link is the plain number 2. The leaves store complements, 0xFFFF for 0 and 0xFFFE
    // for 1, so their top bit is set and the root's is clear.
    put(0, {0, 0, 0}, {2, 2, 2}, 2);
    put(1, {1, 0, 0}, {1, 1, 1}, static_cast<uint16_t>(~0u));
    put(2, {-1, 0, 0}, {1, 1, 1}, static_cast<uint16_t>(~1u));
    n->AddData(parts);
    switches[kSwitchBoxes] = 1.0f;
    recording.PushMatrix(IdentityMatrix34(), 0);
    mesh->DrawHelper(nullptr, n);
    // Three boxes of six faces each, one loop per face.
    ASSERT_EQ(recording.prims.size(), 18u);
    for (size_t i = 0; i < 18; ++i) {
        const auto& p = recording.prims[i];
        EXPECT_EQ(p.type, kPrimLineLoop);
        ASSERT_EQ(p.vertices.size(), 4u);
        // Children come before their parent, so loops 0 to 11 are the two leaves and 12 to 17 the
        // root.
        const bool root = i >= 12;
        EXPECT_EQ(p.vertices[0].b, root ? 255 : 0) << i;   // white at depth 0, yellow below
    }
    // The first loop is face {0, 1, 5, 4} of the first leaf: x from 0 to 2.
    EXPECT_EQ(recording.prims[0].vertices[0].x, 0.0f);
    // Centre 1 plus half extent 1. In the same way z is 0 + 1 below, and the root's last face
    // reaches x = 0 - 2.
    EXPECT_EQ(recording.prims[0].vertices[1].x, 2.0f);
    EXPECT_EQ(recording.prims[0].vertices[2].z, 1.0f);
    EXPECT_EQ(recording.prims[17].vertices[3].x, -2.0f);
    app.rend = &rend;
}

// ---- lighting ----

class MeshLightTest : public MeshTest {
protected:
    MeshLightTest()
    {
        app.mesh.objectAmbient[0] = app.mesh.objectAmbient[1] = app.mesh.objectAmbient[2] = 0.2f;
        // Replaces light selection with a copy from `lights`, cut to the caller's capacity. The
        // list is read at every call, so a test can change it between passes, and `picks` counts
        // the calls.
        app.mesh.pickLights = [this](GNode*, GPickedLight* out, int capacity) {
            const int n = std::min<int>(capacity, static_cast<int>(lights.size()));
            for (int i = 0; i < n; ++i) out[i] = lights[i];
            ++picks;
            return n;
        };
        rend.ResetQueues();
    }
    // A node whose per-frame matrix puts it at view depth `depth`.
    GNode* Placed(GMesh* mesh, float depth = 10.0f)
    {
        GNode* n = NodeWith(mesh);
        Matrix34 m = IdentityMatrix34();
        // The view looks along negative z, so a positive depth becomes a negative translation.
        m.t = {0, 0, -depth};
        rend.PushMatrix(m, 0);
        // The node keeps only an index into the renderer's stored matrices, so the matrix has to
        // be stored while it is still on top of the stack.
        n->matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
        rend.PopMatrix();
        return n;
    }

    GNode lightNode{&app};
    // One light along +z with strength 1.0, matching the straight-up normal of vertex 0.
    std::vector<GPickedLight> lights{{&lightNode, {0, 0, 1}, 1.0f}};
    int picks = 0;
};

// Ambient 0.2 and light 1.0: up-facing vertices take 0.2 + 0.8, the tilted one 0.2 + 0.5 x 0.8,
// the one facing away the ambient alone.
TEST_F(MeshLightTest, AmbientPlusDirectionalTerm)
{
    for (int floats : {0, 1}) {
        SCOPED_TRACE(floats);
        // Selects byte or float colours. This comes before the mesh is loaded and lit, because the
        // colour format decides how the results are read below.
        rend.Configure(floats);
        GMesh* mesh = Load(MeshPayload(Tri()));
        GNode* n = Placed(mesh);
        n->lightScale = 1.0f;
        mesh->CalcLights(nullptr, n);
        const float want[3] = {1.0f, 0.6f, 0.2f};
        for (int v = 0; v < 3; ++v) {
            if (floats) {
                for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(Real(n, v, c), want[v]);
                EXPECT_EQ(Real(n, v, 3), 1.0f);
            } else {
                // Byte colours are rounded to nearest: 1.0, 0.6 and 0.2 become 255, 153 and 51.
                const auto b = static_cast<uint8_t>(std::lround(255 * want[v]));
                EXPECT_EQ(Bytes(n, v)[0], b);
                EXPECT_EQ(Bytes(n, v)[2], b);
                EXPECT_EQ(Bytes(n, v)[3], 255);
            }
        }
        EXPECT_EQ(n->opacity, 1.0f);
        EXPECT_FALSE(n->flags & kNodeTranslucent);
    }
}

TEST_F(MeshLightTest, LightScaleNoLightAndCameraFacingNodes)
{
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = Placed(mesh);
    n->lightScale = 0.5f;   // the directional term halves: 0.2 + 0.4
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(Bytes(n, 0)[1], 153);

    lights.clear();   // a changed light list recomputes: the ambient colour alone
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(Bytes(n, 0)[1], 51);

    // A camera-facing node is lit full white: vertex 2 faces away and the light list is still
    // empty, yet it reads 255. The pass also clears the world-changed flag.
    n->flags |= kNodeFaceCamera | kNodeWorldChanged;
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(Bytes(n, 2)[0], 255);
    EXPECT_EQ(Bytes(n, 2)[2], 255);
    EXPECT_FALSE(n->flags & kNodeWorldChanged);
}

TEST_F(MeshLightTest, SteadyFrameRecomputesNothingButFadingStillWrites)
{
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = Placed(mesh);
    mesh->CalcLights(nullptr, n);
    uint8_t* colours = Data(n)->colours.get();
    // A marker that lighting would not produce here. As long as it survives, the colours were not
    // recomputed.
    colours[0] = 7;
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(colours[0], 7);
    // Lights are picked on every pass, even a steady one, because the new pick is what tells
    // whether the colours are still valid.
    EXPECT_EQ(picks, 2);

    n->fade = 0.5f;
    colours[3] = 0;
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(colours[0], 7);
    // Fading rewrites the alpha bytes and leaves the marked colour byte alone. 255 x 0.5 = 127.5
    // is cut to 127 here, unlike the distance fade, which rounds to 128.
    for (int v = 0; v < 3; ++v) EXPECT_EQ(Bytes(n, v)[3], 127);
    EXPECT_EQ(n->opacity, 0.5f);
    EXPECT_TRUE(n->flags & kNodeTranslucent);

    // Returning to full fade needs one more alpha write, or the vertices would stay at 127.
    n->fade = 1.0f;
    mesh->CalcLights(nullptr, n);
    for (int v = 0; v < 3; ++v) EXPECT_EQ(Bytes(n, v)[3], 255);
    EXPECT_EQ(n->opacity, 1.0f);
    EXPECT_FALSE(n->flags & kNodeTranslucent);

    // Another node of the mesh picking another light makes the shared cache recompute.
    GNode other(&app);
    // Only the light's node pointer changes, not its direction or strength, so the identity of the
    // light is part of the cache check.
    lights[0].node = &other;
    mesh->CalcLights(nullptr, n);
    EXPECT_NE(colours[0], 7);
}

// ALPHA_DISTANCE 0.5 and VIEW_DIST 900: k = 1/450, so view depth 900 fades to 0 and depth 450
// stays opaque; with ALPHA_DISTANCE 1 nothing fades.
TEST_F(MeshLightTest, DistanceFade)
{
    app.mesh.SetFadeDistance(0.5f, 900.0f);
    EXPECT_FLOAT_EQ(app.mesh.fadeScale, 1.0f / 450.0f);
    struct Case {
        float alphaDistance, depth;
        int floats;
        float alpha;
    };
    // Alpha is (900 - depth) / 450, so depth 675 gives 225 / 450 = 0.5, in bytes as well as
    // floats.
    const Case cases[] = {{0.5f, 900, 0, 0.0f}, {0.5f, 450, 0, 1.0f}, {0.5f, 675, 0, 0.5f},
                          {0.5f, 675, 1, 0.5f}, {0.5f, 900, 1, 0.0f}, {1.0f, 900, 0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alphaDistance << " at " << c.depth << " floats " << c.floats);
        rend.Configure(c.floats);
        app.mesh.SetFadeDistance(c.alphaDistance, 900.0f);
        GMesh* mesh = Load(MeshPayload(Tri()));
        GNode* n = Placed(mesh, c.depth);
        mesh->CalcLights(nullptr, n);
        if (c.floats)
            EXPECT_NEAR(Real(n, 0, 3), c.alpha, 1e-5f);
        else
            EXPECT_EQ(Bytes(n, 0)[3], std::lround(255 * c.alpha));
        // The tolerance leaves room for byte rounding: an alpha of 0.5 is stored as 128, and 128 /
        // 255 is about 0.502.
        EXPECT_NEAR(n->opacity, c.alpha, 0.003f);
        // The flag follows whether distance fading is on, not the resulting alpha: at depth 450
        // the node is fully opaque and still marked translucent.
        EXPECT_EQ((n->flags & kNodeTranslucent) != 0, c.alphaDistance != 1.0f);
    }
    // A mesh without vertices at the same fading depth has no alphas to average: its node keeps
    // its full opacity, not 0 / 0.
    app.mesh.SetFadeDistance(0.5f, 900.0f);
    for (int floats : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "no vertices, floats " << floats);
        rend.Configure(floats);
        KMeshDesc empty = Tri();
        empty.positions.clear();
        empty.normals.clear();
        // The patches go too, since their indices name the vertices just removed.
        empty.patches.clear();
        GMesh* mesh = Load(MeshPayload(empty));
        ASSERT_EQ(mesh->vertexCount, 0);
        GNode* n = Placed(mesh, 675.0f);
        mesh->CalcLights(nullptr, n);
        EXPECT_EQ(n->opacity, 1.0f);
        EXPECT_FALSE(n->flags & kNodeTranslucent);
    }
}

TEST_F(MeshLightTest, DistanceFadeUsesTheNodesWorldBox)
{
    // A node far out in the world but near the camera: its world box must not switch the fade
    // off, nor may a node without fade.
    app.mesh.SetFadeDistance(0.5f, 900.0f);
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = Placed(mesh, 675.0f);
    Matrix34 w = IdentityMatrix34();
    w.t = {0, 0, 5000};
    // The world position is 5000 while the stored per-frame matrix still says view depth 675. The
    // expected 128 is the alpha for 675, not for 5000.
    n->SetLocalMatrix(w);
    n->boxCentre = {0.5f, 0.5f, 5000};
    n->boxHalf = {0.5f, 0.5f, 0};
    n->flags |= kNodeBoxValid;
    mesh->CalcLights(nullptr, n);
    EXPECT_EQ(Bytes(n, 0)[3], 128);

    GNode* steady = Placed(mesh, 675.0f);
    // The flag exempts this one node; it sits at the same depth with the fade still configured,
    // and stays at 255.
    steady->flags |= kNodeNoDistanceFade;
    mesh->CalcLights(nullptr, steady);
    EXPECT_EQ(Bytes(steady, 0)[3], 255);
}

TEST_F(MeshLightTest, DamageAlphaOfDamageKinds)
{
    struct Case {
        int binary;
        float level, damage;
        uint8_t alpha;
    };
    // Bias 0.5, max 1, at 1: the curve gives 0.25 at damage 0.25; binary switches above the level.
    const Case cases[] = {{0, 0.5f, 0.25f, 63}, {0, 0.5f, 1.0f, 255}, {0, 0.5f, 0.0f, 0},
                          {1, 0.5f, 0.5f, 0},   {1, 0.5f, 0.51f, 255}};
    rend.Configure(0, 0, 1);
    Body body;
    float damage = 0.0f;
    // Captures `damage` by reference, so each case sets the value just before lighting. A
    // controller other than the body would get -1.
    app.mesh.bodyDamage = [&](CControl* c) { return c == &body ? damage : -1.0f; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.binary << " " << c.damage);
        app.mesh.damageBinary = c.binary;
        app.mesh.damageLevel = c.level;
        damage = c.damage;
        KMeshDesc d = Tri(1, 27);
        d.materials[0] = MeshMaterial("paint", 27, "dents");
        GMesh* mesh = Load(MeshPayload(d));
        auto* parent = new GNode(&app);
        nodes.emplace_back(parent);
        // The body sits on the parent while the mesh hangs on the child, so lighting has to look
        // up the hierarchy to find the damage.
        parent->SetController(&body);
        GNode* n = new GNode(&app);
        n->SetObject(mesh);
        parent->AttachChild(n, 0);
        mesh->CalcLights(nullptr, n);
        EXPECT_EQ(Bytes(n, 0)[3], c.alpha);
        EXPECT_EQ(Bytes(n, 2)[3], c.alpha);
        // The nodes live in the fixture and outlast the local body, so the link is cut before the
        // body goes.
        parent->SetController(nullptr);
    }
    // Other kinds keep their alpha.
    GMesh* plain = Load(MeshPayload(Tri()));
    GNode* n = NodeWith(plain);
    n->SetController(&body);
    damage = 1.0f;
    plain->CalcLights(nullptr, n);
    EXPECT_EQ(Bytes(n, 0)[3], 255);
    n->SetController(nullptr);
}

// Sphere-map coordinates: a reflection straight up maps to the centre, straight down to (0, 0).
TEST_F(MeshLightTest, EnvironmentCoordinatesOfReflections)
{
    rend.Configure(0, 1);
    GMesh* mesh = Load(MeshPayload(Tri(1, 0)));
    GView view(&app);
    for (float eyeZ : {5.0f, -5.0f}) {
        GNode* n = Placed(mesh);
        // Vertex 0 is at the origin with its normal along +z. An eye at z = 5 sees a reflection
        // straight up, one at z = -5 a reflection straight down, where the usual sphere-map
        // divisor becomes zero.
        view.SetPosition(0, 0, eyeZ);
        mesh->CalcLights(&view, n);
        ASSERT_TRUE(Data(n)->generatedCoords);
        const float* uv = Data(n)->generatedCoords.get();
        const float want = eyeZ > 0 ? 0.5f : 0.0f;
        EXPECT_EQ(uv[0], want);
        EXPECT_EQ(uv[1], want);
    }
}

// ---- the vertex-buffer path ----

TEST_F(MeshTest, VertexBuffersAreMadeLockedAndGivenBack)
{
    BufferRend buffers;
    app.rend = &buffers;
    app.mesh.objectAmbient[0] = 0.0f;   // ambient red 0, green and blue 0.5
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = NodeWith(mesh);
    GNode* m = NodeWith(mesh);
    mesh->BindResources(n);

    mesh->ApplyAmbient(n);
    mesh->ApplyAmbient(m);
    // Two creation calls yield three buffers, so one of them made the shared geometry together
    // with a node's colours.
    ASSERT_EQ(buffers.creations.size(), 2u);
    EXPECT_EQ(buffers.geometry.size(), 1u);   // one shared geometry, a colour buffer per node
    EXPECT_EQ(buffers.nodeBuffers.size(), 2u);
    EXPECT_EQ(buffers.locks, buffers.unlocks);
    EXPECT_FALSE(Data(n)->colours);   // readable buffers: the node keeps no colours of its own
    const int handle = Data(n)->colourBuffer;
    // The bytes run blue, green, red. Ambient 0.5 is 127.5 in bytes and rounds to 128; reading
    // vertex 2 shows the fill reached the last vertex.
    EXPECT_EQ(buffers.Colour(handle, 2)[0], 128);   // blue
    EXPECT_EQ(buffers.Colour(handle, 2)[2], 0);     // red

    buffers.ResetQueues();
    EXPECT_EQ(mesh->Draw(nullptr, n), 1);
    EXPECT_EQ(buffers.PatchCount(), 0);
    ASSERT_EQ(buffers.VBPatchCount(), 1);
    // The two handles come from different owners: the vertex array is the node's colour buffer,
    // the index array the mesh's geometry buffer.
    EXPECT_EQ(buffers.VBPatch(0).vertexArray, handle);
    EXPECT_EQ(buffers.VBPatch(0).indexArray, mesh->geometryBuffer);

    // A device reset: each handle goes back to its own pool, and lighting makes them again.
    const int geometry = mesh->geometryBuffer;
    // Handles are saved first, because releasing resets them and the freed lists are compared with
    // the old values.
    const int handleM = Data(m)->colourBuffer;
    mesh->ReleaseDeviceResources(n);
    mesh->ReleaseDeviceResources(m);
    // Both nodes are released but the geometry is freed once: the first release sets the mesh's
    // handle to -1, and the second finds nothing left to free.
    EXPECT_EQ(buffers.freedGeometry, std::vector<int>{geometry});
    EXPECT_EQ(buffers.freedNodeBuffers, (std::vector<int>{handle, handleM}));
    EXPECT_EQ(mesh->geometryBuffer, -1);
    EXPECT_TRUE(buffers.geometry.empty() && buffers.nodeBuffers.empty());
    mesh->CalcLights(nullptr, n);
    // One more creation call, because only n is lit again; m stays without a buffer until its own
    // pass.
    EXPECT_EQ(buffers.creations.size(), 3u);
    EXPECT_GE(Data(n)->colourBuffer, 0);
    EXPECT_EQ(buffers.locks, buffers.unlocks);

    // The node's data going away gives its colour buffer back as a vertex array.
    const int last = Data(n)->colourBuffer;
    n->ClearData();
    EXPECT_EQ(buffers.freedNodeBuffers.back(), last);
    app.rend = &rend;
    // The fixture's nodes would outlast `buffers`, so they are destroyed while it still exists.
    // Neither holds a colour buffer by now: n's went with its data and m's with the reset.
    nodes.clear();
}

TEST_F(MeshTest, FailedVertexBuffersFallBackToTheNodesArrays)
{
    BufferRend buffers;
    // Set before the first ambient pass, since that pass is what tries to create the buffers.
    buffers.failCreation = true;
    app.rend = &buffers;
    GMesh* mesh = Load(MeshPayload(Tri()));
    GNode* n = NodeWith(mesh);
    mesh->ApplyAmbient(n);
    mesh->CalcLights(nullptr, n);
    // A second ambient pass overwrites the lit colours, so the value checked below is the plain
    // ambient one. It is also the third chance to retry the failed creation.
    mesh->ApplyAmbient(n);
    EXPECT_EQ(buffers.creations.size(), 1u);   // tried once, not every pass
    ASSERT_TRUE(Data(n)->colours);
    EXPECT_EQ(Bytes(n, 0)[1], 128);   // the ambient colour 0.5
    buffers.ResetQueues();
    mesh->BindResources(n);
    EXPECT_EQ(mesh->Draw(nullptr, n), 1);
    // With no buffers the patch goes into the ordinary array queue, and the vertex-buffer queue
    // stays empty.
    EXPECT_EQ(buffers.PatchCount(), 1);
    EXPECT_EQ(buffers.VBPatchCount(), 0);
    app.rend = &rend;
    nodes.clear();
}
