// Tyre tracks: each wheel's strip of point pairs laid just above the ground under the wheel,
// segments that fade in where a mark starts and out where it ends, a per-strip and a global
// limit that recycle the oldest marks, and the per-view distance fade.
#include "world/GTrack.h"

#include <algorithm>
#include <cstring>

#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GOccluderVolume.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/light/GLightMath.h"

using namespace lightmath;

namespace {

// Distances here are compared squared, which saves a square root per test: 2.0 stands for about
// 1.41 m of travel and 5625 for 75 m.
constexpr int kProfileDraw = 19;           // GTrack_Draw
// Has to stay well below GTrackStrip::kMaxPoints, because AppendPoints counts on a full strip
// holding a closed segment to drop. With 84 of 500 points, a full strip has at least six segments,
// so at least five are closed.
constexpr int kMaxSegmentPoints = 84;      // 42 pairs
constexpr float kLift = 0.02f;             // above the ground plane
constexpr float kMoveDistanceSq = 2.0f;    // closer pairs replace the newest one
constexpr float kFadeRangeSq = 5625.0f;    // 75 m
constexpr float kFadeScale = 1.0f / 5625.0f;
// Ten points span nine steps, which is where the 1/9 and the 7281/65536 in FadeSegment come from;
// change them together.
constexpr int kFadeChunk = 10;

// Rounds to the nearest step and clamps, so 0.5 gives 128 and a colour above 1 gives 255 instead
// of wrapping round.
uint8_t ChannelByte(float value)
{
    return static_cast<uint8_t>(std::clamp(static_cast<int>(value * 255.0f + 0.5f), 0, 255));
}

float DistSq(const GVector& a, const GVector& b)
{
    const GVector d = Sub(a, b);
    return Dot(d, d);
}

} // namespace

// Writes both alpha arrays, so callers need not know which colour format the strip uses. The byte
// is truncated, not rounded: 0.5 gives 127.
void GTrackStrip::SetPointAlpha(int point, float a)
{
    alphaFloats[point] = a;
    alphaBytes[point] = static_cast<uint8_t>(std::clamp(static_cast<int>(a * 255.0f), 0, 255));
}

void GTrack::ReadConfig()
{
    // Without a configuration the tracks are on, the same as the default of the setting.
    active = gc ? gc->config.GetInt("tracks", "active", 1) : 1;
}

// Passes a null from the array on as null, which is how AddPoint notices a wheel that has no
// strip.
GTrackStrip* GTrack::Strip(int index)
{
    GTrackStrip** s = strips.At(index);
    return s ? *s : nullptr;
}

void GTrack::LoadTextures(int budget)
{
    TextManager* textures = app ? app->mesh.textures : nullptr;
    GRend* rend = app ? app->rend : nullptr;
    if (textures) textures->BeginRegistration();
    for (int k = 0; k < 2; ++k) {
        GMaterialDesc& d = trackDesc[k];
        d = GMaterialDesc{};
        GMaterialDesc::SetName(d.texture1, "track");
        GMaterialDesc::SetName(d.texture2, "");
        d.textureId1 = textures ? textures->GetTextureId("track", 4, 0) : 0;
        d.textureId2 = 0;
        d.kind = 3;
        trackMaterial[k] = rend ? rend->RegisterMaterial(&d) : -1;
    }
    if (textures) textures->EndRegistration(1);
    // Both passes draw with the first material's texture.
    if (rend) rend->trackTexture = trackDesc[0].textureId1;
    // Indices handed out by AddStrip before this call no longer name their strips, so wheels need
    // new ones afterwards. The counter is zeroed along with the strips because it counts their
    // segments.
    strips.Clear();
    segmentsUsed = 0;
    segmentBudget = budget;
}

int GTrack::AddStrip(int trackKind, float edgeOffset0, float edgeOffset1)
{
    auto* s = new GTrackStrip;
    GRend* rend = app ? app->rend : nullptr;
    // The colour format is read from the renderer once, here. SetColour, FadeSegment and Draw then
    // go by the strip's own flags, so a strip keeps its format for life.
    s->floatColours = rend && rend->UsesFloatColours() ? 1 : 0;
    s->rgbOrder = rend && rend->UsesRgbByteOrder() ? 1 : 0;
    s->trackKind = trackKind;
    s->edgeOffset0 = edgeOffset0;
    s->edgeOffset1 = edgeOffset1;
    return strips.Push(s);
}

