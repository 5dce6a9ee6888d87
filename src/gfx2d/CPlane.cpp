/*
 * Runs the tree of screens. A plane owns its widgets and a chain of children linked through
 * nextSibling, and its position and scale apply to the whole subtree, both when drawing and when
 * hit-testing. Messages and pointer events are offered to the children before the plane itself.
 * Update advances a slide or a zoom, and at its end posts the pending message and then the plane's
 * removal, which the parent carries out in Dispatch. A box must be attached, laid out, measured,
 * centred and opened in that order, since the later steps use the sizes and targets of the earlier
 * ones.
 */
#include "gfx2d/CPlane.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "gfx2d/GApp.h"
#include "gfx2d/CMode.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GMousePointer.h"
#include "gfx2d/GWidget.h"
#include "gfx2d/CPlaneMessageBox.h"

namespace {

constexpr float kLayoutWidth = 800.0f;
constexpr float kCentringHeight = 640.0f;
constexpr float kZoomEdge = 10.0f;   // pixels a zoom shrinks a side to

bool IsChoiceType(int type)
{
    return type == kWidgetTextRow || type == kWidgetMenuButton || type == kWidgetSelector ||
           type == kWidgetListHighlight;
}

// A side's scale while it runs linearly between its full size and the zoom edge; t = 0 full.
float Shrink(int full, float t)
{
    // A side without length keeps full scale, which also avoids dividing by zero.
    if (full <= 0) return 1.0f;
    return (static_cast<float>(full) + (kZoomEdge - static_cast<float>(full)) * t) / static_cast<float>(full);
}

} // namespace

namespace {
// Counted up before use, so the first plane gets 1 and a 0 in a detach message can stand for any
// serial.
intptr_t s_lastSerial = 0;
}

CPlane::CPlane(GApp* application)
    : app(application), mode(application ? application->currentMode : nullptr), serial(++s_lastSerial)
{
    if (!app) return;
    // CMode::RefreshHover compares this counter with the one it saw last, so opening a plane
    // refreshes what is lit under the pointer.
    ++app->screenChanges;
    bounds = app->ScreenRect();
    slideSpeed = app->fastStart ? 10000.0f : 1000.0f;
}

// Deleting one plane also deletes the siblings behind it, through nextSibling. Whoever removes a
// single plane must first unlink it and clear its nextSibling.
CPlane::~CPlane()
{
    // The focus is dropped without asking which plane holds the field, because the field may lie
    // in the subtree being deleted.
    if (mode) mode->focusedEdit = nullptr;
    delete firstChild;
    firstChild = nullptr;
    delete nextSibling;
    nextSibling = nullptr;
    owned.reset();
    updated.DeleteAll();
    widgets.DeleteAll();
    if (app) {
        // PostPending and others queue messages that carry a plane's address; they must not
        // outlive the plane.
        app->queue.PurgeObject(this);
        ++app->screenChanges;
    }
}

bool CPlane::Fast() const
{
    return app && app->fastStart;
}

void CPlane::DeleteChildren()
{
    // The link is cleared first, so the tree shows no children while their destructors run.
    CPlane* chain = firstChild;
    firstChild = nullptr;
    delete chain;
}

CPlane* CPlane::AttachChild(CPlane* child, int modalFlag)
{
    if (!child) return nullptr;
    // The newest child goes to the front of the chain: it is offered messages before its siblings,
    // but is drawn before them and so lies underneath. The old nextSibling is overwritten, so the
    // child must not be part of another chain.
    child->nextSibling = firstChild;
    child->parent = this;
    child->modal = modalFlag;
    firstChild = child;
    return child;
}

CPlane* CPlane::OpenChild(int type, int modalFlag)
{
    CPlane* child = CMode::CreatePlane(app, type);
    return child ? AttachChild(child, modalFlag) : nullptr;
}

int CPlane::AddWidget(GWidget* widget, int update)
{
    if (!widget) {
        LogWarning("Screen %d: a missing widget was not added", typeId);
        return 0;
    }
    widgets.Push(widget);
    // The result is the length of the update list, 1 for the first such widget; 0 means that the
    // widget was missing or gets no updates.
    if (!update) return 0;
    updated.Push(widget);
    return updated.Count();
}

GLabel* CPlane::AddLabel(const GRect& rect, const char* text, int alignment)
{
    auto* label = new GLabel(app, rect, text, alignment);
    label->SetFont(kMenuFontLarge, -1);
    label->SetColor(app->colorYellow);
    widgets.Push(label);
    return label;
}

