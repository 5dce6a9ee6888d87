// Part trees of meshes with many patches: their build, the walk against the view's planes and
// the occluders, and the patch mask the drawing follows.
#include <cstring>

#include "MeshTest.h"
#include "world/GOccluderVolume.h"
#include "world/GView.h"

using namespace kdata;

namespace {

// Patches of one triangle each, the unit square's corner placed at each x.
KMeshDesc PatchesAt(const std::vector<float>& xs)
{
    KMeshDesc d;
    d.materialsPerSet = 1;
    d.materials = {MeshMaterial("ground")};
    d.extraFlags = kMeshPartTree;
    for (float x : xs) {
        const auto first = static_cast<uint16_t>(d.positions.size());
        d.positions.push_back({x, 0, 0});
        d.positions.push_back({x + 1, 0, 0});
        d.positions.push_back({x, 1, 0});
        d.patches.push_back({first, 3, 0, {{2, {0, 1, 2}}}});
    }
    return d;
}

struct PartNode {
    GVector centre, half;
    uint16_t link;
};

PartNode NodeAt(const GPartTree& t, int i)
{
    PartNode n;
    float f[6];
    std::memcpy(f, t.nodes.get() + i * GPartTree::kPartNodeSize, sizeof f);
    n.centre = {f[0], f[1], f[2]};
    n.half = {f[3], f[4], f[5]};
    std::memcpy(&n.link, t.nodes.get() + i * GPartTree::kPartNodeSize + 24, sizeof n.link);
    return n;
}

class MeshPartsTest : public MeshTest {
protected:
    MeshPartsTest()
    {
        switches[kSwitchHi] = 1.0f;
        view = std::make_unique<GView>(&app);
    }
    ~MeshPartsTest() override { app.occluderVolumes.clear(); }

    // A node as the visibility walk leaves one it culled and found in view.
    GNode* Shown(GMesh* mesh)
    {
        GNode* n = NodeWith(mesh);
        n->flags |= kNodeBoxValid | kNodeSeen;
        mesh->BindResources(n);
        mesh->ApplyAmbient(n);
        return n;
    }
    // Frustum plane 0 keeps what lies on the side of the normal beyond the distance.
    void KeepBeyond(const GVector& normal, float distance)
    {
        view->planeNormals[0] = normal;
        view->planeAbsNormals[0] = {std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
        view->planeDistances[0] = distance;
    }
    static GPartTree* Parts(GNode* n) { return static_cast<GPartTree*>(n->FindData(GNodeData::kPartTree)); }
    int Queued(GMesh* mesh, GNode* n)
    {
        rend.ResetQueues();
        mesh->Draw(view.get(), n);
        return rend.PatchCount();
    }

    std::unique_ptr<GView> view;
};

} // namespace

TEST_F(MeshPartsTest, OnePatchIsALeafWhoseBitFollowsTheView)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0})));
    GNode* n = Shown(mesh);
    KeepBeyond({1, 0, 0}, -5);
    EXPECT_EQ(mesh->CullParts(view.get(), 0x1, n), 0);
    GPartTree* parts = Parts(n);
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->nodeCount, 1);
    EXPECT_EQ(NodeAt(*parts, 0).link, 0xFFFF);
    EXPECT_EQ(parts->patchMask[0], 1u);
    EXPECT_EQ(Queued(mesh, n), 1);

    KeepBeyond({1, 0, 0}, 5);
    mesh->CullParts(view.get(), 0x1, n);
    EXPECT_EQ(parts->patchMask[0], 0u);
    EXPECT_EQ(Queued(mesh, n), 0);
    // A plane bit already cleared by the node's own culling is not tested again.
    mesh->CullParts(view.get(), 0x0, n);
    EXPECT_EQ(parts->patchMask[0], 1u);
}

// Patches 0 and 1 lie close, patch 2 far off: 0 and 1 merge first, and the tree comes out in
// pre-order as root, leaf 2, the inner node over 0 and 1, leaf 0, leaf 1.
TEST_F(MeshPartsTest, ThreePatchesGiveFiveNodesInPreOrder)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0, 1.5f, 10})));
    GNode* n = Shown(mesh);
    GPartTree* parts = mesh->BuildPartTree(n);
    ASSERT_NE(parts, nullptr);
    EXPECT_EQ(Parts(n), parts);
    ASSERT_EQ(parts->nodeCount, 5);
    ASSERT_EQ(parts->bitCount, 3);
    const uint16_t links[5] = {2, 0xFFFD, 4, 0xFFFF, 0xFFFE};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(NodeAt(*parts, i).link, links[i]) << i;
    const PartNode root = NodeAt(*parts, 0);
    EXPECT_FLOAT_EQ(root.centre.x, 5.5f);
    EXPECT_FLOAT_EQ(root.half.x, 5.5f);
    const PartNode pair = NodeAt(*parts, 2);
    EXPECT_FLOAT_EQ(pair.centre.x, 1.25f);
    EXPECT_FLOAT_EQ(pair.half.y, 0.5f);
}

