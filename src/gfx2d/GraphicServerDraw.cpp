// Drawing of the GraphicServer: pixmaps through the renderer or in software, lines, frames and
// filled rectangles.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "gfx2d/GByteOrder.h"
#include "gfx2d/GClipPolygon.h"
#include "gfx2d/GRleBlitters.h"
#include "gfx2d/GRowConverters.h"
#include "gfx2d/GraphicServer.h"

namespace {

// Bytes a pixel takes at each target depth. An unknown depth gives 0, which PutPixels and
// FillRectSoftware test as the sign that they cannot draw.
int PixelBytes(int depth)
{
    switch (depth) {
    case 8: return 1;
    case 15:
    case 16: return 2;
    case 24: return 3;
    case 32: return 4;
    default: return 0;
    }
}

// A 0..1 multiplier as a byte: x 255 + 0.5, truncated, limited to 0..255.
uint32_t ColourByte(float v)
{
    const float f = v * 255.0f + 0.5f;
    // Written as a negated comparison so that NaN gives 0 too: converting NaN or a negative float
    // to an unsigned integer is undefined. A multiplier of 0.5 gives 127.5 + 0.5 = 128.
    if (!(f >= 0.0f)) return 0;
    return f >= 255.0f ? 255u : static_cast<uint32_t>(f);
}

uint32_t Rgb(const GColor24& c)
{
    return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
}

// The packed pixel of a colour for a target depth, in its first PixelBytes(depth) bytes.
void PackColour(int depth, uint32_t rgb, uint8_t* out)
{
    const uint8_t r = static_cast<uint8_t>(rgb >> 16), g = static_cast<uint8_t>(rgb >> 8),
                  b = static_cast<uint8_t>(rgb);
    switch (depth) {
    case 8: out[0] = 123; break;
    // Each channel loses its low bits to fit its field. For 0xFF8040 the fields are 31, 16 and 8,
    // giving 0x7E08; at depth 16 green keeps six bits, so they are 31, 32 and 8, giving 0xFC08.
    case 15: WriteLE16(out, static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))); break;
    case 16: WriteLE16(out, static_cast<uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3))); break;
    // Four bytes are written even for depth 24, so `out` needs room for four whatever the depth;
    // the caller copies as many as the depth uses.
    default:
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = 255;
        break;
    }
}

// Fills n pixels of `bytes` bytes with the packed pixel, stepping `step` bytes between them.
void FillPixels(uint8_t* d, int n, ptrdiff_t step, const uint8_t* packed, int bytes)
{
    // The step is separate from the pixel size so that one loop serves rows (step = pixel size)
    // and columns (step = pitch). memset fits just the case of one-byte pixels lying side by side.
    if (step == bytes && bytes == 1) {
        std::memset(d, packed[0], static_cast<size_t>(n));
        return;
    }
    for (int i = 0; i < n; ++i, d += step) std::memcpy(d, packed, static_cast<size_t>(bytes));
}