void CPlane::InvalidateAll()
{
    for (int i = 0; i < widgets.Count(); ++i) widgets.Items()[i]->Invalidate();
    for (CPlane* child = firstChild; child; child = child->nextSibling) child->InvalidateAll();
}

void CPlane::FollowBounds()
{
    // Edges are cut to whole pixels, so a move within one pixel causes no redraw: going from 100.4
    // to 100.6 leaves x0 at 100.
    const GRect now = {static_cast<int>(posX), static_cast<int>(posY),
                       static_cast<int>(posX + static_cast<float>(width) * scaleX),
                       static_cast<int>(posY + static_cast<float>(height) * scaleY)};
    if (now.x0 == bounds.x0 && now.y0 == bounds.y0 && now.x1 == bounds.x1 && now.y1 == bounds.y1) return;
    bounds = now;
    InvalidateAll();
    if (app) ++app->screenChanges;
}

void CPlane::PostPending()
{
    // An id of -1 means that nothing is pending. Resetting it makes the message go out once,
    // although Update calls this every frame after a slide has arrived.
    if (pendingId != -1) app->queue.PostObject(pendingId, this, pendingArg);
    done = 1;
    pendingId = -1;
}

void CPlane::PostRemoval(int where)
{
    if (!remove) return;
    LogRaport("Detach %d %x", where, static_cast<unsigned>(typeId));
    // The plane is not deleted here, because Update is still running on it. The message names the
    // type with serial 0, so the parent removes its first child of that type.
    app->queue.Post(kMsgDetach, typeId, 0);
    remove = 0;
}

// ---- messages ----

void CPlane::MoveFocus(bool forward, int* fallThrough)
{
    *fallThrough = 1;
    if (!mode) return;
    GWidget* focused = mode->focusedEdit;
    const int n = widgets.Count();
    GWidget** items = widgets.Items();
    int index = -1;
    if (focused) {
        for (int i = 0; i < n; ++i)
            if (items[i]->GetContent() == focused) index = i;
        // Without this return, a plane that does not hold the focused field would take the focus
        // away from it.
        if (index < 0) return;   // focus lies in another plane
    }
    // With the focus at index 2 the search starts at 3 or 1; without a focus it starts at the
    // first or last widget. It does not wrap around.
    int i = focused ? index + (forward ? 1 : -1) : (forward ? 0 : n - 1);
    GWidget* found = nullptr;
    for (; i >= 0 && i < n; i += forward ? 1 : -1) {
        GWidget* content = items[i]->GetContent();
        if (content && content->IsFocusable()) {
            found = content;
            break;
        }
    }
    // The old field loses the focus even when no other is found, so stepping past the last field
    // ends the editing.
    if (focused) {
        focused->SetFocused(0);
        focused->Invalidate();
        app->queue.PostObject(kMsgFocusLeft, focused);
    }
    if (found) {
        mode->focusedEdit = found;
        found->SetFocused(1);
        found->Invalidate();
        app->queue.Post(kMsgRedraw);
    } else {
        if (focused) app->queue.Post(kMsgRedraw);
        mode->focusedEdit = nullptr;
    }
}

bool CPlane::Contains(const CPlane* plane) const
{
    // Compares addresses and does not read through the argument, so Replace can test a sender
    // pointer from a message before using it.
    if (plane == this) return true;
    for (const CPlane* child = firstChild; child; child = child->nextSibling)
        if (child->Contains(plane)) return true;
    return false;
}

int CPlane::Replace(const GMessage& message)
{
    auto* sender = reinterpret_cast<CPlane*>(message.arg1);
    // Argument 2 packs the type into the low 16 bits and the modal flag into the next 16: 0x10017
    // is type 23, modal 1.
    const int type = static_cast<int>(message.arg2 & 0xFFFF);
    const int modalFlag = static_cast<int>((message.arg2 >> 16) & 0xFFFF);
    if (!sender || !Contains(sender)) {
        LogWarning("Screen replacement by a screen that is not shown (new type %d)", type);
        return 1;
    }
    // The new plane is created before the old one is deleted, so an unknown type leaves the
    // present screen standing.
    CPlane* fresh = CMode::CreatePlane(app, type);
    if (!fresh) {
        LogWarning("Screen replacement with the unknown screen type %d", type);
        return 1;
    }
    if (CPlane* host = sender->parent) {
        // This removes all the host's children, the sender's siblings included, before the new
        // plane takes their place.
        host->DeleteChildren();
        host->AttachChild(fresh, modalFlag);
        return 1;
    }
    // The sender is the mode's root: this very plane, which goes last.
    fresh->modal = modalFlag;
    // The mode must point to the new screen before the sender goes. After the delete this object
    // is gone too, so nothing here may touch a member.
    if (mode && mode->currentScreen == sender) mode->currentScreen = fresh;
    delete sender;
    return 1;
}

