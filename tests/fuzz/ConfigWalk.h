#pragma once
// Reads every value of a loaded configuration store through each typed getter, the way the game's
// subsystems read theirs, and writes the store out and in again through its text form.
#include <cstdlib>
#include <string>

#include "core/GConfig.h"

namespace fuzzsupport {

inline void ReadEveryValue(GConfig& config, GConfigHandle section, int depth)
{
    if (!section || depth > 8) return;
    section->values.ForEach([&](const std::string& name, GConfigItem*) {
        const char* key = name.c_str();
        config.GetIntAt(section, key, 0);
        config.GetFloatAt(section, key, 0.0f);
        config.GetColorAt(section, key, GColor24{});
        char small[8];
        config.GetStringAt(section, key, small, sizeof small, "");
        delete[] config.GetStringDupAt(section, key, "");
    });
    section->subsections.ForEach([&](const std::string&, GConfigItem* item) {
        ReadEveryValue(config, static_cast<GConfigSection*>(item), depth + 1);
    });
}

// Every value, then the text form written and read back: it must load again.
inline void WalkAndRewrite(GConfig& config, const std::string& scratchPath)
{
    config.readOnly = 1;
    ReadEveryValue(config, config.Root(), 0);
    if (!config.SaveTextFile(scratchPath.c_str(), 0, -1)) return;
    GConfig again;
    if (!again.LoadTextFile(scratchPath.c_str(), -1)) std::abort();
}

} // namespace fuzzsupport
