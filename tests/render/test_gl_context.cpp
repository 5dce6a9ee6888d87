// The OpenGL back end on a real driver (Mesa under Xvfb; Wine's opengl32 on Mesa in the Windows
// build): context, driver strings, cached states, textures and immediate mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/GClass.h"
#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/GLWindowFixture.h"
#include "render/image/GTextureRecord.h"
#include "render/image/MipChain.h"
#include "support/TestSupport.h"
#include "sys/SysGL.h"
#include "sys/SysWindow.h"

namespace {

// Counting layer: wrappers that count and pass on to the driver's functions.
struct Counts {
    // Each number counts calls, not changes of state, so a repeated value that the renderer's
    // cache stops never shows up here.
    int enable = 0, disable = 0, fogi = 0, alphaFunc = 0, bind = 0, blend = 0, texEnvi = 0;
    int begins = 0;
    // CountBegin appends a zero and CountVertex raises the last element, so two batches of 16000
    // and 3 vertices read as {16000, 3}.
    std::vector<int> batch;   // vertices of each glBegin .. glEnd
};
Counts g_counts;
// The wrappers forward through this copy of the entry points. Count() fills it before it installs
// them, because until then it holds no driver functions to call.
GLApi g_real;

// Passing the call on keeps the driver's own state true, so a test can count the calls and still
// ask s_real.IsEnabled what they achieved.
void APIENTRY CountEnable(GLenum cap) { ++g_counts.enable; g_real.Enable(cap); }
void APIENTRY CountDisable(GLenum cap) { ++g_counts.disable; g_real.Disable(cap); }
void APIENTRY CountFogi(GLenum p, GLint v) { ++g_counts.fogi; g_real.Fogi(p, v); }
void APIENTRY CountAlphaFunc(GLenum f, GLclampf r) { ++g_counts.alphaFunc; g_real.AlphaFunc(f, r); }
void APIENTRY CountBind(GLenum t, GLuint n) { ++g_counts.bind; g_real.BindTexture(t, n); }
void APIENTRY CountBlend(GLenum s, GLenum d) { ++g_counts.blend; g_real.BlendFunc(s, d); }
void APIENTRY CountTexEnvi(GLenum t, GLenum p, GLint v) { ++g_counts.texEnvi; g_real.TexEnvi(t, p, v); }
// Primitives are only counted, not drawn: the batching is what is tested.
void APIENTRY CountBegin(GLenum) { g_counts.batch.push_back(0); ++g_counts.begins; }
// This needs a CountBegin before it: back() on an empty vector is undefined, so a vertex sent
// outside a primitive has no batch to land in.
void APIENTRY CountVertex(const GLfloat*) { ++g_counts.batch.back(); }
void APIENTRY CountEnd() {}

// Adds the counting layer to the window fixture. A test first brings the renderer to a known
// state, then calls Count(), so that the preparing calls stay out of the numbers.
class GLContextTest : public GLWindowTest {
protected:
    // Routes the counted functions through the counting layer.
    static void Count()
    {
        // Counts start from zero at each call, so a test may call this once per case and compare
        // only that case's batches.
        g_counts = Counts{};
        // The copy comes from s_real and not from gl. On a second call gl already holds the
        // wrappers, and copying those would make each wrapper call itself without end.
        g_real = s_real;
        gl.Enable = CountEnable;
        gl.Disable = CountDisable;
        gl.Fogi = CountFogi;
        gl.AlphaFunc = CountAlphaFunc;
        gl.BindTexture = CountBind;
        gl.BlendFunc = CountBlend;
        gl.TexEnvi = CountTexEnvi;
        // From here on Begin, Vertex3fv and End no longer reach the driver. Only vertices sent
        // through Vertex3fv are counted, so a primitive that used another vertex entry point would
        // show batches of zero.
        gl.Begin = CountBegin;
        gl.Vertex3fv = CountVertex;
        gl.End = CountEnd;
    }
};

} // namespace

