// The race's flow: its rules, the countdown and the start, pause, the race end and its results,
// restarts, and the messages that carry them.
#include <algorithm>
#include <cstdio>
#include <ctime>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "gfx2d/GApp.h"
#include "gfx2d/CPlane.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCameraDisplay.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CLevelDesc.h"
#include "race/CLoadingScreen.h"
#include "race/CNetRace.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "race/GCheckpoint.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GCheckpoint.h"
#include "world/GTrack.h"
#include "world/GView.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kStartGroup = 1;
constexpr int kLapGroup = 0;

// The countdown's digits and "GO!", 1.5 s apart.
constexpr int kMsgCount3 = 3264, kMsgCount2 = 3265, kMsgCount1 = 3266, kMsgGo = 3267, kMsgStart = 3268;
constexpr uint32_t kCountStepMs = 1500;
constexpr int kMsgResults = 3270;
constexpr uint32_t kResultsDelayMs = 1500;
// A client looks this often for its server's recorded results, and this long at most.
constexpr uint32_t kResultsPollMs = 50;
constexpr uint64_t kResultsWaitMs = 5000;
constexpr int kMsgReload = 3198, kMsgReloadHierarchy = 3199, kMsgReloadTextures = 3197;
constexpr int kMsgRestart = 3200;
constexpr int kMsgCautionDone = 3259;
constexpr int kMsgLoadedOn = 3279;
constexpr int kMsgLevelLoaded = 3189;
constexpr int kMsgBack = 101, kMsgEscape = 3032;
constexpr int kMsgCloseChild = 3177;

// Screens the race opens; the menus' factory makes them.
constexpr int kScreenInRaceMenu = 24;
constexpr int kScreenRaceEnd = 26;

// Messages a restart drops, waiting or delayed.
constexpr int kDroppedOnReset[] = {154,  kMsgEscape, kMsgBack, 3278, kMsgReloadTextures, kMsgReload, kMsgReloadHierarchy,
                                   kMsgRestart, kMsgLeave, 3264, 3265, 3266, 3267, 3268, 3269, 3270, 3271, 3272,
                                   3273, 3037};

} // namespace

void CLevel::CreateRules()
{
    ReleaseRules();
    CRaceRules::Links links;
    CRigidBodyWorld& bodies = m_race->Bodies();
    links.world = &bodies;
    links.drivers = &m_race->Drivers();
    links.groups = &m_race->Checkpoints();
    links.queue = &app->queue;
    links.session = Session();
    links.config = &gc->config;
    links.record = &m_race->Record();
    m_cameraDisplay = MakeCameraDisplay();
    links.display = m_cameraDisplay.get();
    links.allByComputer = &useAI;
    links.services = m_race;
    links.switches = app->switches;
    m_rules = std::make_unique<CRaceRules>(links);
    // A game draws its race seed from the program's generator; a test sets its own. The
    // computers of a network race all take the server's session id, so their draws (the start
    // slots first) agree.
    const int serverId = links.session && IsNetworkRace() ? links.session->ServerId() : 0;
    if (!raceSeedSet)
        raceSeed = serverId ? static_cast<uint32_t>(serverId)
                            : static_cast<uint32_t>(Random()) << 16 ^ static_cast<uint32_t>(Random());
    m_rules->Seed(raceSeed);
    m_rules->ResetRaceWide();
    bodies.race = m_rules.get();
}

void CLevel::ReleaseRules()
{
    if (!m_rules) return;
    if (m_race && m_race->Bodies().race == m_rules.get()) m_race->Bodies().race = nullptr;
    m_rules.reset();
}

void CLevel::ShuffleStartSlots()
{
    int n = 0;
    if (m_worldServices)
        for (const GCheckpoint* c = m_worldServices->World().context.checkpointLists[kStartGroup]; c; c = c->next) ++n;
    n = std::min(n, kMaxStartSlots);
    uint32_t own = 1;
    uint32_t* random = m_rules ? m_rules->RaceRandom() : &own;
    for (int j = 0; j < n; ++j) {
        int r = NextRandom(random) % n;
        // The next free slot, wrapping round.
        for (int k = 0; k < j;) {
            if (startSlots[k] == r) {
                r = (r + 1) % n;
                k = 0;
            } else {
                ++k;
            }
        }
        startSlots[j] = r;
    }
    for (int j = n; j < kMaxStartSlots; ++j) startSlots[j] = -3 - 2 * (j - n);
    for (int k = 0; k < kMaxStartSlots; ++k) NextRandom(random);
}

