// The driver and truck steps of a race set-up, driven by application messages: the driver list
// with the second player's skip, adding, renaming and deleting drivers and the boxes that refuse,
// the truck arrows, the gearbox and steering choices, and what a network session hears of them.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GColorRect.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GRichText.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneCar.h"
#include "menu/CPlaneDriver.h"
#include "menu/MenuFixture.h"
#include "net/GNetPlayerInfo.h"
#include "world/GModelView.h"
#include "support/TestSupport.h"

namespace {

// Puts drivers, player slots and trucks into the application's data, opens the driver or truck
// screen over them, sends it messages and compares the data, the widgets and any open box with
// what is expected. The state lives in app->drivers, app->cars and mode->currentScreen, which the
// helpers and the screens share. The order matters: AddDrivers fills the list, Players points the
// slots at entries of it, and Show then builds the screen from that state. Actions follow through
// Post, Click, Enter or Delete, or by Handle and Dispatch where a test needs single keys or the
// bare reply.
class SetUpScreenTest : public MenuTest {
public:
    // What the cases' actions use.
    using MenuTest::BoxUnder;
    using MenuTest::Post;
    // A click on a row of the driver list, as the highlight posts it.
    void Click(CPlaneDriver& screen, int row)
    {
        // The highlight goes along as the sender and the row as the parameter. Pump then delivers
        // the message before Click returns, so a case can check the result at once.
        app->queue.PostObject(kMsgListRowSelected, screen.Highlight(), row);
        mode->Pump();
    }

protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        // The order of the keys fixes the catalogue index the truck tests count on: alpha is 0,
        // bravo 1 and charlie 2. Name, description and file are all derived from the key, so a
        // shown text tells which entry it came from.
        for (const char* key : {"alpha", "bravo", "charlie"}) {
            auto* entry = new CCarEntry(app, key);
            entry->name = std::string("Truck ") + key;
            entry->desc = std::string("The ") + key + " truck";
            entry->file = key;
            app->cars.Push(entry);
        }
    }
    void AddDrivers(const std::vector<std::string>& names)
    {
        // The position in the list is the index the slots use: after adding Anna and Bob, a slot
        // holding 1 means Bob.
        for (const std::string& name : names) app->drivers.AddDriver(name.c_str());
    }
    // The players of the set-up: their count, the current slot and the slots' drivers.
    void Players(int count, int slot, std::array<int, 2> drivers, int playType = kSinglePlayer)
    {
        // The fields are written directly, with no check, so a case can start from odd states such
        // as both slots on one driver, {1, 1}, or a second slot pointing past a list of one.
        app->drivers.playerCount = count;
        app->drivers.currentPlayerSlot = slot;
        app->drivers.playerDrivers[0] = drivers[0];
        app->drivers.playerDrivers[1] = drivers[1];
        app->drivers.playType = playType;
        // Set on each call, so the test of leaving the truck screen can see it fall back to 0.
        app->drivers.setUpInProgress = 1;
    }
    // The old screen is deleted before the new one is made, which lets a loop call this once per
    // case. A screen of another type gives null and a failed expectation but does not stop the
    // caller, so callers assert on the result. The final Queued takes the messages left by the
    // making, and a later Queued then holds just the screen's answer to the test's own action.
    template <class T>
    T* Show(int typeId)
    {
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, typeId);
        auto* screen = dynamic_cast<T*>(mode->currentScreen);
        EXPECT_NE(screen, nullptr);
        Queued();
        return screen;
    }
    // Read from the driver data and not from the labels, so it includes a driver the second
    // player's list leaves out and those beyond the lines shown.
    std::vector<std::string> DriverNames() const
    {
        std::vector<std::string> names;
        for (int i = 0; i < app->drivers.DriverCount(); ++i) names.push_back(app->drivers.GetDriver(i)->name);
        return names;
    }
    // The text of the box open over the screen, or "" without one.
    std::string BoxText() const
    {
        // A box with an empty text and no box at all give the same result; tests that need the box
        // itself ask BoxUnder.
        CPlaneMessageBox* box = BoxUnder(mode->currentScreen);
        return box ? box->text : "";
    }
};

// ---------------------------------------------------------------- driver screen

