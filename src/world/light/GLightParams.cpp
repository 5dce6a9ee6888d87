/*
 * Turns the 17-word light record into fields and back, then derives the words the shading terms
 * multiply by. Read and Write go through the fields in the same order, so a change to one needs
 * the same change in the other. Prepare belongs after Read, once per loaded record.
 */
#include "world/light/GLightParams.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "world/light/GLightRecordBytes.h"

namespace {

using lightbytes::F32;
using lightbytes::PutF32;
using lightbytes::PutU32;
using lightbytes::U32;

// Equal bounds give 0 instead of a division by zero.
float Inverse(float a, float b) { return a != b ? 1.0f / (a - b) : 0.0f; }

} // namespace

void GLightParams::Read(const uint8_t* b)
{
    flags = U32(b);
    float* reals[] = {&near, &far, &invRange, &inner, &outer, &invCone, &innerY, &outerY, &invConeY,
                      &colour[0], &colour[1], &colour[2], &intensity};
    for (int i = 0; i < 13; ++i) *reals[i] = F32(b + 4 + 4 * i);
    falloff = U32(b + 56);
    wrap = F32(b + 60);
    reserved = U32(b + 64);
}

void GLightParams::Write(uint8_t* b) const
{
    PutU32(b, flags);
    const float reals[] = {near, far, invRange, inner, outer, invCone, innerY, outerY, invConeY,
                           colour[0], colour[1], colour[2], intensity};
    for (int i = 0; i < 13; ++i) PutF32(b + 4 + 4 * i, reals[i]);
    PutU32(b + 56, falloff);
    PutF32(b + 60, wrap);
    PutU32(b + 64, reserved);
}

void GLightParams::Prepare()
{
    invRange = Inverse(far, near);
    const uint32_t shape = Shape();
    if (shape != kLightTube && shape != kLightWindow) {
        // Converted in place, so a second call would take the cosine of an already converted
        // value. An angle of 60 degrees becomes 0.5.
        for (float* angle : {&inner, &outer, &innerY, &outerY}) *angle = 1.0f - std::cos(*angle);
        invCone = Inverse(outer, inner);
        invConeY = Inverse(outerY, innerY);
    }
}
