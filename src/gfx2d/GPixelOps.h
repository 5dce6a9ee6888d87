#pragma once
#include <cstdint>
#include <cstring>

#include "gfx2d/GBlend.h"

// The pixel arithmetic of the software blitters, once per target depth, so that a blitter is
// written once as a template and instantiated per depth without per-pixel branches on it.
// Colours of 15- and 16-bit targets are words packed like the target; of 24- and 32-bit targets
// blue, green, red bytes. Palettes are the tinted tables of the target depth (words, or three
// bytes per entry).
namespace gpix {

struct BGR {
    uint8_t b, g, r;
};

inline uint16_t Load16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void Store16(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, 2);
}

// 15-bit (k565 false) and 16-bit targets.
template <bool k565>
struct Word {
    using Colour = uint16_t;
    static constexpr int kBytes = 2;
    static constexpr int kSourceColourBytes = 2;

    static Colour Read(const uint8_t* s) { return Load16(s); }
    static Colour Palette(const void* palette, uint8_t i) { return static_cast<const uint16_t*>(palette)[i]; }
    static void Put(uint8_t* d, Colour c) { Store16(d, c); }
    // Straight blend at opacity o; the fourth byte of 32-bit targets is left alone.
    static void Straight(uint8_t* d, Colour c, int o)
    {
        Store16(d, k565 ? gblend::Straight565(o, c, Load16(d)) : gblend::Straight555(o, c, Load16(d)));
    }
    // Premultiplied source, target weighted by the transparency t.
    static void Premult(uint8_t* d, Colour c, int t)
    {
        Store16(d, k565 ? gblend::Premult565(t, c, Load16(d)) : gblend::Premult555(t, c, Load16(d)));
    }
    static void Darken(uint8_t* d, int w)
    {
        Store16(d, k565 ? gblend::Darken565(w, Load16(d)) : gblend::Darken555(w, Load16(d)));
    }
    static void SetFourth(uint8_t*, uint8_t) {}
};

// 24-bit (k32 false) and 32-bit targets.
template <bool k32>
struct Bytes {
    using Colour = BGR;
    static constexpr int kBytes = k32 ? 4 : 3;
    static constexpr int kSourceColourBytes = 3;

    static Colour Read(const uint8_t* s) { return {s[0], s[1], s[2]}; }
    static Colour Palette(const void* palette, uint8_t i)
    {
        const uint8_t* e = static_cast<const uint8_t*>(palette) + 3 * i;
        return {e[0], e[1], e[2]};
    }
    // An opaque pixel: 32-bit targets get a fourth byte of 255.
    static void Put(uint8_t* d, Colour c)
    {
        if constexpr (k32) {
            const uint32_t v = c.b | (c.g << 8) | (c.r << 16) | 0xFF000000u;
            std::memcpy(d, &v, 4);   // one store; pixels are little-endian in memory
        } else {
            d[0] = c.b;
            d[1] = c.g;
            d[2] = c.r;
        }
    }
    static void Straight(uint8_t* d, Colour c, int o)
    {
        d[0] = gblend::Straight8(o, c.b, d[0]);
        d[1] = gblend::Straight8(o, c.g, d[1]);
        d[2] = gblend::Straight8(o, c.r, d[2]);
    }
    static void Premult(uint8_t* d, Colour c, int t)
    {
        d[0] = gblend::Premult8(t, c.b, d[0]);
        d[1] = gblend::Premult8(t, c.g, d[1]);
        d[2] = gblend::Premult8(t, c.r, d[2]);
    }
    static void Darken(uint8_t* d, int w)
    {
        d[0] = gblend::T8(w, d[0]);
        d[1] = gblend::T8(w, d[1]);
        d[2] = gblend::T8(w, d[2]);
    }
    static void SetFourth(uint8_t* d, uint8_t v)
    {
        if constexpr (k32) d[3] = v;
    }
};

using Px555 = Word<false>;
using Px565 = Word<true>;
using Px24 = Bytes<false>;
using Px32 = Bytes<true>;

// Calls f with the policy of a target depth (a default-constructed policy object, used for its
// type); false for a depth without one.
template <class F>
bool ForTargetDepth(int depth, F&& f)
{
    switch (depth) {
    case 15: f(Px555{}); return true;
    case 16: f(Px565{}); return true;
    case 24: f(Px24{}); return true;
    case 32: f(Px32{}); return true;
    default: return false;
    }
}

} // namespace gpix
