/*
 * Chooses the track, its weather and the race options for a set-up, and holds the rules that
 * decide who may change them. The choice lives in the driver database: ChooseLevel settles on a
 * level when the screen opens, and FillChampions, called for that level and for each arrow step,
 * stores its key and refreshes name, preview, results, opponents and options in a fixed order.
 * CRaceOptionRows shows the stored options and writes a change back if CanChangeRaceOptions allows
 * it. In network play a change also restarts a short timer, after which the set-up is published.
 */
#include "menu/CPlaneTrack.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/GConfig.h"
#include "core/GLog.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GColorRect.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "gfx2d/GRichText.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"
#include "sim/GameParams.h"

namespace {

// The lines of the description and of the notice stand a whole font height apart: a font's height
// is what its letters need, descenders and accents included, and a line drawn closer lays the
// descenders of the one above over its capitals.
constexpr float kTextLineSpacing = 0.0f;

constexpr int kTextFont = 120;
constexpr int kLargeFont = 121;
constexpr int kRowPitch = 22;
constexpr int kPreviewX = 326;
constexpr int kPreviewY = 62;
// The preview number is added to both bases: number 3 is pixmap 1141 in set 1115. Numbers run from
// 0 to kPreviewNumbers - 1.
constexpr int kPreviewSets = 1112;
constexpr int kPreviewPixmaps = 1138;
constexpr int kPreviewNumbers = 16;
constexpr uint32_t kPublishDelayMs = 500;
constexpr char kBullet[] = "\x95";

enum : int {
    kMsgNoLevels = 3411,
    kMsgNoVariants = 3412,
    kMsgTrackPrevious = 3328,
    kMsgTrackNext = 3329,
    kMsgLaps = 3330,
    kMsgDirection = 3331,
    kMsgWeather = 3332,
    kMsgWrecks = 3333,
};

std::vector<std::string> ParamTexts(std::initializer_list<const char*> english)
{
    std::vector<std::string> texts;
    for (const char* e : english) texts.push_back(MenuText("params", e));
    return texts;
}

void SetTexts(GSelector* selector, int x, int y, const std::vector<std::string>& texts)
{
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    selector->SetItems(x, y, static_cast<int>(pointers.size()), pointers.data());
}

// The index a selector can really show for a value: 7 in a selector of three items gives 2. An
// empty selector gives 0, because the inner max keeps the upper limit from falling below the lower
// one.
int Clamped(int value, const GSelector* selector)
{
    return std::clamp(value, 0, std::max(selector->Count() - 1, 0));
}

// The driver ids of the active players.
bool IsActivePlayer(CDriverDatabase& db, int driverId)
{
    for (int slot = 0; slot < db.GetPlayerCount(); ++slot) {
        // A player slot may have no driver; it is passed over.
        const CDriverRecord* d = db.GetPlayerDriver(slot);
        if (d && d->id == driverId) return true;
    }
    return false;
}

} // namespace

// ---- shared rules ----

CDriverDatabase* SetupDrivers(GApp* app)
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? &race->Drivers() : nullptr;
}

// Cancelling before posting restarts the delay, so a run of quick changes, such as stepping
// through tracks, ends in one publish half a second after the last of them. Outside network play
// nothing is posted.
void RearmTrackPublish(GApp* app)
{
    const CDriverDatabase* db = SetupDrivers(app);
    if (!db || db->playType != kNetworkPlay) return;
    app->queue.CancelDelayed(kMsgPublishTrackSetup);
    app->queue.PostDelayed(kMsgPublishTrackSetup, kPublishDelayMs);
}

// An arena suits Rudud Adoz Evov and no other mode; any other level suits the remaining modes,
// free run included.
bool LevelSuitsMode(const CLevelEntry& level, int gameMode)
{
    return (level.crashDash != 0) == (gameMode == kRududAdozEvov);
}

int FindLevelNoCase(const CLevelList& levels, const std::string& key)
{
    for (int i = 0; i < levels.Count(); ++i)
        if (CLevelList::EqualNoCase(levels.Get(i)->key, key)) return i;
    return -1;
}

