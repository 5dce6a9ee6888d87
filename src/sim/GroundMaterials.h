#pragma once
#include <cstdint>

#include "core/GParamDesc.h"
#include "world/fx/GParticle.h"
#include "world/GTrack.h"
#include "world/fx/GParticleContext.h"

class GRend;
class TextManager;

// The ground materials: every collision triangle names one of 25 in the low six bits of its flags.
// Each carries the tyre friction factors, the tyre tracks' colour and amount, how much smoke and how
// many stones the wheels throw, the rolling and braking sounds, and the smoke, stone and spark
// particles with the sprites they are drawn with. Built-in values, overridden per material name by
// configuration section "material".

constexpr int kGroundMaterialCount = 25;
constexpr int kWheelTerrainParamCount = 20;
constexpr int kParticleParamCount = 17;
constexpr int kMaterialFixedCount = 7;

// Rows of the wheel/terrain table (indices into MaterialParams::wheel).
enum WheelTerrainParam : int {
    MT_ROLLING_FRICTION, MT_FRIC_DYNAMIC, MT_FRIC_STATIC, MT_FRIC_VISCOUS, MT_TRACK_COLOR_R, MT_TRACK_COLOR_G,
    MT_TRACK_COLOR_B, MT_TRACK_DEF, MT_TRACK_MAX, MT_TRACK_SCALE, MT_SMOKE_DEF, MT_SMOKE_SPEED_SCALE, MT_STONE_DEF,
    MT_STONE_SPEED_SCALE, MT_SOUND_ROLLING_TYPE, MT_SOUND_ROLLING_VOLUME, MT_SOUND_ROLLING_VOLUME_AT_SPEED,
    MT_SOUND_BRAKING_TYPE, MT_SOUND_BRAKING_VOLUME, MT_SOUND_BRAKING_FREQ_CHANGE
};

// Rows of the particle table (indices into MaterialParticles::values).
enum ParticleParam : int {
    PP_COLOR_A_R, PP_COLOR_A_G, PP_COLOR_A_B, PP_COLOR_A_A, PP_COLOR_B_R, PP_COLOR_B_G, PP_COLOR_B_B, PP_COLOR_B_A,
    PP_INERTIA, PP_INTENSITY, PP_MASS, PP_OPAC, PP_OPAC_CHANGE, PP_SIZE, PP_SIZE_CHANGE, PP_TIME, PP_TIME2
};

// One particle block (56 words): the particle table's 17 values, the sprite's 152-byte renderer
// material description and the renderer material registered for it. It is the block the wheel
// emitters draw with, so the materials hand out their own blocks and never copies.
using MaterialParticles = GParticleParams;
static_assert(sizeof(MaterialParticles) == 56 * 4);

// The value block of one material: 195 words.
struct MaterialParams {
    enum Block { kSmoke = 0, kStone = 1, kSpark = 2 };
    MaterialParticles particles[3];        // smoke, stone, spark
    float fixed[kMaterialFixedCount] = {};      // seven values in no table, never configured
    float wheel[kWheelTerrainParamCount] = {};  // the wheel/terrain table's values
};
static_assert(sizeof(MaterialParams) == 195 * 4);
static_assert(kGroundMaterialCount == GGroundParticles::kMaterialCount);
static_assert(kGroundMaterialCount == GTrackGround::kMaterialCount);
static_assert(static_cast<int>(PP_TIME2) == static_cast<int>(GParticleParams::TIME2));

extern const GParamDesc kWheelTerrainTable[kWheelTerrainParamCount];
extern const GParamDesc kParticleTable[kParticleParamCount];
extern const char* const kGroundMaterialNames[kGroundMaterialCount];

// The store of the 25 materials with the parameter editor's selection. The wheel emitters reach
// the particle blocks through the world's particle context, which the application points here.
class GroundMaterialStore final : public GGroundParticles, public GTrackGround {
public:
    // A collision triangle names its material in six bits; an index outside 0..24 reads as
    // material 0 rather than past the table.
    static int Index(int material) { return material >= 0 && material < kGroundMaterialCount ? material : 0; }
    MaterialParams& operator[](int index) { return materials[Index(index)]; }

    // The built-in values of one material (an index outside 0..24 does nothing).
    void SetMaterialDefaults(int index);
    // Built-in values, then every material's keys from the configuration; once per store.
    void LoadGroundMaterials(GConfigBase& config);
    // The editor's operations on the current material and particle block; the saves return 1.
    int SaveCurrentMaterial(GConfigBase& config);
    int SaveCurrentMaterialParticles(GConfigBase& config);
    void ResetCurrentMaterial();
    void ReloadCurrentMaterial(GConfigBase& config);
    void ResetCurrentMaterialParticles();
    void ReloadCurrentMaterialParticles(GConfigBase& config);
    // The block (smoke, stone or spark) of a material, outside 0..24 of material 0; null for
    // another block number.
    GParticleParams* ParticleBlock(int material, int block) override;
    // The colour and amounts of the marks a wheel leaves on a material (outside 0..24: material
    // 0's).
    void TrackValues(int material, GTrackGroundValues& out) override;
    // At program start: every block's sprite description takes the renderer's defaults, unnamed
    // and unbound, until the materials' built-in values name their sprites.
    void InitGroundMaterialDescs();
    // Registers every particle sprite's texture (clamped, "#" names animated) in a registration pass
    // of its own and then its renderer material with the running renderer. A missing sprite gets
    // texture 0, the checkerboard, and one warning line.
    void BindMaterialSprites(TextManager& textures, GRend& rend);

    MaterialParams materials[kGroundMaterialCount];
    int loaded = 0;
    int currentMaterial = 0;
    int currentParticles = MaterialParams::kSmoke;

private:
    void ReadMaterial(GConfigBase& config, int index);
};

// The program's store, read by the wheels, sounds, tracks and particle emitters.
extern GroundMaterialStore g_groundMaterials;
