/*
 * Holds one level's environment settings: fog, sky, wind, ambient sound, lighting and a few race
 * values. The numbers live in one array described by a parameter table, and config keeps them in
 * nested level, variant and quality sections. SetDefaults fills the array, then Load overlays
 * config values and registers textures or spawns a sky object from the result. After that GetSky,
 * GetWind and ApplyToWorld read the stored state without changing it. The descriptor owns the
 * spawned sky object, so it must be released while the world that made it still exists.
 */
#include "race/CLevelDesc.h"

#include <cmath>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GWorld.h"

namespace {

// Indexed by the FOG_MODE value, so the order here is part of the saved data's meaning.
const char* const kFogModeNames[] = {"linear", "exp", "exp2"};
const char* const kAmbientSoundNames[] = {
    "NONE", "CRICKET1", "CRICKET2", "CRICKET3", "CRICKET4", "CRICKET5", "CRICKET_WITH_FROGS", "RAIN1", "RAIN2",
    "WATER1", "WATER2", "WIND_GENTLE1", "WIND_GENTLE2", "WIND_HOWL1", "WIND_HOWL2", "WIND_HOWL3", "WIND_HOWL4",
    "WIND_MEDIUM1", "WIND_MEDIUM2"};
// The 19 matches the upper bound in both SOUND_AMBIENT type rows, so adding a sound means changing
// the list, this count and those two bounds together.
static_assert(sizeof kAmbientSoundNames / sizeof kAmbientSoundNames[0] == 19);

// Keeps the index into kQualityNames within 0 to 2: -1 selects "low" and 5 selects "high". The
// descriptor itself keeps the unclamped value.
int ClampQuality(int q)
{
    return q < 0 ? 0 : (q > 2 ? 2 : q);
}

// The three section levels of a level's values, opened (and created) in order.
struct LevelSections {
    // Each handle is the parent of the next, so the opening order is fixed. For quality 1 the path
    // is level section, levelKey, variantKey, "normal".
    LevelSections(GConfigBase& c, const CLevelDesc& d) : config(c)
    {
        h[0] = config.Open("level", d.levelKey.c_str());
        h[1] = config.OpenSubsection(h[0], d.variantKey.c_str());
        h[2] = config.OpenSubsection(h[1], kQualityNames[ClampQuality(d.quality)]);
    }
    // Closes the deepest section first, so no parent is closed while its child is still open.
    ~LevelSections()
    {
        for (int i = 2; i >= 0; --i) config.CloseSection(h[i]);
    }
    GConfigBase& config;
    // Index 0 is the level, 1 the variant and 2 the quality section. The last column of
    // kLevelParamTable uses the same 0 to 2 range, and the whole array goes to the load and save
    // helpers along with that table.
    GConfigHandle h[3];
};

} // namespace

// These are both the quality order, 0 to 2, and the section names in config, so renaming one would
// leave values stored under the old name unread.
const char* const kQualityNames[3] = {"low", "normal", "high"};

