/*
 * A single-line text field with a caret, focus and a length limit. OnChar inserts or overwrites
 * characters and OnKey handles deletion and caret movement; both first copy the text to m_undo, so
 * that an edit refused by Validate can be taken back. Draw works out the scroll offset from the
 * text width and caret, and OnMouseDownAt relies on that offset to turn a click into a caret
 * position. Input is ignored without focus.
 */
#include "gfx2d/GEditField.h"

#include "gfx2d/GApp.h"
#include "gfx2d/GColorNames.h"
#include "gfx2d/GLabel.h"
#include "sys/SysClock.h"

// Shared by all fields: pressing Insert in one switches the typing mode of every other.
int GEditField::s_insertMode = 1;

namespace {

// These values are the Windows virtual-key codes.
constexpr int kKeyBackspace = 8;
constexpr int kKeyPageUp = 33;
constexpr int kKeyPageDown = 34;
constexpr int kKeyEnd = 35;
constexpr int kKeyHome = 36;
constexpr int kKeyLeft = 37;
constexpr int kKeyRight = 39;
constexpr int kKeyInsert = 45;
constexpr int kKeyDelete = 46;

} // namespace

GEditField::GEditField(GApp* owner, const GRect& rect, const char* text, int maxLength)
    : GWidget(owner), m_textColor{200, 255, 255}, m_caretColors{GColors::lightgrey, GColors::darkgrey}
{
    SetType(kWidgetEditField);
    AssignRect(rect);
    SetText(text, maxLength);
}

int GEditField::SetText(const char* text, int maxLength)
{
    // A negative limit selects the default; a limit of 0 gives a field that refuses every
    // character.
    if (maxLength < 0) maxLength = kDefaultMaxLength;
    m_maxLength = maxLength;
    m_buffer.assign(text ? text : "");
    if (static_cast<int>(m_buffer.size()) > maxLength) m_buffer.resize(static_cast<size_t>(maxLength));
    // The old text is gone for good; m_undo doesn't reach back past a SetText.
    m_undo.clear();
    m_caret = Length();
    Invalidate();
    return 1;
}

void GEditField::ResetCaret()
{
    m_caretShown = 1;
    // Restarts the caret timing, so the caret is visible right after input.
    m_caretTime = sys::Milliseconds();
}

void GEditField::ClampCaret()
{
    // The caret may stand after the last character of a full field: there it takes no more keys,
    // where one place earlier it would type over the last character.
    if (m_caret > Length()) m_caret = Length();
    if (m_caret < 0) m_caret = 0;
}

void GEditField::Invalidate()
{
    GWidget::Invalidate();
    m_owner->queue.Post(kMsgRedraw);
}

void GEditField::SetFocused(int focused)
{
    const int had = m_focused;
    m_focused = focused;
    m_caretShown = focused;
    m_caretTime = sys::Milliseconds();
    OnFocusChanged();
    Invalidate();
    // Posted only when focus is really lost, not when an unfocused field is told so again.
    if (had && !focused) m_owner->queue.PostObject(kMsgFocusLost, this);
}

int GEditField::OnChar(int character)
{
    if (!m_focused) return 0;
    ResetCaret();
    // Backspace is handled in OnKey; tab, line feed, return and escape never become text.
    if (character == 8 || character == 9 || character == 10 || character == 13 || character == 27) return 0;
    GraphicServer& gs = m_owner->graphics;
    int w = 0, h = 0;
    gs.PushFont(static_cast<uint32_t>(m_font));
    gs.MeasureCharCeil(character, &w, &h);
    gs.PopFont();
    // A character with no width in this font would be invisible in the text, so it is refused.
    if (w < 1) return 0;
    // The filter may replace the character, or reject it with a negative result.
    character = FilterChar(character);
    if (character < 0) return 0;

    const int length = Length();
    // A full field refuses what would go after its end; the text stays as it is.
    if (m_caret >= length && length >= m_maxLength) return 0;

    m_undo = m_buffer;
    const int before = m_caret;
    const char c = static_cast<char>(character);
    const size_t at = static_cast<size_t>(m_caret);
    if (s_insertMode) {
        // With a limit of 4, typing x into "abcd" at caret 1 gives "axbcd", then "axbc", with the
        // caret at 2.
        m_buffer.insert(at, 1, c);
        // Full: the character goes in before the caret and the last one falls off.
        if (length >= m_maxLength) m_buffer.pop_back();
        ++m_caret;
    } else {
        if (m_caret < length)
            m_buffer[at] = c;
        else
            m_buffer.push_back(c);
        ++m_caret;
    }
    if (!Validate(m_undo.c_str(), m_buffer.c_str())) {
        m_buffer = m_undo;
        m_caret = before;
        return 0;
    }
    if (m_caret != before) ClampCaret();
    Invalidate();
    return 1;
}