// Makes the stored variant one that the level has and returns its index. A key the level does not
// know is replaced by that of its first variant. A level without variants gives -1 and leaves the
// key alone.
int FixVariant(const CLevelEntry& level, CDriverDatabase& db)
{
    if (level.variants.Count() == 0) return -1;
    const int found = level.variants.Find(db.variantKey.c_str());
    if (found >= 0) return found;
    db.variantKey = level.variants.Get(0)->key;
    return 0;
}

// Answers 1 in free run, when the parameters allow changes, or when an active player leads this
// level's table for the current mode. An empty table has no leader, so it does not unlock the
// options. The message box is optional because FillChampions asks on each step, where a box would
// be in the way.
int CanChangeRaceOptions(GApp* app, CPlane* plane, int showMessage)
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    if (!race) return 1;
    CDriverDatabase& db = race->Drivers();
    if (db.gameMode == kFreeRun) return 1;
    if (race->Params()[GP_CAN_CHANGE_PARAMS] != 0.0f) return 1;
    // The mode is used as an index into the tables, so a mode without a table must not get past
    // this test.
    if (db.gameMode >= 0 && db.gameMode < kResultTables) {
        if (const CLevelResults* results = db.FindLevelResults()) {
            const ResultEntry& top = results->tables[db.gameMode][0];
            if (top.time > 0.0f && IsActivePlayer(db, top.driverId)) return 1;
        }
    }
    if (showMessage) {
        const std::string title = MenuText("message box", "Error");
        const std::string text = MenuText("track plane", "You have to be the first on scoreboard to change that parameter");
        ShowMessageBox(app, plane, 0, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
    }
    return 0;
}

// ---- option rows ----

CRaceOptionRows::CRaceOptionRows(CPlane* plane, int labelX, int selectorX, int top, int gameMode, int selectorAlign)
    : nextY(top)
{
    GApp* app = plane->app;
    // Adds a label and a selector at nextY and moves nextY down one row, so rows stack in the
    // order of the calls. With a top of 249, a circuit race puts laps at 249, direction at 271 and
    // weather at 293, leaving nextY at 315 for the caller. Options that the mode lacks keep null
    // pointers, which Follow and OnOption test for.
    auto addRow = [&](const char* label, int message, const std::vector<std::string>& texts, GLabel** labelOut) {
        GLabel* l = plane->AddLabel({labelX, nextY, selectorX, nextY + kRowPitch}, MenuText("params", label).c_str(),
                                    kAlignLeft | kAlignTop);
        l->SetFont(kTextFont, -1);
        l->SetColor(app->colorYellow);
        auto* selector = new GSelector(app, 0, 1, selectorAlign | kAlignTop, message, 0);
        SetTexts(selector, selectorX, nextY, texts);
        plane->AddWidget(selector, 0);
        if (labelOut) *labelOut = l;
        nextY += kRowPitch;
        return selector;
    };
    if (gameMode == kCircuitRace) {
        laps = addRow("Laps", kMsgLaps, ParamTexts({"1 lap", "2 laps (Default)", "3 laps"}), nullptr);
        direction = addRow("Direction", kMsgDirection, ParamTexts({"Normal", "Reverse"}), nullptr);
    }
    if (gameMode == kDizozErevi) wrecks = addRow("Wrecks", kMsgWrecks, ParamTexts({"5", "10", "15 (Default)"}), nullptr);
    // Present in every mode but created empty, since its choices depend on the level; SetWeather
    // fills it.
    weather = addRow("Weather", kMsgWeather, {}, &weatherLabel);
}

// Shows the stored options. Values are clamped for display alone; the database is left untouched.
void CRaceOptionRows::Follow(const CDriverDatabase& db)
{
    if (laps) laps->SetIndex(Clamped(db.lapsOption, laps));
    if (direction) direction->SetIndex(Clamped(db.reverse, direction));
    if (wrecks) wrecks->SetIndex(Clamped(db.wrecksOption, wrecks));
    for (GSelector* s : {laps, direction, wrecks})
        if (s) s->Invalidate();
}

