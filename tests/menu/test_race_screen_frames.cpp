// Frames of the loading and in-race screens and how clearly every label of the first screens a
// player meets reads on its background: the loading bar's end, the in-race roots over the race's
// background, and the contrast of each label's colour with the background under its
// rectangle (at least 4.5 to 1, relative luminance), for a choice in each of its states.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneLoading.h"
#include "kdata/KTitleScenes.h"
#include "menu/MenuFrameFixture.h"
#include "race/CLevelList.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;

// The colour of a picture drawn at (left, top) at the screen point (x, y); the race's
// backgrounds come from their own writer.
uint32_t PictureAt(int id, int left, int top, int x, int y)
{
    if (id < 1135 || id > 1137) return menutest::PictureAt(id, left, top, x, y);
    static std::vector<kdata::KPixmapDesc> backgrounds;
    if (backgrounds.empty())
        for (int b = 1135; b <= 1137; ++b) backgrounds.push_back(kdata::TitleScenePicture(b));
    const kdata::KPixmapDesc& d = backgrounds[static_cast<size_t>(id - 1135)];
    const int u = x - left, v = y - top;
    if (u < 0 || v < 0 || u >= d.width || v >= d.height) return 0;
    return d.argb[static_cast<size_t>(v) * d.width + u];
}

constexpr int kRaceBackgroundSet = 1109;   // + the variant, as the race loads it

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}
double Luminance(uint32_t rgb)
{
    return 0.2126 * Linear((rgb >> 16) & 0xFF) + 0.7152 * Linear((rgb >> 8) & 0xFF) + 0.0722 * Linear(rgb & 0xFF);
}
double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
uint32_t Rgb(GColor24 c) { return static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.g) << 8 | c.b; }

// A text of a screen: where it stands on the screen and its colour in each state it can show
// (a choice at rest, under the pointer, pressed, selected).
struct Text {
    std::string what;
    GRect rect;
    std::vector<uint32_t> colors;
};

class RaceScreenFrames : public MenuRun {
protected:
    // The menu run with the race's background set of the variant loaded, as during a race.
    void Start()
    {
        ASSERT_NO_FATAL_FAILURE(StartRun(1));
        ASSERT_EQ(initResult, 1);
        ASSERT_TRUE(app->graphics.InitSet(static_cast<uint32_t>(kRaceBackgroundSet + variant)));
        Step(2);
    }
    // Screen `id` of the factory in place of the menu's screen.
    CPlane* Show(int id)
    {
        delete menu->currentScreen;
        menu->currentScreen = CMode::CreatePlane(app, id);
        return menu->currentScreen;
    }

    // Hides every visible text of the screen tree (labels, menu buttons and text rows, also inside
    // keyframe images) and gives where each stood and its colours.
    std::vector<Text> HideTexts(CPlane* plane, float x = 0.0f, float y = 0.0f)
    {
        std::vector<Text> texts;
        if (!plane) return texts;
        x += plane->posX;
        y += plane->posY;
        auto onScreen = [&](GRect r) {
            return GRect{r.x0 + static_cast<int>(x), r.y0 + static_cast<int>(y), r.x1 + static_cast<int>(x), r.y1 + static_cast<int>(y)};
        };
        const std::vector<uint32_t> choice = {Rgb(app->colorButtonNormal), Rgb(app->colorButtonMouseUnder),
                                              Rgb(app->colorButtonClicked)};
        for (int i = 0; i < plane->WidgetCount(); ++i) {
            GWidget* w = plane->WidgetAt(i);
            GWidget* content = w->GetContent();
            if (!w->IsVisible() || !content->IsVisible()) continue;
            if (auto* row = dynamic_cast<GTextRow*>(content)) {
                // Each item, selected or in any state; the bars between them take the pointer's colour.
                std::vector<uint32_t> colors = choice;
                colors.push_back(Rgb(app->colorButtonSelected));
                for (int k = 0; k < row->Count(); ++k) texts.push_back({row->ItemAt(k).text, onScreen(row->ItemAt(k).box), colors});
                w->Hide();
                continue;
            }
            if (!content->GetText() || !content->GetText()[0]) continue;
            std::vector<uint32_t> colors;
            if (auto* label = dynamic_cast<GLabel*>(content))
                colors = {Rgb(label->GetColor())};
            else if (dynamic_cast<GMenuButton*>(content))
                colors = choice;   // a selected menu button shows the pressed colour
            else
                continue;
            GRect r = content->Rect();
            if (content != w) {
                // A wrapped text stands where its keyframe image puts it.
                const GKeyframe& k = static_cast<GKeyframeImage*>(w)->Evaluate();
                r = {r.x0 + static_cast<int>(k.offsetX), r.y0 + static_cast<int>(k.offsetY),
                     r.x1 + static_cast<int>(k.offsetX), r.y1 + static_cast<int>(k.offsetY)};
            }
            texts.push_back({content->GetText(), onScreen(r), colors});
            w->Hide();
        }
        for (CPlane* child = plane->firstChild; child; child = child->nextSibling) {
            const std::vector<Text> more = HideTexts(child, x, y);
            texts.insert(texts.end(), more.begin(), more.end());
        }
        return texts;
    }

