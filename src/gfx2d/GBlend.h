#pragma once
#include <cstdint>

// Weighting tables of the software blitters: every weighted channel is one byte looked up by a
// weight 0..255 and a channel value, never a multiplication per pixel. Row w of a table is
// stored contiguously (entry [w][c] of BlendTable5 is byte w x 32 + c). Built once per run by
// BuildBlendTables and read-only afterwards.
extern uint8_t BlendTable5[256 * 32];    // 5-bit channels
extern uint8_t BlendTable6[256 * 64];    // the 6-bit green of 5-6-5 pixels
extern uint8_t BlendTable8[256 * 256];   // byte channels

void BuildBlendTables();

namespace gblend {

inline uint8_t T5(int w, int c) { return BlendTable5[w * 32 + c]; }
inline uint8_t T6(int w, int c) { return BlendTable6[w * 64 + c]; }
inline uint8_t T8(int w, int c) { return BlendTable8[w * 256 + c]; }

// The opacity of a pixel of transparency t at shade level L (0..255): BlendTable8[L][255 - t].
inline int ShadedOpacity(int level, int t) { return BlendTable8[level * 256 + 255 - t]; }

// 5-5-5 and 5-6-5 words. Straight blend at opacity o: source weighted by o, target by 255 - o.
// The fields are reassembled without masking, as one word.
inline uint16_t Straight555(int o, uint16_t s, uint16_t d)
{
    const int q = 255 - o;
    return static_cast<uint16_t>(((T5(o, s >> 10 & 31) + T5(q, d >> 10 & 31)) << 10) +
                                 ((T5(o, s >> 5 & 31) + T5(q, d >> 5 & 31)) << 5) + T5(o, s & 31) + T5(q, d & 31));
}
inline uint16_t Straight565(int o, uint16_t s, uint16_t d)
{
    const int q = 255 - o;
    return static_cast<uint16_t>(((T5(o, s >> 11) + T5(q, d >> 11)) << 11) +
                                 ((T6(o, s >> 5 & 63) + T6(q, d >> 5 & 63)) << 5) + T5(o, s & 31) + T5(q, d & 31));
}
// Premultiplied: the source already carries its opacity; the target is weighted by the
// transparency t. Added as one word.
inline uint16_t Premult555(int t, uint16_t s, uint16_t d)
{
    return static_cast<uint16_t>(s + (T5(t, d >> 10 & 31) << 10) + (T5(t, d >> 5 & 31) << 5) + T5(t, d & 31));
}
inline uint16_t Premult565(int t, uint16_t s, uint16_t d)
{
    return static_cast<uint16_t>(s + (T5(t, d >> 11) << 11) + (T6(t, d >> 5 & 63) << 5) + T5(t, d & 31));
}
// Every channel weighted by w (shadows).
inline uint16_t Darken555(int w, uint16_t d)
{
    return static_cast<uint16_t>((T5(w, d >> 10 & 31) << 10) | (T5(w, d >> 5 & 31) << 5) | T5(w, d & 31));
}
inline uint16_t Darken565(int w, uint16_t d)
{
    return static_cast<uint16_t>((T5(w, d >> 11) << 11) | (T6(w, d >> 5 & 63) << 5) | T5(w, d & 31));
}
// Byte channels: straight, premultiplied (the sum wraps modulo 256) and darkened.
inline uint8_t Straight8(int o, uint8_t s, uint8_t d)
{
    return static_cast<uint8_t>(T8(o, s) + T8(255 - o, d));
}
inline uint8_t Premult8(int t, uint8_t s, uint8_t d)
{
    return static_cast<uint8_t>(s + T8(t, d));
}

} // namespace gblend