// The visible part of `size` pixels at `pos` within [lo, hi): the pixels skipped at the start and
// one past the last visible one, counted from the start of the pixmap.
void ClipSpan(int pos, int size, int lo, int hi, int& skip, int& end)
{
    // The sum is taken in 64 bits so that a far position cannot overflow int. With pos -3, size 10
    // and the range [0, 5), end is 5 + 3 = 8 and skip is 3, so pixels 3 to 7 show. A pixmap wholly
    // outside gives skip >= end, which callers must test: pos 20 gives end -15, and pos -12 gives
    // skip 12 against end 10.
    end = static_cast<int64_t>(pos) + size < hi ? size : hi - pos;
    skip = pos < lo ? lo - pos : 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Pixmaps

int GraphicServer::DrawPixmap(uint32_t pixmapId, int x, int y, int frame, int depthOffset)
{
    // Mode 2 draws through the renderer, the other modes write into the target surface. The depth
    // offset matters to the software path alone.
    if (m_drawMode != 2) return DrawPixmapSoftware(pixmapId, x, y, frame, depthOffset);
    if (m_useTransform) UploadTransform();
    BeginBatch(16);
    // A failed lookup returns before DrawTiles has drawn anything or chosen a filter, so there is
    // nothing for EndBatch to flush or set back.
    if (!DrawPixmapTiles(pixmapId, static_cast<float>(x), static_cast<float>(y), frame)) return 0;
    EndBatch();
    return 1;
}

int GraphicServer::DrawPixmapF(uint32_t pixmapId, float x, float y, int frame, int depthOffset)
{
    if (m_drawMode != 2) {
        // The limit keeps the conversion to int in range and leaves room for adding the hot spot
        // later; the negated form turns NaN away as well. The conversion drops the fraction
        // towards zero, so 2.7 becomes 2 and -2.7 becomes -2.
        if (!(std::fabs(x) < 1e9f && std::fabs(y) < 1e9f)) return 0;
        return DrawPixmap(pixmapId, static_cast<int>(x), static_cast<int>(y), frame, depthOffset);
    }
    if (m_useTransform) UploadTransform();
    BeginBatch(16);
    if (!DrawPixmapTiles(pixmapId, x, y, frame)) return 0;
    EndBatch();
    return 1;
}

int GraphicServer::DrawPixmapInRect(uint32_t pixmapId, GRect rect, int frame, int depthOffset)
{
    // Only the top-left corner counts: the rectangle's size neither scales nor clips the pixmap.
    return DrawPixmap(pixmapId, rect.x0, rect.y0, frame, depthOffset);
}

void GraphicServer::BeginBatch(int count)
{
    m_rend->SetTriangleBatchSize(4 * count);
}

void GraphicServer::EndBatch()
{
    // The flush comes first so that triangles still waiting in the batch go out under the filter
    // DrawTiles chose for them, before filtering is switched back on.
    m_rend->Flush2D();
    m_rend->SetNearest2D(0);
}

bool GraphicServer::TexelsOnPixels(float x, float y) const
{
    // Tiles hold their pixmap's texels one to one, so an unscaled, unrotated, unslanted picture
    // at a whole-pixel position puts every texel on one pixel.
    const float* m = m_levels[m_level].matrix.m;
    // Translation sits in m[3] and m[7], so these two may hold other values and are checked below.
    // Elements 8 to 11 give the z result, which does not shift a point on the screen, and are not
    // compared. The comparisons are exact: even a tiny rotation falls back to filtering.
    if (m_textSlant != 0.0f || m[0] != 1.0f || m[1] != 0.0f || m[2] != 0.0f || m[4] != 0.0f || m[5] != 1.0f ||
        m[6] != 0.0f || m[12] != 0.0f || m[13] != 0.0f || m[14] != 0.0f || m[15] != 1.0f)
        return false;
    // The sum has to be whole, not its parts: a translation of 10.5 and an x of 0.5 land on 11.
    // NaN fails the equality, while infinity equals its own floor and is stopped by the size
    // limit.
    const float px = m[3] + x, py = m[7] + y;
    return px == std::floor(px) && py == std::floor(py) && std::fabs(px) < 1e7f && std::fabs(py) < 1e7f;
}

uint32_t GraphicServer::LevelColorBytes() const
{
    const float* c = m_levels[m_level].color;
    // The level keeps red, green, blue, alpha in that order; the result is 0xAARRGGBB. A colour of
    // {1, 0.5, 0, 1} gives 0xFFFF8000. Multipliers above 1 are limited here, not in the level, so
    // nested levels still multiply the full values.
    return (ColourByte(c[3]) << 24) | (ColourByte(c[0]) << 16) | (ColourByte(c[1]) << 8) | ColourByte(c[2]);
}

int GraphicServer::DrawPixmapTiles(uint32_t pixmapId, float x, float y, int frame)
{
    const GSetState* set = nullptr;
    int first = 0;
    // The lookup has three outcomes: negative counts as success with nothing to draw, 0 is a
    // failure passed to the caller, and a positive result leaves the set and its first tile filled
    // in for DrawTiles.
    const int found = FindPixmapTiles(pixmapId, frame, &set, &first);
    if (found < 0) return 1;   // a set without textures: reported, nothing to draw
    if (found == 0) return 0;
    DrawTiles(*set, first, x, y);
    return 1;
}

// Draws the chain of tiles that starts at `first` and continues through each tile's `next` until a
// negative index. `first` must be a valid tile index, since its opaque flag is read without a
// check. A negative `onlyTexture` draws the whole chain, otherwise tiles on other textures are
// skipped.
void GraphicServer::DrawTiles(const GSetState& set, int first, float x, float y, int onlyTexture)
{
    auto textureOf = [&set](const GPixmapTile& tile) {
        // The negative test must come before the cast, which would turn -1 into a huge index. A
        // tile with a bad texture index yields -1, and onTexture then leaves it out while the rest
        // of the chain is drawn.
        if (tile.texture < 0 || static_cast<size_t>(tile.texture) >= set.textures.size()) return -1;
        return set.textures[static_cast<size_t>(tile.texture)];
    };
    auto onTexture = [&](const GPixmapTile& tile) {
        const int texture = textureOf(tile);
        return texture >= 0 && (onlyTexture < 0 || texture == onlyTexture);
    };
    // Counts the links followed. A chain can hold no more tiles than the set does, so stopping at
    // that number ends the walk even if the `next` indices form a loop.
    size_t steps = 0;
    if (onlyTexture >= 0) {
        // A pixmap with nothing on that texture leaves the renderer's state alone.
        bool any = false;
        for (int t = first; t >= 0 && !any && steps < set.tiles.size(); t = set.tiles[static_cast<size_t>(t)].next, ++steps)
            any = onTexture(set.tiles[static_cast<size_t>(t)]);
        if (!any) return;
    }
    // The hot spot is the software path's alone: here the top-left pixel lands at (x, y).
    const uint32_t colour = LevelColorBytes();
    m_rend->SetColour(colour);
    // A picture without a transparent texel, drawn at full strength, covers what lies beneath:
    // blending it would only cost fill rate (a full-screen background doubles a frame's time).
    const bool cover = set.tiles[static_cast<size_t>(first)].opaque && (colour >> 24) == 255;
    // SetBlend2D hands back the setting it replaces, kept for the end of the function; -1 records
    // that blending was left as it was and needs no restoring. The first tile's opaque flag speaks
    // for the whole pixmap here.
    const int blendBefore = cover ? m_rend->SetBlend2D(0) : -1;
    // Filtering texels that land one to one on pixels gives the texels themselves: the nearest
    // texel is the same picture for less work. The caller's EndBatch sets filtering back.
    m_rend->SetNearest2D(TexelsOnPixels(x, y) ? 1 : 0);
    steps = 0;
    for (int t = first; t >= 0 && steps < set.tiles.size(); t = set.tiles[static_cast<size_t>(t)].next, ++steps) {
        const GPixmapTile& tile = set.tiles[static_cast<size_t>(t)];
        if (!onTexture(tile)) continue;
        DrawTexturedQuad(textureOf(tile), x + static_cast<float>(tile.x0), y + static_cast<float>(tile.y0),
                         x + static_cast<float>(tile.x1), y + static_cast<float>(tile.y1), tile.u0, tile.v0, tile.u1,
                         tile.v1);
    }
    if (blendBefore >= 0) m_rend->SetBlend2D(blendBefore);
}

// Builds the quad in the current level's own coordinates, cuts it there by the level's clip
// polygon and leaves the transform to the renderer's world matrix. The texture coordinates travel
// with the vertices, so a cut edge still shows the right texels.
void GraphicServer::DrawTexturedQuad(int texture, float x0, float y0, float x1, float y1, float tx0, float ty0,
                                     float tx1, float ty1)
{
    const GTransformLevel& level = m_levels[m_level];
    // Fewer than three vertices enclose no area. PushClip leaves such a polygon when its rectangle
    // misses the current clip, and then nothing can show.
    if (level.count < 3) return;
    GClipVertex poly[kClipWorkVertices];
    poly[0] = {x0, y0, {tx0, ty0}};
    poly[1] = {x0, y1, {tx0, ty1}};
    poly[2] = {x1, y1, {tx1, ty1}};
    poly[3] = {x1, y0, {tx1, ty0}};
    // Slanted text: the top edge moves right for a positive slant, the bottom edge for a negative one.
    if (m_textSlant > 0.0f) {
        poly[0].x += m_textSlant;
        poly[3].x += m_textSlant;
    } else if (m_textSlant < 0.0f) {
        // The slant is negative here, so subtracting it moves the bottom edge right: a slant of -3
        // takes x from 10 to 13. The shift is made before clipping so that the slanted shape, not
        // the upright one, is cut.
        poly[1].x -= m_textSlant;
        poly[2].x -= m_textSlant;
    }
    // The 2 is the number of attributes interpolated at each cut, here u and v. FillClippedRect
    // passes 4 for its colour bytes and PushClip passes 0 because it needs positions alone.
    const int n = ClipConvexPolygon(poly, 4, kClipWorkVertices, &m_clipVertices[level.first], level.count, 2, false);
    if (n < 3) return;
    float xy[2 * kClipWorkVertices], uv[2 * kClipWorkVertices];
    for (int i = 0; i < n; ++i) {
        xy[2 * i] = poly[i].x;
        xy[2 * i + 1] = poly[i].y;
        uv[2 * i] = poly[i].a[0];
        uv[2 * i + 1] = poly[i].a[1];
    }
    // Needed here as well as in the callers, which upload only when m_useTransform is set. A
    // matrix already sent is not sent again.
    UploadTransform();
    m_rend->DrawTriangles2D(texture, n, xy, uv);
}

// The clip that software drawing must obey: the target's own clip cut to the surface, because
// PushClip can store a rectangle larger than the surface, and writing outside it would leave the
// pixel buffer. The result may be empty or inverted, so callers compare the edges before drawing.
bool GraphicServer::SoftwareClip(GRect& clip) const
{
    if (!m_target || !m_target->pixels) return false;
    clip.x0 = std::max(m_target->clip.x0, 0);
    clip.y0 = std::max(m_target->clip.y0, 0);
    clip.x1 = std::min(m_target->clip.x1, m_target->width);
    clip.y1 = std::min(m_target->clip.y1, m_target->height);
    return true;
}

int GraphicServer::DrawPixmapSoftware(uint32_t pixmapId, int x, int y, int frame, int depthOffset)
{
    const GPixmapRecord* colour = nullptr;
    const GPixmapRecord* mask = nullptr;
    if (!ResolvePixmap(pixmapId, frame, &colour, &mask) || !colour) return 0;
    GRect clip;
    if (!SoftwareClip(clip)) {
        LogWarning("[GraphicServer] Pixmap %u drawn in software without a target surface", pixmapId);
        return 0;
    }
    const GPixmapHeader& h = colour->header;
    x += h.HotSpotX();
    y += h.HotSpotY();
    // The hot spot is already in x and y at this point, so BlitRle must not add it again.
    if (h.RunLength()) return BlitRle(*colour, x, y, depthOffset);
    if (!GPixmap::HoldsPlainPixels(h, colour->size)) {
        LogWarning("[GraphicServer] Pixmap %u has no pixels in memory (its set was loaded for the renderer)",
                   pixmapId);
        return 0;
    }

    int topSkip, rowsEnd, leftSkip, columnsEnd;
    ClipSpan(y, h.height, clip.y0, clip.y1, topSkip, rowsEnd);
    ClipSpan(x, h.width, clip.x0, clip.x1, leftSkip, columnsEnd);
    // A pixmap wholly outside the clip counts as drawn. Leaving here also keeps the pointer
    // arithmetic below to positions inside the surface.
    if (topSkip >= rowsEnd || leftSkip >= columnsEnd) return 1;
    const int width = columnsEnd - leftSkip;
    const int rows = rowsEnd - topSkip;
    // From here x and y name the first visible pixel on the target, no longer the pixmap's corner.
    x += leftSkip;
    y += topSkip;

    const int format = h.Format();
    const bool depthValues = (h.flags & kPixDepth) != 0 || format == kPixFormatDepthOnly;
    uint8_t* depthStart = nullptr;
    ptrdiff_t depthPitch = 0;
    if (depthValues) {
        const GSurface* z = m_depthSurface;
        // The depth surface may be smaller than the target, and the clip was cut to the target
        // alone. The visible part must fit in both, otherwise nothing is drawn.
        if (!z || !z->pixels || x + width > z->width || y + rows > z->height) return 0;
        depthPitch = z->pitch;
        depthStart = z->pixels + static_cast<ptrdiff_t>(y) * depthPitch + 2 * static_cast<ptrdiff_t>(x);
    }
    const int pixelBytes = GPixmap::PlainPixelBytes(h.flags);
    const uint8_t* pixels = colour->bytes + kPixmapHeaderSize;
    // Counted in pixels, not bytes, so that the colour data and the mask can share it. With 2 rows
    // and 3 columns skipped in a pixmap 10 wide it is 2 * 10 + 3 = 23, which is byte 46 at two
    // bytes a pixel.
    const size_t sourceStart = (static_cast<size_t>(topSkip) * h.width + static_cast<size_t>(leftSkip));
    // Such a pixmap is copied straight into the depth surface: the depth offset is not applied and
    // the colour target is left untouched.
    if (format == kPixFormatDepthOnly) {   // two bytes a pixel, as the record was checked for
        for (int r = 0; r < rows; ++r)
            std::memcpy(depthStart + r * depthPitch,
                        pixels + (sourceStart + static_cast<size_t>(r) * h.width) * static_cast<size_t>(pixelBytes),
                        static_cast<size_t>(width) * static_cast<size_t>(pixelBytes));
        return 1;
    }

    const int depth = m_target->depth;
    // The mask is read at the same pixel index and row width as the colour data, so it must have
    // the same dimensions and plain pixels. A mask that does not fit is ignored and the pixmap is
    // drawn without it.
    const bool useMask = mask && format == kPixFormatIndex && GPixmap::HoldsPlainPixels(mask->header, mask->size) &&
                         mask->header.width == h.width && mask->header.height == h.height;
    const GRowConverter convert = GRowConverters::Select(h.flags, useMask, depth, s_shadeLevel);
    if (!convert) return 0;
    GRowJob job;
    // An indexed pixmap on an 8-bit target goes to the converter without a palette. At other
    // depths the palette must match the target's pixel layout; depths other than 15 and 16 take
    // the 24-bit one.
    if (format == kPixFormatIndex && depth != 8) {
        job.palette = depth == 15   ? static_cast<const void*>(GetPalette15(h.paletteId))
                      : depth == 16 ? static_cast<const void*>(GetPalette16(h.paletteId))
                                    : static_cast<const void*>(GetPalette24(h.paletteId));
        if (!job.palette) return 0;
    }
    job.source = pixels + sourceStart * static_cast<size_t>(pixelBytes);
    job.sourcePitch = static_cast<ptrdiff_t>(h.width) * pixelBytes;
    job.sourcePixelBytes = pixelBytes;
    job.targetPitch = m_target->pitch;
    job.target = m_target->pixels + static_cast<ptrdiff_t>(y) * job.targetPitch +
                 static_cast<ptrdiff_t>(x) * PixelBytes(depth);
    job.depth = depthStart;
    job.depthPitch = depthPitch;
    if (useMask) {
        // sourceStart is added without a pixel size because the mask has one byte per pixel, which
        // also makes its pitch equal to the width.
        job.mask = mask->bytes + kPixmapHeaderSize + sourceStart;
        job.maskPitch = h.width;
    }
    job.width = width;
    job.rows = rows;
    // Keeps the low 16 bits, the size of a depth value: an offset of -1 becomes 65535.
    job.depthOffset = static_cast<uint16_t>(depthOffset);
    job.shadeLevel = s_shadeLevel >> 8;
    job.premultiplied = h.Additive();
    convert(job);
    return 1;
}

// Draws a run-length pixmap whose position already includes the hot spot. Rows of runs cannot be
// entered at a computed byte as plain ones can, so the job carries the skipped and end positions
// along with the record, while its target and depth pointers already stand at the first visible
// pixel.
int GraphicServer::BlitRle(const GPixmapRecord& record, int x, int y, int depthOffset)
{
    GRect clip;
    if (!SoftwareClip(clip)) return 0;
    const GPixmapHeader& h = record.header;
    GRleJob job;
    ClipSpan(y, h.height, clip.y0, clip.y1, job.topSkip, job.rowsEnd);
    if (job.topSkip >= job.rowsEnd) return 1;
    ClipSpan(x, h.width, clip.x0, clip.x1, job.leftSkip, job.columnsEnd);
    if (job.leftSkip >= job.columnsEnd) return 1;

    const int depth = m_target->depth;
    const int format = h.Format();
    job.record = &record;
    job.targetDepth = depth;
    job.targetPitch = m_target->pitch;
    job.target = m_target->pixels + static_cast<ptrdiff_t>(y + job.topSkip) * job.targetPitch +
                 static_cast<ptrdiff_t>(x + job.leftSkip) * PixelBytes(depth);
    job.depthOffset = static_cast<uint16_t>(depthOffset);
    job.shadeLevel = s_shadeLevel >> 8;
    if (h.flags & kPixDepth) {
        const GSurface* z = m_depthSurface;
        // Since x and y still mean the pixmap's corner here, the end positions counted from that
        // corner give the right and bottom edges directly.
        if (!z || !z->pixels || x + job.columnsEnd > z->width || y + job.rowsEnd > z->height) return 0;
        job.depthPitch = z->pitch;
        job.depth = z->pixels + static_cast<ptrdiff_t>(y + job.topSkip) * job.depthPitch +
                    2 * static_cast<ptrdiff_t>(x + job.leftSkip);
    }

    bool whole;
    // kPixValueRuns is compared as a whole mask because it includes the run-length bit: a plain
    // "any bit set" test would also match ordinary run-length pixmaps. Both indexed cases come
    // before the depth test, so an indexed pixmap with depth values still goes to an indexed
    // blitter.
    if (format == kPixFormatIndex && (h.flags & kPixValueRuns) == kPixValueRuns) {
        whole = GRleBlitters::BlitValueRuns(job);
    } else if (format == kPixFormatIndex) {
        if (depth == 15) job.palette = GetPalette15(h.paletteId);
        else if (depth == 16) job.palette = GetPalette16(h.paletteId);
        else if (depth == 24 || depth == 32) job.palette = GetPalette24(h.paletteId);
        whole = GRleBlitters::BlitRlePalette(job);
    } else if (format == kPixFormatShadow && (h.flags & kPixValueRuns) == kPixRunLength) {
        whole = GRleBlitters::BlitRleShadow(job);
    } else if (h.flags & kPixDepth) {
        whole = GRleBlitters::BlitRleDepth(job);
    } else {
        whole = GRleBlitters::BlitRleDirect(job);
    }
    // A damaged row stops the blitter, but the rows above it are already on the target, so the
    // call still returns 1.
    if (!whole)
        LogWarning("[GraphicServer] A run-length pixmap of %d x %d has a damaged row; the rest was not drawn",
                   h.width, h.height);
    return 1;
}

// Reads one pixel in the pixmap's own coordinates, without hot spot or clip. For run-length data
// the value is an opacity from 0 to 255, or the stored byte of a value run; for plain data it is
// the raw pixel. The result tells whether the pixel could be read.
int GraphicServer::GetPixmapAlpha(uint32_t pixmapId, int frame, int x, int y, uint32_t* value)
{
    // Cleared first, so every failing return below leaves 0 behind.
    if (value) *value = 0;
    const GPixmapRecord* colour = nullptr;
    if (!ResolvePixmap(pixmapId, frame, &colour, nullptr)) return 0;
    if (!colour) return 1;
    const GPixmapHeader& h = colour->header;
    if (x < 0 || x >= h.width || y < 0 || y >= h.height) return 0;
    const int format = h.Format();
    uint32_t found = 0;

    if (!h.RunLength() || format == kPixFormatShadow || (h.flags & kPixDepth)) {
        // Only plain pixmaps with no flag beyond their format are answered in this branch; depth
        // values or run-length shadows end here with 0.
        if (h.flags & ~kPixFormatMask) return 0;
        if (!GPixmap::HoldsPlainPixels(h, colour->size)) return 0;
        const int bytes = GPixmap::PlainPixelBytes(h.flags);
        const uint8_t* p = colour->bytes + kPixmapHeaderSize + (static_cast<size_t>(y) * h.width + x) * bytes;
        if (format == kPixFormatIndex) found = p[0];
        else if (format == kPixFormat555 || format == kPixFormat565) found = ReadLE16(p);
        else if (format == kPixFormatBGR || format == kPixFormatBGRX) found = p[0] | (p[1] << 8) | (p[2] << 16) | 0xFF000000u;
        if (value) *value = found;
        return 1;
    }

    const uint8_t* bytes;
    size_t count;
    // Finds the bytes of row y and checks them against the record's size, so that the walk below
    // starts from a row that lies inside the record.
    if (!GPixmap::RowBytesChecked(colour->bytes, colour->size, h, y, bytes, count)) return 0;
    const int blendedStep = GPixmap::BlendedRunPixelBytes(h.flags);
    int at = 0;
    int result = 0;
    GPixmap::WalkRow(h.flags, bytes, count, h.width, [&](const GRun& run) {
        if (run.kind == GRun::End) return false;
        // `at` is the column where the current run starts. With runs of 5 and 3 pixels and x = 6,
        // the first run is passed (6 >= 5) and the second, covering columns 5 to 7, holds the
        // pixel. Returning true goes on to the next run, false ends the walk.
        if (x >= at + run.count) {
            at += run.count;
            return true;
        }
        switch (run.kind) {
        case GRun::Fill: found = GPixmap::RowEncoding(h.flags) == GRowEncoding::ValueRuns ? run.data[0] : 255; break;
        case GRun::Opaque: found = 255; break;
        // The last byte of each blended pixel holds transparency, so it is inverted. With three
        // bytes a pixel and x two pixels into the run, byte 2 * 3 + 2 = 8 is read; a 55 there
        // gives an opacity of 200.
        case GRun::Blended: found = 255u - run.data[(x - at) * blendedStep + blendedStep - 1]; break;
        default: found = 0; break;
        }
        result = 1;
        return false;
    });
    // If the row ends before column x, result is still 0 and the caller keeps the 0 written at the
    // start.
    if (result && value) *value = found;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Lines, frames and filled rectangles

int GraphicServer::DrawLineF(float x0, float y0, float x1, float y1, uint32_t rgb)
{
    const GTransformLevel& level = m_levels[m_level];
    if (level.count < 3) return 0;
    const float (*clip)[2] = &m_clipVertices[level.first];
    for (int k = 0; k < level.count; ++k) {
        // Edge k runs from the previous vertex to vertex k; for k = 0 the previous one is the
        // last, which closes the polygon.
        const float* p = clip[k == 0 ? level.count - 1 : k - 1];
        const float* q = clip[k];
        const float s0 = ClipEdgeSide(p[0], p[1], q[0], q[1], x0, y0);
        const float s1 = ClipEdgeSide(p[0], p[1], q[0], q[1], x1, y1);
        if (s0 > 0.0f && s1 > 0.0f) return 1;
        if (s0 > 0.0f || s1 > 0.0f) {
            // One side is positive and the other is not, so the divisor cannot be 0. With s0 = 2
            // and s1 = -6, t is -2 / -8 = 0.25, and a line from x = 0 to 40 now starts at x = 10.
            // Later edges test the shortened line.
            const float t = -s0 / (s1 - s0);
            const float cx = x0 + (x1 - x0) * t, cy = y0 + (y1 - y0) * t;
            if (s0 > 0.0f) {
                x0 = cx;
                y0 = cy;
            } else {
                x1 = cx;
                y1 = cy;
            }
        }
    }
    UploadTransform();
    return m_rend->DrawLine2D(x0, y0, x1, y1, rgb & 0xFFFFFF);
}

// The rectangle's corners (x0, y0), (x0, y1), (x1, y1), (x1, y0) with one colour 0xAARRGGBB each,
// clipped to the level's polygon (colours interpolated and truncated at the cuts) and filled.
void GraphicServer::FillClippedRect(float x0, float y0, float x1, float y1, const uint32_t* corners, int alphaMode)
{
    const GTransformLevel& level = m_levels[m_level];
    if (level.count < 3) return;
    const float positions[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
    GClipVertex poly[kClipWorkVertices];
    for (int i = 0; i < 4; ++i) {
        poly[i].x = positions[i][0];
        poly[i].y = positions[i][1];
        // Splits the colour into its four bytes, lowest first, so that the clipper interpolates
        // each channel by itself. The packing loop after the clip puts them back in the same
        // order.
        for (int k = 0; k < 4; ++k) poly[i].a[k] = static_cast<float>((corners[i] >> (8 * k)) & 0xFF);
    }
    const int n = ClipConvexPolygon(poly, 4, kClipWorkVertices, &m_clipVertices[level.first], level.count, 4, true);
    if (n < 3) return;
    float xy[2 * kClipWorkVertices];
    uint32_t colors[kClipWorkVertices];
    for (int i = 0; i < n; ++i) {
        xy[2 * i] = poly[i].x;
        xy[2 * i + 1] = poly[i].y;
        colors[i] = 0;
        for (int k = 0; k < 4; ++k) colors[i] |= static_cast<uint32_t>(poly[i].a[k]) << (8 * k);
    }
    UploadTransform();
    m_rend->FillPolygon2D(n, alphaMode, xy, colors);
}

int GraphicServer::FillQuad(float x0, float y0, float x1, float y1, int alphaMode, uint32_t rgb)
{
    // The caller's top byte is replaced by full alpha, so any see-through effect has to come from
    // alphaMode. FillRectGradient, by contrast, passes its colours with their own alpha.
    const uint32_t c = 0xFF000000u | (rgb & 0xFFFFFF);
    const uint32_t corners[4] = {c, c, c, c};
    FillClippedRect(x0, y0, x1, y1, corners, alphaMode);
    return 1;
}

int GraphicServer::FillRectGradient(const GRect& r, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3)
{
    // The colours follow the corner order of FillClippedRect: c0 top left, c1 bottom left, c2
    // bottom right, c3 top right.
    const uint32_t corners[4] = {c0, c1, c2, c3};
    FillClippedRect(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                    static_cast<float>(r.y1), corners, 3);
    return 1;
}

// n pixels of the packed colour from target pixel (x, y), `step` bytes apart; (x, y) and the
// pixels must lie inside the software clip.
void GraphicServer::PutPixels(int x, int y, int n, bool down, uint32_t rgb)
{
    const int bytes = PixelBytes(m_target->depth);
    // SpanH and SpanV rely on this test: a span that misses the clip reaches them as a zero or
    // negative count.
    if (n <= 0 || bytes == 0) return;
    uint8_t packed[4];
    PackColour(m_target->depth, rgb, packed);
    FillPixels(m_target->pixels + static_cast<ptrdiff_t>(y) * m_target->pitch + static_cast<ptrdiff_t>(x) * bytes, n,
               down ? m_target->pitch : bytes, packed, bytes);
}

int GraphicServer::SpanH(int x0, int y, int x1, uint32_t rgb)
{
    GRect clip;
    if (!SoftwareClip(clip) || y < clip.y0 || y >= clip.y1) return 1;
    x0 = std::max(x0, clip.x0);
    // x1 is one past the last pixel. With a clip of 0 to 100, a span from -5 to 20 becomes 20
    // pixels starting at 0.
    PutPixels(x0, y, std::min(x1, clip.x1) - x0, false, rgb);
    return 1;
}

int GraphicServer::SpanV(int x, int y0, int y1, uint32_t rgb)
{
    GRect clip;
    if (!SoftwareClip(clip) || x < clip.x0 || x >= clip.x1) return 1;
    y0 = std::max(y0, clip.y0);
    PutPixels(x, y0, std::min(y1, clip.y1) - y0, true, rgb);
    return 1;
}

// The rectangle cut to the software clip; false when nothing of it is left.
bool GraphicServer::SoftwareRect(int& x0, int& y0, int& x1, int& y1) const
{
    GRect clip;
    if (!SoftwareClip(clip)) return false;
    x0 = std::max(x0, clip.x0);
    y0 = std::max(y0, clip.y0);
    x1 = std::min(x1, clip.x1);
    y1 = std::min(y1, clip.y1);
    return x1 > x0 && y1 > y0;
}

int GraphicServer::FillRectSoftware(int x0, int y0, int x1, int y1)
{
    if (!SoftwareRect(x0, y0, x1, y1)) return 0;
    const int depth = m_target->depth;
    if (depth == 8 || PixelBytes(depth) == 0) return 0;
    for (int y = y0; y < y1; ++y) PutPixels(x0, y, x1 - x0, false, Rgb(m_color.bgr));
    return 1;
}

// Mixes half of the current colour with half of what the target holds. Both halves are rounded
// down before adding, so no channel can overflow into its neighbour.
int GraphicServer::FillRectHalfSoftware(int x0, int y0, int x1, int y1)
{
    if (!SoftwareRect(x0, y0, x1, y1)) return 0;
    const int depth = m_target->depth;
    const GColor24 c = m_color.bgr;
    const int bytes = PixelBytes(depth);
    uint16_t half16 = 0, mask16 = 0;
    if (depth == 15) {
        // Shifting by 4 is the shift by 3 that makes five bits and one more to halve the value.
        // Green at depth 16 has six bits, hence its shift by 3.
        half16 = static_cast<uint16_t>(((c.r >> 4) << 10) | ((c.g >> 4) << 5) | (c.b >> 4));
        mask16 = 0x3DEF;
    } else if (depth == 16) {
        half16 = static_cast<uint16_t>(((c.r >> 4) << 11) | ((c.g >> 3) << 5) | (c.b >> 4));
        mask16 = 0x7BEF;
    } else if (depth != 24 && depth != 32) {
        return 0;
    }
    for (int y = y0; y < y1; ++y) {
        uint8_t* d = m_target->pixels + static_cast<ptrdiff_t>(y) * m_target->pitch + static_cast<ptrdiff_t>(x0) * bytes;
        for (int x = x0; x < x1; ++x, d += bytes) {
            if (bytes == 2) {
                // Halving the whole word moves the lowest bit of each channel into the top of the
                // one below, and the mask clears it. A white 0x7FFF pixel at depth 15 becomes
                // 0x3DEF, and adding half of white, also 0x3DEF, gives 0x7BDE: 30 of 31 in each
                // channel, with no carry.
                WriteLE16(d, static_cast<uint16_t>(((ReadLE16(d) >> 1) & mask16) + half16));
            } else {
                // Two halves of at most 127 add up to at most 254. At depth 32 the fourth byte
                // keeps its value.
                d[0] = static_cast<uint8_t>((c.b >> 1) + (d[0] >> 1));
                d[1] = static_cast<uint8_t>((c.g >> 1) + (d[1] >> 1));
                d[2] = static_cast<uint8_t>((c.r >> 1) + (d[2] >> 1));
            }
        }
    }
    return 1;
}

int GraphicServer::DrawHLine(int x0, int y, int x1)
{
    const uint32_t rgb = Rgb(m_color.bgr);
    // x1 is exclusive, but the renderer's line takes its end points themselves, hence the - 1: a
    // line from 10 to 20 is sent as 10 to 19. The software span takes the exclusive end as it is.
    if (m_drawMode == 2)
        return DrawLineF(static_cast<float>(x0), static_cast<float>(y), static_cast<float>(x1 - 1),
                         static_cast<float>(y), rgb);
    return SpanH(x0, y, x1, rgb);
}

int GraphicServer::DrawVLine(int x, int y0, int y1)
{
    const uint32_t rgb = Rgb(m_color.bgr);
    if (m_drawMode == 2)
        return DrawLineF(static_cast<float>(x), static_cast<float>(y0), static_cast<float>(x),
                         static_cast<float>(y1 - 1), rgb);
    return SpanV(x, y0, y1, rgb);
}

// The outline of a rectangle: top and left in colour a, bottom and right in colour b. Through the
// renderer as lines between the outermost pixels, moved by (dx, dy); in software as spans.
void GraphicServer::Outline(int x0, int y0, int x1, int y1, uint32_t a, uint32_t b, int dx, int dy)
{
    if (m_drawMode == 2) {
        const float l = static_cast<float>(x0 + dx), t = static_cast<float>(y0 + dy);
        const float r = static_cast<float>(x1 - 1 + dx), bottom = static_cast<float>(y1 - 1 + dy);
        DrawLineF(l, t, r, t, a);
        DrawLineF(l, t, l, bottom, a);
        DrawLineF(l, bottom, r, bottom, b);
        DrawLineF(r, t, r, bottom, b);
        return;
    }
    // The order decides the shared corners: the bottom and right spans come last, so the
    // bottom-left and top-right pixels end up in colour b. The offset (dx, dy) has no part in
    // software.
    SpanH(x0, y0, x1, a);
    SpanV(x0, y0, y1, a);
    SpanH(x0, y1 - 1, x1, b);
    SpanV(x1 - 1, y0, y1, b);
}

int GraphicServer::DrawFrame(int x0, int y0, int x1, int y1)
{
    const uint32_t rgb = Rgb(m_color.bgr);
    Outline(x0, y0, x1, y1, rgb, rgb, 0, 0);
    return 1;
}

// Through the renderer the bevel lies 4 pixels right and 3 down of its rectangle.
int GraphicServer::DrawBevel(int x0, int y0, int x1, int y1, uint32_t a, uint32_t b)
{
    Outline(x0, y0, x1, y1, a, b, 4, 3);
    return 0;
}

// Through the renderer a filled rectangle covers the same pixels as in software: its corners go
// out unreduced, as the gradient's do.
int GraphicServer::FillRect(int x0, int y0, int x1, int y1)
{
    if (m_drawMode == 2)
        return FillQuad(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1),
                        0, Rgb(m_color.bgr));
    return FillRectSoftware(x0, y0, x1, y1);
}

int GraphicServer::FillRectHalf(const GRect& r)
{
    // The renderer gets alpha mode 1 here where FillRect passes 0; in software the mixing is done
    // pixel by pixel.
    if (m_drawMode == 2)
        return FillQuad(static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                        static_cast<float>(r.y1), 1, Rgb(m_color.bgr));
    return FillRectHalfSoftware(r.x0, r.y0, r.x1, r.y1);
}
