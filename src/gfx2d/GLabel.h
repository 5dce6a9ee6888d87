#pragma once
#include "gfx2d/GWidget.h"

// Alignment flags of the text widgets: bits 0-1 horizontal, bits 3-4 vertical.
enum GTextAlign : int {
    kAlignCentre = 0,
    kAlignLeft = 1,
    kAlignRight = 2,
    kAlignTop = 8,
    kAlignBottom = 16,
};

// 0xRRGGBB of a colour.
inline uint32_t ColorRGB(GColor24 c)
{
    return (static_cast<uint32_t>(c.r) << 16) | (static_cast<uint32_t>(c.g) << 8) | c.b;
}

// Where a w x h text goes inside r by the alignment flags (integer halves).
GPoint AlignInRect(const GRect& r, int w, int h, int flags);
// The rectangle of a w x h text placed around an anchor point by the alignment flags.
GRect PlaceAtAnchor(int x, int y, int w, int h, int flags);

// A text of at most 255 characters in its rectangle, with an optional font, colour and shadow.
class GLabel : public GWidget {
public:
    explicit GLabel(GApp* owner);
    GLabel(GApp* owner, const GRect& rect, const char* text, int alignment);

    void Draw() override;
    // Null is the empty text; the same text again changes nothing and gives 0.
    int SetText(const char* text) override;
    const char* GetText() override { return m_label; }

    virtual void SetColor(GColor24 color);
    GColor24 GetColor() const { return m_color; }
    virtual void SetFont(int font, int shadowFont);
    virtual void SetShadowOffset(int dx, int dy) { m_shadowOffset = {dx, dy}; }
    virtual void SetShadowColor(GColor24 color);

    // Clears colour, font and shadow, takes the text and the rectangle, invalidates.
    void Init(const GRect& rect, const char* text);
    void SetAlignment(int flags) { m_align = flags; }
    int GetAlignment() const { return m_align; }
    int GetFont() const { return m_font; }

protected:
    using GWidget::GetText;

    char m_label[256] = {};
    int32_t m_hasColor = 0;
    GColor24 m_color = {255, 255, 255};
    int32_t m_hasFont = 0;
    int32_t m_font = 0;
    int32_t m_shadowFont = -1;
    int32_t m_align = kAlignLeft | kAlignTop;
    GPoint m_shadowOffset = {0, 0};
    GColor24 m_shadowColor = {255, 255, 255};
    int32_t m_hasShadowColor = 0;
};

// A label drawn in plain white: the texts of the race HUD.
class GAlignedLabel : public GLabel {
public:
    GAlignedLabel(GApp* owner, const GRect& rect, const char* text, int alignment);
    void Draw() override;
};

// A race time as minutes, seconds and hundredths (01'23"45), each digit in a cell of equal width
// so the separators stay put while the time runs. A negative time shows dashes.
class GTimeDisplay : public GLabel {
public:
    GTimeDisplay(GApp* owner, const GRect& rect, int alignment);
    void Draw() override;
    void SetTime(float seconds) { m_time = seconds; }
    float GetTime() const { return m_time; }
    // The six characters shown for a time; times past 99'59"99 show that.
    static void FormatTime(float seconds, char out[6]);

private:
    float m_time = 0.0f;
};
