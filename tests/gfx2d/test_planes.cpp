// Screens driven only by application messages: focus, pointer routing, animations, removal and
// replacement of planes, message boxes and the mouse pointer.
#include <string>

#include <gtest/gtest.h>

#include "gfx2d/CPlane.h"
#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GColorRect.h"
#include "gfx2d/GCursorImage.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GMousePointer.h"
#include "gfx2d/GPicture.h"
#include "gfx2d/WidgetFixture.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "sys/SysCursor.h"
#include "sys/SysWindow.h"

namespace {

constexpr int kButtonMessage = 701;

// A screen with every widget kind of the toolkit.
class TestScreen : public CPlane {
public:
    TestScreen(CGameApp* app, uint32_t picture, uint32_t button) : CPlane(app)
    {
        AddWidget(new GPicture(app, static_cast<int>(picture), 20, 20), 0);
        AddWidget(anim = new GAnimPicture(app), 1);
        AddWidget(this->button = new GButton(app, static_cast<int>(button), kButtonMessage), 0);   // at 100, 50
        AddWidget(new GCursorImage(app), 0);
        label = AddLabel({200, 20, 400, 40}, "Kestrundo", kAlignLeft | kAlignTop);
        first = new GEditField(app, {20, 100, 220, 120}, "", 14);
        second = new GEditField(app, {20, 130, 220, 150}, "", 14);
        for (GEditField* f : {first, second}) {
            f->SetFont(120, 0, 0, 0);
            f->SetFocusable(1);
            AddWidget(f, 0);
        }
        AddWidget(new GColorRect(app), 0);
        AddWidget(new GAlignedLabel(app, {200, 50, 400, 70}, "HUD", kAlignCentre), 0);
        AddWidget(time = new GTimeDisplay(app, {200, 80, 400, 100}, kAlignLeft), 0);
        time->SetFont(120, -1);
        time->SetTime(83.45f);
        row = new GTextRow(app, 400, 560, kAlignCentre);
        row->SetCount(2);
        row->SetItem(0, "Back", 801);
        row->SetItem(1, "Next", 802);
        row->Layout();
        AddWidget(row, 0);
        AddWidget(menuButton = new GMenuButton(app, 1, 500, 200, "Options", 803, kAlignLeft | kAlignTop), 0);
        static const char* values[] = {"Off", "On"};
        selector = new GSelector(app, 0, 0, kAlignLeft | kAlignTop, 804, 0);
        selector->SetItems(500, 250, 2, values);
        AddWidget(selector, 0);
        AddWidget(list = new GListHighlight(app, 500, 300, 700, 320), 0);
        list->SetRowCount(5);
    }
    GAnimPicture* anim;
    GButton* button;
    GLabel* label;
    GEditField* first;
    GEditField* second;
    GTimeDisplay* time;
    GTextRow* row;
    GMenuButton* menuButton;
    GSelector* selector;
    GListHighlight* list;
};

class PlaneTest : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        UseTestPointer();
        screen = new TestScreen(app, pictureId, button4Id);
        screen->typeId = 3;
        mode->currentScreen = screen;
        app->queue.Clear();
    }
    TestScreen* screen = nullptr;
};

TEST_F(PlaneTest, FocusMovesInWidgetOrderAndFieldsTakeText)
{
    mode->Handle(103);
    EXPECT_EQ(mode->focusedEdit, screen->first);
    mode->Pump();
    for (char c : std::string("Truck")) mode->Handle(106, c);
    EXPECT_STREQ(screen->first->GetText(), "Truck");

    mode->Handle(103);
    EXPECT_EQ(mode->focusedEdit, screen->second);
    GMessage m;
    std::string posted;
    while (app->queue.Get(m)) {
        posted += std::to_string(m.id) + " ";
        if (m.id == 151 || m.id == 159) {
            EXPECT_EQ(m.arg1, reinterpret_cast<intptr_t>(screen->first));
        }
    }
    EXPECT_NE(posted.find("159"), std::string::npos);
    EXPECT_NE(posted.find("151"), std::string::npos);

    mode->Handle(103);   // past the last focusable widget: no focus
    EXPECT_EQ(mode->focusedEdit, nullptr);
    mode->Handle(104);   // backwards from nothing: the last one
    EXPECT_EQ(mode->focusedEdit, screen->second);
    app->queue.Clear();
    mode->Handle(102);   // Enter commits the text
    EXPECT_EQ(mode->focusedEdit, nullptr);
    EXPECT_NE(Queued().find("151"), std::string::npos);

    // A click on a field gives it the focus.
    Click(30, 105);
    EXPECT_EQ(mode->focusedEdit, screen->first);
    EXPECT_EQ(screen->first->IsFocused(), 1);
}

