// The demo level that does not load (its object library gone, or cut short), or a race without its
// picture and font archives, as a player meets them. Started straight into its race (-fast), the
// game shows its box ("Caution!", or the recorded error's), says in its warning log why, naming
// the file at fault, and ends with status 1, a start-up that stopped: the run did not do what it
// was started for. A fast start the player leaves while its level loads ends as any other run.
// From the menus the same box leads back to the list of modes, and a quit from there ends with 0.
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
constexpr const char* kGraphicError = "Kestrundo: Graphic initialization error.";
// Frames a step may wait where the program is expected to end before the step is done.
constexpr int kUntilTheEnd = 1000000;

// A path as the system reads it, for comparing: Windows takes either separator, and a name the
// game builds there may join a folder of the configuration's "obj/" form to one of its own.
std::string OneSeparator(std::string text)
{
#ifdef _WIN32
    for (char& c : text)
        if (c == '/') c = '\\';
#endif
    return text;
}

enum class Damage { kNone, kLibraryRemoved, kLibraryCutShort, kArchivesRemoved };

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
    // download of a copy might have stopped; or the picture and font archives, gone as from a
    // folder the configuration's "dir" does not name.
    void Spoil(Damage damage)
    {
        const fs::path library = dir / "obj" / "demo.g";
        ASSERT_TRUE(fs::exists(library));
        if (damage == Damage::kLibraryRemoved) fs::remove(library);
        if (damage == Damage::kLibraryCutShort) {
            ASSERT_GT(fs::file_size(library), 300000u);
            fs::resize_file(library, 300000);
        }
        if (damage == Damage::kArchivesRemoved) {
            int removed = 0;
            for (const fs::directory_entry& e : fs::directory_iterator(dir / "data"))
                if (e.path().extension() == ".bmb") removed += fs::remove(e.path()) ? 1 : 0;
            ASSERT_EQ(removed, 5);
        }
    }

    std::string Warnings() const { return OneSeparator(testsupport::ReadFile(dir / "warning.txt")); }

    std::vector<std::string> boxes;
};

struct FastStart {
    const char* name;
    Damage damage;
    bool leaveWhileLoading;   // the player closes the window while the level loads
    int status;
    const char* box;
    // What the warning log says of the file at fault (the demo folder's path stands for "@").
    std::vector<std::string> warnings;
};

// The warning log's lines with the test's folder in place of "@", its separators as the system
// writes them.
std::string WithFolder(const std::string& line, const fs::path& folder)
{
    const size_t at = line.find('@');
    return OneSeparator(at == std::string::npos ? line : line.substr(0, at) + folder.string() + line.substr(at + 1));
}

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
        // The box the player saw, and the reasons kept for whoever finds the status: the file at
        // fault, by the path the system shows.
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0], c.box);
        for (const std::string& line : c.warnings)
            EXPECT_NE(warnings.find(WithFolder(line, dir)), std::string::npos) << WithFolder(line, dir) << "\n" << warnings;
        EXPECT_NE(warnings.find("The command line's race did not start: the game ends"), std::string::npos)
            << warnings;
        EXPECT_EQ(warnings.find("demo.hi: no terrain object"), std::string::npos) << warnings;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnloadableLevelFastStart,
    ::testing::Values(
        FastStart{"LibraryRemoved", Damage::kLibraryRemoved, false, kExitStartupStopped, kCaution,
                  {"Level demo: cannot read object library demo.g",
                   "No object library holds the terrain \"terrain\" of @/obj/demo.hi; the level's own library, "
                   "demo.g, is in no Objects folder"}},
        FastStart{"LibraryCutShort", Damage::kLibraryCutShort, false, kExitStartupStopped, kCaution,
                  {"Level demo: cannot read object library demo.g", "Object library @/obj/demo.g: "}},
        FastStart{"ArchivesRemoved", Damage::kArchivesRemoved, false, kExitStartupStopped, kGraphicError,
                  {"[GraphicServer] Cannot open @/data/r_level.bmb",
                   "The race's picture and font archives cannot be read: the race does not start"}},
        FastStart{"LeftWhileLoading", Damage::kNone, true, 0, "", {}}),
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
