// Loading a race in its stages (the race's pictures, the level's description, the level and its
// content) with the progress of each, the caution box, and the level's ambience sounds.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "net/GNetCatalogue.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CLevelDesc.h"
#include "race/CLoadingScreen.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GroundMaterials.h"
#include "sound/GSound.h"
#include "sound/GSoundServices.h"
#include "sys/SysMessageBox.h"
#include "world/GShadow.h"
#include "world/GWorldServices.h"

namespace {

// The race's pixmap sets and fonts: its own set, the head-up display's, the loading screen's
// background of the random variant and the widgets the in-race screens share with the menu.
constexpr uint32_t kRaceSet = 70001;
constexpr uint32_t kHudSets[] = {1101, 1102, 1103, 1104};
constexpr uint32_t kLoadingBackgroundSet = 1109;   // + the random variant
constexpr uint32_t kWidgetSet = 1108;
constexpr uint32_t kMenuFont = 120, kMenuFontBig = 121, kDeveloperFont = 5000, kOverlayFont = 1100;
// Selected while the level loads.
constexpr uint32_t kLoadingFont = 1104;
// Sets are read in pieces of this size, the network serviced between them.
constexpr int kSetChunk = 32768;

constexpr int kScreenLoading = 21;
constexpr int kMsgLevelLoaded = 3189;
constexpr int kMsgCautionDone = 3259;

// The sound sets of a race: the effects and the race's own (engines, ambience).
constexpr int kSoundSetEffects = 1, kSoundSetRace = 100;
// Ambience type t plays sound 99 + t.
constexpr int kAmbienceBase = 99;
// Finished sound copies are freed this often (frame clock, seconds).
constexpr float kSoundUpkeepSeconds = 10.0f;

} // namespace

int CLevel::Init()
{
    if (!app->StartDisplay(0)) return 0;
    m_displayStarted = true;
    // Everything of the race is drawn through the renderer.
    app->graphics.SetDrawMode(2);
    CMode::Init();
    app->input.EnumControllers();
    return LoadRace();
}

int CLevel::LoadRace()
{
    loading = 1;
    if (!m_worldServices || !m_race || !ChooseRace(choice)) {
        LogWarning("No level to race on");
        loading = 0;
        return 0;
    }
    if (!LoadRaceResources()) {
        // Without its archives the race would have no HUD, no texts and empty screens: it does
        // not start, as the menus do not without theirs (the recorded error's box says why).
        LogWarning("The race's picture and font archives cannot be read: the race does not start");
        loading = 0;
        return SayLoadFailed();
    }
    app->queue.Clear();
    // That emptied queue held the session poll the menus kept going. A network race polls as
    // well: else a client never hears the other computers' states (nor "GO!") once loaded, and
    // its server soon counts as silent.
    if (auto* net = dynamic_cast<GNetServices*>(app); net && net->Net().IsStarted())
        app->queue.Post(GNetSession::kNoticePoll);
    InitPointer();
    pointer.Hide();
    if (LoadLevel(0)) {
        StartAmbience();
        m_race->Bodies().SaveStates();
        ResetRace();
        return 1;
    }
    return SayLoadFailed();
}

int CLevel::SayLoadFailed()
{
    // A load given up (the player left, or closed the program) is no error of this computer: it
    // leaves the session as any computer that goes, and the others take its trucks out.
    if (IsNetworkRace() && !LeaveAsked())
        if (auto* net = dynamic_cast<GNetServices*>(app)) net->Net().SendValue(P_I_INITIALIZATION_ERROR, 0);
    return 0;
}

int CLevel::LoadRaceResources()
{
    CSetLoadProgress progress(*this);
    app->graphics.SetLoadProgress(&progress, kSetChunk);
    if (!m_race->LoadWads()) {
        app->graphics.SetLoadProgress(nullptr, 0);
        return 0;
    }
    resources.ReleaseAll();
    resources.AddSet(kRaceSet);
    for (uint32_t set : kHudSets) resources.AddSet(set);
    const int variant = app->randomVariant < 0 || app->randomVariant > 2 ? 0 : app->randomVariant;
    resources.AddSet(kLoadingBackgroundSet + static_cast<uint32_t>(variant));
    resources.AddSet(kWidgetSet);
    resources.AddFont(kMenuFont, true);
    resources.AddFont(kMenuFontBig, false);
    resources.AddFont(kDeveloperFont, false);
    resources.AddFont(kOverlayFont, false);
    // A missing picture shows as nothing; the race runs on.
    if (!resources.AcquireAll()) LogRaport("Some of the race's pictures or fonts are not in the archives");
    app->graphics.SetLoadProgress(nullptr, 0);
    return 1;
}

