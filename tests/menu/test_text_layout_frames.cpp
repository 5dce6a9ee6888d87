// The screens where texts crowd, drawn on a real display with the demo data set's levels, trucks,
// texts and fonts: the track screen of each demo level, the split-screen ready-to-go screen with
// each camera, and a question over the menus. Every string the frame drew reports its layout box,
// and no two boxes overlap; a question's plate hides what stands behind it and its texts stand out
// from the plate. On OpenGL, and on Direct3D 8 where the build has it.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KMenuTexts.h"
#include "kdata/KMessageBoxPicture.h"
#include "kdata/KRaceData.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/MenuFrameFixture.h"
#include "race/CDriverDatabase.h"
#include "sys/SysGL.h"
#include "support/TestSupport.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;

// One state of a screen to look at: what brings it up from the screen before.
struct Look {
    const char* name;
    std::function<void(MenuRun&)> drive;
};

struct LayoutCase {
    const char* name;
    std::function<void(MenuRun&)> open;   // the screen, from the main menu
    std::vector<Look> looks;
    bool question;   // a question box stands over the screen
};

bool Overlap(const GRect& a, const GRect& b)
{
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}
bool Inside(const GRect& inner, const GRect& outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
std::string Describe(const GDrawnString& s)
{
    std::ostringstream out;
    out << '"' << s.text << "\" (" << s.box.x0 << ", " << s.box.y0 << ")-(" << s.box.x1 << ", " << s.box.y1 << ")";
    return out.str();
}

// Frames a tenth of a second apart: slides, zooms and fades come to rest.
void Settle(MenuRun& r, int frames = 8)
{
    for (int i = 0; i < frames; ++i) r.Step(1, 100);
}

// A set-up of the demo catalogue up to the track step: the game mode on the level, one player or
// two on a split screen.
std::function<void(MenuRun&)> TrackStep(int gameMode, const char* levelKey, int players)
{
    return [=](MenuRun& r) {
        CDriverDatabase& db = r.app->drivers;
        db.ReadFile();
        db.playerDrivers[0] = db.AddDriver("Player 1");
        if (players == 2) db.playerDrivers[1] = db.AddDriver("Player 2");
        db.SetPlayerCount(players);
        db.playType = players == 2 ? kSplitScreen : kSinglePlayer;
        db.gameMode = gameMode;
        db.levelKey = levelKey;
        db.variantKey = "day";
        r.Post(kMsgTrackStep);
        Settle(r);
    };
}

// A result to beat on the level: a driver's wrecks and time at the top of the game mode's table.
void ResultToBeat(MenuRun& r, int gameMode, const char* levelKey)
{
    CDriverDatabase& db = r.app->drivers;
    db.levelKey = levelKey;
    CLevelResults* results = db.FindLevelResults();
    if (!results) {
        results = new CLevelResults;
        results->levelKey = levelKey;
        db.levelResults.Push(results);
    }
    results->tables[gameMode][0] = {"Elsa", 3, 0, 48.9f, 14};
}

std::function<void(MenuRun&)> ReadyStep(int gameMode, const char* levelKey, bool resultToBeat = false)
{
    return [=](MenuRun& r) {
        TrackStep(gameMode, levelKey, 2)(r);
        if (resultToBeat) ResultToBeat(r, gameMode, levelKey);
        r.Post(kMsgReadyStep);
        Settle(r);
    };
}

// The ready screen's camera set as the player steps it, then its selector's message.
Look Camera(const char* name, int index)
{
    return {name, [index](MenuRun& r) {
                auto* ready = dynamic_cast<CPlaneReadyToGo*>(r.menu->currentScreen ? r.menu->currentScreen->firstChild : nullptr);
                ASSERT_NE(ready, nullptr);
                ASSERT_NE(ready->Camera(), nullptr);
                ready->Camera()->SetIndex(index);
                r.Post(3334);
                Settle(r, 2);
            }};
}
const std::vector<Look> kCameras = {Camera("inside", 0), Camera("behind close", 1), Camera("behind far", 2),
                                    Camera("behind far above", 3)};
const std::vector<Look> kAsOpened = {{"as opened", [](MenuRun&) {}}};

// Exit's question, asked over what the screen shows.
std::function<void(MenuRun&)> ExitQuestionOver(int screenMessage)
{
    return [=](MenuRun& r) {
        if (screenMessage) r.Post(screenMessage);
        Settle(r);
        r.Post(kMsgExitItem);
        Settle(r);
    };
}

const LayoutCase kCases[] = {
    {"track screen of the quarry", TrackStep(kRududAdozEvov, kdata::kDemoArenaName, 1), kAsOpened, false},
    {"track screen of the valley in a circuit race", TrackStep(kCircuitRace, "demo", 1), kAsOpened, false},
    {"track screen of the valley in the wreck hunt", TrackStep(kDizozErevi, "demo", 1), kAsOpened, false},
    {"track screen of the quarry in a circuit race", TrackStep(kCircuitRace, kdata::kDemoArenaName, 1), kAsOpened,
     false},
    {"split screen ready to go on the valley", ReadyStep(kCircuitRace, "demo"), kCameras, false},
    {"split screen ready to go on the quarry", ReadyStep(kRududAdozEvov, kdata::kDemoArenaName), kCameras, false},
    {"split screen ready to go in the wreck hunt", ReadyStep(kDizozErevi, "demo", true), kCameras, false},
    {"ready to go in the wreck hunt", [](MenuRun& r) {
         TrackStep(kDizozErevi, "demo", 1)(r);
         ResultToBeat(r, kDizozErevi, "demo");
         r.Post(kMsgReadyStep);
         Settle(r);
     }, kAsOpened, false},
    {"question over the mode list", ExitQuestionOver(0), kAsOpened, true},
    {"question over the options", ExitQuestionOver(kMsgOptionsItem), kAsOpened, true},
};

// WCAG's relative luminance of a colour 0xRRGGBB.
double Luminance(uint32_t rgb)
{
    double l = 0.0;
    const double weight[3] = {0.0722, 0.7152, 0.2126};   // blue, green, red
    for (int k = 0; k < 3; ++k) {
        const double c = static_cast<double>((rgb >> (8 * k)) & 0xFF) / 255.0;
        l += weight[k] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return l;
}

CPlaneMessageBox* FindBox(CPlane* plane)
{
    for (; plane; plane = plane->nextSibling) {
        if (auto* box = dynamic_cast<CPlaneMessageBox*>(plane)) return box;
        if (CPlaneMessageBox* box = FindBox(plane->firstChild)) return box;
    }
    return nullptr;
}

class TextLayoutFrames : public MenuRun, public ::testing::WithParamInterface<LayoutCase> {
protected:
    void RunCase(int type, const char* backEnd)
    {
        const LayoutCase& c = GetParam();
        seed.SetInt("display", "type", type);
        // The demo data set's catalogue and texts, as the player's game has them.
        kdata::WriteLevel(seed, kdata::DemoTrackLevel());
        kdata::WriteLevel(seed, kdata::DemoArenaDesc());
        kdata::WriteTruck(seed, kdata::DemoTruckDesc());
        kdata::WriteTruck(seed, kdata::DemoSecondTruckDesc());
        kdata::WriteDemoMenuTexts(seed);
        ASSERT_NO_FATAL_FAILURE(StartRun(1));
        ASSERT_EQ(initResult, 1);
        if (type == 1) {
            ASSERT_EQ(app->activeRend, static_cast<GRend*>(&app->rendDX));
        }
        app->levels.Build(gc->config, app);
        app->cars.Build(gc->config, app);
        Settle(*this, 2);
        ASSERT_NO_FATAL_FAILURE(c.open(*this));
        for (const Look& look : c.looks) {
            const std::string name = std::string(look.name) + " (" + backEnd + ")";
            SCOPED_TRACE(name);
            ASSERT_NO_FATAL_FAILURE(look.drive(*this));
            CPlaneMessageBox* box = c.question ? FindBox(menu->currentScreen) : nullptr;
            if (c.question) {
                ASSERT_NE(box, nullptr) << "no question";
            }
            std::vector<GDrawnString> drawn;
            app->graphics.drawnStrings = &drawn;
            Step();
            const Frame f = Grab(name);
            if (box) {
                // A question's own strings are those its frame draws after what the same frame
                // without it draws. That frame is drawn after the grab and only counts: a grab
                // of the window under Direct3D 8 may still show the frame before.
                std::vector<GDrawnString> without;
                app->graphics.drawnStrings = &without;
                box->alpha = 0.0f;
                Step();
                box->alpha = 1.0f;
                behind = without.size();
            }
            app->graphics.drawnStrings = nullptr;
            ASSERT_EQ(f.width, 800);
            ASSERT_GE(drawn.size(), 5u) << "the frame drew hardly any text";
            std::vector<GDrawnString> seen = drawn;
            if (box) seen = CheckQuestion(f, *box, drawn);
            ExpectClearOfEachOther(seen);
        }
    }

    // No two texts the player sees overlap. A string drawn again a few pixels off, the same
    // text, is its own shadow. A label that points at its value (">>>") stands a gap left of
    // the value on its line: "Wrecks >>>14" reads as one word.
    static void ExpectClearOfEachOther(const std::vector<GDrawnString>& seen)
    {
        constexpr int kGap = 3;
        for (size_t i = 0; i < seen.size(); ++i)
            for (size_t j = 0; j < seen.size(); ++j) {
                const GDrawnString &a = seen[i], &b = seen[j];
                if (i == j) continue;
                const bool points = a.text.size() >= 3 && a.text.compare(a.text.size() - 3, 3, ">>>") == 0;
                if (points && b.box.y0 < a.box.y1 && a.box.y0 < b.box.y1 && b.box.x0 >= a.box.x0) {
                    EXPECT_GE(b.box.x0 - a.box.x1, kGap) << Describe(a) << " has no gap before " << Describe(b);
                }
                if (j < i) continue;
                if (a.text == b.text && std::abs(a.box.x0 - b.box.x0) <= 3 && std::abs(a.box.y0 - b.box.y0) <= 3) continue;
                EXPECT_FALSE(Overlap(a.box, b.box)) << Describe(a) << " runs into " << Describe(b);
            }
    }

    // The question's own strings are the last ones drawn, on its plate; what was drawn before
    // under the plate must not show through it, and the question's texts stand out from the
    // plate. Returns the strings the player sees: all but those hidden under the plate.
    std::vector<GDrawnString> CheckQuestion(const Frame& f, const CPlaneMessageBox& box, const std::vector<GDrawnString>& drawn)
    {
        float left = 0.0f, top = 0.0f;
        for (const CPlane* p = &box; p; p = p->parent) {
            EXPECT_EQ(p->scaleX, 1.0f);
            left += p->posX;
            top += p->posY;
        }
        const kdata::KPixmapDesc plate = kdata::MessageBoxPicture();
        const int px = static_cast<int>(std::lround(left)), py = static_cast<int>(std::lround(top));
        const GRect onScreen = {px, py, px + plate.width, py + plate.height};

        const size_t own = std::min(behind, drawn.size());
        std::vector<GDrawnString> seen, hidden, question(drawn.begin() + static_cast<long>(own), drawn.end());
        for (size_t i = 0; i < own; ++i) (Overlap(drawn[i].box, onScreen) ? hidden : seen).push_back(drawn[i]);
        seen.insert(seen.end(), question.begin(), question.end());
        EXPECT_GE(question.size(), 4u) << "the title, the question and its two answers";
        for (const GDrawnString& s : question) EXPECT_TRUE(Inside(s.box, onScreen)) << Describe(s) << " is off the plate";
        EXPECT_FALSE(hidden.empty()) << "nothing of the screen stands behind the question";

        const auto plateAt = [&](int x, int y) {
            return plate.argb[static_cast<size_t>(y - py) * plate.width + static_cast<size_t>(x - px)];
        };
        const auto onText = [](const std::vector<GDrawnString>& texts, int x, int y) {
            for (const GDrawnString& s : texts)
                if (x >= s.box.x0 - 2 && x < s.box.x1 + 2 && y >= s.box.y0 - 2 && y < s.box.y1 + 2) return true;
            return false;
        };
        // Away from its own texts the plate shows its own colours: nothing behind it (a mode's
        // name, an option, the background) shows through. (Its rounded corners and rim are left
        // out.)
        int through = 0, onNames = 0;
        std::string first;
        constexpr int kRim = 8;
        for (int y = py + kRim; y < onScreen.y1 - kRim; ++y)
            for (int x = px + kRim; x < onScreen.x1 - kRim; ++x) {
                const uint32_t want = plateAt(x, y);
                if (onText(question, x, y)) continue;
                if (menutest::ChannelDistance(f.Rgb(x, y), want) <= 8) continue;
                onNames += onText(hidden, x, y);
                if (through++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") is " + std::to_string(f.Rgb(x, y)) +
                            " on a plate of " + std::to_string(want & 0xFFFFFF);
            }
        EXPECT_EQ(through, 0) << "pixels of the plate show what lies behind; first " << first;
        EXPECT_EQ(onNames, 0) << "pixels of the texts behind the plate (a mode's name, an option) show through";

        // Each text's glyphs against the plate's pixels around them in its box: at least the
        // contrast a reader needs (4.5 : 1).
        for (const GDrawnString& s : question) {
            std::vector<double> ink;
            double plateSum = 0.0;
            int plateCount = 0;
            for (int y = s.box.y0; y < s.box.y1; ++y)
                for (int x = s.box.x0; x < s.box.x1; ++x) {
                    const double l = Luminance(f.Rgb(x, y));
                    if (menutest::ChannelDistance(f.Rgb(x, y), plateAt(x, y)) > 60)
                        ink.push_back(l);
                    else {
                        plateSum += l;
                        ++plateCount;
                    }
                }
            EXPECT_GE(ink.size(), 10u) << Describe(s) << " shows no text";
            if (ink.size() < 10 || plateCount == 0) continue;
            // The glyphs' cores: the quarter of their pixels that stand furthest from the plate.
            const double back = plateSum / plateCount;
            std::sort(ink.begin(), ink.end(), [&](double a, double b) { return std::fabs(a - back) > std::fabs(b - back); });
            const double text = ink[ink.size() / 4];
            const double contrast = (std::max(text, back) + 0.05) / (std::min(text, back) + 0.05);
            EXPECT_GE(contrast, 4.5) << Describe(s);
        }
        return seen;
    }

    size_t behind = 0;   // how many strings the frame draws before the question's
};

TEST_P(TextLayoutFrames, OnOpenGLNoTwoTextsOverlap)
{
    RunCase(0, "OpenGL");
}

TEST_P(TextLayoutFrames, OnDirect3D8NoTwoTextsOverlap)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    RunCase(1, "Direct3D 8");
}

INSTANTIATE_TEST_SUITE_P(Menu, TextLayoutFrames, ::testing::ValuesIn(kCases), testsupport::CaseName());

} // namespace
