// The message box: its layout, its keys and buttons, the answers it posts, the text-entry form
// and what it does to the pointer.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "gfx2d/GRichText.h"
#include "gfx2d/WidgetFixture.h"
#include "kdata/KMessageBoxPicture.h"

namespace {

constexpr int kScreenButtonMessage = 701;

// A screen that records the messages that reach it, with a button at (100, 50).
class RecordingScreen : public CPlane {
public:
    RecordingScreen(GApp* app, int buttonPixmap) : CPlane(app)
    {
        AddWidget(new GButton(app, buttonPixmap, kScreenButtonMessage), 0);
    }
    int OnMessage(const GMessage& message) override
    {
        received.push_back(message);
        return 0;   // the mode still types into fields and the like
    }
    // The arguments of the first recorded message with that id, or null.
    const GMessage* Find(int id) const
    {
        for (const GMessage& m : received)
            if (m.id == id) return &m;
        return nullptr;
    }
    int CountOf(int id) const
    {
        int n = 0;
        for (const GMessage& m : received) n += m.id == id;
        return n;
    }
    std::vector<GMessage> received;
};

class MessageBoxTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        UseTestPointer();
        screen = new RecordingScreen(app, static_cast<int>(button4Id));
        screen->typeId = 3;
        mode->currentScreen = screen;
        app->queue.Clear();
    }

    CPlaneMessageBox* Box(int set, const char* text = "Are you sure?")
    {
        return ShowMessageBox(app, screen, 1, set, "Warning", "%s", text);
    }
    // A text-entry box attached to the screen as the screens open it.
    CPlaneMessageBox* EntryBox(std::string* buffer, const char* initial)
    {
        auto* box = static_cast<CPlaneMessageBox*>(screen->OpenChild(PLANE_MM_MESSAGEBOX_SMALL, 1));
        if (box) box->LayoutSmall("New Driver", buffer, "%s", initial);
        return box;
    }
    // The ids the queue delivers now, without the redraw requests (109) that pointer moves add.
    std::string Pump()
    {
        std::string out;
        std::string ids = mode->Pump() + " ";
        for (size_t at = 0, end; (end = ids.find(' ', at)) != std::string::npos; at = end + 1) {
            const std::string id = ids.substr(at, end - at);
            if (id.empty() || id == "109") continue;
            out += (out.empty() ? "" : " ") + id;
        }
        return out;
    }
    // The centre of a button of a box, in screen pixels.
    static GPoint ButtonCentre(const CPlaneMessageBox* box, int i)
    {
        const GRect& r = box->buttons->ItemAt(i).box;
        return {static_cast<int>(box->posX) + (r.x0 + r.x1) / 2, static_cast<int>(box->posY) + (r.y0 + r.y1) / 2};
    }

    RecordingScreen* screen = nullptr;
};

TEST_F(MessageBoxTest, AYesNoBoxAnswersNoOnEscAndYesOnEnter)
{
    CPlaneMessageBox* box = Box(kBoxButtonsYesNo);
    ASSERT_NE(box, nullptr);
    box->SetAnswer(0, 901, 11);
    box->SetAnswer(1, 902, 12);
    mode->Handle(101);
    EXPECT_EQ(Pump(), "3179 3177 902");
    EXPECT_EQ(screen->firstChild, nullptr);
    ASSERT_NE(screen->Find(902), nullptr);
    EXPECT_EQ(screen->Find(902)->arg1, 0);
    EXPECT_EQ(screen->Find(902)->arg2, 12);
    EXPECT_EQ(screen->Find(101), nullptr);   // the box took the key
    EXPECT_NE(Raport().find("Detach 5 17"), std::string::npos);

    box = Box(kBoxButtonsYesNo);
    box->SetAnswer(0, 901, 11);
    box->SetAnswer(1, 902, 12);
    mode->Handle(102);
    EXPECT_EQ(Pump(), "3178 3177 901");
    EXPECT_EQ(screen->firstChild, nullptr);
    ASSERT_NE(screen->Find(901), nullptr);
    EXPECT_EQ(screen->Find(901)->arg2, 11);
}