// Two faces of a cube of 20 merge first. A merged item's cost is its volume (8000 for the cube),
// and the pair search passes over an item whose cost is above the best union found so far: the
// two small patches (a union of surface 5400) then pair with each other, although the nearer one
// would have joined the cube with a smaller union (3520).
TEST_F(MeshPartsTest, MergedItemsTakeTheirVolumeAsCost)
{
    KMeshDesc d;
    d.extraFlags = kMeshPartTree;
    const std::vector<std::array<float, 3>> corners = {{0, 0, 0},  {20, 0, 0},      {0, 20, 0},
                                                       {0, 0, 20}, {20, 0, 20},     {0, 20, 20},
                                                       {34, 10, 10}, {34.01f, 10, 10}, {34, 10.01f, 10},
                                                       {64, 40, 40}, {64.01f, 40, 40}, {64, 40.01f, 40}};
    d.positions = corners;
    for (uint16_t p = 0; p < 4; ++p) d.patches.push_back({static_cast<uint16_t>(3 * p), 3, 0, {}});
    GMesh* mesh = Load(MeshPayload(d));
    GPartTree* parts = mesh->BuildPartTree(NodeWith(mesh));
    ASSERT_NE(parts, nullptr);
    ASSERT_EQ(parts->nodeCount, 7);
    // Root over the cube (faces 0 and 1) and the pair of small patches (2 and 3).
    const uint16_t links[7] = {4, 3, 0xFFFF, 0xFFFE, 6, 0xFFFD, 0xFFFC};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(NodeAt(*parts, i).link, links[i]) << i;
}

TEST_F(MeshPartsTest, HierarchySwitchAndMeshesWithoutPartTrees)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0, 1.5f, 10})));
    GNode* n = Shown(mesh);
    KeepBeyond({-1, 0, 0}, -5);   // keeps x below 5
    mesh->CullParts(view.get(), 0x1, n);
    EXPECT_EQ(Parts(n)->patchMask[0], 0x3u);
    EXPECT_EQ(Queued(mesh, n), 2);
    switches[kSwitchHi] = 0.0f;
    EXPECT_EQ(mesh->CullParts(view.get(), 0x1, n), 0);
    EXPECT_EQ(Queued(mesh, n), 3);

    switches[kSwitchHi] = 1.0f;
    KMeshDesc d = PatchesAt({0, 10});
    d.extraFlags = 0;
    GMesh* plain = Load(MeshPayload(d));
    GNode* p = Shown(plain);
    EXPECT_EQ(plain->CullParts(view.get(), 0x1, p), 1);
    EXPECT_EQ(Parts(p), nullptr);
    EXPECT_EQ(Queued(plain, p), 2);
}

// A patch wholly inside an occluder volume without holes is not queued; one straddling its plane
// is. The volume's own planes are used when it holds no bits of the walk's mask.
TEST_F(MeshPartsTest, OccludedPatchesStayOut)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0, 1.5f, 10})));
    GNode* n = Shown(mesh);
    GOccluderVolume volume;
    volume.planeCount = 1;
    volume.active = 1;
    app.occluderVolumes = {&volume};
    app.activeOccluderCount = 1;
    struct Case {
        float planeX;
        uint32_t mask;
    };
    for (const Case& c : {Case{5.0f, 0x3u}, Case{10.5f, 0x7u}, Case{-1.0f, 0x0u}}) {
        volume.SetPlane(0, {1, 0, 0}, c.planeX);   // hides what lies at x beyond planeX
        mesh->CullParts(view.get(), 0x0, n);
        EXPECT_EQ(Parts(n)->patchMask[0], c.mask) << c.planeX;
    }
    app.activeOccluderCount = 0;
    mesh->CullParts(view.get(), 0x0, n);
    EXPECT_EQ(Parts(n)->patchMask[0], 0x7u);
}

