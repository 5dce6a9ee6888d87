/*
 * Builds the menu screen that belongs to a type id by searching one table from the top. A row
 * joins the id and its log name to a small function made from the Make or MakeWith template, so a
 * class that serves several screens, such as CPlaneOptionList, appears in several rows with
 * different arguments. A new screen therefore needs its header and a row, with no change to the
 * search. The screen is created with new and no pointer to it is kept here.
 */
#include "menu/CPlaneFactory.h"

#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneLoading.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneDriver.h"
#include "menu/CPlaneIntro.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneNet.h"
#include "menu/CPlaneOptionList.h"
#include "menu/CPlaneServers.h"
#include "menu/CPlaneResults.h"
#include "menu/CPlaneScoreboard.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneSound.h"
#include "menu/CPlaneReadyToGo.h"
#include "menu/CPlaneTrack.h"

namespace {

// A screen of a type id; null for the screens that are not built yet, which the factory then
// treats like an unknown id.
struct PlaneKind {
    int id;
    const char* name;
    // Takes nothing but the application, so whatever else a constructor needs must already be
    // fixed in the function.
    CPlane* (*create)(GApp* app);
};

template <class T>
CPlane* Make(GApp* app) { return new T(app); }
// Arg is a template parameter because the create pointer has no room for a second argument. Each
// value makes a function of its own: CPlaneIntro with 1 serves the intro and with 0 the exit
// screen.
template <class T, int Arg>
CPlane* MakeWith(GApp* app) { return new T(app, Arg); }

// The first row with a matching id wins, so a second row for the same id would never be reached.
const PlaneKind kPlaneKinds[] = {
    {PLANE_MM_INTRO, "PLANE_MM_INTRO", MakeWith<CPlaneIntro, 1>},
    {PLANE_MM_EXIT, "PLANE_MM_EXIT", MakeWith<CPlaneIntro, 0>},
    {PLANE_MM_MAIN_MENU, "PLANE_MM_MAIN_MENU", Make<CPlaneMainMenu>},
    {PLANE_MM_SINGLE_GAME_MODE, "PLANE_MM_SINGLE_GAME_MODE", MakeWith<CPlaneOptionList, PLANE_MM_SINGLE_GAME_MODE>},
    {PLANE_MM_MULTI_MODE, "PLANE_MM_MULTI_MODE", MakeWith<CPlaneOptionList, PLANE_MM_MULTI_MODE>},
    {PLANE_MM_MULTI_SERVER, "PLANE_MM_MULTI_SERVER", Make<CPlaneServers>},
    {PLANE_MM_MULTI_GAME_MODE, "PLANE_MM_MULTI_GAME_MODE", MakeWith<CPlaneOptionList, PLANE_MM_MULTI_GAME_MODE>},
    {PLANE_MM_MULTI_NET, "PLANE_MM_MULTI_NET", Make<CPlaneNet>},
    {PLANE_MM_SCOREBOARD, "PLANE_MM_SCOREBOARD", Make<CPlaneScoreboard>},
    {PLANE_MM_CAR, "PLANE_MM_CAR", Make<CPlaneCar>},
    {PLANE_MM_DRIVER, "PLANE_MM_DRIVER", Make<CPlaneDriver>},
    {PLANE_MM_TRACK, "PLANE_MM_TRACK", Make<CPlaneTrack>},
    {PLANE_MM_READY_TO_GO, "PLANE_MM_READY_TO_GO", Make<CPlaneReadyToGo>},
    {PLANE_MM_OPTIONS, "PLANE_MM_OPTIONS", MakeWith<CPlaneOptionList, PLANE_MM_OPTIONS>},
    {PLANE_MM_LOADING, "PLANE_MM_LOADING", Make<CPlaneLoading>},
    {PLANE_MM_GRAPHICS, "PLANE_MM_GRAPHICS", Make<CPlaneGraphics>},
    {PLANE_MM_SOUND, "PLANE_MM_SOUND", Make<CPlaneSound>},
    {PLANE_MM_CONTROLS, "PLANE_MM_CONTROLS", Make<CPlaneControls>},
    // The boxes stay: every Yes/No question of the menus and the network notices open them.
    {PLANE_MM_MESSAGEBOX_SMALL, "PLANE_MM_MESSAGEBOX_SMALL", MakeWith<CPlaneMessageBox, 0>},
    {PLANE_MM_MESSAGEBOX_BIG, "PLANE_MM_MESSAGEBOX_BIG", MakeWith<CPlaneMessageBox, 1>},
    {PLANE_MM_IG, "PLANE_MM_IG", MakeWith<CPlaneInGame, CPlaneInGame::kFormMenu>},
    {PLANE_MM_MAIN1, "PLANE_MM_MAIN1", MakeWith<CPlaneOptionList, PLANE_MM_MAIN1>},
    {PLANE_MM_IG_END, "PLANE_MM_IG", MakeWith<CPlaneInGame, CPlaneInGame::kFormResults>},
    {PLANE_IG_MM_RESULTS1, "PLANE_IG_MM_RESULTS1", Make<CPlaneResults>},
    {PLANE_MM_IG_SCOREBOARD, "PLANE_MM_IG_SCOREBOARD", MakeWith<CPlaneInGame, CPlaneInGame::kFormScoreboard>},
};

} // namespace

CPlane* CreateMenuPlane(GApp* app, int id, const char** name)
{
    for (const PlaneKind& kind : kPlaneKinds) {
        if (kind.id != id) continue;
        // Leaves before the name is set: on a null result *name still holds what the caller put
        // there, so the caller should give it a value first.
        if (!kind.create) return nullptr;
        if (name) *name = kind.name;
        return kind.create(app);
    }
    return nullptr;
}
