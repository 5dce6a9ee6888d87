/*
 * Draws a box centred on the local origin, either as white edges or as six faces in differing
 * colours. The half sizes serve both as the drawn shape and as the object's bounding box.
 * GMissingObject reuses this box and adds a name and a placement, which its Clone carries over.
 */
#include "world/GHelperBox.h"

#include <utility>

#include "core/GMathUtil.h"
#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GWorldContext.h"

GHelperBox::GHelperBox(GWorldContext* application, float hx, float hy, float hz, int wireBox, float red,
                       float green, float blue)
    : GObject(application), half{hx, hy, hz}, wire(wireBox), colour{red, green, blue}
{
    if (app && app->rend && !app->rend->UsesFloatColours()) std::swap(colour[0], colour[2]);
    box.minimum = {-hx, -hy, -hz};
    box.maximum = {hx, hy, hz};
}

// The colour is copied as stored. The other constructor has already swapped red and blue where the
// renderer needs it, and a second swap would undo that.
GHelperBox::GHelperBox(const GHelperBox& other)
    : GObject(other), half(other.half), wire(other.wire), colour{other.colour[0], other.colour[1], other.colour[2]}
{
    box = other.box;
}

GObject* GHelperBox::Clone() const { return new GHelperBox(*this); }

void GHelperBox::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    const GVector lo{-half.x, -half.y, -half.z};
    gizmo::Begin(*rend);
    if (wire) {
        rend->SetColour(gizmo::kWhite);
        gizmo::BoxEdges(*rend, lo, half);
    } else {
        // Corner numbers as BoxCorner defines them. Each face runs counter-clockwise seen from
        // outside; the bottom one is listed backwards because both rings are numbered in the same
        // direction.
        static const int kFaces[6][4] = {{0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4},
                                         {3, 2, 6, 7}, {2, 1, 5, 6}, {1, 0, 4, 5}};
        // Restarting from the same seed on each call keeps the face colours steady from frame to
        // frame.
        uint32_t seed = 10;
        for (const auto& face : kFaces) {
            const int b = NextRandom(&seed), g = NextRandom(&seed), r = NextRandom(&seed);
            rend->SetColour(0xFF000000u | static_cast<uint32_t>(r & 0xFF) << 16 | static_cast<uint32_t>(g & 0xFF) << 8 |
                            static_cast<uint32_t>(b & 0xFF));
            rend->Begin(kPrimQuads, 4);
            for (int c : face) {
                const GVector p = gizmo::BoxCorner(lo, half, c);
                rend->Vertex3f(p.x, p.y, p.z);
            }
            rend->End();
        }
    }
    gizmo::End(*rend);
}

// Starts from a fresh object rather than a copy, so only the fields listed here carry over; a new
// field has to be added to the list.
GObject* GMissingObject::Clone() const
{
    auto* copy = new GMissingObject(app);
    copy->half = half;
    copy->wire = wire;
    for (int i = 0; i < 3; ++i) copy->colour[i] = colour[i];
    copy->box = box;
    copy->name = name;
    copy->placement = placement;
    return copy;
}

void GMissingObject::SetNameAndPlacement(const char* missing, const Matrix34& m)
{
    name = missing ? missing : "";
    placement = m;
}
