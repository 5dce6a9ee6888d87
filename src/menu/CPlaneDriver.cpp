/*
 * Lists the race database's human drivers as rows and turns row picks and action buttons into
 * changes of the current player slot's driver. The handlers change the database and then call
 * FillList, which rebuilds the rows together with m_skipped and m_listed; DriverOfRow relies on
 * those two to turn a row back into a driver index. Adding and renaming take two steps: OnMessage
 * sets m_editMode and opens the entry box, and CommitName acts on m_name once the box reports its
 * text. Deleting waits in the same way for the answer to a question, with m_deleting holding the
 * driver it was asked about.
 */
#include "menu/CPlaneDriver.h"

#include <string>

#include "core/GHashMap.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GRichTextEscape.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceServices.h"

namespace {

constexpr int kMsgNewDriver = 3340;
constexpr int kMsgRenameDriver = 3341;
constexpr int kMsgDeleteDriver = 3342;
constexpr int kMsgDeleteConfirmed = 3181;
// Equal to kLines, so drivers added here all get a line; raising it alone would leave some of them
// without one.
constexpr int kMaxHumanDrivers = 10;
constexpr int kComputerDriversNamed = 20;
constexpr const char* kScreen = "drivers plane";

// Blanks inside the text stay: "  Al Bo " has its first letter at 2 and its last at 6, so 5
// characters, "Al Bo", are kept. Text of blanks alone gives an empty string, which CommitName
// refuses.
std::string Trimmed(const std::string& text)
{
    const char* const blanks = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

} // namespace

CPlaneDriver::CPlaneDriver(GApp* application) : CPlaneNavBar(application, 0)
{
    m_heading = AddLabel({156, -2, 445, 26}, MenuText(kScreen, "\x95 Drivers \x95").c_str(), kAlignCentre);
    m_heading->SetFont(kMenuFontLarge, -1);
    m_heading->SetColor(app->colorYellow);

    m_highlight = new GListHighlight(app, 31, 61, 568, 83);
    AddWidget(m_highlight, 0);
    // A name stands centred on its line, and so on its row of the highlight (the line is 30
    // pixels tall about the bar's 22): set at the line's top, its letters began above the bar.
    for (int i = 0; i < kLines; ++i) {
        // Each line is 30 pixels tall on a pitch of 22, so neighbours overlap by 8. The last one
        // ends at 86 + 22 * 9 = 284, just above the actions at 289.
        m_lines[i] = AddLabel({31, 56 + 22 * i, 568, 86 + 22 * i}, "", kAlignLeft);
        m_lines[i]->SetFont(kMenuFontLarge, -1);
        m_lines[i]->SetColor(app->colorYellow);
    }

    m_actions = new GTextRow(app, 300, 289, kAlignTop);
    m_actions->SetCount(3);
    m_actions->SetItem(0, MenuText(kScreen, "New Driver").c_str(), kMsgNewDriver);
    m_actions->SetItem(1, MenuText(kScreen, "Rename Driver").c_str(), kMsgRenameDriver);
    m_actions->SetItem(2, MenuText(kScreen, "Delete Driver").c_str(), kMsgDeleteDriver);
    m_actions->Select(-1);
    m_actions->Layout();
    AddWidget(m_actions, 0);

    // Comes after the lines and the highlight are created, since it writes to all of them.
    FillList();
    InvalidateAll();
}

CPlaneDriver::~CPlaneDriver() = default;

CDriverDatabase* CPlaneDriver::Drivers() const
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    // Null when the application offers no race services, which is why the callers test the result.
    return race ? &race->Drivers() : nullptr;
}

int CPlaneDriver::CurrentDriver() const
{
    // A missing database, a slot out of range and a stale driver index all end as -1, so callers
    // need a single test.
    const CDriverDatabase* db = Drivers();
    if (!db || db->currentPlayerSlot < 0 || db->currentPlayerSlot >= kMaxPlayerSlots) return -1;
    const int index = db->playerDrivers[db->currentPlayerSlot];
    return index >= 0 && index < db->DriverCount() ? index : -1;
}

int CPlaneDriver::DriverOfRow(int row) const
{
    if (row < 0 || row >= m_listed) return -1;
    // Rows from the skipped driver on stand for the next index: with driver 2 left out, row 1 is
    // driver 1 and row 2 is driver 3.
    return m_skipped >= 0 && row >= m_skipped ? row + 1 : row;
}

void CPlaneDriver::SeparateSlots()
{
    CDriverDatabase* db = Drivers();
    if (!db || db->playerCount != 2) return;
    const int first = db->playerDrivers[0];
    // A reference, so the assignment in the loop changes the database itself. If there is no other
    // driver to give, the loop ends and the slot keeps its value.
    int& second = db->playerDrivers[1];
    if (second != first && second >= 0 && second < db->DriverCount()) return;
    for (int i = 0; i < db->DriverCount(); ++i) {
        if (i == first) continue;
        second = i;
        return;
    }
}

