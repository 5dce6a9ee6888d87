#include "menu/CPlaneFactory.h"

#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneDriver.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneLoading.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneNet.h"
#include "menu/CPlaneOptionList.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "menu/CPlaneServers.h"
#include "menu/CPlaneSound.h"
#include "menu/CPlaneTrack.h"

namespace {

struct PlaneKind {
    int id;
    const char* name;
    CPlane* (*create)(GApp* app);
};

template <class T>
CPlane* Make(GApp* app) { return new T(app); }
template <class T, int Arg>
CPlane* MakeWith(GApp* app) { return new T(app, Arg); }

const PlaneKind kPlaneKinds[] = {
    {1, "PLANE_MM_INTRO", MakeWith<CPlaneIntro, 1>},
    {2, "PLANE_MM_EXIT", MakeWith<CPlaneIntro, 0>},
    {3, "PLANE_MM_MAIN_MENU", Make<CPlaneMainMenu>},
    {5, "PLANE_MM_SINGLE_GAME_MODE", MakeWith<CPlaneOptionList, 5>},
    {7, "PLANE_MM_MULTI_MODE", MakeWith<CPlaneOptionList, 7>},
    {8, "PLANE_MM_MULTI_SERVER", Make<CPlaneServers>},
    {9, "PLANE_MM_MULTI_GAME_MODE", MakeWith<CPlaneOptionList, 9>},
    {10, "PLANE_MM_MULTI_NET", Make<CPlaneNet>},
    {11, "PLANE_MM_SCOREBOARD", Make<CPlaneScoreboard>},
    {12, "PLANE_MM_CAR", Make<CPlaneCar>},
    {13, "PLANE_MM_DRIVER", Make<CPlaneDriver>},
    {14, "PLANE_MM_TRACK", Make<CPlaneTrack>},
    {15, "PLANE_MM_READY_TO_GO", Make<CPlaneReadyToGo>},
    {16, "PLANE_MM_OPTIONS", MakeWith<CPlaneOptionList, 16>},
    {18, "PLANE_MM_GRAPHICS", Make<CPlaneGraphics>},
    {19, "PLANE_MM_SOUND", Make<CPlaneSound>},
    {20, "PLANE_MM_CONTROLS", Make<CPlaneControls>},
    {21, "PLANE_MM_LOADING", Make<CPlaneLoading>},
    {PLANE_MM_MESSAGEBOX_SMALL, "PLANE_MM_MESSAGEBOX_SMALL", MakeWith<CPlaneMessageBox, 0>},
    {PLANE_MM_MESSAGEBOX_BIG, "PLANE_MM_MESSAGEBOX_BIG", MakeWith<CPlaneMessageBox, 1>},
    {24, "PLANE_MM_IG", MakeWith<CPlaneInGame, 0>},
    {25, "PLANE_MM_MAIN1", MakeWith<CPlaneOptionList, 25>},
    {26, "PLANE_MM_IG", MakeWith<CPlaneInGame, 1>},
    {27, "PLANE_IG_MM_RESULTS1", Make<CPlaneResults>},
    {28, "PLANE_MM_IG_SCOREBOARD", MakeWith<CPlaneInGame, 2>},
};

} // namespace

CPlane* CreateMenuPlane(GApp* app, int id, const char** name)
{
    for (const PlaneKind& kind : kPlaneKinds) {
        if (kind.id != id) continue;
        if (name) *name = kind.name;
        return kind.create(app);
    }
    return nullptr;
}