void CRaceOptionRows::SetWeather(const CLevelEntry* level, int variant)
{
    std::vector<std::string> names;
    for (int i = 0; level && i < level->variants.Count(); ++i) names.push_back(level->variants.Get(i)->name);
    // Taken in a second pass because names may move its strings while it grows, which would leave
    // earlier pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& n : names) pointers.push_back(n.c_str());
    weather->SetItemTexts(static_cast<int>(pointers.size()), pointers.data());
    // A variant of -1, meaning none was found, shows the first item.
    weather->SetIndex(std::max(variant, 0));
    // With a single weather there is nothing to choose, so the label and the selector both
    // disappear.
    const bool shown = names.size() > 1;
    for (GWidget* w : {static_cast<GWidget*>(weather), static_cast<GWidget*>(weatherLabel)}) {
        if (shown)
            w->Show();
        else
            w->Hide();
        w->Invalidate();
    }
}

// Stores the option the selector now shows. Returns 1 if it was stored, which tells the caller to
// publish it, and 0 if the change was refused or the mode has no such row.
int CRaceOptionRows::OnOption(GApp* app, CPlane* plane, int messageId)
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    GSelector* selector = messageId == kMsgLaps ? laps : messageId == kMsgDirection ? direction : wrecks;
    if (!race || !selector) return 0;
    CDriverDatabase& db = race->Drivers();
    // A reference, so storing a change and undoing it work on the same field whichever option was
    // meant.
    int32_t& stored = messageId == kMsgLaps ? db.lapsOption : messageId == kMsgDirection ? db.reverse : db.wrecksOption;
    if (CanChangeRaceOptions(app, plane, 1)) {
        stored = Clamped(selector->GetIndex(), selector);
        return 1;
    }
    // The selector has already moved when its message arrives, so a refused change has to be set
    // back to the stored value.
    selector->SetIndex(Clamped(stored, selector));
    selector->Invalidate();
    return 0;
}

// ---- the track screen ----