// Asks the driver for its strings again and looks for them in the log file, so the expectations
// hold on whatever driver runs the test.
TEST_F(GLContextTest, ReportLogNamesTheDriverAndItsExtensions)
{
    const std::string log = testsupport::ReadFile(s_log);
    const char* vendor = reinterpret_cast<const char*>(gl.GetString(GL_VENDOR));
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    EXPECT_NE(log.find(std::string("OPEN GL VENDOR: ") + vendor), std::string::npos) << log;
    EXPECT_NE(log.find(std::string("OPEN GL RENDERER: ") + renderer), std::string::npos);
    EXPECT_NE(log.find(std::string("OPEN GL VERSION: ") + version), std::string::npos);
    // Every extension of the driver is in the log, none cut.
    std::string extensions = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
    // Walks the list by its spaces. Two spaces in a row give an empty name, which is skipped, and
    // at the last name end becomes the size of the string, so start passes it and the loop stops.
    size_t start = 0, count = 0;
    while (start < extensions.size()) {
        size_t end = extensions.find(' ', start);
        if (end == std::string::npos) end = extensions.size();
        const std::string name = extensions.substr(start, end - start);
        if (!name.empty()) {
            ++count;
            // The separators are part of the search, so a name that is merely the beginning of a
            // longer one does not pass. A name at the end of a log line is followed by the
            // carriage return and not by a space.
            EXPECT_TRUE(log.find(" " + name + " ") != std::string::npos || log.find(" " + name + "\r") != std::string::npos)
                << name;
        }
        start = end + 1;
    }
    // Without this an empty extension list would pass, since the loop would then check nothing.
    EXPECT_GT(count, 10u);
    EXPECT_NE(log.find("Visual ID:"), std::string::npos);
    // The configured depth was asked for: a true-colour format.
    EXPECT_EQ(s_rend->TrueColour(), 1);
}

TEST_F(GLContextTest, DriverFlagsFollowTheDriverStrings)
{
    const char* extensions = reinterpret_cast<const char*>(gl.GetString(GL_EXTENSIONS));
    const GRendGLExtensions& e = s_rend->Extensions();
    // Mesa is far past 1.2: edge clamping whatever the extension list says.
    EXPECT_EQ(e.edgeClamp, 1);
    // The expected flag is worked out from the driver's own list, so the test holds both on
    // drivers with the extension and on those without it.
    EXPECT_EQ(e.multitexture, sys::ExtensionListed(extensions, "GL_ARB_multitexture") ? 1 : 0);
    EXPECT_EQ(e.anisotropic, sys::ExtensionListed(extensions, "GL_EXT_texture_filter_anisotropic") ? 1 : 0);
    EXPECT_EQ(e.vertexArrays, 1);
    EXPECT_EQ(e.coreVertexArrays, 1);
    // The driver may report more units than the caches hold: the units used are capped.
    GLint units = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_UNITS_ARB, &units);
    // With 8 units reported and a smaller kRendTextureStages the constant is expected; with 1 unit
    // reported, 1 is. A higher count would let loops over the stages run past the per-unit caches.
    EXPECT_EQ(s_rend->Settings().textureStages, std::min<int>(units, kRendTextureStages));
    EXPECT_GT(s_rend->UsableTextureSize(), 0);
    EXPECT_LE(s_rend->UsableTextureSize(), s_rend->GetMaxTextureSize());
}

TEST_F(GLContextTest, ClearsToTheLevelColourAndReadsItBack)
{
    // The three parts differ so that swapped channels show: times 255 they are 51, 102 and 153,
    // the bytes expected below in reverse order.
    s_rend->level.backColour[0] = 0.2f;
    s_rend->level.backColour[1] = 0.4f;
    s_rend->level.backColour[2] = 0.6f;
    // The frame is read where it is drawn, in the back buffer, and then shown.
    s_rend->Clear(1, 1);
    // One 32-bit word for each pixel of the 320 x 240 window. GrabFrame is given no size, so the
    // buffer has to hold the whole frame.
    std::vector<uint32_t> frame(320 * 240, 0);
    s_rend->GrabFrame(frame.data());
    s_rend->EndFrame(1);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Words 0, 38400 and 76799: the first, one in the middle and the last, so a clear or a read
    // that covers only part of the frame is noticed.
    for (size_t i : {size_t{0}, frame.size() / 2, frame.size() - 1}) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&frame[i]);
        EXPECT_NEAR(p[0], 153, 1) << i;   // blue first
        EXPECT_NEAR(p[1], 102, 1) << i;
        EXPECT_NEAR(p[2], 51, 1) << i;
    }
}