// Sets each strip back to having no open segment and no points. The running alpha and colour can
// stay as they are, since AddPoint sets both when it opens the next segment.
void GTrack::Reset()
{
    for (int i = 0; i < strips.Count(); ++i) {
        GTrackStrip& s = **strips.At(i);
        s.ended = 1;
        s.lastPos = {0.0f, 0.0f, 0.0f};
        s.plane = GWheelContact{};
        s.segmentCount = 0;
        s.pointCount = 0;
        s.pairSaved = 0;
    }
    segmentsUsed = 0;
}

// Red goes to byte 0 or 2 and blue to the other one, while green stays at 1. Set s.alpha before
// calling: alphaByte is derived from it here, and AppendPoints writes that byte to the new points.
void GTrack::SetColour(GTrackStrip& s, const float rgb[3])
{
    std::memcpy(s.colour, rgb, sizeof s.colour);
    const int red = s.rgbOrder ? 0 : 2;
    s.packedColour[red] = ChannelByte(rgb[0]);
    s.packedColour[1] = ChannelByte(rgb[1]);
    s.packedColour[2 - red] = ChannelByte(rgb[2]);
    s.packedColour[3] = 255;
    s.alphaByte = std::clamp(static_cast<int>(s.alpha * 255.0f), 0, 255);
}

// Works out how dark the mark is, opens a segment if none is open, then lets AppendPoints lay or
// move a pair. A lifted wheel or too faint a mark closes the segment instead, and the next strong
// enough contact opens a new one.
void GTrack::AddPoint(const GTrackWheel& wheel, int end, GVector contact, const GVector& axle)
{
    if (!active) return;
    GTrackStrip* strip = Strip(wheel.strip);
    if (!strip) {
        LogWarning("Tracks: a wheel names strip %d of %d; no mark is laid", wheel.strip, strips.Count());
        return;
    }
    GTrackStrip& s = *strip;
    if (end) {
        Close(s);
        return;
    }
    const int material = std::clamp(static_cast<int>(wheel.contact.material), 0, GTrackGround::kMaterialCount - 1);
    GTrackGroundValues m;
    if (ground) ground->TrackValues(material, m);
    // With the default ground values a speed of 0.4 gives 0.22, and a speed of 2 gives 1.1, which
    // is held to the limit of 0.5.
    const float intensity = std::clamp(std::min(m.scale * wheel.speed + m.base, m.most), 0.0f, 1.0f);

    // A full segment is closed here and, if the mark is still strong enough, a new one is opened
    // further down in the same call.
    if (GTrackSegment* g = s.Open(); g && g->count >= kMaxSegmentPoints - 1) Close(s);
    if (intensity <= 0.02f) {
        Close(s);
        return;
    }
    if (s.ended) {
        if (s.segmentCount == GTrackStrip::kMaxSegments) RemoveStripSegment(s);
        ++segmentsUsed;
        // The new segment is counted before the budget is checked: with a budget of 100 and 99 in
        // use, the count reaches 100 and one closed segment goes. This may shift the points of
        // this very strip, so segmentCount and pointCount are read only afterwards.
        RemoveGlobalSegment();
        GTrackSegment& g = s.segments[s.segmentCount++];
        g = GTrackSegment{};
        g.box.SetEmpty();
        g.first = s.pointCount;
        s.ended = 0;
        s.alpha = 0.0f;
        SetColour(s, m.colour);
    } else {
        // Moves half way to the new intensity on each contact, which smooths sudden changes. From
        // 0 with a steady 0.4 it runs 0.2, 0.3, 0.35.
        s.alpha = (intensity + s.alpha) * 0.5f;
        const float mixed[3] = {(s.colour[0] + m.colour[0]) * 0.5f, (s.colour[1] + m.colour[1]) * 0.5f,
                                (s.colour[2] + m.colour[2]) * 0.5f};
        SetColour(s, mixed);
    }
    AppendPoints(s, wheel.contact, contact, axle);
}

