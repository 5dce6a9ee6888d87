#include <cmath>
#include <cstring>
#include <string>

#include "WorldFixture.h"
#include "world/CControl.h"
#include "world/GCheckpoint.h"
#include "world/GNodeData.h"
#include "world/GPlaceable.h"
#include "world/GSegment.h"

namespace {

// A physics world that keeps the bodies it made and the controls it was given.
struct Physics : GPhysicsWorld {
    struct Body : CRigidBodyBase {
        void SetBodyState(const GRBodyState& s) override { state = s; }
        int Attach(GNode* n) override
        {
            CControl::Attach(n);
            // The pose is a snapshot taken at the moment of attaching; moving the node later does
            // not change it, so it shows which world matrix was in place by then.
            pose = n->world;
            return 1;
        }
        int IsKindOf(int type) const override { return type == kRigidBody; }
        GRBodyState state;
        Matrix34 pose{};
    };
    CRigidBodyBase* NewRigidBody() override { return new Body; }
    // Takes ownership of the control. The cast holds only because the bodies handed over here come
    // from NewRigidBody; a control of another type must not be passed in.
    void AddControl(CControl* c) override { controls.emplace_back(static_cast<Body*>(c)); }
    // Both collision hooks note just the second record's node, which the walk fills in with the
    // node under test.
    void CollideBodyMeshes(GColRigidBody& a, GColRigidBody& b) override { tested.push_back(b.node); }
    void CollideObjectMeshes(GColRigidBody& a, GColRigidBody& b) override { tested.push_back(b.node); }
    std::vector<std::unique_ptr<Body>> controls;
    std::vector<GNode*> tested;
};

struct QueryTest : WorldFixture {
    QueryTest() { app.physics = &physics; }
    Physics physics;
};

TEST_F(QueryTest, SegmentsAgainstBoxes)
{
    // The last field serves as two expectations: the number of segment tests the object sees, and,
    // inverted, the result of TestSegment, which is 0 for blocked and 1 for clear.
    struct Case {
        const char* what;
        GVector from, to;
        int reachesObject;
    };
    // The box: centre (10, 0, 0), half size 1.
    const Case cases[] = {
        {"through", {0, 0, 0}, {20, 0, 0}, 1},
        {"starts inside", {10.5f, 0.5f, 0}, {30, 30, 30}, 1},
        {"stops short", {0, 0, 0}, {8, 0, 0}, 0},
        {"ends on the near face", {0, 0, 0}, {9, 0, 0}, 1},
        {"starts on the far face, leaving", {11, 0, 0}, {20, 0, 0}, 1},
        {"points away", {0, 0, 0}, {-20, 0, 0}, 0},
        {"parallel, outside in y", {0, 5, 0}, {20, 5, 0}, 0},
        {"parallel, outside in z", {10, 0, -5}, {10, 0, -20}, 0},
        {"passes beside", {0, 3, 0}, {20, 2.5f, 0}, 0},
        {"diagonal in", {0, -10, 0}, {20, 10, 0}, 1},
    };
    // A new node and object per case keep the test counter at 0 or 1. The box spans 9 to 11 in x
    // and -1 to 1 in y and z, so an end at x = 9 touches it and counts as a hit, while "diagonal
    // in" passes through the centre halfway along.
    for (const Case& c : cases) {
        GNode* n = BoxNode({10, 0, 0}, {1, 1, 1});
        auto* obj = new TestObject(&app);
        obj->blocks = 1;
        n->SetObject(obj);
        GSegment s;
        s.Set(c.from, c.to);
        EXPECT_EQ(n->TestSegment(s), c.reachesObject ? 0 : 1) << c.what;
        EXPECT_EQ(obj->segmentTests, c.reachesObject) << c.what;
    }
}

TEST_F(QueryTest, SegmentsAgainstSpheresAndHiddenNodes)
{
    GNode* parent = Node();
    // The child keeps its place at the parent's origin, so both spheres are centred on (0, 5, 0)
    // with radii 2 and 1. A segment at y = 4 just touches the child's sphere; one at y = 6.5
    // passes 1.5 away, inside the parent's sphere only.
    parent->SetLocalMatrix(Translation(0, 5, 0));
    parent->radius = 2.0f;
    GNode* child = Node(nullptr, parent);
    child->radius = 1.0f;
    auto* obj = new TestObject(&app);
    obj->blocks = 1;
    child->SetObject(obj);
    GSegment s;
    s.Set({-10, 4, 0}, {10, 4, 0});
    EXPECT_EQ(parent->TestSegment(s), 0);   // 1 from both centres: the child's object blocks
    s.Set({-10, 6.5f, 0}, {10, 6.5f, 0});
    EXPECT_EQ(parent->TestSegment(s), 1);   // reaches the parent's sphere, not the child's
    s.Set({-10, 4, 0}, {-5, 4, 0});
    EXPECT_EQ(parent->TestSegment(s), 1);   // ends before the sphere
    s.Set({-10, 4, 0}, {10, 4, 0});
    // A hidden node is left out of the test, so the segment that was blocked above now gets
    // through.
    child->SetVisible(0);
    EXPECT_EQ(parent->TestSegment(s), 1);
    // With this switch on, hidden nodes take part again. It stays on for the rest of the test.
    switches[kSwitchDrawAll] = 1;
    EXPECT_EQ(parent->TestSegment(s), 0);
    // Shown again so that the flag set next is the only thing that can let the segment through; it
    // does so even with the draw-all switch on.
    child->SetVisible(1);
    child->flags |= kNodeInvisible;   // invisible objects let segments through
    EXPECT_EQ(parent->TestSegment(s), 1);
}

TEST_F(QueryTest, CollisionWalksVisitCollidableSubtreesOnly)
{
    GNode* root = Node();
    root->radius = 100.0f;
    GNode* solid = Node(nullptr, root);
    solid->SetObject(new TestObject(&app));
    solid->radius = 1.0f;
    solid->flags |= kNodeCollidable;
    GNode* loose = Node(nullptr, root);
    loose->SetObject(new TestObject(&app));
    loose->radius = 1.0f;
    // The collidable flag was set directly on the node, so the subtree flags have to be worked out
    // from it before the walk. The other child has an object and a radius but no collidable flag,
    // and stays out.
    root->UpdateCollidable();
    EXPECT_FALSE(loose->flags & kNodeSubtreeCollidable);

    GNode* body = Node();
    body->radius = 1.5f;
    GColRigidBody a, b;
    a.node = body;
    root->CollideMesh(a, b);
    EXPECT_EQ(physics.tested, std::vector<GNode*>{solid});

    // The centres are now 5 apart while the radii add up to 1.5 + 1 = 2.5. The root's radius of
    // 100 still overlaps, so it is the child's own sphere that rules the pair out.
    body->SetLocalMatrix(Translation(5, 0, 0));   // spheres apart
    physics.tested.clear();
    root->CollideMesh(a, b);
    EXPECT_TRUE(physics.tested.empty());

    // A controlled node is skipped against a static record, tested against a body's.
    body->SetLocalMatrix(Translation(0, 0, 0));
    CControl control;
    solid->SetController(&control);
    root->CollideMesh(a, b);
    EXPECT_TRUE(physics.tested.empty());
    // The second record now names the same control that drives the node, which makes the node
    // eligible again.
    b.owner = &control;
    root->CollideMesh(a, b);
    EXPECT_EQ(physics.tested, std::vector<GNode*>{solid});
}

TEST_F(QueryTest, CollectByNameDoesNotSearchBelowNamedNodes)
{
    GNode* root = Node();
    GNode* group = Node(nullptr, root);   // unnamed: searched through
    GNode* body = Node("body", group);
    Node("wheel_lf", body);
    Node("wheel_rf", body);
    GNode* loose = Node("wheel_spare", group);
    GPtrArray<GNode> found(4, false);
    // The two wheels under "body" also fit the pattern, but the search stops at a named node
    // whether it matches or not. Only the spare wheel, reached through unnamed nodes, is
    // collected.
    root->CollectByName("wheel*", found);
    ASSERT_EQ(found.Count(), 1);
    EXPECT_EQ(*found.At(0), loose);
    GPtrArray<GNode> bodies(4, false);
    root->CollectByName("b?dy", bodies);
    EXPECT_EQ(bodies.Count(), 1);

    // Unlike the collecting search, this one goes below named nodes, and it ignores case. The
    // result is the second wheel under "body".
    EXPECT_EQ(root->FindByName("WHEEL_RF"), body->FirstChild()->NextSibling());
    EXPECT_EQ(root->FindByName("nothing"), nullptr);
}

TEST_F(QueryTest, ClonesShareObjectsAndRememberTheFirstSource)
{
    GNode* proto = Node("proto");
    proto->SetLocalMatrix(Translation(1, 2, 3));
    auto* shape = new TestObject(&app);
    proto->SetObject(shape);
    proto->fade = 0.5f;
    proto->opacity = 0.25f;
    proto->recordValue = 77;
    GNode* child = Node("child", proto);
    child->SetLocalMatrix(Translation(0, 0, 1));
    child->SetObject(shape);
    EXPECT_EQ(shape->ShareCount(), 2);

    std::unique_ptr<GNode> copy(proto->Clone());
    // Two nodes share the shape, and cloning the tree adds one share for each copied node: 2 + 2 =
    // 4.
    EXPECT_EQ(shape->ShareCount(), 4);
    EXPECT_EQ(copy->GetObject(), shape);
    EXPECT_EQ(copy->cloneSource, proto);
    EXPECT_STREQ(copy->Name(), "proto");
    // Compares the pointers, not the text: the copy must hold its own string, so that either node
    // can go first.
    EXPECT_NE(copy->Name(), proto->Name());
    EXPECT_FLOAT_EQ(copy->opacity, 0.5f);   // both from the source's fade
    EXPECT_EQ(copy->recordValue, 0u);
    GNode* copiedChild = copy->FirstChild();
    ASSERT_NE(copiedChild, nullptr);
    EXPECT_EQ(copiedChild->Parent(), copy.get());
    EXPECT_EQ(copiedChild->cloneSource, child);
    EXPECT_NEAR(copiedChild->world.t.z, 4.0f, 1e-6f);

    std::unique_ptr<GNode> second(copy->Clone());
    // Cloning a clone passes on the original source, so the link leads to the prototype and not to
    // the intermediate copy.
    EXPECT_EQ(second->cloneSource, proto);
    second.reset();
    copy.reset();
    EXPECT_EQ(shape->ShareCount(), 2);
}

TEST_F(QueryTest, CloningPhysicsNodesMakesRigidBodies)
{
    struct Case {
        uint32_t nodeFlags;
        uint32_t blockFlags;
        bool body;
    };
    // A body is made only when the node flag and the flag in the parameter block are both set; the
    // other two cases drop one of them each.
    for (Case c : {Case{kNodePhysics, GRBodyState::kPhysicsNode, true}, Case{kNodePhysics, 0, false},
                   Case{0, GRBodyState::kPhysicsNode, false}}) {
        // Destroys the bodies of the previous case. The copy they were attached to has already
        // gone at the end of that pass.
        physics.controls.clear();
        GNode* proto = Node("crate");
        proto->SetLocalMatrix(Translation(4, 0, 0));
        proto->flags |= c.nodeFlags;
        auto* params = new GBodyParams;
        params->state.mass = 80.0f;
        params->state.flags = c.blockFlags;
        proto->AddData(params);
        std::unique_ptr<GNode> copy(proto->Clone());
        ASSERT_EQ(physics.controls.size(), c.body ? 1u : 0u);
        if (c.body) {
            EXPECT_FLOAT_EQ(physics.controls[0]->state.mass, 80.0f);
            EXPECT_EQ(physics.controls[0]->node, copy.get());
            // The prototype stands at x = 4, so this shows that the copy's world matrix was ready
            // before the body was attached.
            EXPECT_FLOAT_EQ(physics.controls[0]->pose.t.x, 4.0f);
        }
        EXPECT_EQ(copy->FindData(GNodeData::kBodyParams), nullptr);   // body parameters are not copied
    }
}

TEST_F(QueryTest, ShadowCastersAreClonedWithTheirNode)
{
    GNode* proto = Node();
    proto->flags |= kNodeShadowCaster;
    uint8_t key[48] = {};
    auto* caster = new GShadowCaster(&app);
    caster->Setup(key, nullptr);
    proto->AddData(caster);
    std::unique_ptr<GNode> copy(proto->Clone());
    auto* copied = static_cast<GShadowCaster*>(copy->FindData(GNodeData::kShadowCaster));
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, caster);
    EXPECT_EQ(copied->entryCount, 12);
    // The casters are separate objects, but each holds a reference to the same shadow model.
    EXPECT_EQ(shadow.ModelRefs(caster->modelId), 2);
}

