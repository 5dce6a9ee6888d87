/*
 * Draws the rows of a run-length pixmap straight onto a target surface. An entry point picks the
 * pixel policy from the job's target depth, a blitter template works out its step sizes from the
 * pixmap's flags, and the shared row walker clips the runs to the visible columns and hands what
 * is left to the blitter's lambda. Everything a call needs travels in the job, so calls share no
 * state here. False means a damaged row ended the drawing; a job that does not suit the target
 * returns true with nothing drawn.
 */
#include "gfx2d/GRleBlitters.h"

#include <algorithm>
#include <cstring>

#include "gfx2d/GPixelOps.h"
#include "gfx2d/GPixmap.h"
#include "gfx2d/GSetFile.h"

using namespace gpix;

namespace {

// Walks the visible runs: visit(run, first pixel of the run that is visible, visible pixels,
// target pixel, depth pixel or null) for every run that is not a skip. Runs past the visible
// columns are not read.
template <int kBytes, class Visit>
bool WalkVisibleRuns(const GRleJob& j, Visit&& visit)
{
    const GPixmapRecord& rec = *j.record;
    const GPixmapHeader& h = rec.header;
    for (int r = j.topSkip; r < j.rowsEnd; ++r) {
        // r counts pixmap rows while the target already points at the first visible one, so
        // topSkip is taken off: with topSkip 3, row 3 lands at offset 0 and row 5 two pitches
        // further.
        uint8_t* rowTarget = j.target + (r - j.topSkip) * j.targetPitch;
        uint8_t* rowDepth = j.depth ? j.depth + (r - j.topSkip) * j.depthPitch : nullptr;
        const uint8_t* bytes;
        size_t count;
        if (!GPixmap::RowBytesChecked(rec.bytes, rec.size, h, r, bytes, count)) return false;
        int x = 0;
        const int result = GPixmap::WalkRow(h.flags, bytes, count, h.width, [&](const GRun& run) {
            // a and b bound the visible part in pixmap columns. A run of 10 starting at x = 5,
            // with leftSkip 8 and columnsEnd 12, gives a = 8 and b = 12: the visitor starts 3
            // pixels into the run, draws 4, and writes from target column 0.
            const int a = std::max(x, j.leftSkip);
            const int b = std::min(x + run.count, j.columnsEnd);
            if (a < b && run.kind != GRun::Skip)
                visit(run, a - x, b - a, rowTarget + (a - j.leftSkip) * kBytes,
                      rowDepth ? rowDepth + (a - j.leftSkip) * 2 : nullptr);
            // Skips and clipped runs move x too, because the place of every later run depends on
            // it. Returning false ends the row at the right edge.
            x += run.count;
            return x < j.columnsEnd;
        });
        if (result == kRowDamaged) return false;
        // The end of the pixmap before rowsEnd is a normal finish, not damage; the rows left over
        // keep their old target pixels.
        if (result == kRowEndOfPixmap) return true;
    }
    return true;
}

// Sets all bytes of a pixel to the run's first data byte, so one memset covers the visible part:
// 0x80 becomes 0x8080 on a two-byte target. The kind of run is not looked at, and the offset into
// the run is not needed as only data[0] is read.
template <int kBytes>
bool ValueRuns(const GRleJob& j)
{
    return WalkVisibleRuns<kBytes>(j, [](const GRun& run, int, int n, uint8_t* d, uint8_t*) {
        std::memset(d, run.data[0], static_cast<size_t>(n) * kBytes);
    });
}

// Draws indexed runs through the job's palette, which must be laid out for Px. Neither the shade
// level nor the depth surface is used.
template <class Px>
bool Palette(const GRleJob& j)
{
    const uint16_t flags = j.record->header.flags;
    // 6-bit runs carry the depth value of the flag before each index; 7-bit index runs hold
    // bare indices whatever the flags say.
    const bool indexRuns = GPixmap::RowEncoding(flags) == GRowEncoding::IndexRuns7;
    // Offset of the index inside a pixel: 2 steps over a leading depth value, which is read past
    // and not tested here.
    const int at = (flags & kPixDepth) && !indexRuns ? 2 : 0;
    const bool premultiplied = (flags & kPixAdditive) == kPixAdditive;
    const int opaqueStep = indexRuns ? 1 : GPixmap::OpaqueRunPixelBytes(flags);
    const int blendedStep = GPixmap::BlendedRunPixelBytes(flags);
    return WalkVisibleRuns<Px::kBytes>(j, [&](const GRun& run, int first, int n, uint8_t* d, uint8_t*) {
        switch (run.kind) {
        case GRun::Fill: {
            // A fill has one index for the whole run, at data[0] with no depth value before it, so
            // the palette is read once and `first` plays no part.
            const typename Px::Colour c = Px::Palette(j.palette, run.data[0]);
            for (int i = 0; i < n; ++i, d += Px::kBytes) Px::Put(d, c);
            break;
        }
        case GRun::Opaque: {
            const uint8_t* s = run.data + first * opaqueStep + at;
            for (int i = 0; i < n; ++i, d += Px::kBytes, s += opaqueStep) Px::Put(d, Px::Palette(j.palette, *s));
            break;
        }
        case GRun::Blended: {
            const uint8_t* s = run.data + first * blendedStep + at;
            for (int i = 0; i < n; ++i, d += Px::kBytes, s += blendedStep) {
                const typename Px::Colour c = Px::Palette(j.palette, s[0]);
                // The transparency is the last byte of the pixel. As s already stands `at` bytes
                // in, that offset comes off again: with a step of 4 and at = 2, s[1] is byte 3 of
                // the pixel.
                const int t = s[blendedStep - at - 1];
                // t counts transparency, so 0 replaces the target. Premult takes t as it is, while
                // Straight wants an opacity: t = 64 is passed as 191.
                if (t == 0) Px::Put(d, c);
                else if (premultiplied) Px::Premult(d, c, t);
                else Px::Straight(d, c, 255 - t);
                Px::SetFourth(d, 255);
            }
            break;
        }
        default:
            break;
        }
    });
}

// Darkens the target under shadow runs, one data byte per pixel, and leaves the pixels of other
// runs alone. With the alpha flag the byte is first weighed with the shade level; the result is
// turned back with 255 minus, since Darken takes the same sense as the raw byte.
template <class Px>
bool Shadow(const GRleJob& j)
{
    const bool alpha = (j.record->header.flags & kPixAlpha) != 0;
    return WalkVisibleRuns<Px::kBytes>(j, [&](const GRun& run, int first, int n, uint8_t* d, uint8_t*) {
        if (run.kind != GRun::Shadow) return;
        const uint8_t* s = run.data + first;
        for (int i = 0; i < n; ++i, d += Px::kBytes) {
            const int b = s[i];
            Px::Darken(d, alpha ? 255 - gblend::ShadedOpacity(j.shadeLevel, b) : b);
        }
    });
}

// The colour part of a pixmap's pixels must be laid out as the target's.
template <class Px>
bool LayoutFits(const GRleJob& j)
{
    return GPixmap::ColourBytes(j.record->header.Format()) == Px::kSourceColourBytes;
}

// Draws direct colours that carry a depth value, testing each pixel against the depth surface.
// Without that surface, or with another colour size, it draws nothing and still reports success.
// Fill and shadow runs are passed over.
template <class Px>
bool Depth(const GRleJob& j)
{
    if (!LayoutFits<Px>(j) || !j.depth) return true;
    const uint16_t flags = j.record->header.flags;
    const bool shaded = (flags & kPixAlpha) != 0;   // straight colours at the shade level
    const int level = j.shadeLevel;
    const int opaqueStep = GPixmap::OpaqueRunPixelBytes(flags);
    const int blendedStep = GPixmap::BlendedRunPixelBytes(flags);
    return WalkVisibleRuns<Px::kBytes>(j, [&](const GRun& run, int first, int n, uint8_t* d, uint8_t* z) {
        const bool blended = run.kind == GRun::Blended;
        if (!blended && run.kind != GRun::Opaque) return;
        const int step = blended ? blendedStep : opaqueStep;
        const uint8_t* s = run.data + first * step;
        for (int i = 0; i < n; ++i, d += Px::kBytes, z += 2, s += step) {
            // The sum is cut to 16 bits before the comparison, so it wraps: 65530 with an offset
            // of 10 becomes 4 and counts as near.
            const uint16_t e = static_cast<uint16_t>(Load16(s) + j.depthOffset);
            // An equal depth loses, so of two pixels at the same depth the one drawn first stays.
            if (e >= Load16(z)) continue;
            const typename Px::Colour c = Px::Read(s + 2);
            if (!blended) {
                // Depth is stored for opaque runs alone; a blended pixel leaves it as it was, so
                // something farther away that is drawn later is not hidden by it.
                Store16(z, e);
                if (shaded && level != 255) Px::Straight(d, c, level);
                else Px::Put(d, c);
                Px::SetFourth(d, 255);
            } else {
                const int t = s[step - 1];
                if (shaded) {
                    Px::Straight(d, c, gblend::ShadedOpacity(level, t));
                } else {
                    Px::Premult(d, c, t);
                    Px::SetFourth(d, 255);
                }
            }
        }
    });
}

// Draws direct colours without a depth test. The shade level acts on straight colours only;
// premultiplied ones are drawn at full strength whatever the level.
template <class Px>
bool Direct(const GRleJob& j)
{
    if (!LayoutFits<Px>(j)) return true;
    const uint16_t flags = j.record->header.flags;
    const bool premultiplied = (flags & kPixAdditive) == kPixAdditive;
    const int level = j.shadeLevel;
    const int opaqueStep = GPixmap::OpaqueRunPixelBytes(flags);
    const int blendedStep = GPixmap::BlendedRunPixelBytes(flags);
    return WalkVisibleRuns<Px::kBytes>(j, [&](const GRun& run, int first, int n, uint8_t* d, uint8_t*) {
        if (run.kind == GRun::Opaque) {
            const uint8_t* s = run.data + first * opaqueStep;
            if (premultiplied || level == 255) {
                // The block copy holds only when a source pixel is as wide as a target pixel.
                // Three-byte colours for a four-byte target must go through the loop below, which
                // steps the two sides apart.
                if (opaqueStep == Px::kBytes) {   // the very layout of the target: one copy
                    std::memcpy(d, s, static_cast<size_t>(n) * Px::kBytes);
                    return;
                }
                for (int i = 0; i < n; ++i, d += Px::kBytes, s += opaqueStep) Px::Put(d, Px::Read(s));
            } else {
                for (int i = 0; i < n; ++i, d += Px::kBytes, s += opaqueStep) {
                    Px::Straight(d, Px::Read(s), level);
                    Px::SetFourth(d, 255);
                }
            }
        } else if (run.kind == GRun::Blended) {
            const uint8_t* s = run.data + first * blendedStep;
            for (int i = 0; i < n; ++i, d += Px::kBytes, s += blendedStep) {
                const int t = s[blendedStep - 1];
                if (premultiplied) {
                    // Fully opaque pixels inside a blended run are simply stored, without reading
                    // the target.
                    if (t == 0) Px::Put(d, Px::Read(s));
                    else Px::Premult(d, Px::Read(s), t);
                    Px::SetFourth(d, 255);
                } else {
                    Px::Straight(d, Px::Read(s), gblend::ShadedOpacity(level, t));
                }
            }
        }
    });
}

// Runs a blitter template with the policy of the job's target depth; other depths draw nothing.
template <template <class> class Blit>
bool ForDepth(const GRleJob& j)
{
    switch (j.targetDepth) {
    case 15: return Blit<Px555>::Run(j);
    case 16: return Blit<Px565>::Run(j);
    case 24: return Blit<Px24>::Run(j);
    case 32: return Blit<Px32>::Run(j);
    default: return true;
    }
}

// These structs exist because a function template cannot be passed as a template argument, and
// ForDepth needs one to pair with each policy. A missing palette ends here as success, before any
// lookup.
template <class Px> struct PaletteBlit { static bool Run(const GRleJob& j) { return j.palette ? Palette<Px>(j) : true; } };
template <class Px> struct ShadowBlit { static bool Run(const GRleJob& j) { return Shadow<Px>(j); } };
template <class Px> struct DepthBlit { static bool Run(const GRleJob& j) { return Depth<Px>(j); } };
template <class Px> struct DirectBlit { static bool Run(const GRleJob& j) { return Direct<Px>(j); } };

} // namespace

// Only the pixel size matters here, so 15 and 16 bits share a case, and this is the one blitter
// that accepts 8-bit targets.
bool GRleBlitters::BlitValueRuns(const GRleJob& j)
{
    switch (j.targetDepth) {
    case 8: return ValueRuns<1>(j);
    case 15:
    case 16: return ValueRuns<2>(j);
    case 24: return ValueRuns<3>(j);
    case 32: return ValueRuns<4>(j);
    default: return true;
    }
}

bool GRleBlitters::BlitRlePalette(const GRleJob& j) { return ForDepth<PaletteBlit>(j); }
bool GRleBlitters::BlitRleShadow(const GRleJob& j) { return ForDepth<ShadowBlit>(j); }
bool GRleBlitters::BlitRleDepth(const GRleJob& j) { return ForDepth<DepthBlit>(j); }
bool GRleBlitters::BlitRleDirect(const GRleJob& j) { return ForDepth<DirectBlit>(j); }
