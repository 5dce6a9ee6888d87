#include "world/GSegment.h"

#include <cmath>

void GSegment::Update()
{
    GVector d;
    d.Sub(end, start);
    length = std::sqrt(d.LengthSq());
    if (length > 0.0f)
        direction.Scale(d, 1.0f / length);
    else
        direction.Set(0.0f, 0.0f, 0.0f);
    const float* dc = &direction.x;
    float* ic = &inverse.x;
    for (int i = 0; i < 3; ++i) ic[i] = dc[i] != 0.0f ? 1.0f / dc[i] : 0.0f;
    startProjection = direction.x * start.x + direction.y * start.y + direction.z * start.z;
    endProjection = direction.x * end.x + direction.y * end.y + direction.z * end.z;
}

GVector GSegment::Nearest(const GVector& p) const
{
    const float proj = direction.x * p.x + direction.y * p.y + direction.z * p.z;
    if (proj < startProjection) return start;
    if (proj > endProjection) return end;
    const float t = proj - startProjection;
    return {start.x + t * direction.x, start.y + t * direction.y, start.z + t * direction.z};
}
