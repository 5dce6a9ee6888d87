/*
 * Checks the small state objects around the application: error codes and their messages, the
 * application state, the platform information and `SafeDelete`. An error code passes from
 * `GErrorState::Set` to a message id, a text and log lines, and one test follows it through a
 * complete run to the box shown to the player. `StateTest` records these boxes instead of showing
 * them.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/SafeDelete.h"
#include "ReportLogTest.h"
#include "support/RunToQuit.h"
#include "support/GameData.h"
#include "support/TestSupport.h"
#include "sys/SysMessageBox.h"

namespace {

class StateTest : public ReportLogTest {
protected:
    void SetUp() override
    {
        ReportLogTest::SetUp();
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r);
            return sys::kIdOk;
        });
    }
    void TearDown() override
    {
        // The sink captures `this` and must not outlive the fixture.
        sys::SetMessageBoxSink({});
        ReportLogTest::TearDown();
    }

    std::vector<sys::MessageBoxRequest> boxes;
};

TEST(ErrorState, CodesMapToTheirMessages)
{
    // Each entry pairs a group of codes with their shared message id. Codes 20 to 26, for
    // instance, all give 6. The last group covers gaps, values past the end and a negative one,
    // which fall back to 12.
    const std::vector<std::pair<std::vector<int>, int>> table = {
        {{10, 11, 12}, 0}, {{13}, 1}, {{14}, 2}, {{15, 16}, 3}, {{17}, 4}, {{18}, 5},
        {{20, 21, 22, 23, 24, 25, 26}, 6}, {{32}, 8}, {{33}, 9}, {{34}, 10}, {{35}, 11},
        {{36, 37, 38}, 7}, {{39}, 17}, {{0, 1, 19, 27, 31, 40, -3}, 12},
    };
    for (const auto& [codes, id] : table)
        for (int code : codes) EXPECT_EQ(GErrorState::MessageId(code), id) << code;
}

TEST_F(StateTest, ErrorMessageLogsTheCodeAndTheInputErrorName)
{
    GErrorState error;
    EXPECT_FALSE(error.HasError());
    error.Set(21);
    EXPECT_TRUE(error.HasError());
    EXPECT_STREQ(error.Message(), "Direct input initialization error.");
    // Code 21 gets a second log line with its name, whereas 40 below is logged by number only. The
    // log keeps growing, so the later check contains the first error too.
    EXPECT_EQ(Log(), "ERROR 21\r\nERROR_DI_MOUSE_CREATE_DEVICE\r\n");

    GErrorState other;
    other.Set(40);
    EXPECT_STREQ(other.Message(), "Unknown error.");
    EXPECT_EQ(Log(), "ERROR 21\r\nERROR_DI_MOUSE_CREATE_DEVICE\r\nERROR 40\r\n");
}

TEST_F(StateTest, RecordedErrorIsShownOnceAtTheEndOfTheRun)
{
    auto dir = testsupport::FreshDir("cwd");
    {
        GConfig seed;
        testsupport::SeedStartUp(seed);
        testsupport::SeedGameData(seed, dir);
        ASSERT_EQ(seed.SaveDirectory(dir.string().c_str()), 1);
    }
    testsupport::ScopedCurrentDir cwd(dir);
    char noOptions[] = "";
    {
        // The inner block destroys the first application before the second is created.
        CGameApp app;
        ASSERT_EQ(testsupport::MainThatQuits(app, noOptions), 1);
        EXPECT_TRUE(boxes.empty());   // no error, no box
    }
    CGameApp app;
    // The error is recorded before the run starts, and the run still returns 1. Code 18 maps to
    // message 5 in the table above.
    app.errorState.Set(18);
        ASSERT_EQ(testsupport::MainThatQuits(app, noOptions), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Memory allocation error. You do not have enough memory to run the program.");
    EXPECT_EQ(boxes[0].title, "Kestrundo");
    EXPECT_TRUE(boxes[0].type & sys::kMbIconError);
}

TEST(AppState, ValuesAreReadAndWritten)
{
    GAppState state;
    EXPECT_EQ(state.Get(), kAppStateMenu);
    // The menu state is the initial one, so it comes last; this way every `Set` really changes the
    // value.
    for (int value : {kAppStateQuit, kAppStateLocalRace, kAppStateClientRace, kAppStateServerRace, kAppStateMenu}) {
        state.Set(value);
        EXPECT_EQ(state.Get(), value);
    }
}

TEST(OsInfo, ReadsThePlatformAndAPlausibleMemoryStatus)
{
    GOsInfo info;
    info.Read();
    EXPECT_TRUE(info.IsNT());
    EXPECT_GT(info.memory.totalPhys, 0u);
    // The real numbers depend on the machine, so only relations that hold between them are
    // checked.
    EXPECT_LE(info.memory.availPhys, info.memory.totalPhys);
    EXPECT_GE(info.memory.totalPageFile, info.memory.totalPhys);
    EXPECT_LE(info.memory.memoryLoad, 100u);
    EXPECT_GT(info.memory.totalVirtual, 0u);
    EXPECT_LE(info.memory.availVirtual, info.memory.totalVirtual);
}

TEST(SafeDelete, DeletesOnceAndLeavesNull)
{
    struct Counted {
        explicit Counted(int& n) : deaths(n) {}
        ~Counted() { ++deaths; }
        int& deaths;
    };
    int deaths = 0;
    Counted* owned = new Counted(deaths);
    SafeDelete(owned);
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(deaths, 1);
    // The first call left the pointer null, so this one must not run the destructor again.
    SafeDelete(owned);
    EXPECT_EQ(deaths, 1);
}

} // namespace
