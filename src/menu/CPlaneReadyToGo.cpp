/*
 * Lays out the race's selectors on the left, a summary on the right and a table of drivers below,
 * stores each change and starts the race. The driver database is the shared state: the constructor
 * fills the widgets from it, OnMessage writes the chosen values back, and CheckControls reads it
 * rather than the selectors. The constructor's order matters, because the summary's left edge is
 * measured from the selectors and BuildTable sets the camera and orientation selectors made before
 * it. Continue runs CheckControls and then Start, where the play type picks a local, server or
 * client race.
 */
#include "menu/CPlaneReadyToGo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GraphicServer.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "menu/CPlaneTrack.h"
#include "menu/NetScreenTexts.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"

namespace {

constexpr int kTextFont = 120;
constexpr int kLargeFont = 121;
constexpr int kRowPitch = 22;
constexpr int kTableTop = 200;
constexpr int kLabelX = 20;     // the option rows' labels
constexpr int kLabelGap = 10;
constexpr int kOptionX = 120;   // the option selectors, right of their labels: at least this far in
constexpr int kSummaryX = 306;  // the summary (level, mode, result to beat): at least this far in
constexpr int kSummaryRight = 596;
// A summary line's value follows its label ("Game Mode >>>", "Wrecks >>>") by this much.
constexpr int kValueGap = 8;
constexpr int kValueX = 440;    // the result to beat's values: at least this far in
// The heading's rectangle holds a line of the large font; the level's name stands below it, as the
// summary's column reaches under the heading's right end.
constexpr GRect kHeadingRect = {156, -4, 445, 28};
constexpr int kColumns[] = {30, 70, 240, 420, 590};   // rank, driver, truck, controls, right edge
// Control sets are numbered 0 to 4 in the order of the selector's texts in BuildTable: two
// keyboards, the wheel, two gamepads. Sets from 2 up need a device and go through CheckDevice.
constexpr int kControlSets = 5;
constexpr int kKeyboard1 = 0, kKeyboard2 = 1;
constexpr char kBullet[] = "\x95";

// OnMessage finds the player's slot by subtracting kMsgControls1 from the id, so the two control
// ids must stay consecutive.
enum : int {
    kMsgWeather = 3332,
    kMsgCamera = 3334,
    kMsgOrientation = 3335,
    kMsgControls1 = 3336,
    kMsgControls2 = 3337,
};

// Free run comes first, one place before the modes that have a result table, so BuildSummary reads
// this with the mode plus one.
const char* const kModeNames[] = {"Free Run", "Circuit Race", "Dizoz Erevi", "Rudud Adoz Evov"};

GSelector* MakeSelector(CPlane* plane, int x, int y, int message, const char* subsection,
                        std::initializer_list<const char*> english)
{
    std::vector<std::string> texts;
    for (const char* e : english) texts.push_back(MenuText(subsection, e));
    // The pointers are taken in a second pass, once texts has its final size: adding a string can
    // move the earlier ones and leave their c_str pointers dangling.
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    auto* selector = new GSelector(plane->app, 0, 1, kAlignLeft | kAlignTop, message, 0);
    selector->SetItems(x, y, static_cast<int>(pointers.size()), pointers.data());
    plane->AddWidget(selector, 0);
    return selector;
}

GLabel* Text(CPlane* plane, const GRect& r, const std::string& text, GColor24 color, int font = kTextFont)
{
    GLabel* l = plane->AddLabel(r, text.c_str(), kAlignLeft | kAlignTop);
    l->SetFont(font, -1);
    l->SetColor(color);
    return l;
}

// Measures in kTextFont, so the width fits labels made by Text with its default font and not those
// in the large one. The font pushed on the graphics server must be popped again before returning.
int TextWidth(GApp* app, const std::string& text)
{
    GraphicServer& gs = app->graphics;
    int w = 0, h = 0;
    gs.PushFont(kTextFont);
    gs.MeasureTextCeil(text.c_str(), &w, &h, -1);
    gs.PopFont();
    return w;
}

// The right edge of a selector showing the widest of its values; 0 for none.
int WidestValueRight(GSelector* selector)
{
    // Zero lets the constructor pass a selector that was not made, such as the orientation outside
    // split screen, without changing its maximum.
    if (!selector) return 0;
    const int shown = selector->GetIndex();
    int right = 0;
    // The rectangle follows the value on show, so each value is selected in turn and measured. The
    // index saved above is put back afterwards, or the selector would be left on its last value.
    for (int i = 0; i < selector->Count(); ++i) {
        selector->SetIndex(i);
        right = std::max(right, selector->Rect().x1);
    }
    selector->SetIndex(shown);
    return right;
}

// The row of a driver with a time in the table of the game mode, or -1.
int RankedRow(const CLevelResults* results, int gameMode, int driverId)
{
    // Free run has no result table, and a mode outside the range would index past the array.
    if (!results || gameMode < 0 || gameMode >= kResultTables) return -1;
    // The search stops before the table's last row, and an entry with a negative time does not
    // count. The row is zero-based; AddRow adds one for display.
    for (int r = 0; r < kResultRows - 1; ++r) {
        const ResultEntry& e = results->tables[gameMode][r];
        if (e.driverId == driverId && e.time >= 0.0f) return r;
    }
    return -1;
}

} // namespace

