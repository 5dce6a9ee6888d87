/*
 * Converts rectangles of uncompressed pixmap rows into a target surface. The caller asks Select
 * for a converter that suits the pixmap's flags, the mask and the target depth, checks it for
 * null, and calls it with a filled job. Most converters are thin instances of a few templates,
 * which combine a pixel policy with the shared pixel walk; where source and target pixels are
 * identical, whole rows are copied instead. The converters do no clipping and test no pointers, so
 * the job must already describe the visible rectangle and hold the surfaces its converter reads.
 */
#include "gfx2d/GRowConverters.h"

#include <cstring>

#include "gfx2d/GPixelOps.h"
#include "gfx2d/GPixmap.h"

using namespace gpix;

namespace {

// Walks the visible rectangle; f(source pixel, target pixel, depth pixel, mask byte) per pixel.
// Whether there are depth values and mask bytes is known when the converter is written, so the
// inner loop carries no test of it.
template <int kTargetBytes, bool kDepth = false, bool kMask = false, class F>
inline void EachPixel(const GRowJob& j, F&& f)
{
    for (int r = 0; r < j.rows; ++r) {
        const uint8_t* s = j.source + r * j.sourcePitch;
        uint8_t* d = j.target + r * j.targetPitch;
        // Converters built with kDepth or kMask dereference these pointers for their pixels, so
        // the job must supply them; the others get null and must not touch them.
        uint8_t* z = kDepth ? j.depth + r * j.depthPitch : nullptr;
        const uint8_t* m = kMask ? j.mask + r * j.maskPitch : nullptr;
        for (int x = 0; x < j.width; ++x) {
            f(s, d, z, m);
            // The source step comes from the job and the target step from the template, which lets
            // one converter read pixels wider than the colour it uses.
            s += j.sourcePixelBytes;
            d += kTargetBytes;
            if constexpr (kDepth) z += 2;
            if constexpr (kMask) ++m;
        }
    }
}

// Looks each index up in the palette and stores the colour. The table must be the one made for the
// target depth, as its entries are read in the layout of Px.
template <class Px>
void Index(const GRowJob& j)
{
    EachPixel<Px::kBytes>(j, [&](const uint8_t* s, uint8_t* d, uint8_t*, const uint8_t*) {
        Px::Put(d, Px::Palette(j.palette, s[0]));
    });
}

// Copies `bytes` from each row without looking at the pixels. sourcePixelBytes is ignored, so this
// is right only for packed source pixels of exactly the target's size. As it uses memcpy, the two
// areas must not overlap.
void CopyRows(const GRowJob& j, size_t bytes)
{
    for (int r = 0; r < j.rows; ++r) std::memcpy(j.target + r * j.targetPitch, j.source + r * j.sourcePitch, bytes);
}

// Reads and stores pixel by pixel, for colours that agree while the pixel sizes differ, such as
// three bytes against four.
template <class Px>
void CopyPixels(const GRowJob& j)
{
    EachPixel<Px::kBytes>(j, [](const uint8_t* s, uint8_t* d, uint8_t*, const uint8_t*) { Px::Put(d, Px::Read(s)); });
}

// Depth value first, then the colour: written with its depth, no test.
template <class Px>
void Depth(const GRowJob& j)
{
    EachPixel<Px::kBytes, true>(j, [&](const uint8_t* s, uint8_t* d, uint8_t* z, const uint8_t*) {
        // The cast keeps the low 16 bits: 65535 with an offset of 2 is stored as 1. The colour
        // follows the two depth bytes, hence s + 2 below.
        Store16(z, static_cast<uint16_t>(Load16(s) + j.depthOffset));
        Px::Put(d, Px::Read(s + 2));
    });
}

// Blends palette colours by the opacity in the mask, which advances one byte per pixel alongside
// the source. Mask byte 0 leaves the target pixel wholly untouched, its fourth byte included.
template <class Px>
void IndexMask(const GRowJob& j)
{
    EachPixel<Px::kBytes, false, true>(j, [&](const uint8_t* s, uint8_t* d, uint8_t*, const uint8_t* m) {
        const int o = *m;
        if (o == 0) return;
        Px::Straight(d, Px::Palette(j.palette, s[0]), o);
        Px::SetFourth(d, 255);
    });
}

// Blends colours by the opacity byte that follows them, with no depth test. 0 leaves the pixel
// alone and 255 stores the colour without blending.
template <class Px>
void Alpha(const GRowJob& j)
{
    const int alphaAt = Px::kSourceColourBytes;
    EachPixel<Px::kBytes>(j, [&](const uint8_t* s, uint8_t* d, uint8_t*, const uint8_t*) {
        const int o = s[alphaAt];
        if (o == 0) return;
        if (o == 255) Px::Put(d, Px::Read(s));
        else if (j.premultiplied) Px::Premult(d, Px::Read(s), 255 - o);
        else Px::Straight(d, Px::Read(s), o);
        Px::SetFourth(d, static_cast<uint8_t>(255 - o));
    });
}

// Depth value, colour, alpha byte. Drawn where nearer than the depth surface; only opaque
// pixels write their depth. Shaded: blended at the shaded opacity without writing depth.
template <class Px, bool kShaded>
void AlphaDepth(const GRowJob& j)
{
    const int alphaAt = 2 + Px::kSourceColourBytes;
    EachPixel<Px::kBytes, true>(j, [&](const uint8_t* s, uint8_t* d, uint8_t* z, const uint8_t*) {
        // Turned into a transparency because ShadedOpacity expects one. A stored 0 becomes 255 and
        // is dropped before the depth surface is read.
        const int t = 255 - s[alphaAt];
        if (t == 255) return;
        const uint16_t e = static_cast<uint16_t>(Load16(s) + j.depthOffset);
        // Equal depths fail the test, so the pixel already there stays.
        if (e >= Load16(z)) return;
        if (kShaded) {
            Px::Straight(d, Px::Read(s + 2), gblend::ShadedOpacity(j.shadeLevel, t));
        } else {
            // Only a fully opaque pixel may hide what is drawn behind it later; a blended one must
            // leave the old depth in place.
            if (t == 0) Store16(z, e);
            Px::Straight(d, Px::Read(s + 2), 255 - t);
        }
        Px::SetFourth(d, 255);
    });
}

// How the colour part of a pixel is stored, which decides the converters that can read it. Bgrx
// differs from Bgr in its four-byte step, so it needs other copies.
enum class Layout { None, Index, Word, Bgr, Bgrx };

Layout ColourLayout(uint16_t flags)
{
    switch (flags & kPixFormatMask) {
    case kPixFormatIndex: return Layout::Index;
    case kPixFormat555:
    case kPixFormat565: return Layout::Word;
    case kPixFormatBGR: return Layout::Bgr;
    // With the alpha flag the byte after blue, green and red is read as the opacity, so the colour
    // counts as three bytes and the pixmap takes the Bgr converters.
    case kPixFormatBGRX: return (flags & kPixAlpha) ? Layout::Bgr : Layout::Bgrx;
    default: return Layout::None;
    }
}

// One of four converters for the targets 15, 16, 24 and 32.
GRowConverter Pick(int depth, GRowConverter c15, GRowConverter c16, GRowConverter c24, GRowConverter c32)
{
    switch (depth) {
    case 15: return c15;
    case 16: return c16;
    case 24: return c24;
    case 32: return c32;
    default: return nullptr;
    }
}

// The same for direct colours, whose layout must be the target's: words for 15 and 16 bits,
// bytes for 24 and 32.
GRowConverter ByDepth(Layout layout, int depth, GRowConverter c15, GRowConverter c16, GRowConverter c24,
                      GRowConverter c32)
{
    const bool words = layout == Layout::Word;
    // Refuses mixed layouts: Word on a 24-bit target compares false with true, Bgr on a 16-bit one
    // true with false. Bgr on an 8-bit target passes this test and gets its null from Pick.
    if ((depth == 15 || depth == 16) != words) return nullptr;
    return Pick(depth, c15, c16, c24, c32);
}

} // namespace