// A 4 x 4 terrain culled by one frustum plane: whole columns of patches drop out, the one the
// plane crosses stays.
TEST_F(MeshPartsTest, FrustumPlaneCullsTerrainColumns)
{
    GMesh* mesh = Load(MeshPayload(PatchedTerrain(4, 1.0f, 1, [](float, float) { return 0.0f; })));
    GNode* n = Shown(mesh);
    KeepBeyond({1, 0, 0}, -0.5f);
    mesh->CullParts(view.get(), 0x1, n);
    ASSERT_EQ(Parts(n)->nodeCount, 31);
    EXPECT_EQ(Parts(n)->patchMask[0], 0xEEEEu);
    EXPECT_EQ(Queued(mesh, n), 12);
}

// Boxes built where the node stood say nothing once it moved: it then shows every patch.
TEST_F(MeshPartsTest, MovedNodeShowsEveryPatch)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0, 1.5f, 10})));
    GNode* n = Shown(mesh);
    KeepBeyond({-1, 0, 0}, -5);
    mesh->CullParts(view.get(), 0x1, n);
    EXPECT_EQ(Queued(mesh, n), 2);
    Matrix34 m = IdentityMatrix34();
    m.t = {-20, 0, 0};
    n->SetLocalMatrix(m);
    mesh->CullParts(view.get(), 0x1, n);
    EXPECT_EQ(Queued(mesh, n), 3);

    // A copy of the tree (as a cloned node's data would be) comes without a mask: the node that
    // holds it builds its own tree where it stands, here with every patch beyond x = 5.
    GNode* other = Shown(mesh);
    other->AddData(Parts(n)->Clone());
    m.t = {6, 0, 0};
    other->SetLocalMatrix(m);
    mesh->CullParts(view.get(), 0x1, other);
    ASSERT_NE(Parts(other)->patchMask, nullptr);
    EXPECT_EQ(Parts(other)->patchMask[0], 0u);
    EXPECT_EQ(Queued(mesh, other), 0);
}

// Part links hold 15 bits: a mesh of more than 16384 patches gets no tree and shows every
// patch; so does a mesh of none.
TEST_F(MeshPartsTest, MeshesBeyondThePartLinksGetNoTree)
{
    KMeshDesc d;
    d.extraFlags = kMeshPartTree;
    for (int p = 0; p <= GMesh::kMaxPartPatches; ++p) {
        d.positions.push_back({static_cast<float>(p), 0, 0});
        d.patches.push_back({static_cast<uint16_t>(p), 1, 0, {}});
    }
    GMesh* many = Load(MeshPayload(d));
    ASSERT_EQ(many->patchCount, GMesh::kMaxPartPatches + 1);
    GNode* n = NodeWith(many);
    EXPECT_EQ(many->BuildPartTree(n), nullptr);
    EXPECT_EQ(many->CullParts(view.get(), 0x1, n), 0);
    EXPECT_EQ(Parts(n), nullptr);

    KMeshDesc empty;
    empty.extraFlags = kMeshPartTree;
    empty.positions = {{0, 0, 0}};
    GMesh* none = Load(MeshPayload(empty));
    EXPECT_EQ(none->BuildPartTree(NodeWith(none)), nullptr);
}

// A part-tree mesh below a group: while the group straddles the view the mesh is culled with it
// and shows the patches in view; once the group is wholly in view the mesh is only animated, and
// its drawing must not keep the mask of the frame before.
TEST_F(MeshPartsTest, MaskIsCurrentBelowAWhollyVisibleParent)
{
    GMesh* mesh = Load(MeshPayload(PatchesAt({0, 1.5f, 10})));
    auto* group = new GNode(&app);
    nodes.emplace_back(group);
    auto* child = new GNode(&app);
    child->SetObject(mesh);
    group->AttachChild(child, 0);
    group->UpdateWorldMatrix(nullptr);
    group->UpdateBoundsTree();
    ASSERT_TRUE(group->flags & kNodeBoxValid);
    mesh->BindResources(child);
    mesh->ApplyAmbient(child);
    for (int i = 1; i < 6; ++i) {   // the other planes keep everything
        view->planeNormals[i] = view->planeAbsNormals[i] = {0, 0, 1};
        view->planeDistances[i] = -1e6f;
    }
    auto frame = [&](float keepBelow) {
        KeepBeyond({-1, 0, 0}, -keepBelow);
        rend.ResetQueues();
        EXPECT_NE(group->Cull(view.get(), 0x1), 0);
        group->Draw(view.get(), 0);
        return rend.PatchCount();
    };
    EXPECT_EQ(frame(5), 2);
    EXPECT_EQ(frame(50), 3);
    EXPECT_EQ(frame(5), 2);
}
