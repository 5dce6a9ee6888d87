/*
 * Moves 16-bit and 32-bit values between memory and little-endian bytes one byte at a time, so
 * neither the host's byte order nor the pointer's alignment matters.
 */
#pragma once
#include <cstdint>
#include <cstring>

// Little-endian fields of the light objects' records.
namespace lightbytes {

// The top byte is widened before its shift, which could otherwise reach the sign bit of int.
inline uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
inline float F32(const uint8_t* p)
{
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(p, bits);
}
inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

} // namespace lightbytes