// Ends the open segment, if there is one. Zero alpha on the last pair makes the mark fade out
// across its last quad. Calling it on a strip already closed does nothing.
void GTrack::Close(GTrackStrip& s)
{
    GTrackSegment* g = s.Open();
    if (!g) return;
    if (g->count < 4) {
        // A single pair is no mark.
        RemoveSegment(s, s.segmentCount - 1);
    } else {
        s.SetPointAlpha(g->first + g->count - 2, 0.0f);
        s.SetPointAlpha(g->first + g->count - 1, 0.0f);
    }
    s.ended = 1;
}

// Needs an open segment, which AddPoint provides. Either adds a pair or moves the newest one to
// the wheel, so the mark reaches the tyre without a new pair for each small movement.
void GTrack::AppendPoints(GTrackStrip& s, const GWheelContact& contact, GVector A, const GVector& D)
{
    // A contact without an index leaves the last known ground plane in use.
    if (contact.contactIndex >= 0) s.plane = contact;
    const int add = !(s.Open()->count >= 2 && DistSq(s.lastPos, A) < kMoveDistanceSq);
    if (add && s.pointCount + 2 > GTrackStrip::kMaxPoints) {
        // A segment holds far fewer points than the strip, so an older one is there to go.
        if (!RemoveStripSegment(s) || s.pointCount + 2 > GTrackStrip::kMaxPoints) return;
    }
    // Taken only now, because dropping an older segment above moves the open one down a place in
    // the array.
    GTrackSegment& g = *s.Open();

    const GVector& n = s.plane.normal;
    // Moves the contact along the normal onto the plane raised by kLift; the normal has to be of
    // unit length. With an upward normal, a plane distance of 3 and a contact at height 3.5, e is
    // 0.48 and the point ends at 3.02.
    const float e = Dot(n, A) - s.plane.planeDistance - kLift;
    A = {A.x - e * n.x, A.y - e * n.y, A.z - e * n.z};

    int i = s.pointCount;
    if (add) {
        if (s.pairSaved) {
            s.pairSaved = 0;
            // The pair that followed the wheel goes back to where it was laid.
            if (g.count >= 2) {
                s.positions[i - 2] = s.savedPair[0];
                s.positions[i - 1] = s.savedPair[1];
            }
        }
        s.lastPos = A;
        g.box.Extend(A.x, A.y, A.z);
    } else {
        // lastPos stays where the pair was laid, so small movements add up until the limit is
        // passed and a new pair is added.
        i -= 2;
        // Saved on the first move only; a later save would keep a position the pair had merely
        // followed the wheel to.
        if (!s.pairSaved) {
            s.savedPair[0] = s.positions[i];
            s.savedPair[1] = s.positions[i + 1];
            s.pairSaved = 1;
        }
    }

    // The edges: across the direction of travel from the pair before, on the same sides of the
    // wheel whichever way it rolls; along the axle where there is no pair before in this segment
    // or the wheel has not moved across the ground.
    GVector P0{A.x + s.edgeOffset0 * D.x, A.y + s.edgeOffset0 * D.y, A.z + s.edgeOffset0 * D.z};
    GVector P1{A.x + s.edgeOffset1 * D.x, A.y + s.edgeOffset1 * D.y, A.z + s.edgeOffset1 * D.z};
    if (i - 2 >= g.first) {
        const GVector& a = s.positions[i - 2];
        const GVector& b = s.positions[i - 1];
        const GVector d{A.x - (a.x + b.x) * 0.5f, A.y - (a.y + b.y) * 0.5f, A.z - (a.z + b.z) * 0.5f};
        GVector w = Cross(d, n);
        const float x = Dot(w, w);
        if (x > 1e-12f) {
            // The quick reciprocal root the marks were tuned with, not an exact one.
            const float y = FastInvSqrt(x);
            w = {w.x * y, w.y * y, w.z * y};
            // Runs from 0 when w points along the axle to 1 when it points against it. With
            // offsets -0.1 and 0.3, a value of 1 gives -0.3 and 0.1 along w, the same ground as
            // before with the two edges exchanged.
            const float across = 0.5f - 0.5f * Dot(w, D);
            const float o0 = s.edgeOffset0 + across * (-s.edgeOffset1 - s.edgeOffset0);
            const float o1 = s.edgeOffset1 + across * (-s.edgeOffset0 - s.edgeOffset1);
            P0 = {A.x + o0 * w.x, A.y + o0 * w.y, A.z + o0 * w.z};
            P1 = {A.x + o1 * w.x, A.y + o1 * w.y, A.z + o1 * w.z};
            if (i - 2 == g.first) {
                // The first pair was laid along the axle before the way of travel was known;
                // laid across it like this one, the ribbon's first quad does not twist when
                // the wheel rolls against its axle's turn.
                const GVector M{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f};
                s.positions[i - 2] = {M.x + o0 * w.x, M.y + o0 * w.y, M.z + o0 * w.z};
                s.positions[i - 1] = {M.x + o1 * w.x, M.y + o1 * w.y, M.z + o1 * w.z};
            }
        }
    }

    s.positions[i] = P0;
    s.positions[i + 1] = P1;
    const float v = static_cast<float>(g.count / 2);
    s.uvs[2 * i] = 0.0f;
    s.uvs[2 * i + 1] = v;
    s.uvs[2 * i + 2] = 1.0f;
    s.uvs[2 * i + 3] = v;
    for (int k = i; k < i + 2; ++k) {
        float* cf = s.colourFloats + 4 * k;
        cf[0] = s.colour[0];
        cf[1] = s.colour[1];
        cf[2] = s.colour[2];
        cf[3] = 1.0f;
        std::memcpy(s.colourBytes + 4 * k, s.packedColour, 4);
        s.alphaFloats[k] = s.alpha;
        s.alphaBytes[k] = static_cast<uint8_t>(s.alphaByte);
    }
    // The mark fades in.
    s.SetPointAlpha(g.first, 0.0f);
    s.SetPointAlpha(g.first + 1, 0.0f);

    g.lastTime = app ? app->SimSeconds() : 0.0f;
    // The counts grow last, since the index and texture coordinate above are worked out from the
    // old ones.
    if (add) {
        g.count += 2;
        s.pointCount += 2;
    }
}