TEST_F(QueryTest, MergingMatchesChildrenByName)
{
    GNode* base = Node("car");
    GNode* body = Node("Body", base);
    Node("door", body);
    Node(nullptr, base);

    GNode* extra = Node("car");
    auto* shape = new TestObject(&app);
    extra->SetObject(shape);
    GNode* otherBody = Node("BODY", extra);
    Node("mirror", otherBody);
    Node(nullptr, extra);
    Node("spoiler", extra);

    base->AddData(new GColourData);
    // Names match without regard to case, so "BODY" merges into "Body" and its mirror joins the
    // door there. Unnamed children never match each other, which is why the second one is added
    // beside the first. The base takes over the other root's object and loses its own data chain,
    // as the other root has none.
    base->MergeFrom(extra);
    EXPECT_EQ(base->GetObject(), shape);
    EXPECT_EQ(base->DataChain(), nullptr);
    int children = 0;
    for (GNode* c = base->FirstChild(); c; c = c->NextSibling()) ++children;
    EXPECT_EQ(children, 4);   // Body, the first unnamed one, a clone of the second, spoiler
    EXPECT_NE(body->FindByName("door"), nullptr);
    EXPECT_NE(body->FindByName("mirror"), nullptr);
    EXPECT_NE(base->FindByName("spoiler"), nullptr);
}

