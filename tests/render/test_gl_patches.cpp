// The OpenGL main patch pass, drawn and read back: what each material kind puts on the screen
// with one and with two texture units, depth and blending across the passes, untextured patches,
// fog, the clip-volume hint, the statistics, and the same picture from immediate mode and from
// vertex arrays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "render/GLPassFixture.h"

namespace {

TEST_F(GLPatchPassTest, EachKindShowsItsLayersWithOneAndTwoUnits)
{
    // The defaults describe the common case, with all layers on, lighting on and one draw, so a
    // row names only what differs. The initialisers have to follow the order of these fields.
    struct Case {
        const char* name;
        int kind;
        Role texture;
        Role second = kTexBase;
        uint32_t flags = 0;
        Colour colour = {};
        int env = 1, micro = 1, damage = 1, preset = 0, lighted = 1, overlay = 0;
        // Two units can combine layers in a single pass where one unit has to blend them in later
        // passes. For some kinds the result differs, so each has its own expected colour.
        uint32_t two = 0, one = 0;   // the colour drawn with two units and with one
        int drawsTwo = 1, drawsOne = 1;   // patches drawn over the passes
    };
    // With two units the glass and its environment layer are screened together in one draw and the
    // texture is laid over them at 96 of 255. With one unit the environment is added instead, in a
    // draw of its own.
    const uint32_t glassLayered = Over(kTranslucent, Screen(kGlass, kEnv[0]), 96);
    const uint32_t shiny = Premultiplied(kTranslucent, kEnv[2], 96);
    // A patch alpha of 0.5 is expected as a weight of 128. The cross-fade at 0.25 uses 63, since
    // 0.25 * 255 = 63.75 loses its fraction. The untextured colour 0.8, 0.2, 0.4 becomes 204, 51,
    // 102.
    const Case cases[] = {
        {.name = "plain", .kind = 3, .texture = kTexBase, .two = kBase, .one = kBase},
        {.name = "lit by the patch colour", .kind = 3, .texture = kTexBase, .colour = {0.5f, 0.5f, 0.5f, 1},
         .two = Mul(kBase, Rgb(128, 128, 128)), .one = Mul(kBase, Rgb(128, 128, 128))},
        {.name = "unlit patch", .kind = 3, .texture = kTexBase, .flags = kFlagUnlit, .colour = {0.5f, 0.5f, 0.5f, 1},
         .two = kBase, .one = kBase},
        {.name = "objects unlit", .kind = 3, .texture = kTexBase, .colour = {0.5f, 0.5f, 0.5f, 1}, .lighted = 0,
         .two = kBase, .one = kBase},
        {.name = "translucent", .kind = 3, .texture = kTexBase, .flags = kFlagTranslucent,
         .colour = {1, 1, 1, 0.5f}, .two = Over(kBase, kBackground, 128), .one = Over(kBase, kBackground, 128)},
        {.name = "translucent under overlay", .kind = 3, .texture = kTexBase, .flags = kFlagTranslucent,
         .colour = {1, 1, 1, 0.5f}, .overlay = 1, .two = kBase, .one = kBase},
        {.name = "cut-out", .kind = 31, .texture = kTexBase, .two = kBase, .one = kBase},
        {.name = "env 0", .kind = 0, .texture = kTexBase, .two = Add(kBase, kEnv[0]), .one = Add(kBase, kEnv[0]),
         .drawsOne = 2},
        {.name = "env 1", .kind = 1, .texture = kTexBase, .two = Add(kBase, kEnv[1]), .one = Add(kBase, kEnv[1]),
         .drawsOne = 2},
        {.name = "env setting off", .kind = 2, .texture = kTexBase, .env = 0, .two = kBase, .one = kBase},
        {.name = "env beyond 100 units", .kind = 0, .texture = kTexBase, .flags = kFlagNoEnv, .two = kBase,
         .one = kBase},
        {.name = "damaged env", .kind = 27, .texture = kTexBase, .second = kTexDamage,
         .two = Over(kDamage, Add(kBase, kEnv[0]), 128), .one = Over(kDamage, Add(kBase, kEnv[0]), 128),
         .drawsTwo = 2, .drawsOne = 3},
        {.name = "damaged, env off", .kind = 28, .texture = kTexBase, .second = kTexDamage, .env = 0,
         .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2, .drawsOne = 2},
        {.name = "damage setting off", .kind = 29, .texture = kTexBase, .second = kTexDamage, .damage = 0,
         .two = Add(kBase, kEnv[2]), .one = Add(kBase, kEnv[2]), .drawsOne = 2},
        {.name = "damage overlay", .kind = 32, .texture = kTexBase, .second = kTexDamage,
         .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2, .drawsOne = 2},
        {.name = "damage overlay, setting off", .kind = 32, .texture = kTexBase, .second = kTexDamage, .damage = 0,
         .two = kBase, .one = kBase},
        {.name = "glass", .kind = 11, .texture = kTexTranslucent, .two = glassLayered,
         .one = Over(kTranslucent, Add(kGlass, kEnv[0]), 96), .drawsTwo = 2, .drawsOne = 3},
        {.name = "glass, env off", .kind = 12, .texture = kTexTranslucent, .env = 0,
         .two = Screen(kGlass, kTranslucent), .one = Over(kTranslucent, kGlass, 96), .drawsOne = 2},
        {.name = "detail", .kind = 5, .texture = kTexBase, .second = kTexDetail, .two = Mul(kBase, kDetail),
         .one = Over(kBase, kDetail, 160), .drawsOne = 2},
        {.name = "detail modulated", .kind = 6, .texture = kTexBase, .second = kTexDetail,
         .two = Mul(kBase, kDetail), .one = Over(kDetail, kBase, 160), .drawsOne = 2},
        {.name = "detail beyond 20 units", .kind = 5, .texture = kTexBase, .second = kTexDetail,
         .flags = kFlagNoMicro, .two = kBase, .one = kBase},
        {.name = "detail setting off", .kind = 6, .texture = kTexBase, .second = kTexDetail, .micro = 0,
         .two = kBase, .one = kBase},
        {.name = "shiny", .kind = 21, .texture = kTexTranslucent, .two = shiny, .one = shiny, .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "shiny, env off", .kind = 21, .texture = kTexTranslucent, .env = 0, .two = kTranslucent,
         .one = kTranslucent},
        {.name = "shiny damaged", .kind = 30, .texture = kTexTranslucent, .second = kTexDamage,
         .two = Over(kDamage, shiny, 128), .one = Over(kDamage, shiny, 128), .drawsTwo = 3, .drawsOne = 3},
        {.name = "shiny damaged, env off", .kind = 30, .texture = kTexTranslucent, .second = kTexDamage, .env = 0,
         .two = Over(kDamage, kTranslucent, 128), .one = Over(kDamage, kTranslucent, 128), .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "decal", .kind = 23, .texture = kTexBase, .second = kTexDamage, .two = Over(kDamage, kBase, 128),
         .one = Over(kDamage, kBase, 128), .drawsOne = 2},
        {.name = "decal, single-texture preset", .kind = 23, .texture = kTexBase, .second = kTexDamage,
         .preset = 1, .two = Over(kDamage, kBase, 128), .one = Over(kDamage, kBase, 128), .drawsTwo = 2,
         .drawsOne = 2},
        {.name = "decal under", .kind = 24, .texture = kTexTranslucent, .second = kTexDamage,
         .two = Over(kTranslucent, Over(kDamage, kWhite, 128), 96),
         .one = Over(kTranslucent, Over(kDamage, kWhite, 128), 96), .drawsTwo = 2, .drawsOne = 2},
        {.name = "cross-fade at 0.25", .kind = 22, .texture = kTexFrameA, .flags = kFlagUnlit,
         .two = Over(kFrameB, kFrameA, 63), .one = Over(kFrameB, kFrameA, 63), .drawsTwo = 2, .drawsOne = 2},
        {.name = "untextured", .kind = 8, .texture = kTexBase, .colour = {0.8f, 0.2f, 0.4f, 1},
         .two = Rgb(204, 51, 102), .one = Rgb(204, 51, 102), .drawsTwo = 3, .drawsOne = 3},
    };
    for (const Case& c : cases) {
        // Every row runs with both unit counts, and the trace names the row and the count, because
        // the checks below are the same lines for all of them.
        for (int units : {2, 1}) {
            SCOPED_TRACE(std::string(c.name) + (units == 1 ? ", one unit" : ", two units"));
            UseUnits(units);
            // All five settings are written on every round, so nothing that an earlier row
            // switched off stays off for the next.
            GRendSettings& s = s_rend->MutableSettings();
            s.env = c.env;
            s.micro = c.micro;
            s.damage = c.damage;
            s.singleTextureOverlay = c.preset;
            s.objectsLighted = c.lighted;
            BeginView();
            // The rectangle covers the middle of the window, where the colour is read at 160, 120.
            // The point 20, 20 lies outside it and shows that the background was left alone.
            Queue(Rectangle(100, 60, 220, 180), Material(c.kind, s_tex[c.texture], s_tex[c.second]), c.flags,
                  c.colour);
            const auto frame = Draw(c.overlay);
            EXPECT_TRUE(Near(frame, 160, 120, units == 2 ? c.two : c.one));
            EXPECT_TRUE(Near(frame, 20, 20, kBackground, 1));
            // The statistic counts a patch once for each pass that draws it. It tells a layer
            // combined in one pass from one blended in a second, even where the colour is the
            // same.
            EXPECT_EQ(s_rend->statistics.patches, units == 2 ? c.drawsTwo : c.drawsOne);
        }
    }
}

// The depth-write mask at each draw of a patch.
std::vector<GLboolean> g_depthMasks;
// Asks the driver and not the renderer's cache, so what is recorded is the mask that the draw
// really used.
void RecordDepthMask()
{
    GLboolean mask = GL_FALSE;
    gl.GetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    g_depthMasks.push_back(mask);
}
void APIENTRY DrawElementsRecorded(GLenum mode, GLsizei count, GLenum type, const void* indices)
{
    // Recorded before the draw is passed on, while the state set up for it is in place.
    RecordDepthMask();
    GLWindowTestAccess::Real().DrawElements(mode, count, type, indices);
}
void APIENTRY EndRecorded()
{
    // The primitive is closed first, because OpenGL allows no state query between glBegin and
    // glEnd; the mask cannot have changed inside it either.
    GLWindowTestAccess::Real().End();
    RecordDepthMask();
}

// Two overlapping squares are drawn with one unit, and both the picture and the depth mask at each
// draw are checked. The picture alone would not show a later pass that writes depth needlessly.
TEST_F(GLPatchPassTest, LaterPassesTestDepthButWriteNone)
{
    // A near square in front of a far one whose environment layer comes in pass 1: the layer
    // lands on the far square alone, and no draw after pass 0 writes depth. The near square is
    // plain, or shiny and damaged beyond the environment's reach, whose base must then be drawn
    // (and write depth) in pass 0 all the same.
    struct Front {
        const char* name;
        int kind;
        uint32_t flags;
        uint32_t colour;
        std::vector<GLboolean> masks;
    };
    // Both squares write depth in pass 0, hence two GL_TRUE. The plain case then has the far
    // square's environment layer. The damaged one has its damage layer as well, hence a second
    // GL_FALSE.
    const Front fronts[] = {
        {"plain", 3, 0, kBase, {GL_TRUE, GL_TRUE, GL_FALSE}},
        {"shiny damaged", 30, kFlagNoEnv, Over(kDamage, kBase, 128), {GL_TRUE, GL_TRUE, GL_FALSE, GL_FALSE}},
    };
    for (const Front& n : fronts) {
        SCOPED_TRACE(n.name);
        g_depthMasks.clear();
        // Both ways of drawing are recorded, elements and immediate mode, so the list fills
        // whichever of them the renderer takes.
        gl.DrawElements = DrawElementsRecorded;
        gl.End = EndRecorded;
        // With two units the environment layer would be combined into pass 0, and there would be
        // no later pass to look at.
        UseUnits(1);
        BeginView();
        // Sorted by texture, the near material comes first.
        Queue(Rectangle(40, 40, 280, 200, 20.0f), Material(0, s_tex[kTexTranslucent]));
        // The last argument is the distance: 10 puts this square in front of the one at 20, whose
        // layer must therefore fail the depth test here.
        Queue(Rectangle(120, 80, 200, 160, 10.0f), Material(n.kind, s_tex[kTexBase], s_tex[kTexDamage]), n.flags);
        const auto frame = Draw();
        // The plain entry points return before the checks, so the recording covers the frame alone
        // and the next round starts from a clean table.
        gl = s_real;

        EXPECT_TRUE(Near(frame, 160, 120, n.colour));
        // This point lies in the far square but outside the near one, so its layer did arrive
        // where nothing hides it.
        EXPECT_TRUE(Near(frame, 60, 60, Add(kTranslucent, kEnv[0])));
        EXPECT_EQ(g_depthMasks, n.masks);
        // Starts as GL_TRUE, the value not expected, so a query that wrote nothing would fail the
        // test.
        GLboolean after = GL_TRUE;
        gl.GetBooleanv(GL_DEPTH_WRITEMASK, &after);
        EXPECT_EQ(after, GL_FALSE);
    }
}

TEST_F(GLPatchPassTest, UntexturedPatchesShowTheirColourAlone)
{
    const Colour red{1, 0, 0, 1};
    // The texture manager not running: every kind is its patch colour, once.
    m_scene.active = 0;
    BeginView();
    // Kind 27 takes two or three draws when textured, as the table of kinds has it. Here one draw
    // in plain red is expected, with neither texture nor layers.
    Queue(Rectangle(100, 60, 220, 180), Material(27, s_tex[kTexBase], s_tex[kTexDamage]), 0, red);
    auto frame = Draw();
    EXPECT_TRUE(Near(frame, 160, 120, Rgb(255, 0, 0), 1));
    EXPECT_EQ(s_rend->statistics.patches, 1);

    // A patch without coordinates among textured ones of its material, with one unit: it takes
    // no texture from the patch drawn before it, and the patch after it still gets its layer.
    m_scene.active = 1;
    UseUnits(1);
    BeginView();
    const int material = Material(0, s_tex[kTexBase]);
    TestPatch& bare = Rectangle(130, 90, 190, 150);
    // Without coordinates the patch cannot be textured, although its material has a texture. It is
    // queued between two textured ones, so texture state left over from a neighbour would show on
    // it.
    bare.uv.clear();
    Queue(Rectangle(10, 10, 90, 90), material, 0, red);
    Queue(bare, material, 0, red);
    Queue(Rectangle(230, 150, 310, 230), material, 0, red);
    frame = Draw();
    EXPECT_TRUE(Near(frame, 160, 120, Rgb(255, 0, 0), 1));
    // Red times the base texture, with the environment layer added. The patches on both sides of
    // the bare one must show it, so skipping that one may not end the layer's pass.
    EXPECT_TRUE(Near(frame, 50, 50, Add(Mul(kBase, Rgb(255, 0, 0)), kEnv[0])));
    EXPECT_TRUE(Near(frame, 270, 190, Add(Mul(kBase, Rgb(255, 0, 0)), kEnv[0])));
    // Two textured patches in two passes each, and the bare one drawn once: 2 * 2 + 1.
    EXPECT_EQ(s_rend->statistics.patches, 5);
}

TEST_F(GLPatchPassTest, FogFollowsTheLevelThePatchAndTheOverlay)
{
    // Set once for both rounds: the overlay round runs with the same fog as the view, so a patch
    // without fog there is the renderer's doing.
    YellowFogFromOneUnit();
    for (int overlay : {0, 1}) {
        SCOPED_TRACE(overlay ? "overlay" : "view");
        BeginView();
        const int material = Material(3, s_tex[kTexBase]);
        Queue(Rectangle(10, 10, 90, 90), material);
        Queue(Rectangle(230, 150, 310, 230), material, kFlagNoFog);
        const auto frame = Draw(overlay);
        // In the view the fog covers the first patch completely, so pure yellow is expected with
        // nothing of the texture left. The second patch carries the flag that keeps fog off and
        // looks the same in both rounds.
        EXPECT_TRUE(Near(frame, 50, 50, overlay ? kBase : Rgb(255, 255, 0)));
        EXPECT_TRUE(Near(frame, 270, 190, kBase));
    }
}

std::vector<GLenum> g_clipHints;
void APIENTRY HintRecorded(GLenum target, GLenum mode)
{
    // The clip hint is recorded and not passed on. The test switches the extension on by hand, and
    // a driver without it would answer the unknown target with an error.
    if (target == GL_CLIP_VOLUME_CLIPPING_HINT_EXT)
        g_clipHints.push_back(mode);
    else
        GLWindowTestAccess::Real().Hint(target, mode);
}

TEST_F(GLPatchPassTest, ClipHintIsSentOnlyWhenItChanges)
{
    // Set whatever the driver offers, so that the renderer sends the hint on every machine.
    s_rend->MutableExtensions().clipVolumeHint = 1;
    gl.Hint = HintRecorded;
    // Draws one frame whose patches come in the order of the given flags, all with the same
    // rectangle and material, so that only the clip flag changes from one to the next.
    auto frame = [this](std::initializer_list<uint32_t> flags) {
        BeginView();
        const int material = Material(3, s_tex[kTexBase]);
        // The material's list runs newest first: queued in reverse.
        std::vector<uint32_t> order(flags);
        std::reverse(order.begin(), order.end());
        for (uint32_t f : order) Queue(Rectangle(100, 60, 220, 180), material, f);
        Draw();
    };
    // This frame ends on a clipped patch, which fixes the last hint sent. What it recorded itself
    // is then thrown away.
    frame({kFlagClip});
    g_clipHints.clear();
    // Five patches need three hints: fastest for the first two, don't-care for the two clipped
    // ones, fastest again for the last. The frame after it starts with the same state and sends
    // none, so the hint is remembered across frames.
    frame({0, 0, kFlagClip, kFlagClip, 0});
    frame({0});
    gl = s_real;
    EXPECT_EQ(g_clipHints, (std::vector<GLenum>{GL_FASTEST, GL_DONT_CARE, GL_FASTEST}));
}

TEST_F(GLPatchPassTest, StatisticsCountPatchesPrimitivesAndTriangles)
{
    // Six records: a list of two triangles, one of an unknown type (not drawn, its indices
    // skipped), a strip of three, a fan of two, lines and points, which draw no triangles.
    const bool arrays = m_extensions.vertexArrays != 0;
    for (int vertexArrays : {0, 1}) {
        // The round with arrays is left out where the driver has none; the immediate round runs in
        // any case.
        if (vertexArrays && !arrays) continue;
        SCOPED_TRACE(vertexArrays ? "vertex arrays" : "immediate");
        s_rend->MutableExtensions().vertexArrays = vertexArrays;
        for (int kind : {3, 8}) {
            BeginView();
            // Kind 8 shows its patch colour alone, here without red, so cyan is expected. Kind 3
            // multiplies the texture by white and shows the base colour unchanged.
            Queue(ManyPrimitives(100, 100), Material(kind, s_tex[kTexBase]), 0,
                  Colour{kind == 8 ? 0.0f : 1.0f, 1, 1, 1});
            const auto frame = Draw();
            // Kind 8 is drawn in three passes, and all three statistics grow with each pass.
            const int passes = kind == 8 ? 3 : 1;
            EXPECT_EQ(s_rend->statistics.patches, passes);
            // Of the six records the unknown one is not counted. Lines and points are, although
            // they add no triangles.
            EXPECT_EQ(s_rend->statistics.subPatches, 5 * passes);
            // Two from the list, three from the strip and two from the fan make 7, so 21 over
            // three passes. Indices of the unknown record that were not skipped would shift every
            // record after it.
            EXPECT_EQ(s_rend->statistics.faces, 7 * passes);
            const uint32_t want = kind == 8 ? Rgb(0, 255, 255) : kBase;
            for (int x : {130, 180, 230}) EXPECT_TRUE(Near(frame, x, 130, want)) << "kind " << kind;
            EXPECT_TRUE(Near(frame, 130, 170, kBackground, 1));
        }
    }
}

TEST_F(GLPatchPassTest, ImmediateModeAndVertexArraysDrawTheSamePicture)
{
    struct Mode {
        const char* name;
        int vertexArrays, drawElements, compiled;
    };
    // What the driver offers, kept apart from the renderer's changeable copy, which each mode
    // overwrites below.
    const GRendGLExtensions& e = m_extensions;
    ASSERT_TRUE(e.vertexArrays) << "the driver offers no vertex arrays";
    // The immediate mode comes first because its picture is the reference. Modes with elements or
    // locking take the driver's own values, so nothing is switched on that the driver lacks.
    const Mode modes[] = {
        {"immediate", 0, 0, 0},
        {"elements, locked", 1, e.drawElements, e.compiledArrays},
        {"array elements", 1, 0, 0},
        {"elements", 1, e.drawElements, 0},
    };
    // One colour for each corner, with different alphas, so a path that takes the wrong vertex or
    // drops the alpha changes the picture.
    const std::vector<Colour> gradient = {{1, 0.2f, 0.1f, 0.3f}, {0.1f, 1, 0.3f, 0.9f}, {0.4f, 0.3f, 1, 0.6f},
                                          {0.9f, 0.9f, 0.2f, 1}};
    for (int floats : {1, 0}) {
        SCOPED_TRACE(floats ? "float colours" : "byte colours");
        s_rend->MutableSettings().floatColour = floats;
        // Declared inside the loop: float and byte colours may round differently, so each gets a
        // reference of its own.
        std::vector<uint32_t> reference;
        for (const Mode& mode : modes) {
            SCOPED_TRACE(mode.name);
            GRendGLExtensions& x = s_rend->MutableExtensions();
            x.vertexArrays = mode.vertexArrays;
            x.drawElements = mode.drawElements;
            x.compiledArrays = mode.compiled;
            BeginView();
            TestPatch& lit = Rectangle(10, 10, 150, 110);
            lit.Colours(gradient);
            Queue(lit, Material(3, s_tex[kTexBase]), kFlagTranslucent);
            TestPatch& shiny = Rectangle(170, 10, 310, 110);
            shiny.Colours(gradient);
            Queue(shiny, Material(0, s_tex[kTexBase]));
            TestPatch& detail = ManyPrimitives(0, 120);
            detail.Colours(gradient);
            Queue(detail, Material(5, s_tex[kTexBase], s_tex[kTexDetail]));
            Queue(Rectangle(170, 130, 310, 230), Material(22, s_tex[kTexFrameA]));
            TestPatch& red = Rectangle(10, 190, 150, 230);
            // A list with a single colour, unlike the gradients, so both forms of patch colour go
            // through every mode.
            red.Colours({{1, 0, 0, 1}});
            Queue(red, Material(8, s_tex[kTexBase]));
            const auto frame = Draw();

            // In the order queued: the lit, the shiny and the detail patch take one draw each, the
            // cross-fade two and the untextured one three.
            EXPECT_EQ(s_rend->statistics.patches, 1 + 1 + 1 + 2 + 3);
            // These two fixed colours are checked in each mode, the first included, so a reference
            // that is itself wrong or empty does not pass unnoticed.
            EXPECT_TRUE(Near(frame, 80, 210, Rgb(255, 0, 0), 1));
            EXPECT_TRUE(Near(frame, 240, 180, Over(kFrameB, kFrameA, 63)));
            if (reference.empty()) {
                reference = frame;
                continue;
            }
            // The driver may round an interpolated colour differently on another path: by one
            // step at most.
            int differing = 0;
            // Compares the three colour channels and leaves out the top byte. Channels are
            // counted, not pixels, and a difference of exactly 1 still passes.
            for (size_t i = 0; i < frame.size(); ++i)
                for (int shift = 0; shift < 24; shift += 8)
                    differing += std::abs(Channel(frame[i], shift) - Channel(reference[i], shift)) > 1;
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace
