#pragma once
#include <cstdint>

#include "core/GMath.h"

// A drawing target of the GraphicServer: software drawing writes into its pixels and every
// drawing is bounded by its clip rectangle (right and bottom exclusive).
struct GSurface {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;    // bits per pixel: 8, 15, 16, 24 or 32
    int32_t pitch = 0;    // bytes from one row to the next
    GRect clip = {0, 0, 0, 0};
};
