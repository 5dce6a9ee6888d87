#pragma once
#include <cstdint>

// A registered texture of the texture manager; the texture id is its index in the registry.
struct GTextureRecord {
    int32_t kind;               // the caller's texture kind; 4 is always filtered linearly
    int32_t wrapU;              // 1 repeat in u, 0 clamp
    int32_t wrapV;              // 1 repeat in v, 0 clamp
    int32_t firstFrameTexture;  // index of frame 0 among the frame textures
    int32_t firstFrameSlot;     // index of frame 0 among the frame slots
    int32_t frameCount;         // 1 for a still texture
    int32_t registrations;
    int32_t file;               // texture file of frame 0
    float rate;                 // frames per second
    float startTime;            // seconds
    float phaseOffset;          // cycles
    int32_t pingPong;           // 1: frames run forward and back
};

// What a texture load produces and the renderer upload receives. Pixel types: 0 alpha,
// 1 luminance, 2 intensity (one byte each), 3 red, green, blue, 4 red, green, blue, alpha.
struct GTextureImage {
    int32_t sourceWidth;
    int32_t sourceHeight;
    int32_t width;
    int32_t height;
    int32_t pixelType;
    int32_t reserved[5];
};