using DriverScreenTest = SetUpScreenTest;

// One row of the table: the state before, the action, and the state expected after it. The rows
// are filled by position, so a new field in the middle shifts the values of each row.
struct DriverCase {
    const char* name;
    std::vector<std::string> drivers;
    int players, slot;
    std::array<int, 2> slotDrivers;
    // Gets the fixture as well as the screen, since posting and clicking go through the fixture.
    // An empty body checks what opening the screen does by itself.
    std::function<void(DriverScreenTest&, CPlaneDriver&)> act;
    // Afterwards:
    std::vector<std::string> names;
    // The second value is compared just for two players; in a one-player row it has no effect on
    // the result.
    std::array<int, 2> slots;
    // Differs from names when the first player's driver is left out or there are more drivers than
    // lines: twelve drivers show as ten.
    std::vector<std::string> lines;   // the list as shown
    // Counts shown lines, not drivers: with Anna left out, Cleo is driver 2 but row 1. It is -1
    // when the slot's driver has no line, as with driver 11 in a list of ten.
    int row;                          // the highlighted row
    std::string box;                  // the text of the box left open ("" for none)
};

// Types a name into the entry box the action opened, replacing what the field held, and confirms
// it with OK; the box posts what follows as it does in the game.
void Enter(DriverScreenTest& t, CPlaneDriver& s, int action, const char* typed)
{
    // The action must open a box whose entry is the screen's own name buffer, which tells it from
    // a refusal. An ASSERT here leaves just this helper, so a caller that goes on has to look for
    // the failure itself.
    t.Post(action);
    CPlaneMessageBox* box = SetUpScreenTest::BoxUnder(&s);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->edit, nullptr);
    ASSERT_EQ(box->entry, &s.NameBuffer());
    box->edit->SetText(typed);
    t.Post(CPlaneMessageBox::kMsgButton0);
}
// Asks to delete the highlighted driver and answers Yes.
void Delete(DriverScreenTest& t, CPlaneDriver& s)
{
    // The first answer must carry 3181 before button 0 is pressed, so that the press is known to
    // be the Yes of this question.
    t.Post(3342);
    CPlaneMessageBox* box = SetUpScreenTest::BoxUnder(&s);
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->answers[0].id, 3181);
    t.Post(CPlaneMessageBox::kMsgButton0);
}

// Names count from 1 but indices from 0: "Driver 10" is index 9, the last one of Numbered(10).
std::vector<std::string> Numbered(int n)
{
    std::vector<std::string> names;
    for (int i = 1; i <= n; ++i) names.push_back("Driver " + std::to_string(i));
    return names;
}
// Works on its own copy. An n above the size would add empty names, so n must not exceed the list.
std::vector<std::string> First(std::vector<std::string> v, size_t n)
{
    v.resize(n);
    return v;
}