int CPlane::Dispatch(const GMessage& message)
{
    // A replacement is carried out once, by the root of the tree holding the sender, so no plane
    // deletes itself while one of its children still handles the message.
    if (message.id == kMsgReplace && !parent) return Replace(message);

    // The first child that consumes the message ends the walk, and this plane does not see it.
    for (CPlane* child = firstChild; child; child = child->nextSibling)
        if (message.id != kMsgReplace && child->Dispatch(message)) return 1;

    // MoveFocus leaves this at 1, so OnMessage still gets the message after a focus move.
    int fallThrough = 1;
    switch (message.id) {
    case kMsgFocusNext: MoveFocus(true, &fallThrough); break;
    case kMsgFocusPrevious: MoveFocus(false, &fallThrough); break;
    case kMsgDetach: {
        // Following the address of the link rather than the plane lets the first child and a later
        // one be unlinked the same way. A nonzero argument 2 narrows the match to one serial.
        CPlane** link = &firstChild;
        while (*link && ((*link)->typeId != message.arg1 || (message.arg2 && (*link)->serial != message.arg2)))
            link = &(*link)->nextSibling;
        if (!*link) break;
        CPlane* child = *link;
        LogRaport("Detach  %x", static_cast<unsigned>(message.arg1));
        LogRaport("Detach -1 %x", static_cast<unsigned>(message.arg1));
        if (mode) mode->focusedEdit = nullptr;
        *link = child->nextSibling;
        // Still linked, the child would take the siblings behind it along when deleted.
        child->nextSibling = nullptr;
        delete child;
        return 1;
    }
    default: break;
    }
    return fallThrough ? OnMessage(message) : 1;
}

// ---- animation ----

void CPlane::Update(float dt)
{
    if (slide) {
        // The comparison is exact, which works because the last step below sets the target itself
        // instead of adding up to it. It also keeps the distance above zero for the division.
        if (posX != targetX || posY != targetY) {
            float speed = slideSpeed;
            if (speed <= 0.0f) speed = Fast() ? 20000.0f : 300.0f;
            const float dx = targetX - posX, dy = targetY - posY;
            const float distance = std::sqrt(dx * dx + dy * dy);
            // At speed 1000 and dt 0.016 the step is 16 pixels; with dx 60 and dy 80 the distance
            // is 100, so the plane moves by 9.6 and 12.8.
            const float step = dt * speed;
            if (step >= distance) {
                posX = targetX;
                posY = targetY;
            } else {
                posX += dx * step / distance;
                posY += dy * step / distance;
            }
            scaleX = scaleY = 1.0f;
            alpha = 1.0f;
            FollowBounds();
            app->queue.Post(kMsgRedraw);
        } else {
            // Reached in the frame after the arrival and in later ones while the slide flag stays
            // set; both calls do their work once and then have nothing left to post.
            PostPending();
            scaleX = scaleY = 1.0f;
            alpha = 1.0f;
            PostRemoval(8);
        }
    }
    if (opening || closing) {
        // Length of one half of the zoom; the whole takes twice this.
        const float g = Fast() ? 0.01f : 0.25f;
        const float clock = app->frameClock;
        // A start time ahead of the frame clock is pulled back, so the elapsed time cannot be
        // negative.
        if (startTime > clock) startTime = clock;
        const float e = clock - startTime;
        if (e >= 2.0f * g) {
            if (closing) {
                scaleX = scaleY = 0.0f;
                alpha = 0.0f;
            } else {
                scaleX = scaleY = 1.0f;
                alpha = 1.0f;
                FollowBounds();
                app->queue.Post(kMsgRedraw);
            }
            opening = closing = 0;
            // The pending message carries this plane's pointer, so it is posted ahead of the
            // removal that leads to the plane's deletion.
            PostPending();
            PostRemoval(9);
        } else {
            const bool first = e < g;
            const float t = first ? e / g : (e - g) / g;
            // Closing shrinks the height in the first half and the width in the second; opening
            // grows the width first, then the height. For a closing plane 110 high at e = 0.125, t
            // is 0.5, scaleY is 60 / 110 and alpha is 0.75.
            if (closing) {
                scaleX = first ? 1.0f : Shrink(width, t);
                scaleY = first ? Shrink(height, t) : Shrink(height, 1.0f);
                alpha = 1.0f - e / (2.0f * g);
            } else {
                scaleX = first ? Shrink(width, 1.0f - t) : 1.0f;
                scaleY = first ? Shrink(height, 1.0f) : Shrink(height, 1.0f - t);
                alpha = e / (2.0f * g);
            }
            app->queue.Post(kMsgRedraw);
        }
        // Keeps the plane centred on the zoom point while it changes size: width 200 at scale 0.5
        // around 400 puts posX at 350.
        posX = zoomX - static_cast<float>(width) * scaleX / 2.0f;
        posY = zoomY - static_cast<float>(height) * scaleY / 2.0f;
        FollowBounds();
    }
    for (int i = 0; i < updated.Count(); ++i) updated.Items()[i]->Update(dt);
    for (CPlane* child = firstChild; child; child = child->nextSibling) child->Update(dt);
}

