/*
 * Links a loading level and its screen in both directions. The race reports through SetProgress,
 * which widens the bar, while OnMessage answers by setting flags on the race: holdLoading makes it
 * wait and quitRequested makes it give up. The constructor registers the plane with the live race
 * and the destructor takes it out again. Apart from that registration, the race is reached through
 * Race(), which yields null once it is no longer the live one.
 */
#include "menu/CPlaneLoading.h"

#include <cmath>
#include <string>

#include "core/GLog.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CInRaceCanvas.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CLevelList.h"
#include "race/CRaceServices.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kBarHeight = 50;
constexpr int kMenuFont = 120;

// The display name of the level the set-up chose; empty when there is none.
std::string ChosenLevelName(GApp* app)
{
    // Any missing link, be it the services, the level list or the entry, gives an empty string, so
    // the title label gets valid text.
    auto* race = dynamic_cast<CRaceServices*>(app);
    if (!race) return "";
    const CDriverDatabase& db = race->Drivers();
    const CLevelList* levels = db.Levels();
    if (!levels) return "";
    const CLevelEntry* entry = levels->Get(levels->Find(db.levelKey.c_str()));
    return entry ? entry->name : "";
}

} // namespace

CPlaneLoading::CPlaneLoading(GApp* application) : CPlane(application)
{
    m_background = new GPicture(app, InRaceBackground(app), 0, 0);
    AddWidget(m_background, 0);

    m_bar = NewTitleFrame(app);
    GKeyframe& key = m_bar->Keyframe(0);
    // The bar is the frame's picture shown up to the progress: nothing yet.
    key.clipX0 = 0.0f;
    key.clipY0 = 0.0f;
    key.clipX1 = 0.0f;
    key.clipY1 = static_cast<float>(kBarHeight);
    m_bar->SetSize(0, kBarHeight);
    AddWidget(m_bar, 0);

    const GRect lines[2] = {{30, 100, 700, 201}, {30, 200, 700, 301}};
    for (int i = 0; i < 2; ++i) {
        m_status[i] = new GLabel(app, lines[i], "", kAlignLeft | kAlignTop);
        m_status[i]->SetFont(kMenuFont, -1);
        m_status[i]->SetColor(app->colorYellow);
        // Both lines start hidden and nothing in this class shows them; SetProgress still keeps
        // the first one's text current.
        m_status[i]->Hide();
        AddWidget(m_status[i], 0);
    }

    m_heading = new GLabel(app, {30, 68, 789, 98}, MenuText("loading plane", "Loading").c_str(), kAlignRight | kAlignTop);
    m_heading->SetFont(kMenuFont, -1);
    // Dark ink: the heading stands on the pale sky of the backgrounds and on the growing bar.
    m_heading->SetColor(GColor24{}.Set(20, 24, 32));
    AddWidget(m_heading, 0);

    m_levelName = NewStepTitle(app, ChosenLevelName(app).c_str());
    AddWidget(m_levelName, 0);

    // Null when no level is live or it is not a CLevel; the screen then works without a race to
    // steer.
    m_race = dynamic_cast<CLevel*>(app->liveLevel);
    if (m_race) m_race->loadingScreen = this;
    ScaleToDisplay(this);
}

CPlaneLoading::~CPlaneLoading()
{
    // Another loading screen may have registered since; its entry is left alone.
    if (CLevel* race = Race(); race && race->loadingScreen == this) race->loadingScreen = nullptr;
}

CLevel* CPlaneLoading::Race() const
{
    // A race that has gone (it clears the live race first) is not written to.
    return m_race && app->liveLevel == m_race ? m_race : nullptr;
}

void CPlaneLoading::SetProgress(const char* text, float fraction)
{
    // The text is handled before the fraction is checked, so a caller can pass -1 to change only
    // the text.
    if (m_status[0]->SetText(text ? text : "")) m_status[0]->Invalidate();
    // NaN needs its own test: it compares false with everything, so it would pass both range
    // checks and reach the conversion to int.
    if (std::isnan(fraction) || fraction < 0.0f) return;
    const float shown = fraction > 1.0f ? 1.0f : fraction;
    const float width = shown * static_cast<float>(kBarWidth);
    // The clip and the widget's size must change together. A fraction of 0.333 gives a clip of
    // 233.1 and a size of 233 pixels; 1.7 is cut to 1 and gives 700.
    m_bar->Keyframe(0).clipX1 = width;
    m_bar->SetSize(static_cast<int>(width), kBarHeight);
    m_bar->Invalidate();
    app->queue.Post(kMsgRedraw);
}

int CPlaneLoading::OnMessage(const GMessage& message)
{
    CLevel* race = Race();
    switch (message.id) {
    case kMsgMenuBack: {
        // The hold is set before the question opens, and every way out of it below has to clear
        // it, or loading would stay stopped.
        if (race) race->holdLoading = 1;
        const std::string title = MenuNamedText("loading plane", "Title");
        const std::string text = MenuText("loading plane", "Do you want to exit?");
        CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsOkCancel, title.c_str(), "%s", text.c_str());
        if (box) {
            // Answer 0 is OK and gives up; answer 1 is Cancel and goes on loading.
            box->SetAnswer(0, kMsgLoadingGiveUp, 0);
            box->SetAnswer(1, kMsgLoadingGoOn, 0);
        } else if (race) {
            race->holdLoading = 0;   // nobody could answer: loading goes on
        }
        return 1;
    }
    case kMsgLoadingGiveUp:
        if (mode) mode->pointer.Hide();
        if (race) {
            // The hold is released along with the request, so the race is not left waiting for an
            // answer already given.
            race->holdLoading = 0;
            race->quitRequested = 1;
        }
        return 1;
    case kMsgLoadingGoOn:
        if (mode) mode->pointer.Hide();
        if (race) race->holdLoading = 0;
        return 1;
    case kMsgLevelLoaded:
        if (mode) mode->pointer.Hide();
        if (auto* world = dynamic_cast<GWorldServices*>(app)) world->World().SetActive(1);
        // The world is started first; the detach is posted because this handler is still running
        // on the plane to be removed.
        app->queue.Post(kMsgDetach, typeId);
        return 1;
    default:
        return 0;
    }
}
