/*
 * Computes how much of a light arrives at a surface point, as a factor that IntensityByte then
 * packs into a byte. LightShapeTerm picks the formula by shape: point and spot lights work in
 * world space, while tube and window lights first take the point and normal into light space
 * through the frame. The parameters must already be prepared, since the terms use the inverse
 * ranges and the 1 - cos cone limits.
 */
#include "world/light/GLightShape.h"

#include <algorithm>
#include <cmath>

#include "world/light/GLightMath.h"
#include "world/light/GLightParams.h"

using namespace lightmath;

GLightFrame GLightFrame::Of(const Matrix34& lightWorld)
{
    GLightFrame f;
    f.position = lightWorld.t;
    f.axis = Row(lightWorld.R, 2);
    f.inverse.Invert(lightWorld);
    return f;
}

GVector GLightFrame::ToLight(const GVector& p) const { return ToWorldPoint(inverse, p); }

// Leaves out the translation that ToLight adds, because a direction has no position.
GVector GLightFrame::ToLightDirection(const GVector& v) const
{
    return Add(Add(Mul(Row(inverse.R, 0), v.x), Mul(Row(inverse.R, 1), v.y)), Mul(Row(inverse.R, 2), v.z));
}

namespace {

// Lifts the cosine towards 1: with k = 0.5 a cosine of 0 gives 0.5, while 1 stays 1.
float Wrap(float c, float k) { return (1.0f - k) * c + k; }

// Here a is the remaining share of the range. Any falloff other than 1 or 2 is treated as linear.
float Attenuate(float c, float a, uint32_t falloff)
{
    if (falloff == 1) return c * a * a;
    if (falloff == 2) return c * a * a * a;
    return c * a;
}

// The distance term shared by point, spot and tube lights.
float Range(float c, float d, const GLightParams& p)
{
    if (d > p.far) return 0.0f;
    // With near 10 and far 20, a distance of 15 leaves 0.5, or 0.25 with square falloff.
    if (d > p.near) return Attenuate(c, (p.far - d) * p.invRange, p.falloff);
    return c;
}

// v normalised, with its length; the zero vector stays zero.
GVector Direction(const GVector& v, float& length)
{
    length = std::sqrt(Dot(v, v));
    return length != 0.0f ? Mul(v, 1.0f / length) : v;
}

float PointTerm(const GLightParams& p, const GLightFrame& f, const GVector& point, const GVector& normal,
                GVector& toLight)
{
    float d;
    toLight = Direction(Sub(f.position, point), d);
    // Faces turned away are clamped to 0 before the wrap, so they all receive the same wrap
    // amount.
    float c = Wrap(std::max(Dot(toLight, normal), 0.0f), p.wrap);
    if (c <= 0.0f) return 0.0f;
    return Range(c, d, p);
}

float TubeTerm(const GLightParams& p, const GLightFrame& f, const GVector& point, const GVector& normal)
{
    const GVector q = f.ToLight(point);
    const GVector n = FastNormalize(f.ToLightDirection(normal));
    // The tube is the segment from the light's origin to z = outer; the closest point on it acts
    // as a point light.
    const GVector nearest{0.0f, 0.0f, std::clamp(q.z, 0.0f, std::max(p.outer, 0.0f))};
    float d;
    const GVector dir = Direction(Sub(nearest, q), d);
    float c = Dot(dir, n);
    // A vertex on the tube itself is lit at least half, whichever way it faces.
    if (d < 0.15f && c <= 0.5f) c = 0.5f;
    c = Wrap(std::max(c, 0.0f), p.wrap);
    if (c <= 0.0f) return 0.0f;
    return Range(c, d, p);
}

float WindowTerm(const GLightParams& p, const GLightFrame& f, const GVector& point, const GVector& normal)
{
    const GVector q = f.ToLight(point);
    const GVector n = FastNormalize(f.ToLightDirection(normal));
    float length;
    const GVector dir = Direction(Mul(q, -1.0f), length);
    float c = Dot(dir, n);
    // Zeroed before the wrap, so a positive wrap can still leave some light here.
    if (c < 0.0f || q.z < 0.0f) c = 0.0f;
    c = Wrap(c, p.wrap);
    if (c <= 0.0f || q.z > p.far) return 0.0f;
    if (q.z > p.near) c *= (p.far - q.z) * p.invRange;
    // The opening widens with the distance from the window and fades out over five widths.
    const float t = p.far != 0.0f ? q.z / p.far : 0.0f;
    const float w = t * p.outer + p.inner;
    const float h = t * p.outerY + p.innerY;
    const float x = std::fabs(q.x), y = std::fabs(q.y);
    // With w = 2, x is at full strength up to 2, at half at 7 and dark beyond 12. Returning here
    // also keeps a zero width from reaching the divisions below.
    if (x > 6.0f * w || y > 6.0f * h) return 0.0f;
    if (x > w) c *= (6.0f * w - x) / (5.0f * w);
    if (y > h) c *= (6.0f * h - y) / (5.0f * h);
    return c;
}

} // namespace

float LightShapeTerm(const GLightParams& p, const GLightFrame& f, const GVector& point, const GVector& normal)
{
    GVector toLight;
    switch (p.Shape()) {
    case kLightPoint: return PointTerm(p, f, point, normal, toLight);
    case kLightDirectional: return Wrap(std::max(Dot(f.axis, normal), 0.0f), p.wrap);
    case kLightSpot: {
        const float c = PointTerm(p, f, point, normal, toLight);
        // 1 - cos of the angle off the beam, which runs along the negative axis. With inner 0.1
        // and outer 0.3, s = 0.2 passes half the light.
        const float s = 1.0f - Dot(toLight, f.axis);
        if (s > p.outer) return 0.0f;
        if (s <= p.inner) return c;
        return c * (p.outer - s) * p.invCone;
    }
    case kLightTube: return TubeTerm(p, f, point, normal);
    case kLightWindow: return WindowTerm(p, f, point, normal);
    default: return 0.0f;
    }
}

uint8_t IntensityByte(float c)
{
    // NaN (a degenerate light) reads as dark.
    if (!(c > 0.0f)) return 0;
    return static_cast<uint8_t>(std::min(c, 1.0f) * 255.0f);
}

// Scans down from 255 and stops at the first black level. For a white light with scale 0.2, byte 3
// gives 0.6 and rounds to 1, but byte 2 gives 0.4 and rounds to 0, so the result is 2. Zero
// intensity returns 255 at once.
int BlackThreshold(const GLightParams& p, float level)
{
    const float scale = std::fabs(p.intensity) * level;
    for (int l = 255; l > 0; --l) {
        const float f = static_cast<float>(l) * (1.0f / 255.0f) * scale;
        bool black = true;
        for (float channel : p.colour) {
            const float b = std::nearbyint(channel * f * 255.0f);
            black = black && b == 0.0f;
        }
        if (black) return l;
    }
    return 0;
}
