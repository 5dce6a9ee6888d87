/*
 * Checks light sources, lamps and beams from their payload bytes to their effect on the scene.
 * Most tests load an object from a built payload, or make a point light directly, and then look at
 * the derived values, the name and reach filters, the helper drawing or the child light an emitter
 * creates. Others place lights on nodes, which registers them with the calculator and ties each
 * node to its list index through a link. Those indices shift when a light is removed, so links and
 * the changed list must follow.
 */
#include <cmath>
#include <string>

#include "LightTest.h"
#include "kdata/KLightWriter.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/light/GBeamLight.h"
#include "world/light/GLamp.h"
#include "world/light/GLight.h"

namespace {

// Reads the object from a stream that lives only for this call. The tests take 1 as accepted and 0
// as refused.
int Load(GObject& obj, const std::vector<uint8_t>& payload)
{
    GChunkStream stream(payload);
    return obj.Load(stream);
}

// Near is fixed at 1, so the expected inverse range is 1 / (far - 1), for example 1/6 for a far of
// 7. Both axes get the same inner and outer values. The shape argument goes into the flags
// unchanged, so a caller can add further bits to it.
kdata::KLightParamsDesc Shape(uint32_t shape, float inner, float outer, float far)
{
    kdata::KLightParamsDesc d;
    d.flags = shape;
    d.near = 1.0f;
    d.far = far;
    d.inner = d.innerY = inner;
    d.outer = d.outerY = outer;
    return d;
}

} // namespace

TEST_F(LightTest, FactoryMakesTheLightObjects)
{
    for (int type : {kObjLamp, kObjLightSource, kObjBeamLight}) {
        std::unique_ptr<GObject> obj(chunkfactory::Create(type, &Ctx()));
        ASSERT_NE(obj, nullptr) << type;
        EXPECT_EQ(obj->GetType(), type);
        EXPECT_TRUE(obj->IsKindOf(kObjAnimated));
    }
    // The plain light is made in code only (the level's global light).
    EXPECT_FALSE(chunkfactory::Knows(kObjLight));
}

TEST_F(LightTest, PrepareDerivesTheConeAndTheBoxByShape)
{
    const float pi = 3.14159265f;
    struct Case {
        const char* what;
        kdata::KLightParamsDesc params;
        Box3 box;   // expected
        float invCone;
    };
    // The point box is far in every direction, and the tube's upper z is far 5 plus outer 3. For
    // the spot the inverse cone is 1 / (0.2929 - 0.0761), about 4.61. Equal cones would make that
    // a division by zero, so 0 is expected there instead.
    const Case cases[] = {
        {"point", Shape(kLightPoint, 0, 0, 7), {{-7, -7, -7}, {7, 7, 7}}, 0},
        {"directional", Shape(kLightDirectional, 0, 0, 7), {{0, 0, 0}, {0, 0, 0}}, 0},
        {"spot of 45 degrees", Shape(kLightSpot, pi / 8, pi / 4, 10), {{-10, -10, -10}, {10, 10, 0}},
         1.0f / ((1 - std::cos(pi / 4)) - (1 - std::cos(pi / 8)))},
        {"spot with equal cones", Shape(kLightSpot, pi / 4, pi / 4, 10), {{-10, -10, -10}, {10, 10, 0}}, 0},
        {"tube", Shape(kLightTube, 0, 3, 5), {{-5, -5, -5}, {5, 5, 8}}, 0},
        {"window keeps its box", Shape(kLightWindow, 1, 1, 5), {{-2, -2, -2}, {2, 2, 2}}, 0},
    };
    for (const Case& c : cases) {
        GLightSource s(&Ctx());
        // Filled before loading to tell a shape that writes its box from one that leaves it alone:
        // the directional light must reset it to zeros, the window must keep these values.
        s.box = {{-2, -2, -2}, {2, 2, 2}};
        ASSERT_EQ(Load(s, kdata::LightSourcePayload({c.params, 0, {}})), 1) << c.what;
        EXPECT_NEAR(s.box.minimum.x, c.box.minimum.x, 1e-4) << c.what;
        EXPECT_NEAR(s.box.maximum.x, c.box.maximum.x, 1e-4) << c.what;
        EXPECT_NEAR(s.box.minimum.z, c.box.minimum.z, 1e-4) << c.what;
        EXPECT_NEAR(s.box.maximum.z, c.box.maximum.z, 1e-4) << c.what;
        EXPECT_NEAR(s.params.invCone, c.invCone, 1e-3) << c.what;
        EXPECT_NEAR(s.params.invRange, 1.0f / (c.params.far - 1.0f), 1e-6) << c.what;
    }
}

