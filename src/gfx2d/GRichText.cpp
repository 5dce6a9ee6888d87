/*
 * Holds the text, its box and the default style, and leaves breaking lines and painting to the
 * layout member. Setters that move words drop the recorded lines, and the next Draw of a visible
 * widget lays them out again before painting. Both steps pass the same string, because the
 * recorded lines are positions within it.
 */
#include "gfx2d/GRichText.h"

#include <algorithm>
#include <cmath>

#include "gfx2d/GApp.h"
#include "core/GMathUtil.h"

GRichText::GRichText(GApp* owner) : GWidget(owner)
{
    SetType(kWidgetRichText);
}

GTextBox::GTextBox(GApp* owner) : GRichText(owner)
{
    SetType(kWidgetTextBox);
}

void GRichText::SetRect(const GRect& rect)
{
    m_rect = rect;
    m_width = rect.x1 - rect.x0;
    m_height = rect.y1 - rect.y0;
}

void GRichText::SetFont(uint32_t font)
{
    m_layout.defaults.font = font;
    DropLayout();
}

int GRichText::SetText(const char* text)
{
    m_richText = text ? text : "";
    DropLayout();
    return 1;
}

void GRichText::SetLineSpacing(float spacing)
{
    m_layout.defaults.lineSpacing = spacing;
    DropLayout();
}

void GRichText::SetAlignment(int align)
{
    m_layout.defaults.align = std::clamp(align, 0, 3);
    DropLayout();
}

void GRichText::SetColor(GColor24 color) { m_layout.defaults.text = color; }

void GRichText::SetMargin(int pixels) { m_margin = pixels; }

GRect GRichText::TextArea() const
{
    GRect a{m_rect.x0 + m_margin, m_rect.y0 + m_margin, m_rect.x1 - m_margin, m_rect.y1 - m_margin};
    // A margin of more than half the box gives an empty area, not an inverted one: a box from 0 to
    // 10 with margin 8 would run from 8 to 2 and becomes 8 to 8.
    if (a.x1 < a.x0) a.x1 = a.x0;
    if (a.y1 < a.y0) a.y1 = a.y0;
    return a;
}

int GRichText::Layout()
{
    m_layout.Layout(m_owner->graphics, m_richText.c_str(), TextArea());
    const GRect a = TextArea();
    // Rounded up so that no fraction is cut off: a widest line of 40.2 pixels starting at 5 ends
    // at 46.
    m_measured = {a.x0, a.y0, CoordInt(a.x0 + std::ceil(static_cast<double>(m_layout.Widest()))),
                  CoordInt(a.y0 + std::ceil(static_cast<double>(m_layout.TotalHeight())))};
    Invalidate();
    return 1;
}

GRect& GRichText::Measure(GRect& out)
{
    Layout();
    return out = m_measured;
}

void GRichText::Draw()
{
    if (!IsVisible()) return;
    if (!m_layout.IsLaidOut()) Layout();
    m_layout.Draw(m_owner->graphics, m_richText.c_str(), TextArea());
}

void GRichText::SetFocused(int focused)
{
    m_focused = focused;
    Invalidate();
}

// The scrolling keys are taken so that they do not move the focus, though the text does not scroll.
int GRichText::OnKey(int virtualKey, intptr_t keyData)
{
    if (!IsVisible() || !m_layout.IsLaidOut()) return 0;
    switch (virtualKey) {
    case 33: case 34: case 35: case 36: case 38: case 40: return 1;
    default: return 0;
    }
}

void GRichText::SetTextSpacing(float spacing)
{
    m_layout.defaults.fontSpacing = spacing;
    DropLayout();
}

int GRichText::GetTextSpacingInt() { return SaturateInt(std::ceil(m_layout.defaults.fontSpacing + 0.5)); }
