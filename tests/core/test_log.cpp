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

} // namespace