TEST_F(LightTest, NameListsKeepLightsOffOrOnNodesByExactName)
{
    // The second field chooses the kind of list: 0 keeps the light off the named nodes, 1 limits
    // it to them. Flag 0x20 goes with a payload that carries names.
    kdata::KLightSourceDesc exclude{Shape(kLightPoint, 0, 0, 50), 0, {"Wall", "roof", "tower"}};
    exclude.params.flags |= 0x20;
    GLightSource* s = Point(50);
    ASSERT_EQ(Load(*s, kdata::LightSourcePayload(exclude)), 1);
    EXPECT_EQ(s->names.bucketCount, 2u);
    for (const char* name : {"Wall", "roof", "tower"}) EXPECT_TRUE(s->ExcludesName(name)) << name;
    for (const char* name : {"wall", "Roof", "towers"}) EXPECT_FALSE(s->ExcludesName(name)) << name;
    EXPECT_TRUE(s->IncludesName("anything"));   // an exclude list includes everything else

    // Gathering: the excluded node and its subtree stay dark, a node differing in case does not.
    GNode* wall = Mesh("Wall", {2, 0, 0}, 4);
    // The child has no name of its own, so only its excluded parent can keep it dark.
    auto* below = new GNode(&Ctx());
    below->SetObject(new GMesh(&Ctx()));
    wall->AttachChild(below, 0);
    GNode* other = Mesh("wall", {3, 0, 0}, 4);
    PlaceLight(s, {0, 0, 0});
    calc.RebuildLinks();
    EXPECT_EQ(Find(0, wall), nullptr);
    EXPECT_EQ(Find(0, below), nullptr);
    EXPECT_NE(Find(0, other), nullptr);

    kdata::KLightSourceDesc include{Shape(kLightPoint, 0, 0, 50), 1, {"only"}};
    include.params.flags |= 0x20;
    GLightSource in(&Ctx());
    ASSERT_EQ(Load(in, kdata::LightSourcePayload(include)), 1);
    EXPECT_EQ(in.names.bucketCount, 1u);
    EXPECT_TRUE(in.IncludesName("only"));
    EXPECT_FALSE(in.IncludesName("Only"));
    // A missing name must be accepted as an argument and counts as not listed.
    EXPECT_FALSE(in.IncludesName(nullptr));
    EXPECT_FALSE(in.ExcludesName("only"));   // an include list excludes nothing
}

TEST_F(LightTest, DamagedPayloadsAreRefusedWithAWarning)
{
    kdata::KLightSourceDesc listed{Shape(kLightPoint, 0, 0, 50), 0, {"ab", "cd"}};
    listed.params.flags |= 0x20;
    const std::vector<uint8_t> good = kdata::LightSourcePayload(listed);
    // The parameters take 68 bytes. The list head follows with three words, the name count at 72
    // and the block size at 76, then two 4-byte offsets at 80 and the 6 bytes of "ab" and "cd"
    // with their terminators at 88, 94 in all. The assertion on the size guards these positions,
    // which the damaged cases depend on.
    const size_t listAt = 68, offsetsAt = 80, blockAt = 88;
    // Overwrites one little-endian word in a copy, so each case has a single fault and the good
    // payload stays whole.
    auto with = [&](size_t at, uint32_t v) {
        std::vector<uint8_t> b = good;
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    std::vector<uint8_t> unterminated = good;
    // The last byte is the terminator of "cd"; without it the name would run on past the block.
    unterminated.back() = 'x';
    // The values sit where a careless check would fail. 0x40000000 names of 4 bytes each come to
    // 2^32, which is 0 in 32 bits. 0x7FFFFFF0 is 16 short of overflowing a signed int when
    // something is added. Offset 6 is the first one outside a 6-byte block.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"short parameters", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
        {"cut list head", std::vector<uint8_t>(good.begin(), good.begin() + listAt + 6)},
        {"more names than the chunk holds", with(listAt + 4, 0x40000000u)},
        {"a block larger than the chunk", with(listAt + 8, 0x7FFFFFF0u)},
        {"an offset past the block", with(offsetsAt + 4, 6)},
        {"a name not ending in the block", unterminated},
    };
    ASSERT_EQ(good.size(), blockAt + 6);
    for (const Case& c : cases) {
        ClearWarnings();
        GLightSource s(&Ctx());
        EXPECT_EQ(Load(s, c.bytes), 0) << c.what;
        EXPECT_NE(Warnings(), "") << c.what;
        // After a refused load the object must still answer queries, and no name from the damaged
        // list may be in force.
        EXPECT_FALSE(s.ExcludesName("ab")) << c.what;
    }
    // One count below zero and one just above the limit; the warning has to mention the points.
    for (int n : {-1, GBeamLight::kMaxPoints + 1}) {
        ClearWarnings();
        GBeamLight beam(&Ctx());
        kdata::KBeamLightDesc d;
        d.points = n;
        EXPECT_EQ(Load(beam, kdata::BeamLightPayload(d)), 0) << n;
        EXPECT_NE(Warnings().find("points"), std::string::npos) << n;
    }
    GLamp lamp(&Ctx());
    EXPECT_EQ(Load(lamp, std::vector<uint8_t>(100)), 0);
    GLight light(&Ctx());
    EXPECT_EQ(Load(light, std::vector<uint8_t>(43)), 0);
}

