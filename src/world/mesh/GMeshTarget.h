#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

// The renderer's streams of a node's vertex-buffer colour array.
constexpr int kMeshStreamColour = 2;
constexpr int kMeshStreamCoords = 5;

// Where the lighting and ambient passes write a node's colours and generated coordinates: the
// locked streams of its colour buffer, or the render record's own arrays. Colours are 4 reals
// (red, green, blue, alpha) or 4 bytes (blue, green, red, alpha) a vertex.
struct GMeshTarget {
    uint8_t* colours = nullptr;
    int colourStride = 0;
    uint8_t* coords = nullptr;
    int coordStride = 0;
    bool floats = false;
    bool lockedColours = false;
    bool lockedCoords = false;

    // A channel 0..1 (or above, for lit colours) as a byte: rounded, at most 255.
    static uint8_t Byte(float value) { return static_cast<uint8_t>(std::clamp(std::round(255.0f * value), 0.0f, 255.0f)); }

    uint8_t* At(int v) const { return colours + static_cast<size_t>(v) * colourStride; }

    void SetColour(int v, const float rgb[3]) const
    {
        uint8_t* p = At(v);
        if (floats) {
            std::memcpy(p, rgb, 3 * sizeof(float));
        } else {
            p[0] = Byte(rgb[2]);
            p[1] = Byte(rgb[1]);
            p[2] = Byte(rgb[0]);
        }
    }
    // Bytes blue, green, red already converted.
    void SetColourBytes(int v, const uint8_t bgr[3]) const { std::memcpy(At(v), bgr, 3); }
    void SetAlpha(int v, float alpha) const { std::memcpy(At(v) + 12, &alpha, sizeof alpha); }
    void SetAlphaByte(int v, uint8_t alpha) const { At(v)[3] = alpha; }
    uint8_t AlphaByte(int v) const { return At(v)[3]; }
    float Alpha(int v) const
    {
        float a;
        std::memcpy(&a, At(v) + 12, sizeof a);
        return a;
    }
    void SetCoords(int v, float u, float w) const
    {
        const float uv[2] = {u, w};
        std::memcpy(coords + static_cast<size_t>(v) * coordStride, uv, sizeof uv);
    }
};
