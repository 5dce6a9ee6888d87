/*
 * Keeps the application objects in a linked list headed by gc->firstApp: construction adds at the
 * front, destruction unlinks.
 */
#include "core/GApp.h"

#include "core/GClass.h"

GApp::GApp() : graphics(this), messageList(-1), dataFiles(this), typedCommands(this)
{
    if (gc) {
        nextApp = gc->firstApp;
        gc->firstApp = this;
    }
}

GApp::~GApp()
{
    if (!gc) return;
    // Walking by the address of each link lets the first object be removed like any other.
    for (GApp** link = &gc->firstApp; *link; link = &(*link)->nextApp) {
        if (*link == this) {
            *link = nextApp;
            break;
        }
    }
}
