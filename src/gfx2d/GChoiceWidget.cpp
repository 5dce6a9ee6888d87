/*
 * Lays out, draws and hit-tests the text choices of the menu screens. Layout code measures the
 * strings with the menu font pushed and stores boxes in screen coordinates; drawing and the
 * pointer handlers then work from those boxes, so text, font or anchor changes need a new layout
 * before they show. Pointer moves only change the highlight states. For the words, buttons and
 * selectors a press shows the pressed colour, and the release posts the message to the owner's
 * queue, followed by a redraw request. List rows act on the press instead.
 */
#include "gfx2d/GChoiceWidget.h"

#include <cstdio>

#include "gfx2d/GApp.h"
#include "core/GLog.h"
#include "gfx2d/GColorNames.h"
#include "gfx2d/GLabel.h"

namespace {

// The half-open test keeps neighbours apart: of two boxes 0..10 and 10..20, x = 10 belongs only to
// the second.
bool Holds(const GRect& r, int x, int y)
{
    return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

// The part of a text line that reacts to the pointer: the font's blank rows above and below
// the letters are left out.
GRect Trimmed(const GRect& r)
{
    // A line from y = 100 to 130 reacts from 106 up to and including 127.
    return {r.x0, r.y0 + 6, r.x1, r.y1 - 2};
}

uint32_t StateColor(GApp* app, int state)
{
    switch (state) {
    case 1: return ColorRGB(app->colorButtonMouseUnder);
    case 2: return ColorRGB(app->colorButtonClicked);
    default: return ColorRGB(app->colorButtonNormal);
    }
}

// Measures with the font on top of the stack, so callers first push the font they will draw with.
GPoint TextSize(GraphicServer& gs, const char* text)
{
    GPoint size = {0, 0};
    gs.GetTextSize(text, &size);
    return size;
}

} // namespace

void PlayMenuClick(GApp* app)
{
    app->PlayInterfaceSound(1);
}

// ---- text row ----

GTextRow::GTextRow(GApp* owner, int x, int y, int alignment)
    : GChoiceWidget(owner), m_items(kMaxChoiceItems), m_align(alignment), m_anchor{x, y}
{
    SetType(kWidgetTextRow);
    // An empty rectangle at the anchor stands in until Layout has measured the words.
    AssignRect({x, y, x, y});
}

void GTextRow::SetCount(int count)
{
    // A count of -3 becomes 0 and 60 becomes 50, so loops up to m_count stay inside the fixed
    // slots of m_items.
    if (count < 0 || count > kMaxChoiceItems) {
        LogWarning("Text row: %d items asked, %d kept", count, count < 0 ? 0 : kMaxChoiceItems);
        count = count < 0 ? 0 : kMaxChoiceItems;
    }
    m_count = count;
}

// The index is checked against the slots, not the current count, so items may be filled before
// SetCount. The box is left as it was; Layout has to run afterwards to fit it to the new text.
void GTextRow::SetItem(int index, const char* text, int messageId)
{
    if (index < 0 || index >= kMaxChoiceItems) {
        LogWarning("Text row: item %d is outside the %d items a row holds", index, kMaxChoiceItems);
        return;
    }
    Item& item = m_items[static_cast<size_t>(index)];
    item.text = text ? text : "";
    item.messageId = messageId;
    item.state = 0;
    item.selected = 0;
}

// Runs over all slots, so at most one item ends up selected, and an index such as -1 clears the
// selection.
void GTextRow::Select(int index)
{
    for (int i = 0; i < kMaxChoiceItems; ++i) m_items[static_cast<size_t>(i)].selected = i == index;
}

// Works in two passes, because the row's position depends on its total width: boxes are first
// placed from x = 0, then moved to where the anchor puts the whole row. With words 40 and 30 wide,
// a space of 5 and a bar of 3, the boxes are 0..40 and 48..78 and the row is 78 wide.
void GTextRow::Layout()
{
    GraphicServer& gs = m_owner->graphics;
    gs.PushFont(kMenuFontLarge);
    AssignRect({m_anchor.x, m_anchor.y, m_anchor.x, m_anchor.y});
    m_gap = TextSize(gs, " ").x;
    const int bar = TextSize(gs, "|").x;
    int x = 0, h = 0;
    for (int i = 0; i < m_count; ++i) {
        Item& item = m_items[static_cast<size_t>(i)];
        if (i > 0) x += m_gap + bar;
        GPoint size = TextSize(gs, item.text.c_str());
        item.box = {x, 0, x + size.x, size.y};
        x += size.x;
        // The height of the last word becomes the height of the row.
        h = size.y;
    }
    const GRect r = PlaceAtAnchor(m_anchor.x, m_anchor.y, x, h, m_align);
    AssignRect(r);
    // The boxes were relative to the row; adding its corner makes them comparable with pointer
    // positions.
    for (int i = 0; i < m_count; ++i) {
        GRect& box = m_items[static_cast<size_t>(i)].box;
        box = {box.x0 + r.x0, box.y0 + r.y0, box.x1 + r.x0, box.y1 + r.y0};
    }
    m_laidOut = 1;
    gs.PopFont();
}

void GTextRow::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    gs.PushFont(kMenuFontLarge);
    for (int i = 0; i < m_count; ++i) {
        const Item& item = m_items[static_cast<size_t>(i)];
        // PopFont also undoes PushColor, so each push in this loop has its own pop and the font
        // pushed above stays in place until the end.
        gs.PushColor(item.selected ? ColorRGB(m_owner->colorButtonSelected) : StateColor(m_owner, item.state));
        gs.DrawText(item.text.c_str(), item.box.x0, m_rect.y0, -1);
        gs.PopFont();
        if (i + 1 < m_count) {
            gs.PushColor(ColorRGB(m_owner->colorButtonMouseUnder));
            // Half the space goes before the bar: a word ending at 40 with a gap of 5 gets its bar
            // at 42.
            gs.DrawText("|", item.box.x1 + m_gap / 2, m_rect.y0, -1);
            gs.PopFont();
        }
    }
    gs.PopFont();
}