TEST_F(LightTest, ReachTestsUseTheWorldBoxOrTheRadius)
{
    GLightSource* s = Point(10);
    GNode* boxed = Root("boxed", {20, 0, 0});
    boxed->boxCentre = {20, 0, 0};
    // The box spans x from 9.5 to 30.5, so its near face is within the light's 10 units although
    // its centre is 20 away. With the light at y = 12 the gap in y alone is 11, which is too far.
    boxed->boxHalf = {10.5f, 1, 1};
    boxed->flags |= kNodeBoxValid;
    EXPECT_TRUE(s->Reaches(boxed, {0, 0, 0}));
    EXPECT_FALSE(s->Reaches(boxed, {0, 12, 0}));
    GNode* round = Root("round", {0, 14, 0});
    // Without the valid-box flag the radius is used. The distance is 14: 10 + 3 falls short, while
    // 10 + 4 just touches, and touching counts as reached.
    round->radius = 3.0f;
    EXPECT_FALSE(s->Reaches(round, {0, 0, 0}));
    round->radius = 4.0f;
    EXPECT_TRUE(s->Reaches(round, {0, 0, 0}));
    s->params.flags = kLightTube;
    // A tube is not limited by distance here, whereas the unknown shape 5 below reaches nothing,
    // even with the light on the node itself.
    EXPECT_TRUE(s->Reaches(round, {0, 1000, 0}));
    s->params.flags = 5;
    EXPECT_FALSE(s->Reaches(round, {0, 14, 0}));
    // The light was never given to a node, so the test has to release it itself.
    s->Release();
}

TEST_F(LightTest, LightListGrowsRemovesAndRenumbers)
{
    std::vector<GNode*> nodes;
    for (int i = 0; i < 11; ++i) {
        nodes.push_back(PlaceLight(Point(50), {static_cast<float>(i), 0, 0}));
        // The tenth light must still fit; only the eleventh makes the list grow from 10 to 20.
        if (i == 9) {
            EXPECT_EQ(calc.Capacity(), 10u);
        }
    }
    EXPECT_EQ(calc.Capacity(), 20u);
    EXPECT_EQ(calc.LightCount(), 11);
    // Placing again finds the link rather than registering twice.
    nodes[3]->PlaceObjects(nullptr, nullptr);
    EXPECT_EQ(calc.LightCount(), 11);

    GNode* mesh = Mesh("m", {0, 1, 0}, 8);
    calc.RebuildLinks();
    GLitMesh* lit = Find(0, mesh);
    ASSERT_NE(lit, nullptr);
    lit->buffer = calc.GetBuffer(8);
    GLightBuffer* buffer = lit->buffer;
    // Lights 0 and 2 are now both on the changed list. Removing light 0 must unlink it and also
    // renumber the other entry from 2 to 1.
    calc.NoteLevel(0, 0.5f);
    calc.NoteLevel(2, 0.5f);

    auto* firstLink = static_cast<GLightLink*>(nodes[0]->FindData(GNodeData::kLightLink));
    calc.RemoveLight(0);
    // The node outlives its place in the list, so its link has to be marked as unregistered.
    EXPECT_EQ(firstLink->index, -1);
    EXPECT_EQ(calc.LightCount(), 10);
    for (int i = 1; i < 11; ++i)
        EXPECT_EQ(static_cast<GLightLink*>(nodes[i]->FindData(GNodeData::kLightLink))->index, i - 1);
    // Its lit meshes and buffers are given back; the changed list now holds the old third only.
    EXPECT_EQ(calc.bufferFree, buffer);
    EXPECT_EQ(calc.litFree, lit);
    EXPECT_EQ(calc.ChangedHead(), 1);
    EXPECT_EQ(calc.Light(1).nextChanged, -1);
}