// A lamp's light source for the tests: an object of type 37.
struct LightSource : TestObject, GPlaceable {
    explicit LightSource(GWorldContext* app) : TestObject(app, kObjLightSource) {}
    void GetColourData(GNode* n) override { gatheredFor = n; }
    GNode* gatheredFor = nullptr;
};

TEST_F(QueryTest, LampsGetALightChildEachTime)
{
    // Returning null tells the walk that an emitter gives no light, so the beam gets no child.
    app.makeLightSource = [this](GObject& emitter) -> GObject* {
        return emitter.IsKindOf(kObjLamp) ? new LightSource(&app) : nullptr;
    };
    GNode* root = Node("street");
    GNode* lamp = Node("lamp", root);
    lamp->SetLocalMatrix(Translation(3, 0, 5));
    lamp->SetObject(new TestObject(&app, kObjLamp));
    GNode* beam = Node("beam", root);
    beam->SetObject(new TestObject(&app, kObjBeamLight));   // emits nothing here
    root->CreateLightChildren();
    GNode* light = lamp->FirstChild();
    ASSERT_NE(light, nullptr);
    EXPECT_STREQ(light->Name(), "lamp_light");
    EXPECT_EQ(light->GetObject()->GetType(), kObjLightSource);
    EXPECT_FLOAT_EQ(light->world.t.z, 5.0f);
    EXPECT_EQ(beam->FirstChild(), nullptr);
    EXPECT_TRUE(root->flags & kNodeSubtreeWorks);   // the lamp works every frame
    // The walk does not look for an existing light: a second call adds another child of the same
    // name after the first.
    root->CreateLightChildren();
    ASSERT_NE(light->NextSibling(), nullptr);
    EXPECT_STREQ(light->NextSibling()->Name(), "lamp_light");

    root->PlaceObjects(nullptr, nullptr);
    EXPECT_EQ(static_cast<LightSource*>(light->GetObject())->gatheredFor, light);
}

