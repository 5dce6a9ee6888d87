// The logs written from two threads at once, as the music thread and the main thread do.
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ReportLogTest.h"

namespace {

using LogFromTwoThreads = ReportLogTest;

TEST_F(LogFromTwoThreads, EveryLineArrivesWholeInTheOneFileOfTheRun)
{
    // The first lines of both threads race to open the file and remove the old one.
    testsupport::WriteFile(logPath, "a line of an earlier run\r\n");
    constexpr int kLines = 400;
    auto write = [](char who) {
        for (int i = 0; i < kLines; ++i) LogRaport("thread %c line %03d of the report", who, i);
    };
    std::thread other(write, 'B');
    write('A');
    other.join();

    const std::string log = Log();
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < log.size(); at = end + 2) {
        end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos) << "the log ends inside a line";
        lines.push_back(log.substr(at, end - at));
    }
    ASSERT_EQ(lines.size(), 2u * kLines);
    int next[2] = {0, 0};
    char expected[80];
    for (const std::string& line : lines) {
        ASSERT_GE(line.size(), 8u) << line;
        const int who = line[7] - 'A';
        ASSERT_TRUE(who == 0 || who == 1) << line;
        // Each thread's lines in its own order, between the other's.
        std::snprintf(expected, sizeof expected, "thread %c line %03d of the report", 'A' + who,
                      next[who]++);
        ASSERT_EQ(line, expected);
    }
}

// What is warned while the start-up reads its configuration, before it knows where the warning
// log goes, is held and comes after the log's first line: up to a bound, then counted. With the
// log off it is dropped, and never comes later.
TEST_F(ReportLogTest, WarningsOfTheStartUpAreHeldUntilTheLogIsKnown)
{
    const auto warningPath = logPath.parent_path() / "warning.txt";
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "log on" : "log off");
        LogCloseFiles();
        gc->warningEnabled = 0;
        LogHoldWarnings();
        for (int i = 0; i < kLogHeldLines + 5; ++i) LogWarning("held %d", i);
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", warningPath.string().c_str());
        gc->warningEnabled = on ? 1 : 0;
        LogBeginWarnings("WARNING");
        gc->warningEnabled = 1;
        LogWarning("after");
        std::string expected = on ? "WARNING\r\n" : "";
        for (int i = 0; on && i < kLogHeldLines; ++i) expected += "held " + std::to_string(i) + "\r\n";
        if (on) expected += "5 more warnings of the start-up are not shown\r\n";
        expected += "after\r\n";
        EXPECT_EQ(testsupport::ReadFile(warningPath), expected);
    }
}

} // namespace