TEST_F(LightTest, AnimatedLevelJoinsTheChangedListOnceWithTheEarliestLevel)
{
    GLightSource* s = Point(50);
    GNode* node = PlaceLight(s, {0, 0, 0});
    PlaceLight(Point(50), {5, 0, 0});
    s->Animate(nullptr, node);
    EXPECT_EQ(calc.ChangedHead(), -1);   // level 1.0 as registered
    s->anim.amplitude = 0.6f;
    s->Animate(nullptr, node);
    EXPECT_EQ(calc.ChangedHead(), 0);
    EXPECT_FLOAT_EQ(calc.Light(0).level, 0.6f);
    EXPECT_FLOAT_EQ(calc.Light(0).prevLevel, 1.0f);
    // A second change before the colours are updated. The earlier level must stay 1.0, not become
    // 0.6, so that the update sees the whole step from 1.0 to 0.3.
    s->anim.amplitude = 0.3f;
    s->Animate(nullptr, node);
    EXPECT_EQ(calc.ChangedHead(), 0);
    EXPECT_EQ(calc.Light(0).nextChanged, -1);   // no second link, no cycle
    EXPECT_FLOAT_EQ(calc.Light(0).prevLevel, 1.0f);
    EXPECT_FLOAT_EQ(calc.Light(0).level, 0.3f);
    calc.ClearChanged();
    // The amplitude is still 0.3, so nothing has changed since the list was cleared and the light
    // must not join again.
    s->Animate(nullptr, node);
    EXPECT_EQ(calc.ChangedHead(), -1);
}

TEST_F(LightTest, GizmoShowsRedAsRedAndNegativeLightsOnlyOnTheirSwitch)
{
    GLightSource* s = Point(10);
    s->params.colour[0] = 1.0f;
    s->params.colour[1] = 0.0f;
    s->params.colour[2] = 0.0f;
    GNode* node = Root("gizmo");
    node->SetObject(s);
    s->DrawHelper(nullptr, node);
    EXPECT_TRUE(rend.primitives.empty());   // LIGHTS0 off
    switches[kSwitchLights0] = 1;
    s->DrawHelper(nullptr, node);
    ASSERT_GT(rend.colours.size(), 2u);
    EXPECT_EQ(rend.colours[0], 0xFFFFFFFFu);   // the octahedron
    // Colours are packed with alpha in the top byte, then red, green and blue, so this is opaque
    // red and proves that channel 0 is not drawn as blue.
    EXPECT_EQ(rend.colours.back(), 0xFFFF0000u);
    rend.primitives.clear();
    // The first switch is still on, which shows that it does not cover negative lights.
    s->params.intensity = -1.0f;
    s->DrawHelper(nullptr, node);
    EXPECT_TRUE(rend.primitives.empty());
    switches[kSwitchLights1] = 1;
    // Emptied so that the first colour checked below comes from this drawing and not from the
    // positive light.
    rend.colours.clear();
    s->DrawHelper(nullptr, node);
    ASSERT_FALSE(rend.colours.empty());
    EXPECT_EQ(rend.colours[0], 0xFF00FF00u);   // a negative light's octahedron is green
}

