/*
 * Checks the ground materials from their parameter tables to the code that uses them. The store
 * fills each material with built-in values; loading then takes what the config holds, clamped to
 * the tables' ranges, and completes the config's keys, after which an editor's selection can be
 * reset, saved and reloaded. Tyre tracks copy colours and amounts out of the store, while wheel
 * emitters point straight at its particle blocks, numbered 0 smoke, 1 stone and 2 spark. The
 * built-in values also name the sprites, so they must be set before the sprites are bound to
 * textures and renderer materials.
 */
#include <algorithm>
#include <cstddef>
#include <memory>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "kdata/KRaceData.h"
#include "sim/GroundMaterials.h"
#include "render/TextureTestSupport.h"
#include "support/ConfigTest.h"
#include "world/ParticleFixture.h"

namespace {

// One expected table row. The kind holds a GParamDesc type value, and the three floats follow the
// order range start, range end, default.
struct Row {
    const char* key;
    uint32_t kind;
    float minimum, maximum, def;
};
constexpr uint32_t R = GParamDesc::kReal, E = GParamDesc::kEnum;

// The position of a row is part of the expectation, because ExpectRows also compares each index
// with it; a new parameter must go in at the same place here as in the table. For the two enum
// rows the maximum is the number of names, one past the last valid name index: 7 with names 0 to
// 6, 15 with names 0 to 14.
const Row kWheelRows[kWheelTerrainParamCount] = {
    {"ROLLING_FRICTION", R, 0, 10, 0}, {"FRIC_DYNAMIC", R, 0, 3, 1}, {"FRIC_STATIC", R, 0, 3, 1},
    {"FRIC_VISCOUS", R, -1, 1, 0}, {"TRACK_COLOR_R", R, 0, 1, 0}, {"TRACK_COLOR_G", R, 0, 1, 0},
    {"TRACK_COLOR_B", R, 0, 1, 0}, {"TRACK_DEF", R, 0, 1, 0}, {"TRACK_MAX", R, 0, 1, 0.5f},
    {"TRACK_SCALE", R, 0.1f, 2, 0.55f}, {"SMOKE_DEF", R, 0, 1, 0}, {"SMOKE_SPEED_SCALE", R, 1, 100, 5},
    {"STONE_DEF", R, 0, 1, 0}, {"STONE_SPEED_SCALE", R, 1, 100, 5}, {"SOUND_ROLLING_TYPE", E, 0, 7, 0},
    {"SOUND_ROLLING_VOLUME", R, 0, 10, 0.8f}, {"SOUND_ROLLING_VOLUME_AT_SPEED", R, 0.01f, 100, 15},
    {"SOUND_BRAKING_TYPE", E, 0, 15, 0}, {"SOUND_BRAKING_VOLUME", R, 0, 10, 1},
    {"SOUND_BRAKING_FREQ_CHANGE", R, 0, 0.7f, 0.2f},
};
// These 17 rows describe one particle block, and every material has three such blocks, so a row
// added here changes the key total and the struct offsets checked further down.
const Row kParticleRows[kParticleParamCount] = {
    {"COLOR_A_R", R, 0, 1, 1}, {"COLOR_A_G", R, 0, 1, 1}, {"COLOR_A_B", R, 0, 1, 1}, {"COLOR_A_A", R, 0, 1, 1},
    {"COLOR_B_R", R, 0, 1, 0}, {"COLOR_B_G", R, 0, 1, 0}, {"COLOR_B_B", R, 0, 1, 0}, {"COLOR_B_A", R, 0, 1, 1},
    {"INERTIA", R, 0, 10, 0}, {"INTENSITY", R, 0, 10, 0}, {"MASS", R, -10, 10, 0}, {"OPAC", R, 0, 1, 0.5f},
    {"OPAC_CHANGE", R, 0.02f, 10, 1}, {"SIZE", R, 0, 100, 0.5f}, {"SIZE_CHANGE", R, 0, 10, 0.6f},
    {"TIME", R, 0, 30, 10}, {"TIME2", R, 0, 10, 0.5f},
};

// Compares by position, so both arrays must hold at least count rows. The key is checked first and
// then printed with most later failures, which shows whether a wrong range belongs to a misplaced
// row or to a wrong number.
void ExpectRows(const GParamDesc* table, const Row* rows, int count)
{
    for (int i = 0; i < count; ++i) {
        const GParamDesc& d = table[i];
        EXPECT_STREQ(d.key, rows[i].key);
        EXPECT_EQ(d.index, static_cast<uint32_t>(i));
        EXPECT_EQ(d.type, rows[i].kind) << d.key;
        EXPECT_FLOAT_EQ(d.minimum, rows[i].minimum) << d.key;
        EXPECT_FLOAT_EQ(d.maximum, rows[i].maximum) << d.key;
        EXPECT_FLOAT_EQ(d.def, rows[i].def) << d.key;
        EXPECT_EQ(d.scope, 0u);
        // These two parameters limit each other through lower and upper, which hold the index of
        // another row. All other rows must have -1 in both, meaning no such link; the links
        // themselves are checked in the table test.
        const bool bounded = std::strcmp(d.key, "TRACK_DEF") == 0 || std::strcmp(d.key, "TRACK_MAX") == 0;
        if (!bounded) {
            EXPECT_TRUE(d.lower == -1 && d.upper == -1) << d.key;
        }
    }
}

class GroundMaterialsTest : public testsupport::ConfigTest {
protected:
    // Adds the values of a section to those of its subsections at every depth. The handle is
    // dereferenced at once, so it must be an open section, and the cast relies on subsections
    // containing nothing but sections.
    int CountKeys(GConfigHandle h)
    {
        int n = static_cast<int>(h->values.Size());
        h->subsections.ForEach([&](const std::string&, GConfigItem* item) {
            n += CountKeys(static_cast<GConfigSection*>(item));
        });
        return n;
    }
    GroundMaterialStore store;
};

TEST(GroundMaterialTables, EveryRowAsTheMaterialsDescribeIt)
{
    ExpectRows(kWheelTerrainTable, kWheelRows, kWheelTerrainParamCount);
    ExpectRows(kParticleTable, kParticleRows, kParticleParamCount);
    // The links must point at each other: TRACK_DEF may not exceed TRACK_MAX, and TRACK_MAX may
    // not fall below TRACK_DEF.
    EXPECT_EQ(kWheelTerrainTable[MT_TRACK_DEF].upper, MT_TRACK_MAX);
    EXPECT_EQ(kWheelTerrainTable[MT_TRACK_MAX].lower, MT_TRACK_DEF);
    EXPECT_STREQ(kWheelTerrainTable[MT_SOUND_ROLLING_TYPE].names[6], "WOOD");
    const char* const* braking = kWheelTerrainTable[MT_SOUND_BRAKING_TYPE].names;
    EXPECT_STREQ(braking[0], "NONE");
    // The trailing spaces belong to the stored name. The comparison is exact, so trimming the
    // table's strings would fail here.
    EXPECT_STREQ(braking[1], "BREAK1          ");
    EXPECT_STREQ(braking[14], "TYRE_SCREECH_1  ");
    EXPECT_STREQ(kParticleTable[PP_OPAC_CHANGE].description, "How opacity change (decrease) in time ");
    EXPECT_STREQ(kGroundMaterialNames[12], "Snowy oad");
    EXPECT_STREQ(kGroundMaterialNames[24], "BL11 SmS + StS");
}

TEST_F(GroundMaterialsTest, BuiltInValuesFollowEachMaterial)
{
    // No config is involved: everything checked below comes from the built-in values alone.
    for (int m = 0; m < kGroundMaterialCount; ++m) store.SetMaterialDefaults(m);
    const MaterialParams& none = store[0];
    EXPECT_FLOAT_EQ(none.particles[0].values[PP_INTENSITY], 0.05f);
    EXPECT_FLOAT_EQ(none.particles[1].values[PP_COLOR_B_G], 1.0f);
    EXPECT_FLOAT_EQ(none.particles[1].values[PP_SIZE], 0.1f);
    EXPECT_FLOAT_EQ(none.fixed[0], 100.0f);
    EXPECT_FLOAT_EQ(none.fixed[6], 1.0f);
    // A byte comparison covers the particle values, sprite descriptions, wheel values and fixed
    // numbers together, so a field that differs anywhere in the two materials fails it.
    EXPECT_EQ(0, std::memcmp(&store[0], &store[6], sizeof(MaterialParams)));   // Asphalt is generic

    const MaterialParams& sand = store[1];
    EXPECT_FLOAT_EQ(sand.particles[1].values[PP_COLOR_A_R], 0.7921569f);
    EXPECT_FLOAT_EQ(sand.wheel[MT_TRACK_COLOR_G], 0.3f);
    EXPECT_FLOAT_EQ(sand.fixed[0], 40.0f);
    const MaterialParams& desert = store[7];
    EXPECT_FLOAT_EQ(desert.particles[0].values[PP_COLOR_B_R], 0.25f);
    EXPECT_FLOAT_EQ(desert.particles[0].values[PP_COLOR_B_B], 0.0f);
    EXPECT_FLOAT_EQ(desert.particles[1].values[PP_COLOR_B_R], 0.0f);
    EXPECT_FLOAT_EQ(store[8].fixed[0], 100.0f);
    EXPECT_FLOAT_EQ(store[8].fixed[6], 0.7f);
    // The "BL" names tell their smoke and stone intensities: W 0.5, M 1, S 2.
    for (int m = 13; m <= 24; ++m) {
        // The letter after "Sm" or "St" picks the level by its place in "WMS". For "BL11 SmS +
        // StS", "Sm" is found at 5, the letter at 7 is S, its place is 2 and the smoke level is
        // 2.0; "St" at 11 gives 2.0 for stone likewise. Every name from 13 to 24 must contain "Sm"
        // with one of the three letters, whereas a name without "St" expects stone intensity 0.
        const std::string name = kGroundMaterialNames[m];
        const float level[3] = {0.5f, 1.0f, 2.0f};
        const char* marks = "WMS";
        const float smoke = level[std::strchr(marks, name[name.find("Sm") + 2]) - marks];
        EXPECT_FLOAT_EQ(store[m].particles[0].values[PP_INTENSITY], smoke) << name;
        const size_t st = name.find("St");
        const float stone = st == std::string::npos ? 0.0f : level[std::strchr(marks, name[st + 2]) - marks];
        EXPECT_FLOAT_EQ(store[m].particles[1].values[PP_INTENSITY], stone) << name;
    }
    // The sprite descriptions the renderer registers.
    const GMaterialDesc& stone = sand.particles[1].desc;
    EXPECT_EQ(GMaterialDesc::Name(stone.texture1), "stone#30");
    EXPECT_EQ(GMaterialDesc::Name(sand.particles[2].desc.texture1), "spark");
    EXPECT_EQ(GMaterialDesc::Name(sand.particles[0].desc.texture1), "smoke");
    EXPECT_EQ(stone.kind, 3);
    EXPECT_FLOAT_EQ(stone.colours[0][0], 255.0f);
    EXPECT_FLOAT_EQ(stone.colours[1][2], 50.0f);
    EXPECT_FLOAT_EQ(stone.detailScale, 30.0f);
    EXPECT_EQ(sand.particles[1].material, -1);   // nothing is drawn with a sprite not yet bound
    // The layout is counted in four-byte words: 17 particle values come first, then the
    // description from word 17 up to word 55, where the renderer's material id sits. Adding a
    // particle parameter or a description field moves these offsets.
    EXPECT_EQ(offsetof(MaterialParticles, desc), 17u * 4);
    EXPECT_EQ(offsetof(MaterialParticles, material), 55u * 4);
    EXPECT_EQ(offsetof(MaterialParams, wheel), 175u * 4);
}

TEST_F(GroundMaterialsTest, LoadingClampsWritesEveryKeyAndHappensOnce)
{
    // Only five keys are given, and each tests something different: 5.0 is above the friction
    // maximum of 3, -2.0 is below the viscous minimum of -1, the two sound types sit exactly on
    // their maxima, and TIME is an ordinary value inside its range.
    kdata::GroundMaterialDesc sand;
    sand.name = "Sand";
    sand.wheel = {{"FRIC_DYNAMIC", 5.0f}, {"FRIC_VISCOUS", -2.0f}, {"SOUND_ROLLING_TYPE", 7.0f},
                  {"SOUND_BRAKING_TYPE", 15.0f}};
    sand.particles[0] = {{"TIME", 3.0f}};
    kdata::WriteGroundMaterial(config, sand);
    store.LoadGroundMaterials(config);

    const MaterialParams& m = store[1];
    EXPECT_FLOAT_EQ(m.wheel[MT_FRIC_DYNAMIC], 3.0f);
    EXPECT_FLOAT_EQ(m.wheel[MT_FRIC_VISCOUS], -1.0f);
    EXPECT_FLOAT_EQ(m.wheel[MT_SOUND_ROLLING_TYPE], 7.0f);   // the number of names is kept
    EXPECT_FLOAT_EQ(m.wheel[MT_SOUND_BRAKING_TYPE], 15.0f);
    EXPECT_FLOAT_EQ(m.particles[0].values[PP_TIME], 3.0f);
    EXPECT_FLOAT_EQ(m.particles[0].values[PP_COLOR_A_R], 0.7921569f);   // missing: the built-in value
    EXPECT_FLOAT_EQ(m.wheel[MT_TRACK_DEF], 0.1f);
    // The total is 25 materials times 20 wheel values plus 3 blocks of 17 particle values: 25 *
    // (20 + 51) = 1775. It can only be reached if loading also writes the keys that Sand did not
    // give and the sections of all the other materials.
    EXPECT_EQ(CountKeys(config.Open("material")), 1775);

    // 0.9 lies inside the row's range of 0 to 1, so clamping cannot explain the 0.1 that remains:
    // the second load does not read the config again.
    config.SetString2("material", "Sand", "TRACK_DEF", "0.9");
    store.LoadGroundMaterials(config);
    EXPECT_FLOAT_EQ(store[1].wheel[MT_TRACK_DEF], 0.1f);
}

// The tyre tracks read a material's mark colour and amounts as configured; a material index
// outside the 25 (a triangle's six bits reach 63) reads as material 0.
TEST_F(GroundMaterialsTest, TracksTakeTheirColourAndAmountsFromTheMaterial)
{
    kdata::GroundMaterialDesc sand;
    sand.name = "Sand";
    sand.wheel = {{"TRACK_COLOR_R", 0.6f}, {"TRACK_COLOR_G", 0.5f}, {"TRACK_COLOR_B", 0.2f},
                  {"TRACK_DEF", 0.2f},     {"TRACK_MAX", 0.7f},     {"TRACK_SCALE", 1.5f}};
    kdata::WriteGroundMaterial(config, sand);
    store.LoadGroundMaterials(config);
    // The values are read through the interface that the tracks use, not through the store's own
    // members.
    GTrackGround& ground = store;

    GTrackGroundValues v;
    ground.TrackValues(1, v);
    EXPECT_FLOAT_EQ(v.colour[0], 0.6f);
    EXPECT_FLOAT_EQ(v.colour[1], 0.5f);
    EXPECT_FLOAT_EQ(v.colour[2], 0.2f);
    EXPECT_FLOAT_EQ(v.base, 0.2f);
    EXPECT_FLOAT_EQ(v.most, 0.7f);
    EXPECT_FLOAT_EQ(v.scale, 1.5f);

    GTrackGroundValues first;
    ground.TrackValues(0, first);
    // The three indices are just below the range, just past its end, and the largest that six bits
    // can hold.
    for (const int outside : {-1, kGroundMaterialCount, 63}) {
        GTrackGroundValues read;
        ground.TrackValues(outside, read);
        EXPECT_FLOAT_EQ(read.colour[0], first.colour[0]) << outside;
        EXPECT_FLOAT_EQ(read.most, first.most) << outside;
        EXPECT_FLOAT_EQ(read.scale, first.scale) << outside;
        // The address is compared, not just the contents: indexing with a bad number gives
        // material 0 itself, so a write through it would change material 0.
        EXPECT_EQ(&store[outside], &store[0]) << outside;
    }
}

TEST_F(GroundMaterialsTest, EditorOperationsWorkOnTheSelection)
{
    store.LoadGroundMaterials(config);
    store.currentMaterial = 1;
    store.currentParticles = MaterialParams::kSmoke;
    // The two resets go back to different places. The particle reset takes the table's defaults,
    // the same for every material (COLOR_A_R is 1.0), while the material reset restores Sand's own
    // built-in values (0.7921569). Running them in this order makes the difference visible.
    store.ResetCurrentMaterialParticles();
    EXPECT_FLOAT_EQ(store[1].particles[0].values[PP_COLOR_A_R], 1.0f);   // the table's default
    store.ResetCurrentMaterial();
    EXPECT_FLOAT_EQ(store[1].particles[0].values[PP_COLOR_A_R], 0.7921569f);

    // A saved change comes back on reload; the reload of the spark block does nothing.
    store[1].particles[1].values[PP_SIZE] = 0.75f;
    store[1].wheel[MT_ROLLING_FRICTION] = 2.5f;
    EXPECT_EQ(store.SaveCurrentMaterial(config), 1);
    // Both values are wiped in memory after the save, so 0.75 and 2.5 can only return from the
    // config.
    store[1].particles[1].values[PP_SIZE] = 0.0f;
    store[1].wheel[MT_ROLLING_FRICTION] = 0.0f;
    store.ReloadCurrentMaterial(config);
    EXPECT_FLOAT_EQ(store[1].particles[1].values[PP_SIZE], 0.75f);
    EXPECT_FLOAT_EQ(store[1].wheel[MT_ROLLING_FRICTION], 2.5f);

    // With the spark block selected, the save reports 1 but leaves the config alone, and neither
    // the reset nor the reload touches memory. The 7.0 therefore survives, while the config keeps
    // the 0.5 that loading wrote.
    store.currentParticles = MaterialParams::kSpark;
    store[1].particles[2].values[PP_SIZE] = 7.0f;
    EXPECT_EQ(store.SaveCurrentMaterialParticles(config), 1);
    store.ResetCurrentMaterialParticles();
    store.ReloadCurrentMaterialParticles(config);
    EXPECT_FLOAT_EQ(store[1].particles[2].values[PP_SIZE], 7.0f);
    GConfigHandle spark = config.Open("material", "Sand", "spark");
    ASSERT_EQ(config.ReadValue(spark, "SIZE"), 0);
    EXPECT_STREQ(config.value, "0.500000");

    // The same steps on the stone block do reach the config, so the spark result above depends on
    // the selected block and not on the particle operations in general.
    store.currentParticles = MaterialParams::kStone;
    store[1].particles[1].values[PP_SIZE] = 4.0f;
    store.SaveCurrentMaterialParticles(config);
    store[1].particles[1].values[PP_SIZE] = 1.0f;
    store.ReloadCurrentMaterialParticles(config);
    EXPECT_FLOAT_EQ(store[1].particles[1].values[PP_SIZE], 4.0f);
}

using texturetest::TextureRend;

// The sprites of the materials, registered in a texture folder that the writers make.
class MaterialSpritesTest : public texturetest::TextManagerTest {
protected:
    void SetUp() override
    {
        TextManagerTest::SetUp();
        // The built-in values give the descriptions their texture names; without them binding
        // would have no sprite names to look up.
        for (int m = 0; m < kGroundMaterialCount; ++m) store.SetMaterialDefaults(m);
    }
    // The id a name has now (a lookup of a registered name gives its record).
    int IdOf(const char* name)
    {
        // A lookup needs a registration pass, and this opens one of its own, so the tests call it
        // only after the level's pass has ended.
        textures.BeginRegistration();
        const int id = textures.GetTextureId(name, 0, 12);
        textures.EndRegistration(1);
        return id;
    }
    size_t Count(const std::string& text, const std::string& what)
    {
        // The search resumes one character after each hit, so overlapping matches count
        // separately: "aa" is found twice in "aaa".
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    GroundMaterialStore store;
};

TEST_F(MaterialSpritesTest, EverySpriteGetsItsOwnTextureAndMaterial)
{
    // Each sprite has a colour of its own, so reading back one texel tells which file a texture id
    // leads to. 0xFFFFC000 is alpha FF followed by red FF, green C0 and blue 00.
    Write("smoke", kdata::SolidTexture(8, 8, 0xFF404040));
    Write("spark", kdata::SolidTexture(8, 8, 0xFFFFC000));
    ASSERT_TRUE(kdata::WriteTextureFrames(folder.string(), "stone", {0xFF102030, 0xFF203040, 0xFF304050}));
    Start();

    // Inside a level's pass the sprites wait for the level's textures and load with them.
    textures.BeginRegistration();
    store.BindMaterialSprites(textures, rend);
    // Binding inside an open pass must only register the sprites; an upload here would mean that
    // they did not wait for EndRegistration.
    EXPECT_TRUE(rend.uploads.empty());
    ASSERT_EQ(textures.EndRegistration(1), 1);

    // The stone animation is looked up by the name of its first frame, which leads to the record
    // that holds all three frames.
    const int smoke = IdOf("smoke"), stone = IdOf("stone0000"), spark = IdOf("spark");
    // Id 0 is the checkerboard for missing textures, so a real sprite must have an id above it.
    for (int id : {smoke, stone, spark}) ASSERT_GT(id, 0);
    EXPECT_NE(smoke, stone);
    EXPECT_NE(stone, spark);
    EXPECT_NE(smoke, spark);
    EXPECT_EQ(FirstTexel(smoke), (std::vector<int>{0x40, 0x40, 0x40}));
    EXPECT_EQ(FirstTexel(spark), (std::vector<int>{0xFF, 0xC0, 0x00}));
    EXPECT_EQ(FirstTexel(stone), (std::vector<int>{0x10, 0x20, 0x30}));

    // "stone#30" is the animation of the stone frames at 30 a second; all sprites clamp.
    const GTextureRecord* animated = textures.Record(stone);
    EXPECT_EQ(animated->frameCount, 3);
    EXPECT_FLOAT_EQ(animated->rate, 30.0f);
    EXPECT_EQ(textures.Record(smoke)->frameCount, 1);
    for (int id : {smoke, stone, spark}) {
        EXPECT_EQ(textures.Record(id)->wrapU, 0);
        EXPECT_EQ(textures.Record(id)->wrapV, 0);
    }

    // Both arrays follow the block numbers, smoke, stone, spark, so the loop below can index them
    // with b. The renderer materials are taken from ground material 0, and all the others must
    // share them.
    const int expected[3] = {smoke, stone, spark};
    const int material[3] = {store[0].particles[0].material, store[0].particles[1].material,
                             store[0].particles[2].material};
    EXPECT_NE(material[0], material[1]);
    EXPECT_NE(material[1], material[2]);
    for (int m = 0; m < kGroundMaterialCount; ++m)
        for (int b = 0; b < 3; ++b) {
            const MaterialParticles& p = store[m].particles[b];
            EXPECT_EQ(p.desc.textureId1, expected[b]) << kGroundMaterialNames[m] << " block " << b;
            EXPECT_EQ(p.desc.textureId2, 0);
            // One renderer material for each sprite, drawn with that sprite's texture.
            ASSERT_EQ(p.material, material[b]) << kGroundMaterialNames[m] << " block " << b;
            EXPECT_EQ(rend.Material(p.material).Texture(), expected[b]);
        }
    EXPECT_EQ(Warnings(), "");
}

TEST_F(MaterialSpritesTest, AMissingSpriteDrawsTheCheckerboardWithOneWarning)
{
    // Only the smoke file exists, so the stone and spark sprites are the missing ones.
    Write("smoke", kdata::SolidTexture(8, 8, 0xFF404040));
    Start();
    store.BindMaterialSprites(textures, rend);   // a pass of its own: loads at once

    const int smoke = store[3].particles[MaterialParams::kSmoke].desc.textureId1;
    EXPECT_GT(smoke, 0);
    EXPECT_EQ(FirstTexel(smoke), (std::vector<int>{0x40, 0x40, 0x40}));
    for (int m = 0; m < kGroundMaterialCount; ++m) {
        EXPECT_EQ(store[m].particles[MaterialParams::kStone].desc.textureId1, 0);
        EXPECT_EQ(store[m].particles[MaterialParams::kSpark].desc.textureId1, 0);
    }
    // Texture 0 is the checkerboard.
    const TextureRend::Upload* checker = rend.Find(textures.GetFrameTexture(0, 0.0f, 0.0f));
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->image.width, 64);
    const std::string warnings = Warnings();
    // All 25 materials ask for each missing sprite, yet one warning must cover them all. The
    // semicolon ends the searched name; the smoke search leaves it out, so a warning for any name
    // that starts with smoke would count.
    EXPECT_EQ(Count(warnings, "particle sprite spark;"), 1u) << warnings;
    EXPECT_EQ(Count(warnings, "particle sprite stone#30;"), 1u) << warnings;
    EXPECT_EQ(Count(warnings, "particle sprite smoke"), 0u) << warnings;
}

// The wheel emitters draw with the materials' own blocks, reached through the world's particle
// context: a wheel that rolls onto another material changes all three kinds at once, and one
// that leaves the ground goes on smoking but throws nothing.
class GroundParticlesTest : public ParticleFixture {
protected:
    GroundParticlesTest()
    {
        for (int m = 0; m < kGroundMaterialCount; ++m) store.SetMaterialDefaults(m);
        app.fx.ground = &store;
        groundZ = -100.0f;   // stones thrown stay in the air
        // Made once the context leads to the store: a new wheel emitter starts on its blocks.
        for (int kind = 0; kind < 3; ++kind) {
            wheel[kind] = std::make_unique<GWheelEmitter>(&app);
            // The kind doubles as the index of the particle block that the emitter draws from.
            wheel[kind]->params.kind = kind;
            // The tests look for a particle after five steps of 0.02 s, a tenth of a second in
            // all, so each emitter must throw at a high rate.
            wheel[kind]->params.intensity = 1000.0f;
            wheel[kind]->contact.inContact = 1;
            wheel[kind]->contact.normal = {0.0f, 0.0f, 1.0f};
        }
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            // The clock moves before the updates, and all three emitters see the same time within
            // a step.
            now += 0.02f;
            for (auto& e : wheel) e->Update();
        }
    }
    GroundMaterialStore store;
    // Declared after the store and so destroyed before it: the emitters and their particles hold
    // pointers into the store's blocks.
    std::unique_ptr<GWheelEmitter> wheel[3];   // smoke, stones, sparks
};