CPlaneTrack::CPlaneTrack(GApp* application) : CPlaneNavBar(application, 4)
{
    CDriverDatabase* db = Drivers();
    // Without a driver database the screen is laid out as for a single player's circuit race.
    const int gameMode = db ? db->gameMode : kCircuitRace;
    const int playType = db ? db->playType : kSinglePlayer;

    m_stepRow = new GTextRow(app, 326, -1, kAlignLeft | kAlignTop);
    if (playType == kSinglePlayer) {
        m_stepRow->SetCount(2);
        // Clicking the earlier step sends the same message as the back button, and OnMessage
        // returns to the truck step.
        m_stepRow->SetItem(0, MenuText("track plane", "Select Brakkard").c_str(), kMsgNavBack);
        m_stepRow->SetItem(1, MenuText("track plane", "Select Track").c_str(), 0);
        m_stepRow->Select(1);
    } else {
        const std::string text = std::string(kBullet) + " " + MenuText("track plane", "Select Track") + " " + kBullet;
        m_stepRow->SetCount(1);
        m_stepRow->SetItem(0, text.c_str(), 0);
        // With a single entry the row serves as a heading, so it takes no input.
        m_stepRow->SetEnabled(0);
    }
    m_stepRow->Layout();
    AddWidget(m_stepRow, 0);

    m_name = AddLabel({37, 30, 303, 110}, "", kAlignLeft | kAlignTop);
    m_name->SetFont(kLargeFont, -1);
    m_name->SetColor(app->colorYellow);

    m_description = new GTextBox(app);
    m_description->SetFont(kTextFont);
    m_description->SetColor(app->colorWhite);
    m_description->SetAlignment(2);
    m_description->SetLineSpacing(kTextLineSpacing);
    m_description->SetRect({37, 91, 301, 186});
    AddWidget(m_description, 0);

    // Free run builds no result labels. FillResults recognises this by the null m_championName.
    if (gameMode != kFreeRun) {
        auto heading = [&](const GRect& r, const char* english) {
            GLabel* l = AddLabel(r, MenuText("track plane", english).c_str(), kAlignLeft | kAlignTop);
            l->SetFont(kTextFont, -1);
            l->SetColor(app->colorYellow);
        };
        heading({37, 203, 226, 225}, "Pos/Track Champion");
        heading({226, 203, 301, 225}, "Time");
        m_championName = AddLabel({37, 225, 226, 255}, "", kAlignLeft | kAlignTop);
        m_championName->SetFont(kTextFont, -1);
        m_championTime = new GTimeDisplay(app, {226, 225, 301, 255}, kAlignLeft | kAlignTop);
        m_championTime->SetFont(kTextFont, -1);
        AddWidget(m_championTime, 0);
        // The player's own line makes sense for exactly one player; otherwise m_playerRank stays
        // null and FillResults stops after the champion.
        if (db && db->GetPlayerCount() == 1) {
            heading({37, 272, 226, 294}, "Pos/Player");
            heading({226, 272, 301, 294}, "Time");
            m_playerRank = AddLabel({37, 294, 226, 324}, "", kAlignLeft | kAlignTop);
            m_playerRank->SetFont(kTextFont, -1);
            m_playerTime = new GTimeDisplay(app, {226, 294, 301, 324}, kAlignLeft | kAlignTop);
            m_playerTime->SetFont(kTextFont, -1);
            AddWidget(m_playerTime, 0);
        }
    }

    m_previewFrame = new GColorRect(app);
    m_previewFrame->SetColor({0, 0, 0});
    AddWidget(m_previewFrame, 0);
    m_preview = new GPicture(app);
    AddWidget(m_preview, 0);

    auto* notice = new GTextBox(app);
    notice->SetFont(kTextFont);
    notice->SetColor(app->colorYellow);
    notice->SetAlignment(2);
    notice->SetLineSpacing(kTextLineSpacing);
    notice->SetText(MenuText("track plane", "Sorry, but this track is not\nvalid for the game mode\nyou have selected.").c_str());
    // Wraps the text so that its alpha can be animated. One keyframe with alpha 0 keeps it
    // invisible until ShowNotice fades it in.
    m_notice = new GKeyframeImage(app, notice);
    m_notice->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
    m_notice->Keyframe(0).alpha = 0.0f;
    AddWidget(m_notice, 1);

    m_trackSelector = new GSelector(app, 1, 0, kAlignCentre | kAlignTop, kMsgTrackPrevious, kMsgTrackNext);
    AddWidget(m_trackSelector, 0);

    // Under the preview: the labels at its left edge, the values ending at its right edge, so
    // that the longest value stays on the panel.
    m_options = std::make_unique<CRaceOptionRows>(this, 326, 566, 249, gameMode, kAlignRight);

    // Comes after the widgets are built, because it fills the selector, options, preview, notice
    // and labels through pointers set above.
    ChooseLevel();
    InvalidateAll();
}

CPlaneTrack::~CPlaneTrack()
{
    // Zero means no set was loaded; set numbers start at kPreviewSets.
    if (m_previewSet) app->graphics.UnloadSet(static_cast<uint32_t>(m_previewSet));
}

const CLevelList* CPlaneTrack::Levels() const
{
    const CDriverDatabase* db = Drivers();
    return db ? db->Levels() : nullptr;
}