void CLevel::ResetRaceFields(CCar& car, int state)
{
    const CLevelDesc& level = m_race->Level();
    car.damage.Reset();
    car.ShowDamage();
    car.damageWarningShown = 0;
    car.nextCheckpoint = 0;
    car.lastCheckpointTouched = -1;
    std::fill(std::begin(car.wreckTaken), std::end(car.wreckTaken), 0);
    car.wrecksTaken = 0;
    car.lap = 1;
    car.raceTime = 0.0f;
    car.raceTimeReference = m_race->Bodies().SimClock();
    car.finishTime = 0.0f;
    car.turboCharges = level[LP_TURBO];
    car.turboActive = 0;
    // A truck whose computer left a network race stays out of every race after.
    car.raceState = m_rules && m_rules->HasLeft(car) ? static_cast<int>(CCar::kLeft) : state;
}

void CLevel::StartCountdown()
{
    if (!m_rules) return;
    const bool client = m_rules->IsNetworkClient() != 0;
    if (app->switches[kSwitchEdit] != 0.0f) {
        StartRace();
        ShowHudAll(1, 0.1f);
        if (!client) m_rules->ForceState(GNetSession::kStateRacing);
        return;
    }
    if (!client) {
        if (m_race->Drivers().gameMode == kFreeRun) {
            app->queue.Post(kMsgStart);
        } else {
            const float seconds = std::max(0.0f, m_race->Bodies().Params()[GP_START_DELAY]);
            const uint32_t d = static_cast<uint32_t>(seconds * 1000.0f);
            app->queue.PostDelayed(kMsgCount3, d);
            app->queue.PostDelayed(kMsgCount2, d + kCountStepMs);
            app->queue.PostDelayed(kMsgCount1, d + 2 * kCountStepMs);
            app->queue.PostDelayed(kMsgGo, d + 3 * kCountStepMs);
        }
    }
    ShowHudAll(1, std::min(m_race->Level()[LP_TIME], 3.0f));
    m_rules->ResetRaceWide();
    for (CControl* c : m_race->Bodies().Cars()) ResetRaceFields(*static_cast<CCar*>(c), CCar::kWaiting);
}

void CLevel::StartRace()
{
    if (!m_rules) return;
    m_rules->ResetRaceWide();
    for (CControl* c : m_race->Bodies().Cars()) {
        CCar& car = *static_cast<CCar*>(c);
        ResetRaceFields(car, CCar::kRacing);
        // A gear change begun in the countdown starts over from the race's clock.
        car.clutch = 0.0f;
        car.shiftStart = 0.0f;
        car.targetGear = car.gear;
    }
    // The players' direction arrows show once the cameras carry them.
}

int CLevel::SetPaused(int on)
{
    const uint64_t now = m_worldServices ? m_worldServices->World().context.NowMs() : 0;
    if (on) {
        if (paused || currentScreen || IsNetworkRace()) return 0;
        paused = 1;
        pauseStartMs = now;
        return 1;
    }
    if (!paused || IsNetworkRace()) return 0;
    paused = 0;
    raceStartMs += now - pauseStartMs;
    return 1;
}

void CLevel::Restart()
{
    GNetSession* session = Session();
    if (session && session->IsClient()) {
        // A client: the server starts the next race on every computer at once.
        LogRaport("Another race asked for: waiting for the server to start it");
        waitingForServer = 1;
        // Said where the race's messages stand, in their style, in place of the finish place.
        ShowMessageAll(2, HudText(kWaitingForServerText), nullptr, 1.0f);
        return;
    }
    if (runMode == kRunClient) {
        // A client whose server has gone: there is nobody to race.
        LogRaport("Another race asked for, but the server has gone: back to the menus");
        app->queue.Post(kMsgLeave);
        return;
    }
    ResetRace();
}

void CLevel::RestartWithServer()
{
    GNetSession* session = Session();
    if (!session || !session->IsClient() || !m_levelLoaded) return;
    LogRaport("The server starts the race again");
    waitingForServer = 0;
    // Whatever was open over the race (its results, the question, a menu) closes: the race is on.
    delete currentScreen;
    currentScreen = nullptr;
    focusedEdit = nullptr;
    if (m_worldServices) m_worldServices->World().SetActive(1);
    ResetRace();
}

