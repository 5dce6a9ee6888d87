/*
 * Turns a list id into a column of text buttons and answers the keys for that list. The
 * constructor looks up the options that fit the present state of the race, places them and adds
 * two empty description lines. From then on messages drive it: a change of a button's state
 * refreshes the descriptions, while Enter and back are translated into the message of the next
 * screen, posted to the application's queue. The messages of the options themselves are left to
 * other handlers, except the "Back" of the options list, which returns here as a back message.
 */
#include "menu/CPlaneOptionList.h"

#include <string>
#include <vector>

#include "core/GLog.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CRaceServices.h"

namespace {

constexpr int kMenuFont = 120;
constexpr int kOptionPitch = 60;
constexpr int kMouseAreaTrim = 6;   // pixels of the text line above and below that do not react

// An option of a list: it reacts to the pointer only on the middle of its line, so that the
// pointer between two options is over neither.
class COptionButton : public GMenuButton {
public:
    using GMenuButton::GMenuButton;
    int OnPointerMove(int x, int y, int held) override { return GMenuButton::OnPointerMove(x, Inside(y), held); }
    int OnPointerClick(int x, int y, int taken, int pressed) override
    {
        return GMenuButton::OnPointerClick(x, Inside(y), taken, pressed);
    }

private:
    // The point's y when it lies in the mouse area, else one the button never holds.
    int Inside(int y) const
    {
        // With a line from y0 = 100 to y1 = 130 the button reacts from 106 to 123; a pointer at
        // 103 is passed on as 130. The base class still gets the call, so it can notice that the
        // pointer has left.
        const GRect& r = Rect();
        return y >= r.y0 + kMouseAreaTrim && y < r.y1 - kMouseAreaTrim ? y : r.y1;
    }
};

struct OptionDesc {
    int key;   // N of the configuration's optN
    const char* text;
    int message;
};

// The configuration subsection that holds a list's texts. It is null only for ids for which
// OptionsOf gives no options, so no text is ever looked up with a null name.
const char* ListSubsection(int listId)
{
    switch (listId) {
    case PLANE_MM_SINGLE_GAME_MODE: return "single game mode";
    case PLANE_MM_MULTI_MODE: return "multi mode";
    case PLANE_MM_MULTI_GAME_MODE: return "multi game mode";
    case PLANE_MM_OPTIONS: return "options";
    case PLANE_MM_MAIN1: return "in game menu";
    default: return nullptr;
    }
}

bool DuringRace(GApp* app)
{
    return app->liveLevel != nullptr;
}

bool NetworkRace(GApp* app)
{
    // The cast of a null level gives null, so outside a race the answer is false.
    const auto* level = dynamic_cast<const CLevel*>(app->liveLevel);
    return level && level->IsNetworkRace();
}

// Whether the race has ended: the network session's common game state "race over", which the
// race rules set also in a local race.
bool RaceOver(GApp* app)
{
    auto* services = dynamic_cast<GNetServices*>(app);
    return services && services->Net().commonState == GNetSession::kStateOver;
}

// The key selects the texts and is not the position in the list: without "Restart" in a network
// race, "Leave" moves from position 2 to position 1 but keeps key 2 and so its own descriptions.
std::vector<OptionDesc> OptionsOf(int listId, GApp* app)
{
    switch (listId) {
    case PLANE_MM_SINGLE_GAME_MODE:
        return {{0, "Free Run", kMsgFreeRun},
                {1, "Circuit Race", kMsgCircuitRace},
                {2, "Dizoz Erevi", kMsgDizozErevi},
                {3, "Rudud Adoz Evov", kMsgRududAdozEvov}};
    case PLANE_MM_MULTI_MODE:
        return {{0, "Network Game", kMsgNetworkEntry}, {1, "Splitscreen Mode", kMsgSplitScreen}};
    case PLANE_MM_MULTI_GAME_MODE:
        return {{1, "Circuit Race", kMsgMultiCircuitRace},
                {2, "Dizoz Erevi", kMsgMultiDizozErevi},
                {3, "Rudud Adoz Evov", kMsgMultiRududAdozEvov}};
    case PLANE_MM_OPTIONS: {
        std::vector<OptionDesc> options = {{0, "Graphics", kMsgGraphicsTab}, {1, "Sound", kMsgSoundTab},
                                           {2, "Controls", kMsgControlsTab}};
        // "Back" is read under opt2 as well, so it shows the descriptions of "Controls".
        if (DuringRace(app)) options.push_back({2, "Back", kMsgNavBack});
        return options;
    }
    case PLANE_MM_MAIN1: {
        std::vector<OptionDesc> options = {{0, "Config", kMsgInGameConfig}};
        if (!NetworkRace(app)) options.push_back({1, "Restart", kMsgInGameRestart});
        options.push_back({2, "Leave", kMsgInGameLeave});
        options.push_back({4, "Quit", kMsgInGameQuit});
        options.push_back({5, "Back", kMsgInGameBack});
        return options;
    }
    default:
        return {};
    }
}

int SessionKind(GApp* app)
{
    // An application without race services counts as single player.
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? race->Drivers().playType : kSinglePlayer;
}

} // namespace

