#include <cmath>
#include <memory>
#include <vector>

#include "ObjectRecordTest.h"
#include "core/GMathUtil.h"
#include "kdata/KOccluderWriter.h"
#include "world/CControl.h"
#include "world/GChunkStream.h"
#include "world/GTriggerZone.h"

namespace {

// The simulation's animation queue as the zones see it: what was started and what was dropped.
struct AnimationLog : GPhysicsWorld {
    CRigidBodyBase* NewRigidBody() override { return nullptr; }
    void AddControl(CControl*) override {}
    int AddAnimation(GTriggerEntry* entry) override
    {
        added.push_back(entry);
        return 1;
    }
    void RemoveAnimation(GTriggerEntry* entry) override { removed.push_back(entry); }
    std::vector<GTriggerEntry*> added, removed;
};

Matrix34 At(float x, float y, float z)
{
    Matrix34 m = IdentityMatrix34();
    m.t = {x, y, z};
    return m;
}

class TriggerZoneTest : public ObjectRecordTest {
protected:
    TriggerZoneTest() { app.physics = &physics; }

    // A zone loaded from the writer's payload (through a library chunk) and placed.
    std::unique_ptr<GTriggerZone> Zone(const kdata::KTriggerZoneDesc& desc, const Matrix34& at = At(0, 0, 0))
    {
        auto zone = std::make_unique<GTriggerZone>(&app);
        GChunkStream chunk(kdata::TriggerZonePayload(desc));
        EXPECT_EQ(zone->Load(chunk), 1);
        zone->Place(at);
        return zone;
    }
    static kdata::KTriggerZoneDesc Box(float hx, float hy, float hz)
    {
        kdata::KTriggerZoneDesc d;
        d.halfSize = {hx, hy, hz};
        return d;
    }
    static kdata::KTriggerEntryDesc Entry(uint32_t flags, float delay = 0.0f, float jitter = 0.0f)
    {
        kdata::KTriggerEntryDesc e;
        e.flags = flags;
        e.delay = delay;
        e.jitter = jitter;
        return e;
    }