// A quad occluder that notes where it was placed and which holes it was given.
struct Quad : TestObject, GPlaceable {
    explicit Quad(GWorldContext* app) : TestObject(app, kObjQuadOccluder) {}
    // The clone starts with no placement and no holes.
    GObject* Clone() const override { return new Quad(app); }
    void Place(const Matrix34& m) override { placed = m.t; }
    void AddHole(GPlaceable* h) override { holes.push_back(h); }
    GVector placed{0, 0, 0};
    std::vector<GPlaceable*> holes;
};

TEST_F(QueryTest, PlacingObjectsUsesTheComputedWorldPlacement)
{
    GNode* root = Node();
    root->SetLocalMatrix(Translation(100, 0, 0));
    GNode* wall = Node(nullptr, root);
    wall->SetLocalMatrix(Translation(0, 10, 0));
    auto* wallQuad = new Quad(&app);
    wall->SetObject(wallQuad);
    GNode* window = Node(nullptr, wall);
    window->SetLocalMatrix(Translation(0, 0, 2));
    auto* windowQuad = new Quad(&app);
    window->SetObject(windowQuad);
    GNode* gate = Node(nullptr, window);
    auto* checkpoint = new GCheckpoint(&app);
    gate->SetObject(checkpoint);

    // A parent placement other than the stored world matrices: placement is computed, not read.
    const Matrix34 origin = Translation(0, 0, 1000);
    // Translations add up down the tree: the wall lands at (100, 10, 1000), the window at (100,
    // 10, 1002), and the gate, with no offset of its own, where the window is. The window's quad
    // becomes a hole in the wall's, its nearest quad above. With no rotation, the inverse is just
    // the negated translation.
    root->PlaceObjects(&origin, nullptr);
    EXPECT_FLOAT_EQ(wallQuad->placed.x, 100.0f);
    EXPECT_FLOAT_EQ(wallQuad->placed.z, 1000.0f);
    EXPECT_FLOAT_EQ(windowQuad->placed.z, 1002.0f);
    EXPECT_EQ(wallQuad->holes, std::vector<GPlaceable*>{windowQuad});
    EXPECT_TRUE(windowQuad->holes.empty());
    EXPECT_EQ(checkpoint->node, gate);
    EXPECT_FLOAT_EQ(checkpoint->x, 100.0f);
    EXPECT_FLOAT_EQ(checkpoint->worldMatrix.t.z, 1002.0f);
    EXPECT_FLOAT_EQ(checkpoint->inverseWorld.t.z, -1002.0f);
}

TEST_F(QueryTest, StatefulSharedObjectsBecomePrivate)
{
    auto* quad = new Quad(&app);
    auto* mesh = new TestObject(&app, kObjMesh);
    GNode* a = Node();
    GNode* b = Node();
    for (GNode* n : {a, b}) {
        GNode* withQuad = Node(nullptr, n);
        withQuad->SetObject(quad);
        GNode* withMesh = Node(nullptr, n);
        withMesh->SetObject(mesh);
    }
    // The order matters: the first tree still shares the quad and gets a clone, which leaves the
    // second tree as the only holder. The mesh is not of a stateful kind and stays shared by both.
    a->UnshareStatefulObjects();
    EXPECT_NE(a->FirstChild()->GetObject(), quad);
    EXPECT_EQ(a->FirstChild()->NextSibling()->GetObject(), mesh);
    EXPECT_EQ(quad->ShareCount(), 1);
    EXPECT_EQ(mesh->ShareCount(), 2);
    b->UnshareStatefulObjects();
    EXPECT_EQ(b->FirstChild()->GetObject(), quad);   // its last holder keeps it
}

} // namespace
