#pragma once
#include <string>

#include "gfx2d/GRichTextLayout.h"
#include "gfx2d/GWidget.h"

// A multi-line text with word wrapping, paragraphs, alignment and spacing, and markup blocks that
// change colour, background, font, glyph spacing, underline and alignment for the words they
// enclose. Laid out once per change of the text or of the settings that move words; drawn word by
// word on the recorded lines.
class GRichText : public GWidget {
public:
    explicit GRichText(GApp* owner);

    void SetRect(const GRect& rect);       // keeps the current layout
    void SetFont(uint32_t font);           // the default font
    int SetText(const char* text) override;
    void SetLineSpacing(float spacing);
    void SetAlignment(int align);          // 0 left, 1 right, 2 centre, 3 justified
    void SetColor(GColor24 color);         // keeps the current layout
    void SetMargin(int pixels);            // keeps the current layout
    int Layout();
    // Lays out and gives the bounds of what was laid out: the widest line and the total height.
    GRect& Measure(GRect& out);

    void Draw() override;
    void SetFocused(int focused) override;
    int OnKey(int virtualKey, intptr_t keyData) override;
    void SetTextSpacing(float spacing) override;
    float GetTextSpacing() override { return m_layout.defaults.fontSpacing; }
    int GetTextSpacingInt() override;

    const GRichTextLayout& Lines() const { return m_layout; }
    const char* RichText() const { return m_richText.c_str(); }

private:
    void DropLayout() { m_layout.Clear(); }
    GRect TextArea() const;

    std::string m_richText;
    GRect m_measured{0, 0, 0, 0};
    int m_margin = 1;
    GRichTextLayout m_layout;
};

// The rich text under the type code the game's screens use for it.
class GTextBox : public GRichText {
public:
    explicit GTextBox(GApp* owner);
};
