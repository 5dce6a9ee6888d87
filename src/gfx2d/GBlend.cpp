#include "gfx2d/GBlend.h"

uint8_t BlendTable5[256 * 32];
uint8_t BlendTable6[256 * 64];
uint8_t BlendTable8[256 * 256];

// Each entry is w x (1/255) in double precision times the scaled channel, truncated. The 5- and
// 6-bit tables round the 8-bit scaled product to their width. Built once: the tables are
// process-wide and only read afterwards.
void BuildBlendTables()
{
    static bool built = false;
    if (built) return;
    const double inv255 = 1.0 / 255.0;
    for (int w = 0; w < 256; ++w) {
        const double k = w * inv255;
        for (int c = 0; c < 32; ++c)
            BlendTable5[w * 32 + c] = static_cast<uint8_t>((static_cast<int>(k * (8 * c)) + 4) >> 3);
        for (int c = 0; c < 64; ++c)
            BlendTable6[w * 64 + c] = static_cast<uint8_t>((static_cast<int>(k * (4 * c)) + 2) >> 2);
        for (int c = 0; c < 256; ++c) BlendTable8[w * 256 + c] = static_cast<uint8_t>(static_cast<int>(k * c));
    }
    built = true;
}