// The tests run from the most particular combination to the plainest, so each later one may assume
// that the earlier flags are absent. The mask counts only for plain indices; with direct colours
// it has no effect on the choice.
GRowConverter GRowConverters::Select(uint16_t flags, bool mask, int depth, int shadeLevel)
{
    const Layout layout = ColourLayout(flags);
    const bool alpha = (flags & kPixAlpha) != 0;
    const bool depthValues = (flags & kPixDepth) != 0;
    if (layout == Layout::None) return nullptr;
    // Indices come only plain: alone, or with a mask pixmap.
    if (layout == Layout::Index && (alpha || depthValues)) return nullptr;
    if (alpha && depthValues) {
        // 0xFF00 is 255 x 256, the full level. Anything else, such as 128 x 256 = 32768, takes the
        // shaded converters, which never write depth.
        if (shadeLevel == 0xFF00)
            return ByDepth(layout, depth, RowAlphaDepth15, RowAlphaDepth16, RowAlphaDepth24, RowAlphaDepth32);
        return ByDepth(layout, depth, RowShadedDepth15, RowShadedDepth16, RowShadedDepth24, RowShadedDepth32);
    }
    if (alpha) return ByDepth(layout, depth, RowAlpha15, RowAlpha16, RowAlpha24, RowAlpha32);
    // 15- and 16-bit targets share a converter here and in the plain cases below, as the words are
    // moved whole. Blending works on the separate channels, whose widths differ between 555 and
    // 565, so those converters come in both forms.
    if (depthValues) return ByDepth(layout, depth, RowDepth16, RowDepth16, RowDepth24, RowDepth24To32);
    if (layout == Layout::Index) {
        // A mask needs blending, so an 8-bit target with a mask gets null from Pick; without one
        // it receives the bare indices.
        if (mask) return Pick(depth, RowIndexMask15, RowIndexMask16, RowIndexMask24, RowIndexMask32);
        if (depth == 8) return RowIndex8;
        return Pick(depth, RowIndex16, RowIndex16, RowIndex24, RowIndex32);
    }
    // ByDepth already turns the word depths away for this layout, so the two nulls only fill their
    // places.
    if (layout == Layout::Bgrx) return ByDepth(layout, depth, nullptr, nullptr, RowCopy32To24, RowCopy32);
    return ByDepth(layout, depth, RowCopy16, RowCopy16, RowCopy24, RowCopy24To32);
}