// Indices after a deletion are the hard part. With Anna, Bob, Cleo and slots {2, 1}, the second
// player deletes Bob: Cleo moves from 2 to 1 and the first slot follows her to 1. The second slot
// may not stay on 1, now Cleo, so it takes 0, and its list shows Anna alone. Clicks skip in the
// same way: with slots {1, 0} the second player sees Anna and Cleo, so row 1 means driver 2. The
// first player sees the full list, and picking the other's driver turns {0, 1} into {1, 0}.
const DriverCase kDriverCases[] = {
    {"the eleventh driver is refused", Numbered(10), 1, 0, {9, 1},
     [](DriverScreenTest& t, CPlaneDriver&) { t.Post(3340); },
     Numbered(10), {9, 1}, Numbered(10), 9, "You cannot add more players\n - please use existing ones!"},
    {"a file of twelve shows ten and takes no new one", Numbered(12), 1, 0, {11, 1},
     [](DriverScreenTest& t, CPlaneDriver&) { t.Post(3340); },
     Numbered(12), {11, 1}, First(Numbered(12), 10), -1, "You cannot add more players\n - please use existing ones!"},
    {"a new driver becomes the slot's", {"Anna", "Bob"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Enter(t, s, 3340, "  Cleo \t"); },
     {"Anna", "Bob", "Cleo"}, {2, 1}, {"Anna", "Bob", "Cleo"}, 2, ""},
    {"renaming to the own name in another case", {"Anna", "Bob"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Enter(t, s, 3341, "ANNA"); },
     {"ANNA", "Bob"}, {0, 1}, {"ANNA", "Bob"}, 0, ""},
    {"renaming to another driver's name", {"Anna", "Bob"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Enter(t, s, 3341, "bob"); },
     {"Anna", "Bob"}, {0, 1}, {"Anna", "Bob"}, 0, "Player 'bob' currently exist"},
    {"a new driver of an existing name", {"Anna", "Bob"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Enter(t, s, 3340, "anna"); },
     {"Anna", "Bob"}, {0, 1}, {"Anna", "Bob"}, 0, "Player 'anna' currently exist"},
    {"a name of blanks", {"Anna", "Bob"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Enter(t, s, 3340, "   "); },
     {"Anna", "Bob"}, {0, 1}, {"Anna", "Bob"}, 0, "Player has to have name"},
    {"the second player's list leaves out the first player's driver", {"Anna", "Bob", "Cleo"}, 2, 1, {0, 2},
     [](DriverScreenTest&, CPlaneDriver&) {},
     {"Anna", "Bob", "Cleo"}, {0, 2}, {"Bob", "Cleo"}, 1, ""},
    {"a row after the skipped driver names the driver after it", {"Anna", "Bob", "Cleo"}, 2, 1, {1, 0},
     [](DriverScreenTest& t, CPlaneDriver& s) { t.Click(s, 1); },
     {"Anna", "Bob", "Cleo"}, {1, 2}, {"Anna", "Cleo"}, 1, ""},
    {"a row before the skipped driver names that driver", {"Anna", "Bob", "Cleo"}, 2, 1, {1, 2},
     [](DriverScreenTest& t, CPlaneDriver& s) { t.Click(s, 0); },
     {"Anna", "Bob", "Cleo"}, {1, 0}, {"Anna", "Cleo"}, 0, ""},
    {"deleting the slot's driver when it is the last", {"Anna", "Bob", "Cleo"}, 1, 0, {2, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Delete(t, s); },
     {"Anna", "Bob"}, {1, 1}, {"Anna", "Bob"}, 1, ""},
    {"the other slot keeps its driver when an earlier one goes", {"Anna", "Bob", "Cleo", "Dora"}, 2, 0, {0, 3},
     [](DriverScreenTest& t, CPlaneDriver& s) { Delete(t, s); },
     {"Bob", "Cleo", "Dora"}, {0, 2}, {"Bob", "Cleo", "Dora"}, 0, ""},
    {"the second player never lands on the first player's driver", {"Anna", "Bob", "Cleo"}, 2, 1, {2, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { Delete(t, s); },
     {"Anna", "Cleo"}, {1, 0}, {"Anna"}, 0, ""},
    {"the last driver of one player is kept", {"Anna"}, 1, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver&) { t.Post(3342); },
     {"Anna"}, {0, 1}, {"Anna"}, 0, "You cannot delete the last player!"},
    {"two players keep two drivers", {"Anna", "Bob"}, 2, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver&) { t.Post(3342); },
     {"Anna", "Bob"}, {0, 1}, {"Anna", "Bob"}, 0, "You need at least two players"},
    {"the first player taking the second player's driver swaps them", {"Anna", "Bob", "Cleo"}, 2, 0, {0, 1},
     [](DriverScreenTest& t, CPlaneDriver& s) { t.Click(s, 1); },
     {"Anna", "Bob", "Cleo"}, {1, 0}, {"Anna", "Bob", "Cleo"}, 1, ""},
    {"two players on one driver: the second takes another", {"Anna", "Bob", "Cleo"}, 2, 1, {1, 1},
     [](DriverScreenTest&, CPlaneDriver&) {},
     {"Anna", "Bob", "Cleo"}, {1, 0}, {"Anna", "Cleo"}, 0, ""},
};

class DriverCases : public DriverScreenTest, public ::testing::WithParamInterface<DriverCase> {};