TEST_F(GroundParticlesTest, ANewMaterialSwitchesAllThreeBlocksAndLeavingTheGroundStopsStonesAndSparks)
{
    constexpr int kSand = 1, kGrass = 3;
    // A material number out of range falls back to material 0, but a kind outside 0 to 2 has no
    // block to fall back to and gives null.
    EXPECT_EQ(store.ParticleBlock(kGroundMaterialCount, 0), &store[0].particles[0]);
    EXPECT_EQ(store.ParticleBlock(63, 2), &store[0].particles[2]);
    EXPECT_EQ(store.ParticleBlock(0, 3), nullptr);
    EXPECT_EQ(wheel[0]->particleParams, &store[0].particles[MaterialParams::kSmoke]);

    for (int material : {kSand, kGrass}) {
        SCOPED_TRACE(kGroundMaterialNames[material]);
        for (auto& e : wheel) e->contact.material = static_cast<uint8_t>(material);
        Step(5);
        for (int kind = 0; kind < 3; ++kind) {
            const GParticleParams* block = &store[material].particles[kind];
            EXPECT_EQ(wheel[kind]->particleParams, block) << kind;
            ASSERT_NE(wheel[kind]->firstParticle, nullptr) << kind;
            // A particle holds its own pointer to the block, so the switch has to show in the
            // particle as well as in its emitter.
            EXPECT_EQ(wheel[kind]->firstParticle->params, block) << kind;
        }
        // A stone's colour lies between the material's two stone colours.
        const float* values = store[material].particles[MaterialParams::kStone].values;
        const float red = wheel[1]->firstParticle->colour[0];
        // Either end colour may be the larger one in a channel, hence the min and max; the small
        // margin allows for float rounding in the mix.
        EXPECT_GE(red, std::min(values[PP_COLOR_A_R], values[PP_COLOR_B_R]) - 1e-5f);
        EXPECT_LE(red, std::max(values[PP_COLOR_A_R], values[PP_COLOR_B_R]) + 1e-5f);
    }

    for (auto& e : wheel) {
        e->contact.inContact = 0;
        // Particles thrown while the wheel was on the ground would still be counted, so they are
        // dropped first and the counts below show only what is emitted off the ground.
        e->ReleaseParticles();
    }
    Step(5);
    EXPECT_GT(wheel[0]->ParticleCount(), 0);
    EXPECT_EQ(wheel[1]->ParticleCount(), 0);
    EXPECT_EQ(wheel[2]->ParticleCount(), 0);
}