CPlaneReadyToGo::CPlaneReadyToGo(GApp* application) : CPlaneNavBar(application, 1)
{
    // Without a database the plane still gets its heading, camera and option rows, laid out for a
    // circuit race, but no summary or table.
    CDriverDatabase* db = Drivers();
    const int gameMode = db ? db->gameMode : kCircuitRace;
    const std::string heading = std::string(kBullet) + " " + MenuText("drivers plane", "Ready to go!") + " " + kBullet;
    GLabel* title = AddLabel(kHeadingRect, heading.c_str(), kAlignCentre | kAlignTop);
    title->SetFont(kLargeFont, -1);
    title->SetColor(app->colorYellow);

    // The camera and orientation rows stand above the race options, their selectors right of the
    // wider of their labels.
    const std::string cameraLabel = MenuText("params", "Default Camera");
    const std::string orientationLabel = MenuText("params", "Splitscreen Mode");
    const bool split = db && db->playType == kSplitScreen;
    // With label widths of 70 and 60 the sum is 20 + 10 + 70 = 100, which is raised to 120; a
    // label 130 wide gives 160. The orientation label counts only when its row is shown.
    const int optionX = std::clamp(kLabelX + kLabelGap + std::max(TextWidth(app, cameraLabel), split ? TextWidth(app, orientationLabel) : 0),
                                   kOptionX, kSummaryX);
    int y = 40;
    Text(this, {kLabelX, y, optionX, y + kRowPitch}, cameraLabel, app->colorYellow);
    m_camera = MakeSelector(this, optionX, y, kMsgCamera, "params", {"Inside", "Behind Close", "Behind Far", "Behind Far Above"});
    y += kRowPitch;
    if (split) {
        Text(this, {kLabelX, y, optionX, y + kRowPitch}, orientationLabel, app->colorYellow);
        m_orientation = MakeSelector(this, optionX, y, kMsgOrientation, "params", {"Vertical", "Horizontal"});
        y += kRowPitch;
    }
    // The option rows start on the next free line: y is 62 here, or 84 when the orientation row
    // was added.
    m_options = std::make_unique<CRaceOptionRows>(this, kLabelX, optionX, y, gameMode, kAlignLeft);

    int level = -1;
    const CLevelList* levels = db ? db->Levels() : nullptr;
    if (levels && levels->Count() > 0) {
        // A level key that is not in the list falls back to the first level, so level is a valid
        // index from here on; it stays -1 when there are no levels.
        level = std::max(FindLevelNoCase(*levels, db->levelKey), 0);
        const int variant = FixVariant(*levels->Get(level), *db);
        m_options->SetWeather(levels->Get(level), variant);
    } else {
        m_options->SetWeather(nullptr, 0);
    }
    if (db) {
        m_options->Follow(*db);
        // The summary stands right of the widest value any selector of the column can show: a
        // long camera name ("Behind Far Above") never runs into the level's name.
        int right = 0;
        for (GSelector* s : {m_camera, m_orientation, m_options->laps, m_options->direction, m_options->wrecks,
                             m_options->weather})
            right = std::max(right, WidestValueRight(s));
        // A widest value ending at 290 leaves the summary at 306, while one ending at 320 moves it
        // to 330. This has to be set before BuildSummary, which places its labels by it.
        m_summaryX = std::max(kSummaryX, right + kLabelGap);
        BuildSummary(*db, level);
        BuildTable(*db);
    }
    BackButton()->Show();
    InvalidateAll();
}

