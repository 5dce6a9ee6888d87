/*
 * Sets the defaults of the two parameter records and converts them to and from their fixed
 * little-endian layout. Each real travels as its 32-bit pattern, so the byte order of the machine
 * does not matter. Read and Write must keep the same offsets, and both need a buffer of at least
 * kSize bytes, since no length is passed.
 */
#include "world/fx/GParticle.h"

#include <bit>
#include <cstring>

#include "gfx2d/GByteOrder.h"

namespace {

float GetF32(const uint8_t* p) { return std::bit_cast<float>(ReadLE32(p)); }
void PutF32(uint8_t* p, float v) { WriteLE32(p, std::bit_cast<uint32_t>(v)); }

} // namespace

void GParticleParams::SetDefaults()
{
    // The order must follow the Value enum, because the entries are copied by position.
    static constexpr float kDefaults[kValueCount] = {
        1.0f, 1.0f, 1.0f, 1.0f,   // colour A
        0.0f, 0.0f, 0.0f, 1.0f,   // colour B
        0.0f,                     // INERTIA
        0.0f,                     // INTENSITY
        0.0f,                     // MASS
        0.5f,                     // OPAC
        1.0f,                     // OPAC_CHANGE
        0.5f,                     // SIZE
        0.6f,                     // SIZE_CHANGE
        10.0f,                    // TIME
        0.5f,                     // TIME2
    };
    std::memcpy(values, kDefaults, sizeof values);
}

void GParticleParams::Read(const uint8_t* b)
{
    for (int i = 0; i < kValueCount; ++i) values[i] = GetF32(b + 4 * i);
    // The 17 values take 68 bytes, so the description starts at offset 68.
    desc.Read(b + 4 * kValueCount);
    material = -1;
}

void GParticleParams::Write(uint8_t* b) const
{
    for (int i = 0; i < kValueCount; ++i) PutF32(b + 4 * i, values[i]);
    desc.Write(b + 4 * kValueCount);
    // The material index fills the last four bytes, at offset 220.
    WriteLE32(b + 4 * kValueCount + GMaterialDesc::kSize, static_cast<uint32_t>(material));
}

// Stops the build if a changed value count or description size would shift the file layout.
static_assert(4 * GParticleParams::kValueCount + GMaterialDesc::kSize + 4 == GParticleParams::kSize);

void GEmitterParams::SetDefaults()
{
    flags = kFlagEmit;
    halfWidth = 1.0f;
    halfLength = 1.0f;
    round = 1;
    // The stored default is this exact bit pattern (about 0.00685).
    spread = std::bit_cast<float>(0x3BE096AEu);
    startSize = 0.25f;
    intensity = 1.0f;
    baseVelocity = {0.0f, 0.0f, 0.0f};
}

void GEmitterParams::Read(const uint8_t* b)
{
    flags = ReadLE32(b);
    // Taken without a range check; MoveParticles lets particles of an unknown kind expire.
    kind = static_cast<int32_t>(ReadLE32(b + 4));
    halfWidth = GetF32(b + 8);
    halfLength = GetF32(b + 12);
    round = ReadLE32(b + 16);
    spread = GetF32(b + 20);
    startSize = GetF32(b + 24);
    intensity = GetF32(b + 28);
    reserved = ReadLE32(b + 32);
    baseVelocity = {GetF32(b + 36), GetF32(b + 40), GetF32(b + 44)};
}

void GEmitterParams::Write(uint8_t* b) const
{
    WriteLE32(b, flags);
    WriteLE32(b + 4, static_cast<uint32_t>(kind));
    PutF32(b + 8, halfWidth);
    PutF32(b + 12, halfLength);
    WriteLE32(b + 16, round);
    PutF32(b + 20, spread);
    PutF32(b + 24, startSize);
    PutF32(b + 28, intensity);
    WriteLE32(b + 32, reserved);
    PutF32(b + 36, baseVelocity.x);
    PutF32(b + 40, baseVelocity.y);
    PutF32(b + 44, baseVelocity.z);
}
