// The renderer's shared state: the do-nothing 2D renderer, the matrix stack and table, the
// cached render states, dithering and the base lifecycle.
#include <cmath>
#include <numeric>

#include "RecordingRend.h"
#include "core/GClass.h"
#include "core/GMath.h"
#include "render/GRend2D.h"

namespace {

using Strings = std::vector<std::string>;

// Applies a Matrix44 to a point as a column vector.
GVector Apply(const Matrix44& m, const GVector& p)
{
    // The layout is row-major with the translation in elements 3, 7 and 11. The fourth row is not
    // read, so this suits matrices without a projective part, such as the moves and rotations
    // pushed here.
    return GVector{m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
                   m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
                   m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

// The tolerance is absolute, which fits the small coordinates used here; an exact comparison would
// trip over rounding in the composed matrices.
void ExpectNear(const GVector& got, const GVector& want)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

// Turns a quarter about z: (1, 0, 0) goes to (0, 1, 0) and (0, 1, 0) goes to (-1, 0, 0). In this
// 3x4 form the axes are rows, while Apply reads the stored 4x4 form with the axes as columns, so
// the tests below also cover that transposition.
Matrix34 RotationZ90()
{
    // Rows are the local axes: local x points along world y.
    Matrix34 m;
    m.R.m[0] = 0, m.R.m[1] = 1, m.R.m[2] = 0;
    m.R.m[3] = -1, m.R.m[4] = 0, m.R.m[5] = 0;
    m.R.m[6] = 0, m.R.m[7] = 0, m.R.m[8] = 1;
    m.t = GVector{0, 0, 0};
    return m;
}

} // namespace

// The fallback renderer lets callers draw without testing for a null renderer. Creating and
// drawing report 0, but the maximum texture size is still a usable 16. The last check pins that
// repeated calls hand out one shared object.
TEST(Rend2DDefault, AnswersEveryCallWithNoEffect)
{
    GRend2D& none = DefaultRend2D();
    // Sixteen bytes are a complete 2 x 2 image at four bytes per pixel, so the refusal below is
    // not down to a short buffer.
    uint8_t pixels[16] = {};
    EXPECT_EQ(none.GetMaxTextureSize(), 16);
    EXPECT_EQ(none.CreateTextureFromImage(pixels, 2, 2, 1, 4), 0);
    EXPECT_EQ(none.DrawLine2D(0, 0, 1, 1, 0xFFFFFF), 0);
    EXPECT_EQ(none.FillRect2D(0, 0, 1, 1, 0, 0xFFFFFF), 0);
    EXPECT_EQ(none.SetColour(0xFFFFFFFF), 0);
    EXPECT_EQ(none.GetTextureMemoryUsed(), 0);
    EXPECT_EQ(&none, &DefaultRend2D());
}

TEST(RendTextures, ImagesGetTheirMipChainBuiltBeforeTheUpload)
{
    // A 2 x 2 image: level 1 is the average of its four pixels for the types with a builder.
    struct Case {
        int type;
        int bytesPerPixel;
        bool built;
    } cases[] = {{0, 1, false}, {1, 1, true}, {2, 1, false}, {3, 3, true}, {4, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RecordingRend rend;
        const size_t level0 = 4 * c.bytesPerPixel;
        // The buffer has room for level 0 and, right behind it, the single pixel of level 1. That
        // pixel starts as 7, so a type without a builder is recognised by the 7 still being there.
        std::vector<uint8_t> image(level0 + c.bytesPerPixel, 7);
        for (size_t i = 0; i < level0; ++i) {
            // A remainder of 3 occurs only with four bytes per pixel, so types 1 to 3 get no alpha
            // channel. Pixel n holds 40 * n in its other channels.
            const bool alpha = i % c.bytesPerPixel == 3;
            image[i] = static_cast<uint8_t>(alpha ? 255 : 40 * (i / c.bytesPerPixel));
        }
        // The count takes in level 1, because the loop below reads the uploaded bytes behind level
        // 0.
        rend.uploadBytes = image.size();
        EXPECT_EQ(rend.CreateTextureFromImage(image.data(), 2, 2, 1, c.type), 42);
        EXPECT_EQ(rend.calls, (Strings{"CreateTexture 2 2 1 " + std::to_string(c.type)}));
        // Pixel values 0, 40, 80, 120 average to 60; the alpha channel stays opaque.
        for (int b = 0; b < c.bytesPerPixel; ++b)
            EXPECT_EQ(rend.uploaded[level0 + b], !c.built ? 7 : b == 3 ? 255 : 60) << b;
    }
}

// A push returns the new depth and a pop the depth that remains. Zero is therefore free to mean a
// refused push, since a successful one returns at least 1.
TEST(RendMatrices, StackRefusesPushesBeyondItsDepthAndPopsBelowZero)
{
    RecordingRend rend;
    EXPECT_EQ(rend.PopMatrix(), 0);
    EXPECT_EQ(rend.MatrixDepth(), 0);
    // The loop must fill the stack exactly; ASSERT stops the test at the first wrong depth, as the
    // checks after it would mean nothing.
    for (int i = 1; i <= kRendMatrixStackDepth; ++i)
        ASSERT_EQ(rend.PushMatrix(Translation34(1, 0, 0), 0), i);
    EXPECT_EQ(rend.PushMatrix(Translation34(1, 0, 0), 0), 0);
    EXPECT_EQ(rend.MatrixDepth(), kRendMatrixStackDepth);
    // The refused push left the top alone: 40 translations by one.
    rend.ResetQueues();
    const int item = rend.StoreMatrix();
    ExpectNear(Apply(*rend.GetMatrix(item), GVector{0, 0, 0}), GVector{40, 0, 0});
    // Had the refused push been counted, this pop would return the full depth instead of one less.
    EXPECT_EQ(rend.PopMatrix(), kRendMatrixStackDepth - 1);
}

// The order shows in the result: (1, 0, 0) rotates to (0, 1, 0) and then moves to (1, 1, 0).
// Composed the other way round it would move to (2, 0, 0) first and end at (0, 2, 0).
TEST(RendMatrices, PushComposesTheParentOnTheLeft)
{
    RecordingRend rend;
    rend.ResetQueues();
    rend.PushMatrix(Translation34(1, 0, 0), 0);
    rend.PushMatrix(RotationZ90(), 0);
    const int item = rend.StoreMatrix();
    // The child's rotation acts first, then the parent's translation.
    ExpectNear(Apply(*rend.GetMatrix(item), GVector{1, 0, 0}), GVector{1, 1, 0});
    // This point lies on the rotation axis, so only the parent's translation changes it.
    ExpectNear(Apply(*rend.GetMatrix(item), GVector{0, 0, 2}), GVector{1, 0, 2});
}

// A plain billboard drops the rotation altogether. With the axis flag the object's own z axis is
// kept and the other two are rebuilt around it, so the result depends on how far that axis leans
// from the view's z.
TEST(RendMatrices, BillboardsReplaceTheRotationAndKeepTheTranslation)
{
    // A rotation about y whose z axis (third column of the 4x4 form) is (0.6, 0, 0.8).
    Matrix34 tilted;
    tilted.R.m[0] = 0.8f, tilted.R.m[1] = 0, tilted.R.m[2] = -0.6f;
    tilted.R.m[3] = 0, tilted.R.m[4] = 1, tilted.R.m[5] = 0;
    tilted.R.m[6] = 0.6f, tilted.R.m[7] = 0, tilted.R.m[8] = 0.8f;
    tilted.t = GVector{3, 4, 5};
    Matrix34 upright = Translation34(3, 4, 5);
    // Its z axis is (0, 0, 1) already, so the axis variant has to undo just the quarter turn and
    // ends at the identity.
    upright.R = RotationZ90().R;

    struct Case {
        const char* name;
        Matrix34 transform;
        uint32_t flags;
        // The tilted axis case follows from cross products: z (0.6, 0, 0.8) with (1, 0, 0) gives y
        // = (0, 0.8, 0), and y with z gives x = (0.64, 0, -0.48). Both have length 0.8, so the
        // expected block is not a pure rotation; normalising the axes would break this case.
        float columns[3][3];   // expected x, y, z columns of the rotation block
    } cases[] = {
        {"facing", tilted, kPushBillboard, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"axis upright", upright, kPushBillboard | kPushBillboardAxis,
         {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
        {"axis tilted", tilted, kPushBillboard | kPushBillboardAxis,
         {{0.64f, 0, -0.48f}, {0, 0.8f, 0}, {0.6f, 0, 0.8f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingRend rend;
        rend.ResetQueues();
        rend.PushMatrix(c.transform, c.flags);
        const Matrix44& m = *rend.GetMatrix(rend.StoreMatrix());
        // The table lists whole axes while the matrix is stored by rows, hence the swapped indices
        // on the two sides.
        for (int col = 0; col < 3; ++col)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(m.m[4 * row + col], c.columns[col][row], 1e-5f) << col << row;
        EXPECT_FLOAT_EQ(m.m[3], 3);
        EXPECT_FLOAT_EQ(m.m[7], 4);
        EXPECT_FLOAT_EQ(m.m[11], 5);
    }
}

// Item 0 of the table is the identity, and stored matrices are numbered from 1 in the order they
// are stored. Selecting an item sends it to the device only when it differs from the current
// selection.
TEST(RendMatrices, TableNumbersItemsPerViewAndSelectsOnlyChanges)
{
    RecordingRend rend;
    rend.ResetQueues();
    EXPECT_EQ(rend.MatrixCount(), 1);
    ExpectNear(Apply(*rend.GetMatrix(0), GVector{1, 2, 3}), GVector{1, 2, 3});
    // Nothing pushed: the identity serves.
    EXPECT_EQ(rend.StoreMatrix(), 0);
    EXPECT_EQ(rend.MatrixCount(), 1);

    // Clearing the stack leaves the table alone, so the next stored matrix becomes item 1.
    rend.ClearMatrixStack();
    rend.PushMatrix(Translation34(0, 0, -7), 0);   // the camera
    EXPECT_EQ(rend.StoreMatrix(), 1);
    rend.PushMatrix(Translation34(2, 0, 0), 0);
    // Item 2 holds the product of both pushes, not just the last one: the origin lands at (2, 0,
    // -7).
    EXPECT_EQ(rend.StoreMatrix(), 2);
    ExpectNear(Apply(*rend.GetMatrix(2), GVector{0, 0, 0}), GVector{2, 0, -7});
    // An item the table does not hold reads as the identity.
    ExpectNear(Apply(*rend.GetMatrix(99), GVector{1, 2, 3}), GVector{1, 2, 3});

    rend.SelectMatrix(2);
    rend.SelectMatrix(2);
    rend.SelectMatrix(99);   // refused
    rend.SelectMatrix(0);
    // Four selections give two device calls: the repeat of item 2 is filtered out and item 99 is
    // refused before it reaches the device.
    EXPECT_EQ(rend.calls, (Strings{"World", "World"}));
    ASSERT_EQ(rend.worlds.size(), 2u);
    EXPECT_FLOAT_EQ(rend.worlds[0].m[3], 2);
    EXPECT_FLOAT_EQ(rend.worlds[1].m[3], 0);

    // A new view forgets the selection, so even item 0 is sent again.
    rend.ResetQueues();
    // The value -1 matches no item, which is what makes the selection of item 0 below count as a
    // change.
    EXPECT_EQ(rend.SelectedMatrix(), -1);
    EXPECT_EQ(rend.MatrixCount(), 1);
    rend.SelectMatrix(0);
    EXPECT_EQ(rend.worlds.size(), 3u);
}

// Each cached setter is called twice with one value and must show up once in the recorded calls.
// The resets come first so that the caches start from known values.
TEST(RendStates, CachedSettersReachTheDeviceOnlyOnChange)
{
    RecordingRend rend;
    rend.ResetRenderStates();
    rend.ResetTextureStages();
    rend.SetState(kStateDepthTest, 1);
    rend.SetState(kStateDepthTest, 1);
    rend.SetState(kStateDither, 1);   // the reset caches dithering on
    rend.SetBlendMode(kBlendAlpha);
    rend.SetBlendMode(kBlendAlpha);
    rend.SetAlphaRef(0.5f);
    rend.SetAlphaRef(0.5f);
    rend.SetTexture(3);
    rend.SetTexture(3);
    rend.SetTextureEnvMode(2);
    rend.SetTextureEnvMode(2);
    // Unknown kinds and modes are refused, not cached past the caches.
    rend.SetState(9, 1);
    rend.SetState(-1, 1);
    rend.SetBlendMode(7);
    // The entries read kind and value for states, and stage and value for textures and combine
    // modes. Neither the dithering call nor the three refused ones may appear.
    EXPECT_EQ(rend.calls, (Strings{"State 2 1", "Blend 2", "AlphaRef 0.5", "Texture 0 3",
                                   "Combine 0 2"}));

    // Forgetting the caches sends nothing; the next differing value goes through.
    rend.calls.clear();
    EXPECT_EQ(rend.ResetRenderStates(), 0);
    rend.ResetTextureStages();
    EXPECT_TRUE(rend.calls.empty());
    // The device was last given 1 for this state, yet the call goes out again: the reset put the
    // cached value back to 0, so 1 counts as a change.
    rend.SetState(kStateDepthTest, 1);
    rend.SetBlendMode(kBlendAlpha);
    rend.SetTexture(3);
    rend.SetTextureEnvMode(0);   // the reset mode: unchanged
    EXPECT_EQ(rend.calls, (Strings{"State 2 1", "Blend 2", "Texture 0 3"}));
}

// Beginning a scene sends the cached values whether or not they changed, so a device that lost its
// state gets it back.
TEST(RendStates, SceneBeginReappliesTheCachedSwitches)
{
    RecordingRend rend;
    rend.ResetRenderStates();
    rend.SetState(kStateBlend, 1);
    rend.SetState(kStateFog, 1);
    rend.SetAlphaRef(0.25f);
    rend.SetTexture(4);
    rend.calls.clear();
    rend.BeginScene();
    // Kinds 0 to 6 and 8 go out in rising order and 7 is left out. The ones are blending and fog,
    // set above, and dithering, which the reset caches as on.
    EXPECT_EQ(rend.calls, (Strings{"State 0 1", "State 1 0", "State 2 0", "State 3 0",
                                   "State 4 0", "State 5 1", "State 6 1", "State 8 0",
                                   "AlphaRef 0.25"}));
    // The stages were forgotten: the same texture is bound again.
    rend.calls.clear();
    rend.SetTexture(4);
    EXPECT_EQ(rend.calls, (Strings{"Texture 0 4"}));
}

// The unit count is limited to the size of the stage caches, while a smaller count is taken as it
// is. A current stage beyond the caches is not refused: its calls go straight to the device, so a
// repeated bind is sent twice.
TEST(RendStates, TextureUnitsBeyondTheCachesAreCappedOrPassedThrough)
{
    RecordingRend rend;
    rend.SetTextureUnitCount(8);
    EXPECT_EQ(rend.settings.textureStages, kRendTextureStages);
    rend.SetTextureUnitCount(2);
    EXPECT_EQ(rend.settings.textureStages, 2);

    // A back end that selected unit 6 still gets every bind, and no cache is overrun.
    rend.currentStage = 6;
    rend.SetTexture(3);
    rend.SetTexture(3);
    rend.SetTextureEnvMode(1);
    EXPECT_EQ(rend.calls, (Strings{"Texture 6 3", "Texture 6 3", "Combine 6 1"}));
    // An entry of -1 means that no texture is known for the stage; binding on unit 6 must leave
    // these entries as they were.
    for (int stage = 0; stage < kRendTextureStages; ++stage)
        EXPECT_EQ(rend.stageTexture[stage], -1);
}

// With eight bits kept per channel there is no error to spread, so the bytes must come back
// identical. The return value is the number of rows handled.
TEST(RendDither, EightBitsLeaveTheImageUnchanged)
{
    RecordingRend rend;
    std::vector<uint8_t> image(4 * 7 * 5);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 37 + 11);
    std::vector<uint8_t> original = image;
    EXPECT_EQ(rend.DitherToBits(image.data(), 4, 7, 5, 8, 8, 8), 5);
    EXPECT_EQ(image, original);
}

TEST(RendDither, ReducedBitsKeepTheAverageOnWideImages)
{
    // Wider than the fixed error rows that used to hold them.
    const int width = 3000;
    const int height = 3;
    RecordingRend rend;
    std::vector<uint8_t> image(3 * width * height);
    // One flat colour fills the image, so the mean of a channel can be compared directly with the
    // value that went in.
    for (int i = 0; i < width * height; ++i) {
        image[3 * i] = 100;
        image[3 * i + 1] = 99;
        image[3 * i + 2] = 203;
    }
    EXPECT_EQ(rend.DitherToBits(image.data(), 3, width, height, 5, 6, 4), height);
    // The masks keep the top 5, 6 and 4 bits; a set bit outside them would mean a value the
    // reduced format cannot hold.
    const int masks[3] = {0xF8, 0xFC, 0xF0};
    const double want[3] = {100, 99, 203};
    for (int c = 0; c < 3; ++c) {
        double sum = 0;
        for (int i = 0; i < width * height; ++i) {
            const int value = image[3 * i + c];
            ASSERT_EQ(value & ~masks[c], 0) << "channel " << c;
            sum += value;
        }
        // Error diffusion recovers most of what plain truncation (to 96, 96, 192) loses.
        const double truncated = static_cast<int>(want[c]) & masks[c];
        const double mean = sum / (width * height);
        // At least 60 percent of the truncation loss must be won back. For the third channel 203
        // truncates to 192, so the mean has to exceed 192 + 0.6 * 11 = 198.6.
        EXPECT_GT(mean, truncated + 0.6 * (want[c] - truncated)) << "channel " << c;
        EXPECT_LE(mean, want[c]) << "channel " << c;
    }
    // Two bytes per pixel is not a layout the ditherer takes, and it answers with 0 rows.
    EXPECT_EQ(rend.DitherToBits(image.data(), 2, width, height, 5, 6, 5), 0);
}

TEST(RendSettings, ALodBiasThatIsNoNumberReadsAsItsDefault)
{
    struct Engine {
        GClass object;
        // The destructor body runs before the member is destroyed, so the global pointer is
        // cleared while its object still exists and later tests do not find a dangling one.
        ~Engine() { gc = nullptr; }
    } engine;
    RecordingRend rend;
    for (const char* text : {"nan", "-nan", "sharp"}) {
        engine.object.config.SetString("text", "LODBias", text);
        rend.ReadConfig(0);
        // A NaN compares unequal to everything, itself included, so this equality also fails if
        // one slips through.
        EXPECT_EQ(rend.Settings().lodBias, 0.0f) << text;
    }
}

TEST(RendSettings, ReadConfigTakesTheSharedKeysAndWritesMissingOnesBack)
{
    // The engine object for the configuration store, forgotten again when the test ends.
    struct Engine {
        GClass object;
        ~Engine() { gc = nullptr; }
    } engine;
    GConfig& config = engine.object.config;
    // The stored values differ from what a missing key would give, so a key that was not read
    // shows up below.
    config.SetInt("rend", "floatColor", 0);
    config.SetInt("text", "16bits", -1);
    config.SetInt("text", "mipMode", 0);
    config.SetInt("particles", "active", 0);
    config.SetFloat("text", "LODBias", -0.5f);

    RecordingRend rend;
    // Set beforehand to show that reading the configuration puts it back to 0.
    rend.settings.singleTextureOverlay = 1;
    rend.ReadConfig(0);
    const GRendSettings& s = rend.Settings();
    EXPECT_EQ(s.floatColour, 0);
    EXPECT_EQ(rend.UsesFloatColours(), 0);
    EXPECT_EQ(s.textures16Bit, -1);
    EXPECT_EQ(s.mipMode, 0);
    EXPECT_EQ(s.particlesActive, 0);
    EXPECT_FLOAT_EQ(s.lodBias, -0.5f);
    EXPECT_EQ(s.singleTextureOverlay, 0);
    // Defaults of the keys not yet in the store, which now hold them.
    const int ones[] = {s.lens, s.micro, s.env, s.damage, s.dither, s.hl, s.useCubeMaps,
                        s.textures16BitDither, s.objectsLighted, s.minMode, s.magMode,
                        s.usePresets};
    for (const int one : ones) EXPECT_EQ(one, 1);
    struct Key {
        const char* section;
        const char* key;
        const char* text;
    } written[] = {{"rend", "lens", "1"},      {"text", "micro", "1"},  {"text", "env", "1"},
                   {"text", "damage", "1"},    {"rend", "dither", "1"}, {"rend", "HL", "1"},
                   {"rend", "useCubeMaps", "1"}, {"text", "16bitsDither", "1"},
                   {"rend", "objectsLighted", "1"}, {"text", "minMode", "1"},
                   {"text", "magMode", "1"},   {"rend", "usePresets", "1"}};
    for (const Key& k : written) {
        // The lookup returns 0 on success and leaves the text in config.value. ASSERT keeps a
        // failed lookup from comparing the text of an earlier key.
        ASSERT_EQ(config.ReadValue(config.Open(k.section), k.key), 0) << k.section << "/" << k.key;
        EXPECT_STREQ(config.value, k.text) << k.section << "/" << k.key;
    }

    // With the flag set, floatColor keeps what the renderer had.
    config.SetInt("rend", "floatColor", 1);
    // The store now says 1 but the renderer still works with 0. Only the read without the flag may
    // switch it over.
    rend.ReadConfig(1);
    EXPECT_EQ(rend.UsesFloatColours(), 0);
    rend.ReadConfig(0);
    EXPECT_EQ(rend.UsesFloatColours(), 1);
}

// A setting of -1 follows the display, where 15 and 16 bits ask for 16-bit textures and 24 and 32
// do not. Settings 0 and 1 decide regardless of the display.
TEST(RendSettings, SixteenBitTexturesFollowTheSettingOrTheDisplay)
{
    struct Case {
        int setting, displayBits, want;
    } cases[] = {{-1, 32, 0}, {-1, 16, 1}, {-1, 15, 1}, {-1, 24, 0},
                 {1, 32, 1},  {0, 16, 0},  {0, 32, 0}};
    RecordingRend rend;
    for (const Case& c : cases) {
        rend.settings.textures16Bit = c.setting;
        EXPECT_EQ(rend.Prefers16BitTextures(c.displayBits), c.want)
            << c.setting << " on " << c.displayBits;
    }
}

TEST(RendLifecycle, StopEmptiesTheQueuesAndTheTextureCounter)
{
    RecordingRend rend;
    // Set by hand so that the check after Init proves the flag is cleared there and was not simply
    // still zero.
    rend.started = 1;
    EXPECT_EQ(rend.Init(), 1);
    EXPECT_EQ(rend.IsStarted(), 0);

    uint8_t desc[kRendMaterialDescSize] = {};
    const int material = rend.RegisterMaterial(desc);
    rend.ResetQueues();
    const float white[4] = {1, 1, 1, 1};
    // One material, one particle and a nonzero byte count give Stop something to empty; otherwise
    // the zeros below would hold from the start.
    rend.QueueParticle(material, white, 0, 1, GVector{0, 0, 0}, GVector{0, 0, 0}, 0, 1);
    rend.textureBytesUsed = 4096;
    rend.Stop(0);
    EXPECT_EQ(rend.MaterialCount(), 0);
    EXPECT_EQ(rend.ParticleCount(), 0);
    EXPECT_EQ(rend.ParticleKeyCount(), 0);
    EXPECT_EQ(rend.GetTextureMemoryUsed(), 0);
    // The table starts over after a stop.
    EXPECT_EQ(rend.RegisterMaterial(desc), 0);
}