void CPlaneDriver::ChooseDriver(int driver)
{
    CDriverDatabase* db = Drivers();
    const int slot = db ? db->currentPlayerSlot : -1;
    // The -1 that DriverOfRow gives for a row outside the list stops here, and the slot keeps its
    // driver.
    if (driver < 0 || slot < 0 || slot >= kMaxPlayerSlots) return;
    // The first player taking the second player's driver hands over the one held so far.
    if (db->playerCount == 2 && slot == 0 && db->playerDrivers[1] == driver) db->playerDrivers[1] = db->playerDrivers[0];
    // Written after the swap, which still needs the old value: slots holding 3 and 5 become 5 and
    // 3 when the first player takes 5.
    db->playerDrivers[slot] = driver;
}

void CPlaneDriver::FillList()
{
    // Has to run before the current driver is looked up below; otherwise the second player could
    // still hold the very driver that is skipped.
    SeparateSlots();
    CDriverDatabase* db = Drivers();
    const int count = db ? db->DriverCount() : 0;
    // The second player cannot take the first player's driver.
    m_skipped = db && db->playerCount == 2 && db->currentPlayerSlot == 1 ? db->playerDrivers[0] : -1;
    m_listed = 0;
    // A damaged or hand-made file may hold more drivers than there are lines: the first ten show.
    for (int i = 0; i < count && m_listed < kLines; ++i) {
        if (i == m_skipped) continue;
        GLabel* line = m_lines[m_listed++];
        line->SetText(db->GetDriver(i)->name.c_str());
        line->Show();
    }
    for (int i = m_listed; i < kLines; ++i) {
        m_lines[i]->SetText("");
        m_lines[i]->Hide();
    }
    const int current = CurrentDriver();
    // The reverse of DriverOfRow: with driver 2 skipped, driver 3 is on row 2. A driver beyond the
    // last line gives a row of m_listed or more, which the test below rejects.
    const int row = current < 0 || current == m_skipped ? -1 : current - (m_skipped >= 0 && current > m_skipped ? 1 : 0);
    if (row >= 0 && row < m_listed) {
        m_highlight->SetRowCount(m_listed);
        m_highlight->SetEnabled(row);
    } else {
        // A driver without a line is marked on none (selecting among no rows clears the mark).
        m_highlight->SetRowCount(0);
        m_highlight->SetEnabled(-1);
        m_highlight->SetRowCount(m_listed);
    }
    InvalidateAll();
}

void CPlaneDriver::ShowInfo(int big, const char* titleEnglish, const std::string& text)
{
    const std::string title = MenuText(big ? "message box" : kScreen, titleEnglish);
    // The text goes in as an argument, not as the format, so a percent sign in a driver's name is
    // shown as it is.
    ShowMessageBox(app, this, big, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
}

void CPlaneDriver::OpenEntry(const char* titleEnglish, const char* text)
{
    auto* box = static_cast<CPlaneMessageBox*>(OpenChild(PLANE_MM_MESSAGEBOX_SMALL, 1));
    if (!box) return;
    // The box writes into this member after the call has returned, so a local string would not do.
    // Clearing it drops what an earlier entry left; the text to start with is passed separately.
    m_name.clear();
    box->LayoutSmall(MenuText(kScreen, titleEnglish).c_str(), &m_name, "%s", text);
    box->Open();
    box->InvalidateAll();
}

void CPlaneDriver::AskDelete()
{
    CDriverDatabase* db = Drivers();
    if (!db) return;
    // Each player needs a driver of their own: two players with two drivers give 0 and are
    // refused, with three drivers they may delete one.
    if (db->DriverCount() - db->GetPlayerCount() <= 0) {
        const char* text = db->GetPlayerCount() <= 1 ? "You cannot delete the last player!" : "You need at least two players";
        const std::string title = MenuText("message box", "Info!");
        ShowMessageBox(app, this, 0, kBoxButtonsOk, title.c_str(), "%s", MenuText(kScreen, text).c_str());
        return;
    }
    m_deleting = CurrentDriver();
    if (m_deleting < 0) return;
    const std::string title = MenuText("message box", "Caution!");
    // A name is the player's text, never markup.
    const std::string name = RichTextLiteral(db->GetDriver(m_deleting)->name);
    const std::string text = MenuFormat(kScreen, "Do you really want to remove player:\n '%s'?", name.c_str());
    CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsYesNo, title.c_str(), "%s", text.c_str());
    // Nothing is deleted yet; this answer sends the message that brings OnMessage to
    // DeleteConfirmed.
    if (box) box->SetAnswer(0, kMsgDeleteConfirmed, 0);
}

void CPlaneDriver::DeleteConfirmed()
{
    CDriverDatabase* db = Drivers();
    // Only the driver the question named, and only while it is still the one there.
    if (!db || m_deleting < 0 || m_deleting != CurrentDriver()) return;
    const CDriverRecord* driver = db->GetDriver(m_deleting);
    // The rename needs the record's id and name, so it comes before DeleteDriver, after which the
    // pointer must not be used.
    db->RenameDriver(driver->id, (driver->name + MenuText(kScreen, " <removed>")).c_str());
    db->DeleteDriver(m_deleting);
    // A second confirmation then fails the test at the top.
    m_deleting = -1;
    FillList();
}