// Keeps the strip's points packed in segment order without gaps. With segments of 10, 6 and 8
// points, removing the first moves 14 points down and the others then start at 0 and 6. Each
// per-point array has to be moved here, or colours and positions drift apart.
void GTrack::RemoveSegment(GTrackStrip& s, int segment)
{
    // A copy, because the loop below overwrites this entry.
    const GTrackSegment g = s.segments[segment];
    if (segment < s.segmentCount - 1) {
        const int from = g.first + g.count;
        const int moved = s.pointCount - from;
        std::memmove(s.positions + g.first, s.positions + from, moved * sizeof(GVector));
        std::memmove(s.uvs + 2 * g.first, s.uvs + 2 * from, 2 * moved * sizeof(float));
        std::memmove(s.colourFloats + 4 * g.first, s.colourFloats + 4 * from, 4 * moved * sizeof(float));
        std::memmove(s.colourBytes + 4 * g.first, s.colourBytes + 4 * from, 4 * moved);
        std::memmove(s.alphaFloats + g.first, s.alphaFloats + from, moved * sizeof(float));
        std::memmove(s.alphaBytes + g.first, s.alphaBytes + from, moved);
        for (int k = segment; k < s.segmentCount - 1; ++k) {
            s.segments[k] = s.segments[k + 1];
            s.segments[k].first -= g.count;
        }
    }
    s.pointCount -= g.count;
    --s.segmentCount;
    --segmentsUsed;
}

// Drops the strip's first segment, its oldest. Returns 0 if there is none or the only one is still
// growing.
int GTrack::RemoveStripSegment(GTrackStrip& s)
{
    if (s.segmentCount == 0 || (s.segmentCount == 1 && !s.ended)) return 0;
    RemoveSegment(s, 0);
    return 1;
}

// Goes through the strips in index order and drops the first segment of the first strip that has a
// closed one. Open segments are passed over, since wheels are still adding to them.
void GTrack::RemoveGlobalSegment()
{
    if (strips.Count() == 0 || segmentsUsed < segmentBudget) return;
    for (int i = 0; i < strips.Count(); ++i) {
        GTrackStrip& s = **strips.At(i);
        const int closed = s.ended ? s.segmentCount : s.segmentCount - 1;
        if (closed > 0) {
            RemoveSegment(s, 0);
            return;
        }
    }
}