    // Every text of the screen against the frame drawn without the texts: the worst pixel under
    // each rectangle reaches 4.5 to 1.
    void ExpectReadable(const std::string& where, size_t atLeast)
    {
        menu->pointer.Hide();
        const std::vector<Text> texts = HideTexts(menu->currentScreen);
        EXPECT_GE(texts.size(), atLeast) << where;
        Post(109);
        Step();
        const Frame f = Grab(where + " without texts");
        ASSERT_GT(f.width, 0);
        for (const Text& t : texts)
            for (uint32_t color : t.colors) {
                double worst = 100.0;
                for (int y = std::max(t.rect.y0, 0); y < std::min(t.rect.y1, f.height); ++y)
                    for (int x = std::max(t.rect.x0, 0); x < std::min(t.rect.x1, f.width); ++x)
                        worst = std::min(worst, Contrast(color, f.Rgb(x, y)));
                EXPECT_GE(worst, 4.5) << where << ": \"" << t.what << "\" in colour " << std::hex << color << std::dec << " in ("
                                      << t.rect.x0 << ", " << t.rect.y0 << ")-(" << t.rect.x1 << ", " << t.rect.y1 << ")";
            }
    }
};

TEST_F(RaceScreenFrames, TheLoadingBarEndsWhereTheProgressStands)
{
    variant = 1;
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* loading = dynamic_cast<CPlaneLoading*>(Show(PLANE_MM_LOADING));
    ASSERT_NE(loading, nullptr);
    for (float fraction : {0.25f, 0.75f}) {
        SCOPED_TRACE(fraction);
        loading->SetProgress("Textures", fraction);
        Step(2);
        const Frame f = Grab("loading " + std::to_string(static_cast<int>(fraction * 100)));
        ASSERT_EQ(f.width, 800);
        const int end = 106 + static_cast<int>(700 * fraction);
        // The background of the variant, away from the texts.
        for (auto [x, y] : {std::pair{30, 300}, {700, 590}, {400, 20}}) {
            EXPECT_LE(menutest::ChannelDistance(f.Rgb(x, y), PictureAt(1136, 0, 0, x, y)), menutest::kTolerance) << x << ", " << y;
        }
        constexpr int kRimY = 85;
        // The band up to the end, the background after it, along the band's gold rim, 13 rows
        // down the picture (its pale middle is close to the sky's colour).
        for (int x : {130, end - 3}) {
            EXPECT_LE(menutest::ChannelDistance(f.Rgb(x, kRimY), PictureAt(1123, 106, 72, x, kRimY)), menutest::kTolerance) << x;
        }
        for (int x : {end + 3, end + 20}) {
            EXPECT_LE(menutest::ChannelDistance(f.Rgb(x, kRimY), PictureAt(1136, 0, 0, x, kRimY)), menutest::kTolerance) << x;
            EXPECT_GT(menutest::ChannelDistance(PictureAt(1123, 106, 72, x, kRimY), PictureAt(1136, 0, 0, x, kRimY)), 20)
                << "the probe cannot tell the band from the background at " << x;
        }
    }
}

