/*
 * Builds and keeps the tuning values of the 25 ground materials: wheel values, three particle
 * blocks and a few fixed numbers each. SetMaterialDefaults fills a material from the tables and
 * then from ApplyBuiltIn, and ReadMaterial lays the configuration's values over that.
 * BindMaterialSprites later turns the sprite names into textures and renderer materials, so it has
 * to run after the defaults have named them. The save, reset and reload methods work on the
 * material and block chosen by currentMaterial and currentParticles, and do nothing when that
 * choice is out of range.
 */
#include "sim/GroundMaterials.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"

namespace {

// SOUND_ROLLING_TYPE holds a position in this list: 0 to 6 pick a name, and the row's upper limit
// of 7 is the extra "no sound" value. Putting a name in the middle renumbers those after it, and a
// longer list needs a higher limit in the row.
const char* const kRollingSoundNames[] = {"NONE", "DIRT", "EARTH", "GRASS", "MUD", "SPLASH", "WOOD"};
// Padded to 16 characters: the sound code finds its samples by these names.
const char* const kBrakingSoundNames[] = {
    "NONE",
    "BREAK1          ", "BREAK2          ", "BREAK3          ", "BREAK4          ", "BREAK5          ",
    "SKID1           ", "SKID2           ", "SKID3           ", "SKID4           ", "SKID5           ",
    "SKID6           ", "START1          ", "START2          ", "TYRE_SCREECH_1  "};
// The count is tied to the SOUND_BRAKING_TYPE row, whose upper limit is 15.0: 0 to 14 pick a name
// and 15 is one past the end. Change the list, this check and the row together.
static_assert(sizeof kBrakingSoundNames / sizeof kBrakingSoundNames[0] == 15);

// Both lists go by block number, in the order smoke, stone, spark. A section name is the last part
// of the configuration path of that block's values, so changing one cuts the block off from what
// was saved under the old name.
const char* const kParticleSections[3] = {"smoke", "stone", "spark"};
const char* const kSpriteNames[3] = {"smoke", "stone#30", "spark"};
// Starting values of MaterialParams::fixed. They have no row in the tables, so they are neither
// loaded nor saved: a material gets them from here, with slots 0 and 6 changed by ApplyBuiltIn for
// some materials.
const float kFixedDefaults[kMaterialFixedCount] = {100.0f, 0.8f, 0.1f, 0.2f, 4.0f, 10.0f, 1.0f};

// Enumerations here may also hold their number of names: the sound code takes that as no sound.
constexpr GParamRead kMaterialRead{true, true};

// The sprite's description as the renderer's defaults give it, named, with nothing bound yet.
void ResetSprite(MaterialParticles& block, const char* name)
{
    // The whole description is replaced first; doing this after SetName would wipe the name again.
    block.desc = GMaterialDesc{};
    GMaterialDesc::SetName(block.desc.texture1, name);
    block.material = -1;
}

// Writes three neighbouring slots, so it relies on the red, green and blue rows following one
// another in the table. The alpha in the fourth slot keeps its value.
void SetColour(float* values, int first, float r, float g, float b)
{
    values[first] = r;
    values[first + 1] = g;
    values[first + 2] = b;
}

// The values in which each material differs from the generic ones.
void ApplyBuiltIn(MaterialParams& m, int index)
{
    // References into the material being built: the changes below go on top of what
    // SetMaterialDefaults has already written, and a value not named in a case keeps its generic
    // setting.
    float* smoke = m.particles[MaterialParams::kSmoke].values;
    float* stone = m.particles[MaterialParams::kStone].values;
    // Zero means "leave the default". Metal's fixed(90.0f, 0.0f) sets slot 0 to 90 and keeps 1.0
    // in slot 6; Rock's fixed(0.0f, 0.7f) keeps 100 in slot 0 and sets slot 6 to 0.7.
    auto fixed = [&](float f0, float f6) {
        if (f0 > 0.0f) m.fixed[0] = f0;
        if (f6 > 0.0f) m.fixed[6] = f6;
    };
    // Smoke colours of the "BL" materials, whose names tell their smoke and stone intensities.
    const float grey[2] = {0.627451f, 0.3921569f};
    // One scale for both smoke and stone, in the order W, M, S of the letters that end "Sm" and
    // "St" in the names.
    const float blSmoke[3] = {0.5f, 1.0f, 2.0f};
    // The case numbers are positions in kGroundMaterialNames. None (0) and Asphalt (6) have no
    // case and fall through the default branch unchanged, so they stay fully generic.
    switch (index) {
    case 1:   // Sand
        for (float* b : {smoke, stone}) {
            SetColour(b, PP_COLOR_A_R, 0.7921569f, 0.627451f, 0.4509804f);
            SetColour(b, PP_COLOR_B_R, 0.5607843f, 0.3960785f, 0.2235294f);
            b[PP_INTENSITY] = 1.0f;
        }
        fixed(40.0f, 0.7f);
        m.wheel[MT_TRACK_COLOR_R] = 0.3f;
        m.wheel[MT_TRACK_COLOR_G] = 0.3f;
        m.wheel[MT_TRACK_DEF] = 0.1f;
        break;
    case 2:   // Gravel
        smoke[PP_INTENSITY] = 0.5f;
        stone[PP_INTENSITY] = 2.0f;
        fixed(60.0f, 0.8f);
        m.wheel[MT_TRACK_DEF] = 0.1f;
        break;
    case 3:   // Grass
        for (float* b : {smoke, stone}) {
            SetColour(b, PP_COLOR_A_R, 0.1882353f, 0.1882353f, 0.1058824f);
            SetColour(b, PP_COLOR_B_R, 0.2862745f, 0.2901961f, 0.1686275f);
        }
        smoke[PP_INTENSITY] = 0.1f;
        stone[PP_INTENSITY] = 1.0f;
        fixed(70.0f, 0.9f);
        break;
    case 4:   // Wood
        smoke[PP_INTENSITY] = 0.0f;
        break;
    case 5:   // Metal
        smoke[PP_INTENSITY] = 0.0f;
        fixed(90.0f, 0.0f);
        break;
    case 7:   // Desert
        // Only red and green are raised; blue stays at the table's 0.0.
        smoke[PP_COLOR_B_R] = 0.25f;
        smoke[PP_COLOR_B_G] = 0.25f;
        smoke[PP_INTENSITY] = 1.5f;
        smoke[PP_OPAC_CHANGE] = 0.7f;
        // Takes back the white that SetMaterialDefaults gives every stone block as its second
        // colour, so stones here range towards black. Rock does the same.
        SetColour(stone, PP_COLOR_B_R, 0.0f, 0.0f, 0.0f);
        stone[PP_INTENSITY] = 0.1f;
        stone[PP_SIZE] = 0.05f;
        fixed(30.0f, 0.5f);
        m.wheel[MT_TRACK_DEF] = 0.5f;
        break;
    case 8:   // Rock
        smoke[PP_INTENSITY] = 0.3f;
        SetColour(stone, PP_COLOR_B_R, 0.0f, 0.0f, 0.0f);
        stone[PP_INTENSITY] = 0.6f;
        stone[PP_SIZE] = 0.2f;
        fixed(0.0f, 0.7f);
        break;
    case 9:   // Cobblestones
        smoke[PP_INTENSITY] = 0.1f;
        fixed(80.0f, 0.5f);
        break;
    case 10:  // Lake
        SetColour(smoke, PP_COLOR_A_R, 0.8f, 0.8f, 0.8f);
        SetColour(smoke, PP_COLOR_B_R, 0.5f, 0.5f, 0.5f);
        smoke[PP_INTENSITY] = 0.4f;
        stone[PP_INTENSITY] = 0.01f;
        fixed(90.0f, 0.8f);
        break;
    case 11:  // Snow
    case 12:  // Snowy road
        // Snow and the snowy road share colour, fading and growth, and differ in amounts: 1.2
        // against 0.3 for smoke, 0.5 against 0.1 for tracks. Only Snow gets stones; the road keeps
        // the table's 0.0.
        SetColour(smoke, PP_COLOR_B_R, 0.9f, 0.9f, 0.9f);
        smoke[PP_INTENSITY] = index == 11 ? 1.2f : 0.3f;
        smoke[PP_OPAC_CHANGE] = 0.8f;
        smoke[PP_SIZE_CHANGE] = 0.7f;
        if (index == 11) stone[PP_INTENSITY] = 0.1f;
        fixed(index == 11 ? 40.0f : 90.0f, index == 11 ? 0.5f : 0.9f);
        m.wheel[MT_TRACK_DEF] = index == 11 ? 0.5f : 0.1f;
        break;
    default:
        // Twelve materials laid out as a grid: the remainder by 3 picks the smoke, the quotient
        // picks the stones. For index 22, bl is 9: smoke is blSmoke[0] = 0.5 and stone is
        // blSmoke[2] = 2.0, as "BL9 SmW + StS" says. The first three, bl 0 to 2, have no stone
        // part and keep intensity 0.0.
        if (index >= 13 && index <= 24) {
            const int bl = index - 13;
            SetColour(smoke, PP_COLOR_A_R, grey[0], grey[0], grey[0]);
            SetColour(smoke, PP_COLOR_B_R, grey[1], grey[1], grey[1]);
            smoke[PP_INTENSITY] = blSmoke[bl % 3];
            if (bl >= 3) stone[PP_INTENSITY] = blSmoke[bl / 3 - 1];
        }
        break;
    }
}

} // namespace

