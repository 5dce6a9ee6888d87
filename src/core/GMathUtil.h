// Free helpers next to the maths types: evenly spread sphere directions,
// the game's own random generator, clamps, interpolation and the two
// program-wide byte tables.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>

#include "core/GMath.h"

// Number of directions BuildSphereDirections writes for a level:
// 10 * (level + 1)^2 + 2.
inline int SphereDirectionCount(int level) { return 10 * (level + 1) * (level + 1) + 2; }

// Fills table (room for SphereDirectionCount(level) entries) with unit
// directions from a geodesic subdivision of the icosahedron, each edge cut
// into level + 1 segments. The shadow code precomputes one set per level of
// detail, and the data writers draw the shadow frames and their extents from
// it: it is the same, bit for bit, in both builds. A negative level writes
// nothing.
void BuildSphereDirections(GVector* table, int level);

// Random numbers. The game keeps its own linear congruential generator
// (state = state * 214013 + 2531011, output (state >> 16) & 0x7FFF, 0..32767)
// instead of the C library's rand so that both builds draw identical
// sequences: the scrambling of data files depends on it.
//
// One step on a seed the caller keeps (each user owns its own state).
int NextRandom(uint32_t* seed);
// The program-wide generator: seeded once at start-up (and by code that
// needs a repeatable stream from a fixed seed). Before any SeedRandom the
// state is 1. Used from the main thread only.
void SeedRandom(uint32_t seed);
int Random();

// low when value < low, else high when value > high, else value
// (the low bound wins when low > high).
inline int ClampInt(int value, int low, int high) {
    if (value < low) return low;
    if (value > high) return high;
    return value;
}
// As ClampInt; a value that is not a number becomes low.
inline float Clamp(float value, float low, float high) {
    if (value < low || value != value) return low;
    if (value > high) return high;
    return value;
}

// The smaller and the larger of two floats as std::fmin and std::fmax give them (a value that is
// not a number is passed over for the other), kept inline: the library's calls cost more than
// the comparison in the collision walks that test many boxes.
inline float MinOf(float a, float b) { return (b < a || a != a) ? b : a; }
inline float MaxOf(float a, float b) { return (b > a || a != a) ? b : a; }

// The game's fast square root, for lengths that only scale or compare: an estimate of 1 / sqrt(x)
// from the bit pattern, refined once, times x. Within 0.7 % of the true root; 0 gives 0.
inline float FastSqrt(float x) {
    const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(x)) >> 1);
    const float y = y0 * (1.47f - 0.47f * x * y0 * y0);
    return x * y;
}
// A float turned into an int as a cast does (toward zero), but saturating at low and high where
// the cast would be undefined; not a number gives 0 (clamped into the range). Every size,
// position and coordinate that text, markup, a file or a packet can drive goes through it.
inline int SaturateInt(double value, int low = INT_MIN, int high = INT_MAX) {
    if (!(value == value)) value = 0.0;
    if (value <= static_cast<double>(low)) return low;
    if (value >= static_cast<double>(high)) return high;
    return static_cast<int>(value);
}
// Pixel coordinates: far beyond any surface, yet two of them still add and subtract within an int.
constexpr int kMaxCoord = 1 << 24;
inline int CoordInt(double value) { return SaturateInt(value, -kMaxCoord, kMaxCoord); }

// Uniform Catmull-Rom spline through p1 (t = 0) and p2 (t = 1).
inline float CatmullRom(float t, float p0, float p1, float p2, float p3) {
    return p1 + t * ((p2 - p0) * 0.5f +
                     t * ((p0 - 2.5f * p1 + 2.0f * p2 - p3 * 0.5f) +
                          t * (1.5f * p1 - p0 * 0.5f - 1.5f * p2 + p3 * 0.5f)));
}

// out = (1 - t) * a + t * b for two-component points; out may alias a or b.
inline void LerpPoint2(float out[2], float t, const float a[2], const float b[2]) {
    const float x = (1.0f - t) * a[0] + t * b[0];
    const float y = (1.0f - t) * a[1] + t * b[1];
    out[0] = x;
    out[1] = y;
}

// Program-wide lookup tables read by the light calculation and the texture
// dithering; filled by InitByteTables() when the application starts.
//
// Byte clamp: g_ByteClamp[i] for i in -256..767 is 0 below 0, 255 above 255
// and i otherwise, so sums of a few bytes clamp without branches.
constexpr int kByteClampLow = -256;
constexpr int kByteClampHigh = 767;
extern uint8_t g_ByteClampTable[kByteClampHigh - kByteClampLow + 1];
inline uint8_t* const g_ByteClamp = g_ByteClampTable - kByteClampLow;
// Byte to real: g_ByteToReal[i] = i / 255, kept within 0..1.
extern float g_ByteToReal[256];

void InitByteTables();
