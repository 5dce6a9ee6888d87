/*
 * Gives each test its own engine object, fresh log folder and message-box recorder. SetUp points
 * the logs at that folder, tests read them back as text, and TearDown undoes the global state
 * before deleting the engine. A derived fixture calls this SetUp first and this TearDown last.
 */
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "support/TestSupport.h"
#include "sys/SysMessageBox.h"

// An engine object whose report and warning logs go to files of the test's own folder, and a
// message-box sink that records every box.
class GfxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogCloseFiles();
        engine = new GClass;
        dir = testsupport::FreshDir("data");
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", (dir / "warning.txt").string().c_str());
        std::snprintf(gc->raportPath, sizeof gc->raportPath, "%s", (dir / "raport.txt").string().c_str());
        gc->warningEnabled = 1;
        gc->raportEnabled = 1;
        // The sink captures this, so TearDown has to remove it before the fixture is destroyed.
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r);
            return sys::kIdOk;
        });
    }
    void TearDown() override
    {
        sys::SetMessageBoxSink({});
        LogCloseFiles();
        gc = nullptr;
        delete engine;
    }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Warnings() const { return testsupport::ReadFile(dir / "warning.txt"); }
    std::string Raport() const { return testsupport::ReadFile(dir / "raport.txt"); }
    void ClearLogs()
    {
        // Closed first so that the logs hold no handle to a removed file; with the error code, a
        // missing file does not throw.
        LogCloseFiles();
        std::error_code ec;
        std::filesystem::remove(dir / "warning.txt", ec);
        std::filesystem::remove(dir / "raport.txt", ec);
    }

    GClass* engine = nullptr;
    std::filesystem::path dir;
    std::vector<sys::MessageBoxRequest> boxes;
};
