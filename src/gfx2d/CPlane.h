#pragma once
#include <cstdint>
#include <memory>

#include "core/GMessageQueue.h"
#include "core/GMath.h"
#include "core/GPtrArray.h"

class GApp;
class CMode;
class CPlaneMessageBox;
class GLabel;
class GMousePointer;
class GWidget;

// Something a screen keeps alive as long as itself.
class CPlaneOwned {
public:
    virtual ~CPlaneOwned() = default;
};

// A screen: a tree of planes (the newest child first) that owns its widgets, slides or zooms in
// and out, moves the keyboard focus among its focusable widgets and routes pointer messages to
// its children first, then to its widgets by kind. A modal plane reports every pointer message
// as taken. Positions are relative to the parent plane.
class CPlane {
public:
    // Message ids of the screen tree.
    static constexpr int kMsgFocusNext = 103;
    static constexpr int kMsgFocusPrevious = 104;
    static constexpr int kMsgRedraw = 109;
    static constexpr int kMsgPointerMoved = 110;
    static constexpr int kMsgFocusLeft = 151;
    static constexpr int kMsgDetach = 3177;
    static constexpr int kMsgReplace = 3214;

    explicit CPlane(GApp* app);
    // Deletes the first child and the next sibling (so the whole chain behind it), the owned
    // object and the widgets; clears the mode's focused widget; drops queued messages naming it.
    virtual ~CPlane();
    CPlane(const CPlane&) = delete;
    CPlane& operator=(const CPlane&) = delete;

    virtual int OnMessage(const GMessage& message) { return 0; }

    void DeleteChildren();
    CPlane* AttachChild(CPlane* child, int modalFlag);
    // The factory's plane of that type attached as a child, or null.
    CPlane* OpenChild(int typeId, int modalFlag);
    // Takes ownership; with the update flag the widget also gets Update every frame. Returns 0
    // without the flag, else the number of updated widgets.
    int AddWidget(GWidget* widget, int update);
    GLabel* AddLabel(const GRect& rect, const char* text, int alignment);
    void InvalidateAll();
    int Dispatch(const GMessage& message);
    void Update(float seconds);
    void Draw();
    int OnMouseMove(GMousePointer* pointer, const GMessage& message, int x, int y);
    int OnLeftButton(GMousePointer* pointer, const GMessage& message, int x, int y);
    int OnRightButton(GMousePointer* pointer, const GMessage& message, int x, int y);
    // The pointer stands still at (x, y) while the screens changed under it: what it stands on
    // lights up and what it left goes out, as a move there would do, without a movement.
    void OnPointerStill(GMousePointer* pointer, int x, int y);
    void ComputeBounds();
    void CenterOnScreen(float jump);
    void Open();

    int WidgetCount() const { return widgets.Count(); }
    GWidget* WidgetAt(int i) { return i >= 0 && i < widgets.Count() ? widgets.Items()[i] : nullptr; }

    int done = 0;
    int remove = 0;
    GApp* app;
    CMode* mode;
    CPlane* parent = nullptr;
    CPlane* nextSibling = nullptr;
    CPlane* firstChild = nullptr;
    int slide = 0;
    int closing = 0;
    int opening = 0;
    float zoomX = 0.0f, zoomY = 0.0f;
    float posX = 0.0f, posY = 0.0f;
    float scaleX = 1.0f, scaleY = 1.0f;
    float startTime = 0.0f;
    float alpha = 1.0f;
    GRect bounds = {0, 0, 0, 0};
    float targetX = 0.0f, targetY = 0.0f;
    int width = 0, height = 0;
    float slideSpeed = 1000.0f;
    int pendingId = -1;
    intptr_t pendingArg = 0;
    GPtrArray<GWidget> widgets{10, true};
    GPtrArray<GWidget> updated{10, false};
    std::unique_ptr<CPlaneOwned> owned;
    int modal = 1;
    int typeId = 0;
    // Tells apart two planes of one type: 3177 with a nonzero second argument removes only the
    // plane of that serial, so a box's close cannot remove another box of its id opened meanwhile.
    const intptr_t serial;

private:
    enum PointerKind { kMove, kStill, kLeft, kRight };
    int RoutePointer(GMousePointer* pointer, const GMessage& message, int x, int y, PointerKind kind);
    int RouteToWidget(GWidget* w, GMousePointer* pointer, const GMessage& message, int x, int y, PointerKind kind,
                      int taken, bool* endScan);
    void MoveFocus(bool forward, int* fallThrough);
    int Replace(const GMessage& message);
    bool Contains(const CPlane* plane) const;
    // Bounds from the position and the scaled size; every widget and child repaints when they
    // changed.
    void FollowBounds();
    void PostPending();
    void PostRemoval(int where);
    bool Fast() const;
};

// Opens a message box (screen 23 when big, else 22) as the modal first child of the deepest
// first-child screen below `plane` that is not a box, or unattached when `plane` is null; the
// box lays out the button set, the title and the formatted text, is centred and slides in.
// Null when none was created.
CPlaneMessageBox* ShowMessageBox(GApp* app, CPlane* plane, int big, int buttonSet, const char* title,
                                 const char* format, ...);