TEST_F(GLContextTest, CachedStatesReachOpenGLOnce)
{
    // Brings cache and driver to known values before counting starts. Otherwise the first SetState
    // below might already match the cache and send nothing, and the count would be 0 instead of 1.
    s_rend->SetState(kStateBlend, 0);
    s_rend->SetState(kStateFog, 0);
    s_rend->SetAlphaRef(0.25f);
    Count();
    s_rend->SetState(kStateBlend, 1);
    s_rend->SetState(kStateBlend, 1);
    EXPECT_EQ(g_counts.enable, 1);
    // The count shows that one call went out, and this shows that it was the right one: the
    // question goes to the driver and not to the renderer's cache.
    EXPECT_TRUE(s_real.IsEnabled(GL_BLEND));

    s_rend->SetState(kStateFog, 1);
    s_rend->SetState(kStateFog, 1);
    EXPECT_EQ(g_counts.fogi, 1);   // the fog parameters go with the switch to on only
    s_rend->SetState(kStateFog, 0);
    EXPECT_FALSE(s_real.IsEnabled(GL_FOG));

    // The reference was set to 0.25 above, so the first call is a real change and the second a
    // repeat.
    s_rend->SetAlphaRef(0.5f);
    s_rend->SetAlphaRef(0.5f);
    EXPECT_EQ(g_counts.alphaFunc, 1);

    s_rend->SetBlendMode(kBlendAdd);
    s_rend->SetBlendMode(kBlendAdd);
    EXPECT_EQ(g_counts.blend, 1);
    GLint source = 0;
    // The driver is asked for the source factor because the count alone would also accept one call
    // with the wrong factors.
    s_real.GetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_ONE);

    int texture = -1;
    s_rend->CreateTextures(&texture, 4000, 1);
    // Creating the texture may bind it, so the bind count is cleared afterwards and covers just
    // the two calls that follow.
    g_counts.bind = 0;
    s_rend->SetTextureWithMode(texture, 3);
    s_rend->SetTextureWithMode(texture, 3);
    EXPECT_EQ(g_counts.bind, 1);
    GLint mode = 0;
    s_real.GetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    s_rend->DeleteTexture(texture);
    // OpenGL may hand out a deleted name again. If the cache still held it, the bind of the new
    // texture would be taken for a repeat and left out.
    EXPECT_EQ(s_rend->BoundOnUnit(0), -1);   // a deleted name is not taken for bound
}

// Texture state belongs to the active unit, so a stage change that ended on another unit would
// send later binds and switches to the wrong place. The test goes from 2 stages to 0 and then to
// 1.
TEST_F(GLContextTest, StageCountSwitchesUnitsAndEndsOnUnitZero)
{
    s_rend->SetTextureStageCount(2);
    EXPECT_EQ(s_rend->CurrentUnit(), 0);
    s_rend->SetTextureStageCount(0);
    EXPECT_EQ(s_rend->CurrentUnit(), 0);
    const int units = s_rend->Settings().textureStages;
    for (int unit = 0; unit < units; ++unit) {
        // Selecting units through s_real goes past the renderer, whose idea of the current unit
        // stays at 0.
        s_real.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
        EXPECT_FALSE(s_real.IsEnabled(GL_TEXTURE_2D)) << unit;
    }
    // Puts the driver back on the unit the renderer believes in. Without it the next call would
    // switch texturing on for the last unit of the loop, and the query after it would ask about
    // that unit too.
    s_real.ActiveTextureARB(GL_TEXTURE0_ARB);
    s_rend->SetTextureStageCount(1);
    EXPECT_TRUE(s_real.IsEnabled(GL_TEXTURE_2D));
}