// A name's position is the material's number, which ApplyBuiltIn switches on, and its text is the
// material's part of the configuration path. Reordering gives materials the wrong built-in values;
// respelling leaves saved values behind under the old name.
const char* const kGroundMaterialNames[kGroundMaterialCount] = {
    "None", "Sand", "Gravel", "Grass", "Wood", "Metal", "Asphalt", "Desert", "Rock", "Cobblestones", "Lake", "Snow",
    "Snowy oad", "BL0 SmW", "BL1 SmM", "BL2 SmS", "BL3 SmW + StW", "BL4 SmM + StW", "BL5 SmS + StW",
    "BL6 SmW + StM", "BL7 SmM + StM", "BL8 SmS + StM", "BL9 SmW + StS", "BL10 SmM + StS", "BL11 SmS + StS"};

// clang-format off
const GParamDesc kWheelTerrainTable[kWheelTerrainParamCount] = {
    {GParamDesc::kReal, 0, "ROLLING_FRICTION", "Force that is applied on wheel and diretced against the speed of movement", 0.0f, 10.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 1, "FRIC_DYNAMIC", "Dynamic friction (multiplied by wheel dynamic friction)", 0.0f, 3.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 2, "FRIC_STATIC", "Static friction (multiplied by wheel static friction)", 0.0f, 3.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 3, "FRIC_VISCOUS", "Viscous friction (added to wheel viscous friction)", -1.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 4, "TRACK_COLOR_R", "Color for tracks(red)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 5, "TRACK_COLOR_G", "Color for tracks(green)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 6, "TRACK_COLOR_B", "Color for tracks(blue)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 7, "TRACK_DEF", "Default amount of tracks left behind car", 0.0f, 1.0f, 0.0f, -1, 8, nullptr, 0},
    {GParamDesc::kReal, 8, "TRACK_MAX", "Maximum amount of tracks left behind car", 0.0f, 1.0f, 0.5f, 7, -1, nullptr, 0},
    {GParamDesc::kReal, 9, "TRACK_SCALE", "Scale for amount of track marks behind the car", 0.1f, 2.0f, 0.55f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 10, "SMOKE_DEF", "Default amount of smokes left behind car when speed >= SMOKE_SPEED_SCALE", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 11, "SMOKE_SPEED_SCALE", "Speed at which there is SMOKE_DEF smoke behind car", 1.0f, 100.0f, 5.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 12, "STONE_DEF", "Default amount of stones left behind car when speed >= STONE_SPEED_SCALE", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 13, "STONE_SPEED_SCALE", "Speed at which there is STONE_DEF smoke behind car", 1.0f, 100.0f, 5.0f, -1, -1, nullptr, 0},
    {GParamDesc::kEnum, 14, "SOUND_ROLLING_TYPE", "Type of sound used when car drive over terrain", 0.0f, 7.0f, 0.0f, -1, -1, kRollingSoundNames, 0},
    {GParamDesc::kReal, 15, "SOUND_ROLLING_VOLUME", "Maximum volume of sound", 0.0f, 10.0f, 0.8f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 16, "SOUND_ROLLING_VOLUME_AT_SPEED", "At what speed (m/s) wheel gets maximum sound volume", 0.01f, 100.0f, 15.0f, -1, -1, nullptr, 0},
    {GParamDesc::kEnum, 17, "SOUND_BRAKING_TYPE", "Type of sound used when car drive over terrain", 0.0f, 15.0f, 0.0f, -1, -1, kBrakingSoundNames, 0},
    {GParamDesc::kReal, 18, "SOUND_BRAKING_VOLUME", "Maximum volume for sound of braking", 0.0f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 19, "SOUND_BRAKING_FREQ_CHANGE", "How much frequency change when braking", 0.0f, 0.7f, 0.2f, -1, -1, nullptr, 0},
};

// Shared by the smoke, stone and spark blocks, so its defaults are only the common ground that
// SetMaterialDefaults then adjusts for smoke and stone. The second column is the slot in the
// block's values and has to agree with the PP_ constants.
const GParamDesc kParticleTable[kParticleParamCount] = {
    {GParamDesc::kReal, 0, "COLOR_A_R", "ColorA for particle - we choose randomly between ColorA and ColorB(red)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 1, "COLOR_A_G", "ColorA for particle - we choose randomly between ColorA and ColorB(green)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 2, "COLOR_A_B", "ColorA for particle - we choose randomly between ColorA and ColorB(blue)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 3, "COLOR_A_A", "ColorA for particle - we choose randomly between ColorA and ColorB(alpha)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 4, "COLOR_B_R", "ColorB for particle - we choose randomly between ColorA and ColorB(red)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 5, "COLOR_B_G", "ColorB for particle - we choose randomly between ColorA and ColorB(green)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 6, "COLOR_B_B", "ColorB for particle - we choose randomly between ColorA and ColorB(blue)", 0.0f, 1.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 7, "COLOR_B_A", "ColorB for particle - we choose randomly between ColorA and ColorB(alpha)", 0.0f, 1.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 8, "INERTIA", "Inertia of particle", 0.0f, 10.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 9, "INTENSITY", "Intensity of emitted particles", 0.0f, 10.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 10, "MASS", "Mass of particle", -10.0f, 10.0f, 0.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 11, "OPAC", "Initial particle opacity", 0.0f, 1.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 12, "OPAC_CHANGE", "How opacity change (decrease) in time ", 0.02f, 10.0f, 1.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 13, "SIZE", "Initial particle size", 0.0f, 100.0f, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 14, "SIZE_CHANGE", "Change of size (per second)", 0.0f, 10.0f, 0.6f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 15, "TIME", "How long particle exist", 0.0f, 30.0f, 10.0f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, 16, "TIME2", "How fast stones disappears (valid only for stones)", 0.0f, 10.0f, 0.5f, -1, -1, nullptr, 0},
};
// clang-format on

GroundMaterialStore g_groundMaterials;

// Gives a pointer into the store, so writing through it changes the material itself. A block
// number outside smoke to spark gives null, which callers must check.
GParticleParams* GroundMaterialStore::ParticleBlock(int material, int block)
{
    if (block < 0 || block > MaterialParams::kSpark) return nullptr;
    return &materials[Index(material)].particles[block];
}

// Copies the values out, so a later edit, reset or reload of the material shows only after another
// call.
void GroundMaterialStore::TrackValues(int material, GTrackGroundValues& out)
{
    const float* w = materials[Index(material)].wheel;
    out.colour[0] = w[MT_TRACK_COLOR_R];
    out.colour[1] = w[MT_TRACK_COLOR_G];
    out.colour[2] = w[MT_TRACK_COLOR_B];
    out.base = w[MT_TRACK_DEF];
    out.most = w[MT_TRACK_MAX];
    out.scale = w[MT_TRACK_SCALE];
}

// Clears descriptions and bindings but leaves the tuning values alone. It also drops the sprite
// names, so it belongs before LoadGroundMaterials: once that has run, calling it again returns
// early and would not name the sprites anew.
void GroundMaterialStore::InitGroundMaterialDescs()
{
    for (MaterialParams& m : materials)
        for (MaterialParticles& p : m.particles) {
            p.desc = GMaterialDesc{};
            p.material = -1;
        }
}

// Works from general to particular: table defaults, then the smoke and stone adjustments, then the
// material's own values, each step overwriting the one before. The sprites end up named but
// unbound, with material at -1, until BindMaterialSprites runs. An index out of range is ignored.
void GroundMaterialStore::SetMaterialDefaults(int index)
{
    if (index < 0 || index >= kGroundMaterialCount) return;
    MaterialParams& m = materials[index];
    ResetParams(kWheelTerrainTable, kWheelTerrainParamCount, m.wheel);
    for (int b = 0; b < 3; ++b) {
        float* v = m.particles[b].values;
        ResetParams(kParticleTable, kParticleParamCount, v);
        if (b == MaterialParams::kSmoke) v[PP_INTENSITY] = 0.05f;
        if (b == MaterialParams::kStone) {
            SetColour(v, PP_COLOR_B_R, 1.0f, 1.0f, 1.0f);
            v[PP_INERTIA] = 1.0f;
            v[PP_SIZE] = 0.1f;
        }
        ResetSprite(m.particles[b], kSpriteNames[b]);
    }
    std::memcpy(m.fixed, kFixedDefaults, sizeof m.fixed);
    ApplyBuiltIn(m, index);
}

// Does not check the index; callers do. Wheel values are read under "material" and the name,
// particle values one section deeper. Sprite descriptions and the fixed numbers are not touched.
void GroundMaterialStore::ReadMaterial(GConfigBase& config, int index)
{
    MaterialParams& m = materials[index];
    const char* name = kGroundMaterialNames[index];
    LoadParams(config, kWheelTerrainTable, kWheelTerrainParamCount, m.wheel, kMaterialRead, "material", name);
    for (int b = 0; b < 3; ++b)
        LoadParams(config, kParticleTable, kParticleParamCount, m.particles[b].values, kMaterialRead, "material",
                   name, kParticleSections[b]);
}

void GroundMaterialStore::LoadGroundMaterials(GConfigBase& config)
{
    if (loaded) return;
    // Defaults come before reading, since SetMaterialDefaults would overwrite anything read. This
    // step is also what names the sprites and fills the fixed numbers, which ReadMaterial leaves
    // out.
    for (int i = 0; i < kGroundMaterialCount; ++i) SetMaterialDefaults(i);
    for (int i = 0; i < kGroundMaterialCount; ++i) ReadMaterial(config, i);
    loaded = 1;
}

// Returns 1 also when no valid material is chosen and nothing is written.
int GroundMaterialStore::SaveCurrentMaterial(GConfigBase& config)
{
    if (currentMaterial < 0 || currentMaterial >= kGroundMaterialCount) return 1;
    MaterialParams& m = materials[currentMaterial];
    const char* name = kGroundMaterialNames[currentMaterial];
    SaveParams(config, kWheelTerrainTable, kWheelTerrainParamCount, m.wheel, "material", name);
    for (int b = 0; b < 3; ++b)
        SaveParams(config, kParticleTable, kParticleParamCount, m.particles[b].values, "material", name,
                   kParticleSections[b]);
    return 1;
}

// Writes just the chosen block. Sparks are not accepted here, nor in the two other single-block
// methods; their values are saved and read only with the whole material.
int GroundMaterialStore::SaveCurrentMaterialParticles(GConfigBase& config)
{
    if (currentMaterial < 0 || currentMaterial >= kGroundMaterialCount) return 1;
    if (currentParticles != MaterialParams::kSmoke && currentParticles != MaterialParams::kStone) return 1;
    SaveParams(config, kParticleTable, kParticleParamCount, materials[currentMaterial].particles[currentParticles].values,
               "material", kGroundMaterialNames[currentMaterial], kParticleSections[currentParticles]);
    return 1;
}

// SetMaterialDefaults does the range check. As it also resets the sprites, the material's three
// blocks need BindMaterialSprites again before they have a renderer material.
void GroundMaterialStore::ResetCurrentMaterial()
{
    SetMaterialDefaults(currentMaterial);
}

// Goes straight to ReadMaterial, because LoadGroundMaterials does nothing once loaded is set.
// Sprite bindings survive.
void GroundMaterialStore::ReloadCurrentMaterial(GConfigBase& config)
{
    if (currentMaterial < 0 || currentMaterial >= kGroundMaterialCount) return;
    ReadMaterial(config, currentMaterial);
}

// Touches only the block's values; its sprite description and binding stay, so no new
// BindMaterialSprites is needed.
void GroundMaterialStore::ResetCurrentMaterialParticles()
{
    if (currentMaterial < 0 || currentMaterial >= kGroundMaterialCount) return;
    if (currentParticles != MaterialParams::kSmoke && currentParticles != MaterialParams::kStone) return;
    ResetParams(kParticleTable, kParticleParamCount, materials[currentMaterial].particles[currentParticles].values);
}

// Reads one block from the same path that SaveCurrentMaterialParticles writes to, leaving the
// wheel values and the other blocks as they are.
void GroundMaterialStore::ReloadCurrentMaterialParticles(GConfigBase& config)
{
    if (currentMaterial < 0 || currentMaterial >= kGroundMaterialCount) return;
    if (currentParticles != MaterialParams::kSmoke && currentParticles != MaterialParams::kStone) return;
    LoadParams(config, kParticleTable, kParticleParamCount, materials[currentMaterial].particles[currentParticles].values,
               kMaterialRead, "material", kGroundMaterialNames[currentMaterial], kParticleSections[currentParticles]);
}

void GroundMaterialStore::BindMaterialSprites(TextManager& textures, GRend& rend)
{
    // A pass of its own: inside a level's loading it nests and the level's pass loads the sprites
    // with everything else; on its own it loads them at once.
    textures.BeginRegistration();
    std::vector<std::string> missing;
    for (MaterialParams& m : materials)
        for (MaterialParticles& p : m.particles) {
            GMaterialDesc& d = p.desc;
            const std::string name = GMaterialDesc::Name(d.texture1);
            // The id has to be in the description before RegisterMaterial is given it below. An id
            // of 0 is taken as "not found", and the block is registered all the same, so its
            // material is set either way.
            d.textureId1 = textures.GetTextureId(name.c_str(), 0, 12);
            // An empty name asks for no sprite and is not reported. If "spark" is missing, the
            // lookup fails once for each of the 25 materials but gives one warning.
            if (d.textureId1 == 0 && !name.empty() &&
                std::find(missing.begin(), missing.end(), name) == missing.end()) {
                // Every material names the same few sprites: one line for each missing one.
                missing.push_back(name);
                LogWarning("Ground materials: no texture for the particle sprite %s; its particles draw the "
                           "checkerboard",
                           name.c_str());
            }
            p.material = rend.RegisterMaterial(&d);
        }
    // Closes the pass only after every block has asked for its texture; an early exit from the
    // loop above would leave the registration open.
    textures.EndRegistration(1);
}
