/*
 * Turns placed quads and boxes into the volumes that hide things from a camera. Load fills corners
 * and planes from a library record, Place recomputes them in world space and links the occluder
 * into the context's list, and a build call then makes planes through the eye and the outline
 * edges. A built volume holds for that eye position only, so it must be rebuilt when the camera or
 * the placement changes. The lists run through pointers inside the occluders, which is why the
 * destructors unlink them and also drop their volumes from the gathered list.
 */
#include "world/GOccluders.h"

#include <cmath>
#include <cstddef>
#include <cstring>

#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

const int kBoxFaceCorners[6][4] = {{3, 7, 4, 0}, {2, 1, 5, 6}, {0, 4, 5, 1},
                                   {2, 6, 7, 3}, {0, 1, 2, 3}, {6, 5, 4, 7}};

namespace {

constexpr uint32_t kOutlineGreen = 0xFF33FF33u;

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
GVector Sub(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Neg(const GVector& a) { return {-a.x, -a.y, -a.z}; }
GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

GVector ReadVector(const GObjectRecord& r, size_t offset)
{
    return {r.F32(offset), r.F32(offset + 4), r.F32(offset + 8)};
}

// The plane through three corners in outline order, normalised exactly (a zero normal stays).
GVector CornerNormal(const GVector& a, const GVector& b, const GVector& c)
{
    GVector n = Cross(Sub(b, a), Sub(c, b));
    const float length = std::sqrt(n.LengthSq());
    if (length != 0.0f) n = {n.x / length, n.y / length, n.z / length};
    return n;
}

// The per-frame edge planes are normalised by an estimate of 1/sqrt refined once; a zero vector
// (the camera on the edge's line) stays zero.
GVector FastNormalize(const GVector& v)
{
    const float x = v.LengthSq();
    if (!(x > 0.0f)) return v;
    uint32_t b;
    std::memcpy(&b, &x, sizeof b);
    // Halving the negated bit pattern halves the exponent, which gives a first guess at 1/sqrt(x).
    // For x = 2 the guess is 0.75 and the refinement gives about 0.706, against the exact 0.7071.
    const uint32_t estimate = (0xBE800000u - b) >> 1;
    float y;
    std::memcpy(&y, &estimate, sizeof y);
    y = y * (1.47f - 0.47f * x * y * y);
    return {v.x * y, v.y * y, v.z * y};
}

// The plane through the camera and the edge from `from` to `to`, facing the side the edge's
// winding makes inward.
void EdgePlane(GOccluderVolume& v, int plane, const GVector& eye, const GVector& from, const GVector& to)
{
    const GVector n = FastNormalize(Cross(Sub(eye, to), Sub(to, from)));
    // The distance uses the same slightly inexact normal, so the plane still passes through the
    // eye. A zero normal gives distance 0, and then neither TestSphere nor TestBoxMasked can
    // answer wholly hidden.
    v.SetPlane(plane, n, Dot(n, eye));
}

template <typename T>
void UnlinkFrom(T*& head, T* item, T* T::*next)
{
    // Walking the address of each link lets the head be replaced like any other entry. The item's
    // own link is cleared even when it was not found in this list.
    for (T** link = &head; *link; link = &((*link)->*next))
        if (*link == item) {
            *link = item->*next;
            break;
        }
    item->*next = nullptr;
}

// A destroyed occluder's volumes leave the gathered list, so no walk reads them before the next
// gathering.
void ForgetVolume(GWorldContext* app, const GOccluderVolume* volume)
{
    if (!app) return;
    auto& list = app->occluderVolumes;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == volume) {
            // Entries below the count are the active ones. Erasing index 1 of 3 active entries
            // moves the third down to index 1, so a count of 2 still covers the survivors.
            if (static_cast<int>(i) < app->activeOccluderCount) --app->activeOccluderCount;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

template <typename T>
bool Listed(const T* head, const T* item, T* T::*next)
{
    for (const T* o = head; o; o = o->*next)
        if (o == item) return true;
    return false;
}

} // namespace

// ---- GQuadOccluder ----

GQuadOccluder::~GQuadOccluder()
{
    Unlink();
    ForgetVolume(app, &volume);
    // RemoveHole resets the owner pointers on both sides, so neither the owner nor the holes keep
    // a pointer to this object. The holes themselves are not deleted.
    if (owner) owner->RemoveHole(this);
    while (firstHoleOccluder) RemoveHole(firstHoleOccluder);
}

GObject* GQuadOccluder::Clone() const
{
    // The copy is in no list and has no owner or holes; it joins the context's list only when
    // Place is called on it.
    auto* copy = new GQuadOccluder(app);
    copy->box = box;
    copy->reserved = reserved;
    std::memcpy(copy->worldCorners, worldCorners, sizeof worldCorners);
    std::memcpy(copy->localCorners, localCorners, sizeof localCorners);
    copy->planeNormal = planeNormal;
    copy->planeDistance = planeDistance;
    return copy;
}

int GQuadOccluder::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize);
    // A failed read returns before any field changes. The layout is one word, four world corners
    // from 4, four local corners from 52, the normal at 100 and the distance at 112.
    if (!record.Read(stream, "Quad occluder")) return 0;
    reserved = record.U32(0);
    for (int i = 0; i < 4; ++i) {
        worldCorners[i] = ReadVector(record, 4 + 12 * i);
        localCorners[i] = ReadVector(record, 52 + 12 * i);
    }
    planeNormal = ReadVector(record, 100);
    planeDistance = record.F32(112);
    SetBoxFromPoints(localCorners, 4);
    return 1;
}

