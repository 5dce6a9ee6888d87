/*
 * Gives every widget its placement, visibility, hit testing, pixmap size and text. The rectangle
 * is kept in local coordinates; an attached frame object converts points to and from the screen,
 * and without one the two are the same. MoveTo, MoveBy and the centring calls all go through
 * PlaceClamped, which holds the widget inside its bounds. Changes reach the screen through
 * Invalidate, which adds rectangles to the owner's dirty list while the widget is visible.
 */
#include "gfx2d/GWidget.h"

#include "gfx2d/GApp.h"
#include "gfx2d/CMode.h"
#include "core/GClass.h"
#include "core/GLog.h"

// Several types share one category. Unlisted types give -1, which SetType takes as a sign to keep
// the category already set.
int WidgetCategoryOf(int type)
{
    if ((type >= 10 && type <= 18) || type == 166) return 1;
    if ((type >= 20 && type <= 27) || type == 153 || type == 154 || type == 155 || type == 174 || type == 177 ||
        type == 179)
        return 2;
    switch (type) {
    case 30: return 3;
    case 40: case 156: case 165: case 178: return 4;
    case 50: return 5;
    case 60: case 176: return 6;
    case 70: case 71: case 157: case 175: return 7;
    case 80: return 10;
    case 90: return 8;
    case 100: return 9;
    case 110: return 11;
    case 120: return 12;
    case 130: return 13;
    case 150: return 21;
    case 151: return 20;
    case 152: return 22;
    case 160: return 26;
    case 161: return 27;
    case 163: case 164: return 28;
    case 180: return 23;
    case 181: case 182: return 24;
    default: return -1;
    }
}

void GWidgetBase::SetAlpha(int alpha)
{
    m_alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
}

void GWidgetBase::SetType(int type)
{
    m_type = type;
    int category = WidgetCategoryOf(type);
    if (category >= 0) m_category = category;
}

GWidget::GWidget(GApp* owner) : m_owner(owner) {}

// The owner outlives this call and may still hold pointers to the widget, so the queue is purged
// and a matching edit focus is cleared before the memory goes.
GWidget::~GWidget()
{
    if (!m_owner) return;
    m_owner->queue.PurgeObject(this);
    if (m_owner->currentMode && m_owner->currentMode->focusedEdit == this) m_owner->currentMode->focusedEdit = nullptr;
}

GPoint& GWidget::ToWidgetPoint(GPoint& out, int x, int y)
{
    out = {x, y};
    return out;
}

bool GWidget::Overlaps(GRect r)
{
    GPoint a = {r.x0, r.y0}, b = {r.x1, r.y1};
    ToLocal(a);
    ToLocal(b);
    // Edges that only touch do not overlap: a widget ending at x = 10 misses a rectangle starting
    // at 10.
    return m_rect.x0 < b.x && m_rect.y0 < b.y && m_rect.x1 > a.x && m_rect.y1 > a.y;
}

// Tests in stages: the rectangle, then the hit pixmap, then the mask pixmap, where -1 means that
// there is none. A point must pass each stage that applies.
bool GWidget::HitTest(GPoint p)
{
    ToLocal(p);
    if (p.x < m_rect.x0 || p.x >= m_rect.x1 || p.y < m_rect.y0 || p.y >= m_rect.y1) return false;
    GraphicServer& gs = m_owner->graphics;
    if (m_hitPixmap != -1) {
        // The point is made relative to the pixmap: with the widget at (100, 50) and an offset of
        // (4, 2), point (110, 60) reads pixel (6, 8). A failed lookup is a miss.
        uint32_t alpha = 0;
        if (!gs.GetPixmapAlpha(static_cast<uint32_t>(m_hitPixmap), 0, p.x - m_rect.x0 - m_hitOffset.x,
                               p.y - m_rect.y0 - m_hitOffset.y, &alpha) ||
            alpha < 128)
            return false;
    }
    if (m_maskPixmap != -1) {
        // Starts at 0 so that a lookup that writes nothing counts as a miss. Alpha 128 fails here,
        // although it passes the hit pixmap.
        uint32_t alpha = 0;
        gs.GetPixmapAlpha(static_cast<uint32_t>(m_maskPixmap), 0, p.x - m_maskOffset.x - m_rect.x0,
                          p.y - m_maskOffset.y - m_rect.y0, &alpha);
        return alpha > 128;
    }
    return true;
}

bool GWidget::HitTestExtent(int x, int y, intptr_t, intptr_t, int w, int h)
{
    GPoint p = {x, y};
    ToLocal(p);
    return p.x >= 0 && p.x < 2 * w && p.y >= 0 && p.y < 2 * h;
}

