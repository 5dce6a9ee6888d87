#include "core/GMathUtil.h"

#include <cmath>

#include "core/GPortableMath.h"

uint8_t g_ByteClampTable[kByteClampHigh - kByteClampLow + 1];
float g_ByteToReal[256];

void InitByteTables() {
    for (int i = kByteClampLow; i <= kByteClampHigh; ++i)
        g_ByteClamp[i] = static_cast<uint8_t>(i < 0 ? 0 : (i > 255 ? 255 : i));
    const float k = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i) {
        float v = static_cast<float>(i) * k;
        // The product may land a hair outside 0..1; callers rely on the range.
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        g_ByteToReal[i] = v;
    }
}

int NextRandom(uint32_t* seed) {
    *seed = *seed * 214013u + 2531011u;  // unsigned: wraps modulo 2^32
    return static_cast<int>((*seed >> 16) & 0x7FFFu);
}

namespace {
uint32_t g_randomState = 1;
}

void SeedRandom(uint32_t seed) { g_randomState = seed; }

int Random() { return NextRandom(&g_randomState); }

namespace {

// Appends the n - 1 inner points of the great-circle arc from p to q cut
// into n equal segments (spherical linear interpolation).
void CutArc(GVector*& out, const GVector& p, const GVector& q, int n) {
    if (n < 2) return;
    const float p2 = p.LengthSq();
    if (p2 == 0.0f) {
        for (int k = 1; k < n; ++k) *out++ = p;
        return;
    }
    float c = (p.x * q.x + p.y * q.y + p.z * q.z) / p2;
    if (c < -1.0f) c = -1.0f;
    if (c > 1.0f) c = 1.0f;
    const float theta = PortableAcos(c);
    const float s = PortableSin(theta);
    for (int k = 1; k < n; ++k) {
        const float a = PortableSin(static_cast<float>(n - k) * theta / static_cast<float>(n));
        const float b = PortableSin(static_cast<float>(k) * theta / static_cast<float>(n));
        out->Set((a * p.x + b * q.x) / s, (a * p.y + b * q.y) / s, (a * p.z + b * q.z) / s);
        ++out;
    }
}

}  // namespace

void BuildSphereDirections(GVector* table, int level) {
    if (level < 0) return;
    const int S = level + 1;  // segments per icosahedron edge
    const int L = level;      // new points per edge
    const float pi = 3.14159265358979f;
    const float z0 = std::sqrt(0.2f);
    const float r = 2.0f * std::sqrt(0.2f);

    GVector* out = table;
    // 1. The twelve vertices: top, upper ring, lower ring (turned by 36
    //    degrees), bottom.
    (out++)->Set(0.0f, 0.0f, 1.0f);
    for (int k = 0; k < 5; ++k) {
        const float a = static_cast<float>(k) * 0.4f * pi;
        (out++)->Set(r * PortableCos(a), r * PortableSin(a), z0);
    }
    for (int j = 1; j <= 9; j += 2) {
        const float a = static_cast<float>(j) * 0.2f * pi;
        (out++)->Set(r * PortableCos(a), r * PortableSin(a), -z0);
    }
    (out++)->Set(0.0f, 0.0f, -1.0f);

    // 2. The thirty edges, L points each, from the first vertex to the second.
    int edges[30][2];
    for (int k = 1; k <= 5; ++k) {
        edges[k - 1][0] = 0;
        edges[k - 1][1] = k;
        edges[4 + k][0] = k;
        edges[4 + k][1] = k % 5 + 1;
        edges[9 + k][0] = k;
        edges[9 + k][1] = k + 5;
        edges[14 + k][0] = k;
        edges[14 + k][1] = (k + 3) % 5 + 6;
    }
    for (int k = 6; k <= 10; ++k) {
        edges[14 + k][0] = k;
        edges[14 + k][1] = (k - 5) % 5 + 6;
    }
    for (int k = 0; k < 5; ++k) {
        edges[25 + k][0] = 11;
        edges[25 + k][1] = k + 6;
    }
    for (auto& e : edges) CutArc(out, table[e[0]], table[e[1]], S);

    // 3. The inner points of the twenty faces, row by row away from the
    //    face's apex vertex; row r joins point r of two edges leaving it.
    auto edgePoint = [&](int edge, int j) -> GVector { return table[12 + edge * L + j]; };
    for (int d = 0; d < 5; ++d)
        for (int row = 1; row < L; ++row)
            CutArc(out, edgePoint(d, row), edgePoint((d + 1) % 5, row), row + 1);
    for (int f = 0; f < 5; ++f)
        for (int row = 1; row < L; ++row)
            CutArc(out, edgePoint(15 + f, row), edgePoint(10 + f, row), row + 1);
    for (int g = 0; g < 5; ++g)
        for (int row = 1; row < L; ++row)
            CutArc(out, edgePoint(15 + (g + 1) % 5, L - 1 - row), edgePoint(10 + g, L - 1 - row),
                   row + 1);
    for (int m = 0; m < 5; ++m)
        for (int row = 1; row < L; ++row)
            CutArc(out, edgePoint(25 + (m + 1) % 5, row), edgePoint(25 + m, row), row + 1);

    // 4. Everything onto the unit sphere.
    for (GVector* v = table; v != out; ++v) v->Normalize();
}
