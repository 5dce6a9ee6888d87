// The network screens on a real display: the servers list and the gather-players list drawn
// over their panel, with the session's entries in their rows and the empty rows' dots, probed
// for the menu colour's text where each label stands.
#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/CPlane.h"
#include "menu/CMenuIds.h"
#include "menu/MenuFrameFixture.h"
#include "menu/NetScreenTexts.h"
#include "net/GNetSession.h"
#include "sys/SysGL.h"

namespace {

using menutest::Frame;
using menutest::MenuRun;

// A label's rectangle on the panel (panel coordinates) and whether text must stand in it.
struct LabelProbe {
    GRect rect;
    bool text;
};

struct NetFrameCase {
    const char* name;
    int screen;
    std::function<void(GNetSession&)> fill;
    std::vector<LabelProbe> labels;
};

// Row r, column c of a list whose rows start 56 pixels down the panel, 22 apart (the top of
// each label, where its text lies).
GRect Cell(int row, int column)
{
    GRect r = NetColumnRect(column, 56 + 22 * row);
    r.y1 = r.y0 + 18;
    return r;
}

void TwoServers(GNetSession& net)
{
    for (int i = 0; i < 2; ++i) {
        auto server = std::make_unique<GNetServerInfo>();
        server->displayName = "HOST" + std::to_string(i);
        server->driverName = "DRIVER";
        server->setup.gameMode = i;
        server->setup.stage = 3;
        net.foundServers.push_back(std::move(server));
    }
}

void ThreePlayers(GNetSession& net)
{
    net.gameMode = 0;
    for (const char* name : {"ANN", "BOB", "CID"}) {
        auto player = std::make_unique<GNetPlayerInfo>();
        player->hostName = "PC";
        player->driverName = name;
        player->truckKey = "unknown";
        player->stage = 3;
        net.players.push_back(std::move(player));
    }
}

const NetFrameCase kCases[] = {
    {"servers with two found",
     PLANE_MM_MULTI_SERVER,
     TwoServers,
     {{Cell(0, 0), true}, {Cell(0, 1), true}, {Cell(0, 2), true}, {Cell(1, 3), true},
      // Empty rows show only the dots in the player column.
      {Cell(2, 0), false}, {Cell(2, 1), true}, {Cell(5, 2), false}, {Cell(5, 3), false},
      {{33, 258, 566, 276}, true}, {{33, 280, 566, 298}, true}}},
    {"gather players with three",
     PLANE_MM_MULTI_NET,
     ThreePlayers,
     {{{156, -4, 445, 14}, true}, {Cell(2, 0), true}, {Cell(2, 2), true}, {Cell(2, 3), true},
      {Cell(3, 0), false}, {Cell(3, 1), true}, {Cell(3, 2), false},
      // The message line is hidden until the session has a text.
      {{33, 240, 566, 256}, false}}},
};

// Pixels of the menu colour (yellow) in the rectangle: nothing behind the panel comes near it.
int MenuTextPixels(const Frame& f, const GRect& r)
{
    int n = 0;
    for (int y = r.y0; y < r.y1; ++y)
        for (int x = r.x0; x < r.x1; ++x)
            if (menutest::ChannelDistance(f.Rgb(x, y), 0xFFFF00) <= 60) ++n;
    return n;
}

class NetworkScreenFrames : public MenuRun, public ::testing::WithParamInterface<NetFrameCase> {
protected:
    Frame RunCase(int type, const std::string& frameName)
    {
        const NetFrameCase& c = GetParam();
        seed.SetInt("display", "type", type);
        Frame f;
        StartRun(1);
        if (HasFatalFailure() || initResult != 1) {
            ADD_FAILURE() << "the menu did not start";
            return f;
        }
        Step(2);
        c.fill(app->net);
        menu->pendingScreen = c.screen;
        Post(109);
        Step(10, 100);
        CPlane* screen = menu->currentScreen;
        if (!screen || screen->typeId != c.screen) {
            ADD_FAILURE() << "the screen did not open";
            return f;
        }
        f = Grab(frameName);
        EXPECT_EQ(f.width, 800);
        if (f.width != 800) return f;
        panelLeft = static_cast<int>(screen->posX);
        panelTop = static_cast<int>(screen->posY);
        for (const LabelProbe& p : c.labels) {
            const GRect r{p.rect.x0 + panelLeft, p.rect.y0 + panelTop, p.rect.x1 + panelLeft, p.rect.y1 + panelTop};
            const int n = MenuTextPixels(f, r);
            if (p.text)
                EXPECT_GE(n, 12) << frameName << ": no text at (" << p.rect.x0 << ", " << p.rect.y0 << ")";
            else
                EXPECT_EQ(n, 0) << frameName << ": text at (" << p.rect.x0 << ", " << p.rect.y0 << ")";
        }
        app->net.foundServers.clear();
        app->net.players.clear();
        return f;
    }

    int panelLeft = 0, panelTop = 0;   // where the screen's panel stood in the last frame
};

TEST_P(NetworkScreenFrames, ShowTheSessionsEntriesInTheirRows)
{
    RunCase(0, GetParam().name);
}

// Where Direct3D 8 exists, it draws the labels' texts where OpenGL draws them. (The panel's
// watermark, scaled by the panel base, is left out: its edges fall on other pixels.)
TEST_P(NetworkScreenFrames, Direct3DDrawsWhatOpenGLDraws)
{
    if (!sys::Direct3DAvailable()) GTEST_SKIP() << "no Direct3D 8 in this build";
    const Frame d3d = RunCase(1, std::string(GetParam().name) + " (Direct3D 8)");
    ASSERT_FALSE(HasFailure());
    ResetRun();
    const Frame gl = RunCase(0, std::string(GetParam().name) + " (OpenGL)");
    ASSERT_FALSE(HasFailure());
    auto yellow = [](const Frame& f, int x, int y) { return menutest::ChannelDistance(f.Rgb(x, y), 0xFFFF00) <= 60; };
    int differ = 0, probed = 0, lit = 0;
    for (const LabelProbe& p : GetParam().labels)
        for (int y = p.rect.y0 + panelTop; y < p.rect.y1 + panelTop; ++y)
            for (int x = p.rect.x0 + panelLeft; x < p.rect.x1 + panelLeft; ++x) {
                differ += yellow(gl, x, y) != yellow(d3d, x, y);
                lit += yellow(gl, x, y);
                ++probed;
            }
    // The fonts are smoothed: a glyph's edge pixel blended just at the colour bound may fall on
    // either side of it in the two back ends. A text drawn elsewhere, or not at all, differs in
    // far more than a few such pixels.
    EXPECT_GT(lit, 0);
    EXPECT_LE(differ, std::max(2, lit / 100)) << "of " << probed << " pixels, " << lit << " yellow";
}

INSTANTIATE_TEST_SUITE_P(Menu, NetworkScreenFrames, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
    return name;
});

} // namespace
