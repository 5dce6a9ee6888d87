#include "menu/CPlaneResults.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/GHashMap.h"
#include "core/GLog.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"
#include "race/CRaceSetup.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

namespace {

constexpr int kPanelKind = 0;
constexpr int kLargeFont = 121;
constexpr int kTimeFont = 120;
constexpr int kHeadY = 159;
constexpr int kRowPitch = 22;
constexpr int kRowsAtFullPitch = 6;   // the sixth row still ends above the buttons
constexpr int kRowsBottom = 319;      // the buttons' top
constexpr int kFactTop = 68;
constexpr int kFactsPerColumn = 3;
constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kMsgResultsContinue = 3293;

const char* ModeName(int mode)
{
    switch (mode) {
    case kCircuitRace: return "Circuit Race";
    case kDizozErevi: return "Dizoz Erevi";
    case kRududAdozEvov: return "Rudud Adoz Evov";
    default: return "Free Run";
    }
}

template <class List>
auto* FindNoCase(List& list, const std::string& key)
{
    for (int i = 0; i < list.Count(); ++i)
        if (StrEqualNoCase(list.Get(i)->key.c_str(), key.c_str())) return list.Get(i);
    return decltype(list.Get(0))(nullptr);
}

// Where a truck stands before any comparison: finished, then the rest, then those whose computer
// left the race.
int Standing(const CCar& car)
{
    if (car.raceState == kRaceFinished) return 0;
    return car.raceState == CCar::kLeft ? 2 : 1;
}

// A finished truck as a row of the scoreboard's table for the mode.
ResultEntry AsResult(const CCar& car, bool byWrecks)
{
    return ResultEntry{car.driverName, car.driverId, 0, car.raceTime, byWrecks ? static_cast<int32_t>(car.wrecksTaken) : 0};
}

// A line of the facts or the table in the small menu font, white unless coloured after.
GLabel* Line(CPlane* plane, const GRect& r, const char* text)
{
    GLabel* label = plane->AddLabel(r, text, kAlignLeft | kAlignTop);
    label->SetFont(kTimeFont, -1);
    label->SetColor({255, 255, 255});
    return label;
}

// The race's trucks in the order they joined the simulation world: the players first, then the
// computer opponents (in a network race every computer's players, in the session's order).
std::vector<CCar*> JoinedTrucks(CRaceServices* race)
{
    std::vector<CCar*> trucks;
    if (!race) return trucks;
    for (CControl* control : race->Bodies().Cars())
        if (auto* car = dynamic_cast<CCar*>(control)) trucks.push_back(car);
    return trucks;
}

} // namespace

std::vector<CCar*> CPlaneResults::Rank(const std::vector<CCar*>& cars, bool byWrecks)
{
    std::vector<CCar*> ranked;
    for (CCar* car : cars)
        if (car) ranked.push_back(car);
    const auto order = byWrecks ? CompareResultByScore : CompareResultByTime;
    std::stable_sort(ranked.begin(), ranked.end(), [&](const CCar* a, const CCar* b) {
        const int sa = Standing(*a), sb = Standing(*b);
        if (sa != sb) return sa < sb;
        return sa == 0 && order(AsResult(*a, byWrecks), AsResult(*b, byWrecks)) < 0;
    });
    return ranked;
}

