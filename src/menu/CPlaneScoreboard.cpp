/*
 * Pages through the stored results of one track in one game mode, ten rows at a time. The
 * constructor builds either fixed headings (a level is live) or a track selector and a mode row,
 * then calls FillRanks. Track, mode and page arrows work alike: OnMessage writes the new choice
 * into the driver database and calls FillRanks, which clamps that choice and redraws the rows from
 * it. m_listed ties the two together, turning a selector position into a result entry, so it is
 * rebuilt in the same pass as the selector's texts.
 */
#include "menu/CPlaneScoreboard.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/GHashMap.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"

namespace {

constexpr int kPanelKind = 1;
constexpr int kTimeFont = 120;
constexpr int kHeadY = 39;
constexpr int kFirstRowY = 61;
constexpr int kRowPitch = 22;
// With kRows rows a page, table rows 0 to 9 stand on page 0 and 10 to 19 on page 1.
constexpr int kPages = 2;

constexpr int kMsgTrackLeft = 3344;
constexpr int kMsgTrackRight = 3345;
// The mode items post consecutive ids, and OnMessage subtracts this one to get the mode: 3347
// gives 1, 3348 gives 2.
constexpr int kMsgModeCircuit = 3346;
constexpr int kMsgModeRududAdozEvov = 3348;
constexpr int kMsgPrevPage = 3349;
constexpr int kMsgNextPage = 3350;

// The index is the mode number, the table number in a level's results and the offset from
// kMsgModeCircuit, so the order cannot change on its own.
const char* const kModeNames[kResultTables] = {"Circuit Race", "Dizoz Erevi", "Rudud Adoz Evov"};

// A line of the table in the small menu font; white unless the caller colours it.
GLabel* Label(CPlane* plane, const GRect& r, const char* text, int align)
{
    GLabel* label = plane->AddLabel(r, text, align);
    label->SetFont(kTimeFont, -1);
    label->SetColor({255, 255, 255});
    return label;
}

// A level suits a mode when it is an arena exactly when the mode is Rudud Adoz Evov.
bool Suits(const CLevelEntry& level, int mode)
{
    return (level.crashDash != 0) == (mode == kRududAdozEvov);
}

// Finds the level a result entry belongs to by its key, ignoring case. Returns null when there is
// no level list or the level is no longer in it; FillRanks then leaves the entry out.
const CLevelEntry* KnownLevel(const CLevelList* levels, const std::string& key)
{
    for (int i = 0; levels && i < levels->Count(); ++i)
        if (StrEqualNoCase(levels->Get(i)->key.c_str(), key.c_str())) return levels->Get(i);
    return nullptr;
}

} // namespace