TEST_F(PlaneTest, AButtonClickPostsItsIdOnceAndTheClickIsTaken)
{
    PointTo(110, 55);
    EXPECT_EQ(screen->button->GetState(), 1);
    mode->Handle(111, 1);
    EXPECT_EQ(screen->button->GetState(), 2);
    EXPECT_EQ(mode->pointer.GetFrame(), 2);
    app->queue.Clear();
    mode->Handle(111, 0);
    const std::string posted = Queued();
    EXPECT_EQ(posted.substr(0, 11), "701 109 109");
    EXPECT_EQ(posted.find("701"), posted.rfind("701"));
    PointTo(5, 5);
    EXPECT_EQ(screen->button->GetState(), 0);

    // Even on a plane that is not modal the release over a button is used up.
    screen->modal = 0;
    PointTo(110, 55);
    GMessage release{111, 0, 0, 0, 0};
    mode->pointer.SetPrimaryButton(0);
    EXPECT_EQ(screen->OnLeftButton(&mode->pointer, release, 110, 55), 1);
    EXPECT_EQ(screen->OnLeftButton(&mode->pointer, release, 5, 590), 0);
    screen->modal = 1;
    EXPECT_EQ(screen->OnLeftButton(&mode->pointer, release, 5, 590), 1);
}

TEST_F(PlaneTest, ChoiceWidgetsFollowThePointer)
{
    const GRect item = screen->row->ItemAt(1).box;
    app->queue.Clear();
    Click(item.x0 + 1, item.y0 + 1);
    EXPECT_NE(Queued().find("802"), std::string::npos);

    const GRect hot = screen->selector->HotRect(GSelector::kValue);
    Click(hot.x0 + 2, hot.y0 + 2);
    EXPECT_EQ(screen->selector->GetIndex(), 1);

    PointTo(600, 300 + 22 * 3 + 5);
    EXPECT_EQ(screen->list->HoverRow(), 3);
    app->queue.Clear();
    Click(600, 300 + 22 * 3 + 5);
    EXPECT_EQ(screen->list->SelectedRow(), 3);
    const std::string posted = Queued();
    EXPECT_EQ(posted.find("3410"), posted.rfind("3410"));   // once per click
    EXPECT_NE(posted.find("3410"), std::string::npos);

    const GRect mb = screen->menuButton->Rect();
    app->queue.Clear();
    Click(mb.x0 + 2, mb.y0 + 8);
    EXPECT_NE(Queued().find("803"), std::string::npos);
}

TEST_F(PlaneTest, TheScreenDrawsItsWidgets)
{
    screen->first->SetText("Go", -1);
    screen->Draw();
    EXPECT_EQ(PixelAt(25, 25), 0x101010u);                      // picture
    EXPECT_EQ(PixelAt(120, 60), kButtonColours[0] & 0xFFFFFF);  // button, normal frame
    EXPECT_GT(Lit({200, 20, 400, 40}), 50);                     // label
    EXPECT_GT(Lit({20, 100, 220, 120}), 20);                    // edit field text
    EXPECT_GT(Lit({200, 80, 400, 100}), 50);                    // time
    EXPECT_GT(Lit(screen->row->Rect()), 50);
    EXPECT_GT(Lit(screen->menuButton->Rect()), 20);
    EXPECT_GT(Lit(screen->selector->Rect()), 20);
}

TEST_F(PlaneTest, PlanesSlideAndZoomOverTime)
{
    CPlane plane(app);
    plane.slideSpeed = 1000;
    plane.slide = 1;
    plane.targetX = 100;
    plane.posX = 0;
    plane.Update(0.02f);
    EXPECT_FLOAT_EQ(plane.posX, 20.0f);
    plane.posX = 95;
    plane.pendingId = 4242;
    plane.Update(0.02f);
    EXPECT_FLOAT_EQ(plane.posX, 100.0f);
    app->queue.Clear();
    plane.Update(0.02f);   // the update that finds it there posts
    EXPECT_EQ(Queued(), "4242");
    EXPECT_EQ(plane.done, 1);

    CPlane zoom(app);
    zoom.width = 200;
    zoom.height = 100;
    zoom.closing = 1;
    zoom.zoomX = 400;
    zoom.zoomY = 300;
    zoom.pendingId = 4343;
    zoom.remove = 1;
    zoom.typeId = 9;
    app->frameClock = 10.0f;
    zoom.startTime = 10.0f - 0.25f;
    zoom.Update(0.0f);
    EXPECT_FLOAT_EQ(zoom.scaleY * 100.0f, 10.0f);
    EXPECT_FLOAT_EQ(zoom.alpha, 0.5f);
    EXPECT_FLOAT_EQ(zoom.posX, 300.0f);
    app->queue.Clear();
    app->frameClock = 10.25f;
    zoom.Update(0.0f);
    EXPECT_EQ(zoom.scaleX, 0.0f);
    EXPECT_EQ(Queued(), "4343 3177");
    EXPECT_EQ(zoom.closing, 0);
}