CPlaneResults::CPlaneResults(GApp* application) : CPlaneNavBar(application, kPanelKind)
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    CDriverDatabase* db = race ? &race->Drivers() : nullptr;
    const int mode = db ? db->gameMode : kCircuitRace;
    const bool byWrecks = mode == kDizozErevi;
    const std::vector<CCar*> trucks = JoinedTrucks(race);

    GLabel* heading = AddLabel({35, 25, 563, 100}, MenuText("results plane", "Race Results").c_str(), kAlignCentre | kAlignTop);
    heading->SetFont(kLargeFont, -1);
    heading->SetColor(app->colorYellow);
    Line(this, {36, kHeadY, 396, kHeadY + kRowPitch}, MenuText("results plane", "Position/Driver").c_str())
        ->SetColor(app->colorYellow);
    Line(this, {400, kHeadY, 580, kHeadY + kRowPitch}, MenuText("results plane", byWrecks ? "Wrecks" : "Time").c_str())
        ->SetColor(app->colorYellow);

    if (db) {
        const CLevelList* levels = db->Levels();
        const CLevelEntry* level = nullptr;
        if (levels) {
            level = FindNoCase(*levels, db->levelKey);
            if (!level) level = levels->Get(0);
        }
        AddFact("Track:", level ? level->name.c_str() : "");
        const LevelVariant* variant = level ? FindNoCase(level->variants, db->variantKey) : nullptr;
        if (level && level->variants.Count() > 1 && variant) AddFact("Weather:", variant->name.c_str());
        AddFact("Game Mode:", MenuText("gamemodes", ModeName(mode)).c_str());
        if (mode == kCircuitRace || mode == kRududAdozEvov) {
            // The duel is one lap in its normal direction whatever the options say: the facts
            // tell the race that was run.
            const bool duel = mode == kRududAdozEvov;
            static const char* const kLaps[] = {"1 lap", "2 laps (Default)", "3 laps"};
            AddFact("Laps:", MenuText("params", kLaps[duel ? 0 : std::clamp(db->lapsOption, 0, 2)]).c_str());
            AddFact("Direction:", MenuText("params", db->reverse && !duel ? "Reverse" : "Normal").c_str());
        } else if (mode == kDizozErevi) {
            static const char* const kWrecks[] = {"5", "10", "15 (Default)"};
            const int option = std::clamp(db->wrecksOption, 0, 2);
            // What the race placed: a level with fewer wrecks than the option asks for places them
            // all, and the results give that number rather than the option's.
            std::string total = MenuText("params", kWrecks[option]);
            const int placed = static_cast<int>(race->Checkpoints().active[GCheckpointGroups::kWrecks].size());
            if (placed != CRaceSetup::kWrecksByOption[option]) total = std::to_string(placed);
            AddFact("Total wrecks:", total.c_str());
            // The game time is the first truck's; a race without trucks has none to show.
            if (!trucks.empty()) {
                Fact& f = AddFact("Game time:", nullptr);
                f.time->SetTime(trucks.front()->raceTime);
            }
        }
        m_standard = db->CountsForScoreboard();
    }

    m_ranking = Rank(trucks, byWrecks);
    LogRanking(byWrecks);
    // Up to six rows at the panel's own pitch; more (a network race of seven or eight) close up
    // above the buttons.
    const int count = static_cast<int>(m_ranking.size());
    const int pitch = count <= kRowsAtFullPitch ? kRowPitch : (kRowsBottom - kHeadY - kRowPitch) / count;
    for (size_t i = 0; i < m_ranking.size(); ++i) {
        const CCar& car = *m_ranking[i];
        const int y = kHeadY + kRowPitch + pitch * static_cast<int>(i);
        Row row = {};
        char text[32];
        std::snprintf(text, sizeof text, "%d.", static_cast<int>(i + 1));
        row.place = Line(this, {36, y, 68, y + pitch}, text);
        row.name = Line(this, {70, y, 396, y + pitch}, car.driverName.c_str());
        if (car.raceState == CCar::kLeft) {
            // No time and no score: its computer left before the race was over.
            row.score = Line(this, {400, y, 580, y + pitch}, MenuText("results plane", "Left").c_str());
        } else if (byWrecks) {
            // A wrecked truck took no place on the scoreboard, whatever it had collected.
            if (car.raceState == kRaceWrecked || car.damage.GetDamage() >= 1.0f)
                std::snprintf(text, sizeof text, "-");
            else
                std::snprintf(text, sizeof text, "%d", static_cast<int>(car.wrecksTaken));
            row.score = Line(this, {400, y, 580, y + pitch}, text);
        } else {
            row.time = new GTimeDisplay(app, {400, y, 580, y + pitch}, kAlignLeft | kAlignTop);
            row.time->SetFont(kTimeFont, -1);
            row.time->SetTime(car.raceTime);
            // A wrecked truck has no time, nor has one still racing when the results were
            // recorded: its player's race was ended before it finished.
            if (car.raceState == kRaceWrecked || car.raceState == kRaceRacing) row.time->Hide();
            AddWidget(row.time, 0);
        }
        m_rows.push_back(row);
    }

    if (m_standard) {
        m_scoreboard = new GMenuButton(app, 0, 526, 321, MenuText("misc", "Scoreboard >>>").c_str(), kMsgNavContinue,
                                       kAlignRight | kAlignTop);
        AddWidget(m_scoreboard, 0);
    } else {
        ContinueButton()->Show();
    }
    InvalidateAll();
}

