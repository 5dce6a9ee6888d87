/*
 * Places and draws short texts: a general label, a plain white one and a race time. The Draw
 * methods follow one pattern: put the font in effect, measure the text with it, let AlignInRect
 * turn size and flags into a position, draw under a clip to m_rect, and undo what was pushed.
 * Setters for colour, font and shadow only store values for the next Draw, while Init and SetText
 * also invalidate.
 */
#include "gfx2d/GLabel.h"

#include <cstring>

#include "gfx2d/GApp.h"

GPoint AlignInRect(const GRect& r, int w, int h, int flags)
{
    GPoint p;
    // Only bits 0-1 count here. Neither bit or both bits set falls to the default and centres; the
    // vertical bits below work the same way.
    switch (flags & 3) {
    case kAlignLeft: p.x = r.x0; break;
    case kAlignRight: p.x = r.x1 - w; break;
    // Both halves are cut to integers separately: a rectangle from 10 to 110 and a width of 31
    // give 60 - 15 = 45. A text wider than the rectangle sticks out on both sides.
    default: p.x = (r.x0 + r.x1) / 2 - w / 2; break;
    }
    switch (flags & 24) {
    case kAlignTop: p.y = r.y0; break;
    case kAlignBottom: p.y = r.y1 - h; break;
    default: p.y = (r.y0 + r.y1) / 2 - h / 2; break;
    }
    return p;
}

// The flags tell which edge of the text lies on the anchor. With x = 100 and w = 31, left gives
// 100 to 131, right 69 to 100 and centre 85 to 116.
GRect PlaceAtAnchor(int x, int y, int w, int h, int flags)
{
    GRect r;
    switch (flags & 3) {
    case kAlignLeft: r.x0 = x; break;
    case kAlignRight: r.x0 = x - w; break;
    default: r.x0 = x - w / 2; break;
    }
    switch (flags & 24) {
    case kAlignTop: r.y0 = y; break;
    case kAlignBottom: r.y0 = y - h; break;
    default: r.y0 = y - h / 2; break;
    }
    // The far edges come from the near ones, so the size is exactly w x h however the halves were
    // rounded.
    r.x1 = r.x0 + w;
    r.y1 = r.y0 + h;
    return r;
}

GLabel::GLabel(GApp* owner) : GWidget(owner)
{
    SetType(kWidgetLabel);
}

GLabel::GLabel(GApp* owner, const GRect& rect, const char* text, int alignment) : GLabel(owner)
{
    Init(rect, text);
    // Must follow Init, which sets the alignment back to left and top.
    m_align = alignment;
}

void GLabel::Init(const GRect& rect, const char* text)
{
    m_hasColor = 0;
    m_color = {255, 255, 255};
    m_hasFont = 0;
    m_font = 0;
    m_shadowFont = -1;
    m_shadowColor = {255, 255, 255};
    m_hasShadowColor = 0;
    m_shadowOffset = {0, 0};
    m_align = kAlignLeft | kAlignTop;
    // strncpy adds no terminator when it fills its limit; clearing first and copying one byte less
    // than the buffer keeps the last byte zero.
    std::memset(m_label, 0, sizeof m_label);
    if (text) std::strncpy(m_label, text, sizeof m_label - 1);
    m_rect = rect;
    m_width = rect.x1 - rect.x0;
    m_height = rect.y1 - rect.y0;
    Invalidate();
}

int GLabel::SetText(const char* text)
{
    if (!text) text = "";
    // The length test matters for texts over 255 characters: they differ from the stored, cut text
    // even when the first 255 match, so they count as a change.
    if (std::strncmp(text, m_label, sizeof m_label - 1) == 0 && std::strlen(text) <= sizeof m_label - 1) return 0;
    std::memset(m_label, 0, sizeof m_label);
    std::strncpy(m_label, text, sizeof m_label - 1);
    Invalidate();
    return 1;
}

void GLabel::SetColor(GColor24 color)
{
    m_color = color;
    m_hasColor = 1;
}

void GLabel::SetFont(int font, int shadowFont)
{
    m_font = font;
    // A shadow font of -1 means no shadow.
    m_shadowFont = shadowFont;
    m_hasFont = 1;
}

void GLabel::SetShadowColor(GColor24 color)
{
    m_shadowColor = color;
    m_hasShadowColor = 1;
}