// Runs one row of the table and compares both sides of the result: the stored drivers and slots,
// and what the labels, the highlight and the box show.
TEST_P(DriverCases, ListAndSlotsAfterTheAction)
{
    const DriverCase& c = GetParam();
    AddDrivers(c.drivers);
    Players(c.players, c.slot, c.slotDrivers);
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);
    c.act(*this, *screen);
    // A failed ASSERT inside Enter or Delete returns from that helper alone; without this line the
    // checks below would run on a half-done action.
    ASSERT_FALSE(HasFatalFailure());

    EXPECT_EQ(DriverNames(), c.names);
    EXPECT_EQ(app->drivers.playerDrivers[0], c.slots[0]);
    if (c.players == 2) {
        EXPECT_EQ(app->drivers.playerDrivers[1], c.slots[1]);
    }
    std::vector<std::string> shown;
    // Walks the full set of line labels; those without a driver are hidden and are passed over,
    // which leaves the list as the player sees it.
    for (int i = 0; i < CPlaneDriver::kLines; ++i) {
        GLabel* line = screen->Line(i);
        if (line->IsVisible()) shown.push_back(line->GetText());
    }
    EXPECT_EQ(shown, c.lines);
    // The highlight keeps a row count of its own, which has to agree with the visible labels or a
    // click could land on an empty row.
    EXPECT_EQ(screen->Highlight()->RowCount(), static_cast<int>(c.lines.size()));
    EXPECT_EQ(screen->Highlight()->SelectedRow(), c.row);
    EXPECT_EQ(BoxText(), c.box);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverCases, ::testing::ValuesIn(kDriverCases), testsupport::CaseName());

// The match ignores case: typing "rUSTY" meets the computer driver "Rusty". The player keeps the
// name as typed, while the computer driver gets " <AI>" added in its own table and in the result
// rows that carry its name and id.
TEST_F(DriverScreenTest, AComputerDriverOfTheNewNameIsMarkedInItsTableAndTheResults)
{
    AddDrivers({"Anna"});
    Players(1, 0, {0, 1});
    ComputerDriver& ai = app->drivers.computerDrivers[3];
    ai.name = "Rusty";
    auto* results = new CLevelResults;
    results->levelKey = "demo";
    // Two rows in different tables and places, so marking just the first table or the first match
    // would not pass.
    results->tables[0][0].name = "Rusty";
    results->tables[0][0].driverId = ai.id;
    results->tables[2][5].name = "Rusty";
    results->tables[2][5].driverId = ai.id;
    app->drivers.levelResults.Push(results);
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);

    Enter(*this, *screen, 3340, "rUSTY");
    EXPECT_EQ(ai.name, "Rusty <AI>");
    EXPECT_EQ(results->tables[0][0].name, "Rusty <AI>");
    EXPECT_EQ(results->tables[2][5].name, "Rusty <AI>");
    EXPECT_EQ(DriverNames(), (std::vector<std::string>{"Anna", "rUSTY"}));
    EXPECT_EQ(app->drivers.playerDrivers[0], 1);
    EXPECT_EQ(BoxText(), "");
}

TEST_F(DriverScreenTest, ADeletedDriverLeavesTheResultsMarkedRemoved)
{
    AddDrivers({"Anna", "Bob"});
    Players(1, 0, {1, 1});
    auto* results = new CLevelResults;
    results->tables[1][2].name = "Bob";
    // The id is copied from the record before the deletion takes Bob out of the list.
    results->tables[1][2].driverId = app->drivers.GetDriver(1)->id;
    app->drivers.levelResults.Push(results);
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);
    // Asked here to read the name in the question; Delete posts 3342 again and then answers Yes.
    Post(3342);
    EXPECT_NE(BoxText().find("'Bob'"), std::string::npos) << BoxText();
    Delete(*this, *screen);
    EXPECT_EQ(results->tables[1][2].name, "Bob <removed>");
    EXPECT_EQ(DriverNames(), std::vector<std::string>{"Anna"});
}

