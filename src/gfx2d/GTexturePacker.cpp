#include "gfx2d/GTexturePacker.h"

#include <algorithm>
#include <cmath>
#include <cstring>

int GTexturePacker::PowerOfTwoAtLeast(int n)
{
    int p = 1;
    while (p < n) p *= 2;
    return p;
}

namespace {

struct Cut {
    int entry;
    int x0, y0, x1, y1;
    int Width() const { return x1 - x0; }
    int Height() const { return y1 - y0; }
    int64_t Area() const { return static_cast<int64_t>(Width()) * Height(); }
};

} // namespace

void GTexturePacker::Pack(const std::vector<Pixmap>& entries, int maxTextureSize, std::vector<GPixmapTile>& tiles,
                          std::vector<GTexturePage>& pages, std::vector<std::pair<int, int>>& where)
{
    const int side = maxTextureSize > 127 ? 128 : maxTextureSize;
    const int step = side - 2;
    tiles.assign(entries.size(), GPixmapTile{});
    for (GPixmapTile& t : tiles) t.texture = -1;
    where.assign(entries.size(), {0, 0});
    pages.clear();
    if (step < 1) return;

    int64_t remaining = 0;
    std::vector<Cut> cuts;
    for (size_t e = 0; e < entries.size(); ++e) {
        const Pixmap& p = entries[e];
        remaining += static_cast<int64_t>(p.width) * p.height;
        for (int y = 0; y < p.height; y += step)
            for (int x = 0; x < p.width; x += step)
                cuts.push_back({static_cast<int>(e), x, y, std::min(x + step, p.width), std::min(y + step, p.height)});
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) {
        return a.Area() != b.Area() ? a.Area() > b.Area() : a.Width() > b.Width();
    });

    // First fit over the pages in the order they were opened. A page with no room for even one
    // pixel takes no later tile either, so it leaves the list of open pages: a set of many
    // small pages is then packed without going over all of them for every tile.
    struct Place {
        int page, px, py;
    };
    // Where a w x h tile would go on a page (its shelf cursor after it), or false. A tile wider
    // than the page with its border does not fit on any shelf of it, a new one included: it
    // would be copied past the end of the page's rows.
    auto fit = [](const GTexturePage& page, int w, int h, int& x, int& y, int& shelf) {
        x = page.x;
        y = page.y;
        shelf = page.shelf;
        if (x + w + 2 > page.side) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        return x + w + 2 <= page.side && y + h + 2 <= page.side;
    };
    auto full = [&](const GTexturePage& page) {
        int x, y, shelf;
        return !fit(page, 1, 1, x, y, shelf);
    };
    std::vector<Place> placed(cuts.size());
    std::vector<int> open;
    for (size_t i = 0; i < cuts.size(); ++i) {
        const Cut& c = cuts[i];
        const int w = c.Width(), h = c.Height();
        bool done = false;
        for (size_t k = 0; k < open.size() && !done; ++k) {
            GTexturePage& page = pages[static_cast<size_t>(open[k])];
            int x, y, shelf;
            if (!fit(page, w, h, x, y, shelf)) continue;
            placed[i] = {open[k], x + 1, y + 1};
            page.x = x + w + 2;
            page.y = y;
            page.shelf = std::max(shelf, h + 2);
            if (full(page)) open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
            done = true;
        }
        if (!done) {
            const Pixmap& whole = entries[static_cast<size_t>(c.entry)];
            const int q = std::max({static_cast<int>(std::sqrt(static_cast<double>(remaining))), whole.width + 2,
                                    whole.height + 2});
            GTexturePage page;
            page.side = PowerOfTwoAtLeast(std::min(q, side));
            page.x = w + 2;
            page.shelf = h + 2;
            placed[i] = {static_cast<int>(pages.size()), 1, 1};
            if (!full(page)) open.push_back(static_cast<int>(pages.size()));
            pages.push_back(page);
        }
        remaining -= c.Area();
    }
    for (GTexturePage& page : pages) page.height = PowerOfTwoAtLeast(page.y + page.shelf);

    // One list per entry, each tile put in front as the sorted tiles are walked; the first of
    // a list becomes the entry's own record, the others are linked in right behind it.
    std::vector<std::vector<size_t>> lists(entries.size());
    for (size_t i = 0; i < cuts.size(); ++i) {
        auto& list = lists[static_cast<size_t>(cuts[i].entry)];
        list.insert(list.begin(), i);
    }
    auto makeTile = [&](size_t i) {
        const Cut& c = cuts[i];
        const Place& at = placed[i];
        const GTexturePage& page = pages[static_cast<size_t>(at.page)];
        GPixmapTile t;
        t.x0 = c.x0;
        t.y0 = c.y0;
        t.x1 = c.x1;
        t.y1 = c.y1;
        t.u0 = static_cast<float>(at.px) / page.side;
        t.v0 = static_cast<float>(at.py) / page.height;
        t.u1 = static_cast<float>(at.px + c.Width()) / page.side;
        t.v1 = static_cast<float>(at.py + c.Height()) / page.height;
        t.texture = at.page;
        return t;
    };
    for (size_t e = 0; e < entries.size(); ++e) {
        const auto& list = lists[e];
        if (list.empty()) continue;
        tiles[e] = makeTile(list[0]);
        where[e] = {placed[list[0]].px, placed[list[0]].py};
        for (size_t k = 1; k < list.size(); ++k) {
            GPixmapTile t = makeTile(list[k]);
            t.next = tiles[e].next;
            tiles[e].next = static_cast<int>(tiles.size());
            tiles.push_back(t);
            where.push_back({placed[list[k]].px, placed[list[k]].py});
        }
    }
}

void GTexturePacker::CopyTile(const std::vector<uint8_t>& pixmap, int pixmapWidth, bool premultiplied,
                              const GPixmapTile& tile, int px, int py, GTexturePage& page)
{
    const int w = tile.x1 - tile.x0, h = tile.y1 - tile.y0;
    auto at = [&](int x, int y) { return page.pixels.data() + (static_cast<size_t>(y) * page.side + x) * 4; };
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = pixmap.data() + (static_cast<size_t>(tile.y0 + y) * pixmapWidth + tile.x0) * 4;
        uint8_t* d = at(px, py + y);
        if (!premultiplied) {
            std::memcpy(d, s, static_cast<size_t>(w) * 4);
            continue;
        }
        for (int x = 0; x < w; ++x, s += 4, d += 4) {
            const uint32_t a = s[3];
            const uint32_t f = a == 0 ? 65536u : 65280u / a;
            for (int c = 0; c < 3; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(255u, s[c] * f / 256u));
            d[3] = s[3];
        }
    }
    std::memcpy(at(px, py - 1), at(px, py), static_cast<size_t>(w) * 4);
    std::memcpy(at(px, py + h), at(px, py + h - 1), static_cast<size_t>(w) * 4);
    for (int y = py - 1; y <= py + h; ++y) {
        std::memcpy(at(px - 1, y), at(px, y), 4);
        std::memcpy(at(px + w, y), at(px + w - 1, y), 4);
    }
}
