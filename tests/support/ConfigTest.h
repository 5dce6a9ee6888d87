#pragma once
#include <string>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"

namespace testsupport {

// An engine object and an empty configuration store of the test's own, and what a key holds.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override { engine = new GClass; }
    void TearDown() override
    {
        gc = nullptr;
        delete engine;
    }
    // The text stored under the key, or "<missing>".
    std::string Stored(GConfigHandle h, const char* key)
    {
        return config.ReadValue(h, key) == 0 ? std::string(config.value) : std::string("<missing>");
    }
    GClass* engine = nullptr;
    GConfig config;
};

} // namespace testsupport