// The indices go to the target as they are, one byte each; the job's palette is not consulted.
void GRowConverters::RowIndex8(const GRowJob& j)
{
    CopyRows(j, static_cast<size_t>(j.width));
}
void GRowConverters::RowIndex16(const GRowJob& j) { Index<Px565>(j); }
void GRowConverters::RowIndex24(const GRowJob& j) { Index<Px24>(j); }
void GRowConverters::RowIndex32(const GRowJob& j) { Index<Px32>(j); }
void GRowConverters::RowCopy16(const GRowJob& j) { CopyRows(j, static_cast<size_t>(j.width) * 2); }
void GRowConverters::RowCopy24(const GRowJob& j) { CopyRows(j, static_cast<size_t>(j.width) * 3); }
void GRowConverters::RowCopy24To32(const GRowJob& j) { CopyPixels<Px32>(j); }
void GRowConverters::RowCopy32(const GRowJob& j) { CopyRows(j, static_cast<size_t>(j.width) * 4); }
void GRowConverters::RowCopy32To24(const GRowJob& j) { CopyPixels<Px24>(j); }
void GRowConverters::RowDepth16(const GRowJob& j) { Depth<Px565>(j); }
void GRowConverters::RowDepth24(const GRowJob& j) { Depth<Px24>(j); }
void GRowConverters::RowDepth24To32(const GRowJob& j) { Depth<Px32>(j); }
void GRowConverters::RowIndexMask15(const GRowJob& j) { IndexMask<Px555>(j); }
void GRowConverters::RowIndexMask16(const GRowJob& j) { IndexMask<Px565>(j); }
void GRowConverters::RowIndexMask24(const GRowJob& j) { IndexMask<Px24>(j); }
void GRowConverters::RowIndexMask32(const GRowJob& j) { IndexMask<Px32>(j); }
void GRowConverters::RowAlpha15(const GRowJob& j) { Alpha<Px555>(j); }
void GRowConverters::RowAlpha16(const GRowJob& j) { Alpha<Px565>(j); }
void GRowConverters::RowAlpha24(const GRowJob& j) { Alpha<Px24>(j); }
void GRowConverters::RowAlpha32(const GRowJob& j) { Alpha<Px32>(j); }
void GRowConverters::RowAlphaDepth15(const GRowJob& j) { AlphaDepth<Px555, false>(j); }
void GRowConverters::RowAlphaDepth16(const GRowJob& j) { AlphaDepth<Px565, false>(j); }
void GRowConverters::RowAlphaDepth24(const GRowJob& j) { AlphaDepth<Px24, false>(j); }
void GRowConverters::RowAlphaDepth32(const GRowJob& j) { AlphaDepth<Px32, false>(j); }
// The shaded forms differ from the four above in the template flag alone, so a change to
// AlphaDepth reaches all eight.
void GRowConverters::RowShadedDepth15(const GRowJob& j) { AlphaDepth<Px555, true>(j); }
void GRowConverters::RowShadedDepth16(const GRowJob& j) { AlphaDepth<Px565, true>(j); }
void GRowConverters::RowShadedDepth24(const GRowJob& j) { AlphaDepth<Px24, true>(j); }
void GRowConverters::RowShadedDepth32(const GRowJob& j) { AlphaDepth<Px32, true>(j); }