// Visits every item even after a hit, so that the word the pointer has just left falls back to
// state 0. A selected item never lights up and does not count as being under the pointer.
int GTextRow::OnPointerMove(int x, int y, int held)
{
    if (!m_visible || !m_mouseEnabled) return 0;
    int under = 0;
    for (int i = 0; i < m_count; ++i) {
        Item& item = m_items[static_cast<size_t>(i)];
        int state = 0;
        if (!item.selected && Holds(item.box, x, y)) {
            state = held ? 2 : 1;
            under = 1;
        }
        if (state != item.state) Invalidate();
        item.state = state;
    }
    return under;
}

// A press over a word uses up the click, which also resets the words after it. A release posts the
// word's message but returns the taken flag unchanged. If an earlier widget took the click, every
// word drops to state 0.
int GTextRow::OnPointerClick(int x, int y, int taken, int pressed)
{
    if (!m_visible || !m_mouseEnabled) return taken;
    for (int i = 0; i < m_count; ++i) {
        Item& item = m_items[static_cast<size_t>(i)];
        if (item.selected || taken || !Holds(item.box, x, y)) {
            item.state = 0;
        } else if (pressed) {
            item.state = 2;
            taken = 1;
        } else {
            PlayMenuClick(m_owner);
            item.state = 1;
            // The item's own message is queued ahead of the redraw request.
            m_owner->queue.Post(item.messageId);
            m_owner->queue.Post(kMsgRedrawRequest);
        }
    }
    Invalidate();
    return taken;
}

// ---- menu button ----

GMenuButton::GMenuButton(GApp* owner, int smallFont, int x, int y, const char* text, int messageId,
                         int alignment)
    : GChoiceWidget(owner), m_smallFont(smallFont), m_align(alignment), m_messageId(messageId), m_anchor{x, y}
{
    SetType(kWidgetMenuButton);
    // SetText needs the font choice, alignment and anchor, which the initialiser list has already
    // stored.
    SetText(text);
    m_enabled = 1;
}

// The anchor stays fixed and the rectangle is computed again from the new text's size, so a button
// can be relabelled without drifting.
int GMenuButton::SetText(const char* text)
{
    m_label = text ? text : "";
    GraphicServer& gs = m_owner->graphics;
    gs.PushFontColor(static_cast<uint32_t>(Font()), 0xFFFFFF);
    GPoint size = TextSize(gs, m_label.c_str());
    gs.PopFont();
    AssignRect(PlaceAtAnchor(m_anchor.x, m_anchor.y, size.x, size.y, m_align));
    return 1;
}