// clang-format off
const GParamDesc kLevelParamTable[kLevelParamCount] = {
    {GParamDesc::kReal, 0, "ALPHA_DISTANCE", "1 - no alpha blended distant geometry, 0.5 - geometry that it > viewDist*0.5 will be blended", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 1, "BACK_COLOR_R", "Background color(red)", 0.0f, 1.0f, 0.1f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 2, "BACK_COLOR_G", "Background color(green)", 0.0f, 1.0f, 0.1f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 3, "BACK_COLOR_B", "Background color(blue)", 0.0f, 1.0f, 0.2f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 4, "COMPASS_MAX_DIST", "Max distance visible on compass (1 = 100 m)", 0.1f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 5, "FOG", "Switch on/off fog drawing", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 6, "FOG_COLOR_R", "Fog color(red)", 0.0f, 1.0f, 0.3f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 7, "FOG_COLOR_G", "Fog color(green)", 0.0f, 1.0f, 0.3f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 8, "FOG_COLOR_B", "Fog color(blue)", 0.0f, 1.0f, 0.4f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 9, "FOG_DENSITY", "Used only for exp or exp2 fog modes", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kEnum, 10, "FOG_MODE", "How fog is drawn", 0.0f, 3.0f, 0.0f, -1, -1, kFogModeNames, 2},
    {GParamDesc::kReal, 11, "FOG_RANGE_0", "Fog starts from that value multiplied by view distance", 0.0f, 1.0f, 0.3f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 12, "FOG_RANGE_1", "Fog ends at that value multiplied by view distance", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kSwitch, 13, "FOG_USE_RANGE", "Use range fog", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 14, "GRAVITY", "Gravity = 1 normal gravity", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kSwitch, 15, "LIGHT_BEAMS", "Switch on/off light beams drawing", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 16, "METEO_CHANGE_SPEED", "How fast rain to meteo changes", 0.01f, 10.0f, 0.3f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 17, "METEO_RAIN", "Intensity of rain falls", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 18, "METEO_SNOW", "Intensity of snow falls", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 19, "OBJECT_AMBIENT_R", "Additional ambient color for object(red)", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 20, "OBJECT_AMBIENT_G", "Additional ambient color for object(green)", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 21, "OBJECT_AMBIENT_B", "Additional ambient color for object(blue)", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 22, "OBJECT_LIGHT_R", "Global light value for object(red)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 23, "OBJECT_LIGHT_G", "Global light value for object(green)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 24, "OBJECT_LIGHT_B", "Global light value for object(blue)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kSwitch, 25, "SKY", "Switch on/off sky drawing", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 26, "SKY_POS", "Lower border of skyBox - 0 - it is cube, 0.5 it is semi cube, 1 - it is flat squareabove player", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 2},
    {GParamDesc::kEnum, 27, "SOUND_AMBIENT_A_TYPE", "Type of sound used for first ambient A sound", 0.0f, 19.0f, 0.0f, -1, -1, kAmbientSoundNames, 1},
    {GParamDesc::kReal, 28, "SOUND_AMBIENT_A_VOLUME_MAX", "Maximum value of ambient A sound", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 29, "SOUND_AMBIENT_A_VOLUME_MIN", "Maximum value of ambient A sound", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 30, "SOUND_AMBIENT_A_TIME_0", "Parameter that describe how often volume change from max to min", 0.1f, 100.0f, 10.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 31, "SOUND_AMBIENT_A_TIME_1", "Parameter that describe how often volume change from max to min", 0.1f, 100.0f, 60.0f, -1, -1, nullptr, 1},
    {GParamDesc::kEnum, 32, "SOUND_AMBIENT_B_TYPE", "Type of sound used for first ambient A sound", 0.0f, 19.0f, 0.0f, -1, -1, kAmbientSoundNames, 1},
    {GParamDesc::kReal, 33, "SOUND_AMBIENT_B_VOLUME_MAX", "Maximum value of ambient A sound", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 34, "SOUND_AMBIENT_B_VOLUME_MIN", "Maximum value of ambient A sound", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 35, "SOUND_AMBIENT_B_TIME_0", "Parameter that describe how often volume change from max to min", 0.1f, 100.0f, 10.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 36, "SOUND_AMBIENT_B_TIME_1", "Parameter that describe how often volume change from max to min", 0.1f, 100.0f, 60.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 37, "SHADOW_DIR", "Shadow dir for light 1 - from sun 0 - vertical", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kSwitch, 38, "SUN", "Switch on/off sun drawing", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 39, "TIME", "Time in sec for all the race", 10.0f, 1000.0f, 50.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 40, "TURBO", "Amount of the turbo at the start of the game", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 41, "VIEW_DIST", "View distance (in meters)", 10.0f, 10000.0f, 900.0f, -1, -1, nullptr, 2},
    {GParamDesc::kReal, 42, "WIND_0_X", "First direction of the wind(X axis)", -30.0f, 30.0f, 5.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 43, "WIND_0_Y", "First direction of the wind(Y axis)", -30.0f, 30.0f, 2.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 44, "WIND_0_Z", "First direction of the wind(Z axis)", -30.0f, 30.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 45, "WIND_1_X", "Second direction of the wind(X axis)", -30.0f, 30.0f, -1.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 46, "WIND_1_Y", "Second direction of the wind(Y axis)", -30.0f, 30.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 47, "WIND_1_Z", "Second direction of the wind(Z axis)", -30.0f, 30.0f, 0.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 48, "WIND_TIME_0", "Parameter that describe how often wind direction change from first to second dir", 0.1f, 100.0f, 10.0f, -1, -1, nullptr, 1},
    {GParamDesc::kReal, 49, "WIND_TIME_1", "Parameter that describe how often wind direction change from first to second dir", 0.1f, 100.0f, 60.0f, -1, -1, nullptr, 1},
};
// clang-format on

CLevelDesc::~CLevelDesc()
{
    ReleaseSkyObject();
}

// Puts the descriptor in a state that is usable without any config: table defaults, the "sky_01"
// sky and normal quality.
void CLevelDesc::SetDefaults()
{
    levelKey.clear();
    rainTexture.clear();
    snowTexture.clear();
    checkDesc.clear();
    // -1 marks an environment map that has not been registered, while 0 is the id RegisterTexture
    // reports for a missing texture.
    for (int32_t& id : envMaps) id = -1;
    envMapIndex = -1;
    for (int32_t& id : skyFrames) id = 0;
    glassTexture = 0;
    for (float& l : lighting) l = 0.1f;
    skyName = "sky_01";
    skyObjectName.clear();
    skyNode = nullptr;
    drawing[0] = 0.0f;
    drawing[1] = 0.0f;
    drawing[2] = 1.0f;
    ResetParams(kLevelParamTable, kLevelParamCount, values);
    quality = 1;
}

// A null level keeps the current keys, which allows a reload at another quality. A null variant
// becomes an empty key. The result is whatever EndRegistration returns.
int CLevelDesc::Load(const char* level, const char* variant, int q, GConfigBase& config, TextManager& textures,
                     GWorld* world)
{
    if (level) {
        levelKey = level;
        variantKey = variant ? variant : "";
    }
    quality = q;
    // Must run before the texture work below, which depends on skyName, skyObjectName and the SKY
    // switch read here. With no level key, config is skipped and the present values stay in force.
    if (!levelKey.empty()) ReadConfig(config);

    // One pass for the sky, the environment maps and the glass, so they load together.
    textures.BeginRegistration();
    if (!skyName.empty()) {
        envMapIndex = 0;
        static const char* const kEnvSuffixes[3] = {"_env_w", "_env_m", "_env_s"};
        // Builds names such as "sky_01_env_w". This sits outside the SKY test, so the environment
        // maps are registered even when the sky is not drawn.
        for (int i = 0; i < 3; ++i) envMaps[i] = RegisterTexture(textures, skyName + kEnvSuffixes[i], 3, 12);
    }
    if (values[LP_SKY] != 0.0f) {
        // An existing node is kept, so loading again does not spawn a second one. To switch to a
        // different sky object, call ReleaseSkyObject first.
        if (!skyObjectName.empty() && world && !skyNode) {
            skyNode = world->Instantiate(skyObjectName.c_str(), 0, 0x2400000);
            // Remembers the world only on success, because the node has to be deleted through the
            // world that created it. On failure skyNode stays null and the frames below are used
            // instead.
            skyWorld = skyNode ? world : nullptr;
        }
        // Without a sky object the sky box draws the five frames.
        if (!skyNode && !skyName.empty())
            for (int k = 0; k < 5; ++k)
                skyFrames[k] = RegisterTexture(textures, skyName + "_000" + char('0' + k), 0, 12);
    }
    glassTexture = RegisterTexture(textures, "glass", 0, 0);
    return textures.EndRegistration(1);
}

// Returns the id even when it is 0, so a missing texture gives a warning and loading carries on.
int CLevelDesc::RegisterTexture(TextManager& textures, const std::string& name, int kind, int flags) const
{
    const int id = textures.GetTextureId(name.c_str(), kind, flags);
    if (id == 0)
        LogWarning("Level %s: no texture %s; it draws as the checkerboard",
                   levelKey.empty() ? "(none)" : levelKey.c_str(), name.c_str());
    return id;
}

// Returns 1 with sky filled in when the sky box should be drawn. Returns 0 and leaves sky
// untouched when the sky is off, has no name, or is drawn by a sky object.
int CLevelDesc::GetSky(GRendSky& sky) const
{
    if (values[LP_SKY] == 0.0f || skyNode || skyName.empty()) return 0;
    for (int k = 0; k < 5; ++k) sky.textures[k] = skyFrames[k];
    sky.lowerBorder = values[LP_SKY_POS];
    return 1;
}

// Copies values out as they stand. FOG becomes a bool, while the fog mode and range switch stay as
// raw parameter values, and environment maps that were never registered are passed on as -1.
void CLevelDesc::GetRenderLevel(GRendLevel& out) const
{
    out.backColour[0] = values[LP_BACK_COLOR_R];
    out.backColour[1] = values[LP_BACK_COLOR_G];
    out.backColour[2] = values[LP_BACK_COLOR_B];
    out.fog = values[LP_FOG] != 0.0f;
    out.fogColour[0] = values[LP_FOG_COLOR_R];
    out.fogColour[1] = values[LP_FOG_COLOR_G];
    out.fogColour[2] = values[LP_FOG_COLOR_B];
    out.fogMode = values[LP_FOG_MODE];
    out.fogDensity = values[LP_FOG_DENSITY];
    out.fogRange0 = values[LP_FOG_RANGE_0];
    out.fogRange1 = values[LP_FOG_RANGE_1];
    out.fogUseRange = values[LP_FOG_USE_RANGE];
    out.viewDistance = values[LP_VIEW_DIST];
    for (int i = 0; i < 3; ++i) out.envTextures[i] = envMaps[i];
    out.glassTexture = glassTexture;
}

// Clearing both pointers makes a repeated call harmless, including the one from the destructor
// after an explicit release.
void CLevelDesc::ReleaseSkyObject()
{
    if (skyNode && skyWorld) skyWorld->DeleteObject(skyNode);
    skyNode = nullptr;
    skyWorld = nullptr;
}

int CLevelDesc::ReadConfig(GConfigBase& config)
{
    LevelSections s(config, *this);
    // Goes through all three quality sections, not just the selected one, and discards the value
    // read. Each handle is closed at once, while the variant section in s.h[1] stays open as the
    // parent.
    for (const char* name : kQualityNames) {
        GConfigHandle h = config.OpenSubsection(s.h[1], name);
        config.GetFloatAt(h, "VIEW_DIST", 900.0f);
        config.CloseSection(h);
    }
    // One buffer serves every string, so each result is copied into its member before the next
    // read overwrites it.
    char text[GConfigBase::kValueSize];
    config.GetStringAt(s.h[0], "checkDesc", text, sizeof text, "");
    checkDesc = text;
    // The sky is looked up per quality, whereas the rain and snow textures below are shared by all
    // qualities of a variant.
    config.GetStringAt(s.h[2], "skyName", text, sizeof text, "sky_01");
    skyName = text;
    config.GetStringAt(s.h[2], "skyObj", text, sizeof text, "");
    skyObjectName = text;
    config.GetStringAt(s.h[1], "RAIN texture", text, sizeof text, "rain");
    rainTexture = text;
    config.GetStringAt(s.h[1], "SNOW texture", text, sizeof text, "snow");
    snowTexture = text;
    LoadParamsAt(config, kLevelParamTable, kLevelParamCount, values, s.h);
    return 1;
}

// Stores checkDesc and the table parameters under the current level, variant and quality.
int CLevelDesc::WriteConfig(GConfigBase& config)
{
    config.SetString2("level", levelKey.c_str(), "checkDesc", checkDesc.c_str());
    LevelSections s(config, *this);
    SaveParamsAt(config, kLevelParamTable, kLevelParamCount, values, s.h);
    return 1;
}

// Blends the two wind directions using two sine waves of different periods, so the pattern is slow
// to repeat. The wave times are divisors and must not be zero; the table's minimum is 0.1.
void CLevelDesc::GetWind(float seconds, GVector& out) const
{
    const double t = seconds;
    const double e = ((std::sin(t / values[LP_WIND_TIME_1]) + 1.0) + (std::sin(t / values[LP_WIND_TIME_0]) + 1.0)) * 0.5;
    const float a = static_cast<float>(e);
    // The weights add up to 1. At 0 seconds both sines are 0, so e is 1, b is 0 and the wind is
    // exactly the first direction, (5, 2, 0) with the defaults.
    const float b = static_cast<float>(1.0 - e);
    out.Set(a * values[LP_WIND_0_X] + b * values[LP_WIND_1_X], a * values[LP_WIND_0_Y] + b * values[LP_WIND_1_Y],
            a * values[LP_WIND_0_Z] + b * values[LP_WIND_1_Z]);
}

// Pushes the settings into the world context and, when rend is not null, into the renderer. These
// are copies, so call it again after a change.
void CLevelDesc::ApplyToWorld(GWorldContext& context, GRend* rend) const
{
    const CLevelDesc& desc = *this;
    context.level.alphaDistance = desc[LP_ALPHA_DISTANCE];
    context.level.viewDistance = desc[LP_VIEW_DIST];
    context.level.sun = desc[LP_SUN] != 0.0f;
    // The context only borrows this pointer. After ReleaseSkyObject it is stale until the settings
    // are applied again.
    context.level.skyNode = desc.skyNode;
    context.level.shadowDir = desc[LP_SHADOW_DIR];
    context.mesh.SetFadeDistance(desc[LP_ALPHA_DISTANCE], desc[LP_VIEW_DIST]);
    for (int i = 0; i < 3; ++i) {
        // Adding i relies on the R, G and B parameters being consecutive, as in table rows 19 to
        // 21 and 22 to 24.
        context.mesh.objectAmbient[i] = desc[LP_OBJECT_AMBIENT_R + i];
        context.mesh.objectLight[i] = desc[LP_OBJECT_LIGHT_R + i];
    }
    if (rend) desc.GetRenderLevel(rend->level);
}