// The sprite descriptions start as the renderer's defaults, unnamed and unbound; the built-in
// values name them.
TEST(GroundMaterialDescs, StartUnnamedAndUnboundUntilTheBuiltInValuesNameThem)
{
    auto store = std::make_unique<GroundMaterialStore>();
    store->SetMaterialDefaults(4);
    // Material 4 is given a bound sprite by hand, so the test can tell a real reset of both ids
    // from fields that were never changed.
    store->materials[4].particles[0].material = 7;
    store->materials[4].particles[0].desc.textureId1 = 3;
    store->InitGroundMaterialDescs();
    const GMaterialDesc fresh{};
    for (int m = 0; m < kGroundMaterialCount; ++m)
        for (const MaterialParticles& p : store->materials[m].particles) {
            // Every byte must match a new description, including what follows the end of a texture
            // name in its buffer, so clearing only the first character would not be enough.
            EXPECT_EQ(std::memcmp(&p.desc, &fresh, sizeof p.desc), 0) << m;
            EXPECT_EQ(p.material, -1) << m;
        }
    EXPECT_FLOAT_EQ(store->materials[4].particles[0].values[PP_INTENSITY], 0.0f);   // values stay: Wood's smoke
    store->SetMaterialDefaults(4);
    EXPECT_EQ(GMaterialDesc::Name(store->materials[4].particles[1].desc.texture1), "stone#30");
}

} // namespace