// Lists the levels that have at least one variant and picks one of them: the stored level if it
// suits the mode, else the first that suits, else the first listed. The pick is written to the
// database, so a stored level that no longer fits is replaced.
void CPlaneTrack::ChooseLevel()
{
    CDriverDatabase* db = Drivers();
    const CLevelList* levels = Levels();
    std::vector<int> listed;
    for (int i = 0; levels && i < levels->Count(); ++i)
        if (levels->Get(i)->variants.Count() > 0) listed.push_back(i);

    std::vector<std::string> names;
    for (int i : listed) names.push_back(levels->Get(i)->name);
    if (listed.empty()) {
        // The selector gets one placeholder item; m_level is -1, which the other methods take as
        // no track.
        names.push_back(MenuText("track plane", "NONE"));
        m_level = -1;
    }
    std::vector<const char*> pointers;
    for (const std::string& n : names) pointers.push_back(n.c_str());
    // The selector stands centred over the preview.
    m_trackSelector->SetItems(kPreviewX + 120, 32, static_cast<int>(pointers.size()), pointers.data());

    if (listed.empty() || !db) {
        m_level = -1;
        // Posted rather than shown here because the constructor is still running. OnMessage opens
        // the box later, with a text that tells a missing level list from levels without variants.
        app->queue.Post(levels && levels->Count() > 0 ? kMsgNoVariants : kMsgNoLevels);
        if (db) m_options->Follow(*db);
        return;
    }
    int chosen = -1;
    // The stored level is kept only if it also suits the mode, which may have changed since it was
    // chosen.
    for (int i : listed)
        if (CLevelList::EqualNoCase(levels->Get(i)->key, db->levelKey) && LevelSuitsMode(*levels->Get(i), db->gameMode)) {
            chosen = i;
            break;
        }
    for (size_t k = 0; chosen < 0 && k < listed.size(); ++k)
        if (LevelSuitsMode(*levels->Get(listed[k]), db->gameMode)) chosen = listed[k];
    // No listed level suits the mode. One is shown all the same, with the notice over its preview,
    // and OnMessage refuses to go on with it.
    if (chosen < 0) chosen = listed.front();
    m_level = chosen;
    db->levelKey = levels->Get(chosen)->key;
    FixVariant(*levels->Get(chosen), *db);
    // A step of 0 counts as a change, so the weather row is filled for the first time as well.
    FillChampions(0);
}

// Turns a level index into a selector position by counting the listed levels before it. If level 1
// has no variants, level 3 stands at position 2. The test has to match the one in ChooseLevel, or
// the selector would name another track than the one chosen.
void CPlaneTrack::FollowTrackSelector()
{
    const CLevelList* levels = Levels();
    int position = 0;
    for (int i = 0; levels && i < m_level; ++i)
        if (levels->Get(i)->variants.Count() > 0) ++position;
    m_trackSelector->SetIndex(position);
    m_trackSelector->Invalidate();
}

void CPlaneTrack::ShowPreview(int pixId)
{
    // Any number a level gives is brought into the range of the preview sets and pixmaps.
    const int n = std::clamp(pixId, 0, kPreviewNumbers - 1);
    const int set = kPreviewSets + n;
    if (set != m_previewSet) {
        // One preview set is held at a time: the new one first, so a set both name stays loaded.
        if (!app->graphics.InitSet(static_cast<uint32_t>(set))) LogWarning("Track preview set %d cannot be loaded", set);
        else {
            // The old set is released only once the new one is loaded. After a failure
            // m_previewSet keeps its value, so the set in hand is still released later and the
            // next call tries again.
            if (m_previewSet) app->graphics.UnloadSet(static_cast<uint32_t>(m_previewSet));
            m_previewSet = set;
        }
    }
    m_preview->SetPixmap(kPreviewPixmaps + n);
    m_preview->MoveTo(kPreviewX, kPreviewY, 0);
    // Read after the pixmap is set and moved, since the frame and the notice are placed around the
    // picture's final rectangle.
    const GRect& r = m_preview->Rect();
    m_previewFrame->SetRect({r.x0 - 2, r.y0 - 2, r.x1 + 2, r.y1 + 2});
    m_previewFrame->Invalidate();
    m_preview->Invalidate();
    if (auto* text = dynamic_cast<GTextBox*>(m_notice->GetContent())) {
        // Inset by 10 at the sides and 50 at top and bottom. On a picture 80 high the lower edge
        // would land above the upper one, at 30 against 50, so it is held at 50 and the box has no
        // height instead of a negative one.
        text->SetRect({r.x0 + 10, r.y0 + 50, std::max(r.x1 - 10, r.x0 + 10), std::max(r.y1 - 50, r.y0 + 50)});
        m_notice->Invalidate();
    }
}

void CPlaneTrack::ShowNotice(bool suits)
{
    if (suits) {
        // Going back to a single transparent keyframe hides the notice at once.
        m_notice->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
        m_notice->Keyframe(0).alpha = 0.0f;
    } else {
        m_notice->FadeIn(0.5f);
    }
    m_notice->Invalidate();
}