CPlaneScoreboard::CPlaneScoreboard(GApp* application)
    : CPlaneNavBar(application, kPanelKind), m_inRace(application->liveLevel != nullptr)
{
    // One of the two sets of widgets is built and the pointers of the other stay null. FillRanks
    // tests those pointers, not m_inRace, to know what to fill.
    if (m_inRace) {
        m_heading = AddLabel({200, 0, 400, 30}, "", kAlignCentre | kAlignTop);
        m_modeName = AddLabel({200, 320, 400, 350}, "", kAlignCentre | kAlignTop);
        m_results = new GMenuButton(app, 0, 43, 321, MenuText("misc", "<<< Race Results").c_str(), kMsgRaceResults,
                                    kAlignLeft | kAlignTop);
        AddWidget(m_results, 0);
        ContinueButton()->Show();
    } else {
        m_tracks = new GSelector(app, 1, 0, kAlignCentre | kAlignTop, kMsgTrackLeft, kMsgTrackRight);
        // Starts without items; FillRanks supplies the texts once it knows which tracks suit the
        // mode.
        m_tracks->SetItems(300, 0, 0, nullptr);
        AddWidget(m_tracks, 0);
        m_modes = new GTextRow(app, 300, 320, kAlignCentre);
        m_modes->SetCount(kResultTables);
        for (int m = 0; m < kResultTables; ++m)
            m_modes->SetItem(m, MenuText("gamemodes", kModeNames[m]).c_str(), kMsgModeCircuit + m);
        m_modes->Layout();
        AddWidget(m_modes, 0);
    }
    m_prev = new GMenuButton(app, 0, 36, 294, MenuText("scoreboard plane", "<< prev").c_str(), kMsgPrevPage,
                             kAlignLeft | kAlignTop);
    m_next = new GMenuButton(app, 0, 566, 294, MenuText("scoreboard plane", ">> next").c_str(), kMsgNextPage,
                             kAlignRight | kAlignTop);
    AddWidget(m_prev, 0);
    AddWidget(m_next, 0);

    Label(this, {36, kHeadY, 206, kHeadY + 22}, MenuText("scoreboard plane", "Position/Driver").c_str(), kAlignLeft | kAlignTop)
        ->SetColor(app->colorYellow);
    m_wrecksHead = Label(this, {210, kHeadY, 276, kHeadY + 22}, MenuText("scoreboard plane", "Wrecks").c_str(),
                         kAlignLeft | kAlignTop);
    m_wrecksHead->SetColor(app->colorYellow);
    Label(this, {280, kHeadY, 426, kHeadY + 22}, MenuText("scoreboard plane", "Time").c_str(), kAlignLeft | kAlignTop)
        ->SetColor(app->colorYellow);
    Label(this, {430, kHeadY, 580, kHeadY + 22}, MenuText("scoreboard plane", "Ranking").c_str(), kAlignLeft | kAlignTop)
        ->SetColor(app->colorYellow);

    for (int k = 0; k < kRows; ++k) {
        const int y = kFirstRowY + kRowPitch * k;
        Row& row = m_rows[k];
        row.position = Label(this, {36, y, 70, y + kRowPitch}, "", kAlignLeft | kAlignTop);
        row.name = Label(this, {72, y, 206, y + kRowPitch}, "", kAlignLeft | kAlignTop);
        row.wrecks = Label(this, {210, y, 276, y + kRowPitch}, "", kAlignLeft | kAlignTop);
        row.time = new GTimeDisplay(app, {280, y, 426, y + kRowPitch}, kAlignLeft | kAlignTop);
        row.time->SetFont(kTimeFont, -1);
        // Hidden until FillRanks finds a time above zero for the row.
        row.time->Hide();
        AddWidget(row.time, 0);
        row.rank = Label(this, {430, y, 580, y + kRowPitch}, "", kAlignLeft | kAlignTop);
        row.rank->SetColor(app->colorYellow);
    }
    // Comes last because FillRanks writes to the rows, the wrecks heading and the page buttons
    // without testing them for null.
    FillRanks();
    InvalidateAll();
}

CPlaneScoreboard::~CPlaneScoreboard() = default;

// Returns null when the application does not offer the race services; callers then leave the
// screen as it is.
CDriverDatabase* CPlaneScoreboard::Drivers() const
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? &race->Drivers() : nullptr;
}

