#pragma once
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/GMath.h"

// Small vector steps shared by the light objects.
namespace lightmath {

inline GVector Add(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline GVector Mul(const GVector& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// 1 / sqrt(x) from the bit pattern, refined once (within 0.7 %); 0 for x <= 0.
inline float FastInvSqrt(float x)
{
    if (!(x > 0.0f)) return 0.0f;
    const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(x)) >> 1);
    return y0 * (1.47f - 0.47f * x * y0 * y0);
}
// v scaled to (about) unit length; the zero vector stays zero.
inline GVector FastNormalize(const GVector& v) { return Mul(v, FastInvSqrt(Dot(v, v))); }
inline GVector Row(const Matrix33& r, int i) { return {r.m[3 * i], r.m[3 * i + 1], r.m[3 * i + 2]}; }
// A node-space point taken to world space (row vectors: p R + t).
inline GVector ToWorldPoint(const Matrix34& m, const GVector& p)
{
    return Add(Add(Add(Mul(Row(m.R, 0), p.x), Mul(Row(m.R, 1), p.y)), Mul(Row(m.R, 2), p.z)), m.t);
}

// A colour channel of 0..1 as a byte, rounded to the nearest. A channel that is not a number (a
// damaged library's colour) counts as 0.
inline uint8_t ColourByte(float x)
{
    const float r = std::nearbyint(x * 255.0f);
    if (!(r > 0.0f)) return 0;
    return r >= 255.0f ? 255 : static_cast<uint8_t>(r);
}

} // namespace lightmath