void GMenuButton::SetDescriptions(const char* first, const char* second)
{
    m_descriptions[0] = first ? first : "";
    m_descriptions[1] = second ? second : "";
}

// Writes the state directly instead of through SetState, so selecting or deselecting posts no
// kMsgMenuButtonState.
void GMenuButton::SetSelected(int selected)
{
    m_state = 0;
    m_selected = selected;
    Invalidate();
}

// The early return means that a pointer resting on the button posts one state message, not one for
// each move.
void GMenuButton::SetState(int state)
{
    if (state == m_state) return;
    m_state = state;
    Invalidate();
    m_owner->queue.PostObject(kMsgMenuButtonState, this);
}

bool GMenuButton::InActiveBox(int x, int y) const
{
    return Holds(Trimmed(m_rect), x, y);
}

void GMenuButton::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    // Selection outranks the pointer state and borrows the clicked colour.
    const uint32_t color = m_selected ? ColorRGB(m_owner->colorButtonClicked) : StateColor(m_owner, m_state);
    gs.PushFontColor(static_cast<uint32_t>(Font()), color);
    gs.DrawText(m_label.c_str(), m_rect.x0, m_rect.y0, -1);
    gs.PopFont();
}

int GMenuButton::OnPointerMove(int x, int y, int held)
{
    if (!m_visible || !m_enabled || m_selected) return 0;
    const bool inside = InActiveBox(x, y);
    SetState(inside ? (held ? 2 : 1) : 0);
    return inside;
}

// Unlike a text row, a press here does not use up the click: the taken flag is returned as it
// came. The release inside the active box posts the message and leaves the button in the
// mouse-over state.
int GMenuButton::OnPointerClick(int x, int y, int taken, int pressed)
{
    if (!m_visible || !m_enabled || m_selected) return taken;
    if (taken || !InActiveBox(x, y)) {
        SetState(0);
    } else if (pressed) {
        SetState(2);
    } else {
        PlayMenuClick(m_owner);
        SetState(1);
        m_owner->queue.Post(m_messageId);
        m_owner->queue.Post(kMsgRedrawRequest);
    }
    return taken;
}

// ---- selector ----

GSelector::GSelector(GApp* owner, int arrows, int wrap, int alignment, int messageA, int messageB)
    : GChoiceWidget(owner), m_messageA(messageA), m_messageB(messageB ? messageB : messageA), m_arrows(arrows),
      m_wrap(wrap), m_align(alignment)
{
    // A zero messageB has already been replaced by messageA, so both arrows then post the same id.
    SetType(kWidgetSelector);
}

// A null array or a null entry gives empty strings. The current index is kept, and if it no longer
// names a value the selector shows an empty one.
void GSelector::SetItemTexts(int count, const char* const* texts)
{
    if (count < 0) count = 0;
    if (count > kMaxChoiceItems) {
        LogWarning("Selector: %d values given, the first %d kept", count, kMaxChoiceItems);
        count = kMaxChoiceItems;
    }
    m_texts.clear();
    for (int i = 0; i < count; ++i) m_texts.emplace_back(texts && texts[i] ? texts[i] : "");
    Layout();
}

void GSelector::SetItems(int x, int y, int count, const char* const* texts)
{
    // The anchor must be set first, because SetItemTexts ends with a layout around it.
    m_anchor = {x, y};
    SetItemTexts(count, texts);
}

void GSelector::SetIndex(int index)
{
    m_index = index;
    // Only the single form is sized by its current value; with arrows the width comes from the
    // widest text and does not change with the index.
    if (!m_arrows) Layout();
}

