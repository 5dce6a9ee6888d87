#pragma once
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "kdata/KGameArchives.h"

namespace testsupport {

// The picture archives a whole-program run loads before its menu, written into `dir`, and the
// configuration value that makes the game look for them there rather than beside the program.
template <class Config>
void SeedGameData(Config& config, const std::filesystem::path& dir)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteGameArchives(dir.string(), &error)) << error;
    config.SetString("Path", "dir", (dir.string() + "/").c_str());
}

} // namespace testsupport