void CPlane::Draw()
{
    GraphicServer& gs = app->graphics;
    // The children are drawn before the transform is popped, so their positions are relative to
    // this plane. RoutePointer undoes the same nesting.
    const int pushed = gs.PushRotateScale(posX, posY, 0.0f, scaleX, scaleY, alpha);
    for (int i = 0; i < widgets.Count(); ++i) widgets.Items()[i]->Draw();
    for (CPlane* child = firstChild; child; child = child->nextSibling) child->Draw();
    if (pushed) gs.PopTransform();
}

void CPlane::ComputeBounds()
{
    // Starts inside out, so the first rectangle replaces it whole. Joining (10,20)-(110,60) and
    // (50,10)-(200,40) gives (10,10)-(200,60), a size of 190 by 50.
    GRect r = {10000, 10000, -10000, -10000};
    bool any = false;
    auto unite = [&](const GRect& b) {
        r = {std::min(r.x0, b.x0), std::min(r.y0, b.y0), std::max(r.x1, b.x1), std::max(r.y1, b.y1)};
        any = true;
    };
    for (CPlane* child = firstChild; child; child = child->nextSibling) {
        child->ComputeBounds();
        unite(child->bounds);
    }
    for (int i = 0; i < widgets.Count(); ++i) {
        GRect wr;
        unite(widgets.Items()[i]->GetRect(wr));
    }
    bounds = any ? r : GRect{0, 0, 0, 0};   // an empty plane has no size
    width = bounds.x1 - bounds.x0;
    height = bounds.y1 - bounds.y0;
}

void CPlane::CenterOnScreen(float jump)
{
    // A plane of 300 by 200 gets the target 250, 220. Below a parent whose target is 100, 50 that
    // becomes 150, 170, since a child's position is relative to its parent.
    targetX = std::floor((kLayoutWidth - static_cast<float>(width)) / 2.0f);
    targetY = std::floor((kCentringHeight - static_cast<float>(height)) / 2.0f);
    // The parents' targets are subtracted, not their current positions, so the result holds even
    // while a parent is still sliding.
    for (CPlane* up = parent; up; up = up->parent) {
        targetX -= up->targetX;
        targetY -= up->targetY;
    }
    // A negative jump sets the target alone and leaves the movement to Open.
    if (jump >= 0.0f) {
        posX = targetX;
        posY = targetY;
        FollowBounds();
    }
}

void CPlane::Open()
{
    // Opening a plane that already slides first finishes that slide, pending message included. If
    // it was due for removal it is not started again.
    if (slide) {
        posX = targetX;
        posY = targetY;
        PostPending();
        if (remove) {
            PostRemoval(10);
            return;
        }
    }
    // Starts just outside the left or right edge, chosen at random, at the final height, so the
    // slide is horizontal. Width and target must be known by now.
    posX = (Random() & 16) ? static_cast<float>(-width - 10) : kLayoutWidth + 10.0f;
    posY = targetY;
    slide = 1;
    opening = closing = 0;
    FollowBounds();
}

// ---- pointer ----

int CPlane::OnMouseMove(GMousePointer* pointer, const GMessage& message, int x, int y)
{
    return RoutePointer(pointer, message, x, y, kMove);
}

int CPlane::OnLeftButton(GMousePointer* pointer, const GMessage& message, int x, int y)
{
    return RoutePointer(pointer, message, x, y, kLeft);
}

int CPlane::OnRightButton(GMousePointer* pointer, const GMessage& message, int x, int y)
{
    return RoutePointer(pointer, message, x, y, kRight);
}