TEST_F(MessageBoxTest, EachButtonSetShowsItsButtonsAndEscActsAsItsLastColumn)
{
    struct SetCase {
        int set;
        std::vector<std::string> buttons;
        int esc;
    };
    const std::vector<SetCase> cases = {
        {kBoxButtonsOk, {"OK"}, 0},
        {kBoxButtonsOkCancel, {"OK", "Cancel"}, 1},
        {kBoxButtonsOkRetryCancel, {"OK", "Retry", "Cancel"}, 2},
        {kBoxButtonsYesNoCancel, {"Yes", "No", "Cancel"}, 2},
        {kBoxButtonsYesNo, {"Yes", "No"}, 1},
        {kBoxButtonsRetryCancel, {"Retry", "Cancel"}, 1},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.set);
        screen->received.clear();
        CPlaneMessageBox* box = Box(c.set);
        ASSERT_NE(box, nullptr);
        ASSERT_EQ(box->buttons->Count(), static_cast<int>(c.buttons.size()));
        for (int i = 0; i < box->buttons->Count(); ++i) {
            EXPECT_EQ(box->buttons->ItemAt(i).text, c.buttons[static_cast<size_t>(i)]);
            EXPECT_EQ(box->buttons->ItemAt(i).messageId, 3178 + i);
            box->SetAnswer(i, 910 + i, 0);
        }
        mode->Handle(101);
        Pump();
        EXPECT_EQ(screen->firstChild, nullptr);
        EXPECT_EQ(screen->CountOf(910 + c.esc), 1);
        EXPECT_EQ(screen->received.size(), 1u);
    }
}

TEST_F(MessageBoxTest, ButtonsAreClickedWithThePointerAndTheScreenBelowGetsNoClick)
{
    CPlaneMessageBox* box = Box(kBoxButtonsYesNo);
    box->SetAnswer(1, 902, 0);
    for (int i = 0; i < 200 && box->posX != box->targetX; ++i) box->Update(0.02f);
    ASSERT_EQ(box->posX, box->targetX);

    // The screen's own button lies outside the box: the modal box swallows the click.
    Click(110, 55);
    EXPECT_EQ(Queued().find("701"), std::string::npos);

    const GPoint no = ButtonCentre(box, 1);
    Click(no.x, no.y);
    EXPECT_EQ(Pump(), "3179 3177 902");
    EXPECT_EQ(screen->firstChild, nullptr);
}

TEST_F(MessageBoxTest, ABoxOpenedOverAnotherHangsUnderTheScreenBelowIt)
{
    CPlane* step = screen->AttachChild(new CPlane(app), 0);
    CPlaneMessageBox* first = Box(kBoxButtonsOk);
    first->SetAnswer(0, 921, 0);
    CPlaneMessageBox* second = Box(kBoxButtonsYesNo);
    second->SetAnswer(1, 922, 0);
    ASSERT_EQ(first->parent, step);
    EXPECT_EQ(second->parent, step);
    EXPECT_EQ(step->firstChild, second);
    EXPECT_EQ(second->nextSibling, first);

    // Esc twice before the box is gone answers once and leaves the first box standing.
    mode->Handle(101);
    mode->Handle(101);
    Pump();
    EXPECT_EQ(screen->CountOf(922), 1);
    EXPECT_EQ(screen->CountOf(921), 0);
    EXPECT_EQ(step->firstChild, first);
    EXPECT_EQ(first->nextSibling, nullptr);
}

TEST_F(MessageBoxTest, AButtonWithoutAnAnswerPostsMessageZero)
{
    Box(kBoxButtonsOk);
    mode->Handle(102);
    EXPECT_EQ(Pump(), "3178 3177 0");
    EXPECT_EQ(screen->firstChild, nullptr);
}

TEST_F(MessageBoxTest, TheEntryBoxCopiesTheTextOnOkAndLeavesTheBufferOnCancel)
{
    std::string name = "Old";
    CPlaneMessageBox* box = EntryBox(&name, "");
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->edit, nullptr);
    EXPECT_EQ(mode->focusedEdit, box->edit);
    EXPECT_EQ(box->buttons->Count(), 2);
    for (char c : std::string("Bo")) mode->Handle(106, c);
    const GPoint ok = ButtonCentre(box, 0);
    Click(ok.x, ok.y);
    EXPECT_EQ(Pump(), "3178 3173 3177");
    EXPECT_EQ(name, "Bo");
    EXPECT_NE(screen->Find(3173), nullptr);
    EXPECT_EQ(screen->firstChild, nullptr);

    screen->received.clear();
    box = EntryBox(&name, "Preset");
    for (char c : std::string("xyz")) mode->Handle(106, c);
    mode->Handle(101);
    EXPECT_EQ(Pump(), "3179 3177");
    EXPECT_EQ(name, "Bo");
    EXPECT_EQ(screen->firstChild, nullptr);
    EXPECT_EQ(mode->focusedEdit, nullptr);

    // The field takes at most the characters a driver name holds.
    box = EntryBox(&name, "A name far longer than fourteen");
    EXPECT_STREQ(box->edit->GetText(), "A name far lon");
    mode->Handle(101);
    Pump();

    // Typed to its limit, the field refuses the keys that follow and keeps what was typed.
    box = EntryBox(&name, "as%sd");
    for (char c : std::string("efghijklmnXYZ")) mode->Handle(106, c);
    EXPECT_STREQ(box->edit->GetText(), "as%sdefghijklm");
    mode->Handle(102);
    Pump();
    EXPECT_EQ(name, "as%sdefghijklm");
}

