/*
 * Checks that CLevelDesc finds its sky frames, environment maps and glass texture by file name and
 * hands them on to the renderer. A test writes small images in distinct solid colours, calls
 * Start() on the folder, runs Load, then reads texels back, so a mixed-up file shows as a wrong
 * colour. Texture id 0 stands for the checkerboard fallback, hence the many checks for ids above
 * 0. The last test runs the level inside an outer registration pass together with the ground
 * materials and emitter sprites.
 */
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "kdata/KParticleSprites.h"
#include "kdata/KTextureSet.h"
#include "race/CLevelDesc.h"
#include "render/GRend.h"
#include "render/TextureTestSupport.h"
#include "sim/GroundMaterials.h"
#include "world/fx/GPlacedEmitter.h"

namespace {

using texturetest::TextureRend;

// The level description's textures, registered from a texture folder that the writers make.
class LevelTexturesTest : public texturetest::TextManagerTest {
protected:
    // Sky frames base_0000 .. base_0004 in reds 10, 20, .. 50, except the numbers in `skip`.
    void WriteSkyFrames(const std::string& base, const std::vector<int>& skip = {})
    {
        for (int k = 0; k < 5; ++k) {
            bool skipped = false;
            for (int s : skip) skipped = skipped || s == k;
            // The colour follows the frame number, not the count of files written: k = 4 gives red
            // 50, the texel 0xFF320000. Skipping a frame therefore leaves the colours of the
            // others unchanged.
            const uint32_t red = 10u * uint32_t(k + 1);
            if (!skipped) Write(base + "_000" + std::to_string(k), kdata::SolidTexture(8, 8, 0xFF000000u | red << 16));
        }
    }
    // Environment maps base_env_w, _m, _s in greens 1, 2, 3 (only those in `which`).
    void WriteEnvMaps(const std::string& base, const std::string& which = "wms")
    {
        // The position in this string sets the green value, whatever `which` holds: 's' is at 2,
        // so it gets green 3. A letter not in it would get green 0, since npos + 1 wraps to 0.
        const std::string all = "wms";
        for (char c : which)
            Write(base + "_env_" + c, kdata::SolidTexture(8, 8, 0xFF000000u | uint32_t(all.find(c) + 1) << 8));
    }
    // Starts without the level's keys, so Load falls back on defaults such as the sky name
    // "sky_01" unless a test writes its own.
    GConfig config;
    CLevelDesc desc;
};

TEST_F(LevelTexturesTest, SkyEnvironmentMapsAndGlassComeFromTheirFiles)
{
    WriteSkyFrames("sky_01");
    WriteEnvMaps("sky_01");
    Write("glass", kdata::SolidTexture(8, 8, 0xFF0000FF));
    Start();
    // Returns 1 when the description's own registration pass has loaded the images, which the
    // texel checks below depend on.
    ASSERT_EQ(desc.Load("x", "y", 1, config, textures, nullptr), 1);

    for (int k = 0; k < 5; ++k) {
        const int id = desc.skyFrames[k];
        // Stops the test here, because the record behind the id is dereferenced below.
        ASSERT_GT(id, 0) << k;
        EXPECT_EQ(FirstTexel(id), (std::vector<int>{10 * (k + 1), 0, 0})) << k;
        EXPECT_EQ(textures.Record(id)->kind, 0);
        EXPECT_EQ(textures.Record(id)->wrapU, 0);   // the sky box's edges clamp
    }
    EXPECT_EQ(desc.envMapIndex, 0);
    // The greens 1, 2, 3 pin the array order to _w, _m, _s.
    for (int i = 0; i < 3; ++i) {
        const int id = desc.envMaps[i];
        ASSERT_GT(id, 0) << i;
        EXPECT_EQ(FirstTexel(id), (std::vector<int>{0, i + 1, 0})) << i;
        EXPECT_EQ(textures.Record(id)->kind, 3);
        EXPECT_EQ(textures.Record(id)->wrapV, 0);
    }
    ASSERT_GT(desc.glassTexture, 0);
    EXPECT_EQ(FirstTexel(desc.glassTexture), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(textures.Record(desc.glassTexture)->wrapU, 1);   // glass repeats

    GRendSky sky{};
    ASSERT_EQ(desc.GetSky(sky), 1);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(sky.textures[k], desc.skyFrames[k]);
    EXPECT_FLOAT_EQ(sky.lowerBorder, 0.5f);

    // Changed after Load and away from the default 0.3, so the check below shows that
    // GetRenderLevel reads the current parameter.
    desc[LP_FOG_RANGE_0] = 0.25f;
    GRendLevel level;
    desc.GetRenderLevel(level);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(level.envTextures[i], desc.envMaps[i]);
    EXPECT_EQ(level.glassTexture, desc.glassTexture);
    // 900, 0.2 and 1 are the table defaults of VIEW_DIST, BACK_COLOR_B and FOG.
    EXPECT_FLOAT_EQ(level.viewDistance, 900.0f);
    EXPECT_FLOAT_EQ(level.fogRange0, 0.25f);
    EXPECT_FLOAT_EQ(level.backColour[2], 0.2f);
    EXPECT_EQ(level.fog, 1);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(LevelTexturesTest, MissingTexturesDrawTheCheckerboardWithAWarningEach)
{
    // Frame 3, two of the three maps and the glass are absent, yet Load still returns 1.
    WriteSkyFrames("sky_01", {3});
    WriteEnvMaps("sky_01", "w");
    Start();
    ASSERT_EQ(desc.Load("x", "y", 1, config, textures, nullptr), 1);

    EXPECT_EQ(desc.skyFrames[3], 0);
    // A gap must not shift the later frames: frame 4 keeps its own slot.
    for (int k : {0, 1, 2, 4}) EXPECT_GT(desc.skyFrames[k], 0) << k;
    EXPECT_GT(desc.envMaps[0], 0);
    EXPECT_EQ(desc.envMaps[1], 0);
    EXPECT_EQ(desc.envMaps[2], 0);
    EXPECT_EQ(desc.glassTexture, 0);
    // Id 0 still resolves to an uploaded image; its width of 64 tells it from the 8-texel files
    // written here.
    const TextureRend::Upload* checker = rend.Find(textures.GetFrameTexture(0, 0.0f, 0.0f));
    ASSERT_NE(checker, nullptr);
    EXPECT_EQ(checker->image.width, 64);

    const std::string warnings = Warnings();
    for (const char* name : {"sky_01_0003", "sky_01_env_m", "sky_01_env_s", "glass"})
        EXPECT_NE(warnings.find(std::string("Level x: no texture ") + name + ";"), std::string::npos) << name;
    for (const char* name : {"sky_01_0002", "sky_01_env_w"})
        EXPECT_EQ(warnings.find(name), std::string::npos) << name;
}

TEST_F(LevelTexturesTest, TheQualitysSkyNameAndSwitchChooseWhatIsRegistered)
{
    // Quality 2 reads the "high" subsection, so the overrides have to go there to take effect.
    GConfigHandle high = config.OpenSubsection(config.Open("level", "x", "y"), "high");
    // WriteValue takes its text from config.value, so the buffer is filled first.
    std::snprintf(config.value, sizeof config.value, "dusk");
    config.WriteValue(high, "skyName");
    config.SetFloatAt(high, "SKY", 0.0f);
    // Both skies have all their frames on disk, so ids of 0 below come from the SKY switch and not
    // from missing files. Only "dusk" has maps, which shows whose name was used.
    WriteSkyFrames("sky_01");
    WriteSkyFrames("dusk");
    WriteEnvMaps("dusk");
    Write("glass", kdata::SolidTexture(8, 8, 0xFF0000FF));
    Start();
    ASSERT_EQ(desc.Load("x", "y", 2, config, textures, nullptr), 1);

    EXPECT_EQ(desc.skyName, "dusk");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FirstTexel(desc.envMaps[i]), (std::vector<int>{0, i + 1, 0})) << i;
    // With the sky off its frames are not registered and no sky box is drawn.
    for (int k = 0; k < 5; ++k) EXPECT_EQ(desc.skyFrames[k], 0);
    // Five records in all; registering the five sky frames as well would make ten.
    EXPECT_EQ(textures.RecordCount(), 1 + 3 + 1);   // the checkerboard, the maps and the glass
    GRendSky sky{};
    EXPECT_EQ(desc.GetSky(sky), 0);
    EXPECT_EQ(Warnings(), "");
}

// What the demo data set writes is everything the level and the ground materials ask for.
TEST_F(LevelTexturesTest, TheDemoTexturesServeTheLevelAndTheGroundMaterials)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteDemoTextures(folder.string(), &error)) << error;
    Start();
    auto store = std::make_unique<GroundMaterialStore>();
    // The defaults must be in place before BindMaterialSprites turns the materials' sprite names
    // into texture ids.
    for (int m = 0; m < kGroundMaterialCount; ++m) store->SetMaterialDefaults(m);
    textures.BeginRegistration();
    ASSERT_EQ(desc.Load("demo", "day", 1, config, textures, nullptr), 0);   // nested: the outer pass loads
    store->BindMaterialSprites(textures, rend);
    const int track = textures.GetTextureId("track", 4, 0);   // the tyre marks of every race
    // The sprite each emitter kind draws when its block names none.
    int defaultSprites[5] = {};
    for (int kind = 0; kind < 5; ++kind)
        defaultSprites[kind] = textures.GetTextureId(GPlacedEmitter::DefaultSprite(kind), 0, 12);
    // Closes the outer pass: the requests made since BeginRegistration are loaded here, so records
    // are examined after this line.
    ASSERT_EQ(textures.EndRegistration(1), 1);

    for (int k = 0; k < 5; ++k) EXPECT_GT(desc.skyFrames[k], 0) << k;
    for (int i = 0; i < 3; ++i) EXPECT_GT(desc.envMaps[i], 0) << i;
    EXPECT_GT(desc.glassTexture, 0);
    EXPECT_GT(track, 0);
    for (const MaterialParticles& p : (*store)[0].particles)
        EXPECT_GT(p.desc.textureId1, 0) << GMaterialDesc::Name(p.desc.texture1);
    // An id above 0 does not show that the whole animation was found, so the frame count is
    // compared with the writer's constant.
    EXPECT_EQ(textures.Record((*store)[0].particles[MaterialParams::kStone].desc.textureId1)->frameCount,
              kdata::kStoneSpriteFrames);
    for (int kind = 0; kind < 5; ++kind) EXPECT_GT(defaultSprites[kind], 0) << GPlacedEmitter::DefaultSprite(kind);
    EXPECT_EQ(Warnings(), "");
}

} // namespace