void GLabel::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    const uint32_t font = static_cast<uint32_t>(m_font);
    // Each of the three pushes below is undone by the one PopFont at the end. With neither font
    // nor colour set, the label draws with whatever is in effect and must pop nothing.
    bool fontPushed = true;
    if (m_hasFont && m_hasColor)
        gs.PushFontColor(font, ColorRGB(m_color));
    else if (m_hasFont)
        gs.PushFont(font);
    else if (m_hasColor)
        gs.PushColor(ColorRGB(m_color));
    else
        fontPushed = false;
    if (m_textSpacing != 0.0f && m_hasFont) gs.SetFontSpacing(m_textSpacing, font);
    const int clipped = gs.PushClip(m_rect, true);

    int w = 0, h = 0;
    // Measured after the font is in effect, since the size depends on it.
    gs.MeasureTextExactCeil(m_label, &w, &h, -1);
    GPoint at = AlignInRect(m_rect, w, h, m_align);
    // The shadow is drawn first so the text covers it. It uses the position measured with the main
    // font, and that font is selected again before the text itself is drawn.
    if (m_hasFont && m_shadowFont != -1) {
        gs.SelectFont(static_cast<uint32_t>(m_shadowFont));
        if (m_hasShadowColor) gs.PushColor(ColorRGB(m_shadowColor));
        gs.DrawText(m_label, at.x + m_shadowOffset.x, at.y + m_shadowOffset.y, -1);
        if (m_hasShadowColor) gs.PopFont();
        gs.SelectFont(font);
    }
    gs.DrawText(m_label, at.x, at.y, -1);
    if (clipped) gs.PopClip();
    if (fontPushed) gs.PopFont();
}

GAlignedLabel::GAlignedLabel(GApp* owner, const GRect& rect, const char* text, int alignment)
    : GLabel(owner, rect, text, alignment)
{
    // The base constructor has already set the plain label type; this replaces it.
    SetType(kWidgetAlignedLabel);
}

void GAlignedLabel::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    // Uses m_font whether or not SetFont was called, and leaves the label's colour and shadow
    // settings aside.
    gs.PushFontColor(static_cast<uint32_t>(m_font), 0xFFFFFF);
    int w = 0, h = 0;
    gs.MeasureTextExactCeil(m_label, &w, &h, -1);
    GPoint at = AlignInRect(m_rect, w, h, m_align);
    const int clipped = gs.PushClip(m_rect, true);
    gs.DrawText(m_label, at.x, at.y, -1);
    gs.PopFont();
    if (clipped) gs.PopClip();
}

GTimeDisplay::GTimeDisplay(GApp* owner, const GRect& rect, int alignment) : GLabel(owner, rect, "", alignment)
{
    SetType(kWidgetTimeDisplay);
}

// Writes six characters with no terminating zero, so the result is not a C string. The separators
// are added by Draw: 754.25 gives 123425, shown as 12'34"25.
void GTimeDisplay::FormatTime(float seconds, char out[6])
{
    if (!(seconds >= 0.0f)) {   // negative, or not a number (a time from the network may be anything)
        std::memcpy(out, " -----", 6);
        return;
    }
    // Six cells hold at most 99'59"99; a longer time stays there rather than show a non-digit.
    constexpr int kLongest = 99 * 60 + 59;
    // The limit is tested before the cast, because converting a float too large for an int is
    // undefined. From 6000 seconds on the display stays at 99'59"99.
    int s = seconds >= static_cast<float>(kLongest + 1) ? kLongest : static_cast<int>(seconds);
    int hundredths = seconds >= static_cast<float>(kLongest + 1) ? 99 : static_cast<int>((seconds - s) * 100.0f);
    if (hundredths > 99) hundredths = 99;
    const int digits[6] = {s / 600, (s / 60) % 10, (s % 60) / 10, (s % 60) % 10, hundredths / 10, hundredths % 10};
    for (int i = 0; i < 6; ++i) out[i] = static_cast<char>('0' + digits[i]);
}

void GTimeDisplay::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    gs.PushFontColor(static_cast<uint32_t>(m_font), 0xFFFFFF);
    int apostrophe = 0, quote = 0, cell = 0, exactZero = 0, h = 0, unused = 0;
    gs.MeasureCharCeil('\'', &apostrophe, &unused);
    gs.MeasureCharCeil('"', &quote, &unused);
    gs.MeasureCharCeil('0', &cell, &h);
    gs.MeasureCharExact('0', &exactZero, &unused);
    // The first digit counts with its exact width and the other five with a full cell. With 9, 10,
    // 4 and 6 for exact zero, cell, apostrophe and quote the total is 9 + 50 + 4 + 6 = 69.
    const int total = exactZero + 5 * cell + apostrophe + quote;
    GPoint at = AlignInRect(m_rect, total, h, m_align);
    const int clipped = gs.PushClip(m_rect, true);

    char shown[6];
    FormatTime(m_time, shown);
    gs.DrawText(m_label, at.x, at.y, -1);
    int x = at.x;
    for (int i = 0; i < 6; ++i) {
        int w = 0;
        gs.MeasureCharCeil(static_cast<unsigned char>(shown[i]), &w, &unused);
        const char one[2] = {shown[i], 0};
        // Digits sit at the right of their cell: one 6 wide in a cell of 10 starts 4 further
        // right. x then moves by the whole cell, whatever the digit.
        gs.DrawText(one, x + cell - w, at.y, 1);
        x += cell;
        // The separators follow the second and fourth digits, after minutes and seconds.
        if (i == 1) {
            gs.DrawText("'", x, at.y, 1);
            x += apostrophe;
        } else if (i == 3) {
            gs.DrawText("\"", x, at.y, 1);
            x += quote;
        }
    }
    if (clipped) gs.PopClip();
    gs.PopFont();
}