// With arrows 16 wide, a space of 6 and a widest text of 50, the rectangle is 88 wide: left arrow
// 0..16, value 19..69, right arrow 72..88. The space is split around the value, and the hot areas
// are also trimmed vertically.
void GSelector::Layout()
{
    GraphicServer& gs = m_owner->graphics;
    gs.PushFont(kMenuFontLarge);
    if (!m_arrows) {
        char text[256];
        // Draw builds the same string; the two formats have to stay alike or the text will not fit
        // the measured rectangle.
        std::snprintf(text, sizeof text, "< %s >", CurrentText());
        GPoint size = TextSize(gs, text);
        AssignRect(PlaceAtAnchor(m_anchor.x, m_anchor.y, size.x, size.y, m_align));
        m_hot[kValue] = m_hot[kLeftArrow] = m_hot[kRightArrow] = Trimmed(m_rect);
    } else {
        int widest = 0, tallest = 0;
        for (const std::string& t : m_texts) {
            GPoint size = TextSize(gs, t.c_str());
            if (size.x > widest) widest = size.x;
            if (size.y > tallest) tallest = size.y;
        }
        const int a = TextSize(gs, "<<").x, g = TextSize(gs, " ").x, b = TextSize(gs, ">>").x;
        AssignRect(PlaceAtAnchor(m_anchor.x, m_anchor.y, a + g + widest + b, tallest, m_align));
        const GRect t = Trimmed(m_rect);
        m_hot[kLeftArrow] = {t.x0, t.y0, t.x0 + a, t.y1};
        m_hot[kValue] = {t.x0 + a + g / 2, t.y0, t.x0 + a + g / 2 + widest, t.y1};
        m_hot[kRightArrow] = {t.x0 + a + g + widest, t.y0, t.x0 + a + g + widest + b, t.y1};
    }
    gs.PopFont();
    Invalidate();
}

void GSelector::Draw()
{
    if (!m_visible) return;
    GraphicServer& gs = m_owner->graphics;
    gs.PushFont(kMenuFontLarge);
    if (!m_arrows) {
        char text[256];
        std::snprintf(text, sizeof text, "< %s >", CurrentText());
        GPoint size = TextSize(gs, text);
        gs.PushColor(StateColor(m_owner, m_hotState[kValue]));
        // Only x is taken from the alignment; the line always starts at the top of the rectangle.
        gs.DrawText(text, AlignInRect(m_rect, size.x, size.y, (m_align & 3) | kAlignTop).x, m_rect.y0, -1);
        gs.PopFont();
    } else {
        gs.PushColor(StateColor(m_owner, m_hotState[kLeftArrow]));
        gs.DrawText("<<", m_hot[kLeftArrow].x0, m_rect.y0, -1);
        gs.PopFont();
        gs.PushColor(StateColor(m_owner, m_hotState[kRightArrow]));
        gs.DrawText(">>", m_hot[kRightArrow].x0, m_rect.y0, -1);
        gs.PopFont();
        // The value is placed inside the box reserved for the widest text, so the arrows keep
        // their places while values of different lengths go by.
        const char* value = CurrentText();
        GPoint size = TextSize(gs, value);
        gs.PushColor(ColorRGB(m_owner->colorButtonNormal));
        gs.DrawText(value, AlignInRect(m_hot[kValue], size.x, size.y, kAlignTop).x, m_rect.y0, -1);
        gs.PopFont();
    }
    gs.PopFont();
}

const char* GSelector::CurrentText() const
{
    return m_index >= 0 && m_index < Count() ? m_texts[static_cast<size_t>(m_index)].c_str() : "";
}

int GSelector::HotspotUnder(int which, int x, int y) const
{
    return Holds(m_hot[which], x, y);
}

// Both arrows are tested on every move, so passing from one to the other clears the first. The
// value between them is not a hot area in this form.
int GSelector::OnPointerMove(int x, int y, int held)
{
    if (!m_visible) return 0;
    int under = 0;
    for (int which : m_arrows ? std::vector<int>{kLeftArrow, kRightArrow} : std::vector<int>{kValue}) {
        const int over = HotspotUnder(which, x, y);
        const int state = over ? (held ? 2 : 1) : 0;
        if (state != m_hotState[which]) Invalidate();
        m_hotState[which] = state;
        under |= over;
    }
    return under;
}