void CPlaneDriver::MarkClashingComputerDrivers(const std::string& name)
{
    // Not tested here; CommitName has already returned if there is no database.
    CDriverDatabase* db = Drivers();
    for (int i = 0; i < kComputerDriversNamed; ++i) {
        ComputerDriver& ai = db->computerDrivers[i];
        // Case is ignored and the loop goes on after a match: a player called "bob" turns each
        // computer "Bob" into "Bob <AI>".
        if (!StrEqualNoCase(ai.name.c_str(), name.c_str())) continue;
        ai.name += MenuText(kScreen, " <AI>");
        db->RenameDriver(ai.id, ai.name.c_str());
    }
}

void CPlaneDriver::CommitName()
{
    // Done ahead of the early returns, so a refused name also leaves no edit field focused.
    if (mode) mode->focusedEdit = nullptr;
    CDriverDatabase* db = Drivers();
    if (!db) return;
    const std::string name = Trimmed(m_name);
    if (name.empty()) {
        ShowInfo(0, "Info", MenuText(kScreen, "Player has to have name"));
        return;
    }
    if (m_editMode == 1) {
        const int renamed = CurrentDriver();
        if (renamed < 0) return;
        for (int i = 0; i < db->DriverCount(); ++i) {
            // Skipping the driver itself lets a player change just the case of a name, from "ann"
            // to "Ann".
            if (i != renamed && StrEqualNoCase(db->GetDriver(i)->name.c_str(), name.c_str())) {
                ShowInfo(0, "Info", MenuFormat(kScreen, "Player '%s' currently exist", RichTextLiteral(name).c_str()));
                return;
            }
        }
        // Reached only once the name is accepted, so a refused one leaves the computer drivers
        // unmarked.
        MarkClashingComputerDrivers(name);
        CDriverRecord* driver = db->GetDriver(renamed);
        driver->name = name;
        db->RenameDriver(driver->id, name.c_str());
    } else {
        if (db->FindDriverByName(name.c_str())) {
            ShowInfo(0, "Info", MenuFormat(kScreen, "Player '%s' currently exist", RichTextLiteral(name).c_str()));
            return;
        }
        // The list may have filled while the box was open (or the file held ten already).
        if (db->DriverCount() >= kMaxHumanDrivers) return;
        MarkClashingComputerDrivers(name);
        // The new driver goes straight into the current slot, and FillList below then highlights
        // it.
        ChooseDriver(db->AddDriver(name.c_str()));
    }
    FillList();
    app->queue.Post(kMsgRedraw);
}

int CPlaneDriver::OnBack()
{
    CDriverDatabase* db = Drivers();
    const int playType = db ? db->playType : kSinglePlayer;
    if (!db || !db->setUpInProgress || playType != kSplitScreen) {
        app->queue.Post(playType == kNetworkPlay ? kMsgMultiplayerStart : kMsgSinglePlayerEvent);
    } else if (db->currentPlayerSlot == 1) {
        // Set before the post, so the car step opens for the first player again.
        db->currentPlayerSlot = 0;
        app->queue.Post(kMsgCarStep);
    } else {
        app->queue.Post(kMsgMultiGameModeStep);
    }
    return 1;
}

int CPlaneDriver::OnMessage(const GMessage& message)
{
    CDriverDatabase* db = Drivers();
    switch (message.id) {
    case kMsgListRowSelected: {
        ChooseDriver(DriverOfRow(static_cast<int>(message.arg2)));
        FillList();
        return 1;
    }
    case kMsgNewDriver:
        if (db && db->DriverCount() >= kMaxHumanDrivers) {
            ShowInfo(1, "Info!", MenuText(kScreen, "You cannot add more players\n - please use existing ones!"));
            return 1;
        }
        // Both actions end in the same kMsgTextEntered, so this mode is all that tells CommitName
        // which one was meant.
        m_editMode = 0;
        OpenEntry("New Driver", "");
        return 1;
    case kMsgRenameDriver: {
        const int current = CurrentDriver();
        if (!db || current < 0) return 1;
        m_editMode = 1;
        const std::string name = db->GetDriver(current)->name;
        OpenEntry("Rename Driver", name.c_str());
        return 1;
    }
    case kMsgDeleteDriver:
        AskDelete();
        return 1;
    case kMsgDeleteConfirmed:
        DeleteConfirmed();
        return 1;
    case CPlaneMessageBox::kMsgTextEntered:
        CommitName();
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        return OnBack();
    case kMsgMenuEnter:
    case kMsgContinueArrow:
        // Enter and the arrow share m_goOn, whose First() decides whether the step is posted; the
        // message counts as handled either way.
        if (m_goOn.First()) app->queue.Post(db && db->playType == kNetworkPlay ? kMsgServersStep : kMsgCarStep);
        return 1;
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