// Uploads a small image of each type through the renderer and reads it back through the driver,
// comparing every byte.
TEST_F(GLContextTest, TexturesUploadAndReadBackInEveryFormat)
{
    struct Case {
        int type;
        GLenum readFormat;
        // Bytes for each pixel, the same in the uploaded image and in the read-back format, so one
        // buffer size serves both.
        int bytes;
    };
    // Type 7 is taken as 4.
    const Case cases[] = {{0, GL_ALPHA, 1}, {1, GL_LUMINANCE, 1}, {2, GL_LUMINANCE, 1},
                          {3, GL_RGB, 3},   {4, GL_RGBA, 4},      {7, GL_RGBA, 4}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(8 * 4 * c.bytes);
        // The step of 7 is odd, so no value repeats within 256 bytes. The largest image has 8 * 4
        // * 4 = 128, so each byte is unique and a shifted or swapped one is found.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 3);
        // Copied before the upload, because CreateTexture may reorder the channels in the caller's
        // own buffer.
        std::vector<uint8_t> expected = pixels;
        if (c.bytes >= 3)   // we hand blue first, OpenGL keeps red first
            for (size_t i = 0; i < expected.size(); i += c.bytes) std::swap(expected[i], expected[i + 2]);
        const int texture = s_rend->CreateTexture(pixels.data(), 8, 4, 0, c.type);
        ASSERT_GT(texture, 0);
        s_real.BindTexture(GL_TEXTURE_2D, texture);
        std::vector<uint8_t> back(pixels.size(), 0);
        // Rows come back without padding, so the result can be compared with the source as one run
        // of bytes.
        s_real.PixelStorei(GL_PACK_ALIGNMENT, 1);
        s_real.GetTexImage(GL_TEXTURE_2D, 0, c.readFormat, GL_UNSIGNED_BYTE, back.data());
        s_real.BindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(back, expected) << "type " << c.type;
        s_rend->DeleteTexture(texture);
    }
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLContextTest, SixteenBitTexturesCountTwoBytesAPixelAndKeepTheirColour)
{
    GRendSettings& settings = s_rend->MutableSettings();
    // The settings belong to the renderer that the tests share, so they are saved whole and put
    // back once the texture is made.
    const GRendSettings saved = settings;
    settings.textures16Bit = 1;
    settings.textures16BitDither = 1;
    // Blue 50, green 100, red 203: none of them a 5-bit level, so dithering mixes two levels each.
    constexpr int kSide = 64;
    std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 50;
        pixels[i + 1] = 100;
        pixels[i + 2] = 203;
        pixels[i + 3] = 255;
    }
    // The memory figure is a running total over all textures, so only the difference tells what
    // this one added.
    const int before = s_rend->GetTextureMemoryUsed();
    const int texture = s_rend->CreateTexture(pixels.data(), kSide, kSide, 0, 4);
    const int added = s_rend->GetTextureMemoryUsed() - before;
    // Restored ahead of the ASSERT, which leaves the test at once when it fails and would
    // otherwise leave 16-bit textures on for the tests after it.
    settings = saved;
    ASSERT_GT(texture, 0);
    // 64 * 64 pixels at two bytes each make 8192; counted at the four bytes of the source it would
    // be 16384.
    EXPECT_EQ(added, 8192);

    // The pixels were dithered in place to 5 bits a channel (red now first, as OpenGL takes it),
    // alpha untouched; both neighbouring levels of red occur.
    int lowBits = 0, redAbove = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // A level of 5 bits has its low three bits clear, as 200 and 208 have around 203. The sum
        // can only be zero if no channel of any pixel has one of those bits set.
        for (int k = 0; k < 3; ++k) lowBits += pixels[i + k] & 7;
        redAbove += pixels[i] > 203;
        EXPECT_EQ(pixels[i + 3], 255);
    }
    EXPECT_EQ(lowBits, 0);
    // Red 203 has to become 200 or 208, and only the 208s are counted. A count above 0 and below
    // 4096 means that both were used; plain rounding would give one of the two ends.
    EXPECT_GT(redAbove, 0);
    EXPECT_LT(redAbove, kSide * kSide);
    s_real.BindTexture(GL_TEXTURE_2D, texture);
    GLint internal = 0;
    s_real.GetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &internal);
    s_real.BindTexture(GL_TEXTURE_2D, 0);
    // The driver reports the format it really chose, four bits a channel, which is why the drawn
    // colour below is given more room than the dithered pixels.
    EXPECT_EQ(internal, GL_RGBA4);

    // Drawn, it shows its colour on average, within what four bits a channel keep.
    ASSERT_TRUE(s_rend->BeginScene());
    s_rend->Begin2D(1);
    s_rend->DrawQuad2D(texture, 0, 0, kSide, kSide, 0, 0, 1, 1);
    s_rend->Flush2D();
    const auto frame = ReadFrame();
    double sum[3] = {};
    int count = 0;
    // Leaves out a border of 4 pixels and averages the other 56 x 56. The shift takes red from bit
    // 16, green from bit 8 and blue from bit 0 of each word.
    for (int y = 4; y < kSide - 4; ++y)
        for (int x = 4; x < kSide - 4; ++x, ++count)
            for (int c = 0; c < 3; ++c) sum[c] += (frame[static_cast<size_t>(y) * kWidth + x] >> (16 - 8 * c)) & 0xFF;
    // Four bits put the levels 255 / 15 = 17 apart, so a tolerance of 10 accepts rounding to the
    // nearest level but not a miss by a full one.
    EXPECT_NEAR(sum[0] / count, 203, 10);   // red
    EXPECT_NEAR(sum[1] / count, 100, 10);
    EXPECT_NEAR(sum[2] / count, 50, 10);
    s_rend->DeleteTexture(texture);
}