// A refused name (blank or taken) leaves the refusal alone on the screen, the entry box gone: the
// refusal closes on Enter and the screen answers its keys again. Enter in the field confirms the
// entry box as OK does.
TEST_F(DriverScreenTest, ARefusedNameLeavesOnlyTheRefusalAndTheScreenGoesOn)
{
    AddDrivers({"Anna", "Bob"});
    Players(1, 0, {0, 1});
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);
    // The second round starts from what the first left behind, so a refusal that stayed open or a
    // screen that stopped answering would fail it.
    for (const char* typed : {"bob", "  "}) {
        SCOPED_TRACE(typed);
        Post(3340);
        CPlaneMessageBox* entry = BoxUnder(screen);
        ASSERT_NE(entry, nullptr);
        // The characters below go to the mode and not to the box, so the entry field must hold the
        // focus to receive them.
        ASSERT_EQ(mode->focusedEdit, entry->edit);
        for (const char* c = typed; *c; ++c) mode->Handle(106, *c);
        mode->Handle(102);   // Enter, as the keyboard gives it
        mode->Pump();
        CPlaneMessageBox* refusal = BoxUnder(screen);
        ASSERT_NE(refusal, nullptr);
        // A box without an entry buffer is the refusal; the entry box would still point at the
        // screen's name buffer.
        EXPECT_EQ(refusal->entry, nullptr);
        EXPECT_EQ(refusal->text, *typed == 'b' ? "Player 'bob' currently exist" : "Player has to have name");
        EXPECT_EQ(refusal->nextSibling, nullptr) << "the entry box is still open";

        // The same key now closes the refusal, and the screen must be left with no child at all.
        mode->Handle(102);
        mode->Pump();
        EXPECT_EQ(screen->firstChild, nullptr);
    }
    Post(3340);
    ASSERT_NE(BoxUnder(screen), nullptr);
    for (char c : std::string("Cleo")) mode->Handle(106, c);
    mode->Handle(102);
    mode->Pump();
    EXPECT_EQ(screen->firstChild, nullptr);
    EXPECT_EQ(DriverNames(), (std::vector<std::string>{"Anna", "Bob", "Cleo"}));
    GMessage back;
    back.id = kMsgMenuBack;
    // Dispatch hands Back straight to the screen without pumping, so the message it posts is still
    // waiting for Queued to read.
    EXPECT_EQ(screen->Dispatch(back), 1);
    EXPECT_EQ(Queued(), "3295");
}

// OK on a rename left as it was keeps a name longer than the field takes; a changed one replaces it.
TEST_F(DriverScreenTest, RenameLeftAsItWasKeepsALongName)
{
    const std::string longName = "Maximilian Alexander Long";   // 25 characters, the field takes 14
    AddDrivers({longName, "Bob"});
    Players(1, 0, {0, 1});
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);
    Post(3341);
    ASSERT_NE(BoxUnder(screen), nullptr);
    // The field holds the first 14 of the 25 characters. OK without an edit must not write this
    // cut text back over the full name.
    EXPECT_STREQ(BoxUnder(screen)->edit->GetText(), "Maximilian Ale");
    Post(CPlaneMessageBox::kMsgButton0);
    EXPECT_EQ(DriverNames(), (std::vector<std::string>{longName, "Bob"}));

    // After an edit the field's text counts: "Maximilian Ale" loses its last letter and gains an
    // x, and the rest of the long name is gone.
    Post(3341);
    mode->Handle(105, 8);   // Backspace, then a letter in the freed place
    mode->Handle(106, 'x');
    mode->Handle(102);
    mode->Pump();
    EXPECT_EQ(DriverNames(), (std::vector<std::string>{"Maximilian Alx", "Bob"}));
}