CPlaneReadyToGo::~CPlaneReadyToGo() = default;

CDriverDatabase* CPlaneReadyToGo::Drivers() const
{
    return SetupDrivers(app);
}

GLabel* CPlaneReadyToGo::Cell(int row, int column) const
{
    // The bound is the number of rows filled so far, not kMaxRows, so a row that was never added
    // gives null.
    if (row < 0 || row >= m_rows || column < 0 || column > 2) return nullptr;
    return m_cells[row][column];
}

void CPlaneReadyToGo::BuildSummary(CDriverDatabase& db, int level)
{
    const int x = m_summaryX;
    const CLevelList* levels = db.Levels();
    const CLevelEntry* entry = levels && level >= 0 ? levels->Get(level) : nullptr;
    m_levelName = Text(this, {x, kHeadingRect.y1, kSummaryRight, 100}, entry ? entry->name : "", app->colorWhite, kLargeFont);
    // Clamped because the mode indexes both kModeNames and, further down, the result tables.
    const int mode = std::clamp(db.gameMode, static_cast<int>(kFreeRun), static_cast<int>(kRududAdozEvov));
    // The mode's name follows its label, however long a translation makes the label.
    const std::string modeLabel = MenuText("drivers plane", "Game Mode >>>");
    const std::string modeName = MenuText("gamemodes", kModeNames[mode + 1]);
    // With the summary at 340, a label 150 wide and a name 110 wide, the line would have to start
    // at 596 - 150 - 8 - 110 = 328 to fit. It therefore starts at 328 instead of 340, but a longer
    // line never starts left of 306.
    const int labelWidth = TextWidth(app, modeLabel);
    // A line too long for the column starts further left, as far as the column's least.
    const int lineX = std::max(kSummaryX, std::min(x, kSummaryRight - labelWidth - kValueGap - TextWidth(app, modeName)));
    // The cap at 560 keeps at least 36 pixels for the mode's name when the label is very long.
    const int modeX = std::min(lineX + labelWidth + kValueGap, 560);
    Text(this, {lineX, 100, modeX, 122}, modeLabel, app->colorYellow);
    Text(this, {modeX, 100, kSummaryRight, 122}, modeName, app->colorWhite);

    // Free run has nothing to beat and no table to index, so m_timeToBeat and m_wrecksToBeat stay
    // null in that mode.
    if (mode == kFreeRun) return;
    const CLevelResults* results = db.FindLevelResults();
    const ResultEntry* top = results ? &results->tables[mode][0] : nullptr;
    // The first row counts as a result only with a time above zero; otherwise the wrecks show
    // dashes and the time is hidden.
    const bool timed = top && top->time > 0.0f;
    if (mode == kDizozErevi) {
        Text(this, {x, 128, kSummaryRight, 150}, MenuText("drivers plane", "Results to beat"), app->colorYellow);
        // The two values stand in one column a gap right of the wider label: where the summary
        // stands further right (split screen), its labels would reach the usual column.
        const std::string wrecksLabel = MenuText("drivers plane", "Wrecks >>>");
        const std::string timeLabel = MenuText("drivers plane", "Time >>>");
        // With the summary at 306 and a wider label of 70 the sum is 384, so the values stay at
        // 440; with the summary at 380 it is 458 and they move there.
        const int valueX = std::max(kValueX, x + std::max(TextWidth(app, wrecksLabel), TextWidth(app, timeLabel)) + kValueGap);
        Text(this, {x, 150, valueX, 172}, wrecksLabel, app->colorYellow);
        m_wrecksToBeat = Text(this, {valueX, 150, kSummaryRight, 172},
                              timed ? MenuFormat("drivers plane", "%d", top->score) : std::string("  --- "), app->colorWhite);
        Text(this, {x, 172, valueX, 194}, timeLabel, app->colorYellow);
        m_timeToBeat = new GTimeDisplay(app, {valueX, 172, kSummaryRight, 194}, kAlignLeft | kAlignTop);
        m_timeToBeat->SetFont(kTextFont, -1);
    } else {
        Text(this, {x, 128, kSummaryRight, 150}, MenuText("drivers plane", "Time to beat"), app->colorYellow);
        m_timeToBeat = new GTimeDisplay(app, {x, 150, kSummaryRight, 194}, kAlignLeft | kAlignTop);
        m_timeToBeat->SetFont(kLargeFont, -1);
        m_timeToBeat->SetColor(app->colorYellow);
    }
    // The display is added to the plane even when hidden, so TimeToBeat returns a widget in both
    // timed modes.
    m_timeToBeat->SetTime(timed ? top->time : -1.0f);
    if (!timed) m_timeToBeat->Hide();
    AddWidget(m_timeToBeat, 0);
}