bool CLevel::CSetLoadProgress::OnProgress(uint64_t, uint64_t)
{
    auto* net = dynamic_cast<GNetServices*>(m_level.app);
    if (!net) return true;
    GNetSession& session = net->Net();
    int id = 0;
    while (session.commonState < GNetSession::kStateLoaded && session.Receive(&id)) {
    }
    // No frame runs while the sets load: the keep-alive runs here, whether anything came or not,
    // so the other computers keep hearing this one.
    session.Tick();
    return true;
}

int CLevel::PrepareLevel()
{
    GWorld& world = m_worldServices->World();
    CLevelDesc& desc = m_race->Level();
    // The description registers the sky, the environment maps and the glass in the open pass.
    desc.ReleaseSkyObject();
    desc.Load(choice.levelKey.c_str(), choice.variantKey.c_str(), m_race->Drivers().quality, gc->config,
              m_worldServices->Textures(), &world);
    // The follow cameras' parameters, read once per race mode (a reload keeps the edited ones).
    if (!m_cameraModesRead) LoadAllCameraModes(gc->config);
    m_cameraModesRead = true;
    if (auto* sound = dynamic_cast<GSoundServices*>(app)) {
        if (!m_soundStarted) m_soundStarted = sound->StartSound(0) != 0;
        sound->Sound().RegisterSoundSet(kSoundSetEffects);
        sound->Sound().RegisterSoundSet(kSoundSetRace);
        // The sound laws follow the game parameters as edited or loaded.
        const GameParams& gp = m_race->Bodies().Params();
        sound->Sound().params = {gp[GP_SOUND_POW], gp[GP_SOUND_PAN_SCALE], gp[GP_SOUND_DIST_SCALE]};
    }
    // The fade of distant objects follows the level's view distance.
    world.context.mesh.SetFadeDistance(desc[LP_ALPHA_DISTANCE], desc[LP_VIEW_DIST]);
    statsPage = 0;
    infoPage = 0;
    paused = 0;
    CloseEditor();
    debugLog.Clear();
    debugLines.Clear();
    InstallDeveloperHooks();
    return 1;
}

int CLevel::LoadLevel(int reload)
{
    GWorld& world = m_worldServices->World();
    TextManager& textures = m_worldServices->Textures();
    CRigidBodyWorld& bodies = m_race->Bodies();
    if (reload) {
        loading = 1;
        UnloadLevel();
    } else {
        textures.ReadConfig();
        m_race->GroundMaterials().LoadGroundMaterials(gc->config);
    }
    // The bodies go before the nodes they drive; the level's bodies file into a fresh grid.
    bodies.Reset();
    m_worldServices->Shadows().Reset();
    quitRequested = 0;
    holdLoading = 0;
    PrepareLevel();
    world.SetProgress(&m_worldProgress);
    if (!reload) {
        app->graphics.SelectFont(kLoadingFont);
        textures.SetLoadProgress(&m_textureProgress);
        // Until the loading screen gives way the world only clears its views.
        world.SetActive(0);
        OpenScreen(kScreenLoading);
        app->switches[kSwitchNoHud] = 0.0f;
    }
    textures.BeginRegistration();
    int loaded = LoadLevelContent(reload);
    loaded = textures.EndRegistration(loaded) && loaded;
    if (loaded) {
        m_levelLoaded = true;
        GNetSession* session = Session();
        if (session && IsNetworkRace()) {
            // This computer has loaded; frames run until every computer of the session has.
            session->SetState(GNetSession::kStateLoaded);
            while (session->commonState < GNetSession::kStateLoaded && !LeaveAsked())
                if (!Frame()) break;
        }
        // The race clock starts with the loaded level; the countdown runs on it. A network race
        // keeps every computer on the server's race from here.
        raceStartMs = world.context.NowMs();
        currentTick = 0;
        clientClockSet = false;
        if (m_levelLoaded && !LeaveAsked()) CreateNetRace();
        // A computer that left while the level loaded leaves its trucks out of the race.
        if (m_netRace && m_rules) m_rules->TakeDepartures();
        if (!reload) {
            app->queue.Post(kMsgLevelLoaded);
            // No loading screen to take it: the world shows at once.
            if (!loadingScreen) world.SetActive(1);
        }
        app->messageList.Clear();
    } else {
        UnloadLevel();
    }
    statsPage = 0;
    infoPage = 0;
    paused = 0;
    CloseEditor();
    loading = 0;
    world.SetProgress(nullptr);
    textures.SetLoadProgress(nullptr);
    return loaded && !LeaveAsked();
}