// The menu's display is 800 x 600 whatever the settings, so the roots are drawn at scale 1 here;
// the probes go through the scale all the same.
TEST_F(RaceScreenFrames, InRaceRootsShowOverTheRaceBackground)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const float s = static_cast<float>(app->ScreenRect().Width()) / 800.0f;
    auto at = [s](int v) { return static_cast<int>(std::lround((v + 0.5f) * s - 0.5f)); };
    struct Case {
        int id;
        const char* title;
        bool list;   // the in-race list under the root; else the results
    };
    for (const Case& c : {Case{PLANE_MM_IG, "In-game menu", true}, Case{PLANE_MM_IG_END, "Race Results", false}}) {
        SCOPED_TRACE(c.id);
        ASSERT_NE(Show(c.id), nullptr);
        auto* root = dynamic_cast<CPlaneInGame*>(menu->currentScreen);
        ASSERT_NE(root, nullptr);
        Step(3, 100);
        EXPECT_STREQ(root->StepTitle()->GetText(), c.title);
        ASSERT_NE(root->firstChild, nullptr);
        EXPECT_EQ(root->firstChild->typeId, c.list ? PLANE_MM_MAIN1 : PLANE_IG_MM_RESULTS1);
        const Frame f = Grab(std::string("root ") + std::to_string(c.id));
        ASSERT_EQ(f.width, app->ScreenRect().Width());
        // Calm places of the background and the title band, at their scaled places.
        for (auto [x, y] : {std::pair{30, 300}, {400, 30}, {300, 580}}) {
            EXPECT_LE(menutest::ChannelDistance(f.Rgb(at(x), at(y)), PictureAt(1135, 0, 0, x, y)), 4) << x << ", " << y;
        }
        EXPECT_LE(menutest::ChannelDistance(f.Rgb(at(456), at(97)), PictureAt(1123, 106, 72, 456, 97)), 4);
        // The step title, scaled: text in its rectangle, none below it.
        auto textPixels = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = at(y0); y < at(y1); ++y)
                for (int x = at(x0); x < at(x1); ++x)
                    if (menutest::ChannelDistance(f.Rgb(x, y), PictureAt(1135, 0, 0, static_cast<int>(x / s), static_cast<int>(y / s))) > 60)
                        ++n;
            return n;
        };
        EXPECT_GE(textPixels(11, 487, 601, 559), 100);
        EXPECT_EQ(textPixels(11, 565, 601, 598), 0);
        // The list's options stand in the middle of the scaled screen: Config is the first of five.
        const int listTop = (600 - 5 * 60) / 2;
        if (c.list) {
            EXPECT_GE(textPixels(300, listTop, 500, listTop + 30), 100);
        }
    }
}

TEST_F(RaceScreenFrames, EveryLabelReadsClearlyOnItsBackground)
{
    struct Case {
        const char* name;
        int variant;
        int screen;     // 0: the main menu's
        size_t texts;   // at least this many measured
    };
    const Case cases[] = {
        {"main menu", 0, 0, 10},        {"main menu variant 1", 1, 0, 10}, {"main menu variant 2", 2, 0, 10},
        {"loading", 0, PLANE_MM_LOADING, 2}, {"loading variant 2", 2, PLANE_MM_LOADING, 2},
        {"in-race menu", 1, PLANE_MM_IG, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        variant = c.variant;
        ASSERT_NO_FATAL_FAILURE(Start());
        if (c.screen == PLANE_MM_LOADING) {
            auto* entry = new CLevelEntry(app, "contrast");
            entry->name = "Long Valley Of The Hills";
            app->levels.Push(entry);
            app->drivers.levelKey = "contrast";
        }
        if (c.screen) {
            ASSERT_NE(Show(c.screen), nullptr);
        }
        // The lists' descriptions as the pointer shows them.
        Step(3, 300);
        for (CPlane* p = menu->currentScreen; p; p = p->firstChild)
            for (int i = 0; i < p->WidgetCount(); ++i)
                if (auto* d = dynamic_cast<GLabel*>(p->WidgetAt(i)); d && (d->Rect().y0 == 443 || d->Rect().y0 == 465)) d->SetText("DESCRIPTION LINE WITH ENOUGH WORDS");
        ExpectReadable(c.name, c.texts);
        ResetRun();
    }

    // The intro's key page with its two lines and the key.
    Configure("splashCount", 0);
    seed.SetString2("menu", "intro", "Text0", "FIRST LINE OF THE INTRO WITH ENOUGH WORDS");
    seed.SetString2("menu", "intro", "Text1", "SECOND LINE, LIKEWISE LONG ENOUGH TO SEE");
    ASSERT_NO_FATAL_FAILURE(StartRun(0));
    ASSERT_EQ(initResult, 1);
    Step(2);
    ExpectReadable("key page", 3);
}

} // namespace