void GQuadOccluder::Place(const Matrix34& placement)
{
    if (app) {
        // Linking an occluder that is already in the list would make the chain loop or lose
        // entries, so it leaves first. Without a context the geometry is still updated.
        Unlink();
        nextQuad = app->quadOccluders;
        app->quadOccluders = this;
    }
    for (int i = 0; i < 4; ++i) {
        worldCorners[i] = TransformPoint(placement, localCorners[i]);
        volume.corners[i] = worldCorners[i];
    }
    // Only the first three corners set the plane, so the fourth is expected to lie in it.
    planeNormal = CornerNormal(worldCorners[0], worldCorners[1], worldCorners[2]);
    planeDistance = Dot(planeNormal, worldCorners[0]);
}

bool GQuadOccluder::IsLinked() const
{
    return app && Listed(static_cast<const GQuadOccluder*>(app->quadOccluders), this, &GQuadOccluder::nextQuad);
}

void GQuadOccluder::Unlink()
{
    if (app) UnlinkFrom(app->quadOccluders, this, &GQuadOccluder::nextQuad);
}

void GQuadOccluder::AddHole(GPlaceable* hole)
{
    // A placeable of another kind, or null, is ignored.
    if (auto* quad = dynamic_cast<GQuadOccluder*>(hole)) AddHole(quad);
}

void GQuadOccluder::AddHole(GQuadOccluder* hole)
{
    if (!hole || hole == this || Listed(firstHoleOccluder, hole, &GQuadOccluder::nextHoleOccluder)) return;
    // A hole belongs to one owner: it leaves the old one's lists first, so no list forms a cycle.
    if (hole->owner) hole->owner->RemoveHole(hole);
    // Both lists are pushed at the head, so the occluders and their volumes stay in the same
    // order.
    hole->nextHoleOccluder = firstHoleOccluder;
    firstHoleOccluder = hole;
    hole->volume.nextHole = volume.firstHole;
    volume.firstHole = &hole->volume;
    hole->owner = this;
}

void GQuadOccluder::RemoveHole(GQuadOccluder* hole)
{
    // The membership check must come first: UnlinkFrom clears the hole's link even when it finds
    // nothing, which would cut the list of another owner at that point.
    if (!hole || !Listed(firstHoleOccluder, hole, &GQuadOccluder::nextHoleOccluder)) return;
    UnlinkFrom(firstHoleOccluder, hole, &GQuadOccluder::nextHoleOccluder);
    UnlinkFrom(volume.firstHole, &hole->volume, &GOccluderVolume::nextHole);
    hole->owner = nullptr;
}

int GQuadOccluder::BuildVolume(const GVector& eye)
{
    volume.active = 1;
    // Plane 0 must face away from the eye. With normal (0, 0, 1) and distance 5, an eye at z = 0
    // keeps the plane and hides z >= 5; an eye at z = 9 flips it and hides z <= 5.
    const bool behind = Dot(planeNormal, eye) < planeDistance;
    if (behind)
        volume.SetPlane(0, planeNormal, planeDistance);
    else
        volume.SetPlane(0, Neg(planeNormal), -planeDistance);
    // Seen from behind, the outline runs the other way round, so the edges are reversed.
    for (int i = 0; i < 4; ++i) {
        // (i + 3) & 3 is the corner before i, wrapping from 0 to 3, so planes 1 and 3 belong to
        // opposite edges, as do 2 and 4.
        const GVector& previous = worldCorners[(i + 3) & 3];
        const GVector& corner = worldCorners[i];
        if (behind)
            EdgePlane(volume, i + 1, eye, corner, previous);
        else
            EdgePlane(volume, i + 1, eye, previous, corner);
    }
    const GVector* n = volume.normals;
    // For opposite edge planes that open at an angle t this is about 2 + cos t: near 3 for a
    // sliver, 2 at 90 degrees, towards 1 for a very wide view. Taking the larger value ranks the
    // quad by its narrower direction, and a low value sorts first.
    volume.rankMetric = std::fmax(2.0f - Dot(n[1], n[3]), 2.0f - Dot(n[2], n[4]));
    volume.planeCount = 5;
    volume.edgeCount = 4;
    // The holes' edge planes pass through the eye too, so they are rebuilt with it; this also
    // makes them active for the tests.
    for (GQuadOccluder* h = firstHoleOccluder; h; h = h->nextHoleOccluder) h->BuildVolume(eye);
    return 1;
}