// Fills the next free row and drops the call once kMaxRows are in use, so the order of calls
// decides who is listed. Row 0 stands at 222, one pitch below the headings. The cells are stored
// as driver, truck, rank, although the rank is drawn leftmost.
void CPlaneReadyToGo::AddRow(const char* driver, const char* truck, int driverId, CDriverDatabase& db)
{
    if (m_rows >= kMaxRows) return;
    const int y = kTableTop + kRowPitch * (m_rows + 1);
    const int row = RankedRow(db.FindLevelResults(), db.gameMode, driverId);
    const std::string rank = row >= 0 ? MenuFormat("drivers plane", "%d.", row + 1) : MenuText("drivers plane", "--.");
    m_cells[m_rows][0] = Text(this, {kColumns[1], y, kColumns[2], y + kRowPitch}, driver, app->colorWhite);
    m_cells[m_rows][1] = Text(this, {kColumns[2], y, kColumns[3], y + kRowPitch}, truck, app->colorWhite);
    m_cells[m_rows][2] = Text(this, {kColumns[0], y, kColumns[1], y + kRowPitch}, rank, app->colorWhite);
    ++m_rows;
}

void CPlaneReadyToGo::BuildTable(CDriverDatabase& db)
{
    Text(this, {kColumns[0], kTableTop, kColumns[2], kTableTop + kRowPitch}, MenuText("drivers plane", "Pos/Driver"),
         app->colorYellow);
    Text(this, {kColumns[2], kTableTop, kColumns[3], kTableTop + kRowPitch}, MenuText("drivers plane", "Truck"),
         app->colorYellow);
    Text(this, {kColumns[3], kTableTop, kColumns[4], kTableTop + kRowPitch},
         MenuText("drivers plane", "Player Controls"), app->colorYellow);

    const CCarList* cars = db.Cars();
    // An index outside the list is clamped to the nearest truck, and a missing or empty list gives
    // an empty name.
    auto truckName = [&](int index) -> std::string {
        if (!cars || cars->Count() == 0) return "";
        return cars->Get(std::clamp(index, 0, cars->Count() - 1))->name;
    };
    // Limited to two because m_controls has one selector for each of two players.
    const int players = std::min(db.GetPlayerCount(), 2);
    if (players == 2) {
        // Two players on one control set could never start; new drivers all come on the first
        // keyboard set, so the second player takes the other one.
        const CDriverRecord* first = db.GetPlayerDriver(0);
        CDriverRecord* second = db.GetPlayerDriver(1);
        // Both kinds are clamped first, so they are compared as the sets their selectors will
        // show. If both are on set 3 or both on set 0, the second gets set 1; if both are on set
        // 1, it gets set 0. The change goes into the driver's record, where CheckControls will
        // find it. One record in both slots is left alone, as the change would alter both players.
        if (first && second && first != second &&
            std::clamp(first->controllerKind, 0, kControlSets - 1) == std::clamp(second->controllerKind, 0, kControlSets - 1))
            second->controllerKind = first->controllerKind == kKeyboard2 ? kKeyboard1 : kKeyboard2;
    }
    for (int slot = 0; slot < players; ++slot) {
        CDriverRecord* d = db.GetPlayerDriver(slot);
        if (!d) continue;
        // Taken before AddRow, which advances m_rows; computed afterwards, the selector would
        // stand one row below its driver.
        const int y = kTableTop + kRowPitch * (m_rows + 1);
        AddRow(d->name.c_str(), truckName(d->carIndex).c_str(), d->id, db);
        // Stored by player slot and not by table row, as the slot is what OnMessage gets from the
        // message id.
        m_controls[slot] = MakeSelector(this, kColumns[3], y, slot == 0 ? kMsgControls1 : kMsgControls2, "controls plane",
                                        {"Keyboard 1", "Keyboard 2", "Wheel", "Gamepad 1", "Gamepad 2"});
        m_controls[slot]->SetIndex(std::clamp(d->controllerKind, 0, kControlSets - 1));
    }
    // A network race has the session's players and no computer drivers: the other computers'
    // players follow this one's (their ranks are in their own computers' tables).
    const GNetSession* net = db.playType == kNetworkPlay ? SessionOf(app) : nullptr;
    if (net)
        for (const auto& p : net->players)
            if (p->ownerSessionId != net->sessionId) {
                const char* truck = NetTruckName(app, p->truckKey);
                // Both strings passed here may be temporaries or borrowed text, which need only
                // last until AddRow returns. The id -1 stands for no local driver.
                AddRow(p->driverName.c_str(), truck ? truck : MenuText("net plane", "Unknown").c_str(), -1, db);
            }
    // Up to four opponents are asked for, but they share the table with the players: after one
    // player there is room for three, after two for two.
    const int opponents = net ? 0 : std::clamp(db.opponentCount, 0, 4);
    for (int i = 0; i < opponents; ++i) {
        // An opponent whose driver is not found still takes a row, with an empty name and its
        // truck.
        const ComputerDriver* c = db.FindComputerDriver(db.opponentDrivers[i]);
        AddRow(c ? c->name.c_str() : "", truckName(db.opponentCars[i]).c_str(), db.opponentDrivers[i], db);
    }
    // The camera row shows the first player's choice, and OnMessage writes it back to that player
    // alone.
    if (const CDriverRecord* first = db.GetPlayerDriver(0)) m_camera->SetIndex(std::clamp(first->camera, 0, 3));
    if (m_orientation) m_orientation->SetIndex(std::clamp(db.splitArrangement, 0, 1));
}

