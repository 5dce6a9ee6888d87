/*
 * Lookups and small builders for the network screens: numbers become texts, a column number
 * becomes a rectangle, and the application is asked for its session and driver data. The services
 * are found by dynamic_cast, so an application without them yields null, which callers must test
 * for.
 */
#include "menu/NetScreenTexts.h"

#include "core/GHashMap.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuText.h"
#include "net/GNetServices.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceServices.h"

namespace {

// Left and right edges of the four columns, across the whole panel: the small menu font needs
// every pixel of it for "Computer Name" and "Connecting Players".
constexpr int kColumnX[5] = {10, 161, 248, 382, 556};

} // namespace

std::string NetStageText(int stage)
{
    static const char* const kStages[] = {"--", "Selecting Game Mode", "Selecting Brakkard", "Connecting Players",
                                          "Selecting Track", "Ready To Go", "Started"};
    // kNetStageStarted has to stay the index of the last text; a higher value would read past the
    // table.
    if (stage < 0 || stage > kNetStageStarted) return "";
    return MenuText("servers plane", kStages[stage]);
}

const char* NetGameModeName(int gameMode)
{
    switch (gameMode) {
    case 0: return "Circuit Race";
    case 1: return "Dizoz Erevi";
    case 2: return "Rudud Adoz Evov";
    default: return "----";
    }
}

GRect NetColumnRect(int column, int top)
{
    // The fifth edge closes the last column, and 2 pixels stay free at the right: column 1 runs
    // from 161 to 246, column 3 from 382 to 554.
    return {kColumnX[column], top, kColumnX[column + 1] - 2, top + 30};
}

GLabel* AddNetLabel(CPlane& plane, const GRect& rect, const std::string& text)
{
    GApp* app = plane.app;
    auto* label = new GLabel(app, rect, text.c_str(), kAlignLeft | kAlignTop);
    label->SetFont(kMenuFontLarge, -1);
    label->SetColor(app->colorYellow);
    plane.AddWidget(label, 0);
    return label;
}

GNetSession* SessionOf(GApp* app)
{
    auto* services = dynamic_cast<GNetServices*>(app);
    return services ? &services->Net() : nullptr;
}

CDriverDatabase* DriversOf(GApp* app)
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? &race->Drivers() : nullptr;
}

const char* NetTruckName(GApp* app, const std::string& key)
{
    const CDriverDatabase* db = DriversOf(app);
    const CCarList* cars = db ? db->Cars() : nullptr;
    // Without a database or car list the loop never starts. The result points into the list's
    // entry.
    for (int i = 0; cars && i < cars->Count(); ++i)
        if (StrEqualNoCase(cars->Get(i)->key.c_str(), key.c_str())) return cars->Get(i)->name.c_str();
    return nullptr;
}