// Both forms of the box title it in the bar above the panel's rule (row 37), where the big box's
// title stands.
TEST_F(MessageBoxTest, TheTitleStandsInTheBarAboveTheRule)
{
    std::string name;
    for (int entry : {0, 1}) {
        CPlaneMessageBox* box = entry ? EntryBox(&name, "") : Box(kBoxButtonsYesNo);
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->titleLabel, nullptr);
        GRect r;
        box->titleLabel->GetRect(r);
        EXPECT_GE(r.y0, 0);
        EXPECT_LE(r.y1, 37) << box->typeId;
        EXPECT_EQ(r.x0, 28);
        EXPECT_STREQ(box->titleLabel->GetText(), box->title.c_str());
        mode->Handle(101);
        Pump();
    }
}

// Enter in the entry field answers OK, as Enter anywhere in the box does; Tab only moves the focus
// out of the field. An OK on a field left as it was gives the whole initial text back, however much
// of it the field could show.
TEST_F(MessageBoxTest, EnterInTheFieldAnswersOkAndAnUntouchedFieldKeepsTheWholeText)
{
    std::string name;
    CPlaneMessageBox* box = EntryBox(&name, "");
    for (char c : std::string("Bo")) mode->Handle(106, c);
    mode->Handle(103);   // Tab
    EXPECT_EQ(mode->focusedEdit, nullptr);
    EXPECT_EQ(Pump().find("3178"), std::string::npos);
    EXPECT_EQ(screen->firstChild, box);
    mode->Handle(102);
    EXPECT_EQ(Pump(), "3178 3173 3177");
    EXPECT_EQ(name, "Bo");

    const std::string whole = "A name far longer than fourteen";
    box = EntryBox(&name, whole.c_str());
    ASSERT_EQ(mode->focusedEdit, box->edit);
    mode->Handle(102);
    EXPECT_EQ(Pump(), "159 151 3178 3173 3177");   // the field lost the focus, committed: OK
    EXPECT_EQ(name, whole);
    EXPECT_EQ(screen->firstChild, nullptr);
}

TEST_F(MessageBoxTest, AFieldWithoutABufferHandsItsTextOnWithTheAnswer)
{
    CPlaneMessageBox* box = EntryBox(nullptr, "Kestrundo");
    box->SetAnswer(0, 931, 5);
    mode->Handle(3178);
    EXPECT_EQ(Pump(), "3177 931");
    const GMessage* answer = screen->Find(931);
    ASSERT_NE(answer, nullptr);
    ASSERT_NE(answer->arg1, 0);
    // The box is gone; the text it handed on is still readable.
    EXPECT_STREQ(reinterpret_cast<const char*>(answer->arg1), "Kestrundo");
    EXPECT_EQ(answer->arg2, 5);
}

TEST_F(MessageBoxTest, TheBodyHeightFollowsTheTextAndKeepsTheButtonsBelowIt)
{
    CPlaneMessageBox* box = Box(kBoxButtonsOk, "Short.");
    EXPECT_EQ(box->width, kdata::kMessageBoxWidth);
    EXPECT_EQ(box->height, kdata::kMessageBoxHeight);
    GRect body;
    box->body->GetRect(body);
    EXPECT_EQ(body.x1 - body.x0, 300);
    const int shortHeight = body.y1 - body.y0;
    EXPECT_GT(shortHeight, 0);
    EXPECT_EQ(box->buttons->Rect().y0, 173);
    EXPECT_EQ(box->buttons->Rect().x1, 349);
    // Centred on the 800 x 640 layout.
    EXPECT_EQ(box->targetX, 200.0f);
    EXPECT_EQ(box->targetY, 220.0f);

    std::string longText;
    for (int i = 0; i < 150; ++i) longText += "words ";
    box = Box(kBoxButtonsOk, longText.c_str());
    box->body->GetRect(body);
    EXPECT_GT(body.y1 - body.y0, 4 * shortHeight);
    EXPECT_GT(body.y1, 173);
    EXPECT_GE(box->buttons->Rect().y0, body.y1);
    EXPECT_EQ(box->height, box->buttons->Rect().y1);
    EXPECT_EQ(box->title, "Warning");
    EXPECT_EQ(box->text, longText);
}