void GQuadOccluder::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kWhite);
    for (int winding = 0; winding < 2; ++winding) {
        rend->Begin(kPrimLineLoop, 4);
        for (int i = 0; i < 4; ++i) {
            const GVector& c = localCorners[winding ? 3 - i : i];
            rend->Vertex3f(c.x, c.y, c.z);
        }
        rend->End();
    }
    gizmo::End(*rend);
}

// ---- GBoxOccluder ----

GBoxOccluder::~GBoxOccluder()
{
    Unlink();
    // All three volumes are looked up, and one that was never gathered is simply not found.
    for (const GOccluderVolume& v : volumes) ForgetVolume(app, &v);
}

GObject* GBoxOccluder::Clone() const
{
    auto* copy = new GBoxOccluder(app);
    copy->box = box;
    std::memcpy(copy->worldCorners, worldCorners, sizeof worldCorners);
    std::memcpy(copy->localCorners, localCorners, sizeof localCorners);
    std::memcpy(copy->axes, axes, sizeof axes);
    std::memcpy(copy->faceDistances, faceDistances, sizeof faceDistances);
    return copy;
}

int GBoxOccluder::Load(GStream& stream)
{
    GObjectRecord record(kRecordSize);
    if (!record.Read(stream, "Box occluder")) return 0;
    // World corners start at 0, local corners at 96, the three axes at 192 and the six distances
    // at 228.
    for (int i = 0; i < 8; ++i) {
        worldCorners[i] = ReadVector(record, 12 * i);
        localCorners[i] = ReadVector(record, 96 + 12 * i);
    }
    for (int k = 0; k < 3; ++k) axes[k] = ReadVector(record, 192 + 12 * k);
    for (int f = 0; f < 6; ++f) faceDistances[f] = record.F32(228 + 4 * f);
    SetBoxFromPoints(localCorners, 8);
    return 1;
}

void GBoxOccluder::Place(const Matrix34& placement)
{
    if (app) {
        Unlink();
        nextBox = app->boxOccluders;
        app->boxOccluders = this;
    }
    for (int i = 0; i < 8; ++i) worldCorners[i] = TransformPoint(placement, localCorners[i]);
    for (int f = 0; f < 6; ++f) {
        const int* c = kBoxFaceCorners[f];
        const GVector n = CornerNormal(worldCorners[c[0]], worldCorners[c[1]], worldCorners[c[2]]);
        // Only even faces store their normal. The odd face's distance is taken with its own
        // normal, which BuildVolumes replaces by the negated axis, so opposite faces must be
        // parallel.
        if ((f & 1) == 0) axes[f / 2] = n;
        faceDistances[f] = Dot(n, worldCorners[c[0]]);
    }
}

bool GBoxOccluder::IsLinked() const
{
    return app && Listed(static_cast<const GBoxOccluder*>(app->boxOccluders), this, &GBoxOccluder::nextBox);
}

void GBoxOccluder::Unlink()
{
    if (app) UnlinkFrom(app->boxOccluders, this, &GBoxOccluder::nextBox);
}

