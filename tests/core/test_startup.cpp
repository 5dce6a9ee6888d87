/*
 * Starts the whole game inside the test process and checks what a start-up leaves behind: parsed
 * options, catalogues, data file names, message boxes, log files and saved settings. A test first
 * changes the in-memory `seed`, then calls `Run`, which writes the seed to the working folder,
 * builds a `CGameApp` and drives it until it quits. The application stays alive afterwards so that
 * its fields can be checked. The configuration and language texts reached through `gc` are shared
 * by successive runs, so the order of closing, deleting and running again matters.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLanguage.h"
#include "core/GLog.h"
#include "support/EngineTest.h"
#include "support/RunToQuit.h"
#include "support/GameData.h"
#include "support/TestSupport.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"

namespace fs = std::filesystem;

namespace {

// One start-up in a fresh working folder whose configuration holds the given values, with every
// message box recorded and answered by `answer`.
class StartUpTest : public testsupport::WarningLogTest {
protected:
    // The seed is only filled here and reaches the disk in `Run`, which leaves room for
    // `Configure` calls in between. The sink reads `answer` when a box is put, not when it is
    // installed, so a test may choose its reply at any point before the run.
    void SetUp() override
    {
        WarningLogTest::SetUp();
        dir = testsupport::FreshDir("game");
        testsupport::SeedStartUp(seed);
        testsupport::SeedGameData(seed, dir);
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r);
            return answer;
        });
    }
    void TearDown() override
    {
        // The sink captures `this`, so it has to go before the fixture does. The application is
        // deleted while the shared configuration is still open; if no run took place, `app` is
        // null and the delete does nothing.
        sys::SetMessageBoxSink(nullptr);
        delete app;
        gc->config.Close();
        WarningLogTest::TearDown();
    }
    void Configure(const char* section, const char* key, const char* value) { seed.SetString(section, key, value); }
    // Saves the seed, enters the working folder for the length of the call and keeps the exit
    // value in `result`. The fixture owns the new application, and `app` is simply overwritten, so
    // a test that runs twice must delete the first one itself.
    CGameApp& Run(const std::string& commandLine)
    {
        EXPECT_EQ(seed.SaveDirectory(dir.string().c_str()), 1);
        testsupport::ScopedCurrentDir cwd(dir);
        // The entry point takes a writable, zero-terminated `char*`, hence the copy with its own
        // terminator. The buffer ends with this call, so later checks must rely on what the
        // application has copied out of it.
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        app = new CGameApp;
        result = testsupport::MainThatQuits(*app, line.data());
        return *app;
    }

    // The boxes that put the fast-start question.
    int AskBoxes() const
    {
        // Counting by title keeps other boxes out of the result, such as the report of a race that
        // cannot start.
        return static_cast<int>(
            std::count_if(boxes.begin(), boxes.end(), [](const sys::MessageBoxRequest& r) { return r.title == "Ask"; }));
    }

    CGameApp* app = nullptr;
    GConfig seed;
    fs::path dir;
    std::vector<sys::MessageBoxRequest> boxes;
    int answer = sys::kIdNo;
    // Finished runs in these tests give 0 or 1, so -1 shows that no run has set it yet.
    int result = -1;
};

// With both -REC and -REP given, only the recording is requested, and the replay name stays empty
// instead of being stored unused. The other options are checked in the same run to show that they
// do not disturb one another: -ALLCARS, for example, leaves `allTracks` at 0.
TEST_F(StartUpTest, RecordWinsOverReplayAndNamesAreKept)
{
    CGameApp& a = Run("-REC LAP.REC -REP OLD.REP -EDIT -ALLCARS -LEVELNAME DUNES");
    // The seeded data has no level to race: the command line's race does not start, and the run
    // stops as a start-up that stops does.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(a.recordRequest, 1);
    EXPECT_STREQ(a.recordFile, "LAP.REC");
    EXPECT_EQ(a.replayRequest, 0);
    EXPECT_STREQ(a.replayFile, "");
    EXPECT_EQ(a.switches[kSwitchEdit], 1.0f);
    EXPECT_EQ(a.allCars, 1);
    EXPECT_EQ(a.allTracks, 0);
    EXPECT_STREQ(a.fastLevelName, "DUNES");
    EXPECT_EQ(a.fastStart, 1);   // a level by name is a fast start
}

TEST_F(StartUpTest, ReplayAloneIsTaken)
{
    // The quotes keep the blank inside the file name and are not part of the stored value. The
    // lower-case option is recognised like the upper-case one above.
    CGameApp& a = Run("-rep \"MY RUN.REP\"");
    EXPECT_EQ(a.replayRequest, 1);
    EXPECT_STREQ(a.replayFile, "MY RUN.REP");
    EXPECT_EQ(a.switches[kSwitchEdit], 0.0f);
    EXPECT_EQ(a.fastStart, 0);
}

TEST_F(StartUpTest, AskIsNotPutWhenFastIsGiven)
{
    // A yes would also lead to `fastStart` 1, so that value alone cannot tell whether the question
    // was put. The box count is what decides this test.
    answer = sys::kIdYes;
    CGameApp& a = Run("-ASK -FAST");
    // The fast start's race then reports that the seeded level has no world file; no question
    // is put.
    EXPECT_EQ(AskBoxes(), 0);
    EXPECT_EQ(a.fastStart, 1);
}

TEST_F(StartUpTest, AskPutsTheQuestionAndTakesTheAnswer)
{
    // Two complete start-ups share one fixture, so everything the first leaves behind is cleared
    // by hand before the second: the recorded boxes, the application and the shared configuration,
    // in the order `TearDown` uses. On the first pass `app` is null and the delete has no effect.
    for (int reply : {sys::kIdYes, sys::kIdNo}) {
        answer = reply;
        boxes.clear();
        delete app;
        app = nullptr;
        gc->config.Close();
        CGameApp& a = Run("-ASK");
        // A yes starts the race, which then reports that the seeded level has no world file.
        ASSERT_EQ(AskBoxes(), 1);
        EXPECT_EQ(boxes[0].text, "Fast???");
        EXPECT_EQ(boxes[0].title, "Ask");
        // The mask keeps only the button bits, so an icon flag in the type would not upset the
        // comparison.
        EXPECT_EQ(boxes[0].type & sys::kMbButtonMask, sys::kMbYesNo);
        EXPECT_EQ(boxes[0].owner, nullptr);
        EXPECT_EQ(a.fastStart, reply == sys::kIdYes ? 1 : 0);
    }
}

// Giving only the level index is enough for a fast start. What was not given keeps its "unset"
// value, which is -1 for the numbers and an empty text for the name.
TEST_F(StartUpTest, LevelByIndexAloneIsAFastStart)
{
    CGameApp& a = Run("-LEVEL 2");
    EXPECT_EQ(a.fastStart, 1);
    EXPECT_EQ(a.fastLevel, 2);
    EXPECT_EQ(a.fastCar, -1);
    EXPECT_EQ(a.fastLevelVar, -1);
    EXPECT_STREQ(a.fastCarName, "");
}

TEST_F(StartUpTest, ConfiguredCommandLineGoesInFrontWithoutABlank)
{
    // The two texts are joined as they are: "-fast " and "-LEVEL 3" become "-fast -LEVEL 3", and
    // both options are found. The blank at the end of the configured value is therefore
    // significant.
    Configure("Path", "Command Line", "-fast ");
    CGameApp& a = Run("-LEVEL 3");
    EXPECT_EQ(a.fastStart, 1);
    EXPECT_EQ(a.fastLevel, 3);
}

TEST_F(StartUpTest, ConfiguredCommandLineWithoutTrailingBlankRunsIntoTheFirstWord)
{
    // Joined without a blank, this reads "-fast-LEVEL 3". The first word is neither option, so the
    // fast start stays off and the level stays at -1.
    Configure("Path", "Command Line", "-fast");
    CGameApp& a = Run("-LEVEL 3");
    EXPECT_EQ(a.fastStart, 0);
    EXPECT_EQ(a.fastLevel, -1);
}

TEST_F(StartUpTest, FolderOptionsComeOnlyFromTheProgramsOwnCommandLine)
{
    // Of these three options only -CAR takes effect. The configured -OBJ folder does not show up
    // in the search list, and -DEF defines no macro, so "$(X)" comes back unexpanded.
    Configure("Path", "Command Line", "-OBJ FROMCONFIG -DEF X=1 -CAR 4 ");
    Configure("Path", "Objects", "obj/");
    CGameApp& a = Run("-OBJ GIVEN");
    // The folder from the command line stands ahead of the configured one, which gives it
    // precedence in a list searched from the front.
    EXPECT_EQ(a.searchPaths.List(GSearchPaths::kObjects), "GIVEN;obj/");
    EXPECT_EQ(a.pathMacros.Expand("$(X)", 0), "$(X)");
    EXPECT_EQ(a.fastCar, 4);
}

TEST_F(StartUpTest, SavePosFileIsDeletedAtStart)
{
    // The file is written in lower case and named in capitals on the command line. It must be
    // found regardless of case, while the stored name keeps the spelling that was typed.
    testsupport::WriteFile(dir / "poses.txt", "old poses");
    CGameApp& a = Run("-SAVEPOS POSES.TXT");
    EXPECT_STREQ(a.savePosFile, "POSES.TXT");
    EXPECT_FALSE(fs::exists(dir / "poses.txt"));
}

TEST_F(StartUpTest, DataFilesLieBelowPathDirWithTheirSetIds)
{
    Configure("Path", "dir", "C:\\KESTRUNDO");   // no closing backslash: the names run on
    CGameApp& a = Run("");
    const GStringList<GDataFile>& sounds = a.dataFiles.soundArchives;
    ASSERT_EQ(sounds.Count(), 3);
    // The names take the system's separator (a slash on Linux), as every file the game opens does.
    EXPECT_EQ(std::string(sounds[0]->path), sys::NativePath("C:\\KESTRUNDOdata\\r_global.wmw"));
    EXPECT_EQ(std::string(sounds[1]->path), sys::NativePath("C:\\KESTRUNDOdata\\r_game.wmw"));
    EXPECT_EQ(std::string(sounds[2]->path), sys::NativePath("C:\\KESTRUNDOdata\\kz_tracks.wmw"));
    for (GDataFile* f : sounds) EXPECT_FALSE(f->HasSets());

    // One row for each picture archive, in the order in which the list must hold them. There are
    // three ids but five depths to ask for: 8 bits shares the 16-bit set and 24 bits shares the
    // 32-bit set. For r_level.bmb, 15 gives 7002, 8 and 16 give 7001, and 24 and 32 give 7000.
    struct Expected {
        const char* path;
        int id15, id16, id32;
    } expected[] = {
        {"C:\\KESTRUNDOdata\\r_level.bmb", 7002, 7001, 7000},
        {"C:\\KESTRUNDOdata\\r_menu.bmb", 5002, 5001, 5000},
        {"C:\\KESTRUNDOdata\\kz_hud.bmb", 1103, 1102, 1101},
        {"C:\\KESTRUNDOdata\\kz_splash.bmb", 2103, 2102, 2101},
        {"C:\\KESTRUNDOdata\\r_fonts.bmb", 6002, 6001, 6000},
    };
    const GStringList<GDataFile>& sets = a.dataFiles.pixmapArchives;
    ASSERT_EQ(sets.Count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::string(sets[i]->path), sys::NativePath(expected[i].path));
        EXPECT_TRUE(sets[i]->HasSets());
        EXPECT_EQ(sets[i]->SetIdForDepth(15), expected[i].id15);
        EXPECT_EQ(sets[i]->SetIdForDepth(16), expected[i].id16);
        EXPECT_EQ(sets[i]->SetIdForDepth(8), expected[i].id16);
        EXPECT_EQ(sets[i]->SetIdForDepth(24), expected[i].id32);
        EXPECT_EQ(sets[i]->SetIdForDepth(32), expected[i].id32);
    }
    EXPECT_EQ(std::string(a.dataFiles.languageFolder), sys::NativePath("C:\\KESTRUNDOLanguage\\"));
    EXPECT_EQ(a.dataFiles.otherArchives.Count(), 0);
}

TEST_F(StartUpTest, WithoutPathDirTheProgramsFolderServes)
{
    Configure("Path", "dir", "");
    CGameApp& a = Run("");
    std::string path = a.dataFiles.pixmapArchives[1]->path;
    const std::string tail = sys::NativePath("\\data\\r_menu.bmb");
    // Both sizes are unsigned, so a path shorter than the tail would make the subtraction below
    // wrap round to a huge position and `substr` would throw. The assertion ends the test before
    // that.
    ASSERT_GT(path.size(), tail.size());
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail);
    // The folder in front is the one the running test program lies in.
    std::vector<sys::DirEntry> entries;
    ASSERT_TRUE(sys::ListDirectory(path.substr(0, path.size() - tail.size()).c_str(), entries));
    bool found = false;
    // `rfind` with position 0 can match only at the very start, so this is a prefix test. It also
    // accepts a program name with an extension behind it.
    for (const sys::DirEntry& e : entries) found |= e.name.rfind("core_tests", 0) == 0;
    EXPECT_TRUE(found) << path;
}

TEST_F(StartUpTest, LanguageModeTakesTextsFromTheConfigurationAndWritesBothFiles)
{
    fs::create_directories(dir / "Language");
    // The closing slash is needed because folder and file names are appended to this value
    // directly.
    Configure("Path", "dir", (dir.string() + "/").c_str());
    Configure("lang", "lang", "Testish");
    seed.SetString2("lang", "Testish", "IDS_INFO", "Kestrundo CZ");
    CGameApp& a = Run("-LNG");
    EXPECT_EQ(a.languageMode, 1);
    // Text 15 is the one configured as IDS_INFO. Text 12 has no configured value, so the built-in
    // English one serves.
    EXPECT_STREQ(gc->language.GetString(15), "Kestrundo CZ");
    EXPECT_STREQ(gc->language.GetString(12), "Unknown error.");
    // Missing texts went into the configuration in English.
    char text[256];
    // The default "absent" differs from the expected text, so a key that was never written back
    // cannot pass for one that was.
    gc->config.GetString2("lang", "Testish", "IDS_ERROR_UNKNOWN", text, sizeof text, "absent");
    EXPECT_STREQ(text, "Unknown error.");

    EXPECT_TRUE(fs::exists(dir / "Language" / "Testish.inl"));
    // A separate object is used so that the text has to come from the written file and not from
    // the language already held in `gc`.
    GLanguage loaded;
    ASSERT_EQ(loaded.LoadLanguages(app, "Testish"), 1);
    EXPECT_STREQ(loaded.GetString(15), "Kestrundo CZ");
}

// Without -LNG nothing is generated: a missing language file is no error, and the language folder
// is not created either.
TEST_F(StartUpTest, WithoutLanguageModeTheLanguageFileIsLoaded)
{
    Configure("Path", "dir", (dir.string() + "/").c_str());
    Configure("lang", "lang", "Nowhere");
    CGameApp& a = Run("");
    EXPECT_EQ(a.languageMode, 0);
    EXPECT_STREQ(gc->language.Name(), "");   // no such file: the built-in texts
    EXPECT_FALSE(fs::exists(dir / "Language"));
}

// ---- the whole sequence ----

// Every saved ".qv" file of the working folder, one after the other.
std::string SavedConfiguration(const fs::path& dir)
{
    std::string all;
    // A directory iterator gives no fixed order, so callers may look for single entries in the
    // joined text but not rely on which file comes first.
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().extension() == ".qv") all += testsupport::ReadFile(e.path());
    return all;
}

TEST_F(StartUpTest, AnEmptyConfigurationStopsAtTheLevelCatalogueAfterWritingItsDefaults)
{
    // Clearing also drops what `SetUp` seeded, so the log file name has to be configured after it.
    seed.Clear();
    Configure("Path", "Raport", "raport.txt");
    Run("");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "To small amunt of levels");
    EXPECT_EQ(boxes[0].title, "Exit");
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].type & sys::kMbButtonMask, sys::kMbOk);

    // The defaults live in the open configuration until it is saved. Saving it here puts them on
    // disk, where the entries below are looked up as text.
    ASSERT_EQ(gc->config.Save(), 1);
    std::string saved = SavedConfiguration(dir);
    for (const char* line : {"\"smokes\"=\"1\"", "\"active\"=\"0\"", "\"colorRed\"=\"255 000 000\"",
                             "\"colorButtonNormal\"=\"105 110 118\"", "\"colorDarkYellow\"=\"160 120 000\"",
                             "\"useWinForCapturing\"=\"0\"", "\"autoMicroScale\"=\"1.000000\"", "\"noAI\"=\"0\""})
        EXPECT_NE(saved.find(line), std::string::npos) << line;
    // What comes after the catalogues was not reached.
    EXPECT_EQ(saved.find("\"name 0\""), std::string::npos);
    EXPECT_EQ(saved.find("highPriority"), std::string::npos);
    // The log files are closed before they are read, so that text still held in a buffer is on
    // disk.
    LogCloseFiles();
    std::string raport = testsupport::ReadFile(dir / "raport.txt");
    // The log must begin with these lines. "Engine Raport" belongs to a later stage, as the full
    // start-up below shows, so its absence proves that the run stopped early.
    EXPECT_EQ(raport.rfind("RAPORT\r\nCCar= ", 0), 0u) << raport;
    EXPECT_EQ(raport.find("Engine Raport"), std::string::npos);
}

TEST_F(StartUpTest, WithLevelsButNoTrucksTheTruckCatalogueStopsIt)
{
    seed.Clear();
    // A single level is enough to pass the level check, so the run gets as far as the trucks and
    // stops there. The level count of 1 confirms that the first catalogue was really read.
    seed.SetString2("level", "dunes", "name", "Dunes");
    Run("");
    EXPECT_EQ(result, 0);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Too small amunt of cars");
    EXPECT_EQ(boxes[0].title, "Exit");
    EXPECT_EQ(app->levels.Count(), 1);
}

TEST_F(StartUpTest, TheMenuDrawsThroughTheRendererAndAMissingArchiveEndsTheRunBeforeIt)
{
    Configure("Path", "Raport", "raport.txt");
    Configure("Path", "Warning", "warning.txt");
    CGameApp& a = Run("");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(a.graphics.GetDrawMode(), 2);
    // The next `Run` overwrites `app`, so the first application is deleted here. Its log is then
    // closed and read before the second run.
    delete app;
    app = nullptr;
    LogCloseFiles();
    std::string raport = testsupport::ReadFile(dir / "raport.txt");
    EXPECT_NE(raport.find("WAD loading ...\r\n"), std::string::npos) << raport;
    EXPECT_EQ(raport.find("PixServer initialization error."), std::string::npos) << raport;

    // Game data is seeded only in `SetUp`, and `Run` writes just the configuration, so the removed
    // archive stays missing for the second start.
    fs::remove(dir / "data" / "r_fonts.bmb");
    CGameApp& b = Run("");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Graphic initialization error.");
    EXPECT_EQ(b.graphics.GetDrawMode(), 1);   // the menu never started
    LogCloseFiles();
    raport = testsupport::ReadFile(dir / "raport.txt");
    // Both lines are searched as one text, so the error must follow directly after the loading
    // line.
    EXPECT_NE(raport.find("WAD loading ...\r\nPixServer initialization error.\r\n"), std::string::npos) << raport;
    const std::string warnings = testsupport::ReadFile(dir / "warning.txt");
    EXPECT_NE(warnings.find("[GraphicServer] Cannot open"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("r_fonts.bmb"), std::string::npos) << warnings;
}

TEST_F(StartUpTest, AFullStartUpRunsInOrderAndReadsItsSettings)
{
    Configure("Path", "Raport", "raport.txt");
    Configure("particles", "smokes", "0");
    Configure("text", "optEnvAndMicro", "1");
    Configure("hud", "active", "1");
    Configure("misc", "noAI", "1");
    Configure("text", "autoMicroScale", "0.25");
    Configure("menu", "colorWhite", "010 020 030");
    seed.SetString2("level", "canyon", "name", "Canyon");   // sorted ahead of the seeded level
    CGameApp& a = Run("-EDIT");
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(boxes.empty());

    EXPECT_GE(a.randomVariant, 0);
    EXPECT_LE(a.randomVariant, 2);
    // The settings say what is on, the switches say what is off: smokes 0 gives a no-smoke switch
    // of 1, and an active hud of 1 gives a no-hud switch of 0.
    EXPECT_EQ(a.switches[kSwitchNoSmoke], 1.0f);
    EXPECT_EQ(a.switches[kSwitchNoStone], 0.0f);
    EXPECT_EQ(a.switches[kSwitchOptEnvAndMicro], 1.0f);
    EXPECT_EQ(a.switches[kSwitchNoHud], 0.0f);
    EXPECT_EQ(a.switches[kSwitchEdit], 1.0f);
    EXPECT_EQ(a.noAI, 1);
    EXPECT_FLOAT_EQ(a.autoMicroScale, 0.25f);
    // The colour parts are read as decimal in spite of the leading zero: "010" is 10, not octal 8,
    // and "030" is 30, not 24.
    EXPECT_EQ(a.colorWhite.r, 10);
    EXPECT_EQ(a.colorWhite.b, 30);
    EXPECT_EQ(a.colorGrey.r, 128);
    ASSERT_EQ(a.levels.Count(), 2);
    EXPECT_EQ((*a.levels.At(0))->key, "canyon");
    EXPECT_EQ(a.cars.Count(), 1);
    EXPECT_EQ(a.gameModeNames[5], "xx");
    EXPECT_EQ(a.gameModeDescriptions[0], "???");
    EXPECT_EQ(a.window, nullptr);   // the class is registered; the display start makes the window

    LogCloseFiles();
    std::string raport = testsupport::ReadFile(dir / "raport.txt");
    size_t at = 0;
    for (const char* line : {"RAPORT\r\n", "CCar= ", "RBodyParamsStatic ", "Engine Raport\r\n",
                             "*******************************************************\r\n", "Game initialization...\r\n",
                             // the back end that runs, once the menu's display has started
                             "Version 5.0 OPENGL\r\n", "Game destruction ...\r\n"}) {
        // Each search starts one character behind the previous match, so the loop checks the order
        // of the lines and not just their presence. Other text may stand between them.
        size_t found = raport.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " after " << at << " in\n" << raport;
        at = found + 1;
    }
    // The search above would also match the end of a longer row of stars. Ruling out 56 in a row
    // anywhere limits its length.
    EXPECT_EQ(raport.find(std::string(56, '*')), std::string::npos);
    // The first and the last occurrence being the same means there is exactly one, since the loop
    // above has already shown that the text is there.
    EXPECT_EQ(raport.find("Version 5.0"), raport.rfind("Version 5.0")) << "the back end is named once\n" << raport;
}

} // namespace
