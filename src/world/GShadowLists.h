#pragma once
#include <array>
#include <vector>

#include "core/GMath.h"

// The shadow triangles of a frame as the receivers append them: world positions, coordinates in
// the shadow image and colours (red, green, blue stay 1; alpha is the shadow's strength). Every
// three vertices form one triangle. The lists never grow past kCapacity; receivers stop once
// more than kFullAfter vertices are held, which leaves room for the most one clipped triangle
// can add (four triangles).
struct GShadowLists {
    static constexpr int kCapacity = 15000;
    static constexpr int kFullAfter = 14988;

    GShadowLists()
        : positions(kCapacity), texCoords(2 * kCapacity), colours(4 * kCapacity, 1.0f)
    {
    }

    bool Full() const { return vertexCount > kFullAfter; }
    int Room() const { return kCapacity - vertexCount; }
    // Appends one vertex; false (nothing appended) when the lists are at their capacity.
    bool Append(const GVector& p, float u, float v, float alpha)
    {
        if (vertexCount >= kCapacity) return false;
        positions[vertexCount] = p;
        texCoords[2 * vertexCount] = u;
        texCoords[2 * vertexCount + 1] = v;
        colours[4 * vertexCount + 3] = alpha;
        ++vertexCount;
        return true;
    }
    float Alpha(int vertex) const { return colours[4 * vertex + 3]; }

    std::vector<GVector> positions;
    std::vector<float> texCoords;   // u, v per vertex
    std::vector<float> colours;     // red, green, blue, alpha per vertex
    int vertexCount = 0;
};