int GBoxOccluder::BuildVolumes(const GVector& eye)
{
    // Cleared first, so an eye inside the box leaves 0 and DrawHelper skips the outline of an
    // earlier build.
    volumeCount = 0;
    std::memset(visibleFaces, 0, sizeof visibleFaces);
    int faces[3];
    int faceCount = 0;
    for (int k = 0; k < 3; ++k) {
        const float s = Dot(axes[k], eye);
        int f = -1;
        // Normals point inward, so a value below the distance means the eye is outside that face.
        // For a box from 0 to 10 along the axis the distances are 0 and -10: an eye at -5 sees
        // face 2k, one at 12 sees 2k + 1 (-12 < -10), and one at 5 sees neither.
        if (s < faceDistances[2 * k])
            f = 2 * k;
        else if (-s < faceDistances[2 * k + 1])
            f = 2 * k + 1;
        if (f >= 0) {
            visibleFaces[f] = 1;
            faces[faceCount++] = f;
        }
    }
    if (faceCount == 0) return 0;

    // The silhouette: the edges of the visible faces that no other visible face shares. The faces
    // wind consistently, so a shared edge runs both ways and the rest chain into the outline.
    int from[12], to[12];
    // Three faces give at most 12 edges. One face keeps 4, while two or three adjacent faces keep
    // 6, so faces and outline together need at most 9 planes, just kMaxPlanes.
    int edgeCount = 0;
    for (int i = 0; i < faceCount; ++i)
        for (int j = 0; j < 4; ++j) {
            const int a = kBoxFaceCorners[faces[i]][j], b = kBoxFaceCorners[faces[i]][(j + 1) & 3];
            bool shared = false;
            for (int o = 0; o < faceCount && !shared; ++o)
                for (int q = 0; q < 4 && o != i; ++q)
                    if (kBoxFaceCorners[faces[o]][q] == b && kBoxFaceCorners[faces[o]][(q + 1) & 3] == a) shared = true;
            if (!shared) {
                from[edgeCount] = a;
                to[edgeCount] = b;
                ++edgeCount;
            }
        }
    GOccluderVolume& v = volumes[0];
    int outline[6];
    int outlineCount = 0;
    // Follows each edge to the one starting where it ends until the start returns. Faces 0 and 2
    // share the edge 0-4, and the rest chain as 3, 7, 4, 5, 1, 0.
    for (int corner = from[0]; outlineCount < 6;) {
        outline[outlineCount++] = corner;
        int next = -1;
        for (int e = 0; e < edgeCount; ++e)
            if (from[e] == corner) next = to[e];
        if (next < 0 || next == from[0]) break;
        corner = next;
    }
    for (int i = 0; i < outlineCount; ++i) v.corners[i] = worldCorners[outline[i]];

    for (int i = 0; i < faceCount; ++i) {
        const int f = faces[i];
        const GVector& axis = axes[f / 2];
        v.SetPlane(i, (f & 1) ? Neg(axis) : axis, faceDistances[f]);
    }
    // The outline runs the faces' winding seen from outside, against the face normals (which
    // point into the box): its edges are taken backwards, as a quad's seen from behind.
    for (int j = 0; j < outlineCount; ++j)
        EdgePlane(v, faceCount + j, eye, v.corners[j], v.corners[(j + outlineCount - 1) % outlineCount]);
    v.planeCount = faceCount + outlineCount;
    v.edgeCount = outlineCount;

    const GVector* edge = v.normals + faceCount;
    // Edges h apart in the outline are opposite each other, as in a quad's rank metric.
    const int h = outlineCount / 2;
    float d[3];
    for (int j = 0; j < h; ++j) d[j] = 2.0f - Dot(edge[j], edge[j + h]);
    // With six edges the largest of the three values is left out and the other two are multiplied:
    // 2.6, 2.9 and 2.4 give 2.6 x 2.4 = 6.24. With four edges d[2] is never set, so this case must
    // come first.
    if (h == 2)
        v.rankMetric = d[0] * d[1];
    else if (d[0] > d[1] && d[0] > d[2])
        v.rankMetric = d[1] * d[2];
    else if (d[1] > d[2] && d[0] <= d[1])
        v.rankMetric = d[0] * d[2];
    else
        v.rankMetric = d[0] * d[1];
    v.active = 1;
    volumeCount = 1;
    return volumeCount;
}

void GBoxOccluder::DrawHelper(GView*, GNode*)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kWhite);
    for (const auto& face : kBoxFaceCorners) {
        rend->Begin(kPrimLineLoop, 4);
        for (int c : face) rend->Vertex3f(localCorners[c].x, localCorners[c].y, localCorners[c].z);
        rend->End();
    }
    gizmo::End(*rend);
    // The outline belongs to the eye of the latest BuildVolumes call, and volumes[0] holds one
    // only while volumeCount is not 0.
    if (volumeCount == 0) return;
    const GOccluderVolume& v = volumes[0];
    rend->SetColour(kOutlineGreen);
    rend->Begin(kPrimLineLoop, v.edgeCount);
    for (int i = 0; i < v.edgeCount; ++i) rend->Vertex3f(v.corners[i].x, v.corners[i].y, v.corners[i].z);
    rend->End();
}