// Negative dx or dy shrink the area. Once a side has collapsed, the exclusive right or bottom edge
// lets no point through.
bool GWidget::HitTestExpanded(GPoint p, int dx, int dy)
{
    ToLocal(p);
    GRect r = {m_rect.x0 - dx, m_rect.y0 - dy, m_rect.x1 + dx, m_rect.y1 + dy};
    if (r.x1 < r.x0) r.x1 = r.x0;   // shrunk past itself: collapses to its left or top edge
    if (r.y1 < r.y0) r.y1 = r.y0;
    return p.x >= r.x0 && p.x < r.x1 && p.y >= r.y0 && p.y < r.y1;
}

void GWidget::SetRectKeepSize(int left, int top)
{
    m_rect = {left, top, left + m_width, top + m_height};
}

// With bounds from 0 to 640 and a width of 100, x = 600 is pulled back to 540 and x = -20 to 0.
void GWidget::PlaceClamped(int x, int y)
{
    int left = x < m_bounds.x0 ? m_bounds.x0 : (x < m_bounds.x1 - m_width ? x : m_bounds.x1 - m_width);
    int top = y < m_bounds.y0 ? m_bounds.y0 : (y < m_bounds.y1 - m_height ? y : m_bounds.y1 - m_height);
    SetRectKeepSize(left, top);
}

void GWidget::MoveTo(int x, int y, int invalidate)
{
    PlaceClamped(x, y);
    if (invalidate) Invalidate();
}

void GWidget::PlaceRelativeTo(GWidget* other, int dx, int dy, int invalidate)
{
    if (!other) return;
    GPoint p;
    other->GetPosition(p);
    SetPosition(p.x + dx, p.y + dy, invalidate);
}

GPoint& GWidget::GetPosition(GPoint& out)
{
    out = {m_rect.x0, m_rect.y0};
    ToScreen(out);
    return out;
}

// The top-left corner stays put. Nothing is clamped to the bounds or marked for redrawing here.
void GWidget::SetSize(int width, int height)
{
    m_width = width;
    m_height = height;
    m_rect.x1 = m_rect.x0 + width;
    m_rect.y1 = m_rect.y0 + height;
}

GRect& GWidget::GetRect(GRect& out)
{
    GPoint a = {m_rect.x0, m_rect.y0}, b = {m_rect.x1, m_rect.y1};
    ToScreen(a);
    ToScreen(b);
    out = {a.x, a.y, b.x, b.y};
    return out;
}

GPoint& GWidget::GetCentre(GPoint& out)
{
    out = {(m_rect.x0 + m_rect.x1) / 2, (m_rect.y0 + m_rect.y1) / 2};
    ToScreen(out);
    return out;
}

void GWidget::CentreHorizontally(GRect r, int invalidate)
{
    GPoint a = {r.x0, r.y0}, b = {r.x1, r.y1};
    ToLocal(a);
    ToLocal(b);
    MoveTo((b.x - a.x) / 2 - m_width / 2, m_rect.y0, invalidate);
}

void GWidget::CentreVertically(GRect r, int invalidate)
{
    GPoint a = {r.x0, r.y0}, b = {r.x1, r.y1};
    ToLocal(a);
    ToLocal(b);
    MoveTo(m_rect.x0, (b.y - a.y) / 2 - m_height / 2, invalidate);
}

void GWidget::Centre(GRect r, int invalidate)
{
    GPoint a = {r.x0, r.y0}, b = {r.x1, r.y1};
    ToLocal(a);
    ToLocal(b);
    MoveTo((b.x - a.x) / 2 - m_width / 2, (b.y - a.y) / 2 - m_height / 2, invalidate);
}

void GWidget::MoveBy(int dx, int dy)
{
    PlaceClamped(m_rect.x0 + dx, m_rect.y0 + dy);
    Invalidate();
}

// The corners are converted once, with the frame object attached at this moment. The widget itself
// does not move until its next placement.
void GWidget::SetBounds(GRect r)
{
    GPoint a = {r.x0, r.y0}, b = {r.x1, r.y1};
    ToLocal(a);
    ToLocal(b);
    m_bounds = {a.x, a.y, b.x, b.y};
}

// A pixmap without a position leaves the widget where it is, but it is still marked for redrawing.
void GWidget::MoveToPixmapPosition()
{
    int x = 0, y = 0;
    if (m_owner->graphics.GetPixmapPosition(static_cast<uint32_t>(m_pixmap), &x, &y, m_frame)) MoveTo(x, y, 1);
    Invalidate();
}

