/*
 * Holds the shared base behaviour of the objects that nodes carry, along with box transforms and
 * the decoder for mesh strip data. Objects live by a share count: Release drops a share, and
 * MakeUnique trades one for a private copy before a change. The depth flags depend on a matrix the
 * lighting walk has stored beforehand. The strip decoder checks its whole input first and only
 * then rewrites the patches and fills the output arrays.
 */
#include "world/GObject.h"

#include <algorithm>
#include <cmath>

#include "core/GLog.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GWorldContext.h"

GObject::GObject(GWorldContext* application) : app(application) { box.SetEmpty(); }

// Only the context is taken over. The box starts empty, so a copy needs its bounds set again.
GObject::GObject(const GObject& other) : app(other.app) { box.SetEmpty(); }

GObject::~GObject() = default;

GObject* GObject::Clone() const { return new GObject(*this); }

void GObject::Release()
{
    // The last share deletes the object, so it must come from new, and the caller must not use it
    // afterwards.
    if (--shareCount <= 0) delete this;
}

GObject* GObject::MakeUnique()
{
    // A sole owner gets the same object back. Otherwise the caller's share leaves the original (3
    // becomes 2) and the caller must keep the returned pointer instead.
    if (shareCount <= 1) return this;
    GObject* copy = Clone();
    --shareCount;
    return copy;
}

void GObject::DrawHelper(GView* view, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    rend->SelectMatrix(rend->StoreMatrix());
    // Green and blue are half of 255 rounded to even: 128.
    rend->SetColour(0xFFFF8080u);
    // Six vertices make three separate lines, a cross 0.6 long on each axis through the node's
    // origin.
    rend->Begin(kPrimLines, 6);
    rend->Vertex3f(-0.3f, 0.0f, 0.0f);
    rend->Vertex3f(0.3f, 0.0f, 0.0f);
    rend->Vertex3f(0.0f, -0.3f, 0.0f);
    rend->Vertex3f(0.0f, 0.3f, 0.0f);
    rend->Vertex3f(0.0f, 0.0f, -0.3f);
    rend->Vertex3f(0.0f, 0.0f, 0.3f);
    rend->End();
    rend->SelectMatrix(1);
}

void GObject::UpdateLodFlags(GView* view, GNode* node)
{
    if (!node || !app || !app->rend) return;
    // The sign is turned so that distance ahead of the camera is positive. A depth of 150 sets
    // both flags, 50 only the first.
    const float depth = -app->rend->GetMatrix(node->matrixIndex)->m[11];
    if (depth > 20.0f) node->flags |= kNodeBeyond20;
    if (depth > 100.0f) node->flags |= kNodeBeyond100;
}

void GObject::SetBoxFromPoints(const GVector* points, int count)
{
    // With no points the box stays empty.
    box.SetEmpty();
    for (int i = 0; i < count; ++i) box.Extend(points[i].x, points[i].y, points[i].z);
}

int GObject::BoxWithinSlabs(const float planes[3][4], const GNode* node) const
{
    GVector corners[8];
    for (int c = 0; c < 8; ++c) {
        const GVector p{c & 1 ? box.maximum.x : box.minimum.x, c & 2 ? box.maximum.y : box.minimum.y,
                        c & 4 ? box.maximum.z : box.minimum.z};
        const Matrix33& r = node->world.R;
        corners[c] = {p.x * r.m[0] + p.y * r.m[3] + p.z * r.m[6] + node->world.t.x,
                      p.x * r.m[1] + p.y * r.m[4] + p.z * r.m[7] + node->world.t.y,
                      p.x * r.m[2] + p.y * r.m[5] + p.z * r.m[8] + node->world.t.z};
    }
    // Inside a slab the value runs from 0 up to but not including 1. The box is refused only if
    // all eight corners miss on the same side: values from 0.2 to 1.5 pass, values from 1.0 up do
    // not. A box near an edge of the volume can pass without touching it.
    for (int i = 0; i < 3; ++i) {
        int below = 0, above = 0;
        for (const GVector& c : corners) {
            const float v = planes[i][0] * c.x + planes[i][1] * c.y + planes[i][2] * c.z + planes[i][3];
            if (v < 0.0f) ++below;
            if (v >= 1.0f) ++above;
        }
        if (below == 8 || above == 8) return 0;
    }
    return 1;
}

GVector TransformPoint(const Matrix34& m, const GVector& p)
{
    const float* r = m.R.m;
    return {p.x * r[0] + p.y * r[3] + p.z * r[6] + m.t.x, p.x * r[1] + p.y * r[4] + p.z * r[7] + m.t.y,
            p.x * r[2] + p.y * r[5] + p.z * r[8] + m.t.z};
}