TEST_F(LightTest, LampsAndBeamsGiveTheirNodeOneLightChild)
{
    kdata::KLampDesc lampDesc = kdata::LampBeam(1, 0.5f, 3, 2, 10);
    lampDesc.colour = {0.1f, 0.2f, 0.9f};   // blue, green, red
    lampDesc.beamIntensity = 2.0f;
    // Bit 0x200 asks for the light: the same lamp with 0x100 alone gives none further down.
    lampDesc.lampFlags = 0x300;
    auto* lamp = new GLamp(&Ctx());
    ASSERT_EQ(Load(*lamp, kdata::LampPayload(lampDesc)), 1);
    GNode* lampNode = Root("street");
    lampNode->SetObject(lamp);
    lampNode->CreateLightChildren();
    GNode* child = lampNode->FirstChild();
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(lampNode->NextChild(child), nullptr);
    EXPECT_STREQ(child->Name(), "street_light");
    auto* light = dynamic_cast<GLightSource*>(child->GetObject());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->params.Shape(), kLightWindow);
    EXPECT_EQ(light->params.flags & GLightParams::kFromEmitter, GLightParams::kFromEmitter);
    EXPECT_FLOAT_EQ(light->params.colour[0], 0.9f);   // red first
    EXPECT_FLOAT_EQ(light->params.colour[2], 0.1f);
    EXPECT_FLOAT_EQ(light->params.intensity, 2.0f);
    // These follow from the beam's numbers 1, 0.5, 3, 2 and 10. Near and far are 2 and 4 times the
    // length 10. The inner values are the start sizes 1 and 0.5, and the outer ones are the growth
    // to the end sizes, 3 - 1 = 2 and 2 - 0.5 = 1.5. The box takes the end size 3 and the length.
    EXPECT_FLOAT_EQ(light->params.near, 20.0f);
    EXPECT_FLOAT_EQ(light->params.far, 40.0f);
    EXPECT_FLOAT_EQ(light->params.inner, 1.0f);
    EXPECT_FLOAT_EQ(light->params.outer, 2.0f);
    EXPECT_FLOAT_EQ(light->params.innerY, 0.5f);
    EXPECT_FLOAT_EQ(light->params.outerY, 1.5f);
    EXPECT_FLOAT_EQ(light->box.maximum.z, 10.0f);
    EXPECT_FLOAT_EQ(light->box.minimum.x, -3.0f);

    // A lamp without the flag, and a beam whose light record does not ask, give none.
    lampDesc.lampFlags = 0x100;
    auto* plain = new GLamp(&Ctx());
    ASSERT_EQ(Load(*plain, kdata::LampPayload(lampDesc)), 1);
    GNode* plainNode = Root("plain");
    plainNode->SetObject(plain);
    plainNode->CreateLightChildren();
    EXPECT_EQ(plainNode->FirstChild(), nullptr);

    // Bit 0x8 in the beam's light record is what asks for a child light; the two runs differ in
    // nothing else.
    for (uint32_t flags : {0u, 0x8u}) {
        kdata::KBeamLightDesc beamDesc;
        beamDesc.light = Shape(kLightTube | flags, 0, 4, 6);
        auto* beam = new GBeamLight(&Ctx());
        ASSERT_EQ(Load(*beam, kdata::BeamLightPayload(beamDesc)), 1);
        GNode* beamNode = Root("arc");
        beamNode->SetObject(beam);
        beamNode->CreateLightChildren();
        GNode* made = beamNode->FirstChild();
        EXPECT_EQ(made != nullptr, flags != 0);
        if (made) {
            EXPECT_EQ(dynamic_cast<GLightSource*>(made->GetObject())->params.Shape(), kLightTube);
        }
    }
}

TEST_F(LightTest, NodesOutlivingTheCalculatorLeaveItAlone)
{
    // Made on the heap so that it can be deleted while a node still holds a link to one of its
    // lights.
    auto* early = new GLightCalc;
    Ctx().lightCalc = early;
    GNode* node = PlaceLight(Point(10), {0, 0, 0});
    auto* link = static_cast<GLightLink*>(node->FindData(GNodeData::kLightLink));
    ASSERT_EQ(link->index, 0);
    delete early;
    // The calculator's destructor must reset the link. The context still holds the old pointer
    // while the world is cleared, so this -1 is what tells the link that there is nothing to
    // unregister.
    EXPECT_EQ(link->index, -1);
    world.Clear();   // the link's release must not reach the deleted calculator
    // Gives the context a live calculator again before the fixture is torn down.
    Ctx().lightCalc = &calc;
}