void GWidget::TakePixmap(int pixmap)
{
    GraphicServer& gs = m_owner->graphics;
    m_pixmap = pixmap;
    m_frame = 0;
    m_frameCount = gs.GetFrameCount(static_cast<uint32_t>(pixmap));
    // At least one frame is kept so that frame 0 stays valid for ClampFrame. Pixmap 0 gets no
    // warning, and a pixmap without a rectangle makes the widget 0 x 0.
    if (m_frameCount < 1) {
        if (pixmap) LogWarning("Widget pixmap %d is not loaded", pixmap);
        m_frameCount = 1;
    }
    GRect r = {0, 0, 0, 0};
    GPoint size = {0, 0};
    if (!gs.GetPixmapRect(r, &size, 0, static_cast<uint32_t>(pixmap), 0)) size = {0, 0};
    SetSize(size.x, size.y);
}

// With 4 frames, 7 becomes 3 and -2 becomes 0.
int GWidget::ClampFrame(int frame) const
{
    if (frame > m_frameCount - 1) frame = m_frameCount - 1;
    return frame < 0 ? 0 : frame;
}

GPoint& GWidget::GetSize(GPoint& out)
{
    out = {m_width, m_height};
    return out;
}

// Adds both the area last recorded and the present one, so a move also repaints the place the
// widget left. The record is updated even while hidden, so a later Show does not repaint a place
// from before the hidden moves.
void GWidget::Invalidate()
{
    if (m_visible) {
        GDirtyRectList& list = m_owner->dirtyRects.Current();
        list.Add(m_lastInvalid.x0, m_lastInvalid.y0, m_lastInvalid.x1, m_lastInvalid.y1);
        list.Add(m_rect.x0, m_rect.y0, m_rect.x1, m_rect.y1);
    }
    m_lastInvalid = m_rect;
}

void GWidget::Show()
{
    if (m_visible) return;
    m_visible = 1;
    Invalidate();
}

void GWidget::Hide()
{
    if (!m_visible) return;
    // Has to precede clearing the flag, because Invalidate adds nothing for a hidden widget. Show
    // needs the opposite order for the same reason.
    Invalidate();
    m_visible = 0;
}

void GWidget::SetVisible(int visible)
{
    if (visible == m_visible) return;
    if (m_visible) Invalidate();
    m_visible = visible;
    if (m_visible) Invalidate();
}

// Switching between 0 and 1 marks the widget once in either direction.
void GWidget::SetEnabled(int enabled)
{
    if (enabled == m_enabled) return;
    if (m_enabled) Invalidate();
    m_enabled = enabled;
    if (m_enabled) Invalidate();
}

void GWidget::SetMaskPixmap(int pixmap, int dx, int dy)
{
    m_maskPixmap = pixmap;
    m_maskOffset = {dx, dy};
}

void GWidget::SetHitPixmap(int pixmap, int dx, int dy)
{
    m_hitPixmap = pixmap;
    m_hitOffset = {dx, dy};
}

void GWidget::Update(float seconds)
{
    if (m_frameObject) m_frameObject->Update(seconds);
}

void GWidget::SetTextId(int id)
{
    SetText(gc ? gc->language.GetString(id) : nullptr);
}

// Null and an empty string differ: after null, GetText returns null, while after "" it returns an
// empty string. Nothing is redrawn from here.
int GWidget::SetText(const char* text)
{
    m_hasText = text != nullptr;
    m_text = text ? text : "";
    return 1;
}

// The pointer leads into the widget's own string and holds only until the text is next changed.
const char* GWidget::GetText()
{
    if (m_textHidden || !m_hasText) return nullptr;
    return m_text.c_str();
}

void GWidget::SetFrameObject(GFrameObject* object)
{
    // Without this check, setting the same object again would release it and then attach it.
    if (object == m_frameObject) return;
    if (m_frameObject) m_frameObject->Release();
    m_frameObject = object;
    if (m_frameObject) m_frameObject->Attach(this);
}

void GWidget::FrameCallA(intptr_t a, intptr_t b)
{
    if (m_frameObject) m_frameObject->CallA(a, b);
}

void GWidget::ToLocal(GPoint& p)
{
    if (m_frameObject) m_frameObject->ToLocal(p);
}

void GWidget::FrameCallB(intptr_t a, intptr_t b)
{
    if (m_frameObject) m_frameObject->CallB(a, b);
}

void GWidget::ToScreen(GPoint& p)
{
    if (m_frameObject) m_frameObject->ToScreen(p);
}

void GWidget::SetTextSpacing(float spacing)
{
    m_textSpacing = spacing;
    // Different spacing changes how the text looks but not the rectangle, so the redraw has to be
    // requested explicitly.
    Invalidate();
}
