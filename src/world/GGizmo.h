#pragma once
#include <cstdint>

#include "core/GMath.h"

class GRend;

// Debug gizmos of the helper pass: immediate-mode lines in the node's space. A gizmo opens with
// BeginGizmo (the renderer's current matrix stored and selected) and closes with EndGizmo
// (matrix item 1 selected again).
namespace gizmo {

// Colours as the renderer takes them: alpha, red, green, blue from the high byte down.
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kMagenta = 0xFFFF00FFu;
constexpr uint32_t kYellow = 0xFFFFFF00u;

enum Plane { kPlaneYZ, kPlaneXZ, kPlaneXY };

void Begin(GRend& rend);
void End(GRend& rend);
// Corner c of the box lo..hi in the gizmos' numbering: 0 (+,+,+), 1 (-,+,+), 2 (-,-,+),
// 3 (+,-,+), and 4..7 the same four at -z ("+" is hi, "-" is lo).
GVector BoxCorner(const GVector& lo, const GVector& hi, int c);
// The box's 12 edges as lines.
void BoxEdges(GRend& rend, const GVector& lo, const GVector& hi);
// A closed circle about the origin in the plane: a line strip of ten segments, 36 degrees each.
void Circle(GRend& rend, float radius, Plane plane);

} // namespace gizmo
