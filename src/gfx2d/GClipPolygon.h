#pragma once

// A vertex being clipped: its position and up to four values interpolated along with it
// (texture coordinates, or the four bytes of a colour).
struct GClipVertex {
    float x, y;
    float a[4];
};

// Room for any polygon the GraphicServer clips: a convex polygon gains at most one vertex per
// clip edge, and clip polygons have at most the 400 vertices of the shared buffer.
constexpr int kClipWorkVertices = 400 + 8;

// Cuts the convex polygon poly[0..count) by every edge of the convex clip polygon clip (clipCount
// points x, y), edge k running from point k - 1 (the last for k = 0) to point k. A point is
// inside an edge from P to Q when a x + b y - w <= 0 with a = P.y - Q.y, b = Q.x - P.x,
// w = a P.x + b P.y + 0.01. `attributes` values of each vertex are interpolated at crossings;
// with `truncate` they are truncated toward zero and limited to 0..255 there (colour bytes).
// Returns the new count, 0 when nothing is inside; the polygon never grows past `capacity`.
int ClipConvexPolygon(GClipVertex* poly, int count, int capacity, const float (*clip)[2], int clipCount,
                      int attributes, bool truncate);

// The side of a point for the clip edge from (px, py) to (qx, qy): 0 or less is inside.
inline float ClipEdgeSide(float px, float py, float qx, float qy, float x, float y)
{
    const float a = py - qy;
    const float b = qx - px;
    const float w = a * px + b * py + 0.01f;
    return a * x + b * y - w;
}