void CPlane::OnPointerStill(GMousePointer* pointer, int x, int y)
{
    GMessage still;
    still.id = kMsgPointerMoved;
    RoutePointer(pointer, still, x, y, kStill);
}

int CPlane::RoutePointer(GMousePointer* pointer, const GMessage& message, int x, int y, PointerKind kind)
{
    // A plane zoomed down to nothing has nothing under the pointer.
    if (scaleX == 0.0f || scaleY == 0.0f) return modal;
    // Turns the parent's coordinates into this plane's own, the reverse of the transform in Draw:
    // with posX 350 and scale 0.5, x = 400 becomes 100.
    const int lx = static_cast<int>((static_cast<float>(x) - posX) / scaleX);
    const int ly = static_cast<int>((static_cast<float>(y) - posY) / scaleY);

    int childTook = 0;
    // The loop goes on after a child took the event, so that the other children can still put out
    // their lit items.
    for (CPlane* child = firstChild; child; child = child->nextSibling)
        if (child->RoutePointer(pointer, message, lx, ly, kind)) childTook = 1;
    if (childTook) return 1;

    int taken = 0;
    for (int i = 0; i < widgets.Count(); ++i) {
        GWidget* w = widgets.Items()[i]->GetContent();
        if (!w || !w->IsVisible() || !w->IsEnabled()) continue;
        GPoint p;
        w->ToWidgetPoint(p, lx, ly);
        bool endScan = false;
        // The scan continues with the updated result, so after one widget took a press the buttons
        // behind it fall back to state 0.
        taken = RouteToWidget(w, pointer, message, p.x, p.y, kind, taken, &endScan);
        if (endScan) return 1;
    }
    // A modal plane reports the event as taken even when nothing was hit, which keeps it from the
    // parent's widgets.
    return taken ? 1 : modal;
}