void CLevel::ResetRace()
{
    if (!m_race || !m_worldServices) return;
    // Every race starts with its players at their own wheels, whatever F6 was left at.
    useAI = 0;
    waitingForServer = 0;
    resultsAwaitedSince = 0;
    if (auto* net = dynamic_cast<GNetServices*>(app)) {
        // A server takes every computer back to the level loaded (a common state that otherwise
        // only rises): that is what tells its clients that the race starts again.
        if (net->Net().IsServer()) net->Net().ForceState(GNetSession::kStateLoaded);
        else net->Net().SetState(GNetSession::kStateLoaded);
    }
    if (m_netRace) m_netRace->ForgetStates();
    CRigidBodyWorld& bodies = m_race->Bodies();
    for (CControl* c : bodies.Cars()) {
        CCar& car = *static_cast<CCar*>(c);
        car.ResetDriveTrain();
        car.Reset();
    }
    bodies.LoadStates();
    // The level's particle emitters give their particles back with the world's effects later.
    if (GTrack* track = m_worldServices->World().context.track) track->Reset();
    for (int id : kDroppedOnReset) {
        app->queue.RemoveAll(id);
        app->queue.CancelDelayed(id);
    }
    StartCountdown();
}

std::vector<RaceCarResult> CLevel::ResultRows() const
{
    std::vector<RaceCarResult> rows;
    if (!m_race) return rows;
    for (CControl* c : m_race->Bodies().Cars()) {
        const CCar& car = *static_cast<const CCar*>(c);
        RaceCarResult row;
        row.driverName = car.driverName;
        row.driverId = car.driverId;
        row.raceState = car.raceState;
        row.lap = car.lap;
        row.nextCheckpoint = car.nextCheckpoint;
        row.raceTime = car.raceTime;
        row.damage = car.damage.GetDamage();
        row.wrecksTaken = car.wrecksTaken;
        row.human = IsHumanTruck(car);
        rows.push_back(row);
    }
    return rows;
}

void CLevel::RecordResults()
{
    if (!m_race || !m_rules) return;
    std::vector<RaceCarResult> rows = ResultRows();
    const int checkpoints = static_cast<int>(m_race->Checkpoints().active[kLapGroup].size());
    const int32_t date = dateClock ? dateClock() : static_cast<int32_t>(std::time(nullptr));
    m_race->Drivers().RecordRaceResults(rows.data(), static_cast<int>(rows.size()), checkpoints,
                                        m_rules->RaceRandom(), date);
    // A computer's car still racing was given its finish (or its wreck) by the recording: the
    // trucks take it, so the results show what was recorded and a server's states carry it to its
    // clients. A human player's truck still racing stays so: not finished, with no result.
    const std::vector<CControl*>& cars = m_race->Bodies().Cars();
    for (size_t i = 0; i < rows.size() && i < cars.size(); ++i) {
        CCar& car = *static_cast<CCar*>(cars[i]);
        car.raceState = rows[i].raceState;
        car.raceTime = rows[i].raceTime;
    }
}

bool CLevel::AwaitsServersResults()
{
    // A client records the results its server recorded: in the modes where recording settles
    // the computers' trucks still racing, it waits for the server's state that shows them
    // settled, for a while. (A Dizoz Erevi race is settled by the server's rules when it ends; a
    // human player's truck still racing then stays so, not finished, on every computer.)
    if (!m_rules || !m_rules->IsNetworkClient() || !m_race) return false;
    const int mode = m_race->Drivers().gameMode;
    if (mode != kCircuitRace && mode != kRududAdozEvov) return false;
    bool racing = false;
    for (CControl* c : m_race->Bodies().Cars()) {
        const CCar& car = *static_cast<const CCar*>(c);
        racing = racing || (car.raceState == CCar::kRacing && !IsHumanTruck(car));
    }
    const uint64_t now = m_worldServices->World().context.NowMs();
    if (!racing) {
        resultsAwaitedSince = 0;
        return false;
    }
    if (resultsAwaitedSince == 0) resultsAwaitedSince = now;
    if (now - resultsAwaitedSince < kResultsWaitMs) return true;
    LogWarning("The server's results did not come: the trucks still racing are settled here");
    resultsAwaitedSince = 0;
    return false;
}

void CLevel::OpenScreen(int id)
{
    CPlane* screen = CreatePlane(app, id);
    if (!screen) return;   // the menus are not there: the race goes on
    delete currentScreen;
    currentScreen = screen;
}

void CLevel::OnEscape()
{
    if (editor.open) {
        // The material pages step back towards the material choice; any other page closes.
        if (editor.category == 8 || editor.category == 7) OpenEditor(editor.category - 1);
        else CloseEditor();
        return;
    }
    if (paused) {
        if (!IsNetworkRace()) SetPaused(0);
        return;
    }
    if (currentScreen) {
        LogRaport("Detach 3 %x", static_cast<unsigned>(currentScreen->typeId));
        app->queue.Post(kMsgCloseChild, currentScreen->typeId);
        return;
    }
    // Over, the race has its results and nothing to go back to; a client waiting for the server's
    // next race can still leave by the in-race menu.
    if (m_rules && m_rules->GameState() == GNetSession::kStateOver && !waitingForServer) return;
    OpenScreen(kScreenInRaceMenu);
}

