// The race's developer side: typed commands, the debug log and its overlay, and what the light
// calculation asks of the race while it runs.
#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "core/GClass.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GTypedCommands.h"
#include "gfx2d/GApp.h"
#include "race/CLevel.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GLightCalc.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kVkF4 = 0x73;
constexpr int kVkF6 = 0x75;
constexpr int kVkF9 = 0x78;
constexpr int kMsgReloadLevel = 3198, kMsgReloadHierarchy = 3199, kMsgReloadTextures = 3197;
constexpr uint32_t kDebugFont = 1100;
constexpr int kLineStep = 16;

// Command ids of the typed-command table.
enum : int {
    kCmdCalcLight = 28,
    kCmdCalcLightAll = 29,
    kCmdShowLights0 = 31,
    kCmdPackLights = 35,
    kCmdCalcLightShadows = 36,
    kCmdCalcLightShadowsAll = 37,
    kCmdShowLights1 = 41,
};

// Keywords match without regard to case; a "+" or "-" behind one chooses id 0.
const GTypedCommandRow kTypedCommands[] = {
    {"CL", "calc light", 0, kCmdCalcLight, 0, 0, 0},
    {"CLALL", "calc light all", 0, kCmdCalcLightAll, 0, 0, 0},
    {"CLSH", "calc light", 0, kCmdCalcLightShadows, 0, 0, 0},
    {"CLSHALL", "calc light all", 0, kCmdCalcLightShadowsAll, 0, 0, 0},
    {"PACKLI", "pack lights", 0, kCmdPackLights, 0, 0, 0},
    {"SHLI0", "show light gizmos for positive lights", 0, kCmdShowLights0, 0, 0, 0},
    {"SHLI1", "show light gizmos for negative lights", 0, kCmdShowLights1, 0, 0, 0},
};
constexpr int kTypedCommandCount = static_cast<int>(sizeof kTypedCommands / sizeof kTypedCommands[0]);

// Commands that toggle a developer switch.
const struct {
    int id;
    DevSwitch which;
} kSwitchCommands[] = {{kCmdShowLights0, kSwitchLights0}, {kCmdShowLights1, kSwitchLights1}};

const GTypedCommandRow* RowOf(int id)
{
    for (const GTypedCommandRow& row : kTypedCommands)
        if (row.value == id) return &row;
    return nullptr;
}

} // namespace

int CLevel::OnMessage(const GMessage& message)
{
    if (OnRaceMessage(message)) return 1;
    if (devVer) {
        GTypedCommands& typed = app->typedCommands;
        if (message.id == kMsgKeyDown) {
            switch (message.arg1) {
            case kVkF4: typed.Reset(); break;
            case kVkF6:
                if (Rules() && Rules()->GameMode() != kFreeRun) useAI = !useAI;
                break;
            case kVkF9: SavePosition(); break;
            default: break;   // F1 opens the parameter editor once it exists
            }
        } else if (message.id == kMsgChar) {
            typed.FeedChar(static_cast<int>(message.arg1));
            OnDeveloperChar(static_cast<int>(message.arg1));
        } else if (message.id == kMsgTypedCommand) {
            RunTypedCommand(typed.GetValue(static_cast<int>(message.arg1)));
        }
    }
    return CMode::OnMessage(message);
}

void CLevel::OnDeveloperChar(int c)
{
    GTypedCommands& typed = app->typedCommands;
    if (typed.IsMatching()) return;
    int cameras = 0;
    for (CControl* control : m_race ? m_race->Bodies().Cars() : std::vector<CControl*>{})
        if (static_cast<CCar*>(control)->GetControlType() == kDriverLocal) ++cameras;
    if (app->switches[kSwitchEdit] == 0.0f && cameras != 1) {
        statsPage = 0;
        infoPage = 0;
        return;
    }
    struct Reload {
        char key;
        int message;
        const char* text;
    };
    static const Reload kReloads[] = {{'l', kMsgReloadLevel, "Reload level"},
                                      {'o', kMsgReloadHierarchy, "Reload hierarchy"},
                                      {'t', kMsgReloadTextures, "Reload textures"}};
    switch (c) {
    case 'G': statsPage = statsPage == 0 ? 5 : statsPage - 1; return;
    case 'g': statsPage = statsPage == 5 ? 0 : statsPage + 1; return;
    case 'I':
    case 'i': infoPage = !infoPage; return;
    default: break;   // "f": the free camera, once cameras exist
    }
    if (!fastStart) return;
    for (const Reload& r : kReloads)
        if (c == r.key) {
            app->queue.Post(r.message);
            app->messageList.Add(r.text, false);
        }
}

