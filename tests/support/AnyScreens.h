#pragma once
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "menu/CPlaneFactory.h"

namespace testsupport {

// Screens of any id, empty, while a test runs (the race opens its in-race menu and race-end
// screen without the menus' pictures); the menus' factory again after it.
class ScreensOfAnyId {
public:
    ScreensOfAnyId()
    {
        CMode::SetPlaneFactory([](GApp* app, int id, const char** name) -> CPlane* {
            *name = "test screen";
            auto* plane = new CPlane(app);
            plane->typeId = id;
            return plane;
        });
    }
    ~ScreensOfAnyId() { CMode::SetPlaneFactory(&CreateMenuPlane); }
    ScreensOfAnyId(const ScreensOfAnyId&) = delete;
    ScreensOfAnyId& operator=(const ScreensOfAnyId&) = delete;
};

} // namespace testsupport
