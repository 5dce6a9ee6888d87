#pragma once
#include <cstdint>

#include "core/GMessageQueue.h"

class CGameApp;
class CPlaneMessageBox;
class GMousePointer;

// Stand-in for the screen base until the widget toolkit arrives: the tree links, the type id and
// the operations the mode base calls. A plane without widgets behaves as the real one would: it
// offers messages to its children, then to OnMessage, and a modal plane takes every pointer
// message.
class CPlane {
public:
    explicit CPlane(CGameApp* app) : app(app) {}
    // Deletes the first child and the next sibling; clears the mode's focused widget; drops the
    // queued messages that name this plane.
    virtual ~CPlane();
    CPlane(const CPlane&) = delete;
    CPlane& operator=(const CPlane&) = delete;

    virtual int OnMessage(const GMessage& message) { return 0; }

    int Dispatch(const GMessage& message);
    CPlane* AttachChild(CPlane* child, int modalFlag);
    void Update(float seconds) {}
    void InvalidateAll() {}
    int OnMouseMove(GMousePointer* pointer, const GMessage& message, int x, int y) { return modal; }
    int OnLeftButton(GMousePointer* pointer, const GMessage& message, int x, int y) { return modal; }
    int OnRightButton(GMousePointer* pointer, const GMessage& message, int x, int y) { return modal; }

    CGameApp* app;
    CPlane* parent = nullptr;
    CPlane* nextSibling = nullptr;
    CPlane* firstChild = nullptr;
    int modal = 1;
    int typeId = 0;
};

// Opens a message box (screen 23 when big, else 22) as the modal first child of the deepest
// first-child screen below `plane` that is not a box, or unattached when `plane` is null; the
// box lays out the button set, the title and the formatted text. Null when none was created.
CPlaneMessageBox* ShowMessageBox(CGameApp* app, CPlane* plane, int big, int buttonSet, const char* title,
                                 const char* format, ...);
