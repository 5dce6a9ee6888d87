// The target surface, the clip stack and the 2D transform stack of the GraphicServer.
#include <algorithm>
#include <cmath>

#include "core/GLog.h"
#include "gfx2d/GClipPolygon.h"
#include "gfx2d/GraphicServer.h"

namespace {

void SetIdentity(Matrix44& m)
{
    m.Zero();
    m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
}

} // namespace

// Starts both stacks afresh on a new surface. Level 1 is the base level, below which PopTransform
// does not go. Pending clips are forgotten without being put back into the former surface, so pops
// belong before this call.
void GraphicServer::SetTarget(GSurface* surface)
{
    m_target = surface;
    GTransformLevel& level = m_levels[1];
    SetIdentity(level.matrix);
    std::fill(level.color, level.color + 4, 1.0f);
    level.spacing = 0.0f;
    level.slant = 0.0f;
    // Without a surface the base polygon is a square reaching 10000 units each way, so that
    // drawing through the renderer still has a clip to work with.
    float x0 = -10000.0f, y0 = -10000.0f, x1 = 10000.0f, y1 = 10000.0f;
    if (surface) {
        x0 = static_cast<float>(surface->clip.x0);
        y0 = static_cast<float>(surface->clip.y0);
        x1 = static_cast<float>(surface->clip.x1);
        y1 = static_cast<float>(surface->clip.y1);
    }
    const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    std::copy(&corners[0][0], &corners[0][0] + 8, &m_clipVertices[0][0]);
    level.first = 0;
    level.count = 4;
    m_clipVertexCount = 4;
    m_level = 1;
    m_clipDepth = 0;
    // The renderer may still hold the former matrix, so the next UploadTransform has to send this
    // one.
    m_transformUploaded = false;
}

const float* GraphicServer::ClipPolygon(int* count) const
{
    const GTransformLevel& level = m_levels[m_level];
    if (count) *count = level.count;
    // Points into the shared vertex pool, as x, y pairs in the current level's coordinates. Read
    // it before the next push, pop or SetTarget, which can reuse those entries.
    return m_clipVertices[level.first];
}

// Keeps two clips in step: the target's integer rectangle for software drawing and the level's
// convex polygon for the renderer. The refusals come before any change, so a push that returned 0
// must not be matched by a PopClip.
int GraphicServer::PushClip(const GRect& r, bool intersect)
{
    if (!m_target) {
        // Widgets push their clip every frame: one warning says it, thousands a second would bury
        // the log.
        if (!m_warnedNoClipTarget)
            LogWarning("[GraphicServer] A clip rectangle was pushed without a target surface; ignored");
        m_warnedNoClipTarget = true;
        return 0;
    }
    if (m_clipDepth >= kClipStackDepth) {
        LogWarning("[GraphicServer] The clip stack is full (%d rectangles); the push is ignored", kClipStackDepth);
        return 0;
    }
    GTransformLevel& level = m_levels[m_level];

    // The rectangle's corners cut by the current polygon. An empty polygon stays empty.
    GClipVertex poly[kClipWorkVertices] = {};
    const float corners[4][2] = {{static_cast<float>(r.x0), static_cast<float>(r.y0)},
                                 {static_cast<float>(r.x0), static_cast<float>(r.y1)},
                                 {static_cast<float>(r.x1), static_cast<float>(r.y1)},
                                 {static_cast<float>(r.x1), static_cast<float>(r.y0)}};
    for (int i = 0; i < 4; ++i) {
        poly[i].x = corners[i][0];
        poly[i].y = corners[i][1];
    }
    int n = 0;
    if (level.count >= 3)
        n = ClipConvexPolygon(poly, 4, kClipWorkVertices, &m_clipVertices[level.first], level.count, 0, false);
    if (m_clipVertexCount + n > kClipVertexCapacity) {
        LogWarning("[GraphicServer] The clip polygons need more than %d vertices; the clip push is ignored",
                   kClipVertexCapacity);
        return 0;
    }

    GClipEntry& entry = m_clipStack[m_clipDepth++];
    entry.clip = m_target->clip;
    entry.first = level.first;
    entry.count = level.count;
    GRect clip = r;
    // The flag concerns the software rectangle alone; the polygon is cut by the current one either
    // way. Rectangles that do not meet give an inverted clip, such as x0 = 50 and x1 = 40, which
    // the drawing code treats as empty.
    if (intersect) {
        clip.x0 = std::max(clip.x0, entry.clip.x0);
        clip.y0 = std::max(clip.y0, entry.clip.y0);
        clip.x1 = std::min(clip.x1, entry.clip.x1);
        clip.y1 = std::min(clip.y1, entry.clip.y1);
    }
    m_target->clip = clip;
    // The new polygon goes to the end of the pool and the old one stays where it was for PopClip.
    // From a base of 4 vertices, a rectangle wholly inside gets first = 4 and the pool grows to 8;
    // the pop returns to first = 0 and 4 vertices.
    level.first = m_clipVertexCount;
    level.count = n;
    for (int i = 0; i < n; ++i) {
        m_clipVertices[level.first + i][0] = poly[i].x;
        m_clipVertices[level.first + i][1] = poly[i].y;
    }
    m_clipVertexCount += n;
    return 1;
}

