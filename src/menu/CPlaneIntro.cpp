/*
 * Steps through a row of pictures with one counter, `current`, and one delayed message. The
 * constructor reads the number of pictures and their delay for its form, shows the first and
 * starts the timer. Timer, key release and mouse release all end in Advance, which shows the next
 * picture, or at the end the key page (intro) or the program's end (exit). At most one timer
 * should be pending, so Advance cancels the old one before it does anything else.
 */
#include "menu/CPlaneIntro.h"

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/CMode.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CMenu.h"
#include "menu/CMenuText.h"
#include "race/CRaceServices.h"
#include "sim/GameParams.h"

namespace {

enum : int {
    kMsgBack = 101,
    kMsgEnter = 102,
    kMsgFocusNext = 103,
    kMsgFocusPrevious = 104,
    kMsgLeaveMode = 107,
    kMsgRedraw = 109,
    kMsgLeftButton = 111,
    kMsgRightButton = 112,
    kMsgKeyUp = 144,
};

constexpr float kTwoPi = 6.28318530717958647692f;

// The blink rate of the "Press Any Key" line follows the checkpoint message's, so both pulse alike.
float BlinkRate(GApp* app)
{
    if (auto* race = dynamic_cast<CRaceServices*>(app)) return kTwoPi * race->Params()[GP_BLINK_CHECKPOINT];
    // Without race services the built-in default parameters supply the rate, so the line still
    // blinks.
    const GameParams defaults;
    return kTwoPi * defaults[GP_BLINK_CHECKPOINT];
}

const char* IntroText(const char* english)
{
    return gc->config.GetText2("menu", "intro", english, english);
}

} // namespace

CPlaneIntro::CPlaneIntro(GApp* application, int introForm) : CPlane(application), intro(introForm)
{
    GConfig& config = gc->config;
    count = config.GetInt("menu", intro ? "splashCount" : "splashEndCount", 1);
    // Advance counts up from 0 and stops when `current` equals `count`; a count of -1 would never
    // be met.
    if (count < 0) count = 0;
    delay = config.GetFloat("menu", intro ? "splashDelay" : "splashEndDelay", intro ? 1.0f : 3.0f);
    // The exit's pictures are not loaded by the menu; they stay loaded until the program ends.
    if (!intro)
        for (int i = 1; i <= count; ++i) app->graphics.InitSet(static_cast<uint32_t>(kFirstExitPicture + i));

    // With no pictures this is the key page from the start, which is why the pointer and the texts
    // then stay visible and no timer is started.
    picture = new GPicture(app, count == 0 ? kKeyPagePicture : (intro ? kFirstIntroPicture : kFirstExitPicture), 0, 0);
    AddWidget(picture, 0);
    if (mode) {
        if (count == 0)
            mode->pointer.Show();
        else
            mode->pointer.Hide();
    }

    keyButton = new GMenuButton(app, 0, 400, 400, IntroText("Press Any Key"), kMsgKeyButton, kAlignTop);
    keyButton->SetFocusable(1);
    keyBlink = new GKeyframeImage(app, keyButton);
    keyBlink->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
    keyBlink->Keyframe(0).blinkRate = BlinkRate(app);
    keyBlink->SetFocusable(1);
    AddWidget(keyBlink, 1);
    lines[0] = AddLabel(GRect{50, 443, 750, 473}, MenuNamedText("intro", "Text0").c_str(), kAlignTop);
    lines[1] = AddLabel(GRect{50, 465, 750, 495}, MenuNamedText("intro", "Text1").c_str(), kAlignTop);

    if (count > 0) {
        keyBlink->Hide();
        lines[0]->Hide();
        lines[1]->Hide();
        // The delay is in seconds and the queue takes milliseconds: 3.0 becomes 3000.
        app->queue.PostDelayed(kMsgTimer, static_cast<uint32_t>(delay * 1000.0f));
    }
}

CPlaneIntro::~CPlaneIntro()
{
    // A timer still pending would otherwise deliver its message after this screen has gone.
    app->queue.CancelDelayed(kMsgTimer);
    if (!intro) return;
    // The menu loaded the intro's sets; the first is given back twice, which the server ignores
    // once its count is spent.
    GraphicServer& gs = app->graphics;
    gs.UnloadSet(static_cast<uint32_t>(kFirstIntroPicture));
    for (int i = 0; i < count; ++i) gs.UnloadSet(static_cast<uint32_t>(kFirstIntroPicture + i));
}

int CPlaneIntro::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case kMsgBack:
    case kMsgEnter:
    case kMsgFocusNext:
    case kMsgFocusPrevious:
        // Claimed as handled without a call to Advance, so these messages change nothing here.
        return 1;
    case kMsgLeftButton:
    case kMsgRightButton:
        if (message.arg1) return 1;   // pressed: only the release moves on
        Advance();
        return 1;
    case kMsgKeyUp:
    case kMsgKeyButton:
    case kMsgTimer:
        Advance();
        return 1;
    default:
        return 0;
    }
}

void CPlaneIntro::Advance()
{
    GMessageQueue& queue = app->queue;
    // After a click the old timer would still be running and would cut the next picture short.
    queue.CancelDelayed(kMsgTimer);
    // The last page was already showing, so this step opens the main menu. For an intro with count
    // 2, the first call shows picture 2102, the second the key page, and the third arrives here;
    // with count 0 the first call does.
    if (current == count) {
        if (mode) mode->pendingScreen = PLANE_MM_MAIN_MENU;
        // The mode swaps its root only while handling a message, so one is posted.
        queue.Post(kMsgRedraw);
        return;
    }
    ++current;
    if (current == count) {
        if (intro)
            ShowKeyPage();
        else
            EndProgram();
        queue.Post(kMsgRedraw);
        return;
    }
    // The constructor showed the picture at offset 0, so the offsets used here start at 1.
    ShowPicture((intro ? kFirstIntroPicture : kFirstExitPicture) + current);
    queue.Post(kMsgRedraw);
    queue.PostDelayed(kMsgTimer, static_cast<uint32_t>(delay * 1000.0f));
}

void CPlaneIntro::ShowPicture(int pixmap)
{
    picture->SetPixmap(pixmap);
    picture->MoveTo(0, 0, 0);
    picture->Invalidate();
}

// Undoes what the constructor hid. Advance starts no timer for this page, so it waits for the
// player.
void CPlaneIntro::ShowKeyPage()
{
    ShowPicture(kKeyPagePicture);
    keyBlink->Show();
    lines[0]->Show();
    lines[1]->Show();
    if (mode) mode->pointer.Show();
}

void CPlaneIntro::EndProgram()
{
    app->queue.Post(kMsgLeaveMode);
    app->appState.Set(kAppStateMenu);
    // Either a menu or a level may be live under the exit pictures, so each one present is told to
    // quit.
    if (app->liveMenu) app->liveMenu->quit = 1;
    if (app->liveLevel) app->liveLevel->quit = 1;
    app->quitGame = 1;
}
