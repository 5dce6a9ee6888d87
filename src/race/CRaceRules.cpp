#include "race/CRaceRules.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <vector>

#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "core/GMessageQueue.h"
#include "core/GTextFormat.h"
#include "gfx2d/CMode.h"
#include "net/GNetSession.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceServices.h"
#include "race/CRecordBuffer.h"
#include "race/GCheckpoint.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GNode.h"
#include "world/GWorld.h"

namespace {

constexpr int kStyleWarning = 0;
constexpr int kStyleRace = 1;
constexpr int kStyleGameOver = 2;
constexpr int kWhite = 0;
constexpr int kRed = 1;
constexpr float kItemMargin = 2.0f;
constexpr float kDamageItemRate = 0.0002f;   // per tick of contact
constexpr float kLapRepair = -0.5f;

CCar* AsCar(CControl* control) { return static_cast<CCar*>(control); }

float DistanceSq(const GVector& a, const GVector& b)
{
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

// Where a checkpoint stands: its node's world position, or the placement it was given.
GVector CheckpointPosition(const GCheckpoint& checkpoint)
{
    return checkpoint.node ? checkpoint.node->WorldPosition() : checkpoint.worldMatrix.t;
}

} // namespace

CRaceRules::CRaceRules(const Links& links) : m_links(links) {}

// ---- set-up ----

void CRaceRules::ResetRaceWide()
{
    if (m_links.drivers) {
        std::fill(std::begin(m_links.drivers->sharedWreckFlags), std::end(m_links.drivers->sharedWreckFlags), 0);
        m_links.drivers->wrecksTakenByAll = 0;
    }
    if (m_links.groups) std::fill(m_links.groups->wreckTaken.begin(), m_links.groups->wreckTaken.end(), 0);
    m_huntEnd = kHuntGoesOn;
}

int CRaceRules::GameMode() const { return m_links.drivers ? m_links.drivers->gameMode : kFreeRun; }

static_assert(int{CCarRace::kModeFreeRun} == int{kFreeRun} && int{CCarRace::kModeCircuitRace} == int{kCircuitRace} &&
                  int{CCarRace::kModeDizozErevi} == int{kDizozErevi} &&
                  int{CCarRace::kModeRududAdozEvov} == int{kRududAdozEvov},
              "the trucks see the driver database's game modes");

int CRaceRules::Laps() const
{
    if (GameMode() == kRududAdozEvov) return 1;
    return m_links.drivers ? m_links.drivers->Laps() : 1;
}

float CRaceRules::SimClock() const { return m_links.world ? m_links.world->SimClock() : 0.0f; }

int CRaceRules::Switch(int which) const { return m_links.world ? m_links.world->Switch(which) : 0; }

float CRaceRules::Param(int row) const
{
    if (m_links.world) return m_links.world->Params()[row];
    static const GameParams defaults;
    return defaults[row];
}

int CRaceRules::WreckCount() const
{
    if (!m_links.groups) return 0;
    return std::min(static_cast<int>(m_links.groups->active[GCheckpointGroups::kWrecks].size()), CCar::kMaxWrecks);
}

const int32_t* CRaceRules::TakenFlags(const CCar& car) const
{
    const bool global = static_cast<int>(Param(GP_WRECK_GLOBAL)) != 0;
    return global && m_links.drivers ? m_links.drivers->sharedWreckFlags : car.wreckTaken;
}

// ---- the computer drivers and the graph optimiser ----

int CRaceRules::AllDrivenByComputer() { return m_links.allByComputer && *m_links.allByComputer ? 1 : 0; }

int CRaceRules::IsOptimizing() { return m_links.world && m_links.world->aiGraph.IsOptimizing() ? 1 : 0; }

int CRaceRules::ActiveCount(int group)
{
    if (!m_links.groups || group < 0 || group >= GCheckpointGroups::kGroups) return 0;
    if (group == GCheckpointGroups::kWrecks) return WreckCount();
    return static_cast<int>(m_links.groups->active[group].size());
}

const GCheckpoint* CRaceRules::ActiveObject(int group, int index)
{
    if (index < 0 || index >= ActiveCount(group)) return nullptr;
    return m_links.groups->active[group][static_cast<size_t>(index)];
}

int CRaceRules::WreckTakenByAll(int index)
{
    if (!m_links.drivers || index < 0 || index >= WreckCount()) return 0;
    return m_links.drivers->sharedWreckFlags[index] ? 1 : 0;
}

void CRaceRules::ReadRenderSettings()
{
    if (m_links.services) m_links.services->ReadRenderSettings();
}

void CRaceRules::SetSwitch(int which, float value)
{
    if (m_links.switches && which >= 0 && which < kSwitchCount) m_links.switches[which] = value;
}

// ---- game states ----

int CRaceRules::GameState() { return m_links.session ? m_links.session->localState : localState; }

int CRaceRules::CommonState() const { return m_links.session ? m_links.session->commonState : localState; }

void CRaceRules::ForceState(int state)
{
    if (m_links.session)
        m_links.session->ForceState(state);
    else
        localState = state;
}

int CRaceRules::IsNetworkClient()
{
    return m_links.session && m_links.session->IsClient() ? 1 : 0;
}

int CRaceRules::IsNetworkRace()
{
    return m_links.session && (m_links.session->IsClient() || m_links.session->IsServer()) ? 1 : 0;
}

int CRaceRules::IsReplaying() { return m_links.record && m_links.record->playing ? 1 : 0; }

// ---- showing ----

int CRaceRules::HasLocalCamera(CCar& car) const
{
    return m_links.display && m_links.display->HasCamera(car) ? 1 : 0;
}

int CRaceRules::ForwardsTo(const CCar& car)
{
    return m_links.session && m_links.session->IsServer() && car.controlType == kDriverRemote;
}

// Its player sees what the rules say: on this computer, or on its own through the states.
int CRaceRules::HasCamera(CCar& car) { return HasLocalCamera(car) || ForwardsTo(car) ? 1 : 0; }

int CRaceRules::IsCurrentCamera(CCar& car)
{
    return m_links.display && m_links.display->IsCurrentCamera(car) ? 1 : 0;
}

void CRaceRules::ChangeCamera(CCar& car, int operation)
{
    if (m_links.display) m_links.display->ChangeCamera(car, operation);
}

void CRaceRules::ShowMessage(CCar& car, int style, int colour, const char* title, const char* subtitle, float scale)
{
    if (HasLocalCamera(car)) {
        m_links.display->ShowMessage(car, style, colour, title, subtitle, scale);
    } else if (ForwardsTo(car)) {
        GNetNotice notice;
        notice.kind = GNetNotice::kShow;
        notice.style = style;
        notice.colour = colour;
        notice.scale = scale;
        notice.title = title ? title : "";
        notice.subtitle = subtitle ? subtitle : "";
        Forward(car, std::move(notice));
    }
}

void CRaceRules::Forward(CCar& car, GNetNotice notice)
{
    int& next = m_nextNotice[&car];
    notice.sequence = next;
    next = (next + 1) & 0xFF;
    if (notice.title.size() > kNetNoticeTextMax) notice.title.resize(kNetNoticeTextMax);
    if (notice.subtitle.size() > kNetNoticeTextMax) notice.subtitle.resize(kNetNoticeTextMax);
    std::deque<Forwarded>& kept = m_forwarded[&car];
    kept.push_back({std::move(notice), m_links.world ? m_links.world->CurrentTick() : 0});
    while (kept.size() > kNetMaxNotices) kept.pop_front();
}

const std::deque<CRaceRules::Forwarded>* CRaceRules::ForwardedNotices(const CCar& car) const
{
    const auto found = m_forwarded.find(&car);
    return found == m_forwarded.end() ? nullptr : &found->second;
}

void CRaceRules::ShowNotice(CCar& car, const GNetNotice& notice)
{
    if (!HasLocalCamera(car)) return;
    switch (notice.kind) {
    case GNetNotice::kShow:
        m_links.display->ShowMessage(car, notice.style, notice.colour, notice.title.c_str(), notice.subtitle.c_str(),
                                     notice.scale);
        break;
    case GNetNotice::kCameraMessage:
        // A notice asks only for the race's own camera messages: any other id would be posted
        // into this program's queue as it stands (leave the race, quit the program).
        if (notice.message != kMsgLapsLeft && notice.message != kMsgFinishPlace && notice.message != kMsgWreckPlace) {
            LogWarning("The server's notice named message %d, which is none of the race's camera messages: dropped",
                       notice.message);
            break;
        }
        m_links.display->PostToCamera(car, notice.message, static_cast<uint32_t>(std::max(notice.delayMs, 0)),
                                      notice.arg);
        break;
    case GNetNotice::kHideArrow: m_links.display->HideArrow(car); break;
    default: break;
    }
}

const char* CRaceRules::Text(const char* english) const
{
    return m_links.config ? m_links.config->GetText2("menu", "hud", english, english) : english;
}

void CRaceRules::Show(CCar& car, int style, int colour, const char* title, const char* subtitle)
{
    ShowMessage(car, style, colour, Text(title), subtitle[0] ? Text(subtitle) : "", 1.0f);
}

void CRaceRules::PostToCamera(CCar& car, int message, uint32_t delayMs, int arg)
{
    if (HasLocalCamera(car)) {
        m_links.display->PostToCamera(car, message, delayMs, arg);
    } else if (ForwardsTo(car)) {
        GNetNotice notice;
        notice.kind = GNetNotice::kCameraMessage;
        notice.message = message;
        notice.delayMs = static_cast<int>(std::min<uint32_t>(delayMs, 60000));
        notice.arg = arg;
        Forward(car, std::move(notice));
    }
}

void CRaceRules::HideArrow(CCar& car)
{
    if (HasLocalCamera(car)) {
        m_links.display->HideArrow(car);
    } else if (ForwardsTo(car)) {
        GNetNotice notice;
        notice.kind = GNetNotice::kHideArrow;
        Forward(car, std::move(notice));
    }
}

void CRaceRules::PostRaceOver()
{
    // The server ends a network race for every computer (common state 4): a client's own view
    // of the race decides nothing.
    if (IsNetworkClient()) return;
    const float delay = std::max(0.0f, Param(GP_END_DELAY)) * 1000.0f;
    if (m_links.queue) m_links.queue->PostDelayed(kMsgRaceOver, static_cast<uint32_t>(SaturateInt(delay, 0)));
    ForceState(GNetSession::kStateOver);
}

// ---- per tick ----

void CRaceRules::UpdateRaceProgress(CCar& car)
{
    // A client's trucks have the progress its server decided.
    if (!running || IsNetworkClient()) return;
    if (car.raceState == CCar::kRacing && !IsOptimizing()) {
        const int mode = GameMode();
        if (mode == kCircuitRace || mode == kRududAdozEvov)
            CheckpointRules(car);
        else if (mode == kDizozErevi)
            WreckRules(car);
    }
    // Items work in every race state and stay where they are.
    if (PickUpItem(car, 6, -1)) {
        car.AddDamage(kDamageItemRate);
        car.ShowDamage();
    }
    if (PickUpItem(car, 7, -1)) car.rescueRequest = 1;
}

void CRaceRules::CheckpointRules(CCar& car)
{
    if (!m_links.groups) return;
    const std::vector<GCheckpoint*>& list = m_links.groups->active[GCheckpointGroups::kCheckpoints];
    const int count = static_cast<int>(list.size());
    const bool circuit = GameMode() == kCircuitRace;
    const GVector position = car.dynamic.position;
    for (int i = 0; i < count; ++i) {
        const GCheckpoint* checkpoint = list[static_cast<size_t>(i)];
        if (!checkpoint || !checkpoint->Contains(position, 0.0f)) continue;
        // The checkpoint that counted last counts again only once the truck has left it: a lap of
        // one checkpoint would otherwise count a lap on every tick spent inside it.
        if (i == car.nextCheckpoint && i == car.lastCheckpointTouched &&
            checkpoint->Contains(car.tickStartPosition, 0.0f))
            continue;
        if (i == car.nextCheckpoint) {
            car.nextCheckpoint = i + 1;
            if (car.nextCheckpoint >= count) {
                const int laps = Laps();
                if (car.lap < laps) {
                    PostToCamera(car, kMsgLapsLeft, 1500, laps - car.lap);
                    if (circuit) Show(car, kStyleRace, kWhite, "CHECKPOINT!");
                    ++car.lap;
                    car.nextCheckpoint = 0;
                    car.AddDamage(kLapRepair);
                    car.ShowDamage();
                } else if (!Switch(kSwitchEdit)) {
                    car.raceState = CCar::kFinished;
                    HideArrow(car);
                    car.finishTime = SimClock();
                    car.nextCheckpoint = count - 1;
                    Show(car, kStyleRace, kWhite, "FINISH!");
                    PostToCamera(car, kMsgFinishPlace, 1000, GetRacePosition(car));
                    CheckRaceEnd(car);
                }
            } else if (circuit) {
                Show(car, kStyleRace, kWhite, "CHECKPOINT!");
            }
            car.lastCheckpointTouched = i;
            car.lastCheckpointTime = SimClock();
        } else if (HasCamera(car) && (i != car.lastCheckpointTouched ||
                                      SimClock() - car.lastCheckpointTime > Param(GP_CHECK_INFO_TIME))) {
            Show(car, kStyleRace, kRed, circuit ? "WRONG CHECKPOINT!" : "WRONG DIRECTION!");
            car.lastCheckpointTouched = i;
            car.lastCheckpointTime = SimClock();
        }
    }
}

void CRaceRules::WreckRules(CCar& car)
{
    if (!m_links.groups || !m_links.drivers) return;
    const std::vector<GCheckpoint*>& wrecks = m_links.groups->active[GCheckpointGroups::kWrecks];
    const int count = WreckCount();
    const int32_t* taken = TakenFlags(car);
    CDriverDatabase& drivers = *m_links.drivers;
    for (int i = 0; i < count; ++i) {
        const GCheckpoint* wreck = wrecks[static_cast<size_t>(i)];
        if (taken[i] || !wreck || !wreck->Contains(car.dynamic.position, kItemMargin)) continue;
        drivers.sharedWreckFlags[i] = 1;
        car.wreckTaken[i] = 1;
        ++drivers.wrecksTakenByAll;
        ++car.wrecksTaken;
        // The radar reads the race-wide table from the groups.
        std::vector<int>& shown = m_links.groups->wreckTaken;
        if (static_cast<int>(shown.size()) < count) shown.resize(static_cast<size_t>(count), 0);
        shown[static_cast<size_t>(i)] = 1;

        if (drivers.wrecksTakenByAll >= count) {
            m_huntEnd = kLastWreckTaken;
        } else if (m_links.world) {
            const int left = count - drivers.wrecksTakenByAll;
            char subtitle[128];
            const char* format = Text("%d WRECKS LEFT");
            if (!SameFormatArguments(format, "%d WRECKS LEFT")) format = "%d WRECKS LEFT";
            std::snprintf(subtitle, sizeof subtitle, format, left);
            const char* title = Text(left == 1 ? "WRECK" : "WRECKED!");
            const char* shownSubtitle = left == 1 ? Text("THE LAST ONE") : subtitle;
            for (CControl* c : m_links.world->Cars()) ShowMessage(*AsCar(c), kStyleRace, kWhite, title, shownSubtitle, 1.0f);
        }
        break;
    }
}

void CRaceRules::EndWreckRace()
{
    if (!m_links.world) return;
    const float now = SimClock();
    // The hunt ends for every truck still racing at this moment. Each clock runs up to now (a
    // truck that had no damage check this tick has not), and all the finishers then stand at one
    // time, the longest of theirs: they raced from one start on one clock, and a truck whose clock
    // once ran two ticks in one step (the tick its rescue ended) can sum them a last bit apart,
    // which the tables, comparing times exactly, would rank.
    std::vector<CCar*> finishing;
    float time = 0.0f;
    for (CControl* c : m_links.world->Cars()) {
        CCar& other = *AsCar(c);
        if (other.raceState != CCar::kRacing) continue;
        RunRaceClock(other);
        time = std::max(time, other.raceTime);
        finishing.push_back(&other);
    }
    for (CCar* other : finishing) {
        other->raceState = CCar::kFinished;
        other->finishTime = now;
        other->raceTime = time;
    }
    // Places once every car has its final state, so the cars finishing together are placed alike.
    for (CCar* other : finishing) {
        Show(*other, kStyleRace, kWhite, "FINISH!");
        PostToCamera(*other, kMsgWreckPlace, 1000, GetRacePosition(*other));
    }
    for (CControl* c : m_links.world->Cars()) HideArrow(*AsCar(c));
    PostRaceOver();
}

bool CRaceRules::RaceClockRuns(const CCar& car)
{
    // A client's race clocks and wrecks are its server's.
    return car.raceState == CCar::kRacing && GameState() == GNetSession::kStateRacing && !Switch(kSwitchEdit) &&
           !IsNetworkClient();
}

void CRaceRules::RunRaceClock(CCar& car)
{
    if (!RaceClockRuns(car)) return;
    const float now = SimClock();
    car.raceTime += now - car.raceTimeReference;
    car.raceTimeReference = now;
}

void CRaceRules::CheckDamage(CCar& car)
{
    if (!RaceClockRuns(car)) return;
    RunRaceClock(car);
    const float now = SimClock();
    // The graph optimiser drives the cars: its own damage limit ends the drive, nothing of the
    // race applies.
    if (IsOptimizing()) {
        if (car.damage.GetDamage() > Param(GP_AI_GRAPH_MAX_DAMAGE)) m_links.world->aiGraph.NextOptimizeStep();
        return;
    }
    if (GameMode() == kFreeRun) return;
    const float damage = car.damage.GetDamage();
    if (damage >= 1.0f) {
        car.raceState = CCar::kWrecked;
        car.finishTime = now;
        HideArrow(car);
        Show(car, kStyleGameOver, kRed, "GAME OVER,", "YOUR TRUCK IS TOTALLY WRECKED!");
        CheckRaceEnd(car);
    } else if (damage >= 0.8f && !car.damageWarningShown) {
        car.damageWarningShown = 1;
        Show(car, kStyleWarning, kRed, "WARNING!,", "DAMAGE LOW!");
    }
}

void CRaceRules::CheckRaceEnd(CCar& car)
{
    // Who got how far is what one asks first of a race that did not end as expected, a
    // network race above all: each computer sees the trucks it drives move.
    const int centiseconds = SaturateInt(car.raceTime * 100.0, 0);
    LogRaport("Truck of %s (%s) %s, race time %d.%02d s", car.driverName.c_str(),
              car.controlType == kDriverLocal    ? "driven here"
              : car.controlType == kDriverRemote ? "driven from another computer"
                                                 : "computer driver",
              car.raceState == CCar::kFinished ? "finished" : "wrecked", centiseconds / 100, centiseconds % 100);
    if (!IsHumanTruck(car)) return;
    if (GameMode() == kDizozErevi) {
        if (m_huntEnd == kHuntGoesOn) m_huntEnd = kHumanOut;
        return;
    }
    DecideRaceEnd();
}

void CRaceRules::AfterTrucksStepped()
{
    // The last wreck taken and a truck totally wrecked in one tick are one moment: the trucks'
    // steps come one after another, and the hunt's end would otherwise finish the wrecked truck
    // or leave it out by which of them stepped first.
    const HuntEnd end = m_huntEnd;
    m_huntEnd = kHuntGoesOn;
    if (end == kHuntGoesOn || !running || IsNetworkClient() || GameState() != GNetSession::kStateRacing) return;
    if (end == kLastWreckTaken)
        EndWreckRace();
    else
        DecideRaceEnd();
}

void CRaceRules::DecideRaceEnd()
{
    if (CommonState() != GNetSession::kStateRacing || GameMode() == kFreeRun || !m_links.world) return;
    // Only the server sees every truck move (its own, and the clients' through their keys): it
    // decides the end, and the clients follow the common state.
    if (IsNetworkClient()) return;
    // The trucks of a computer that has left the game are out of the race (whether or not the
    // session's notice of it has come yet): they hold nobody up.
    MarkDepartures();
    const std::vector<CControl*>& cars = m_links.world->Cars();
    for (CControl* c : cars) {
        const CCar& other = *AsCar(c);
        if (IsHumanTruck(other) && other.raceState == CCar::kRacing) return;
    }

    if (GameMode() == kDizozErevi) {
        const float now = SimClock();
        // The computer drivers still racing stay in the race by chance; every staying car takes
        // part in the deal of the wrecks left, however many there are.
        std::vector<CCar*> staying;
        for (CControl* c : cars) {
            CCar& other = *AsCar(c);
            if (other.raceState != CCar::kRacing) continue;
            const int r = (NextRandom(&raceRandom) >> 3) % 1024;
            if (static_cast<float>(r) / 1023.0f > 0.1f) {
                staying.push_back(&other);
            } else {
                other.raceState = CCar::kWrecked;
                other.finishTime = now;
            }
        }
        const int wrecks = WreckCount();
        const int takenByAll = m_links.drivers ? m_links.drivers->wrecksTakenByAll : 0;
        std::vector<int> share(staying.size(), 0);
        if (!staying.empty())
            for (int left = wrecks - takenByAll; left > 0; --left)
                ++share[static_cast<size_t>(NextRandom(&raceRandom)) % staying.size()];
        for (size_t k = 0; k < staying.size(); ++k) {
            staying[k]->raceState = CCar::kFinished;
            staying[k]->wrecksTaken += share[k];
            staying[k]->finishTime = now;
        }
        float estimate;
        if (takenByAll > 0 && !cars.empty())
            estimate = AsCar(cars.front())->raceTime * static_cast<float>(wrecks / takenByAll);
        else
            estimate = 7.0f + 3.0f * static_cast<float>(NextRandom(&raceRandom) & 1023) / 1023.0f;
        for (CControl* c : cars) AsCar(c)->raceTime = estimate;
    }
    PostRaceOver();
}

void CRaceRules::EndRaceNow()
{
    if (IsNetworkClient()) return;
    if (CommonState() == GNetSession::kStateLoaded) {
        LogRaport("The race is left in its countdown, as asked");
        if (m_links.queue) m_links.queue->Post(kMsgLeave);
        return;
    }
    if (CommonState() != GNetSession::kStateRacing) return;
    LogRaport("The race ends now, with the results as they stand");
    PostRaceOver();
}

// ---- computers that leave ----

void CRaceRules::TakeDepartures()
{
    MarkDepartures();
    DecideRaceEnd();
}

void CRaceRules::MarkDepartures()
{
    // A client's trucks leave by its server's states; a local race has no truck of another
    // computer.
    GNetSession* session = m_links.session;
    if (!session || IsNetworkClient() || !m_links.world) return;
    for (CControl* c : m_links.world->Cars()) {
        CCar& car = *AsCar(c);
        if (car.controlType != kDriverRemote || HasLeft(car) || session->HasComputer(car.player)) continue;
        LogRaport("Truck of %s left the race with its computer", car.driverName.c_str());
        Depart(car);
    }
}

void CRaceRules::Depart(CCar& car)
{
    m_departed.insert(&car);
    if (car.raceState == CCar::kFinished || car.raceState == CCar::kWrecked) return;
    car.raceState = CCar::kLeft;
    // Nobody drives it any more: what its player last held is let go.
    car.controls = CarControls{};
    car.lastSample = CarControls{};
}

// ---- places ----

float CRaceRules::CheckpointDistanceSq(const CCar& car) const
{
    const std::vector<GCheckpoint*>& list = m_links.groups->active[GCheckpointGroups::kCheckpoints];
    const int index = std::clamp(car.nextCheckpoint, 0, static_cast<int>(list.size()) - 1);
    const GCheckpoint* next = list[static_cast<size_t>(index)];
    return next ? DistanceSq(car.dynamic.position, CheckpointPosition(*next)) : 0.0f;
}

float CRaceRules::WreckDistance(const CCar& car) const
{
    // The computer driver's objective, so the place measures what the truck aims at.
    GVector objective;
    if (!car.FindNearestCheckpoint(objective)) return 0.0f;
    return FastSqrt(DistanceSq(car.dynamic.position, objective));
}

int CRaceRules::GetRacePosition(const CCar& car) const
{
    if (m_links.session && m_links.session->IsClient()) {
        const auto decided = m_decidedPlaces.find(&car);
        return decided == m_decidedPlaces.end() ? 0 : decided->second;
    }
    if (car.raceState == CCar::kWrecked || car.raceState == CCar::kLeft) return -1;
    const int mode = GameMode();
    if (mode == kFreeRun || !m_links.groups || !m_links.world) return 0;
    const std::vector<CControl*>& cars = m_links.world->Cars();
    int place = 0;
    if (mode == kDizozErevi) {
        const float mine = WreckDistance(car);
        for (CControl* c : cars) {
            const CCar& other = *AsCar(c);
            if (&other == &car || other.raceState == CCar::kWrecked || other.raceState == CCar::kLeft) continue;
            if (other.wrecksTaken > car.wrecksTaken ||
                (other.wrecksTaken == car.wrecksTaken && WreckDistance(other) < mine))
                ++place;
        }
        return place;
    }
    if (m_links.groups->active[GCheckpointGroups::kCheckpoints].empty()) return 0;
    if (car.raceState == CCar::kRacing) {
        const float mine = CheckpointDistanceSq(car);
        for (CControl* c : cars) {
            const CCar& other = *AsCar(c);
            // A wrecked car is out of the race, as is one whose computer left: it has no place
            // and passes nobody.
            if (&other == &car || other.raceState == CCar::kWrecked || other.raceState == CCar::kLeft) continue;
            if (other.raceState == CCar::kFinished || other.lap > car.lap ||
                (other.lap == car.lap && other.nextCheckpoint > car.nextCheckpoint) ||
                (other.lap == car.lap && other.nextCheckpoint == car.nextCheckpoint &&
                 CheckpointDistanceSq(other) < mine))
                ++place;
        }
    } else if (car.raceState == CCar::kFinished) {
        for (CControl* c : cars) {
            const CCar& other = *AsCar(c);
            if (&other != &car && other.raceState == CCar::kFinished && other.finishTime < car.finishTime) ++place;
        }
    }
    return place;
}

int CRaceRules::TrucksInRace() const
{
    if (!m_links.world) return 0;
    int n = 0;
    for (CControl* c : m_links.world->Cars())
        if (AsCar(c)->raceState != CCar::kLeft) ++n;
    return n;
}

// ---- items and the camera ----

bool CRaceRules::PickUpItem(CCar& car, int group, int delayMs)
{
    if (!m_links.groups || group < 0 || group >= GCheckpointGroups::kGroups) return false;
    std::vector<GCheckpoint*>& items = m_links.groups->active[group];
    for (size_t i = 0; i < items.size(); ++i) {
        GCheckpoint* item = items[i];
        if (!item || !item->Contains(car.dynamic.position, kItemMargin)) continue;
        if (delayMs >= 0) {
            item->SetActive(0);
            items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
            if (m_links.queue) m_links.queue->PostDelayed(kMsgRespawnItem, static_cast<uint32_t>(delayMs), group);
        }
        return true;
    }
    return false;
}

void CRaceRules::FeedCameraShake(CCar& car)
{
    if (!HasLocalCamera(car)) return;
    const GVector& v = car.dynamic.velocity;
    m_links.display->ShakeCamera(car, {car.prevVelocity.x - v.x, car.prevVelocity.y - v.y, car.prevVelocity.z - v.z});
    car.prevVelocity = v;
}

// ---- the race marker ----

bool IsHumanTruck(const CCar& car)
{
    return car.controlType == kDriverLocal || car.controlType == kDriverRemote;
}

int BindMarker(GCheckpoint& checkpoint, GWorld& world)
{
    GNode* node = checkpoint.node;
    if (checkpoint.group != GCheckpointGroups::kCheckpoints || !node || node->FirstChild()) return 0;
    GNode* marker = world.Instantiate("kz_a_item_normal", 0, 1);
    if (!marker) return 0;
    node->AttachChild(marker, 0);
    node->radius = marker->radius;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// What the navigation graph reads

namespace {

const GCheckpoint* PlacedMarkers(CRigidBodyWorld* world, int group)
{
    if (!world || !world->Scene() || group < 0 || group >= GWorldContext::kCheckpointGroups) return nullptr;
    return world->Scene()->context.checkpointLists[group];
}

} // namespace

int CRaceRules::GraphMarkerCount(int group)
{
    int n = 0;
    for (const GCheckpoint* c = PlacedMarkers(m_links.world, group); c; c = c->next) ++n;
    return n;
}

int CRaceRules::GraphMarker(int group, int index, Matrix34& matrix)
{
    const GCheckpoint* c = PlacedMarkers(m_links.world, group);
    for (int i = 0; c && i < index; ++i) c = c->next;
    if (!c || index < 0) return 0;
    matrix = c->worldMatrix;
    return 1;
}

int CRaceRules::RescuePointCount() { return GraphMarkerCount(GCheckpointGroups::kRescuePoints); }

void CRaceRules::RescuePoint(int index, GVector& position, Matrix33& orientation)
{
    Matrix34 m;
    if (!GraphMarker(GCheckpointGroups::kRescuePoints, index, m)) return;
    position = m.t;
    orientation = m.R;
}