void CPlaneTrack::FillResults()
{
    CDriverDatabase* db = Drivers();
    if (!db || !m_championName) return;
    const CLevelResults* results = db->FindLevelResults();
    // Guards the table lookups below: there must be results for the level and a mode that has a
    // table.
    const bool table = results && db->gameMode >= 0 && db->gameMode < kResultTables;
    const ResultEntry* top = table ? &results->tables[db->gameMode][0] : nullptr;
    const bool champion = top && top->time > 0.0f;
    m_championName->SetText(champion ? top->name.c_str() : "---");
    // The displays are given -1 when there is no time to show.
    m_championTime->SetTime(champion ? top->time : -1.0f);
    m_championName->Invalidate();
    m_championTime->Invalidate();
    // Null unless the set-up has exactly one player, as the constructor decided.
    if (!m_playerRank) return;
    const CDriverRecord* player = db->GetPlayerDriver(0);
    const std::string name = player ? player->name : "";
    int row = -1;
    // Stops at the first row that holds the player's driver id, so the highest placed of several
    // results is the one shown.
    for (int r = 0; table && player && r < kResultRows - 1 && row < 0; ++r) {
        const ResultEntry& e = results->tables[db->gameMode][r];
        if (e.driverId == player->id && e.time >= 0.0f) row = r;
    }
    if (row >= 0) {
        m_playerRank->SetText(MenuFormat("track plane", "%02d. %s", row + 1, name.c_str()).c_str());
        m_playerTime->SetTime(results->tables[db->gameMode][row].time);
    } else {
        m_playerRank->SetText(MenuFormat("track plane", "--. %s", name.c_str()).c_str());
        m_playerTime->SetTime(-1.0f);
    }
    m_playerRank->Invalidate();
    m_playerTime->Invalidate();
}

// Moves to the next usable level in the direction of step, or refreshes the current one when step
// is 0, and brings the whole screen in line with it. The order matters: the level and variant keys
// are stored first, since the opponents, results and option rules that follow work from the
// database.
void CPlaneTrack::FillChampions(int step)
{
    if (m_level < 0) return;
    CDriverDatabase* db = Drivers();
    const CLevelList* levels = Levels();
    if (!db || !levels || m_level >= levels->Count()) return;

    int target = m_level;
    // Skips levels without variants and does not wrap round. If level 1 of three has none, a step
    // of 1 from level 0 lands on 2, and another finds nothing, so target stays at 2.
    for (int i = m_level + step; step != 0 && i >= 0 && i < levels->Count(); i += step)
        if (levels->Get(i)->variants.Count() > 0) {
            target = i;
            break;
        }
    const CLevelEntry& level = *levels->Get(target);
    // At the end of the list nothing has changed, and the chosen weather is kept.
    const bool changed = target != m_level || step == 0;
    m_level = target;
    int variant = level.variants.Find(db->variantKey.c_str());
    if (changed) {
        // Replaces the index found above, which is -1 when the new level lacks the stored weather,
        // so the weather row gets a valid one.
        variant = FixVariant(level, *db);
        db->levelKey = level.key;
        m_options->SetWeather(&level, variant);
    }
    // The arrow may have moved the selector although the level stayed, so its position is set from
    // m_level again.
    FollowTrackSelector();
    ShowNotice(LevelSuitsMode(level, db->gameMode));

    m_name->SetText(level.name.c_str());
    m_name->Invalidate();
    m_description->SetText(level.desc.c_str());
    m_description->Invalidate();
    const LevelVariant* v = level.variants.Get(std::max(variant, 0));
    ShowPreview(v ? v->pixId : 0);
    app->queue.Post(kMsgRedraw);

    // The opponents come from the program's shared stream, once for the set-up (again only when
    // the level, the mode, the players or their trucks changed), and the race keeps them.
    uint32_t* shared = db->SharedRandom();
    // Stands in when the database has no shared stream.
    uint32_t own = 1;
    db->PickOpponentsForSetUp(shared ? shared : &own);

    if (db->gameMode != kFreeRun) FillResults();
    // The right to change options depends on the track's own table, so options set on one track
    // may not be allowed on the next. They then return to the defaults: normal direction, "15
    // (Default)" wrecks and "2 laps (Default)". This comes before Follow so that the rows show the
    // values stored here.
    if (!CanChangeOptions(0)) {
        db->reverse = 0;
        db->wrecksOption = 2;
        db->lapsOption = 1;
    }
    m_options->Follow(*db);
    RearmTrackPublish(app);
}