// Fade is linear in squared distance: 1 at the camera, 0.75 at 37.5 m, 0 at 75 m. It is measured
// at chunk ends and stepped between them. The result goes to the drawn colours only, so the mark's
// own alpha stays intact for the next view.
int GTrack::FadeSegment(GTrackStrip& s, const GTrackSegment& g, const GVector& camera)
{
    auto fade = [&](int k) { return (kFadeRangeSq - DistSq(s.positions[k], camera)) * kFadeScale; };
    const int end = g.first + g.count;
    float from = fade(g.first);
    if (s.floatColours) {
        float most = 0.0f;
        for (int k0 = g.first; k0 < end; k0 += kFadeChunk) {
            const int last = std::min(k0 + kFadeChunk, end) - 1;
            const float to = fade(last);
            const float step = (to - from) * (1.0f / 9.0f);
            // The running value is clamped only where it is written: clamped as it runs, a
            // mark beyond the fade range that nears the camera along a chunk would climb from
            // 0 and show.
            float v = from;
            for (int k = k0; k <= last; ++k) {
                const float f = std::clamp(v, 0.0f, 1.0f);
                most = std::max(most, f);
                s.colourFloats[4 * k + 3] = f * s.alphaFloats[k];
                v += step;
            }
            from = to;
        }
        return most >= 0.005f;
    }
    int most = 0;
    for (int k0 = g.first; k0 < end; k0 += kFadeChunk) {
        const int last = std::min(k0 + kFadeChunk, end) - 1;
        const float to = fade(last);
        // The lower limit is -1, not 0, so a chunk that starts beyond the range stays dark until
        // the value rises above zero.
        int a = static_cast<int>(std::clamp(from, -1.0f, 1.0f) * 256.0f);
        const int b = static_cast<int>(std::clamp(to, -1.0f, 1.0f) * 256.0f);
        // Divides by nine in fixed point, rounding down. From 256 to 0 the step is -29, so the
        // ninth step reaches -5, which the clamp below turns into 0.
        const int step = ((b - a) * 7281) >> 16;
        for (int k = k0; k <= last; ++k) {
            const int f = std::clamp(a, 0, 255);
            most = std::max(most, f);
            s.colourBytes[4 * k + 3] = static_cast<uint8_t>((s.alphaBytes[k] * f) >> 8);
            a += step;
        }
        from = to;
    }
    return most >= 1;
}

// The first pass settles the state and fade of each segment; the second queues what is left.
void GTrack::Draw(GView* view)
{
    CProfileScope profile(kProfileDraw);
    GRend* rend = app ? app->rend : nullptr;
    if (!active || !view || !rend) return;
    const GVector camera = view->pose.t;
    const int volumes = std::min<int>(app->activeOccluderCount, static_cast<int>(app->occluderVolumes.size()));
    for (int i = 0; i < strips.Count(); ++i) {
        GTrackStrip& s = **strips.At(i);
        for (int j = 0; j < s.segmentCount; ++j) {
            GTrackSegment& g = s.segments[j];
            g.state = view->TestBox(g.box);
            // The larger state wins, so an occluder can only make a segment less visible, and the
            // search ends once it is hidden. Fading is then skipped for hidden segments.
            for (int v = 0; v < volumes && g.state != 2; ++v)
                if (app->occluderVolumes[v]) g.state = std::max(g.state, app->occluderVolumes[v]->TestBox(g.box));
            if (g.state != 2 && g.count > 0 && !FadeSegment(s, g, camera)) g.state = 2;
        }
    }
    for (int i = 0; i < strips.Count(); ++i) {
        GTrackStrip& s = **strips.At(i);
        for (int j = 0; j < s.segmentCount; ++j) {
            const GTrackSegment& g = s.segments[j];
            if (g.state == 2 || g.count == 0) continue;
            // Float colours travel through the same byte pointer; floatColours, taken from the
            // renderer, tells which kind it is.
            const uint8_t* colours = s.floatColours
                                         ? reinterpret_cast<const uint8_t*>(s.colourFloats + 4 * g.first)
                                         : s.colourBytes + 4 * g.first;
            rend->QueueTrackStrip(s.trackKind, s.positions + g.first, s.uvs + 2 * g.first, colours, g.count,
                                  g.state);
        }
    }
}
