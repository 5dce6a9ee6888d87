#pragma once
#include <cstdint>
#include <string>

#include "core/GMath.h"

class GApp;

// Widget type codes. Screens route pointer events by these codes and by the category derived
// from them.
enum GWidgetType : int {
    kWidgetNone = 0,
    kWidgetPicture = 10,
    kWidgetAnimPicture = 13,
    kWidgetButton = 20,
    kWidgetCursorImage = 30,
    kWidgetLabel = 40,
    kWidgetEditField = 50,
    kWidgetRichText = 60,
    kWidgetPointerTarget = 80,   // no kind of its own: takes raw pointer moves and presses
    kWidgetModelView = 150,
    kWidgetColorRect = 151,
    kWidgetAlignedLabel = 156,
    kWidgetTextRow = 160,
    kWidgetMenuButton = 161,
    kWidgetSelector = 163,
    kWidgetListHighlight = 164,
    kWidgetTimeDisplay = 165,
    kWidgetTextBox = 176,
    kWidgetKeyframeImage = 182,
};

// Categories of the type codes that screens treat alike.
enum GWidgetCategory : int {
    kCategoryPicture = 1,
    kCategoryButton = 2,
    kCategoryCursor = 3,
    kCategoryLabel = 4,
    kCategoryEdit = 5,
    kCategoryText = 6,
    kCategoryDraggable = 7,
};

// The category of a type code, or -1 for a code outside the table.
int WidgetCategoryOf(int type);

// An object that maps points between a widget and the screen and is told of every frame. No kind
// of it ships with the toolkit; a widget only attaches to one and hands it these calls.
class GFrameObject {
public:
    virtual ~GFrameObject() = default;
    virtual void Release() {}
    virtual void Attach(class GWidget* widget) {}
    virtual void Update(float seconds) {}
    virtual void CallA(intptr_t a, intptr_t b) {}
    virtual void CallB(intptr_t a, intptr_t b) {}
    virtual void ToLocal(GPoint& point) {}
    virtual void ToScreen(GPoint& point) {}
};

// Abstract root of every widget: type code, category, caller tag and alpha.
class GWidgetBase {
public:
    GWidgetBase() = default;
    virtual ~GWidgetBase() = default;
    GWidgetBase(const GWidgetBase&) = delete;
    GWidgetBase& operator=(const GWidgetBase&) = delete;

    virtual void Draw() = 0;
    virtual intptr_t GetTag() { return m_tag; }
    virtual void SetTag(intptr_t tag) { m_tag = tag; }
    virtual int GetAlpha() { return m_alpha; }
    virtual void SetAlpha(int alpha);   // clamped to 0..255
    // Stores the code; a code of the table also sets its category.
    virtual void SetType(int type);
    virtual int GetType() { return m_type; }
    virtual int IsType(int type) { return type == m_type; }
    virtual void SetCategory(int category) { m_category = category; }
    virtual int GetCategory() { return m_category; }
    virtual int IsCategory(int category) { return category == m_category; }

protected:
    int32_t m_type = 0;
    int32_t m_category = 0;
    intptr_t m_tag = 0;
    int32_t m_alpha = 255;
};

// The concrete base of the widget kinds: a rectangle on the 800 x 600 layout with movement
// bounds, visibility, enabling and focus flags, an optional owned text and the input operations
// screens call. Points and rectangles are in layout pixels, right and bottom exclusive. A
// widget never owns a drawing context: it reaches the application's GraphicServer, dirty
// rectangles and message queue through its owner.
class GWidget : public GWidgetBase {
public:
    explicit GWidget(GApp* owner);
    // Queued messages that name the widget are dropped, and the mode forgets it as its focus.
    ~GWidget() override;