TEST_F(GLContextTest, UploadGivesEveryLevelDownToOnePixel)
{
    // 256 x 64 RGB: 256x64, 128x32, 64x16, 32x8, 16x4, 8x2, 4x1, 2x1, 1x1.
    std::vector<uint8_t> chain;
    int w = 256, h = 64, levels = 0;
    // Leaves from the middle at 1 x 1, before the increment, so levels ends as the index of the
    // last level, 8, and the number of levels is one more.
    for (;; ++levels) {
        // Each level is filled with its own value, 40 for the first up to 48 for the last, so a
        // read-back pixel tells which level it came from.
        chain.insert(chain.end(), static_cast<size_t>(w) * h * 3, static_cast<uint8_t>(40 + levels));
        if (w == 1 && h == 1) break;
        // The shorter side reaches 1 first and must stay there: after 4 x 1 comes 2 x 1, where
        // plain halving would give a height of 0 and an empty level.
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    EXPECT_EQ(levels + 1, 9);
    int texture = -1;
    s_rend->CreateTextures(&texture, 4000, 1);
    GTextureRecord record{};
    // Only the first direction repeats. The other stays zero and is expected to clamp to the edge,
    // so mixing up the two would fail both wrap checks.
    record.wrapU = 1;
    GTextureImage image{};
    image.width = 256;
    image.height = 64;
    image.pixelType = 3;
    const int before = s_rend->GetTextureMemoryUsed();
    EXPECT_EQ(s_rend->UploadTextureLevels(texture, &record, &image, chain.data()), 1);
    // The nine levels hold 21847 pixels, so 65541 bytes at three a pixel are expected, against
    // 49152 if the first level alone were counted.
    EXPECT_EQ(s_rend->GetTextureMemoryUsed() - before, static_cast<int>(chain.size()));
    s_real.BindTexture(GL_TEXTURE_2D, texture);
    GLint lastWidth = 0, lastHeight = 0, wrapS = 0, wrapT = 0;
    s_real.GetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_WIDTH, &lastWidth);
    s_real.GetTexLevelParameteriv(GL_TEXTURE_2D, 8, GL_TEXTURE_HEIGHT, &lastHeight);
    s_real.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    s_real.GetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    uint8_t onePixel[3] = {};
    s_real.GetTexImage(GL_TEXTURE_2D, 8, GL_RGB, GL_UNSIGNED_BYTE, onePixel);
    s_real.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(lastWidth, 1);
    EXPECT_EQ(lastHeight, 1);
    // 40 + 8: the pixel comes from the ninth level of the chain and is not a reduction made by the
    // driver.
    EXPECT_EQ(onePixel[0], 48);
    EXPECT_EQ(wrapS, GL_REPEAT);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
    s_rend->DeleteTexture(texture);
}

