#pragma once
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GSearchPaths.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KWorldWriter.h"
#include "support/EngineTest.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"

// A world whose Objects and World lists are one fresh folder each, with the warning log of the
// test: files written there by the writers are what the world indexes and loads.
class WorldFileTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        objects = testsupport::FreshDir("obj");
        levels = testsupport::FreshDir("world");
        MakeWorld();
    }
    void TearDown() override
    {
        world.reset();
        WarningLogTest::TearDown();
    }
    void MakeWorld()
    {
        world.reset();
        world = std::make_unique<GWorld>();
        world->context.registry = &registry;
        kdata::PointWorldAt(world->context, objects.string(), levels.string());
        world->context.loadMotionFile = [this](const char* path) { motionFiles.push_back(path); };
    }
    std::filesystem::path WriteLibrary(const std::string& relative, const kdata::KObjectLibrary& library)
    {
        const std::filesystem::path path = objects / relative;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(kdata::WriteBytes(path.string(), kdata::BuildObjectLibrary(library)));
        return path;
    }
    // A modification time `seconds` after a whole second shortly before now (times far from now do
    // not survive every platform's file-time conversions).
    static void SetModified(const std::filesystem::path& path, int seconds)
    {
        using namespace std::chrono;
        static const auto base = floor<std::chrono::seconds>(std::filesystem::file_time_type::clock::now()) - hours(1);
        std::filesystem::last_write_time(path, base + std::chrono::seconds(seconds));
    }
    bool WarningsHave(const std::string& text) { return Warnings().find(text) != std::string::npos; }

    std::filesystem::path objects, levels;
    GNodeRegistry registry;
    std::unique_ptr<GWorld> world;
    std::vector<std::string> motionFiles;
};
