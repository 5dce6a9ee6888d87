#pragma once
#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "support/TestSupport.h"

// A test with its own engine object, as the program entry creates it, and the report log in a
// fresh folder; the logs are closed at both ends so no file stays open across tests.
class ReportLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCloseFiles();
        engine = new GClass;
        logPath = testsupport::FreshDir("log") / "raport.txt";
        std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", logPath.string().c_str());
        gc->raportEnabled = 1;
    }
    void TearDown() override
    {
        LogCloseFiles();
        gc = nullptr;
        delete engine;
    }
    std::string Log() { return testsupport::ReadFile(logPath); }

    GClass* engine = nullptr;
    std::filesystem::path logPath;
};
