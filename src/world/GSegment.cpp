#include "world/GSegment.h"

#include <cmath>

// Every moving stone updates its segment each frame: the values stay in locals rather than
// being stored and read back through the members, with the arithmetic of the plain formulas.
void GSegment::Update()
{
    const float dx = end.x - start.x, dy = end.y - start.y, dz = end.z - start.z;
    length = std::sqrt(dx * dx + dy * dy + dz * dz);
    float ux = 0.0f, uy = 0.0f, uz = 0.0f;
    if (length > 0.0f) {
        const float s = 1.0f / length;
        ux = dx * s;
        uy = dy * s;
        uz = dz * s;
    }
    direction.Set(ux, uy, uz);
    inverse.Set(ux != 0.0f ? 1.0f / ux : 0.0f, uy != 0.0f ? 1.0f / uy : 0.0f, uz != 0.0f ? 1.0f / uz : 0.0f);
    startProjection = ux * start.x + uy * start.y + uz * start.z;
    endProjection = ux * end.x + uy * end.y + uz * end.z;
}