// Names are the player's text: in the delete question and the refusal they show as typed, never
// read as markup.
TEST_F(DriverScreenTest, NamesInBoxesShowAsTypedNotAsMarkup)
{
    AddDrivers({"AC/DC", "/b(color,red)\\"});
    Players(1, 0, {0, 1});
    auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
    ASSERT_NE(screen, nullptr);
    // The words the box body draws, a space between two that are apart (or on two lines).
    auto shown = [&](CPlaneMessageBox* box) {
        if (!box->body) return std::string("(a box without a body)");
        // The body is drawn before its runs are read, so the text is put together from the words
        // as laid out in the box.
        box->body->Draw();
        const std::string source = box->body->RichText();
        std::string out;
        const GRichRun* last = nullptr;
        for (const GRichRun& r : box->body->Lines().Runs()) {
            // A new line or a gap above half a unit counts as a space. A run at x 10 with width 20
            // ends at 30: a next run at 30.4 joins it, one at 34 gets a space before it.
            if (last && (r.line != last->line || r.x > last->x + last->width + 0.5f)) out += ' ';
            out += source.substr(static_cast<size_t>(r.first), static_cast<size_t>(r.length));
            last = &r;
        }
        return out;
    };
    Post(3342);
    ASSERT_NE(BoxUnder(screen), nullptr);
    EXPECT_EQ(shown(BoxUnder(screen)), "Do you really want to remove player: 'AC/DC'?");
    Post(CPlaneMessageBox::kMsgButton0 + 1);   // No

    // The second driver's name in capitals: it is refused because case is ignored, and the refusal
    // must then quote a text that looks like markup.
    Enter(*this, *screen, 3341, "/B(COLOR,RED)\\");
    CPlaneMessageBox* refusal = BoxUnder(screen);
    ASSERT_NE(refusal, nullptr);
    EXPECT_EQ(shown(refusal), "Player '/B(COLOR,RED)\\' currently exist");
    // Had the typed text been taken as markup, its words would be missing above or a run would
    // have another colour than white.
    for (const GRichRun& r : refusal->body->Lines().Runs()) {
        EXPECT_EQ(ColorRGB(r.color), ColorRGB(app->colorWhite)) << "a word restyled";
    }
}

// Back and continue by the kind of session and the slot.
TEST_F(DriverScreenTest, BackAndContinueGoByTheSession)
{
    // Each row gives the session, the slot and the key, then the message expected in the queue and
    // the slot afterwards. In split screen, Back from slot 1 returns to the first player: it posts
    // 3321 and sets the slot to 0. Back from slot 0 leaves with 3315.
    struct Case {
        int playType, slot, key;
        const char* posted;
        int slotAfter;
    } cases[] = {
        {kSinglePlayer, 0, kMsgMenuBack, "3295", 0},  {kSinglePlayer, 0, kMsgMenuEnter, "3321", 0},
        {kNetworkPlay, 0, kMsgNavBack, "3298", 0},    {kNetworkPlay, 0, kMsgContinueArrow, "3314", 0},
        {kSplitScreen, 1, kMsgMenuBack, "3321", 0},   {kSplitScreen, 0, kMsgMenuBack, "3315", 0},
        {kSplitScreen, 1, kMsgMenuEnter, "3321", 1},
    };
    AddDrivers({"Anna", "Bob"});
    for (const Case& c : cases) {
        // Split screen needs two players, the other sessions one. State and screen are set anew
        // for each row, since a row may have moved the slot.
        Players(c.playType == kSplitScreen ? 2 : 1, c.slot, {0, 1}, c.playType);
        auto* screen = Show<CPlaneDriver>(PLANE_MM_DRIVER);
        ASSERT_NE(screen, nullptr);
        GMessage m;
        m.id = c.key;
        EXPECT_EQ(mode->currentScreen->Dispatch(m), 1);
        // Compared as a whole, so a second message posted along with the expected one would fail
        // the row too.
        EXPECT_EQ(Queued(), c.posted) << "play type " << c.playType << " slot " << c.slot << " key " << c.key;
        EXPECT_EQ(app->drivers.currentPlayerSlot, c.slotAfter);
    }
}

// ---------------------------------------------------------------- truck screen

using TruckScreenTest = SetUpScreenTest;

// As an array the four edges are compared in one expectation, and a failure prints them all.
std::array<int, 4> Corners(const GRect& r) { return {r.x0, r.y0, r.x1, r.y1}; }