// Stores the chosen weather and changes the preview. The level, its results and the opponents stay
// as they are.
void CPlaneTrack::ChangeWeather()
{
    CDriverDatabase* db = Drivers();
    const CLevelList* levels = Levels();
    if (!db || !levels || levels->Count() == 0) return;
    int index = FindLevelNoCase(*levels, db->levelKey);
    if (index < 0) index = 0;
    const CLevelEntry& level = *levels->Get(index);
    if (level.variants.Count() == 0) return;
    // The level has at least one variant at this point, so the limits of the clamp are in order.
    const int v = std::clamp(m_options->weather->GetIndex(), 0, level.variants.Count() - 1);
    db->variantKey = level.variants.Get(v)->key;
    ShowPreview(level.variants.Get(v)->pixId);
    RearmTrackPublish(app);
}

int CPlaneTrack::CanChangeOptions(int showMessage)
{
    return CanChangeRaceOptions(app, this, showMessage);
}

void CPlaneTrack::ShowError(const char* screen, const char* english, int okMessage)
{
    const std::string title = MenuText("message box", "Error");
    const std::string text = MenuText(screen, english);
    CPlaneMessageBox* box = ShowMessageBox(app, this, 0, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
    // A non-zero okMessage is set as the box's answer, which lets the errors about missing tracks
    // lead off the screen.
    if (box && okMessage) box->SetAnswer(0, okMessage, 0);
}

int CPlaneTrack::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = Drivers();
    const int playType = db ? db->playType : kSinglePlayer;
    switch (message.id) {
    case kMsgTrackPrevious:
        FillChampions(-1);
        return 1;
    case kMsgTrackNext:
        FillChampions(1);
        return 1;
    case kMsgLaps:
    case kMsgDirection:
    case kMsgWrecks:
        // A refused change leaves the set-up as it was, so there is nothing to publish.
        if (m_options->OnOption(app, this, message.id)) RearmTrackPublish(app);
        return 1;
    case kMsgWeather:
        ChangeWeather();
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        // In network play Back is consumed here without leaving the step.
        if (playType != kNetworkPlay) app->queue.Post(kMsgCarStep);
        return 1;
    case kMsgMenuEnter:
    case kMsgContinueArrow: {
        const CLevelList* levels = Levels();
        // Covers the state without a usable track, where m_level is -1.
        if (m_level < 0 || !levels || m_level >= levels->Count()) {
            ShowError("drivers plane", "There are none tracks available!", 0);
            return 1;
        }
        // The arrows may stop on a track that does not suit the mode, so the check is made when
        // the player goes on.
        if (!LevelSuitsMode(*levels->Get(m_level), db ? db->gameMode : kCircuitRace)) {
            ShowError("drivers plane", "This track is not\nvalid for the game mode\nyou have selected!", 0);
            return 1;
        }
        auto* services = dynamic_cast<GNetServices*>(app);
        const bool server = services && services->Net().mode == GNetSession::kModeServer;
        // In network play only the server moves the set-up forward. First() is evaluated last, so
        // a client's key press does not reach it.
        if ((playType != kNetworkPlay || server) && m_goOn.First()) app->queue.Post(kMsgReadyStep);
        return 1;
    }
    case kMsgNoLevels:
        // OK in this box sends kMsgNavBack, as there is nothing to do on the screen without a
        // track.
        ShowError("drivers plane", "There are none tracks available!", kMsgNavBack);
        return 1;
    case kMsgNoVariants:
        ShowError("drivers plane", "There are none track varinats (weathers) available! See WARNING file!!!", kMsgNavBack);
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