    // The widget that takes part in routing and focus (itself, or what it wraps).
    virtual GWidget* GetContent() { return this; }
    virtual GPoint& ToWidgetPoint(GPoint& out, int x, int y);
    virtual bool Overlaps(GRect r);
    // Inside when left <= x < right and top <= y < bottom, then the hit and mask pixmaps decide.
    virtual bool HitTest(GPoint p);
    // Inside when 0 <= x < 2w and 0 <= y < 2h; the widget's own rectangle is not used.
    virtual bool HitTestExtent(int x, int y, intptr_t unused1, intptr_t unused2, int w, int h);
    virtual bool HitTestExpanded(GPoint p, int dx, int dy);
    // Keeps the whole rectangle within the movement bounds.
    virtual void MoveTo(int x, int y, int invalidate);
    virtual void SetPosition(int x, int y, int invalidate) { MoveTo(x, y, invalidate); }
    virtual void PlaceRelativeTo(GWidget* other, int dx, int dy, int invalidate);
    virtual GPoint& GetPosition(GPoint& out);
    virtual void GetPositionInto(GPoint& out) { GetPosition(out); }
    virtual void SetSize(int width, int height);
    virtual void SetSizeFrom(GPoint size) { SetSize(size.x, size.y); }
    virtual GRect& GetRect(GRect& out);
    virtual void GetRectInto(GRect& out) { GetRect(out); }
    virtual GPoint& GetCentre(GPoint& out);
    virtual void GetCentreInto(GPoint& out) { GetCentre(out); }
    // Centred in a rectangle of r's size placed at the origin (r's own left and top not added).
    virtual void CentreHorizontally(GRect r, int invalidate);
    virtual void CentreVertically(GRect r, int invalidate);
    virtual void Centre(GRect r, int invalidate);
    virtual void MoveBy(int dx, int dy);
    virtual void SetBounds(GRect r);
    virtual void MoveToPixmapPosition();
    virtual GPoint& GetSize(GPoint& out);
    virtual void SetFocused(int focused) { m_focused = focused; }
    virtual int IsFocused() { return m_focused; }
    virtual int IsFocusable() { return m_focusable; }
    virtual void SetFocusable(int focusable) { m_focusable = focusable; }
    // Adds where the widget was and where it is to the current dirty-rectangle list.
    virtual void Invalidate();
    virtual int GetFrame() { return m_frame; }
    virtual int GetFrameCount() { return m_frameCount; }
    virtual int IsVisible() { return m_visible; }
    virtual void Show();
    virtual void Hide();
    virtual void SetVisible(int visible);
    virtual int IsEnabled() { return m_enabled; }
    virtual void SetEnabled(int enabled);
    virtual void SetMaskPixmap(int pixmap, int dx, int dy);
    virtual void SetHitPixmap(int pixmap, int dx, int dy);
    virtual int OnChar(int character) { return 0; }
    virtual int OnKey(int virtualKey, intptr_t keyData) { return 0; }
    virtual int OnMouseDown(GPoint p, int buttons, int word) { return OnMouseDownAt(p.x, p.y, buttons, word); }
    virtual int OnMouseDownAt(int x, int y, int buttons, int word) { return 0; }
    virtual int OnMouseMove(GPoint p, int buttons, GPoint move) { return OnMouseMoveAt(p.x, p.y, buttons, move.x, move.y); }
    virtual int OnMouseMoveBy(GPoint p, int buttons, int dx, int dy) { return OnMouseMoveAt(p.x, p.y, buttons, dx, dy); }
    virtual int OnMouseMoveAt(int x, int y, int buttons, int dx, int dy) { return 0; }
    virtual int OnInput(intptr_t word) { return 0; }
    virtual void Update(float seconds);
    virtual void SetTextId(int id);
    // Replaces the owned text by a copy; null clears it. No invalidation. 1 when stored.
    virtual int SetText(const char* text);
    virtual const char* GetText(intptr_t unused1, intptr_t unused2) { return GetText(); }
    // The text, or null while it is hidden.
    virtual const char* GetText();
    virtual void HideText() { m_textHidden = 1; }
    virtual void ShowText() { m_textHidden = 0; }
    virtual void SetSpareFlag(int flag) { m_spare = flag; }
    virtual int GetSpareFlag() { return m_spare; }
    virtual void SetFrameObject(GFrameObject* object);
    virtual GFrameObject* GetFrameObject() { return m_frameObject; }
    virtual void FrameCallA(intptr_t a, intptr_t b);
    virtual void ToLocal(GPoint& p);
    virtual void FrameCallB(intptr_t a, intptr_t b);
    virtual void ToScreen(GPoint& p);
    virtual void DragTo(int x, int y) {}
    virtual void DragHookA(intptr_t word) {}
    virtual void SetDragState(int state) {}
    virtual int IsDragging() { return 0; }
    virtual void SetTextSpacing(float spacing);
    virtual void SetTextSpacingInt(int spacing) { SetTextSpacing(static_cast<float>(spacing)); }
    virtual int GetTextSpacingInt() { return static_cast<int>(m_textSpacing); }
    virtual float GetTextSpacing() { return m_textSpacing; }

    // Plain accessors.
    GApp* Owner() const { return m_owner; }
    const GRect& Rect() const { return m_rect; }
    const GRect& Bounds() const { return m_bounds; }
    int GetPixmap() const { return m_pixmap; }

protected:
    // Applies the movement bounds to a new top-left corner, keeping the size.
    void PlaceClamped(int x, int y);
    void SetRectKeepSize(int left, int top);
    // Pixmap, frame count and the size of frame 0; frame 0. An unknown pixmap is reported and
    // leaves one empty frame.
    void TakePixmap(int pixmap);
    // A frame number within the frames of the pixmap.
    int ClampFrame(int frame) const;
    // Takes a new rectangle and the size that goes with it.
    void AssignRect(const GRect& r)
    {
        m_rect = r;
        m_width = r.x1 - r.x0;
        m_height = r.y1 - r.y0;
    }

    GApp* m_owner;
    GRect m_rect = {0, 0, 0, 0};
    GRect m_lastInvalid = {0, 0, 0, 0};
    GRect m_bounds = {-10000, -10000, 10000, 10000};
    GPoint m_saved = {0, 0};
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_visible = 1;
    int32_t m_enabled = 1;
    int32_t m_focused = 0;
    int32_t m_focusable = 0;
    int32_t m_maskPixmap = -1;
    GPoint m_maskOffset = {0, 0};
    int32_t m_hitPixmap = -1;
    GPoint m_hitOffset = {0, 0};
    int32_t m_spare = 0;
    float m_textSpacing = 0.0f;
    int32_t m_pixmap = 0;
    int32_t m_frameCount = 0;
    int32_t m_frame = 0;
    std::string m_text;
    bool m_hasText = false;
    int32_t m_textHidden = 0;
    GFrameObject* m_frameObject = nullptr;   // not owned
};

// What screens ask of a 3D model view (type 150) while the pointer drags or zooms it: drag flag
// 0 is the primary button's, 1 the secondary's.
class GModelViewInput {
public:
    virtual ~GModelViewInput() = default;
    virtual void SetDragFlag(int which, int flag) = 0;
    virtual int GetDragFlag(int which) = 0;
    virtual void Zoom(int dx) = 0;
};