TEST_F(GLContextTest, OddSizedChainsGiveEachLevelTheTopLeftOfTheStoredLevel)
{
    // The chain of 5 x 3 stores 5x3, 3x2, 2x1, 1x1; OpenGL's levels are 5x3, 2x1, 1x1.
    const int stored[4][2] = {{5, 3}, {3, 2}, {2, 1}, {1, 1}};
    std::vector<uint8_t> chain;
    for (const auto& level : stored) chain.resize(chain.size() + static_cast<size_t>(level[0]) * level[1] * 3);
    // Fills the 45 bytes of the first level only, with values from 7 to 227 and none twice; the
    // next call builds the smaller levels behind it.
    for (int i = 0; i < 15 * 3; ++i) chain[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 5 + 7);
    BuildMipChainRGB(chain.data(), 5, 3, 0);
    // Kept because the upload has to pick narrower rows out of the chain. The comparison after it
    // shows that this does not rearrange the caller's data.
    const std::vector<uint8_t> built = chain;
    int texture = -1;
    s_rend->CreateTextures(&texture, 4000, 1);
    GTextureRecord record{};
    GTextureImage image{};
    image.width = 5;
    image.height = 3;
    image.pixelType = 3;
    EXPECT_EQ(s_rend->UploadTextureLevels(texture, &record, &image, chain.data()), 1);
    EXPECT_EQ(chain, built);
    s_real.BindTexture(GL_TEXTURE_2D, texture);
    // The rows read back are 15, 6 and 3 bytes long. With an alignment of 4 each would be padded,
    // and the driver would write past the tightly sized buffer.
    s_real.PixelStorei(GL_PACK_ALIGNMENT, 1);
    size_t offset = 0;
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        GLint w = 0, h = 0;
        s_real.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
        s_real.GetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
        // These stop the test on a wrong size, since the buffer and the comparison below are laid
        // out from w and h.
        ASSERT_EQ(w, std::max(5 >> level, 1));
        ASSERT_EQ(h, std::max(3 >> level, 1));
        std::vector<uint8_t> back(static_cast<size_t>(w) * h * 3, 0);
        // The expected pixel is found with the stored width and not with w. Level 1 is 2 x 1 and
        // must equal the first two pixels of the first stored 3 x 2 row, which starts at byte 45.
        s_real.GetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, back.data());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(back[(static_cast<size_t>(y) * w + x) * 3 + k],
                              built[offset + (static_cast<size_t>(y) * stored[level][0] + x) * 3 + k])
                        << x << ", " << y;
        // Moves on by the stored size, to bytes 45 and 63. Moving by OpenGL's size would lose the
        // start of the next level after the 3 x 2 one.
        offset += static_cast<size_t>(stored[level][0]) * stored[level][1] * 3;
    }
    s_real.PixelStorei(GL_PACK_ALIGNMENT, 4);
    s_real.BindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    s_rend->DeleteTexture(texture);
}

TEST_F(GLContextTest, NearestTexelsOnlyWhileAskedForThenFilteredAgain)
{
    // A black and a white texel, made filtered, stretched over 64 pixels: filtering ramps from one
    // to the other across the middle, the nearest texel jumps there.
    uint8_t pixels[2 * 4 * 2] = {0, 0, 0, 255, 255, 255, 255, 255};
    const int texture = s_rend->CreateTexture(pixels, 2, 1, 1, 4);
    ASSERT_GT(texture, 0);
    s_rend->Begin2D(1);
    s_rend->SetBlend2D(0);
    const int rows[3] = {0, 20, 40};
    for (int i = 0; i < 3; ++i) {
        // The call returns the setting it replaces: the three rounds pass 0, 1, 0 and get 0, 0, 1
        // back.
        EXPECT_EQ(s_rend->SetNearest2D(i == 1), i == 2 ? 1 : 0);
        s_rend->SetQuadBatchSize(1);
        const float y = static_cast<float>(rows[i]);
        s_rend->DrawQuad2D(texture, 0.0f, y, 64.0f, y + 16.0f, 0.0f, 0.0f, 1.0f, 1.0f);
        // Sends the quad while its own setting holds; one still waiting in the batch could be
        // drawn with the filter of the next round.
        s_rend->Flush2D();
    }
    s_rend->SetBlend2D(1);
    const std::vector<uint32_t> frame = ReadFrame();
    // Pixel 24 samples 0.27 of the way from the black texel's centre to the white one's.
    for (int i = 0; i < 3; ++i) {
        // The centre of pixel 24 lies at 24.5 / 64 * 2 = 0.766 texels, 0.266 past the black
        // texel's centre at 0.5, and 0.266 * 255 is about 68. The picture is grey, so one channel
        // is enough.
        const int grey = Channel(At(frame, 24, rows[i] + 8), 8);
        if (i == 1) {
            // The same point, 0.766, lies inside the first texel and gives pure black, while pixel
            // 40 lies at 1.266, inside the white one.
            EXPECT_TRUE(Near(frame, 24, rows[i] + 8, Rgb(0, 0, 0))) << "nearest";
            EXPECT_TRUE(Near(frame, 40, rows[i] + 8, Rgb(255, 255, 255))) << "nearest";
        } else {
            EXPECT_NEAR(grey, 68, 6) << (i == 0 ? "filtered as made" : "filtered again after the nearest texels");
        }
    }
    s_rend->DeleteTexture(texture);
}