int CLevel::RunTypedCommand(int id)
{
    const GTypedCommandRow* row = RowOf(id);
    if (!row) {
        LogWarning("Typed command %d does nothing in the race", id);
        return 0;
    }
    for (const auto& s : kSwitchCommands)
        if (s.id == id) {
            float& value = app->switches[s.which];
            value = static_cast<int>(value) != 0 ? 0.0f : 1.0f;
            char text[128];
            std::snprintf(text, sizeof text, "%s  %s", row->description, value != 0.0f ? "On" : "Off");
            app->messageList.Add(text, false);
            return 1;
        }
    app->messageList.Add(row->description, false);
    GLightCalc* calc = m_worldServices ? m_worldServices->World().context.lightCalc : nullptr;
    if (!calc) {
        LogWarning("Typed command %s: the race has no light calculation", row->keyword);
        return 0;
    }
    switch (id) {
    case kCmdCalcLight: calc->Calc(0, 0); break;
    case kCmdCalcLightAll: calc->Calc(1, 0); break;
    case kCmdCalcLightShadows: calc->Calc(0, 1); break;
    case kCmdCalcLightShadowsAll: calc->Calc(1, 1); break;
    default: calc->Pack(); break;
    }
    return 1;
}

void CLevel::DrawDebugText(int x, int y)
{
    if (EditorOpen()) return DrawEditor(x, y);
    GMessageList& messages = app->messageList;
    messages.RemoveExpired();
    GraphicServer& gs = app->graphics;
    if (!gs.SelectFont(kDebugFont)) return;   // the race's fonts are not loaded
    for (int i = 0; i < messages.Count(); ++i, y += kLineStep) gs.DrawTextXY(messages.GetText(i), x, y);
    if (debugLogShown)
        for (int i = 0; i < debugLog.Count(); ++i, y += kLineStep) gs.DrawTextXY(debugLog.Line(i), x, y);
}

void CLevel::InstallDeveloperHooks()
{
    app->typedCommands.SetTable(kTypedCommandCount, kTypedCommands);
    GLightCalc* calc = m_worldServices ? m_worldServices->World().context.lightCalc : nullptr;
    if (!calc) return;
    m_hookedCalc = calc;
    calc->hooks.showLog = [this](int on) {
        debugLogShown = on;
        if (on) debugLog.Clear();
    };
    calc->hooks.log = [this](const char* line) { debugLog.Add("%s", line); };
    calc->hooks.redraw = [this] {
        // A quit asked for meanwhile must not be lost: the race ends once the calculation has.
        uint64_t paused = 0;
        if (!app->PumpMessages(&paused)) app->appState.Set(kAppStateQuit);
        Draw();
    };
    // The time the calculation took is not simulated: the race goes on from now.
    calc->hooks.finished = [this](uint64_t nowMs) {
        const int64_t tick = ResyncTick(nowMs, raceStartMs, CRigidBodyWorld::kTicksPerSecond);
        currentTick = static_cast<uint32_t>(std::min<int64_t>(tick, UINT32_MAX));
    };
}

void CLevel::RemoveDeveloperHooks()
{
    if (m_hookedCalc) m_hookedCalc->hooks = {};
    m_hookedCalc = nullptr;
    app->typedCommands.SetTable(0, nullptr);
}