int CPlane::RouteToWidget(GWidget* w, GMousePointer* pointer, const GMessage& message, int x, int y,
                          PointerKind kind, int taken, bool* endScan)
{
    const int type = w->GetType();
    const int primary = pointer ? pointer->GetPrimaryButton() : 0;
    const int secondary = pointer ? pointer->GetSecondaryButton() : 0;
    // May be null: the branches below go by category, not by class, so each use is checked.
    auto* button = dynamic_cast<GButton*>(w);
    auto* view = type == kWidgetModelView ? dynamic_cast<GModelViewInput*>(w) : nullptr;
    const GPoint p = {x, y};

    if (kind == kRight) {
        if (!view) return taken;
        if (w->HitTest(p) && secondary && !taken) {
            view->SetDragFlag(1, 1);
            return 1;
        }
        // Releasing the button, or pressing it elsewhere, ends the zoom drag.
        view->SetDragFlag(1, 0);
        return taken;
    }

    // A still pointer is a move without a movement.
    const bool still = kind == kStill;
    if (still) kind = kMove;

    if (IsChoiceType(type)) {
        auto* choice = dynamic_cast<GChoiceWidget*>(w);
        if (!choice) return taken;
        if (kind == kMove) return choice->OnPointerMove(x, y, primary != 0) ? 1 : taken;
        return choice->OnPointerClick(x, y, taken, primary != 0);
    }

    if (kind == kMove) {
        if (w->IsCategory(kCategoryButton)) {
            if (!w->HitTest(p)) {
                if (button) button->SetState(0);
                return taken;
            }
            // State 2 shows the button pressed, 1 lit under the pointer, 0 at rest.
            if (button) button->SetState(primary ? 2 : 1);
            return 1;
        }
        if (w->IsCategory(kCategoryDraggable)) {
            // Tested before the hit test, so a drag goes on when the pointer leaves the widget.
            if (w->IsDragging()) {
                w->DragTo(x, y);
                if (button) button->SetState(2);
                return 1;
            }
            const bool hit = w->HitTest(p);
            if (button) button->SetState(hit ? 1 : 0);
            return hit ? 1 : taken;
        }
        if (type == kWidgetPointerTarget) {
            if (!w->HitTest(p)) return taken;
            w->OnMouseMove(p, primary, pointer && !still ? pointer->LastMove() : GPoint{0, 0});
            return 1;
        }
        if (view && (view->GetDragFlag(0) || view->GetDragFlag(1))) {
            if (still) return 1;   // nothing to drag or zoom by
            if (primary)
                w->MoveBy(static_cast<int>(message.arg1), static_cast<int>(message.arg2));
            else if (secondary)
                view->Zoom(static_cast<int>(message.arg1));
            return 1;
        }
        return taken;
    }

    // Primary button pressed or released.
    if (w->IsCategory(kCategoryButton)) {
        if (taken || !w->HitTest(p)) {
            if (button) button->SetState(0);
            return taken;
        }
        // A button acts on release; the press below just changes its look and the pointer's frame.
        if (!primary) {
            PlayMenuClick(app);
            if (button) {
                button->SetState(1);
                app->queue.Post(button->GetMessageId());
            }
            app->queue.Post(kMsgRedraw);
            app->queue.Post(kMsgRedraw);
            *endScan = true;   // the click is used up, on a modal plane or not
            return 1;
        }
        if (button) button->SetState(2);
        if (pointer) pointer->SetFrame(2);
        return 1;
    }
    if (w->IsCategory(kCategoryDraggable)) {
        if (taken || !w->HitTest(p)) {
            // A release outside the widget must end the drag too, or it would keep following the
            // pointer.
            w->SetDragState(0);
            if (button) button->SetState(0);
            return taken;
        }
        if (primary) {
            PlayMenuClick(app);
            w->SetDragState(1);
            w->DragTo(x, y);
            if (button) button->SetState(2);
            app->queue.Post(kMsgRedraw);
            *endScan = true;
            return 1;
        }
        w->SetDragState(0);
        if (button) button->SetState(1);
        return taken;
    }
    if (type == kWidgetEditField || type == kWidgetRichText) {
        if (taken || !w->HitTest(p)) return taken;
        // A field that already has the focus gets the click itself; otherwise the click just moves
        // the focus there.
        if (mode && mode->focusedEdit == w) {
            w->OnMouseDownAt(x, y, primary, 1);
            return 1;
        }
        if (mode) {
            // The mode keeps one focused field, so the previous one is told before the pointer to
            // it is overwritten.
            if (GWidget* before = mode->focusedEdit) {
                before->SetFocused(0);
                before->Invalidate();
            }
            mode->focusedEdit = w;
        }
        w->SetFocused(1);
        w->Invalidate();
        app->queue.Post(kMsgRedraw);
        return 1;
    }
    if (type == kWidgetPointerTarget) {
        if (taken || !w->HitTest(p)) return taken;
        w->OnMouseDown(p, primary, pointer ? pointer->GetButtonWordD() : 0);
        return 1;
    }
    if (view) {
        if (w->HitTest(p) && primary && !taken) {
            view->SetDragFlag(0, 1);
            return 1;
        }
        // Any release, and a press that misses or was taken, stops the drag by the primary button.
        view->SetDragFlag(0, 0);
    }
    return taken;
}

// ---- message boxes ----

CPlaneMessageBox* ShowMessageBox(GApp* app, CPlane* plane, int big, int buttonSet, const char* title,
                                 const char* format, ...)
{
    CPlane* host = plane;
    // Goes down the first children to the innermost plane, stopping above a message box, so a new
    // box becomes a sibling of an open one and not its child.
    while (host && host->firstChild && host->firstChild->typeId != PLANE_MM_MESSAGEBOX_SMALL &&
           host->firstChild->typeId != PLANE_MM_MESSAGEBOX_BIG)
        host = host->firstChild;
    auto* box = static_cast<CPlaneMessageBox*>(
        CMode::CreatePlane(app, big ? PLANE_MM_MESSAGEBOX_BIG : PLANE_MM_MESSAGEBOX_SMALL));
    if (!box) return nullptr;
    // Without a host the box stays unattached and the caller must take ownership, as
    // CMode::ShowNetworkBox does by making it the current screen.
    if (host) {
        if (CMode* mode = app->currentMode; mode && mode->focusedEdit) {
            // Keys must not reach a field under a modal box.
            mode->focusedEdit->SetFocused(0);
            mode->focusedEdit->Invalidate();
            mode->focusedEdit = nullptr;
        }
        host->AttachChild(box, 1);
    }

    va_list args;
    va_start(args, format);
    const std::string text = FormatBoxTextV(format, args);
    va_end(args);
    // The finished text is passed as an argument to "%s", so a percent sign in it is not read as a
    // format again.
    box->LayoutBig(buttonSet, title, "%s", text.c_str());

    box->ComputeBounds();
    // Needs the size just computed and the parent set by AttachChild; -1 leaves the box in place
    // for Open to slide it in.
    box->CenterOnScreen(-1.0f);
    box->Open();
    box->InvalidateAll();
    return box;
}
