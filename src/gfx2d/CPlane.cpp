#include "gfx2d/CPlane.h"

#include <cstdarg>
#include <cstdio>

#include "core/CGameApp.h"
#include "core/CMode.h"
#include "menu/CPlaneMessageBox.h"

CPlane::~CPlane()
{
    if (app && app->currentMode) app->currentMode->focusedEdit = nullptr;
    delete firstChild;
    delete nextSibling;
    if (app) app->queue.PurgeObject(this);
}

int CPlane::Dispatch(const GMessage& message)
{
    for (CPlane* child = firstChild; child; child = child->nextSibling)
        if (child->Dispatch(message)) return 1;
    return OnMessage(message);
}

CPlane* CPlane::AttachChild(CPlane* child, int modalFlag)
{
    child->nextSibling = firstChild;
    child->parent = this;
    child->modal = modalFlag;
    firstChild = child;
    return child;
}

CPlaneMessageBox* ShowMessageBox(CGameApp* app, CPlane* plane, int big, int buttonSet, const char* title,
                                 const char* format, ...)
{
    CPlane* host = plane;
    while (host && host->firstChild && host->firstChild->typeId != PLANE_MM_MESSAGEBOX_SMALL &&
           host->firstChild->typeId != PLANE_MM_MESSAGEBOX_BIG)
        host = host->firstChild;
    auto* box = static_cast<CPlaneMessageBox*>(
        CMode::CreatePlane(app, big ? PLANE_MM_MESSAGEBOX_BIG : PLANE_MM_MESSAGEBOX_SMALL));
    if (!box) return nullptr;
    if (host) host->AttachChild(box, 1);

    char text[1020];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    box->LayoutBig(buttonSet, title, text);
    return box;
}