CPlaneOptionList::CPlaneOptionList(GApp* application, int listId) : CPlane(application), m_listId(listId)
{
    FillOptions();
    const GRect lines[2] = {{50, 443, 750, 473}, {50, 465, 750, 495}};
    for (int i = 0; i < 2; ++i) {
        m_descriptions[i] = new GLabel(app, lines[i], "", kAlignTop);
        m_descriptions[i]->SetFont(kMenuFont, -1);
        m_descriptions[i]->SetColor(app->colorYellow);
        AddWidget(m_descriptions[i], 0);
    }
}

CPlaneOptionList::~CPlaneOptionList() = default;

void CPlaneOptionList::FillOptions()
{
    const char* subsection = ListSubsection(m_listId);
    const std::vector<OptionDesc> options = OptionsOf(m_listId, app);
    // The full count must be known before the first AddOption, which centres the column by it.
    // Counting up along the way would put the first option at 270 and the second at 300, half the
    // pitch apart.
    m_count = static_cast<int>(options.size());
    // A network race goes on under the in-race menu: "Config" and "Back" do not say it waits.
    const bool raceGoesOn = m_listId == PLANE_MM_MAIN1 && NetworkRace(app);
    for (int i = 0; i < m_count; ++i) {
        const OptionDesc& o = options[static_cast<size_t>(i)];
        const bool own = raceGoesOn && (o.key == 0 || o.key == 5);
        AddOption(i, o.message, MenuOptionText(subsection, o.key, o.text).c_str(),
                  MenuNamedOptionText(subsection, o.key, "desc 0").c_str(),
                  MenuNamedOptionText(subsection, o.key, own ? "desc 1 network" : "desc 1").c_str());
    }
}

void CPlaneOptionList::AddOption(int index, int messageId, const char* text, const char* description0,
                                 const char* description1)
{
    // A taken position is refused, not replaced, and the check comes before the button is created,
    // so a refused call leaves nothing behind.
    if (index < 0 || index >= kMaxOptions || m_options[index]) {
        LogWarning("Option list %d: option %d cannot be placed", m_listId, index);
        return;
    }
    // An index past the end lengthens the list; positions skipped on the way stay null, so users
    // of Option() must check for that.
    if (index >= m_count) m_count = index + 1;
    // Four options take 240 of the 600 pixels, so they start at (600 - 240) / 2 = 180 and follow
    // at 240, 300 and 360.
    const int y = (600 - kOptionPitch * m_count) / 2 + kOptionPitch * index;
    auto* button = new COptionButton(app, 1, 400, y, text, messageId, kAlignCentre);
    button->SetDescriptions(description0, description1);
    AddWidget(button, 0);
    m_options[index] = button;
}

// Works from the present state of all buttons, not from the message that reported a change. The
// first button with a non-zero state supplies both lines; with none, both are emptied.
void CPlaneOptionList::ShowDescriptions()
{
    const GMenuButton* over = nullptr;
    for (int i = 0; i < m_count && !over; ++i)
        if (m_options[i] && m_options[i]->GetState() != 0) over = m_options[i];
    for (int line = 0; line < 2; ++line) {
        if (m_descriptions[line]->SetText(over ? over->Description(line).c_str() : "")) m_descriptions[line]->Invalidate();
    }
}

// Enter stands for one fixed choice per list, whatever the pointer is over. In the set-up lists
// m_goOn lets only the first Enter post its message; later ones are still consumed. The options
// list consumes Enter and does nothing.
int CPlaneOptionList::OnEnter()
{
    switch (m_listId) {
    case PLANE_MM_SINGLE_GAME_MODE: if (m_goOn.First()) app->queue.Post(kMsgCircuitRace); return 1;
    case PLANE_MM_MULTI_MODE: if (m_goOn.First()) app->queue.Post(kMsgSplitScreen); return 1;
    case PLANE_MM_MULTI_GAME_MODE: if (m_goOn.First()) app->queue.Post(kMsgMultiCircuitRace); return 1;
    case PLANE_MM_OPTIONS: return 1;
    case PLANE_MM_MAIN1: app->queue.Post(RaceOver(app) ? kMsgInGameRestart : kMsgInGameBack); return 1;
    default: return 0;
    }
}

int CPlaneOptionList::OnBack()
{
    switch (m_listId) {
    case PLANE_MM_MULTI_MODE:
    case PLANE_MM_OPTIONS:
        // During a race the way back leads to the in-race menu, otherwise to the start of the
        // menus.
        app->queue.Post(DuringRace(app) ? kMsgInGameMenu : kMsgSinglePlayerEvent);
        return 1;
    case PLANE_MM_MULTI_GAME_MODE:
        if (SessionKind(app) == kSplitScreen) {
            app->queue.Post(kMsgMultiGameModeStep);
            return 1;
        }
        if (SessionKind(app) == kNetworkPlay) {
            app->queue.Post(kMsgSinglePlayerEvent);
            return 1;
        }
        // A session that is neither split screen nor network is answered like the in-race menu.
        [[fallthrough]];
    case PLANE_MM_MAIN1:
        // Once the race is over there is nothing to return to, so back leaves it.
        app->queue.Post(RaceOver(app) ? kMsgInGameLeave : kMsgInGameBack);
        return 1;
    default:
        return 0;   // the single-player list leaves Esc to the main menu, which asks about leaving
    }
}

int CPlaneOptionList::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case kMsgMenuButtonState:
        ShowDescriptions();
        return 1;
    case kMsgMenuEnter:
        return OnEnter();
    case kMsgMenuBack:
    case kMsgNavBack:
        return OnBack();
    default:
        return 0;
    }
}