    AnimationLog physics;
};

TEST_F(TriggerZoneTest, LoadsEntriesArmedAndUnscheduled)
{
    kdata::KTriggerZoneDesc desc = Box(2, 3, 4);
    desc.radius = 99.0f;
    kdata::KTriggerEntryDesc named = Entry(2, 1.5f, 0.25f);
    named.animation = std::string(32, 'a');   // fills its field: no terminator in the file
    named.track = "gate";
    desc.entries = {named, Entry(1)};
    auto zone = Zone(desc, At(5, 0, 0));

    EXPECT_EQ(zone->zoneFlags, GTriggerZone::kBox | GTriggerZone::kLoaded);
    ASSERT_EQ(zone->entries.size(), 2u);
    const GTriggerEntry& e = zone->entries[0];
    EXPECT_EQ(e.triggerFlags, 2u | GTriggerEntry::kArmed);
    EXPECT_FLOAT_EQ(e.delay, 1.5f);
    EXPECT_FLOAT_EQ(e.jitter, 0.25f);
    EXPECT_EQ(e.nextTime, 0.0f);
    EXPECT_EQ(e.AnimationPattern(), std::string(32, 'a'));
    EXPECT_EQ(e.TrackPattern(), "gate");
    EXPECT_EQ(zone->entries[1].AnimationPattern(), "*");
    EXPECT_FLOAT_EQ(zone->box.minimum.y, -3.0f);
    EXPECT_FLOAT_EQ(zone->box.maximum.z, 4.0f);
    // A box's radius is the length of its half size, whatever the record held.
    EXPECT_FLOAT_EQ(zone->radius, std::sqrt(4.0f + 9.0f + 16.0f));

    std::unique_ptr<GObject> copy(zone->Clone());
    auto& clone = static_cast<GTriggerZone&>(*copy);
    ASSERT_EQ(clone.entries.size(), 2u);
    EXPECT_NE(&clone.entries[0], &zone->entries[0]);
    EXPECT_FLOAT_EQ(clone.inverseWorld.t.x, -5.0f);
    EXPECT_FALSE(clone.IsLinked());
}

TEST_F(TriggerZoneTest, DamagedPayloadsAreRefused)
{
    kdata::KTriggerZoneDesc twoEntries = Box(1, 1, 1);
    twoEntries.entries = {Entry(0), Entry(1)};
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    kdata::KTriggerZoneDesc tooMany = twoEntries;
    tooMany.countOverride = 3;
    cases.push_back({"count past the chunk", kdata::TriggerZonePayload(tooMany)});
    kdata::KTriggerZoneDesc negative = twoEntries;
    negative.countOverride = -1 & 0x7FFFFFFF;   // huge
    cases.push_back({"huge count", kdata::TriggerZonePayload(negative)});
    std::vector<uint8_t> minus = kdata::TriggerZonePayload(twoEntries);
    minus[20] = minus[21] = minus[22] = minus[23] = 0xFF;   // -1
    cases.push_back({"negative count", minus});
    std::vector<uint8_t> shortRecord = kdata::TriggerZonePayload(twoEntries);
    shortRecord.resize(22);
    cases.push_back({"short record", shortRecord});
    for (const Case& c : cases) {
        ClearWarnings();
        GTriggerZone zone(&app);
        GChunkStream chunk(c.bytes);
        EXPECT_EQ(zone.Load(chunk), 0) << c.what;
        EXPECT_TRUE(zone.entries.empty()) << c.what;
        EXPECT_NE(Warnings().find("Trigger zone"), std::string::npos) << c.what;
    }
    // Through a file stream the count cannot be checked in advance; the short read still fails.
    std::vector<uint8_t> cut = kdata::TriggerZonePayload(twoEntries);
    cut.resize(cut.size() - 10);
    GTriggerZone zone(&app);
    EXPECT_EQ(LoadFrom(zone, cut), 0);
    EXPECT_TRUE(zone.entries.empty());
}

TEST_F(TriggerZoneTest, InsideTestWidensByTheTolerance)
{
    Matrix34 turned = At(10, 0, 0);
    turned.R.m[0] = 0.0f;   // the zone's x axis along world y, its y axis along world -x
    turned.R.m[1] = 1.0f;
    turned.R.m[3] = -1.0f;
    turned.R.m[4] = 0.0f;
    auto box = Zone(Box(4, 1, 1), turned);
    kdata::KTriggerZoneDesc sphereDesc;
    sphereDesc.box = false;
    sphereDesc.radius = 3.0f;
    auto sphere = Zone(sphereDesc, At(0, 0, 0));
    struct Case {
        GTriggerZone* zone;
        GVector point;
        float tolerance;
        bool inside;
    };
    const Case cases[] = {
        {box.get(), {10, 3.9f, 0}, 0.0f, true},    // along the zone's long axis
        {box.get(), {13, 0, 0}, 0.0f, false},      // across its short one
        {box.get(), {12.5f, 0, 0}, 2.0f, true},    // 1.5 outside a face with tolerance 2
        {box.get(), {13.5f, 0, 0}, 2.0f, false},
        {sphere.get(), {0, 2.9f, 0}, 0.0f, true},
        {sphere.get(), {0, 3.0f, 0}, 0.0f, false},
        {sphere.get(), {0, 4.5f, 0}, 2.0f, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.zone->Inside(c.point, c.tolerance), c.inside) << c.point.x << " " << c.point.y;
}

TEST_F(TriggerZoneTest, EnteringLeavingAndJumpingOver)
{
    kdata::KTriggerZoneDesc desc = Box(0.5f, 10, 10);   // a thin slab across the x axis
    desc.entries = {Entry(0), Entry(1), Entry(2), Entry(3)};
    auto zone = Zone(desc);
    zone->entries[2].nextTime = 7.0f;
    GTriggerEntry* onEnter = &zone->entries[0];
    GTriggerEntry* onLeave = &zone->entries[1];

    zone->Update({-10, 0, 0}, {10, 0, 0}, 0.0f);   // over it in one frame
    EXPECT_TRUE(physics.added.empty());
    zone->Update({-10, 0, 0}, {0, 0, 0}, 0.0f);
    EXPECT_EQ(physics.added, (std::vector<GTriggerEntry*>{onEnter}));
    EXPECT_EQ(zone->entries[2].nextTime, 0.0f);   // entering clears the repeat's schedule
    zone->Update({0, 0, 0}, {10, 0, 0}, 0.0f);
    EXPECT_EQ(physics.added, (std::vector<GTriggerEntry*>{onEnter, onLeave}));

    // An entry without its armed bit never starts.
    zone->entries[0].triggerFlags &= ~GTriggerEntry::kArmed;
    physics.added.clear();
    zone->Update({-10, 0, 0}, {0, 0, 0}, 0.0f);
    EXPECT_TRUE(physics.added.empty());
}

TEST_F(TriggerZoneTest, RepeatEntryStartsOncePerPeriodWhileInside)
{
    kdata::KTriggerZoneDesc desc = Box(5, 5, 5);
    desc.entries = {Entry(2, 2.0f), Entry(2, 0.0f), Entry(2, -0.01f)};
    auto zone = Zone(desc);
    GTriggerEntry* everyTwo = &zone->entries[0];
    GTriggerEntry* everyOne = &zone->entries[1];   // a period of 0 counts as 1
    SeedRandom(7);

    app.frameClock = 10.0f;
    zone->Update({20, 0, 0}, {0, 0, 0}, 0.0f);   // entering schedules nothing yet
    int starts[3] = {};
    for (int frame = 0; frame <= 300; ++frame) {   // 5 seconds at 60 frames a second, inside
        app.frameClock = 10.0f + frame / 60.0f;
        physics.added.clear();
        zone->Update({0, 0, 0}, {0, 0, 0}, 0.0f);
        for (GTriggerEntry* e : physics.added) ++starts[e - zone->entries.data()];
        EXPECT_LE(physics.added.size(), 3u);
    }
    EXPECT_EQ(starts[everyTwo - zone->entries.data()], 2);   // at 12 and 14
    EXPECT_EQ(starts[everyOne - zone->entries.data()], 5);   // at 11, 12, 13, 14 and 15
    // A period below 0 is held to the shortest repeat interval instead of starting every frame.
    EXPECT_GT(starts[2], 40);
    EXPECT_LE(starts[2], static_cast<int>(5.0f / GTriggerZone::kMinRepeatInterval) + 1);
}

TEST_F(TriggerZoneTest, ListMembershipPlacementAndDestruction)
{
    kdata::KTriggerZoneDesc desc = Box(1, 1, 1);
    desc.entries = {Entry(0), Entry(1)};
    auto a = Zone(desc);
    auto b = Zone(desc);
    a->Place(At(1, 1, 1));   // placed again: still once in the list
    int listed = 0;
    for (GTriggerZone* z = app.triggerZones; z && listed < 10; z = z->nextZone) ++listed;
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(app.triggerZones, a.get());

    std::vector<GTriggerEntry*> keys = {&a->entries[0], &a->entries[1]};
    a.reset();
    EXPECT_EQ(physics.removed, keys);
    EXPECT_EQ(app.triggerZones, b.get());
    EXPECT_EQ(b->nextZone, nullptr);

    // A placement that cannot be inverted holds nothing (instead of everything at its centre).
    Matrix34 flat = At(0, 0, 0);
    flat.R.m[8] = 0.0f;
    b->Place(flat);
    EXPECT_FALSE(b->Inside({0, 0, 0}, 2.0f));
    EXPECT_NE(Warnings().find("cannot be inverted"), std::string::npos);
}

TEST_F(TriggerZoneTest, HelperDrawsBoxEdgesOrSphereAxes)
{
    auto box = Zone(Box(1, 2, 3));
    const Drawing boxDrawing = Draw(*box);
    ASSERT_EQ(boxDrawing.counts.size(), 1u);
    EXPECT_EQ(boxDrawing.vertices.size(), 24u);
    EXPECT_EQ(boxDrawing.colours[0], 0xFF00FF00u);
    kdata::KTriggerZoneDesc sphereDesc;
    sphereDesc.box = false;
    sphereDesc.radius = 2.0f;
    auto sphere = Zone(sphereDesc);
    const Drawing sphereDrawing = Draw(*sphere);
    EXPECT_EQ(sphereDrawing.vertices.size(), 30u);   // 15 lines
    for (const GVector& v : sphereDrawing.vertices) EXPECT_FLOAT_EQ(std::fabs(v.x) + std::fabs(v.y) + std::fabs(v.z), 2.0f);
}

} // namespace