// 3322 steps back and 3323 forward, held within 0 to 2: from 2, the arrows 3322, 3322, 3323 go 1,
// 0, 1. A stored index outside the catalogue is brought in before any step: -4 counts as 0, so one
// step forward gives 1, not -3.
TEST_F(TruckScreenTest, ArrowsStopAtTheEndsAndCopyTheKey)
{
    struct Case {
        int start;
        std::vector<int> arrows;
        int index;
    } cases[] = {
        {0, {3322}, 0},
        {0, {3323, 3323, 3323, 3323}, 2},
        {2, {3323}, 2},
        {2, {3322, 3322, 3323}, 1},
        {57, {}, 2},   // a file's index past the catalogue shows the last truck
        {-4, {3323}, 1},
    };
    AddDrivers({"Anna"});
    Players(1, 0, {0, 1});
    const char* const keys[3] = {"alpha", "bravo", "charlie"};
    for (const Case& c : cases) {
        // Written into the record before the screen is made, as a value read from a file would be.
        app->drivers.GetDriver(0)->carIndex = c.start;
        auto* screen = Show<CPlaneCar>(PLANE_MM_CAR);
        ASSERT_NE(screen, nullptr);
        for (int arrow : c.arrows) Post(arrow);
        const CDriverRecord* driver = app->drivers.GetDriver(0);
        // Index and key must agree in the record, and also for the row without arrows: opening the
        // screen is enough to turn 57 into 2 and store "charlie".
        EXPECT_EQ(driver->carIndex, c.index) << "from " << c.start;
        EXPECT_EQ(driver->carKey, keys[c.index]);
        EXPECT_STREQ(screen->TruckName()->GetText(), (std::string("Truck ") + keys[c.index]).c_str());
        EXPECT_EQ(screen->TruckSelector()->GetIndex(), c.index);
    }
}

TEST_F(TruckScreenTest, GearsAndSteeringAreTheDriversAndAFileValueOutsideShowsAuto)
{
    AddDrivers({"Anna"});
    Players(1, 0, {0, 1});
    CDriverRecord* driver = app->drivers.GetDriver(0);
    // There is no such gear choice; the selector must fall back to index 0. The valid steering
    // value 1 beside it is shown as it is.
    driver->gears = 7;
    driver->steering4x4 = 1;
    auto* screen = Show<CPlaneCar>(PLANE_MM_CAR);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->GearsSelector()->GetIndex(), 0);
    EXPECT_EQ(screen->SteeringSelector()->GetIndex(), 1);
    // The selector is moved first and the message sent after it: on 3324 the driver takes over the
    // gears shown, on 3325 the steering.
    screen->GearsSelector()->SetIndex(1);
    Post(3324);
    EXPECT_EQ(driver->gears, 1);
    screen->SteeringSelector()->SetIndex(0);
    Post(3325);
    EXPECT_EQ(driver->steering4x4, 0);
}

