#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "support/TestSupport.h"

namespace testsupport {

// An engine object for the test's lifetime, as the program entry creates it, with its warning log
// in a fresh folder so a test can read what was reported.
class WarningLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCloseFiles();
        engine = new GClass;
        logDir = FreshDir("log");
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", (logDir / "warning.txt").string().c_str());
        gc->warningEnabled = 1;
    }
    void TearDown() override
    {
        LogCloseFiles();
        gc = nullptr;
        delete engine;
    }
    std::string Warnings() { return ReadFile(logDir / "warning.txt"); }
    // Forgets what was reported so far: the next warning starts the file afresh.
    void ClearWarnings()
    {
        LogCloseFiles();
        std::error_code ec;
        std::filesystem::remove(logDir / "warning.txt", ec);
    }

    GClass* engine = nullptr;
    std::filesystem::path logDir;
};

} // namespace testsupport
