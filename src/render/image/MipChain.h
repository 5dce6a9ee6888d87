#pragma once
#include <cstdint>

// Mip chains: one buffer holding level after level, each packed row by row (top first, no padding).
// Level L of a width x height image measures ceil(width / 2^L) x ceil(height / 2^L) and starts right
// after level L - 1; the chain ends with the first 1 x 1 level. The caller allocates room for the
// whole chain.
//
// Each builder takes the address of level `startLevel` (normally 0, the full image), the width and
// height of level 0 and the start level; it reads that level and writes every smaller one in place.
// A pixel of a smaller level is the truncated average of the 1, 2 or 4 pixels of its 2 x 2 block that
// lie inside the larger level. Images without pixels build nothing.

// One 8-bit value per pixel.
void BuildMipChain8(uint8_t* chain, int width, int height, int startLevel);
// Blue, green, red.
void BuildMipChainRGB(uint8_t* chain, int width, int height, int startLevel);
// Blue, green, red, alpha. Alpha mixes the mean, the maximum and the minimum of the block, with weights
// searched per level so that the share of transparent pixels stays about that of the start level,
// drifting toward the middle on the smallest levels.
void BuildMipChainRGBA(uint8_t* chain, int width, int height, int startLevel);
// One 8-bit value per pixel fading toward 255: the first built level is the plain average, the last
// (1 x 1) is 255, the levels between blend linearly.
void BuildMipChain8Fading(uint8_t* chain, int width, int height, int startLevel);
// Blue, green, red averaged; alpha (three quarters of the mean plus a quarter of the maximum) fades from
// full strength on the first built level to 0 on the last.
void BuildMipChainRGBAFading(uint8_t* chain, int width, int height, int startLevel);