TEST_F(GLContextTest, CameraFrustumFromFieldOfView)
{
    Matrix34 camera{};
    camera.R.SetIdentity();
    const GRect view{0, 0, 640, 480};
    s_rend->ResetQueues();
    // Half of 90 degrees has a tangent of 1, so at distance 1 the view reaches 1 to each side and
    // 480 / 640 = 0.75 up and down.
    EXPECT_EQ(s_rend->SetCamera(view, 90.0f, 1.0f, camera, 0, 0), 1);
    GLfloat p[16];
    // OpenGL returns matrices column by column, so elements 0, 5 and 10 are the diagonal and 14 is
    // the depth offset in the last column.
    gl.GetFloatv(GL_PROJECTION_MATRIX, p);
    // glFrustum(-1, 1, -0.75, 0.75, 1, 4096).
    EXPECT_NEAR(p[0], 1.0f, 1e-5f);
    EXPECT_NEAR(p[5], 1.0f / 0.75f, 1e-5f);
    EXPECT_NEAR(p[10], -(4096.0f + 1.0f) / 4095.0f, 1e-5f);
    EXPECT_NEAR(p[14], -2.0f * 4096.0f / 4095.0f, 1e-4f);
    GLint viewport[4];
    gl.GetIntegerv(GL_VIEWPORT, viewport);
    // The view is 480 high in a window of 240. Its top edge is at the top of the window, so its
    // lower edge lies 240 below the window's bottom.
    EXPECT_EQ(viewport[1], 240 - 480);   // window coordinates count from the bottom
}

TEST_F(GLContextTest, LongPrimitivesAreSplitWithoutCuttingTriangles)
{
    struct Case {
        int primitive;
        int count;
        std::vector<int> batches;
    };
    // A batch holds at most 16000 vertices. Triangles stop at 15999, the largest multiple of 3
    // below that. The strip has one vertex left and repeats two before it, which makes 3; the fan
    // repeats its centre and its last vertex.
    const Case cases[] = {
        {kPrimTriangles, 16002, {15999, 3}},      // whole triangles in each batch
        {kPrimQuads, 16004, {16000, 4}},
        {kPrimTriangleStrip, 16001, {16000, 3}},  // the strip goes on from its last edge
        {kPrimTriangleFan, 16001, {16000, 3}},    // ... the fan from its centre and last edge
        {kPrimLines, 100, {100}},
    };
    for (const Case& c : cases) {
        Count();
        s_rend->Begin(c.primitive, c.count);
        // The positions do not matter, since the counting layer draws nothing; only the number of
        // vertices does.
        for (int i = 0; i < c.count; ++i) s_rend->Vertex3f(static_cast<float>(i % 3), 0.0f, 0.0f);
        s_rend->End();
        EXPECT_EQ(g_counts.batch, c.batches) << "primitive " << c.primitive;
    }
}

TEST_F(GLContextTest, StartWithoutADriverLibraryFailsAndLeavesNothing)
{
    GRendGL other(nullptr);   // the one entry-point table is restored after the test
#if defined(_WIN32)
    const char* missing = "no-such-driver.dll";
#else
    const char* missing = "no-such-driver.so";
#endif
    GConfigHandle section = gc->config.Open("rendGL");
    // With the working entry removed, the broken one added below is the only driver configured, so
    // Select has nothing to fall back on.
    gc->config.DeleteSubsection(section, "Standard OpenGL");
    gc->config.CloseSection(section);
    gc->config.SetString2("rendGL", "Broken", "dll", missing);
    // The driver list is read from the configuration here, so this has to come after the edits and
    // before Select.
    other.ReadConfig(0);
    EXPECT_EQ(other.Select(nullptr, 0, 0, 320, 240, 32, 0, 1), 0);
    EXPECT_EQ(other.IsStarted(), 0);
    EXPECT_EQ(other.Window(), nullptr);
    // The failed start leaves the configured list in place, one entry, while the window and the
    // driver path stay empty.
    EXPECT_EQ(other.DriverCount(), 1);
    EXPECT_EQ(std::string(other.DriverPath()), "");
    // The configuration is shared with the tests that follow, so the broken entry goes and the
    // standard one comes back.
    section = gc->config.Open("rendGL");
    gc->config.DeleteSubsection(section, "Broken");
    gc->config.CloseSection(section);
    gc->config.SetString2("rendGL", "Standard OpenGL", "dll", "opengl32.dll");
}
