#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "KWorldWriter.h"

// Shadow models: the silhouette of an object, described in code as boxes, drawn from every
// direction of a subdivision level into a strip of 8-bit frames, and the library chunk (type 1)
// that names the strip and gives each frame's extents.
namespace kdata {

struct KShadowBox {
    std::array<float, 3> centre{0.0f, 0.0f, 0.0f};
    std::array<float, 3> half{1.0f, 1.0f, 1.0f};
};

struct KShadowModelDesc {
    std::string name = "shadow";   // the strip's texture name (at most 31 characters)
    int32_t frameSize = 32;        // 1..32
    int32_t level = 1;             // 0..9
    int32_t kind = 0;              // 0 every direction, 1 the object is symmetric about x = 0
    std::vector<KShadowBox> boxes; // the object's shape in its own axes
    float strength = 0.8f;         // alpha of a fully covered pixel
};

struct KShadowStrip {
    int32_t frameSize = 0;
    int32_t frames = 0;
    std::vector<uint8_t> pixels;                  // frameSize wide, frames x frameSize rows
    std::vector<std::array<float, 4>> extents;    // per frame: e0, e1, e2, e3
};

// Frames of a model of the kind and level, as the game's tables count them (0 for a bad level).
int ShadowFrameCount(int32_t kind, int32_t level);
// Draws every frame: each frame shows the boxes seen along the first direction that uses it.
KShadowStrip DrawShadowStrip(const KShadowModelDesc& desc);
// The chunk's payload: the 48-byte key (name, frame size, level, kind, entry count) and the
// extents, 16 bytes a frame.
std::vector<uint8_t> ShadowModelPayload(const KShadowModelDesc& desc, const KShadowStrip& strip);
KChunk ShadowChunk(const KShadowModelDesc& desc, const KShadowStrip& strip);
// Writes the strip as an 8-bit grey TGA `folder`/`name`.tga; the path, empty when it failed.
std::string WriteShadowStrip(const std::string& folder, const std::string& name, const KShadowStrip& strip);

}  // namespace kdata