void TransformBox(const Matrix34& m, const GVector& c, const GVector& h, GVector& outCentre, GVector& outHalf)
{
    const float* r = m.R.m;
    outCentre = TransformPoint(m, c);
    // Absolute values add up the reach of each turned axis, giving the upright box that encloses
    // the turned one. A quarter turn about z takes half sizes (2, 1, 1) to (1, 2, 1).
    outHalf = {std::fabs(r[0]) * h.x + std::fabs(r[3]) * h.y + std::fabs(r[6]) * h.z,
               std::fabs(r[1]) * h.x + std::fabs(r[4]) * h.y + std::fabs(r[7]) * h.z,
               std::fabs(r[2]) * h.x + std::fabs(r[5]) * h.y + std::fabs(r[8]) * h.z};
}

int DecodeStrips(uint16_t* patches, int patchCount, const uint16_t* words, int wordCount,
                 std::vector<GStripRecord>& primitives, std::vector<uint16_t>& indices)
{
    if (patchCount < 0 || wordCount < 0 || (patchCount > 0 && !patches) || (wordCount > 0 && !words)) {
        LogWarning("Mesh strips: bad patch or word counts (%d, %d)", patchCount, wordCount);
        return -1;
    }
    // Check the whole stream before anything is written, so a refused one changes nothing.
    long long total = 0;
    for (int k = 0; k < patchCount; ++k) total += patches[6 * k + 1];
    // Each primitive spends two words on its type and count, and the rest are indices: 10 words
    // with 2 primitives leave 6.
    const long long indexCount = wordCount - 2 * total;
    if (indexCount < 0) {
        LogWarning("Mesh strips: %lld primitives do not fit in %d words", total, wordCount);
        return -1;
    }
    long long written = 0, before = 0;
    for (int k = 0; k < patchCount; ++k) {
        // A patch is six words. On entry word 0 is its start in the stream, word 1 its primitive
        // count and word 3 the base added to its indices.
        const uint16_t* patch = patches + 6 * k;
        // The patch keeps its first index and first primitive in 16-bit words.
        if (written > 65535 || before > 65535) {
            LogWarning("Mesh strips: patch %d starts at index %lld, primitive %lld: passes 65535", k, written,
                       before);
            return -1;
        }
        before += patch[1];
        long long r = patch[0];
        for (int j = 0; j < patch[1]; ++j) {
            if (r + 2 > wordCount) {
                LogWarning("Mesh strips: patch %d runs past the %d words", k, wordCount);
                return -1;
            }
            const int n = words[r + 1];
            // The second test matters when patches overlap in the stream: shared words would be
            // counted twice and overrun the index array.
            if (r + 2 + n > wordCount || written + n > indexCount) {
                LogWarning("Mesh strips: a primitive of patch %d runs past the words", k);
                return -1;
            }
            for (int q = 0; q < n; ++q)
                if (words[r + 2 + q] + patch[3] > 65535) {
                    LogWarning("Mesh strips: an index of patch %d passes 65535", k);
                    return -1;
                }
            r += 2 + n;
            written += n;
        }
    }

    primitives.assign(static_cast<size_t>(total), GStripRecord{});
    indices.assign(static_cast<size_t>(indexCount), 0);
    int i = 0, p = 0;
    for (int k = 0; k < patchCount; ++k) {
        uint16_t* patch = patches + 6 * k;
        // The stream start must be read before word 0 is overwritten with the first output index.
        // After this the patches no longer describe the stream, so they cannot be decoded a second
        // time.
        int r = patch[0];
        patch[0] = static_cast<uint16_t>(i);
        patch[4] = static_cast<uint16_t>(p);
        for (int j = 0; j < patch[1]; ++j) {
            GStripRecord& rec = primitives[p];
            rec.type = words[r];
            rec.count = words[r + 1];
            r += 2;
            int lo = 65535, hi = 0;
            for (int q = 0; q < rec.count; ++q) {
                // With base 100, the words 5, 3, 0, 1, 2 give a primitive of type 5 with indices
                // 100, 101, 102, minimum 100 and range 3.
                const int v = words[r++] + patch[3];
                indices[i++] = static_cast<uint16_t>(v);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            rec.minimum = static_cast<uint16_t>(lo);
            rec.range = static_cast<uint16_t>(hi - lo + 1);
            ++p;
        }
    }
    return static_cast<int>(indexCount);
}
