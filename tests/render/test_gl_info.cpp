// What the OpenGL back end reads out of driver strings: extension tokens, version numbers, card
// presets and the error line.
#include <gtest/gtest.h>

#include "render/gl/GLDriverInfo.h"
#include "sys/SysGL.h"

TEST(GLDriverStrings, ExtensionNamesMatchWholeTokensOnly)
{
    // Space, tab, newline and a double space all stand between names here, so each has to count as
    // a separator and an empty gap must not end the search.
    const char* list = "GL_ARB_multitexture GL_EXT_vertex_array_bgra\tXGL_EXT_texture_edge_clamp\n"
                       "GL_EXT_texture_lod_bias  GL_EXT_clip_volume_hint";
    struct Case {
        const char* name;
        bool listed;
    };
    const Case cases[] = {
        {"GL_ARB_multitexture", true},
        {"GL_EXT_texture_lod_bias", true},
        {"GL_EXT_clip_volume_hint", true},          // the last token, no separator after it
        {"GL_EXT_vertex_array", false},             // only a longer name begins with it
        {"GL_EXT_texture_edge_clamp", false},       // only a name with a character before it
        {"GL_ARB_multi", false},                    // a prefix of a listed name
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(sys::ExtensionListed(list, c.name), c.listed) << c.name;
    // An empty or a null list lists nothing. The null case matters because glGetString returns
    // null when it fails.
    EXPECT_FALSE(sys::ExtensionListed("", "GL_ARB_multitexture"));
    EXPECT_FALSE(sys::ExtensionListed(nullptr, "GL_ARB_multitexture"));
}

// Major and minor are compared as whole numbers, one after the other, and what follows them is
// ignored.
TEST(GLDriverStrings, VersionsCompareAsNumbers)
{
    struct Case {
        const char* version;
        bool atLeast12;
    };
    // "1.10" is minor version ten and so above 1.2, though as a decimal fraction it would be
    // below. "10.0" needs both digits of the major number. Text that does not start with a number,
    // or has no minor number after the point, never passes.
    const Case cases[] = {
        {"1.1.0 Generic", false}, {"1.2", true},           {"1.2.1 Mesa 3.4", true}, {"1.10", true},
        {"1.9", true},            {"2.0 vendor", true},    {"4.5 (Compatibility Profile) Mesa 22.3.6", true},
        {"10.0", true},           {"0.9", false},          {"", false},              {"OpenGL ES 3.2", false},
        {"1.", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GLVersionAtLeast(c.version, 1, 2), c.atLeast12) << c.version;
    EXPECT_FALSE(GLVersionAtLeast(nullptr, 1, 2));
    // The same rule with a two-digit minimum: 9 is less than 10, although "1.9" sorts after "1.10"
    // as text.
    EXPECT_FALSE(GLVersionAtLeast("1.9", 1, 10));
    EXPECT_TRUE(GLVersionAtLeast("1.10", 1, 10));
}

// Looks for card names inside the renderer string and compares each preset separately, so a
// failure tells which one is wrong.
TEST(GLDriverStrings, CardPresetsApplyByRendererString)
{
    struct Case {
        const char* renderer;
        GLCardPresets expected;
    };
    // A string without a known name leaves all presets at 0. In the last case the flags of both
    // names are joined: {0, 1, 0, 0, 1} and {1, 0, 0, 1, 0} give {1, 1, 0, 1, 1}.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", {0, 0, 0, 0, 0}},
        {"Radeon VE DDR x86/SSE2", {1, 0, 0, 0, 0}},
        {"RAGE 128 Pro AGP 4x", {0, 1, 1, 0, 0}},
        {"3Dfx/Voodoo4 (tm)/1 TMUs/32 MB SDRAM/ICD (Jun 19 2000)", {1, 0, 0, 1, 0}},
        {"3Dfx/Voodoo3 (tm)/2 TMUs/16 MB SDRAM/ICD", {0, 1, 0, 0, 1}},
        {"3dfx/voodoo3", {0, 0, 0, 0, 0}},   // the names compare with case
        {"3Dfx/Voodoo3 3Dfx/Voodoo4", {1, 1, 0, 1, 1}},   // each name applies on its own
    };
    for (const Case& c : cases) {
        const GLCardPresets p = GLCardPresetsFor(c.renderer);
        EXPECT_EQ(p.noDrawElements, c.expected.noDrawElements) << c.renderer;
        EXPECT_EQ(p.noCompiledArrays, c.expected.noCompiledArrays) << c.renderer;
        EXPECT_EQ(p.filterPreset, c.expected.filterPreset) << c.renderer;
        EXPECT_EQ(p.keepContext, c.expected.keepContext) << c.renderer;
        EXPECT_EQ(p.singleTextureOverlay, c.expected.singleTextureOverlay) << c.renderer;
    }
}

TEST(GLDriverStrings, ErrorLineNamesEveryError)
{
    // The codes are printed in decimal, 0x500 as 1280. The last value is no OpenGL error and must
    // still appear, as UNKNOWN(4660), and not be dropped.
    const unsigned four[] = {0x500, 0x502, 0x505, 0x1234};
    EXPECT_EQ(GLErrorLine(2, four, 4),
              "GL-ERROR(2): INVALID_ENUM(1280), INVALID_OPERATION(1282), OUT_OF_MEMORY(1285), UNKNOWN(4660)\n");
    const unsigned one[] = {0x501};
    EXPECT_EQ(GLErrorLine(4, one, 1), "GL-ERROR(4): INVALID_VALUE(1281)\n");
    // With a count of 0 the array is not looked at, although it holds an error, and no line is
    // made at all, not even its beginning.
    EXPECT_EQ(GLErrorLine(4, one, 0), "");
}

TEST(GLDriverStrings, RequiredAndOptionalFunctionLists)
{
    int required = 0, optional = 0;
    bool shadeModelRequired = false, polygonOffsetOptional = false;
    // Both lists end with a null pointer, which is what stops the loops; the increment counts the
    // names on the way.
    for (const char* const* n = kGLRequiredFunctions; *n; ++n, ++required)
        shadeModelRequired |= std::string(*n) == "glShadeModel";
    for (const char* const* n = kGLOptionalFunctions; *n; ++n, ++optional)
        polygonOffsetOptional |= std::string(*n) == "glPolygonOffset";
    // The exact numbers make any added or removed name show up here, so a change to either list
    // has to be matched in this test. The two names checked below also catch an entry that was
    // moved to the other list.
    EXPECT_EQ(required, 68);
    EXPECT_EQ(optional, 7);
    EXPECT_TRUE(shadeModelRequired);
    EXPECT_TRUE(polygonOffsetOptional);
}
