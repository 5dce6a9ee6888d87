/*
 * Checks that marker objects load, clone, place, draw and unlink as their records say. Payloads
 * built by the kdata writers go through LoadFrom into an object, whose fields, clones and recorded
 * gizmo drawing are then compared with values worked out by hand. Box volumes also share the list
 * headed by app.boxVolumes: Place links a volume in and its destruction takes it out, so the order
 * of those calls decides what the list tests see. Warnings are cleared before each load that is
 * expected to fail, so that the text found belongs to that load.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

#include "ObjectRecordTest.h"
#include "kdata/KMarkerWriter.h"
#include "world/GMarkers.h"

namespace {

// Adds nothing to its base, which supplies app, switches, LoadFrom, Draw and the warning log to
// every test below.
class MarkerTest : public ObjectRecordTest {};

// Builds a matrix from the images of the three axes: a point p goes to p.x * row0 + p.y * row1 +
// p.z * row2 + t. The rows fill R.m three at a time, so row1.x lands in R.m[3].
Matrix34 Placement(const GVector& row0, const GVector& row1, const GVector& row2, const GVector& t)
{
    Matrix34 m;
    const GVector rows[3] = {row0, row1, row2};
    for (int i = 0; i < 3; ++i) {
        m.R.m[3 * i] = rows[i].x;
        m.R.m[3 * i + 1] = rows[i].y;
        m.R.m[3 * i + 2] = rows[i].z;
    }
    m.t = t;
    return m;
}

// The tolerance is absolute. Near 96, the largest value compared here, neighbouring floats lie
// about 7.6e-6 apart, so the result may be off by one step at most.
void ExpectVector(const GVector& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}

TEST_F(MarkerTest, RecordsWrittenByTheWritersReadBack)
{
    GBoxVolume volume(&app);
    ASSERT_EQ(LoadFrom(volume, kdata::BoxVolumePayload({{4.0f, 6.0f, 8.0f}, 0.5f})), 1);
    ExpectVector(volume.size, 4, 6, 8);
    EXPECT_EQ(volume.fadeMargin, 0.5f);
    // The inverse is not in the payload but derived on load: 1 / 0.5 = 2.
    EXPECT_EQ(volume.inverseMargin, 2.0f);
    ExpectVector(volume.box.minimum, 0, 0, 0);
    ExpectVector(volume.box.maximum, 4, 6, 8);
    // No margin: the inverse is 1 rather than infinite.
    ASSERT_EQ(LoadFrom(volume, kdata::BoxVolumePayload({{1.0f, 1.0f, 1.0f}, 0.0f})), 1);
    EXPECT_EQ(volume.inverseMargin, 1.0f);

    kdata::KSoundMarkerDesc sound{-7, 0xDEADBEEFu, 2.5f, 9.0f, {}};
    // Every word differs (100 to 110), so a tail read one word off or in the wrong order shows at
    // its two ends.
    for (int i = 0; i < 11; ++i) sound.tail[i] = 100u + static_cast<uint32_t>(i);
    GSoundMarker marker(&app);
    ASSERT_EQ(LoadFrom(marker, kdata::SoundMarkerPayload(sound)), 1);
    EXPECT_EQ(marker.word0, -7);
    EXPECT_EQ(marker.word1, 0xDEADBEEFu);
    EXPECT_EQ(marker.innerRadius, 2.5f);
    EXPECT_EQ(marker.outerRadius, 9.0f);
    EXPECT_EQ(marker.tail[0], 100u);
    EXPECT_EQ(marker.tail[10], 110u);

    std::array<uint8_t, 56> record{};
    // Bytes fall from 200 at index 0 to 200 - 55 = 145 at index 55, which pins both ends of the
    // record.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(200 - i);
    GDataMarker data(&app);
    EXPECT_TRUE(data.BoxEmpty());
    ASSERT_EQ(LoadFrom(data, kdata::DataMarkerPayload(record)), 1);
    EXPECT_EQ(data.record[0], 200);
    EXPECT_EQ(data.record[55], 145);
    // The box is empty until the load and then a fixed 10 each way. It does not depend on the
    // record: the clone test loads different bytes and gets the same box.
    ExpectVector(data.box.minimum, -10, -10, -10);
    ExpectVector(data.box.maximum, 10, 10, 10);
    EXPECT_TRUE(Warnings().empty());
}

// Each Load takes exactly its record from the stream, and a record cut short fails with a
// warning instead of being half read.
TEST_F(MarkerTest, LoadsTakeTheirRecordAndRefuseAShortOne)
{
    // Holds a factory rather than an object because each cut needs one that no earlier load has
    // filled. The name serves both as the trace and as the text the warning must contain.
    struct Case {
        const char* name;
        std::function<GObject*()> make;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"Box volume", [this] { return new GBoxVolume(&app); }, kdata::BoxVolumePayload({})},
        {"Sound marker", [this] { return new GSoundMarker(&app); }, kdata::SoundMarkerPayload({})},
        {"Data marker", [this] { return new GDataMarker(&app); }, kdata::DataMarkerPayload()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<GObject> obj(c.make());
        std::vector<uint8_t> bytes = c.payload;
        bytes.push_back(0x55);   // the next chunk's first byte
        // Starts at a value no payload size can equal, so a load that never reports its count
        // fails the comparison.
        int64_t consumed = -1;
        EXPECT_EQ(LoadFrom(*obj, bytes, &consumed), 1);
        EXPECT_EQ(consumed, static_cast<int64_t>(c.payload.size()));

        // The cuts are one byte too few, a single byte, and an empty stream.
        for (size_t cut : {c.payload.size() - 1, size_t{1}, size_t{0}}) {
            SCOPED_TRACE(cut);
            ClearWarnings();
            std::unique_ptr<GObject> fresh(c.make());
            EXPECT_EQ(LoadFrom(*fresh, {c.payload.begin(), c.payload.begin() + static_cast<std::ptrdiff_t>(cut)}), 0);
            EXPECT_NE(Warnings().find(c.name), std::string::npos) << Warnings();
        }
    }
}

TEST_F(MarkerTest, TypesThatCannotBeLoaded)
{
    GFireObject fire(&app);
    GSpareObject24 spare24(&app);
    GSpareObject26 spare26(&app);
    // Their constructors' defaults.
    EXPECT_EQ(fire.value0, 20.0f);
    EXPECT_STREQ(fire.name, "fire");
    EXPECT_EQ(fire.index, -1);
    EXPECT_EQ(fire.values[2], 100.0f);
    EXPECT_EQ(spare24.values[1], 0.1f);
    EXPECT_EQ(spare24.flag, 1);
    EXPECT_EQ(spare26.value, 1.0f);

    // Far more bytes than a load could complain of lacking here, so the refusal must come from the
    // type and not from a short stream. The warning names the type by number.
    const std::vector<uint8_t> plenty(256, 1);
    for (GObject* obj : std::initializer_list<GObject*>{&fire, &spare24, &spare26}) {
        SCOPED_TRACE(obj->GetType());
        ClearWarnings();
        EXPECT_EQ(LoadFrom(*obj, plenty), 0);
        EXPECT_NE(Warnings().find("type " + std::to_string(obj->GetType())), std::string::npos);
        std::unique_ptr<GObject> copy(obj->Clone());
        EXPECT_EQ(copy->GetType(), obj->GetType());
        // They keep the base's cross as their gizmo.
        EXPECT_EQ(Draw(*obj).colours, std::vector<uint32_t>{0xFFFF8080u});
    }
}

TEST_F(MarkerTest, TypesAndKinds)
{
    GBoxVolume volume(&app);
    GSoundMarker sound(&app);
    GDataMarker data(&app);
    GFireObject fire(&app);
    GSpareObject24 spare24(&app);
    GSpareObject26 spare26(&app);
    struct Case {
        GObject* obj;
        int type;
        // The types IsKindOf must accept; all others probed below must be refused. The sound
        // marker also answers to 39, and every object to 0.
        std::vector<int> kinds;
    };
    const Case cases[] = {
        {&volume, 32, {32, 0}}, {&sound, 42, {42, 39, 0}}, {&data, 11, {11, 0}},
        {&fire, 22, {22, 0}},   {&spare24, 24, {24, 0}},   {&spare26, 26, {26, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(c.obj->GetType(), c.type);
        // 7, 16 and 27 belong to no case, so each object must deny them.
        for (int t : {0, 7, 11, 16, 22, 24, 26, 27, 32, 39, 42}) {
            const bool expected = std::find(c.kinds.begin(), c.kinds.end(), t) != c.kinds.end();
            EXPECT_EQ(c.obj->IsKindOf(t) != 0, expected) << "kind " << t;
        }
        std::unique_ptr<GObject> copy(c.obj->Clone());
        EXPECT_EQ(copy->GetType(), c.type);
        EXPECT_EQ(copy->app, &app);
    }
}

TEST_F(MarkerTest, ClonesCopyTheRecords)
{
    GBoxVolume volume(&app);
    ASSERT_EQ(LoadFrom(volume, kdata::BoxVolumePayload({{2.0f, 3.0f, 4.0f}, 4.0f})), 1);
    // The original has to be in the list before it is cloned, or the check that the copy is
    // unlinked would prove nothing about copied links.
    volume.Place(Placement({1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {10, 0, 0}));
    std::unique_ptr<GBoxVolume> volumeCopy(static_cast<GBoxVolume*>(volume.Clone()));
    ExpectVector(volumeCopy->size, 2, 3, 4);
    EXPECT_EQ(volumeCopy->fadeMargin, 4.0f);
    EXPECT_EQ(volumeCopy->inverseMargin, 0.25f);
    ExpectVector(volumeCopy->box.maximum, 2, 3, 4);
    // The copy is not placed: only the original is in the list.
    EXPECT_FALSE(volumeCopy->IsLinked());
    EXPECT_EQ(app.boxVolumes, &volume);
    EXPECT_EQ(volume.nextVolume, nullptr);

    GSoundMarker sound(&app);
    sound.innerRadius = 1.5f;
    sound.outerRadius = 6.0f;
    sound.tail[4] = 44;
    sound.anim.kind = kAnimSquare;
    // Entries inside the arrays, not the first ones, are set, so a clone that copies only the
    // start of tail or harmonics fails.
    sound.anim.harmonics[3].phase = 0.125f;
    std::unique_ptr<GSoundMarker> soundCopy(static_cast<GSoundMarker*>(sound.Clone()));
    EXPECT_EQ(soundCopy->innerRadius, 1.5f);
    EXPECT_EQ(soundCopy->outerRadius, 6.0f);
    EXPECT_EQ(soundCopy->tail[4], 44u);
    EXPECT_EQ(soundCopy->anim.kind, kAnimSquare);
    EXPECT_EQ(soundCopy->anim.harmonics[3].phase, 0.125f);

    GDataMarker data(&app);
    std::array<uint8_t, 56> record{};
    record[17] = 99;
    ASSERT_EQ(LoadFrom(data, kdata::DataMarkerPayload(record)), 1);
    std::unique_ptr<GDataMarker> dataCopy(static_cast<GDataMarker*>(data.Clone()));
    EXPECT_EQ(dataCopy->record[17], 99);
    ExpectVector(dataCopy->box.minimum, -10, -10, -10);
}

TEST_F(MarkerTest, PlacingAVolumeTakesItsCentreAndInversePlacement)
{
    GBoxVolume volume(&app);
    // Size (2, 4, 6) puts the box's own centre at (1, 2, 3), three different values that reveal
    // swapped axes.
    ASSERT_EQ(LoadFrom(volume, kdata::BoxVolumePayload({{2.0f, 4.0f, 6.0f}, 1.0f})), 1);
    // A quarter turn about z (x goes to y), scaled by 2, moved to (100, 50, 10).
    const Matrix34 m = Placement({0, 2, 0}, {-2, 0, 0}, {0, 0, 2}, {100, 50, 10});
    volume.Place(m);
    // Centre (1, 2, 3) -> (1 (0, 2, 0) + 2 (-2, 0, 0) + 3 (0, 0, 2)) + t.
    ExpectVector(volume.worldCentre, 96, 52, 16);
    // The inverse placement takes the world centre back to the box's own centre.
    ExpectVector(TransformPoint(volume.inversePlacement, volume.worldCentre), 1, 2, 3);
    // The box runs from 0 to its size rather than around its middle, so the placement's
    // translation is where its zero corner stands.
    ExpectVector(TransformPoint(volume.inversePlacement, m.t), 0, 0, 0);

    // A flat placement (determinant 0, and one just inside the limit) keeps an all-zero inverse.
    for (float s : {0.0f, 0.02f}) {
        SCOPED_TRACE(s);
        // The determinant is s cubed, so 0.02 gives 8e-6. The volume still holds the inverse of
        // the earlier placement at this point, so zeros afterwards show that Place resets it
        // rather than leaving it stale.
        volume.Place(Placement({s, 0, 0}, {0, s, 0}, {0, 0, s}, {5, 5, 5}));
        for (float v : volume.inversePlacement.R.m) EXPECT_EQ(v, 0.0f);
        ExpectVector(volume.inversePlacement.t, 0, 0, 0);
        // The centre is still computed for a flat placement: with s = 0.02 it is (5.02, 5.04,
        // 5.06).
        ExpectVector(volume.worldCentre, 5 + s, 5 + 2 * s, 5 + 3 * s);
    }
    EXPECT_EQ(app.boxVolumes, &volume);
    // After three placements the volume is its own list's only entry; a null next also shows that
    // it was not linked to itself.
    EXPECT_EQ(volume.nextVolume, nullptr);
}

TEST_F(MarkerTest, TheVolumeListAcrossPlacementAndDestruction)
{
    // Stops after 10 entries, so a list linked into a loop gives a failed comparison instead of a
    // test that never ends.
    auto list = [this] {
        std::vector<GBoxVolume*> out;
        for (GBoxVolume* v = app.boxVolumes; v && out.size() < 10; v = v->nextVolume) out.push_back(v);
        return out;
    };
    const Matrix34 identity = IdentityMatrix34();
    // Held by plain pointers because the test chooses the order in which they are destroyed.
    auto* a = new GBoxVolume(&app);
    auto* b = new GBoxVolume(&app);
    auto* c = new GBoxVolume(&app);
    EXPECT_TRUE(list().empty());
    a->Place(identity);
    b->Place(identity);
    c->Place(identity);
    EXPECT_EQ(list(), (std::vector<GBoxVolume*>{c, b, a}));
    // Placed again: moved to the head, linked once.
    b->Place(identity);
    // b leaves the middle, so c must be joined to a; the next placement takes a from the tail.
    EXPECT_EQ(list(), (std::vector<GBoxVolume*>{b, c, a}));
    a->Place(identity);
    EXPECT_EQ(list(), (std::vector<GBoxVolume*>{a, b, c}));
    // Destruction takes each out wherever it stands.
    delete b;
    EXPECT_EQ(list(), (std::vector<GBoxVolume*>{a, c}));
    delete a;
    EXPECT_EQ(list(), std::vector<GBoxVolume*>{c});
    delete c;
    EXPECT_TRUE(list().empty());
    // A volume never placed leaves the list alone.
    GBoxVolume d(&app);
    GBoxVolume e(&app);
    e.Place(identity);
    { GBoxVolume unplaced(&app); }
    EXPECT_EQ(list(), std::vector<GBoxVolume*>{&e});
}

TEST_F(MarkerTest, VolumeGizmoIsTheBoxEdgesInMagenta)
{
    GBoxVolume volume(&app);
    ASSERT_EQ(LoadFrom(volume, kdata::BoxVolumePayload({{2.0f, 4.0f, 6.0f}, 1.0f})), 1);
    const Drawing d = Draw(volume);
    ASSERT_EQ(d.primitives, std::vector<int>{kPrimLines});
    EXPECT_EQ(d.colours, std::vector<uint32_t>{0xFFFF00FFu});
    ASSERT_EQ(d.vertices.size(), 24u);
    // Every edge joins two corners of 0..size differing on exactly one axis, and all 12 differ.
    std::set<std::vector<float>> edges;
    for (size_t i = 0; i < 24; i += 2) {
        const GVector& p = d.vertices[i];
        const GVector& q = d.vertices[i + 1];
        for (const GVector& v : {p, q}) {
            EXPECT_TRUE(v.x == 0 || v.x == 2);
            EXPECT_TRUE(v.y == 0 || v.y == 4);
            EXPECT_TRUE(v.z == 0 || v.z == 6);
        }
        EXPECT_EQ((p.x != q.x) + (p.y != q.y) + (p.z != q.z), 1);
        // The lower corner followed by the upper one, so an edge gives the same key whichever end
        // is drawn first: (2, 0, 0) to (0, 0, 0) becomes 0, 0, 0, 2, 0, 0. Twelve different keys
        // from twelve pairs therefore leave no edge missing or drawn twice.
        std::vector<float> key{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z),
                               std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
        edges.insert(key);
    }
    EXPECT_EQ(edges.size(), 12u);
    EXPECT_EQ(Draw(volume), d);
}

TEST_F(MarkerTest, SoundMarkerGizmoShowsOnlyWithTheSoundsSwitch)
{
    GSoundMarker sound(&app);
    sound.innerRadius = 2.0f;
    sound.outerRadius = 5.0f;
    EXPECT_TRUE(Draw(sound).primitives.empty());

    switches[kSwitchSounds] = 1.0f;
    const Drawing d = Draw(sound);
    const uint32_t m = 0xFFFF00FFu, y = 0xFFFFFF00u;
    // Four primitives for the outer radius in magenta, then four for the inner one in yellow. Each
    // set is three circles followed by a list of lines.
    EXPECT_EQ(d.colours, (std::vector<uint32_t>{m, m, m, m, y, y, y, y}));
    EXPECT_EQ(d.primitives, (std::vector<int>{kPrimLineStrip, kPrimLineStrip, kPrimLineStrip, kPrimLines,
                                              kPrimLineStrip, kPrimLineStrip, kPrimLineStrip, kPrimLines}));
    // A circle takes 11 points for 10 chords because its last point repeats the first. The line
    // lists hold 6 lines and then 3, at two vertices each.
    EXPECT_EQ(d.counts, (std::vector<int>{11, 11, 11, 12, 11, 11, 11, 6}));
    ASSERT_EQ(d.vertices.size(), 3u * 11 + 12 + 3 * 11 + 6);

    // The circles: yz, xz, xy planes, closed, every point at the radius.
    const GVector* v = d.vertices.data();
    for (float radius : {5.0f, 2.0f}) {
        for (int plane = 0; plane < 3; ++plane, v += 11) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << " plane " << plane);
            for (int k = 0; k < 11; ++k) {
                const float coords[3] = {v[k].x, v[k].y, v[k].z};
                // The plane number is also the axis that stays at zero: 0 is the yz circle.
                EXPECT_EQ(coords[plane], 0.0f);
                EXPECT_NEAR(std::sqrt(v[k].x * v[k].x + v[k].y * v[k].y + v[k].z * v[k].z), radius, 1e-5f);
            }
            // Ten equal chords of 36 degrees, the last point on the first.
            for (int k = 0; k < 10; ++k) {
                const GVector a = v[k], b = v[k + 1];
                const float chord = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
                // A chord of 36 degrees is 2 r sin(18 degrees), with 18 degrees given in radians:
                // about 3.09 for radius 5 and 1.24 for radius 2.
                EXPECT_NEAR(chord, 2.0f * radius * std::sin(0.31415927f), 1e-4f);
            }
            ExpectVector(v[10], v[0].x, v[0].y, v[0].z);
        }
        // The axis lines are drawn between the outer and the inner circles, so they are consumed
        // here, before the pass for radius 2.
        if (radius == 5.0f) {
            // Inner to outer on each axis, both ways.
            const GVector expected[12] = {{2, 0, 0},  {5, 0, 0},  {-2, 0, 0}, {-5, 0, 0}, {0, 2, 0},  {0, 5, 0},
                                          {0, -2, 0}, {0, -5, 0}, {0, 0, 2},  {0, 0, 5},  {0, 0, -2}, {0, 0, -5}};
            for (const GVector& e : expected) ExpectVector(*v++, e.x, e.y, e.z);
        }
    }
    // The inner set ends with a cross through the centre, each line running from -2 to 2 on one
    // axis.
    const GVector inner[6] = {{-2, 0, 0}, {2, 0, 0}, {0, -2, 0}, {0, 2, 0}, {0, 0, -2}, {0, 0, 2}};
    for (const GVector& e : inner) ExpectVector(*v++, e.x, e.y, e.z);
    EXPECT_EQ(Draw(sound), d);
}

} // namespace
