// The demo level that does not load (its object library gone, or cut short), as a player meets it.
// Started straight into its race (-fast), the game shows its "Caution!" box, says in its warning
// log why, and ends with status 1, a start-up that stopped: the run did not do what it was
// started for. A fast start the player leaves while its level loads ends as any other run. From the
// menus the same box leads back to the list of modes, and a quit from there ends with 0.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/MenuSteps.h"
#include "sys/SysInject.h"
#include "sys/SysMessageBox.h"

namespace fs = std::filesystem;

namespace {

using namespace apptest;

constexpr const char* kCaution = "Caution!: Cannot read hierarchy file ...\nExiting...";
// Frames a step may wait where the program is expected to end before the step is done.
constexpr int kUntilTheEnd = 1000000;

enum class Damage { kNone, kLibraryRemoved, kLibraryCutShort };

class UnloadableLevel : public DemoDataGame {
protected:
    void SetUp() override
    {
        DemoDataGame::SetUp();
        // Every box is written down and answered as a player does: OK, and No to a question.
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r.title + ": " + r.text);
            return (r.type & sys::kMbButtonMask) == sys::kMbYesNo ? sys::kIdNo : sys::kIdOk;
        });
    }
    void TearDown() override { sys::SetMessageBoxSink({}); }

    // The demo level's object library, which holds its terrain: removed, or cut where the
    // download of a copy might have stopped.
    void Spoil(Damage damage)
    {
        const fs::path library = dir / "obj" / "demo.g";
        ASSERT_TRUE(fs::exists(library));
        if (damage == Damage::kLibraryRemoved) fs::remove(library);
        if (damage == Damage::kLibraryCutShort) {
            ASSERT_GT(fs::file_size(library), 300000u);
            fs::resize_file(library, 300000);
        }
    }

    std::string Warnings() const { return testsupport::ReadFile(dir / "warning.txt"); }

    std::vector<std::string> boxes;
};

struct FastStart {
    const char* name;
    Damage damage;
    bool leaveWhileLoading;   // the player closes the window while the level loads
    int status;
};

class UnloadableLevelFastStart : public UnloadableLevel, public ::testing::WithParamInterface<FastStart> {};

TEST_P(UnloadableLevelFastStart, EndsAsAStartUpThatStoppedUnlessThePlayerLeft)
{
    const FastStart& c = GetParam();
    Spoil(c.damage);
    ASSERT_FALSE(HasFatalFailure());
    testsupport::ScopedCurrentDir here(dir);
    std::unique_ptr<PlayerScript> script;
    bool leftWhileLoading = false;
    const int status = Play(
        script,
        [&](CGameApp& app, PlayerScript& p) {
            p.Add("the level loading, or the end of the program", [&app, &p, &c, &leftWhileLoading] {
                CLevel* level = Race(app);
                if (level && level->ShowsRace()) p.Fail("the race showed");
                if (c.leaveWhileLoading && level && level->loading) {
                    sys::InjectClose(app.window);
                    leftWhileLoading = true;
                    return true;
                }
                return false;
            }, kUntilTheEnd);
        },
        "-fast");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Failure(), "");
    EXPECT_EQ(status, c.status);
    const std::string warnings = Warnings();
    if (c.leaveWhileLoading) {
        EXPECT_TRUE(leftWhileLoading);
        EXPECT_TRUE(boxes.empty()) << boxes.front();
        EXPECT_EQ(warnings.find("did not start"), std::string::npos) << warnings;
    } else {
        // The box the player saw, and the reasons kept for whoever finds the status.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], kCaution);
        EXPECT_NE(warnings.find("Level demo: cannot read hierarchy file demo.hi"), std::string::npos) << warnings;
        EXPECT_NE(warnings.find("The command line's race did not start: the game ends"), std::string::npos)
            << warnings;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, UnloadableLevelFastStart,
                         ::testing::Values(FastStart{"LibraryRemoved", Damage::kLibraryRemoved, false, kExitStartupStopped},
                                           FastStart{"LibraryCutShort", Damage::kLibraryCutShort, false, kExitStartupStopped},
                                           FastStart{"LeftWhileLoading", Damage::kNone, true, 0}),
                         [](const ::testing::TestParamInfo<FastStart>& info) { return std::string(info.param.name); });

TEST_F(UnloadableLevel, FromTheMenusTheBoxLeadsBackToTheModeListAndAQuitThereEndsWell)
{
    Spoil(Damage::kLibraryRemoved);
    ASSERT_FALSE(HasFatalFailure());
    testsupport::ScopedCurrentDir here(dir);
    std::unique_ptr<PlayerScript> script;
    int taps = 0;
    const int status = Play(script, [&](CGameApp& app, PlayerScript& p) {
        AddTheSinglePlayerList(app, p, taps);
        AddEnterThroughTheSetUp(app, p);
        p.Add("the single-player list after the box",
              When([this, &app] { return !boxes.empty() && StepOpen(app, PLANE_MM_SINGLE_GAME_MODE); },
                   [&p] { p.PressQuit(); }));
    });
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->Failure(), "");
    EXPECT_TRUE(script->Finished()) << script->Pending();
    EXPECT_EQ(status, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], kCaution);
}

} // namespace
