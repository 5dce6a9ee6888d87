#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "gfx2d/GSetFile.h"

// A texture being filled with tiles while a set is packed: shelves from the top, one pixel of
// border around every tile.
struct GTexturePage {
    std::vector<uint8_t> pixels;   // side x height pixels of blue, green, red, alpha
    int side = 0;                  // power of two
    int height = 0;                // power of two, fixed after packing
    int x = 0;                     // shelf cursor
    int y = 0;
    int shelf = 0;                 // height of the current shelf
};

// Cuts the pixmaps of a set into tiles and places them on power-of-two texture pages.
class GTexturePacker {
public:
    // Sizes of the set's pixmap-index entries; 0 x 0 for entries without a colour record.
    struct Pixmap {
        int width = 0;
        int height = 0;
    };

    // Places every tile. tiles[k] for k below the entry count is the first tile of entry k
    // (texture -1 when the entry has none), further tiles follow, chained by `next`. `where`
    // receives, per tile, the texture pixel of its top-left corner. Pages get their final
    // side and height but no pixels.
    static void Pack(const std::vector<Pixmap>& entries, int maxTextureSize, std::vector<GPixmapTile>& tiles,
                     std::vector<GTexturePage>& pages, std::vector<std::pair<int, int>>& where);

    // Copies one tile of a decoded pixmap (rows of `pixmapWidth` pixels of four bytes) into
    // its page at (px, py) and repeats its edges into the border around it. Premultiplied
    // pixmaps are divided by their alpha on the way.
    static void CopyTile(const std::vector<uint8_t>& pixmap, int pixmapWidth, bool premultiplied,
                         const GPixmapTile& tile, int px, int py, GTexturePage& page);

    static int PowerOfTwoAtLeast(int n);
};
