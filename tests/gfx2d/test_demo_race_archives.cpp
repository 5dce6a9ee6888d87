// The demo data's picture archives as a race loads them: every archive registers beside the
// others without an id clash, the race's resource list (its sets and fonts) and the menu's both
// acquire, the head-up display's pictures have the sizes their anchors are laid out for, the
// radar's markers are an animation of two frames, and the developer fonts fit their line spacing.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDataFiles.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GResourceList.h"
#include "gfx2d/GraphicServer.h"
#include "GfxFixture.h"
#include "kdata/KGameArchives.h"

namespace {

class DemoRaceArchives : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        std::string error;
        ASSERT_TRUE(kdata::WriteGameArchives(dir.string(), &error)) << error;
        // As the game registers them before a menu or a race: each archive by its 32-bit metaset.
        for (const GArchiveName& a : kPixmapArchiveNames) {
            std::string file = a.name;
            for (char& c : file)
                if (c == '\\') c = '/';
            ASSERT_TRUE(app.graphics.LoadSetFile(static_cast<uint32_t>(a.id32), Path(file).c_str(), false)) << a.name;
        }
    }

    GPoint Size(uint32_t pixmapId, int frame = 0)
    {
        GRect r = {0, 0, 0, 0};
        GPoint size = {-1, -1};
        EXPECT_TRUE(app.graphics.GetPixmapRect(r, &size, 0, pixmapId, frame)) << pixmapId;
        return size;
    }

    // The opacity of a pixel of a loaded pixmap's frame.
    int Opacity(uint32_t pixmapId, int frame, int x, int y)
    {
        const GPixmapRecord* colour = nullptr;
        if (!app.graphics.ResolvePixmap(pixmapId, frame, &colour, nullptr) || !colour) return -1;
        std::vector<uint8_t> rgba;
        int w = 0, h = 0;
        bool additive = false;
        if (!GraphicServer::DecodePixmapRGBA(rgba, colour->bytes, colour->size, nullptr, 0, nullptr, &w, &h, &additive)) return -1;
        return rgba[(static_cast<size_t>(y) * w + x) * 4 + 3];
    }

    GApp app;
};

TEST_F(DemoRaceArchives, TheRaceAndTheMenuAcquireTheirSetsAndFonts)
{
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        GResourceList race(&app);
        for (uint32_t set : {70001u, 1101u, 1102u, 1103u, 1104u, 1109u + variant, 1108u}) race.AddSet(set);
        race.AddFont(120, true);
        for (uint32_t font : {121u, 5000u, 1100u}) race.AddFont(font, false);
        EXPECT_EQ(race.AcquireAll(), 1);
        // The loading screen's background of the variant, and the widgets a screen opened in a
        // race draws.
        EXPECT_EQ(Size(1135 + variant).x, 800);
        EXPECT_EQ(Size(1135 + variant).y, 600);
        EXPECT_GT(Size(1131).x, 0);
        race.ReleaseAll();

        GResourceList menu(&app);
        for (uint32_t set : {50000u, 1105u + variant, 1108u}) menu.AddSet(set);
        menu.AddFont(120, true);
        menu.AddFont(121, false);
        EXPECT_EQ(menu.AcquireAll(), 1);
        EXPECT_EQ(Size(1120 + variant).x, 800);
        menu.ReleaseAll();
    }
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Warnings(), "");
}

TEST_F(DemoRaceArchives, HudPicturesFitTheirAnchors)
{
    GResourceList hud(&app);
    for (uint32_t set : {1101u, 1102u, 1103u, 1104u}) hud.AddSet(set);
    ASSERT_EQ(hud.AcquireAll(), 1);
    struct Expect {
        uint32_t id;
        int w, h;
    } pictures[] = {
        {1111, 100, 90},    // the health bar: its visible rectangle runs to (100, 90)
        {1112, 100, 90},    // its frame, drawn at the same anchor
        {1113, 160, 160},   // the radar, drawn from (-80, -80)
        {1114, 230, 83},    // the gauge panel at (W - 230, H - 83), touching the corner
        {1115, 230, 83},    // the warning light at the panel's anchor
        {1116, 12, 66},     // the needle, anchored at (-6, -60) from its pivot
        {1118, 166, 166},   // the dials at (W - 175, H - 175), centred on the pivot (W - 92, H - 92)
        {1119, 166, 166},
    };
    for (const Expect& e : pictures) {
        const GPoint size = Size(e.id);
        EXPECT_EQ(size.x, e.w) << e.id;
        EXPECT_EQ(size.y, e.h) << e.id;
        EXPECT_EQ(app.graphics.GetFrameCount(e.id), 1) << e.id;
    }
    // The needle turns round its hub, and the dials' centre lies under it.
    EXPECT_EQ(Opacity(1116, 0, 6, 60), 255);
    EXPECT_EQ(Opacity(1116, 0, 0, 10), 0);
    EXPECT_GT(Opacity(1119, 0, 83, 83), 0);
    EXPECT_EQ(Opacity(1119, 0, 0, 0), 0);
    // The warning light leaves the panel under it visible but for the lamp.
    EXPECT_EQ(Opacity(1115, 0, 200, 40), 0);
    EXPECT_EQ(Opacity(1115, 0, 34, 41), 255);

    // The radar's markers: frame 0 a target, frame 1 a car, 12 x 12 each (drawn from (-6, -6)).
    EXPECT_EQ(app.graphics.GetFrameCount(1117), 2);
    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_EQ(Size(1117, frame).x, 12);
        EXPECT_EQ(Size(1117, frame).y, 12);
    }
    EXPECT_EQ(Opacity(1117, 0, 1, 10), 0);     // the round target leaves the corner empty
    EXPECT_EQ(Opacity(1117, 1, 1, 10), 255);   // the car's arrowhead reaches it
    hud.ReleaseAll();
}

TEST_F(DemoRaceArchives, DeveloperFontsFitTheirLines)
{
    GraphicServer& gs = app.graphics;
    struct Expect {
        uint32_t font;
        int lineStep;   // pixels between the lines it is drawn in
    } fonts[] = {{1100, 16}, {5000, 15}};
    for (const Expect& e : fonts) {
        SCOPED_TRACE(e.font);
        ASSERT_TRUE(gs.AcquireFont(e.font));
        ASSERT_TRUE(gs.SelectFont(e.font));
        GPoint size = {0, 0};
        gs.GetTextSize("Sim Count: 1234 wheelSpeed 0.0 brakes", &size);
        EXPECT_GT(size.y, 7);
        EXPECT_LE(size.y, e.lineStep);
        // Every printable character is drawn.
        for (int c = 33; c < 127; ++c) {
            int w = 0, h = 0;
            EXPECT_TRUE(gs.MeasureCharCeil(c, &w, &h)) << c;
            EXPECT_GT(w, 0) << c;
        }
        EXPECT_TRUE(gs.ReleaseFont(e.font));
    }
    // The editor's and telemetry's columns of numbers line up: font 5000's digits are all as
    // wide as its point and its blank.
    ASSERT_TRUE(gs.AcquireFont(5000));
    ASSERT_TRUE(gs.SelectFont(5000));
    int point = 0, h = 0;
    ASSERT_TRUE(gs.MeasureCharCeil('.', &point, &h));
    for (int c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ' ', '-'}) {
        int w = 0;
        EXPECT_TRUE(gs.MeasureCharCeil(c, &w, &h));
        EXPECT_EQ(w, point) << static_cast<char>(c);
    }
    gs.ReleaseFont(5000);
}

} // namespace
