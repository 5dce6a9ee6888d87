#pragma once
#include <cstdint>
#include <string>

#include "core/GMath.h"
#include "core/GParamDesc.h"
#include "world/GMeteo.h"

class GNode;
class GRend;
class GWorld;
struct GWorldContext;
class TextManager;
struct GRendLevel;
struct GRendSky;

// The description of the level being raced: its 50 parameters, kept per level, per variant (the
// weather) and per graphics quality in configuration section "level", the sky and its textures,
// the weather textures, the checkpoint order text and the wind.

constexpr int kLevelParamCount = 50;

enum LevelParamIndex : int {
    LP_ALPHA_DISTANCE = 0,
    LP_BACK_COLOR_R = 1,
    LP_BACK_COLOR_G = 2,
    LP_BACK_COLOR_B = 3,
    LP_COMPASS_MAX_DIST = 4,
    LP_FOG = 5,
    LP_FOG_COLOR_R = 6,
    LP_FOG_COLOR_G = 7,
    LP_FOG_COLOR_B = 8,
    LP_FOG_DENSITY = 9,
    LP_FOG_MODE = 10,
    LP_FOG_RANGE_0 = 11,
    LP_FOG_RANGE_1 = 12,
    LP_FOG_USE_RANGE = 13,
    LP_GRAVITY = 14,
    LP_LIGHT_BEAMS = 15,
    LP_METEO_CHANGE_SPEED = 16,
    LP_METEO_RAIN = 17,
    LP_METEO_SNOW = 18,
    LP_OBJECT_AMBIENT_R = 19,
    LP_OBJECT_AMBIENT_G = 20,
    LP_OBJECT_AMBIENT_B = 21,
    LP_OBJECT_LIGHT_R = 22,
    LP_OBJECT_LIGHT_G = 23,
    LP_OBJECT_LIGHT_B = 24,
    LP_SKY = 25,
    LP_SKY_POS = 26,
    LP_SOUND_AMBIENT_A_TYPE = 27,
    LP_SOUND_AMBIENT_A_VOLUME_MAX = 28,
    LP_SOUND_AMBIENT_A_VOLUME_MIN = 29,
    LP_SOUND_AMBIENT_A_TIME_0 = 30,
    LP_SOUND_AMBIENT_A_TIME_1 = 31,
    LP_SOUND_AMBIENT_B_TYPE = 32,
    LP_SOUND_AMBIENT_B_VOLUME_MAX = 33,
    LP_SOUND_AMBIENT_B_VOLUME_MIN = 34,
    LP_SOUND_AMBIENT_B_TIME_0 = 35,
    LP_SOUND_AMBIENT_B_TIME_1 = 36,
    LP_SHADOW_DIR = 37,
    LP_SUN = 38,
    LP_TIME = 39,
    LP_TURBO = 40,
    LP_VIEW_DIST = 41,
    LP_WIND_0_X = 42,
    LP_WIND_0_Y = 43,
    LP_WIND_0_Z = 44,
    LP_WIND_1_X = 45,
    LP_WIND_1_Y = 46,
    LP_WIND_1_Z = 47,
    LP_WIND_TIME_0 = 48,
    LP_WIND_TIME_1 = 49,
};

// Scopes of the level table's rows: the section level that holds a row's key.
enum LevelParamScope : uint32_t { kScopeLevel = 0, kScopeVariant = 1, kScopeQuality = 2 };

extern const GParamDesc kLevelParamTable[kLevelParamCount];
extern const char* const kQualityNames[3];   // "low", "normal", "high"

class CLevelDesc : public GMeteoLevel {
public:
    CLevelDesc() { SetDefaults(); }
    ~CLevelDesc();
    CLevelDesc(const CLevelDesc&) = delete;
    CLevelDesc& operator=(const CLevelDesc&) = delete;

    // Back to the built-in description; the variant key stays.
    void SetDefaults();
    // With a level key: the keys and quality are taken and the configuration read; then the sky,
    // environment maps and glass are registered in one texture pass. A texture that cannot be
    // found gets id 0, the checkerboard, and a warning line. The texture pass's result.
    int Load(const char* levelKey, const char* variantKey, int quality, GConfigBase& config,
             TextManager& textures, GWorld* world);
    // Removes the sky object from the world.
    void ReleaseSkyObject();
    // Reads the level's values from their three sections; every quality subsection gets a view
    // distance, so the graphics options can show all three. 1.
    int ReadConfig(GConfigBase& config);
    // The check description and every value into its scope's section; 1.
    int WriteConfig(GConfigBase& config);
    // The wind at `seconds` of simulation time: it swings between the two configured directions.
    void GetWind(float seconds, GVector& out) const override;
    // What the weather reads every frame.
    float MeteoRain() const override { return values[LP_METEO_RAIN]; }
    float MeteoSnow() const override { return values[LP_METEO_SNOW]; }
    float MeteoChangeSpeed() const override { return values[LP_METEO_CHANGE_SPEED]; }
    const std::string& RainTextureName() const override { return rainTexture; }
    const std::string& SnowTextureName() const override { return snowTexture; }
    // The sky box's five frames and lower border; 0 when no sky box is drawn (the level's sky is
    // off, or a sky object stands in for it).
    int GetSky(GRendSky& sky) const;
    // What the renderer draws the level with: clear colour, fog, view distance and the managed
    // environment maps and glass.
    void GetRenderLevel(GRendLevel& out) const;
    // Puts the values the world draws with (view and fade distances, sun, sky, shadow direction,
    // object light) into the world's context, and the render values into the renderer when there
    // is one.
    void ApplyToWorld(GWorldContext& context, GRend* rend) const;

    float& operator[](int row) { return values[row]; }
    float operator[](int row) const { return values[row]; }

    std::string levelKey;    // empty: none
    std::string variantKey;
    int quality = 1;         // 0 low, 1 normal, 2 high
    float values[kLevelParamCount];
    std::string skyName;
    std::string skyObjectName;
    std::string rainTexture;
    std::string snowTexture;
    std::string checkDesc;
    GNode* skyNode = nullptr;
    GWorld* skyWorld = nullptr;   // the world the sky node lives in
    int32_t skyFrames[5];
    int32_t envMapIndex = -1;
    int32_t envMaps[3];
    int32_t glassTexture = 0;
    float lighting[3];
    float drawing[3];
    // The radar widget's name for its range.
    float& COMPASS_MAX_DIST = values[LP_COMPASS_MAX_DIST];

private:
    int RegisterTexture(TextManager& textures, const std::string& name, int kind, int flags) const;
};