int GEditField::OnKey(int virtualKey, intptr_t)
{
    if (!m_focused) return 0;
    ResetCaret();
    m_undo = m_buffer;
    switch (virtualKey) {
    case kKeyBackspace:
        if (m_caret > 0) {
            m_buffer.erase(static_cast<size_t>(m_caret - 1), 1);
            --m_caret;
        }
        break;
    case kKeyPageUp:
    case kKeyHome: m_caret = 0; break;
    case kKeyPageDown:
    case kKeyEnd: m_caret = Length(); break;
    // May step to -1, as the right key may step past the end; ClampCaret below brings it back into
    // range.
    case kKeyLeft: --m_caret; break;
    case kKeyRight: ++m_caret; break;
    case kKeyInsert: s_insertMode = !s_insertMode; break;
    case kKeyDelete:
        if (m_caret < Length()) m_buffer.erase(static_cast<size_t>(m_caret), 1);
        break;
    default: break;
    }
    const int unclamped = m_caret;
    ClampCaret();
    if (m_caret != unclamped) Invalidate();
    if (!Validate(m_undo.c_str(), m_buffer.c_str())) {
        m_buffer = m_undo;
        if (m_caret == 0) return 0;
        Invalidate();
        return 1;
    }
    Invalidate();
    return 1;
}

int GEditField::OnMouseDownAt(int x, int y, int, int)
{
    if (!m_focused) return 0;
    ResetCaret();
    if (x < m_rect.x0 || x >= m_rect.x1 || y < m_rect.y0 || y >= m_rect.y1) return 0;
    GraphicServer& gs = m_owner->graphics;
    gs.PushFont(static_cast<uint32_t>(m_font));
    int caret = Length();
    // Uses the scroll offset left by the last Draw, so the click is matched against the text as
    // last laid out.
    int left = m_rect.x0 + m_scroll;
    for (int i = 0; i < Length(); ++i) {
        int w = 0, h = 0;
        // The cast keeps bytes above 127 from turning into negative character codes.
        gs.MeasureCharCeil(static_cast<unsigned char>(m_buffer[static_cast<size_t>(i)]), &w, &h);
        // The middle of a character decides the side. With left at 10 and a width of 8, x = 13
        // puts the caret before it, while x = 14 goes on to the next. Past the last character the
        // caret stays at the end.
        if (left + w / 2 > x) {
            caret = i;
            break;
        }
        left += w;
    }
    gs.PopFont();
    const int before = m_caret;
    m_caret = caret;
    ClampCaret();
    if (m_caret != before) Invalidate();
    return 1;
}

void GEditField::SetCaretColors(GColor24 first, GColor24 second)
{
    m_caretColors[0] = first;
    m_caretColors[1] = second;
}

void GEditField::SetFont(int font, int shadowOn, int dx, int dy)
{
    // Stored ahead of the early return, so a change of offset alone isn't lost.
    m_shadowOffset = {dx, dy};
    if (font == m_font && shadowOn == m_shadowOn) return;
    m_font = font;
    m_shadowOn = shadowOn;
    if (shadowOn) {
        GraphicServer& gs = m_owner->graphics;
        const uint32_t current = gs.GetCurrentFont();
        m_shadowFont = static_cast<int>(gs.SelectFontAndShadow(static_cast<uint32_t>(font)));
        // Puts back the font that was selected before the shadow font was looked up.
        gs.SelectFont(current);
    } else {
        m_shadowFont = 0;
    }
    Invalidate();
}