void CLevel::SavePosition()
{
    const char* file = savePositionFile.c_str();
    if (!file[0] || !view) return;
    std::FILE* f = std::fopen(file, "a");
    if (!f) {
        LogWarning("Cannot append the camera pose to %s", file);
        return;
    }
    const Matrix34 pose = view->GetPose();
    const float* r = pose.R.m;
    std::fprintf(f, "%f %f %f %f %f %f %f %f %f %f %f %f\n", r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8],
                 pose.t.x, pose.t.y, pose.t.z);
    std::fclose(f);
}

int CLevel::OnRaceMessage(const GMessage& message)
{
    const bool client = m_rules && m_rules->IsNetworkClient();
    GNetSession* session = Session();
    if (OnEditorMessage(message)) return 1;
    switch (message.id) {
    case kMsgBack:
    case kMsgEscape:
        OnEscape();
        return 1;
    case kMsgReload:
        if (app->liveLevel != this || !m_levelLoaded) return 1;
        if (LoadLevel(1)) {
            // A restart returns to the level as it is now.
            m_race->Bodies().SaveStates();
            StartCountdown();
        }
        return 1;
    case kMsgRestart:
        delete currentScreen;
        currentScreen = nullptr;
        focusedEdit = nullptr;
        Restart();
        return 0;
    case kMsgCautionDone:
        cautionOpen = 0;
        return 1;
    case kMsgLeave:
        cautionOpen = 0;
        if (loading) quitRequested = 1;
        else quit = 1;
        return 1;
    case kMsgCount3:
    case kMsgCount2:
    case kMsgCount1:
        lastCountdown = message.id;
        ShowMessageAll(0, message.id == kMsgCount3 ? "3" : message.id == kMsgCount2 ? "2" : "1", nullptr, 1.5f);
        if (session && session->IsServer()) session->PostRemoteEvent(message.id, 0, 0);
        return 0;
    case kMsgGo:
        lastCountdown = message.id;
        ShowMessageAll(0, HudText("GO!"), nullptr, 2.0f);
        // The report says when the race is under way: `make run`'s player without a display
        // waits for this line before it drives.
        LogRaport("Race: GO!");
        [[fallthrough]];
    case kMsgStart:
        if (!client && m_rules) m_rules->ForceState(GNetSession::kStateRacing);
        StartRace();
        return 0;
    case GNetSession::kNoticeRaceAgain:
        RestartWithServer();
        return 1;
    case GNetSession::kNoticeRaceOver:
        // The server ended the network race: this computer ends it too, after the same delay,
        // with the results it has.
        if (client) {
            const float delay = std::max(0.0f, m_race->Bodies().Params()[GP_END_DELAY]) * 1000.0f;
            app->queue.PostDelayed(kMsgRaceOver, static_cast<uint32_t>(delay));
        }
        return 1;
    case GNetSession::kNoticePlayers:
        // A computer that left or dropped out takes its trucks out of the race, and may have been
        // the last one still racing.
        if (m_rules) m_rules->TakeDepartures();
        return 0;
    case kMsgEndRaceNow:
        if (m_rules) m_rules->EndRaceNow();
        return 1;
    case kMsgRaceOver:
        ShowHudAll(0, 1.0f);
        app->queue.PostDelayed(kMsgResults, kResultsDelayMs);
        return 1;
    case kMsgResults:
        if (AwaitsServersResults()) {
            app->queue.PostDelayed(kMsgResults, kResultsPollMs);
            return 1;
        }
        RecordResults();
        OpenScreen(kScreenRaceEnd);
        return 1;
    case kMsgLapsLeft:
    case kMsgFinishPlace:
    case kMsgWreckPlace:
        return OnCameraMessage(message);
    case kMsgLoadedOn:
        if (loadingScreen) {
            char text[64];
            std::snprintf(text, sizeof text, "Started on %d of %d computers", static_cast<int>(message.arg1),
                          static_cast<int>(message.arg2));
            loadingScreen->SetProgress(text, -1.0f);
        }
        return 1;
    case kMsgLevelLoaded:
        // Taken by the loading screen when there is one; else the world shows now.
        m_worldServices->World().SetActive(1);
        return 1;
    default: return 0;
    }
}