// Also while the system pointer stands in for the mode's (the mouse over another window): the
// box then took the hand-over's hiding for the screens' and hid a shown pointer when it closed.
TEST_F(MessageBoxTest, ThePointerShowsWhileTheBoxIsOpenAndHidesAgainIfItWasHidden)
{
    app->game.windowed = 1;
    app->game.clientRect = {0, 0, kWidth, kHeight};
    GMousePointer& pointer = mode->pointer;
    for (const bool away : {false, true}) {
        for (const bool hidden : {true, false}) {
            SCOPED_TRACE(std::string(away ? "mouse away, " : "") + (hidden ? "hidden" : "shown"));
            pointer.UseSystemCursor(0);
            PointTo(400, 300);
            if (hidden)
                pointer.Hide();
            else
                pointer.Show();
            if (away) {
                mode->Handle(110, -1000, 0);
                ASSERT_EQ(pointer.IsUsingSystemCursor(), 1);
            }
            Box(kBoxButtonsOk);
            EXPECT_TRUE(pointer.IsVisible());
            mode->Handle(102);
            Pump();
            ASSERT_EQ(screen->firstChild, nullptr);
            EXPECT_EQ(static_cast<bool>(pointer.IsVisible()), !hidden);
            pointer.UseSystemCursor(0);
            EXPECT_EQ(static_cast<bool>(pointer.IsDrawn()), !hidden);
        }
    }
}

// What stands under a pointer that does not move lights up as the screens change under it: the
// box's "No" once the box has slid in under the pointer, the screen's button once the box is gone.
// Both stayed unlit until the player moved the mouse.
TEST_F(MessageBoxTest, WhatIsUnderAStillPointerLightsUpWhenABoxArrivesOrGoes)
{
    CPlaneMessageBox* box = Box(kBoxButtonsYesNo);
    const GRect no = box->buttons->ItemAt(1).box;
    const int x = static_cast<int>(box->targetX) + (no.x0 + no.x1) / 2;
    const int y = static_cast<int>(box->targetY) + (no.y0 + no.y1) / 2;
    PointTo(x, y);   // where "No" will stand; the box is still outside the screen
    mode->Pump();
    mode->RefreshHover();
    EXPECT_EQ(box->buttons->ItemAt(1).state, 0);
    for (int i = 0; i < 100 && (box->posX != box->targetX || box->posY != box->targetY); ++i) {
        screen->Update(0.05f);
        mode->RefreshHover();
    }
    ASSERT_EQ(box->posX, box->targetX);
    EXPECT_EQ(box->buttons->ItemAt(0).state, 0);
    EXPECT_EQ(box->buttons->ItemAt(1).state, 1);

    // Over the screen's button, which the modal box keeps from the pointer; Enter closes the box
    // and the button lights up.
    GButton* screenButton = dynamic_cast<GButton*>(screen->WidgetAt(0));
    ASSERT_NE(screenButton, nullptr);
    PointTo(110, 55);
    mode->Pump();
    EXPECT_EQ(screenButton->GetState(), 0);
    mode->Handle(102);
    Pump();
    ASSERT_EQ(screen->firstChild, nullptr);
    mode->RefreshHover();
    EXPECT_EQ(screenButton->GetState(), 1);
}

TEST_F(MessageBoxTest, AnUnknownButtonSetStillGivesAButtonToCloseTheBox)
{
    CPlaneMessageBox* box = Box(9);
    EXPECT_EQ(box->buttonSet, kBoxButtonsOk);
    EXPECT_EQ(box->buttons->Count(), 1);
    EXPECT_NE(Warnings().find("button set 9"), std::string::npos);
    mode->Handle(101);
    EXPECT_EQ(Pump(), "3178 3177 0");
}

} // namespace