int CPlaneReadyToGo::CanChangeOptions(int showMessage)
{
    return CanChangeRaceOptions(app, this, showMessage);
}

// Virtual, so a derived plane can supply the controller list in its own way; CheckDevice calls it
// before each lookup.
void CPlaneReadyToGo::EnumerateControllers()
{
    app->input.EnumControllers();
}

void CPlaneReadyToGo::Warn(const char* english)
{
    const std::string title = MenuText("message box", "Warning");
    const std::string text = MenuText("controls plane", english);
    ShowMessageBox(app, this, 1, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
}

// Expects set 2 for the wheel, 3 for the first gamepad or 4 for the second; CheckControls keeps
// the keyboard sets away. The device name configured for that set is looked up among the freshly
// listed controllers, with separate warnings for a device that is not found and one that is found
// but not attached.
int CPlaneReadyToGo::CheckDevice(int set)
{
    const bool wheel = set == 2;
    const char* section = wheel ? "wheel" : set == 3 ? "gamepad1" : "gamepad2";
    EnumerateControllers();
    char name[GConfigBase::kValueSize] = "";
    gc->config.GetString2("joy", section, "name", name, sizeof name, "");
    const int found = app->input.FindController(wheel ? 1 : 0, name);
    if (found < 0) {
        Warn(wheel ? "There are no wheel device installed on that computer!"
                   : "There are no gamepad device installed on that computer!");
        return 0;
    }
    if (!app->input.IsControllerAttached(found)) {
        Warn(wheel ? "Installed wheel devices are not attached to system"
                   : "Installed gamepad devices are not attached to system");
        return 0;
    }
    return 1;
}

int CPlaneReadyToGo::CheckControls()
{
    CDriverDatabase* db = Drivers();
    if (!db) return 1;
    const int players = std::min(db->GetPlayerCount(), 2);
    // The two starting values differ from each other and from every real set, so a slot without a
    // driver never counts as a clash.
    int sets[2] = {-1, -2};
    for (int slot = 0; slot < players; ++slot) {
        const CDriverRecord* d = db->GetPlayerDriver(slot);
        if (!d) continue;
        sets[slot] = std::clamp(d->controllerKind, 0, kControlSets - 1);
        // The first device that fails ends the check, so the player sees one warning at a time and
        // the clash of sets is tested last.
        if (sets[slot] >= 2 && !CheckDevice(sets[slot])) return 0;
    }
    if (players == 2 && sets[0] == sets[1]) {
        Warn("Both player cannot use the same controls!");
        return 0;
    }
    return 1;
}

void CPlaneReadyToGo::Start()
{
    CDriverDatabase* db = Drivers();
    // Also taken without a database, which is why the pointer is tested again before the set-up is
    // closed.
    if (!db || db->playType != kNetworkPlay) {
        // The set-up has become a race: back from it, the main menu has nothing to ask about,
        // and the next set-up picks opponents of its own.
        if (db) {
            db->setUpInProgress = 0;
            db->ForgetOpponents();
        }
        app->appState.Set(kAppStateLocalRace);
        if (app->liveMenu) app->liveMenu->quit = 1;
        return;
    }
    auto* services = dynamic_cast<GNetServices*>(app);
    if (services && services->Net().mode == GNetSession::kModeServer) {
        // Every computer of the session learns that the race is starting.
        services->Net().ForceState(1);
        db->setUpInProgress = 0;
        app->appState.Set(kAppStateServerRace);
        if (app->liveMenu) app->liveMenu->quit = 1;
        return;
    }
    // A client only changes the application state: unlike the other two paths, it neither clears
    // setUpInProgress nor tells the menu to quit here.
    app->appState.Set(kAppStateClientRace);
}

int CPlaneReadyToGo::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = Drivers();
    switch (message.id) {
    // These three ids belong to the option rows, which handle the change themselves.
    case 3330:
    case 3331:
    case 3333:
        m_options->OnOption(app, this, message.id);
        RearmTrackPublish(app);
        return 1;
    case kMsgWeather:
        if (db && db->Levels() && db->Levels()->Count() > 0) {
            const CLevelList& levels = *db->Levels();
            const CLevelEntry& level = *levels.Get(std::max(FindLevelNoCase(levels, db->levelKey), 0));
            if (level.variants.Count() > 0) {
                // The selector's index is clamped to the level's variants and stored as the
                // variant's key, not as a number, so the choice is looked up by key later.
                const int v = std::clamp(m_options->weather->GetIndex(), 0, level.variants.Count() - 1);
                db->variantKey = level.variants.Get(v)->key;
            }
        }
        RearmTrackPublish(app);
        return 1;
    case kMsgCamera:
        if (CDriverRecord* d = db ? db->GetPlayerDriver(0) : nullptr) d->camera = std::clamp(m_camera->GetIndex(), 0, 3);
        RearmTrackPublish(app);
        return 1;
    case kMsgOrientation:
        if (db && m_orientation) db->splitArrangement = std::clamp(m_orientation->GetIndex(), 0, 1);
        return 1;
    case kMsgControls1:
    case kMsgControls2: {
        // Message 3336 gives slot 0 and 3337 gives slot 1.
        const int slot = message.id - kMsgControls1;
        CDriverRecord* d = db ? db->GetPlayerDriver(slot) : nullptr;
        if (d && m_controls[slot]) d->controllerKind = std::clamp(m_controls[slot]->GetIndex(), 0, kControlSets - 1);
        return 1;
    }
    case kMsgMenuBack:
    case kMsgNavBack:
        // In a network game the message is consumed without leaving this step; otherwise the track
        // step is posted to the queue.
        if (!db || db->playType != kNetworkPlay) app->queue.Post(kMsgTrackStep);
        return 1;
    case kMsgMenuEnter:
    case kMsgContinueArrow:
        // The message counts as handled even when the check fails: the warning is up and the plane
        // stays open for another choice.
        if (CheckControls()) Start();
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
