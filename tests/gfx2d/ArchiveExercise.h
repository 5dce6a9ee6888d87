#pragma once
// Set archives as the screens use them: two sample archives made by the writers, and one walk that
// loads, acquires and draws everything an archive declares. The damaged-archive tests and the
// archive fuzz target share them.
#include <cstdint>
#include <string>
#include <vector>

#include "gfx2d/GraphicServer.h"
#include "gfx2d/RefRend.h"
#include "kdata/KSetArchiveWriter.h"

namespace archiveexercise {

using namespace kdata;

// An archive of two sets: set 1 has a run-length pixmap (4 x 2), an indexed pixmap with a
// mask and an animation over both; set 2 holds the glyph of a font.
inline KSetArchiveWriter SampleArchive()
{
    KSetArchiveWriter w;
    w.setBase = 0;
    w.paletteBase = 1;
    KPalette grey{};
    for (int i = 0; i < 768; ++i) grey[i] = static_cast<uint8_t>(i / 3);
    w.palettes = {grey};
    KMetaset m;
    KSet a;
    a.firstPixmapId = 100;
    KPixmapDesc runs;
    runs.format = 24;
    runs.runLength = true;
    runs.width = 4;
    runs.height = 2;
    runs.argb = {0xFF102030, 0x80102030, 0, 0xFF405060, 0xFF708090, 0xFF708090, 0xFF708090, 0};
    a.AddPixmap(runs);
    KPixmapDesc indexed;
    indexed.format = 8;
    indexed.width = 3;
    indexed.height = 2;
    indexed.paletteId = 1;
    indexed.index = {1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> mask = EncodeMask(3, 2, {255, 0, 255, 0, 255, 0});
    a.AddPixmap(EncodePixmap(indexed), &mask);
    a.AddAnimation({0, 1});
    KSet b;
    b.firstPixmapId = 200;
    b.AddPixmap(EncodePixmap([] {
        KPixmapDesc g;
        g.format = 9;
        g.runLength = true;
        g.width = 2;
        g.height = 2;
        g.opacity = {0, 255, 128, 0};
        return g;
    }()));
    m.sets = {a, b};
    w.metasets = {m};
    KFont font;
    font.height = 9;
    font.glyphSetId = w.SetId(1);
    font.advance['A'] = 5;
    font.glyph['A'] = 0;
    font.name = "Small";
    w.fonts = {font};
    return w;
}

// Pixels of a 32-bit image, black at first, that drawing changed.
inline int ChangedPixels(const std::vector<uint8_t>& image)
{
    int n = 0;
    for (size_t i = 0; i < image.size(); i += 4) n += image[i] || image[i + 1] || image[i + 2];
    return n;
}

struct Drawn {
    int software = 0;           // pixels changed in the software target
    int renderer = 0;           // and in the reference renderer's image
    int wrongDecodeSizes = 0;   // decoded pixmaps whose buffer is not width x height x 4 bytes
};

// Loads, acquires and draws everything an archive declares, the way screens would, with ids
// and frames taken from its own (possibly damaged) tables: first in software into a 32-bit
// target with a depth surface, then with the sets loaded again as textures of the reference
// renderer and drawn through it.
inline Drawn Exercise(GraphicServer& gs, GSetFile* f)
{
    if (!f || !f->loaded) return {};
    constexpr int kW = 48, kH = 32;
    std::vector<uint8_t> pixels(kW * kH * 4, 0);
    std::vector<uint8_t> depth(kW * kH * 2, 0xFF);
    GSurface software = Surface32(pixels.data(), kW, kH);
    GSurface depthSurface{depth.data(), kW, kH, 16, kW * 2, {0, 0, kW, kH}};
    RefRend ref(kW, kH);
    GSurface rendered = ref.Surface();
    int wrongDecodeSizes = 0;
    std::string everyCharacter;
    for (int c = 1; c < 256; ++c) everyCharacter += static_cast<char>(c);
    GRend2D* const renderer = gs.GetRenderer();
    const int mode = gs.GetDrawMode();
    for (int pass : {1, 2}) {
        gs.SetDrawMode(pass);
        gs.SetRenderer(pass == 2 ? &ref : renderer);
        gs.SetTarget(pass == 2 ? &rendered : &software);
        gs.SetDepthSurface(&depthSurface);
        for (size_t s = 0; s < f->setRecords.size() && s < 8; ++s) {
            const uint32_t setId = f->header.setBase + 1 + static_cast<uint32_t>(s);
            if (!gs.InitSet(setId)) continue;
            const GSetRecord& r = f->setRecords[s];
            for (uint32_t id = r.firstPixmapId; id < r.endId && id < r.firstPixmapId + 32; ++id) {
                gs.GetFrameCount(id);
                for (int asked : {-1, 0, 1, 1000}) {
                    GPixmapHeader h;
                    gs.GetPixmapHeader(&h, 1, id, asked);
                    // Inside the target, and cut by its top-left and bottom-right corners.
                    for (const GPoint at : {GPoint{3, 2}, GPoint{-5, -4}, GPoint{kW - 3, kH - 2}})
                        gs.DrawPixmap(id, at.x, at.y, asked, 7);
                    uint32_t alpha = 0;
                    if (gs.GetPixmapHeader(&h, 0, id, asked))
                        for (const GPoint at : {GPoint{0, 0}, GPoint{h.width / 2, h.height / 2}, GPoint{h.width - 1, h.height - 1}})
                            gs.GetPixmapAlpha(id, asked, at.x, at.y, &alpha);
                    int frame = asked;
                    GSetFile* owner = nullptr;
                    int si = 0, entry = 0;
                    // Under the renderer the pixels are in textures, not in memory.
                    if (pass == 2 || !gs.FindPixmapEntry(id, frame, &owner, &si, &entry)) continue;
                    std::vector<uint8_t> decoded;
                    int w = 0, hgt = 0;
                    bool add = false;
                    if (gs.DecodePixmap(decoded, owner, owner->sets[si], entry, &w, &hgt, &add) &&
                        decoded.size() != static_cast<size_t>(w) * hgt * 4)
                        ++wrongDecodeSizes;
                }
            }
            for (uint32_t p = f->header.paletteBase; p < f->header.paletteBase + 2; ++p) {
                gs.GetPalette15(p);
                gs.GetPalette32(p);
            }
            gs.UnloadSet(setId);
        }
        for (size_t i = 0; i < f->fonts.size() && i < 4; ++i) {
            const uint32_t fontId = f->header.fontBase + 1 + static_cast<uint32_t>(i);
            if (!gs.AcquireFont(fontId)) continue;
            gs.SelectFont(fontId);
            gs.SetFontColor(0x40C080, fontId);
            float w = 0, h = 0;
            gs.MeasureTextExact(everyCharacter.c_str(), &w, &h, -1);
            gs.MeasureTextExact("AB", &w, &h, 1);
            gs.DrawString(everyCharacter.c_str(), -20.0f, 3.0f, -1);
            gs.DrawString("AA", 40.0f, 25.0f, 5);
            gs.ReleaseFont(fontId);
        }
    }
    gs.SetDrawMode(mode);
    gs.SetRenderer(renderer);
    gs.SetTarget(nullptr);
    gs.SetDepthSurface(nullptr);
    return {ChangedPixels(pixels), ChangedPixels(ref.pixels), wrongDecodeSizes};
}

// One set of small pixmaps in every stored format, with masks and an animation, and a font over
// the set, for the corruption of pixels, rows and runs.
inline KSetArchiveWriter EveryFormatArchive()
{
    struct Format {
        int format;
        bool alpha, runLength, additive, depth, valueRuns, mask;
    };
    const Format formats[] = {
        {0, false, false, false, true, false, false},  {8, false, false, false, false, false, false},
        {8, false, false, false, false, false, true},   {8, false, true, false, false, false, false},
        {8, true, true, false, false, false, false},    {8, true, true, true, false, false, false},
        {8, false, true, false, false, true, false},    {9, false, true, false, false, false, false},
        {9, true, true, false, false, false, false},    {15, false, false, false, false, false, false},
        {15, true, false, false, false, false, false},  {15, false, true, false, false, false, false},
        {16, true, false, false, true, false, false},   {16, false, true, false, true, false, false},
        {16, true, true, false, true, false, false},    {24, false, false, false, false, false, true},
        {24, true, false, true, false, false, false},   {24, false, true, true, false, false, false},
        {24, true, false, false, true, false, false},   {24, false, true, false, true, false, false},
        {32, false, false, false, false, false, false}, {32, true, false, false, false, false, false},
    };
    KSetArchiveWriter w;
    KPalette ramp{};
    for (int i = 0; i < 768; ++i) ramp[i] = static_cast<uint8_t>(i / 3);
    w.palettes = {ramp};
    KSet set;
    set.firstPixmapId = 300;
    for (const Format& f : formats) {
        KPixmapDesc d;
        d.format = f.format;
        d.alpha = f.alpha;
        d.runLength = f.runLength;
        d.additive = f.additive;
        d.depth = f.depth;
        d.valueRuns = f.valueRuns;
        d.paletteId = f.format == 8 ? 1 : 0;
        d.width = 6;
        d.height = 3;
        d.hotX = -1;
        d.hotY = 2;
        std::vector<uint8_t> opacity;
        for (int i = 0; i < d.width * d.height; ++i) {
            const uint8_t a = i % 4 == 0 ? 0 : (i % 4 == 1 ? 255 : static_cast<uint8_t>(40 * i));
            d.argb.push_back((static_cast<uint32_t>(a) << 24) | (0x102030u * static_cast<uint32_t>(i + 1)));
            d.index.push_back(static_cast<uint8_t>(i < 9 ? 7 : 11 * i));
            d.opacity.push_back(a);
            d.depthValues.push_back(static_cast<uint16_t>(1000 * i));
            opacity.push_back(a);
        }
        const std::vector<uint8_t> mask = EncodeMask(d.width, d.height, opacity);
        set.AddPixmap(EncodePixmap(d), f.mask ? &mask : nullptr);
    }
    set.AddAnimation({3, 0, 7, 21});
    KMetaset m;
    m.depth = 32;
    m.sets = {set};
    w.metasets = {m};
    KFont font;
    font.height = 3;
    font.glyphSetId = w.SetId(0);
    for (int c = 'A'; c < 'A' + 22; ++c) {
        font.advance[c] = 7;
        font.glyph[c] = static_cast<uint8_t>(c - 'A');
    }
    font.name = "Every";
    w.fonts = {font};
    return w;
}

} // namespace archiveexercise