int CLevel::CLevelProgress::Progress(const char* text, float fraction)
{
    CLevel& level = m_level;
    if (level.loadingScreen)
        level.loadingScreen->SetProgress(text, fraction < 0.0f ? -1.0f : (fraction + (m_secondHalf ? 1.0f : 0.0f)) * 0.5f);
    if (!level.Frame()) level.quitRequested = 1;
    // The loading screen asks whether to give up: loading waits for the answer.
    while (level.holdLoading && !level.LeaveAsked())
        if (!level.Frame()) level.quitRequested = 1;
    return !level.LeaveAsked();
}

void CLevel::ShowCaution(const char* text, int offerLeaving)
{
    if (cautionOpen) return;
    // Nobody answers a box of the game's own where the boxes are scripted; and without the
    // menus there is no box to show.
    CPlaneMessageBox* box = nullptr;
    if (!sys::MessageBoxesScripted())
        box = ShowMessageBox(app, currentScreen, 1, offerLeaving ? kBoxButtonsOkCancel : kBoxButtonsOk, "Caution!",
                             "%s", text);
    if (!box) {
        const int answer =
            sys::ShowMessageBox(nullptr, text, "Caution!", offerLeaving ? sys::kMbYesNo : sys::kMbOk);
        if (offerLeaving && answer == sys::kIdNo) {
            // As the box's second answer: leaving.
            if (loading) quitRequested = 1;
            else quit = 1;
        }
        return;
    }
    box->SetAnswer(0, kMsgCautionDone, 0);
    if (offerLeaving) box->SetAnswer(1, kMsgLeave, 0);
    if (!currentScreen) currentScreen = box;
    cautionOpen = 1;
    while (cautionOpen && !quit)
        if (!Frame()) break;
    cautionOpen = 0;
}

void CLevel::StartAmbience()
{
    auto* services = dynamic_cast<GSoundServices*>(app);
    if (!services || !m_race) return;
    GSound& sound = services->Sound();
    const CLevelDesc& desc = m_race->Level();
    const int types[2] = {static_cast<int>(desc[LP_SOUND_AMBIENT_A_TYPE]), static_cast<int>(desc[LP_SOUND_AMBIENT_B_TYPE])};
    for (int i = 0; i < 2; ++i) {
        const int wanted = types[i] > 0 ? kAmbienceBase + types[i] : -1;
        SoundHandle& handle = ambientSounds[i];
        if (handle != kNoSound && static_cast<int>(handle & 0xFFFF) != wanted) {
            if (GSoundVoice* voice = sound.FindVoice(handle)) {
                voice->SetVolume(0.0f);
                voice->Stop();
            }
            handle = kNoSound;
        }
        if (types[i] <= 0 || handle != kNoSound) continue;
        // Past the repeat block: a restart may ask for it again at once. Silent until the frames
        // give it its level.
        handle = sound.Play(wanted, GVector{}, 0.0f, 1, 0);
        if (GSoundVoice* voice = sound.FindVoice(handle)) {
            voice->SetVolume(0.0f);
            voice->SetSpatial(0);
        }
    }
}

void CLevel::UpdateAmbience(float fade)
{
    auto* services = dynamic_cast<GSoundServices*>(app);
    if (!services || !m_race) return;
    GSound& sound = services->Sound();
    const CLevelDesc& desc = m_race->Level();
    const float t = m_race->Bodies().SimClock();
    for (int i = 0; i < 2; ++i) {
        if (ambientSounds[i] == kNoSound) continue;
        // The B rows follow the A rows in the same order.
        const int row = i == 0 ? LP_SOUND_AMBIENT_A_TYPE : LP_SOUND_AMBIENT_B_TYPE;
        const float hi = desc[row + 1], lo = desc[row + 2], t0 = desc[row + 3], t1 = desc[row + 4];
        const float wave = (std::sin(t1 != 0.0f ? t / t1 : 0.0f) + std::sin(t0 != 0.0f ? t / t0 : 0.0f)) * 0.25f + 0.5f;
        if (GSoundVoice* voice = sound.FindVoice(ambientSounds[i])) voice->SetVolume((lo + wave * (hi - lo)) * fade);
    }
    const float now = m_race->Bodies().FrameClock();
    if (now - ambientUpkeep > kSoundUpkeepSeconds) {
        sound.Update();
        ambientUpkeep = now;
    }
}