CPlaneResults::~CPlaneResults() = default;

void CPlaneResults::LogRanking(bool byWrecks) const
{
    // As the rows show it: place, driver, and the wrecks or the time (none for a wrecked truck,
    // nor for one that had not finished).
    std::string line = "Race results:";
    for (size_t i = 0; i < m_ranking.size(); ++i) {
        const CCar& car = *m_ranking[i];
        char entry[160];
        if (car.raceState == CCar::kLeft) {
            std::snprintf(entry, sizeof entry, "%s %d. %s, left", i ? ";" : "", static_cast<int>(i + 1),
                          car.driverName.c_str());
        } else if (byWrecks && (car.raceState == kRaceWrecked || car.damage.GetDamage() >= 1.0f)) {
            std::snprintf(entry, sizeof entry, "%s %d. %s, wrecked", i ? ";" : "", static_cast<int>(i + 1),
                          car.driverName.c_str());
        } else if (byWrecks) {
            std::snprintf(entry, sizeof entry, "%s %d. %s, %d wrecks", i ? ";" : "", static_cast<int>(i + 1),
                          car.driverName.c_str(), static_cast<int>(car.wrecksTaken));
        } else {
            char t[6];
            GTimeDisplay::FormatTime(car.raceTime, t);
            if (car.raceState == kRaceWrecked || car.raceState == kRaceRacing)
                std::snprintf(entry, sizeof entry, "%s %d. %s, %s", i ? ";" : "", static_cast<int>(i + 1),
                              car.driverName.c_str(), car.raceState == kRaceWrecked ? "wrecked" : "not finished");
            else
                std::snprintf(entry, sizeof entry, "%s %d. %s, %c%c'%c%c\"%c%c", i ? ";" : "", static_cast<int>(i + 1),
                              car.driverName.c_str(), t[0], t[1], t[2], t[3], t[4], t[5]);
        }
        line += entry;
    }
    LogRaport("%s", line.c_str());
}

CPlaneResults::Fact& CPlaneResults::AddFact(const char* label, const char* value)
{
    const int n = static_cast<int>(m_facts.size());
    const int x = n < kFactsPerColumn ? 36 : 310;
    const int y = kFactTop + kRowPitch * (n % kFactsPerColumn);
    Fact f = {};
    f.label = Line(this, {x, y, x + 118, y + kRowPitch}, MenuText("results plane", label).c_str());
    f.label->SetColor(app->colorYellow);
    if (value) {
        f.value = Line(this, {x + 120, y, x + 270, y + kRowPitch}, value);
    } else {
        f.time = new GTimeDisplay(app, {x + 120, y, x + 270, y + kRowPitch}, kAlignLeft | kAlignTop);
        f.time->SetFont(kTimeFont, -1);
        AddWidget(f.time, 0);
    }
    m_facts.push_back(f);
    return m_facts.back();
}

int CPlaneResults::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case kMsgMenuBack:
    case kMsgKeyDown:
    case kMsgChar:
    case kMsgResultsContinue:
    case kMsgNavContinue:
        app->queue.Post(m_standard ? kMsgScoreboardItem : kMsgTryAgain);
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