void GEditField::SetTextColor(GColor24 color)
{
    m_textColor = color;
    Invalidate();
}

void GEditField::SetAlignment(int flags)
{
    m_align = flags;
    Invalidate();
}

void GEditField::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    const uint32_t font = static_cast<uint32_t>(m_font);
    gs.PushFontColorSpacing(font, ColorRGB(m_textColor), m_textSpacing);
    if (m_textSpacing != 0.0f) gs.SetFontSpacing(m_textSpacing, font);
    // The result is kept so that PopClip runs only if a clip was really pushed.
    const int clipped = gs.PushClip({m_rect.x0, m_rect.y0, m_rect.x1, m_rect.y1 + 2}, true);

    int w = 0, h = 0, space = 0, unused = 0, c = 0;
    gs.MeasureTextExactCeil(m_buffer.c_str(), &w, &h, -1);
    gs.MeasureTextCeil(" ", &space, &unused, -1);
    // Leaves room after the text for a caret one space wide, as in overwrite mode at the end.
    m_textWidth = w + space + 1;
    // Pixel width of the text before the caret. It stays 0 without focus, so a long text then
    // shows its beginning.
    if (m_focused && m_caret > 0) gs.MeasureTextCeil(m_buffer.c_str(), &c, &unused, m_caret);
    const int avail = m_rect.x1 - m_rect.x0;
    if (m_textWidth <= avail) {
        switch (m_align & 3) {
        case kAlignLeft: m_scroll = 0; break;
        case kAlignRight: m_scroll = avail - m_textWidth; break;
        default: m_scroll = (avail - m_textWidth) / 2; break;
        }
    } else {
        // Centres the caret in a text too wide for the field, then limits the offset so no gap
        // opens at either end. With 100 available and a text of 300, c = 180 gives -130, c = 20
        // gives 30, limited to 0, and c = 290 gives -240, limited to -200.
        m_scroll = avail / 2 - c;
        if (m_scroll > 0) m_scroll = 0;
        if (m_scroll < avail - m_textWidth) m_scroll = avail - m_textWidth;
    }
    const int y = AlignInRect(m_rect, 0, h, m_align).y;
    if (m_pixmap) gs.DrawPixmap(static_cast<uint32_t>(m_pixmap), m_rect.x0, m_rect.y0, 0, 0);
    if (m_shadowOn && m_shadowFont) {
        gs.SelectFont(static_cast<uint32_t>(m_shadowFont));
        gs.DrawText(m_buffer.c_str(), m_rect.x0 + m_scroll + m_shadowOffset.x, y + m_shadowOffset.y, -1);
    }
    if (m_focused && m_caretShown) {
        const int x = m_rect.x0 + m_scroll + c;
        if (s_insertMode) {
            // A thin bar between characters for inserting; the other branch covers the character
            // that would be overwritten, or a space at the end.
            m_caretRect = {x, y, x + 1, y + h - 1};
        } else {
            int cw = 0;
            const int under = m_caret < Length() ? static_cast<unsigned char>(m_buffer[static_cast<size_t>(m_caret)]) : ' ';
            gs.MeasureCharCeil(under, &cw, &unused);
            m_caretRect = {x, y, x + cw, y + h};
        }
        gs.DrawBevelRect(m_caretRect, ColorRGB(m_caretColors[0]), ColorRGB(m_caretColors[1]));
    }
    // The shadow may have left its own font selected. The text comes last, so it lies over both
    // shadow and caret.
    gs.SelectFont(font);
    gs.DrawText(m_buffer.c_str(), m_rect.x0 + m_scroll + 2, y, -1);
    if (clipped) gs.PopClip();
    gs.PopFont();
}