// A press only changes the look; the release posts the message and then moves the index. With
// three values, stepping forward from 2 gives 0 when wrapping and stays at 2 otherwise; stepping
// back from 0 gives 2 or stays at 0.
void GSelector::Click(int which, int pressed, int message, int step)
{
    if (pressed) {
        m_hotState[which] = 2;
        Invalidate();
        return;
    }
    PlayMenuClick(m_owner);
    m_hotState[which] = 1;
    m_owner->queue.Post(message);
    m_owner->queue.Post(kMsgRedrawRequest);
    const int count = Count();
    int index = m_index + step;
    if (which == kValue)
        index = count > 0 && index >= count ? 0 : index;   // the single form always wraps
    else if (index < 0)
        index = m_wrap && count > 0 ? count - 1 : 0;
    else if (index >= count)
        index = m_wrap ? 0 : (count > 0 ? count - 1 : 0);
    m_index = index;
    // The single form may need a new width for the new value; Layout also invalidates, so the
    // change gets drawn.
    Layout();
}

// Whichever branch runs, the taken flag is returned unchanged, so a selector never uses up a
// click.
int GSelector::OnPointerClick(int x, int y, int taken, int pressed)
{
    if (!m_visible) return taken;
    if (taken) {
        m_hotState[m_arrows ? kLeftArrow : kValue] = 0;
        return taken;
    }
    if (!m_arrows) {
        if (HotspotUnder(kValue, x, y))
            Click(kValue, pressed, m_messageA, 1);
        else
            m_hotState[kValue] = 0;
        return taken;
    }
    if (HotspotUnder(kLeftArrow, x, y))
        Click(kLeftArrow, pressed, m_messageA, -1);
    else
        m_hotState[kLeftArrow] = 0;
    if (HotspotUnder(kRightArrow, x, y))
        Click(kRightArrow, pressed, m_messageB, 1);
    else
        m_hotState[kRightArrow] = 0;
    return taken;
}

// ---- list highlight ----

GListHighlight::GListHighlight(GApp* owner, int left, int top, int right, int bottom) : GChoiceWidget(owner)
{
    SetType(kWidgetListHighlight);
    // This is the rectangle of row 0; the other rows are copies of it moved down.
    AssignRect({left, top, right, bottom});
}

GRect GListHighlight::RowRect(int row) const
{
    // With row 0 from y = 100 to 120, row 2 spans 144 to 164.
    const int dy = kRowPitch * row;
    return {m_rect.x0, m_rect.y0 + dy, m_rect.x1, m_rect.y1 + dy};
}

// The first match wins, so if the rectangle is taller than the row pitch, the upper of two
// overlapping rows is chosen.
int GListHighlight::RowAt(int x, int y) const
{
    for (int row = 0; row < m_rowCount; ++row)
        if (Holds(RowRect(row), x, y)) return row;
    return -1;
}

// Here the argument is a row, not a flag. With five rows, 7 selects row 4 and -2 selects row 0.
// The row count has to be set first, because a later change of it does not clamp the selection
// again.
void GListHighlight::SetEnabled(int row)
{
    if (m_rowCount <= 0)
        m_selected = -1;
    else
        m_selected = row < 0 ? 0 : (row > m_rowCount - 1 ? m_rowCount - 1 : row);
}

void GListHighlight::Draw()
{
    GraphicServer& gs = m_owner->graphics;
    if (m_selected >= 0) {
        const uint32_t c = 0x64FFFF00;   // alpha 100, yellow
        gs.FillRectGradient(RowRect(m_selected), c, c, c, c);
    }
    if (m_hover >= 0) {
        // DrawFrameRect uses the server's current colour, so the earlier one is saved and put back
        // for whoever draws next.
        const GColor24 before = gs.GetColor().bgr;
        gs.SetColor(ColorRGB(GColors::yellow));
        gs.DrawFrameRect(RowRect(m_hover));
        gs.SetColor(ColorRGB(before));
    }
}

int GListHighlight::OnPointerMove(int x, int y, int)
{
    const int row = RowAt(x, y);
    if (row != m_hover) Invalidate();
    m_hover = row;
    return row >= 0;
}

// Both press and release over a row return 1, so later widgets see the click as taken.
int GListHighlight::OnPointerClick(int x, int y, int taken, int pressed)
{
    if (taken) return taken;
    const int row = RowAt(x, y);
    if (row < 0) return taken;
    // The press selects; its release belongs to the same click and posts nothing more.
    if (pressed) {
        PlayMenuClick(m_owner);
        m_selected = row;
        m_owner->queue.PostObject(kMsgListRowSelected, this, row);
        m_owner->queue.Post(kMsgRedrawRequest);
        Invalidate();
    }
    return 1;
}