TEST_F(TruckScreenTest, ThePreviewStandsInItsBlackFrame)
{
    AddDrivers({"Anna"});
    Players(1, 0, {0, 1});
    auto* screen = Show<CPlaneCar>(PLANE_MM_CAR);
    ASSERT_NE(screen, nullptr);
    ASSERT_NE(screen->Preview(), nullptr);
    EXPECT_EQ(Corners(screen->Preview()->Rect()), Corners({326, 62, 566, 242}));
    ASSERT_NE(screen->Frame(), nullptr);
    // The frame reaches 2 beyond the preview on each side: 324 against 326, 60 against 62, 568
    // against 566 and 244 against 242.
    EXPECT_EQ(Corners(screen->Frame()->Rect()), Corners({324, 60, 568, 244}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(screen->Frame()->Corner(i), 0xFF000000u);
    // The frame is drawn first, the preview over it.
    int frameAt = -1, previewAt = -1;
    // Position in the widget list stands for the drawing order. Both start at -1, so a widget
    // missing from the list fails the checks below.
    for (int i = 0; i < screen->WidgetCount(); ++i) {
        if (screen->WidgetAt(i) == screen->Frame()) frameAt = i;
        if (screen->WidgetAt(i) == screen->Preview()) previewAt = i;
    }
    EXPECT_GE(frameAt, 0);
    EXPECT_GT(previewAt, frameAt);
}

// Each change starts the wait of 500 again. The changes come at 0, 200 and 400; at 899 nothing has
// been sent although the first change is long past its 500, and at 900 the single 3248 arrives.
TEST_F(TruckScreenTest, ANetworkSessionHearsOnceForChangesWithinHalfASecond)
{
    AddDrivers({"Anna"});
    Players(1, 0, {0, 1}, kNetworkPlay);
    auto* screen = Show<CPlaneCar>(PLANE_MM_CAR);
    ASSERT_NE(screen, nullptr);
    std::string delivered;
    delivered += Post(3323) + " ";
    now += 200;
    delivered += Post(3323) + " ";
    now += 200;
    screen->GearsSelector()->SetIndex(1);
    delivered += Post(3324) + " ";
    now += 499;
    delivered += mode->Pump() + " ";
    EXPECT_EQ(delivered.find("3248"), std::string::npos) << delivered;
    EXPECT_TRUE(app->net.players.empty());
    now += 1;
    EXPECT_EQ(mode->Pump(), "3248");
    // Much later nothing more comes, so the wait ends with its one message and does not repeat.
    now += 2000;
    EXPECT_EQ(mode->Pump(), "");
    // One entry with the final choice: the truck after both arrows and the gearbox set last, with
    // no trace of the steps between.
    ASSERT_EQ(app->net.players.size(), 1u);
    EXPECT_EQ(app->net.players[0]->truckKey, "charlie");
    EXPECT_EQ(app->net.players[0]->gearsOption, 1);

    // Leaving the screen tells the session once more.
    app->drivers.GetDriver(0)->carKey = "alpha";
    delete mode->currentScreen;
    // Cleared so that nothing later deletes the screen a second time.
    mode->currentScreen = nullptr;
    // Still one entry: the player's data is updated in place and not added again.
    ASSERT_EQ(app->net.players.size(), 1u);
    EXPECT_EQ(app->net.players[0]->truckKey, "alpha");
}

// Back is reported as handled with 1, while continue returns 0 even though it posts its message.
// In split screen, continuing from slot 0 moves to slot 1 and posts 3339 for the second player's
// turn; from slot 1 it goes on with 3327.
TEST_F(TruckScreenTest, BackAndContinueGoByTheSession)
{
    struct Case {
        int playType, slot, key;
        const char* posted;
        int answered, slotAfter;
    } cases[] = {
        {kSinglePlayer, 0, kMsgMenuBack, "3305", 1, 0},  {kSinglePlayer, 0, kMsgMenuEnter, "3327", 0, 0},
        {kSplitScreen, 0, kMsgNavBack, "3339", 1, 0},    {kSplitScreen, 0, kMsgMenuEnter, "3339", 0, 1},
        {kSplitScreen, 1, kMsgContinueArrow, "3327", 0, 1}, {kNetworkPlay, 0, kMsgMenuEnter, "3311", 0, 0},
    };
    AddDrivers({"Anna", "Bob"});
    for (const Case& c : cases) {
        Players(c.playType == kSplitScreen ? 2 : 1, c.slot, {0, 1}, c.playType);
        ASSERT_NE(Show<CPlaneCar>(PLANE_MM_CAR), nullptr);
        GMessage m;
        m.id = c.key;
        EXPECT_EQ(mode->currentScreen->Dispatch(m), c.answered);
        EXPECT_EQ(Queued(), c.posted) << "play type " << c.playType << " slot " << c.slot << " key " << c.key;
        EXPECT_EQ(app->drivers.currentPlayerSlot, c.slotAfter);
    }
    // Single player: back ends the set-up; network: back asks first.
    Players(1, 0, {0, 1}, kSinglePlayer);
    ASSERT_NE(Show<CPlaneCar>(PLANE_MM_CAR), nullptr);
    // Sent through Post and not Dispatch, since the effect on the set-up is checked here and not
    // the message left in the queue.
    Post(kMsgMenuBack);
    EXPECT_EQ(app->drivers.setUpInProgress, 0);
    Players(1, 0, {0, 1}, kNetworkPlay);
    ASSERT_NE(Show<CPlaneCar>(PLANE_MM_CAR), nullptr);
    Post(kMsgMenuBack);
    // In a network session the same key opens a question first, and its first answer carries the
    // message that starts single player.
    ASSERT_NE(BoxUnder(mode->currentScreen), nullptr);
    EXPECT_EQ(BoxText(), "Do you want to exit network mode?");
    EXPECT_EQ(BoxUnder(mode->currentScreen)->answers[0].id, kMsgSinglePlayerStart);
}

} // namespace