void CPlaneScoreboard::FillRanks()
{
    CDriverDatabase* db = Drivers();
    if (!db) return;
    // Stored choices come from the driver file: out of range they name the nearest one.
    db->scoreboardMode = std::clamp(db->scoreboardMode, 0, kResultTables - 1);
    db->topTenMissed = std::clamp(db->topTenMissed, 0, kPages - 1);
    const int entries = db->LevelResultsCount();
    // With no entries the upper limit would be -1, below the lower one, which std::clamp does not
    // allow; the inner max keeps it at 0.
    db->scoreboardLevel = std::clamp(db->scoreboardLevel, 0, std::max(0, entries - 1));
    const int mode = db->scoreboardMode;
    const CLevelList* levels = db->Levels();

    m_listed.clear();
    m_names.clear();
    std::vector<std::string>& names = m_names;
    int firstKnown = -1, selection = -1;
    // Entry numbers and selector positions differ as soon as an entry is skipped. If entry 0 does
    // not suit the mode, entry 1 has no known level and entries 2 and 3 suit, m_listed is {2, 3},
    // and a stored level of 3 gives selection 1.
    for (int i = 0; i < entries; ++i) {
        const CLevelEntry* level = KnownLevel(levels, db->GetLevelResults(i)->levelKey);
        if (!level) continue;
        // Noted before the mode is tested, so there is something to fall back on when no track
        // suits the mode.
        if (firstKnown < 0) firstKnown = i;
        if (!Suits(*level, mode)) continue;
        if (i == db->scoreboardLevel) selection = static_cast<int>(m_listed.size());
        m_listed.push_back(i);
        names.push_back(level->name);
    }
    if (firstKnown < 0) return;   // nothing to show: the rows stay as they are
    if (selection < 0) {
        // The first listed track takes the place of one that does not suit the mode, so the rows
        // always show the track the selector names; without any, the first known entry.
        db->scoreboardLevel = m_listed.empty() ? firstKnown : m_listed.front();
        selection = 0;
    }

    // scoreboardLevel now names an entry the loop has seen, so the lookup is within range.
    const CLevelResults* results = db->GetLevelResults(db->scoreboardLevel);
    const std::string modeName = MenuText("gamemodes", kModeNames[mode]);
    if (m_tracks) {
        // The pointers refer to strings in m_names, a member, which is not touched again until the
        // next fill.
        std::vector<const char*> texts;
        for (const std::string& n : names) texts.push_back(n.c_str());
        m_tracks->SetItemTexts(static_cast<int>(texts.size()), texts.data());
        m_tracks->SetIndex(selection);
        m_tracks->Invalidate();
    }
    if (m_modes) {
        m_modes->Select(mode);
        m_modes->Invalidate();
    }
    if (m_heading) {
        const CLevelEntry* level = KnownLevel(levels, results->levelKey);
        m_heading->SetText(MenuFormat("scoreboard plane", "%s", level ? level->name.c_str() : "").c_str());
        m_modeName->SetText(modeName.c_str());
    }
    m_wrecksHead->SetVisible(mode == kDizozErevi);

    const int page = db->topTenMissed;
    int ranked = 0;
    for (int k = 0; k < kRows; ++k) {
        const int r = k + kRows * page;
        const ResultEntry& e = results->tables[mode][r];
        Row& row = m_rows[k];
        char text[32];
        std::snprintf(text, sizeof text, "%02d.", r + 1);
        row.position->SetText(text);
        row.name->SetText(e.name.c_str());
        row.time->SetTime(e.time);
        row.time->SetVisible(e.time > 0.0f);
        // A time of zero or less marks an unused table row: its time is hidden and its wrecks read
        // "---". The score is stored as a real and shown without its fraction.
        if (e.time > 0.0f)
            std::snprintf(text, sizeof text, "%d", static_cast<int>(e.score));
        else
            std::snprintf(text, sizeof text, "---");
        row.wrecks->SetText(text);
        row.wrecks->SetVisible(mode == kDizozErevi);
        std::string rank;
        // Titles go to the first five used rows of the first page, as the texts "Rank1" to
        // "Rank5". The count moves on used rows alone, so an empty row takes no title.
        if (page == 0 && e.time > 0.0f && ranked < 5) {
            ++ranked;
            rank = MenuNamedText("scoreboard plane", ("Rank" + std::to_string(ranked)).c_str());
        }
        row.rank->SetText(rank.c_str());
    }
    // With two pages, exactly one of the buttons is visible at a time.
    m_prev->SetVisible(page == 1);
    m_next->SetVisible(page == 0);
    InvalidateAll();
}

void CPlaneScoreboard::SelectListedByIndex()
{
    CDriverDatabase* db = Drivers();
    if (!db || !m_tracks) return;
    // By the selector's index: two tracks of one name are two entries, both within the arrows' reach.
    const int shown = m_tracks->GetIndex();
    // Also covers an empty list, where no index is below the size; the stored track then stays as
    // it was.
    if (shown < 0 || shown >= static_cast<int>(m_listed.size())) return;
    db->scoreboardLevel = m_listed[static_cast<size_t>(shown)];
}

int CPlaneScoreboard::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = Drivers();
    switch (message.id) {
    case kMsgTrackLeft:
    case kMsgTrackRight:
        // Must run before FillRanks, which rebuilds m_listed and sets the selector from the stored
        // track. The other way round, the player's step would be overwritten before it was read.
        SelectListedByIndex();
        FillRanks();
        return 1;
    case kMsgModeCircuit:
    case kMsgModeCircuit + 1:
    case kMsgModeRududAdozEvov:
        // Choosing the mode already shown does nothing. After a real change the stored track may
        // no longer suit, and FillRanks then moves to the first listed one.
        if (db && db->scoreboardMode != message.id - kMsgModeCircuit) {
            db->scoreboardMode = message.id - kMsgModeCircuit;
            FillRanks();
        }
        return 1;
    case kMsgPrevPage:
    case kMsgNextPage: {
        if (!db) return 1;
        // Clamping makes a step past either end give the current page, which the next test then
        // ignores.
        const int page = std::clamp(db->topTenMissed + (message.id == kMsgNextPage ? 1 : -1), 0, kPages - 1);
        if (page != db->topTenMissed) {
            db->topTenMissed = page;
            FillRanks();
        }
        return 1;
    }
    case kMsgMenuBack:
        app->queue.Post(m_inRace ? kMsgTryAgain : kMsgSinglePlayerEvent);
        return 1;
    case kMsgMenuEnter:
    case kMsgNavContinue:
        // After a race this goes on to the same question as Back. In the menu there is nothing to
        // continue to, so the message is consumed without effect.
        if (m_inRace) app->queue.Post(kMsgTryAgain);
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
