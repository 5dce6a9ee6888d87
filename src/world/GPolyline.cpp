/*
 * Keeps a bounded trail of points, oldest first, and draws it in the helper pass as one line strip
 * through the renderer.
 */
#include "world/GPolyline.h"

#include "render/GRend.h"
#include "world/GWorldContext.h"

GPolyline::GPolyline(GWorldContext* application) : GObject(application)
{
    box.SetEmpty();
    lineColour.Set(255, 255, 255);
}

GObject* GPolyline::Clone() const
{
    auto* copy = new GPolyline(app);
    copy->highlight = highlight;
    copy->lineColour = lineColour;
    // Assigning alone would drop the spare capacity that AddPoint builds up in steps of ten.
    copy->points.reserve(points.capacity());
    copy->points = points;
    // A copy placed in the world is never culled away by an empty box.
    copy->box.minimum.Set(-10000.0f, -10000.0f, -10000.0f);
    copy->box.maximum.Set(10000.0f, 10000.0f, 10000.0f);
    return copy;
}

void GPolyline::AddPoint(const GVector& p)
{
    if (points.size() >= static_cast<size_t>(kMaxPoints)) points.erase(points.begin());
    if (points.size() == points.capacity()) points.reserve(points.capacity() + 10);
    points.push_back(p);
}

void GPolyline::Clear()
{
    // clear() would keep the allocation; swapping with an empty temporary releases it.
    std::vector<GVector>().swap(points);
}

void GPolyline::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    // One point makes no line, so a strip needs at least two.
    if (!rend || points.size() < 2) return;
    rend->SelectMatrix(rend->StoreMatrix());
    rend->SetColour(highlight ? 0xFF0000FFu : 0xFFFFFFFFu);
    rend->Begin(kPrimLineStrip, static_cast<int>(points.size()));
    for (const GVector& p : points) rend->Vertex3f(p.x, p.y, p.z);
    rend->End();
}
