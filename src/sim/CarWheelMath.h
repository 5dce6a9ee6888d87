#pragma once
#include "core/GMath.h"
#include "world/light/GLightMath.h"

// The vector steps of the wheel contact and the wheel forces: the world's small vector helpers
// and the body rotation applied to a vector.
namespace wheelmath {

using namespace lightmath;

// R v for a row-major R: a body vector taken to world axes by the body's rotation (or a world
// vector to body axes by its transpose).
inline GVector Rotate(const Matrix33& R, const GVector& v)
{
    return {R.m[0] * v.x + R.m[1] * v.y + R.m[2] * v.z, R.m[3] * v.x + R.m[4] * v.y + R.m[5] * v.z,
            R.m[6] * v.x + R.m[7] * v.y + R.m[8] * v.z};
}

} // namespace wheelmath