TEST_F(PlaneTest, ChildrenAreDetachedAndReplacedBetweenMessages)
{
    CPlane* b = screen->OpenChild(5, 1);
    CPlane* a = screen->OpenChild(7, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(screen->firstChild, a);
    mode->Handle(3177, 5);
    EXPECT_EQ(screen->firstChild, a);
    EXPECT_EQ(a->nextSibling, nullptr);
    screen->OpenChild(5, 1);
    mode->Handle(3177, 7);
    ASSERT_NE(screen->firstChild, nullptr);
    EXPECT_EQ(screen->firstChild->typeId, 5);
    EXPECT_EQ(screen->firstChild->nextSibling, nullptr);

    // A child asks to be replaced by screen 16, not modal.
    CPlane* sender = screen->firstChild;
    app->queue.Clear();
    app->queue.PostObject(3214, sender, 16);
    mode->Pump();
    ASSERT_NE(screen->firstChild, nullptr);
    EXPECT_EQ(screen->firstChild->typeId, 16);
    EXPECT_EQ(screen->firstChild->modal, 0);
    EXPECT_EQ(screen->firstChild->nextSibling, nullptr);

    // The root replaces itself the same way.
    app->queue.PostObject(3214, screen, 5 | (1 << 16));
    mode->Pump();
    ASSERT_NE(mode->currentScreen, nullptr);
    EXPECT_EQ(mode->currentScreen->typeId, 5);
    screen = nullptr;

    // A queued replacement from a plane that has gone is never carried out.
    CPlane* gone = mode->currentScreen->OpenChild(7, 1);
    app->queue.PostObject(3214, gone, 16);
    mode->Handle(3177, 7);
    mode->Pump();
    EXPECT_EQ(mode->currentScreen->firstChild, nullptr);
}

TEST_F(PlaneTest, AModalChildTakesEveryPointerMessage)
{
    CPlane* box = screen->OpenChild(7, 1);
    ASSERT_NE(box, nullptr);
    PointTo(110, 55);
    EXPECT_EQ(screen->button->GetState(), 0);
    app->queue.Clear();
    mode->Handle(111, 1);
    mode->Handle(111, 0);
    EXPECT_EQ(Queued().find("701"), std::string::npos);
    box->modal = 0;
    PointTo(111, 56);
    EXPECT_EQ(screen->button->GetState(), 1);
}

TEST_F(PlaneTest, AMessageBoxOpensModalUnderTheDeepestScreenAndSlidesIn)
{
    CPlane* child = screen->OpenChild(5, 1);
    mode->Handle(103);
    ASSERT_NE(mode->focusedEdit, nullptr);
    CPlaneMessageBox* box = ShowMessageBox(app, screen, 1, kBoxButtonsOk, "Title", "%d trucks", 4);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(child->firstChild, box);
    EXPECT_EQ(box->modal, 1);
    EXPECT_EQ(box->typeId, PLANE_MM_MESSAGEBOX_BIG);
    EXPECT_EQ(box->text, "4 trucks");
    EXPECT_EQ(mode->focusedEdit, nullptr);
    EXPECT_EQ(box->slide, 1);
    EXPECT_TRUE(box->posX < 0 || box->posX > 800);
    for (int i = 0; i < 200 && box->posX != box->targetX; ++i) box->Update(0.02f);
    EXPECT_EQ(box->posX, box->targetX);

    const std::string longText(2000, 'x');
    ShowMessageBox(app, screen, 0, kBoxButtonsOk, "Title", "%s", longText.c_str());
    EXPECT_NE(Warnings().find("cut to 1019"), std::string::npos);
}

TEST_F(PlaneTest, ThePointerStaysOnAFullScreenAndHandsOverInAWindow)
{
    GMousePointer& pointer = mode->pointer;
    pointer.SetBounds({0, 0, 800, 600});
    pointer.SetPosition(795, 300, 1);
    pointer.MoveBy(20, 0);
    EXPECT_EQ(pointer.Rect().x0, 799);
    EXPECT_EQ(pointer.LastMove().x, 20);

    app->game.windowed = 1;
    app->game.clientRect = {50, 40, 850, 640};
    pointer.SetPosition(795, 300, 1);
    pointer.MoveBy(20, 0);
    EXPECT_EQ(pointer.IsUsingSystemCursor(), 1);
    EXPECT_FALSE(pointer.IsDrawn());
    EXPECT_TRUE(pointer.IsVisible());   // what the screens asked for stays
    EXPECT_EQ(sys::LastCursorRequests().shown, 1);
    EXPECT_EQ(sys::LastCursorRequests().x, 815 + 50);
    EXPECT_EQ(sys::LastCursorRequests().y, 300 + 40);
    const int arrows = sys::LastCursorRequests().arrow;
    pointer.UseSystemCursor(1);
    EXPECT_EQ(sys::LastCursorRequests().arrow, arrows);

    // Taking over again: pointer movement still queued is dropped and 108 comes first.
    app->queue.Clear();
    app->queue.Post(110, 3, 3);
    app->queue.Post(77);
    int x = 0, y = 0;
    const bool readable = sys::GetCursorPosition(&x, &y);
    pointer.UseSystemCursor(0);
    EXPECT_EQ(pointer.IsUsingSystemCursor(), 0);
    EXPECT_TRUE(pointer.IsDrawn());
    EXPECT_EQ(sys::LastCursorRequests().shown, 0);
    EXPECT_EQ(Queued(), "108 77");
    if (readable) {
        // The hotspot lands on the system cursor, which stays where it is.
        EXPECT_EQ(pointer.GetHotspotPosition().x, x - 50);
        EXPECT_EQ(pointer.GetHotspotPosition().y, y - 40);
        EXPECT_EQ(sys::LastCursorRequests().x, x);
        EXPECT_EQ(sys::LastCursorRequests().y, y);
    }
}

// Where the mouse reports the system pointer's place (flag kMsgPointerAt), the pointer follows it
// outside the window too. It used to keep the place it left the window from and add each new
// place to its drifting rectangle, so that the window's test for the system pointer's return
// never matched again: a second window's program took the pointer for good.
TEST_F(PlaneTest, AfterAHandOverThePointerFollowsTheSystemPointerAndComesBackAsTheScreensAsked)
{
    GMousePointer& pointer = mode->pointer;
    app->game.windowed = 1;
    app->game.clientRect = {900, 50, 1700, 650};
    pointer.SetBounds({0, 0, 800, 600});
    pointer.SetHotspot(3, 2);
    pointer.SetPosition(400, 300, 1);
    // A race hides its pointer; its in-race screen shows it again.
    pointer.SetEnabled(0);
    auto pointAt = [&](int x, int y) {
        GMessage m;
        m.id = 110;
        m.flag = kMsgPointerAt;
        m.word = PointerAtWord(x, y);
        if (!mode->HandleInput(m)) mode->OnMessage(m);
    };
    // Out to the left, across another window, and once more.
    for (const GPoint at : {GPoint{-20, 240}, GPoint{-600, 100}, GPoint{-450, 330}}) {
        pointAt(at.x, at.y);
        EXPECT_EQ(pointer.IsUsingSystemCursor(), 1);
        EXPECT_EQ(pointer.GetHotspotPosition().x, at.x);
        EXPECT_EQ(pointer.GetHotspotPosition().y, at.y);
    }
    EXPECT_EQ(sys::LastCursorRequests().x, -20 + 900);
    // A screen opens while the system cursor stands in: the pointer is shown as asked, but not
    // drawn meanwhile.
    pointer.Show();
    EXPECT_TRUE(pointer.IsVisible());
    EXPECT_FALSE(pointer.IsDrawn());
    // Back over the window: the place is inside, and taking over shows the pointer the screen
    // asked for.
    pointAt(400, 240);
    EXPECT_EQ(pointer.GetHotspotPosition().x, 400);
    EXPECT_EQ(pointer.GetHotspotPosition().y, 240);
    pointer.UseSystemCursor(0);
    EXPECT_EQ(pointer.IsUsingSystemCursor(), 0);
    EXPECT_TRUE(pointer.IsDrawn());
    // Hidden by the race meanwhile: it comes back hidden.
    pointAt(-5, 10);
    pointer.Hide();
    pointer.UseSystemCursor(0);
    EXPECT_FALSE(pointer.IsDrawn());
    EXPECT_FALSE(pointer.IsVisible());
}

} // namespace
