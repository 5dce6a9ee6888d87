#pragma once
#include <string>

// The demo level's light cache, made by the game's own static light calculation with shadows:
// the level written into the folder is loaded into a world without a window or renderer, every
// light is computed and the cache lands beside the hierarchy file ("demo.hi" -> "demo.lt"), so
// the first start shows baked light and shadows without waiting for a calculation.
namespace kdata {

struct KBakeResult {
    int lights = 0;        // registered light sources
    int litMeshes = 0;     // mesh nodes some light reaches
    double seconds = 0.0;  // time spent loading and computing
};

// Loads <folder>/<level>.hi with the object libraries of the folder and writes <folder>/<level>.lt.
bool BakeLevelLight(const std::string& folder, const std::string& level, KBakeResult* result, std::string* error);

}  // namespace kdata
