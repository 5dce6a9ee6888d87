// The race mode and its players' HUDs: centre messages on every player camera, the HUD's fades,
// its update on the race's HUD clock and its drawing in the 2D pass, and what the race rules show
// on one truck's camera.
#include <algorithm>
#include <cstdio>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GTextFormat.h"
#include "gfx2d/GApp.h"
#include "race/CCamera.h"
#include "race/CCameraDisplay.h"
#include "race/CLevel.h"
#include "race/CLevelDesc.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GNode.h"
#include "world/GView.h"

namespace {

CCamera* AsCamera(CControl* control) { return static_cast<CCamera*>(control); }

} // namespace

const char* CLevel::HudText(const char* english) { return gc->config.GetText2("menu", "hud", english, english); }

bool CLevel::IsCamera(intptr_t address) const
{
    if (!m_race || !address) return false;
    for (CControl* c : m_race->Bodies().Cameras())
        if (reinterpret_cast<intptr_t>(AsCamera(c)) == address) return true;
    return false;
}

void CLevel::ShowMessageAll(int style, const char* text, const char* subtitle, float size)
{
    if (!m_race) return;
    for (CControl* c : m_race->Bodies().Cameras()) AsCamera(c)->ShowMessage(style, 0, text, subtitle, size);
}

void CLevel::ShowHudAll(int show, float seconds)
{
    if (!m_race) return;
    for (CControl* c : m_race->Bodies().Cameras()) AsCamera(c)->ShowHud(show, seconds);
}

void CLevel::UpdateHuds()
{
    if (!m_race) return;
    const float now = m_race->Bodies().SimClock();
    // A clock that went back (a new level's world) never winds the HUD's animations back.
    const float dt = hudClock == 0.0f ? 0.0f : std::max(0.0f, now - hudClock);
    hudClock = now;
    for (CControl* c : m_race->Bodies().Cameras()) AsCamera(c)->UpdateHud(dt);
}

void CLevel::DrawHuds()
{
    if (!m_race || app->switches[kSwitchNoHud] != 0.0f) return;
    for (CControl* c : m_race->Bodies().Cameras()) {
        float offset[2];
        AsCamera(c)->DrawHud(offset);
    }
}

int CLevel::OnCameraMessage(const GMessage& message)
{
    // The camera named in the message may have gone with a reload in the meantime.
    if (!IsCamera(message.arg1)) return 1;
    CCamera& camera = *reinterpret_cast<CCamera*>(message.arg1);
    char title[128] = "";
    if (message.id == kMsgLapsLeft) {
        const int left = static_cast<int>(message.arg2);
        if (left == 1) {
            std::snprintf(title, sizeof title, "%s", HudText("Last lap!"));
        } else {
            const char* format = HudText("%d laps left");
            if (!SameFormatArguments(format, "%d laps left")) format = "%d laps left";
            std::snprintf(title, sizeof title, format, left);
        }
        camera.ShowMessage(1, 0, title, HudText("DAMAGE REDUCED"), 1.0f);
    } else if (message.id == kMsgFinishPlace) {
        static const char* const kPlaces[4] = {"You finished 1st", "You finished 2nd", "You finished 3rd",
                                               "You finished last"};
        const intptr_t place = message.arg2;
        camera.ShowMessage(2, 0, place >= 0 && place < 4 ? HudText(kPlaces[place]) : "", nullptr, 1.0f);
    } else if (message.id == kMsgWreckPlace) {
        camera.ShowMessage(2, 0, HudText("FINISH! LAST WRECK TAKEN!"), nullptr, 1.0f);
    }
    return 1;
}

// ---- what the race rules show on a truck's camera ----

// The follow cameras' display with the HUD's part: the rules' messages on the truck's camera,
// the race messages due later on it (3271 to 3273 name the camera), and its direction arrow.
class CLevel::HudDisplay final : public CCameraDisplay {
public:
    HudDisplay(CLevel& level, CRigidBodyWorld* world) : CCameraDisplay(world), m_level(level) {}
    void ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle,
                     float scale) override
    {
        if (CCamera* camera = CameraOf(car)) camera->ShowMessage(style, colour, title, subtitle, scale);
    }
    void PostToCamera(CCar& car, int message, uint32_t delayMs, int arg) override
    {
        if (CCamera* camera = CameraOf(car))
            m_level.app->queue.PostDelayed(message, delayMs, reinterpret_cast<intptr_t>(camera), arg);
    }
    void HideArrow(CCar& car) override
    {
        if (CCamera* camera = CameraOf(car))
            if (camera->view && camera->view->overlay) camera->view->overlay->SetVisible(0);
    }

private:
    CLevel& m_level;
};

std::unique_ptr<CCameraDisplay> CLevel::MakeCameraDisplay()
{
    return std::make_unique<HudDisplay>(*this, m_race ? &m_race->Bodies() : nullptr);
}