void GraphicServer::PopClip()
{
    if (m_clipDepth == 0) return;
    const GClipEntry& entry = m_clipStack[--m_clipDepth];
    if (m_target) m_target->clip = entry.clip;
    // The saved polygon goes back to the current level, not to a remembered one, so transforms
    // pushed after the clip must be popped before it.
    GTransformLevel& level = m_levels[m_level];
    level.first = entry.first;
    level.count = entry.count;
    m_clipVertexCount = entry.first + entry.count;
}

int GraphicServer::PushTransform(const Matrix44& m)
{
    if (m_level >= kTransformLevels) {
        LogWarning("[GraphicServer] The transform stack is full (%d levels); the push is refused", kTransformLevels);
        return 0;
    }
    const GTransformLevel& current = m_levels[m_level];
    if (m_clipVertexCount + current.count > kClipVertexCapacity) {
        LogWarning("[GraphicServer] The clip polygons need more than %d vertices; the transform push is refused",
                   kClipVertexCapacity);
        return 0;
    }
    GTransformLevel& next = m_levels[m_level + 1];
    // The new level inherits colour, spacing and slant, which the PushRotateScale methods then
    // change in this copy, leaving the level below intact for PopTransform.
    next = current;
    // The clip polygon in the new level's coordinates.
    Matrix44 inverse;
    // m leads from the new level's coordinates to the current ones, so the polygon needs the
    // inverse. After a move by 100 in x, a clip from 0 to 640 becomes -100 to 540.
    inverse.Invert(m);
    next.first = m_clipVertexCount;
    for (int i = 0; i < current.count; ++i) {
        const float x = m_clipVertices[current.first + i][0];
        const float y = m_clipVertices[current.first + i][1];
        m_clipVertices[next.first + i][0] = inverse.m[0] * x + inverse.m[1] * y + inverse.m[3];
        m_clipVertices[next.first + i][1] = inverse.m[4] * x + inverse.m[5] * y + inverse.m[7];
    }
    m_clipVertexCount += current.count;
    next.matrix.Multiply(current.matrix, m);
    ++m_level;
    m_transformUploaded = false;
    return 1;
}

void GraphicServer::BuildRotateScale(Matrix44& out, float x, float y, float angle, float sx, float sy)
{
    const float c = std::cos(angle), s = std::sin(angle);
    // Rotates first, then scales along the outer axes, then moves to (x, y). The angle is in
    // radians; a quarter turn takes the point (1, 0) to (x, y - sy).
    const float m[16] = {sx * c, sx * s, 0, x, -sy * s, sy * c, 0, y, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(m, m + 16, out.m);
}

int GraphicServer::PushRotateScale(float x, float y, float angle, float sx, float sy, float alpha)
{
    Matrix44 m;
    BuildRotateScale(m, x, y, angle, sx, sy);
    if (!PushTransform(m)) return 0;
    m_levels[m_level].color[3] *= alpha;
    return 1;
}

int GraphicServer::PushRotateScaleColor(float x, float y, float angle, float sx, float sy, float red, float green,
                                        float blue, float alpha, float spacing, float slant)
{
    Matrix44 m;
    BuildRotateScale(m, x, y, angle, sx, sy);
    if (!PushTransform(m)) return 0;
    GTransformLevel& level = m_levels[m_level];
    // Colours multiply with the inherited ones, while spacing and slant add up: alpha 0.5 inside a
    // level of 0.5 gives 0.25, and a slant of 2 inside 3 gives 5.
    level.color[0] *= red;
    level.color[1] *= green;
    level.color[2] *= blue;
    level.color[3] *= alpha;
    level.spacing += spacing;
    level.slant += slant;
    return 1;
}

int GraphicServer::PopTransform()
{
    if (m_level <= 1) return 0;
    --m_level;
    m_transformUploaded = false;
    const GTransformLevel& level = m_levels[m_level];
    // Frees the vertices of the popped level. Clips pushed on that level must be popped first, as
    // m_clipDepth is not touched here.
    m_clipVertexCount = level.first + level.count;
    return 1;
}

void GraphicServer::UploadTransform()
{
    // Sends the matrix only after a change of level or target. Outside mode 2 the flag stays
    // unset, so the matrix is still sent once drawing goes through the renderer.
    if (m_drawMode != 2 || m_transformUploaded) return;
    m_transformUploaded = true;
    m_rend->SetWorldMatrix(m_levels[m_level].matrix);
}
