#pragma once
#include <string>

#include "KTextureSet.h"

// The sprites particles are drawn with when their block names none, drawn in code: "smoke" (a soft
// puff), the tumbling "stone" frames that "stone#30" animates, "spark" (a hot point), "ww_fire"
// (a flame tongue) and "booble" (a bubble). All are nearly white where they are opaque, so the
// particles' own colours tint them.
namespace kdata {

// How many frames the stone's tumble has.
constexpr int kStoneSpriteFrames = 8;

TexturePicture SmokeSprite();
TexturePicture StoneSprite(int frame);   // frame 0 .. kStoneSpriteFrames - 1
TexturePicture SparkSprite();
TexturePicture FireSprite();
TexturePicture BubbleSprite();

// Writes all of them into a texture folder; false with the reason in *error.
bool WriteParticleSprites(const std::string& folder, std::string* error);

} // namespace kdata
