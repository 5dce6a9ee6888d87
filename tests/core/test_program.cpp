/*
 * Tests what surrounds a program start: the single-instance lock, the two log files, the list of
 * application objects, and whole runs through CGameApp and RunProgram. The EngineTest cases share
 * the global gc, which holds the log paths and flags and the head of the application list. Runs
 * work in the current directory, so those tests switch to a fresh one first. The Program cases do
 * without the fixture, and RunProgram is expected to leave gc null.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "support/RunToQuit.h"
#include "support/GameData.h"
#include "support/TestSupport.h"
#include "sys/SysInstance.h"

namespace {

// A GClass for the test's lifetime, as the program entry creates it; logs closed on both ends.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Log files are closed apart from the engine object, so that the first line of each test
        // opens the file named by its own paths.
        LogCloseFiles();
        engine = new GClass;
    }
    void TearDown() override
    {
        LogCloseFiles();
        // Application objects must be gone by now, as deleting one changes gc->firstApp. Locals of
        // a test body meet this, since they are destroyed before TearDown runs.
        gc = nullptr;
        delete engine;
    }
    // path must have room for 256 bytes; a longer value is cut to 255 characters. An empty value
    // clears the flag, which turns that log off.
    void SetLog(char* path, int& flag, const std::string& value)
    {
        std::snprintf(path, 256, "%s", value.c_str());
        flag = value.empty() ? 0 : 1;
    }
    GClass* engine = nullptr;
};

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases)
{
    const char* name = "KestrundoTestLock";
    sys::InstanceLock* first = sys::AcquireInstanceLock(name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(sys::AcquireInstanceLock(name), nullptr);
    sys::ReleaseInstanceLock(first);
    sys::InstanceLock* again = sys::AcquireInstanceLock(name);
    EXPECT_NE(again, nullptr);
    sys::ReleaseInstanceLock(again);
}

TEST_F(EngineTest, LogReplacesTheOldFileOnItsFirstLineAndKeepsOnlyThisRun)
{
    auto dir = testsupport::FreshDir("log");
    auto path = dir / "raport.txt";
    testsupport::WriteFile(path, "old run\r\n");
    SetLog(gc->raportPath, gc->raportEnabled, path.string());

    // Until the first line the previous run's file survives.
    EXPECT_EQ(testsupport::ReadFile(path), "old run\r\n");
    // The first line empties the old file and the second is appended; the logger adds the line end
    // itself.
    LogRaport("line %d", 1);
    LogRaport("%s", "two");
    EXPECT_EQ(testsupport::ReadFile(path), "line 1\r\ntwo\r\n");
}

TEST_F(EngineTest, WarningLogIsSeparateAndAnEmptyPathCreatesNothing)
{
    auto dir = testsupport::FreshDir("log");
    auto warning = dir / "warning.txt";
    SetLog(gc->warningPath, gc->warningEnabled, warning.string());
    SetLog(gc->raportPath, gc->raportEnabled, "");

    LogRaport("goes nowhere");
    LogWarning("bad file %s", "x.bmb");
    EXPECT_EQ(testsupport::ReadFile(warning), "bad file x.bmb\r\n");
    size_t files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1u);
}

TEST_F(EngineTest, OverlongLogLineIsCutNotOverrun)
{
    auto dir = testsupport::FreshDir("log");
    auto path = dir / "raport.txt";
    SetLog(gc->raportPath, gc->raportEnabled, path.string());
    std::string huge(3 * kLogLineSize, 'x');
    LogRaport("%s", huge.c_str());
    std::string text = testsupport::ReadFile(path);
    // The cut leaves kLogLineSize - 1 characters of the text, and the line end is still added
    // whole after it.
    EXPECT_EQ(text, std::string(kLogLineSize - 1, 'x') + "\r\n");
}

TEST_F(EngineTest, ApplicationObjectsChainNewestFirstAndUnlinkAnywhere)
{
    auto* older = new CGameApp;
    auto* newer = new CGameApp;
    EXPECT_EQ(gc->firstApp, newer);
    EXPECT_EQ(newer->nextApp, older);
    EXPECT_EQ(older->nextApp, nullptr);
    // older is the tail, so removing it must reset newer->nextApp and leave the head alone;
    // deleting newer afterwards covers removal of the head.
    delete older;
    EXPECT_EQ(gc->firstApp, newer);
    EXPECT_EQ(newer->nextApp, nullptr);
    delete newer;
    EXPECT_EQ(gc->firstApp, nullptr);
}

TEST_F(EngineTest, MainRunsAndStoresTheNetworkGameId)
{
    auto dir = testsupport::FreshDir("cwd");
    {
        GConfig seed;
        testsupport::SeedStartUp(seed);
        testsupport::SeedGameData(seed, dir);
        ASSERT_EQ(seed.SaveDirectory(dir.string().c_str()), 1);
    }
    // Declared before app, so app is destroyed while the directory is still current. The run finds
    // the seeded configuration through it.
    testsupport::ScopedCurrentDir cwd(dir);
    CGameApp app;
    char line[] = "";
        EXPECT_EQ(testsupport::MainThatQuits(app, line), 1);
    EXPECT_STREQ(app.netGameId, "brakkard");
}

// The texture options for automatic micro textures reach the meshes of the world the
// application runs.
TEST_F(EngineTest, StartUpHandsTheMicroTextureOptionsToTheWorld)
{
    auto dir = testsupport::FreshDir("cwd");
    {
        GConfig seed;
        testsupport::SeedStartUp(seed);
        testsupport::SeedGameData(seed, dir);
        seed.SetInt("text", "autoMicro", 1);
        seed.SetFloat("text", "autoMicroScale", 2.5f);
        ASSERT_EQ(seed.SaveDirectory(dir.string().c_str()), 1);
    }
    testsupport::ScopedCurrentDir cwd(dir);
    CGameApp app;
    char line[] = "";
    EXPECT_EQ(testsupport::MainThatQuits(app, line), 1);
    EXPECT_EQ(app.world.context.mesh.autoMicro, 1);
    EXPECT_EQ(app.world.context.mesh.autoMicroScale, 2.5f);
}

} // namespace

#include "app/GProgram.h"

namespace {

TEST(Program, SecondCopyReturnsAtOnceWhileTheFirstHoldsTheLock)
{
    auto dir = testsupport::FreshDir("run");
    testsupport::ScopedCurrentDir here(dir);
    // Holding the lock here makes the test play the first copy, so RunProgram is refused when it
    // asks for the same name.
    sys::InstanceLock* first = sys::AcquireInstanceLock(kInstanceLockName);
    ASSERT_NE(first, nullptr);
    char line[] = "";
    int errorCode = 0;
    // Silent on screen, but the standard error says why, and what to do.
    testing::internal::CaptureStderr();
    const int result = RunProgram(nullptr, line, &errorCode);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    // errorCode started at 0, so RunProgram itself wrote the 1, the value for no recorded error;
    // the stop shows in the result of 0.
    EXPECT_EQ(errorCode, 1);
    EXPECT_EQ(ProcessExitStatus(result, errorCode), kExitStartupStopped);
    EXPECT_EQ(said.rfind("Kestrundo is already running", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    sys::ReleaseInstanceLock(first);
    EXPECT_EQ(gc, nullptr);
    // Nothing was created: no configuration was opened, so none was saved.
    EXPECT_FALSE(std::filesystem::exists(dir / "config.qv"));
}

#ifndef _WIN32
// A lock file that cannot be made is no second copy: the message names the file and its fault.
TEST(Program, ALockThatCannotBeMadeIsNotTakenForASecondCopy)
{
    auto dir = testsupport::FreshDir("run");
    testsupport::ScopedCurrentDir here(dir);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // Copied, because setenv may invalidate the pointer from getenv. Later, before is tested only
    // for null, which tells an unset variable from an empty one.
    const std::string kept = before ? before : "";
    const std::string missing = (dir / "no such folder").string();
    setenv("XDG_RUNTIME_DIR", missing.c_str(), 1);
    char line[] = "";
    testing::internal::CaptureStderr();
    const int result = RunProgram(nullptr, line);
    const std::string said = testing::internal::GetCapturedStderr();
    // Restored right after the run, since later tests in this process share the environment.
    if (before)
        setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said.find("already running"), std::string::npos) << said;
    EXPECT_NE(said.find(missing + "/kestrundo-Quillon-"), std::string::npos) << said;
    EXPECT_NE(said.find("No such file or directory"), std::string::npos) << said;
}
#endif

TEST(Program, RunSavesTheLauncherKeysAndWritesTheReportWhenAsked)
{
    auto dir = testsupport::FreshDir("run");
    testsupport::ScopedCurrentDir here(dir);
    testsupport::WriteFile(dir / "config.qv",
                           "#QV v1.0\r\n[Path]\r\n\"Raport\" = \"raport.txt\"\r\n");
    char line[] = "";
    int errorCode = 0;
    // Without levels start-up stops at the catalogue.
    const int result = RunProgram(nullptr, line, &errorCode);
    EXPECT_EQ(ProcessExitStatus(result, errorCode), kExitStartupStopped);
    EXPECT_EQ(gc, nullptr);

    std::string config = testsupport::ReadFile(dir / "config.qv");
    // The seeded file holds only the Raport key, so these two were written by the run, even though
    // its start stopped early.
    EXPECT_NE(config.find("\"LoaderAutoClose\""), std::string::npos) << config;
    EXPECT_NE(config.find("\"LoaderDir\""), std::string::npos) << config;
    std::string raport = testsupport::ReadFile(dir / "raport.txt");
    EXPECT_EQ(raport.rfind("RAPORT\r\n", 0), 0u) << raport;
}

// A result of 0 outranks the error code: 0 with 7 gives kExitStartupStopped, while 1 with 7 gives
// kExitErrorRecorded. Code 1 means that no error was recorded.
TEST(Program, ExitStatusIsZeroOnlyAfterARunWithoutARecordedError)
{
    struct Case {
        int result, errorCode, status;
    } cases[] = {
        {1, 1, 0},
        {0, 1, kExitStartupStopped},
        {1, 7, kExitErrorRecorded},
        {0, 7, kExitStartupStopped},   // the stop's box said why (a start without its archives)
    };
    for (const Case& c : cases) EXPECT_EQ(ProcessExitStatus(c.result, c.errorCode), c.status) << c.result << " " << c.errorCode;
}

} // namespace
