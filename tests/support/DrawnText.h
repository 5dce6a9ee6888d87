#pragma once
// Reading back the texts a frame drew through the harness's recording renderer: every glyph of a
// font is drawn alone once to learn its texture, texture coordinates and offset from the pen;
// recorded glyphs are then turned back into strings with the point each was drawn at. A glyph
// that continues at the pen position of the one before (spaces counted by their advance) belongs
// to the same string.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gfx2d/GraphicServer.h"
#include "support/RaceHarness.h"

namespace testsupport {

struct DrawnText {
    std::string text;
    int x = 0, y = 0;
};

class DrawnTextReader {
public:
    // Learns the printable characters of the font (several fonts may be learnt); false when the
    // font cannot be selected or draws nothing.
    bool Learn(GraphicServer& gs, NullRend& rend, uint32_t font)
    {
        if (!gs.SelectFont(font)) return false;
        const bool was = rend.record2D;
        rend.record2D = true;
        float space = 0.0f, h = 0.0f;
        gs.MeasureChar(' ', &space, &h);
        const size_t before = m_glyphs.size();
        for (int c = 32; c < 127; ++c) {
            float w = 0.0f;
            gs.MeasureChar(c, &w, &h);
            rend.polygons.clear();
            const char text[2] = {static_cast<char>(c), 0};
            gs.DrawTextXY(text, 0, 0);
            if (rend.polygons.empty()) continue;
            const NullRend::Polygon& p = rend.polygons.front();
            m_glyphs[Key(p)] = Glyph{static_cast<char>(c), p.xy[0], p.xy[1], w, space};
        }
        rend.polygons.clear();
        rend.record2D = was;
        return m_glyphs.size() > before + 26;
    }

    std::vector<DrawnText> Read(const std::vector<NullRend::Polygon>& polygons) const
    {
        // A string's glyphs are drawn a texture at a time, not in their order in the string, and
        // the string ends its batch: within a batch the glyphs are put back in line, left to
        // right. Strings keep the order they were drawn in (neighbours may overlap).
        struct Placed {
            const Glyph* glyph;
            float x, y;
            int batch;
        };
        std::vector<Placed> placed;
        for (const NullRend::Polygon& p : polygons) {
            const auto found = m_glyphs.find(Key(p));
            if (found == m_glyphs.end()) continue;   // another tile of a glyph, or no text
            const Glyph& g = found->second;
            placed.push_back({&g, p.xy[0] - g.dx, p.xy[1] - g.dy, p.batch});
        }
        for (auto first = placed.begin(); first != placed.end();) {
            const auto end = std::find_if(first, placed.end(), [&](const Placed& p) { return p.batch != first->batch; });
            std::stable_sort(first, end, [](const Placed& a, const Placed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
            first = end;
        }
        std::vector<DrawnText> out;
        float penX = 0.0f, penY = 0.0f, space = 0.0f;
        for (const Placed& at : placed) {
            const Glyph& g = *at.glyph;
            const float x = at.x, y = at.y;
            bool continues = false;
            int spaces = 0;
            if (!out.empty() && std::fabs(y - penY) < 0.5f && x > penX - 0.5f) {
                const float gap = x - penX;
                spaces = space > 0.0f ? static_cast<int>(std::lround(gap / space)) : 0;
                continues = spaces <= 4 && std::fabs(gap - spaces * space) < 0.5f;
            }
            if (continues) {
                out.back().text.append(static_cast<size_t>(spaces), ' ');
                out.back().text += g.c;
            } else {
                out.push_back({std::string(1, g.c), static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
            }
            penX = x + g.advance;
            penY = y;
            space = g.space;
        }
        return out;
    }

private:
    struct Glyph {
        char c;
        float dx, dy;      // the glyph's first corner from the pen
        float advance;     // how far the pen moves after it
        float space;       // the advance of its font's space
    };
    using GlyphKey = std::tuple<int, long, long>;
    static GlyphKey Key(const NullRend::Polygon& p)
    {
        return {p.texture, std::lround(p.uv[0] * 65536.0f), std::lround(p.uv[1] * 65536.0f)};
    }
    std::map<GlyphKey, Glyph> m_glyphs;
};

} // namespace testsupport
