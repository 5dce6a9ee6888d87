#include "race/CLevel.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/CProfileScope.h"
#include "core/GAppState.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GHashMap.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "net/GNetServices.h"
#include "net/GNetPlayerInfo.h"
#include "net/GNetSession.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GSurface.h"
#include "race/CCamera.h"
#include "race/CCameraDisplay.h"
#include "race/CCarList.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/CLevelList.h"
#include "race/CInputSampling.h"
#include "race/CNetRace.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GroundMaterials.h"
#include "sound/GSoundServices.h"
#include "sound/GSoundVoice.h"
#include "sys/SysMessageBox.h"
#include "sys/SysClock.h"
#include "world/CControl.h"
#include "world/GCheckpoint.h"
#include "world/GLightCalc.h"
#include "world/GMeteo.h"
#include "world/GShadow.h"
#include "world/GTrack.h"
#include "world/GView.h"
#include "world/GWorldServices.h"
#include "world/light/GFlareLights.h"

namespace {

// The start-position group of the level's checkpoints.
constexpr int kStartGroup = 1;
// Where the camera stands relative to a start position: behind it and above.
constexpr float kCameraBack = 6.0f;
constexpr float kCameraUp = 3.0f;
// How far the camera looks down from level, as sine and cosine (about 6 degrees).
constexpr float kTiltSin = 0.1f;
// The flag of a truck's node.
constexpr uint32_t kTruckNodeFlag = 0x10000;
// The fonts of the "Paused" sign and of the version line.
constexpr uint32_t kPausedFont = 5000;
constexpr uint32_t kVersionFont = 5000;
// A request to draw again, answered by every drawn frame.
constexpr int kMsgRedraw = 109;
// The profiler's sections of a drawn frame.
constexpr int kProfileDraw = 1, kProfileDraw3D = 2, kProfileDraw2D = 3;

// The entry of a catalogue whose key equals `key` without regard to case; -1 when none does.
template <class Catalogue>
int FindNoCase(const Catalogue& catalogue, const std::string& key)
{
    for (int i = 0; i < catalogue.Count(); ++i)
        if (StrEqualNoCase(catalogue.Get(i)->key.c_str(), key.c_str())) return i;
    return -1;
}

GVector Normalised(GVector v)
{
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0.0f ? GVector{v.x / len, v.y / len, v.z / len} : v;
}

GVector Cross(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A truck screen choice (Gears, 4x4 Steering: 0 Auto, 1 Manual) as the truck takes it: 1 when the
// truck shifts or steers its back wheels by itself. Any other number stands for Auto, as the
// truck screen shows it.
int ByItself(int choice)
{
    return choice == 1 ? 0 : 1;
}

} // namespace

CLevel::CLevel(GApp* application)
    : CMode(application), m_worldServices(dynamic_cast<GWorldServices*>(application)),
      m_race(dynamic_cast<CRaceServices*>(application))
{
    app->liveLevel = this;
    // The race's on-screen messages: at most 5 lines of 5 s each.
    app->messageList.Clear();
    app->messageList.SetMaxCount(5);
    app->messageList.SetLifetime(5000);
    app->messageList.SetLastId(50);
    devVer = gc->config.GetInt("misc", "devVer", 0);
    InstallDeveloperHooks();
    CreateEditorField();
}

CLevel::~CLevel()
{
    app->input.FreeControllers();
    Shutdown();
    app->messageList.Clear();
    RemoveDeveloperHooks();
    if (app->liveLevel == this) app->liveLevel = nullptr;
    // The next race (or menu) of this program is another session to the other computers.
    if (auto* net = dynamic_cast<GNetServices*>(app)) net->Net().NewSessionId();
}

int CLevel::OnCommand(int command)
{
    return TranslateCommand(command);
}

bool CLevel::ChooseLevel(const CLevelList& levels, const CDriverDatabase& drivers, CLevelChoice& out)
{
    if (levels.Count() == 0) return false;
    int index = levels.Find(drivers.levelKey.c_str());
    if (index < 0) index = levels.selected >= 0 && levels.selected < levels.Count() ? levels.selected : 0;
    const CLevelEntry* level = levels.Get(index);
    out.levelKey = level->key;
    const LevelVariant* variant = nullptr;
    const int v = level->variants.Find(drivers.variantKey.c_str());
    if (v >= 0) variant = level->variants.Get(v);
    else if (level->variants.Count() > 0) variant = level->variants.Get(0);
    out.variantKey = variant ? variant->key : std::string();
    out.file = variant && !variant->file.empty() ? variant->file : level->key;
    return true;
}

Matrix34 CLevel::StartCamera(const Matrix34& place)
{
    const GVector up{0.0f, 0.0f, 1.0f};
    GVector forward = Normalised(GVector{place.R.m[3], place.R.m[4], 0.0f});
    if (forward.x == 0.0f && forward.y == 0.0f) forward = {0.0f, 1.0f, 0.0f};
    const float tiltCos = std::sqrt(1.0f - kTiltSin * kTiltSin);
    const GVector look{forward.x * tiltCos, forward.y * tiltCos, -kTiltSin};
    // The camera looks along minus its z row; x points right, y up.
    const GVector z{-look.x, -look.y, -look.z};
    const GVector x = Normalised(Cross(look, up));
    const GVector y = Cross(z, x);
    Matrix34 m;
    m.R.m[0] = x.x, m.R.m[1] = x.y, m.R.m[2] = x.z;
    m.R.m[3] = y.x, m.R.m[4] = y.y, m.R.m[5] = y.z;
    m.R.m[6] = z.x, m.R.m[7] = z.y, m.R.m[8] = z.z;
    m.t = GVector{place.t.x - forward.x * kCameraBack, place.t.y - forward.y * kCameraBack, place.t.z + kCameraUp};
    return m;
}

bool CLevel::FirstStartPosition(Matrix34& place) const
{
    const GCheckpoint* first = nullptr;
    for (const GCheckpoint* c = m_worldServices->World().context.checkpointLists[kStartGroup]; c; c = c->next)
        if (!first || c->id <= first->id) first = c;   // the list is newest first: ties go to the earliest
    if (!first) return false;
    place = first->worldMatrix;
    return true;
}

void CLevel::ApplyLevelValues()
{
    GWorld& world = m_worldServices->World();
    const CLevelDesc& desc = m_race->Level();
    desc.ApplyToWorld(world.context, app->activeRend);
    world.context.level.raceRunning = 1;
    // GRAVITY is a factor of the earth's.
    m_race->Bodies().SetGravity(desc[LP_GRAVITY]);
}

bool CLevel::ChooseRace(CLevelChoice& out)
{
    const CLevelList* levels = m_race ? m_race->Drivers().Levels() : nullptr;
    if (!levels || levels->Count() == 0) return false;
    auto* net = dynamic_cast<GNetServices*>(app);
    GConfig& config = gc->config;
    char text[GConfigBase::kValueSize];
    if (IsNetworkRace() && net) {
        // The server's choice, as the session received it.
        out.levelKey = net->Net().levelKey;
        out.variantKey = net->Net().variantKey;
    } else if (app->fastStart) {
        config.GetString("fastLoad", "level", text, sizeof text, "");
        std::string key = text;
        if (fast.level >= 0) {
            fast.level = std::min(fast.level, levels->Count() - 1);
            key = levels->Get(fast.level)->key;
        }
        if (!fast.levelName.empty()) {
            const int i = FindNoCase(*levels, fast.levelName);
            if (i >= 0) key = levels->Get(i)->key;
        }
        int index = FindNoCase(*levels, key);
        if (index < 0) index = 0;
        const CLevelEntry* level = levels->Get(index);
        out.levelKey = level->key;
        config.GetString("fastLoad", "levelVariant", text, sizeof text, "");
        out.variantKey = text;
        if (fast.levelVar >= 0 && level->variants.Count() > 0) {
            fast.levelVar = std::min(fast.levelVar, level->variants.Count() - 1);
            out.variantKey = level->variants.Get(fast.levelVar)->key;
        }
        if (!fast.levelVarName.empty()) {
            const int v = FindNoCase(level->variants, fast.levelVarName);
            if (v >= 0) out.variantKey = level->variants.Get(v)->key;
        }
    } else {
        // The menus' choice; a database without one races the catalogue's selection.
        if (!ChooseLevel(*levels, m_race->Drivers(), out)) return false;
        config.SetString("fastLoad", "level", out.levelKey.c_str());
        config.SetString("fastLoad", "levelVariant", out.variantKey.c_str());
    }
    return true;
}

int CLevel::LoadLevelContent(int reload)
{
    (void)reload;
    GWorld& world = m_worldServices->World();
    world.ResetLightList();
    world.CreateGlobalLight();
    // The level is the one LoadRace chose, whatever an earlier race left in fastLoad/level.
    const CLevelEntry* entry = nullptr;
    if (const CLevelList* levels = m_race->Drivers().Levels()) {
        const int index = FindNoCase(*levels, choice.levelKey);
        if (index >= 0) entry = levels->Get(index);
    }
    if (!entry || entry->variants.Count() == 0) {
        LogWarning("Level %s is not in the level catalogue or has no weather: no race", choice.levelKey.c_str());
        return 0;
    }
    {
        int v = FindNoCase(entry->variants, choice.variantKey);
        if (v < 0) v = 0;
        const LevelVariant* variant = entry->variants.Get(v);
        choice.levelKey = entry->key;
        choice.variantKey = variant->key;
        choice.file = variant->file.empty() ? entry->key : variant->file;
    }
    LogRaport("Level %s, weather %s, file %s", choice.levelKey.c_str(), choice.variantKey.c_str(), choice.file.c_str());
    TextManager& textures = m_worldServices->Textures();
    CRigidBodyWorld& bodies = m_race->Bodies();
    // Meshes resolve their texture names as they are placed.
    world.context.mesh.textures = &textures;
    // The rules join before the trucks: the start slots draw from their stream.
    CreateRules();
    // A fast start picks the opponents as the track screen does for a race from the menus.
    if (app->fastStart && !IsNetworkRace()) m_race->Drivers().PickOpponents(m_rules->RaceRandom());
    if (!world.LoadLevel(choice.file.c_str())) {
        // Stopped by a request to leave: nothing to tell.
        if (LeaveAsked()) return 0;
        // The file at fault: the hierarchy, or an object library it takes its terrain from.
        LogWarning("Level %s: cannot read %s", choice.levelKey.c_str(),
                   world.LoadFault().empty() ? ("hierarchy file " + choice.file + ".hi").c_str()
                                             : world.LoadFault().c_str());
        ShowCaution("Cannot read hierarchy file ...\nExiting...", 0);
        return 0;
    }
    // The computer drivers' graph of this variant; without one they find no paths.
    bodies.aiGraph.Load(choice.file.c_str());
    ApplyLevelValues();
    // The tyre tracks start afresh (their strips emptied) before the trucks take a strip per
    // wheel: set up any later, they would drop the strips the wheels name.
    if (GTrack* track = world.context.track) track->LoadTextures(GTrack::kDefaultBudget);
    // The players' trucks join while the level's textures register, so theirs load with them.
    if (!CreatePlayers()) {
        LogWarning("Level %s: the player's truck cannot be made", choice.levelKey.c_str());
        return 0;
    }
    bodies.RefreshCars();
    if (GMeteo* meteo = world.context.meteo) meteo->Setup(625, 50);
    if (GTrack* track = world.context.track) track->Reset();
    if (app->activeRend) m_race->GroundMaterials().BindMaterialSprites(textures, *app->activeRend);
    m_worldServices->Shadows().LoadTextures();
    // Without a player's truck one view over the whole screen stands at the first start position.
    if (playerViews.empty()) AddPlayerView("", nullptr, FullScreen(), 0);
    view = playerViews.front().view;
    world.FinishLoading();
    // The level's "start" animations play from the race start.
    bodies.StartDefaultAnimation();
    // The baked light of the level sits beside its hierarchy file ("demo.hi" -> "demo.lt"); a
    // level without one keeps its vertex colours as they were written. It goes on after the
    // world's first lighting of every object, which would otherwise overwrite it.
    if (GLightCalc* lightCalc = world.context.lightCalc) {
        std::string cache = world.HierarchyPath();
        if (cache.size() >= 2) {
            cache.replace(cache.size() - 2, 2, "lt");
            lightCalc->LoadCache(cache.c_str());
        }
        lightCalc->UploadColors();
    }
    return 1;
}

const CCarEntry* CLevel::TruckEntry(const char* truckName) const
{
    const CCarList* cars = m_race ? m_race->Drivers().Cars() : nullptr;
    if (!cars || cars->Count() == 0) return nullptr;
    for (int i = 0; truckName && truckName[0] && i < cars->Count(); ++i)
        if (StrEqualNoCase(cars->Get(i)->key.c_str(), truckName)) return cars->Get(i);
    return cars->Get(0);
}

CCar* CLevel::AddCar(const char* driverName, int driverId, const char* truckName, int slot)
{
    const CCarList* cars = m_race ? m_race->Drivers().Cars() : nullptr;
    if (!cars || cars->Count() == 0) {
        LogWarning("No truck to race with");
        return nullptr;
    }
    const CCarEntry& entry = *TruckEntry(truckName);
    GWorld& world = m_worldServices->World();
    GNode* node = world.Instantiate(entry.file.c_str(), 0, 0);
    if (!node) {
        LogWarning("Truck %s: no object %s", entry.key.c_str(), entry.file.c_str());
        return nullptr;
    }
    CRigidBodyWorld& bodies = m_race->Bodies();
    auto* car = new CCar(&bodies, driverName, driverId);
    car->Init(entry.params, entry.WHEELS_TYPE);
    if (!car->Attach(node)) {
        car->IsValid();   // names every wheel that is missing
        delete car;
        return nullptr;
    }
    node->flags |= kTruckNodeFlag;
    car->startSlot = slot;
    bodies.AddControl(car);
    if (slot < 0) {
        GVector at{10.0f, 10.0f * static_cast<float>(-slot), 0.0f};
        bodies.DropToGround(node, at);
        Matrix34 m = IdentityMatrix34();
        m.t = at;
        car->SetMatrix(m);
        node->SetLocalMatrix(m);
    } else {
        const GCheckpoint* start = world.context.checkpointLists[kStartGroup];
        for (int k = 0; start && k < slot; ++k) start = start->next;
        if (start) {
            // The start position marks where the model stands; the body's origin is the
            // model's centre of mass, which the parameters moved away from the model's origin.
            Matrix34 m = start->worldMatrix;
            const GVector& o = car->massOffset;
            const float* r = m.R.m;
            m.t.x -= o.x * r[0] + o.y * r[3] + o.z * r[6];
            m.t.y -= o.x * r[1] + o.y * r[4] + o.z * r[7];
            m.t.z -= o.x * r[2] + o.y * r[5] + o.z * r[8];
            // The node takes the placement and hands it on to the body.
            car->SetMatrix(m);
            node->SetLocalMatrix(m);
        } else {
            LogWarning("Truck %s: no start position %d", entry.key.c_str(), slot);
        }
    }
    car->SetController(kDriverComputer, 0, kControllerNone);
    // The flash a rescue ends with.
    auto* flash = new GFlashLight(&world.context);
    auto* flashNode = new GNode(&world.context);
    flashNode->SetObject(flash);
    node->AttachChild(flashNode, 0);
    flashNode->BindResources();
    car->flashLight = flash;
    return car;
}

GRect CLevel::FullScreen() const
{
    const GRect screen = app->ScreenRect();
    if (screen.x1 > screen.x0 && screen.y1 > screen.y0) return screen;
    if (GRend* rend = app->activeRend) return rend->Viewport();
    return screen;
}

GView* CLevel::AddPlayerView(const char* driverName, CCar* car, const GRect& rect, int ownerSessionId)
{
    GWorld& world = m_worldServices->World();
    GView* v = world.AddView(nullptr);
    v->SetViewport(rect);
    Matrix34 place = IdentityMatrix34();
    if (car && car->node) {
        place = car->node->world;
    } else if (!FirstStartPosition(place)) {
        LogWarning("Level %s has no start position; the view stands at the origin", choice.levelKey.c_str());
    }
    // The player's follow camera drives the view; it starts where the start view stands, and
    // without a car it stays there as the free camera.
    // The HUD fills the view's share of the screen.
    const GRect screen = FullScreen();
    const CCamera::HudArea area = rect.x1 - rect.x0 < screen.x1 - screen.x0 ? CCamera::HudArea::kSideBySide
                                  : rect.y1 - rect.y0 < screen.y1 - screen.y0 ? CCamera::HudArea::kStacked
                                                                              : CCamera::HudArea::kFullScreen;
    auto* camera = new CCamera(app, area);
    camera->SetView(v);
    camera->playerIndex = static_cast<int>(playerViews.size());
    const Matrix34 start = StartCamera(place);
    camera->poses[0] = camera->poses[1] = start;
    v->SetPose(start);
    v->SetPosition(start.t);
    if (car)
        camera->SetCar(car);
    else
        camera->SwitchMode(CCamera::kFree);
    m_race->Bodies().AddControl(camera);
    // The direction arrow of the modes with a way to go. It stands where the view's shape shows
    // it: higher in a tall view beside another, further off in a wide one under or over another.
    // Both views of a split share the shape, so the world's settings serve every view.
    const int mode = m_race->Drivers().gameMode;
    GWorldContext& context = world.context;
    context.playType = area == CCamera::HudArea::kFullScreen ? kSinglePlayer : kSplitScreen;
    context.secondSplit = area == CCamera::HudArea::kStacked ? 1 : 0;
    // Its tilt, and its flattening where the way goes round an arena, follow the race's mode.
    context.gameMode = mode;
    context.arrowAngle = m_race->Params()[GP_ARROW_ANGLE];
    context.arrowAngleLapRace = m_race->Params()[GP_ARROW_ANGLE_LAP_RACE];
    if (car && (mode == kCircuitRace || mode == kDizozErevi || mode == kRududAdozEvov)) {
        if (GNode* arrow = world.Instantiate("mm_arrow", 0, 0)) v->SetOverlay(arrow);
        else LogWarning("Driver %s: no direction arrow \"mm_arrow\" in the library", driverName);
    }
    playerViews.push_back(PlayerView{v, car, ownerSessionId, camera});
    return v;
}

int CLevel::CreatePlayers()
{
    playerViews.clear();
    splitSideBySide = -1;
    // The program does not start without a truck in its catalogue; a race mode set up without
    // the catalogue (a level looked at alone) has no player to put on it.
    const CCarList* cars = m_race->Drivers().Cars();
    if (!cars || cars->Count() == 0) {
        LogRaport("No truck catalogue: the level runs without a player's truck");
        return 1;
    }
    if (fast.replay) {
        // A replay starts every car where it started when it was recorded: in order.
        int n = 0;
        for (const GCheckpoint* c = m_worldServices->World().context.checkpointLists[kStartGroup]; c; c = c->next) ++n;
        n = std::min(n, kMaxStartSlots);
        for (int j = 0; j < kMaxStartSlots; ++j) startSlots[j] = j < n ? j : -3 - 2 * (j - n);
    } else {
        ShuffleStartSlots();
    }
    // The players' key bindings as the configuration holds them now.
    if (CCarBindings* bindings = m_race->Bodies().bindings) bindings->ReadBindings();
    auto* net = dynamic_cast<GNetServices*>(app);
    if (IsNetworkRace() && net) return CreateNetworkPlayers(net->Net());

    CDriverDatabase& drivers = m_race->Drivers();
    char text[GConfigBase::kValueSize];
    std::string fastTruck, variant;
    if (app->fastStart) {
        gc->config.GetString("fastLoad", "car", text, sizeof text, "");
        fastTruck = text;
        if (fast.car >= 0) fastTruck = cars->Get(std::min(fast.car, cars->Count() - 1))->key;
        if (!fast.carName.empty()) {
            const int i = FindNoCase(*cars, fast.carName);
            if (i >= 0) fastTruck = cars->Get(i)->key;
        }
        gc->config.GetString("fastLoad", "variant", text, sizeof text, "");
        variant = text;
    }
    // One player, or two on a split screen.
    const int players = std::clamp(drivers.GetPlayerCount(), 1, 2);
    const GRect screen = app->ScreenRect();
    const int w = screen.x1, h = screen.y1;
    GRect rects[2] = {FullScreen(), FullScreen()};
    if (players == 2) {
        splitSideBySide = drivers.splitArrangement ? 0 : 1;
        if (splitSideBySide) {
            rects[0] = GRect{0, 0, w / 2, h};
            rects[1] = GRect{w / 2, 0, w, h};
        } else {
            rects[0] = GRect{0, 0, w, h / 2};
            rects[1] = GRect{0, h / 2, w, h};
        }
    }
    m_race->RaceCars().clear();
    const int sessionId = net ? net->Net().sessionId : 0;
    for (int i = 0; i < players; ++i) {
        const CDriverRecord* driver = drivers.GetPlayerDriver(i);
        const std::string name = driver ? driver->name : std::string("Player ") + std::to_string(i + 1);
        const std::string truck = app->fastStart ? fastTruck : driver ? driver->carKey : std::string();
        CCar* car = AddCar(name.c_str(), driver ? driver->id : 0, truck.c_str(), startSlots[i]);
        if (!car) return 0;
        // The controller first: the camera takes its player's preferred camera from the car.
        // The player's Gears and 4x4 Steering choices of the truck screen: manual gears shift by S
        // and X, a manual 4x4 steers the back wheels by - and =. A player whose keys have none of
        // them (Keyboard 2) gets a truck that does it by itself (CarControls::byItself).
        car->SetController(kDriverLocal, i, driver ? driver->controllerKind : kControllerKeys0 + i,
                           ByItself(driver ? driver->gears : 0), ByItself(driver ? driver->steering4x4 : 0));
        AddPlayerView(name.c_str(), car, rects[i], sessionId);
        playerViews.back().camera->truckEntry = TruckEntry(truck.c_str());
        if (i == 0) {
            gc->config.SetString("fastLoad", "car", truck.c_str());
            gc->config.SetString("fastLoad", "variant", variant.c_str());
            playerCar = car;
        }
        m_race->RaceCars().push_back(car);
    }
    if (gc->config.GetInt("misc", "noAIPlayers", 0) != 0) return 1;
    for (int k = 0; k < drivers.opponentCount && players + k < kMaxStartSlots; ++k) {
        const ComputerDriver* cd = drivers.FindComputerDriver(drivers.opponentDrivers[k]);
        const int index = std::clamp(static_cast<int>(drivers.opponentCars[k]), 0, cars->Count() - 1);
        CCar* car = AddCar(cd ? cd->name.c_str() : "", cd ? cd->id : drivers.opponentDrivers[k],
                           cars->Get(index)->key.c_str(), startSlots[players + k]);
        if (!car) return 0;
    }
    return 1;
}

int CLevel::CreateNetworkPlayers(GNetSession& session)
{
    m_race->RaceCars().clear();
    // The computers' lists may differ in order: the trucks join in the order of their players'
    // ranks by (computer, index), the same everywhere, and each takes the start slot of its rank,
    // as the shuffled slots are the same everywhere. So every computer lists the trucks alike
    // (the results too).
    // The race's entrants, as the session took them when the race started: whoever has left since
    // still has a truck, out of the race, on every computer alike.
    std::vector<GNetPlayerInfo*> ranked;
    for (GNetPlayerInfo& player : session.entrants) ranked.push_back(&player);
    std::sort(ranked.begin(), ranked.end(), [](const GNetPlayerInfo* a, const GNetPlayerInfo* b) {
        return a->ownerSessionId != b->ownerSessionId ? a->ownerSessionId < b->ownerSessionId : a->index < b->index;
    });
    // This computer's players race as their own drivers; the other computers' under ids of their
    // own on this computer's tables, never a local or computer driver's.
    CDriverDatabase& drivers = m_race->Drivers();
    auto ownDriver = [&](const GNetPlayerInfo& player) {
        return player.ownerSessionId == session.sessionId ? drivers.GetPlayerDriver(player.index) : nullptr;
    };
    std::vector<std::string> strangers;
    for (const GNetPlayerInfo* player : ranked)
        if (!ownDriver(*player)) strangers.push_back(player->driverName);
    const std::vector<int32_t> strangerIds = drivers.NetworkDriverIds(strangers);
    size_t stranger = 0;
    for (size_t rank = 0; rank < ranked.size() && rank < static_cast<size_t>(kMaxStartSlots); ++rank) {
        GNetPlayerInfo& player = *ranked[rank];
        const CDriverRecord* own = ownDriver(player);
        const int driverId = own ? own->id : strangerIds[stranger++];
        CCar* car = AddCar(player.driverName.c_str(), driverId, player.truckKey.c_str(), startSlots[rank]);
        if (!car) return 0;
        player.car = car;
        // The server drives a joined player's truck by the keys that reach its session record.
        if (GNetPlayerInfo* joined = session.FindPlayer(player.ownerSessionId, player.index)) joined->car = car;
        LogRaport("Network player %s of computer %d: start slot %d, %s", player.driverName.c_str(),
                  player.ownerSessionId, car->startSlot,
                  player.ownerSessionId == session.sessionId ? "driven here" : "driven from its computer");
        if (player.ownerSessionId == session.sessionId) {
            car->SetController(kDriverLocal, player.index, 0, ByItself(player.gearsOption),
                               ByItself(player.steering4x4Option));
            AddPlayerView(player.driverName.c_str(), car, FullScreen(), player.ownerSessionId);
            playerViews.back().camera->truckEntry = TruckEntry(player.truckKey.c_str());
            m_race->Bodies().SetCurrentCamera(m_race->Bodies().CameraCount() - 1);
            if (!playerCar) playerCar = car;
            m_race->RaceCars().push_back(car);
        } else {
            car->SetController(kDriverRemote, player.ownerSessionId, kControllerNone, ByItself(player.gearsOption),
                               ByItself(player.steering4x4Option));
        }
    }
    // On the server the joined players' trucks drive by the keys their computers send.
    if (session.IsServer())
        session.SetKeySink([](GNetPlayerInfo& player, int tick, const uint8_t* controls) {
            CarControls snapshot;
            snapshot.Read(controls);
            player.car->MergeControls(snapshot, tick);
        });
    return 1;
}

void CLevel::SampleLocalInputs()
{
    // The mouse first: the free camera turns by its motion this tick, and its buttons are held
    // like keys for the trucks' bindings.
    app->input.ReadMouse();
    if (CCarBindings* bindings = m_race->Bodies().bindings)
        bindings->SetMouseButtons(pointer.GetPrimaryButton(), pointer.GetSecondaryButton());
    // The records carry the tick the world is about to step.
    ::SampleLocalInputs(m_race->Bodies(), m_race->Record(), Session(),
                        static_cast<int>(currentTick) + 1, localControls);
}

int CLevel::Start(int mode)
{
    runMode = mode;
    CMode::Run();
    // A race starts with its HUD drawn, whatever the switch was left at.
    app->switches[kSwitchNoHud] = 0.0f;
    m_startFailed = false;
    if (Init()) return 1;
    m_startFailed = !LeaveAsked();
    // What was started is stopped again at once.
    Shutdown();
    return 0;
}

bool CLevel::LeaveAsked() const
{
    return quitRequested || quit || app->appState.Get() == kAppStateQuit;
}

int CLevel::Frame()
{
    uint64_t inactiveMs = 0;
    if (!app->PumpMessages(&inactiveMs)) return 0;
    DelayMessages(inactiveMs);
    // While the race samples no inputs (loading, paused, a screen over it) the mouse is read here,
    // so that the pointer of the in-race screens follows it and its buttons click.
    if (loading || !m_levelLoaded || paused || currentScreen) app->input.ReadMouse();
    GMessage message;
    while (!quit && app->queue.Get(message))
        if (!HandleInput(message)) OnMessage(message);
    GNetSession* session = Session();
    // The server's question about the last computer that left is asked over the race once the
    // race shows, whenever the computer left: before or while this one loaded, its notice came
    // when nothing could show the question. Asking it takes it from the session.
    if (session && session->leftAloneNotice && ShowsRace()) app->queue.Post(session->leftAloneNotice);
    app->UpdateClock();
    app->CheckIdle();
    Tick();
    if (loading) {
        // The other computers' messages keep coming while this one waits for them.
        int id = 0;
        while (session && session->commonState < GNetSession::kStateLoaded && session->Receive(&id)) session->Tick();
        Draw();
    } else if (!m_levelLoaded || (!m_netRace && (paused || currentScreen))) {
        // A pause or a screen over a local race holds its clock; the race goes on from where it
        // stood.
        Draw();
    } else {
        // A network race goes on under a screen: its clock is the server's. What the other
        // computers sent is taken first.
        if (m_netRace) m_netRace->Receive();
        Simulate();
    }
    if (session) session->Tick();
    sys::SleepMs(0);
    return 1;
}

GNetSession* CLevel::Session() const
{
    auto* net = dynamic_cast<GNetServices*>(app);
    return net ? &net->Net() : nullptr;
}

int CLevel::Simulate()
{
    const uint64_t now = m_worldServices->World().context.NowMs();
    int cap = kStepCap;
    const int64_t due = DueTick(now, &cap);
    const uint32_t firstTick = currentTick;
    const int steps = StepTo(due, cap);
    if (m_netRace) {
        m_netRace->AfterSteps(static_cast<int>(currentTick));
        LogNetworkRace(firstTick, now);
    }
    UpdateHuds();
    if (editor.open) PollEditorKeys();
    Draw();
    return steps;
}

int64_t CLevel::DueTick(uint64_t now, int* cap)
{
    uint64_t serverStart = 0;
    if (m_race && m_race->Bodies().aiGraph.IsOptimizing()) {
        *cap = kGraphStepCap;
        return GraphDueTick(now);
    }
    if (m_netRace && m_netRace->ServerRaceStart(&serverStart)) return ClientDueTick(now, serverStart);
    clockFrameMs = now;
    return ResyncTick(now, raceStartMs, CRigidBodyWorld::kTicksPerSecond);
}

int64_t CLevel::GraphDueTick(uint64_t now)
{
    // The graph's optimisation drives faster than real time by AI_GRAPH_TIME_SCALE, at most
    // kGraphStepCap steps a frame; the clock is never restarted meanwhile.
    const int ticksPerSecond = CRigidBodyWorld::kTicksPerSecond;
    int64_t due = (static_cast<int64_t>(now) - static_cast<int64_t>(raceStartMs)) * ticksPerSecond / 1000;
    if (due > static_cast<int64_t>(currentTick)) {
        const float scale = m_race->Bodies().Params()[GP_AI_GRAPH_TIME_SCALE];
        const double wanted = static_cast<double>(scale) * static_cast<double>(due - currentTick);
        const int64_t n = static_cast<int64_t>(std::min(wanted, static_cast<double>(kGraphStepCap)));
        due = static_cast<int64_t>(currentTick) + n;
        raceStartMs = static_cast<uint64_t>(static_cast<int64_t>(now) -
                                            static_cast<int64_t>(static_cast<double>(due) * 1000.0 / ticksPerSecond));
    }
    return due;
}

int64_t CLevel::ClientDueTick(uint64_t now, uint64_t serverStart)
{
    // A client's race clock follows its server's, as the states' arrival shows it, but runs on
    // its own: the estimate moves with every state, by as much as the states' delays differ, and
    // following it straight would make the clock lurch and stop. Each frame the clock's start
    // moves towards the server's by a share of the difference, at most half the frame's length,
    // so the clock runs between half and one and a half times as fast and never back. Only a
    // gap too wide to close so (the first state, a stall of seconds) is jumped.
    // The estimate takes a server that runs slower than real time (its program starved) for
    // one that sends late: the clock never runs more than kClockLeadTicks past the newest state
    // taken, and stands there until the next one comes, to go on from where it stood.
    const int ticksPerSecond = CRigidBodyWorld::kTicksPerSecond;
    const int64_t lead = static_cast<int64_t>(m_netRace->NewestTick()) + kClockLeadTicks;
    const int64_t leadStart = static_cast<int64_t>(now) - lead * 1000 / ticksPerSecond;
    const int64_t target = std::max(static_cast<int64_t>(serverStart), leadStart);
    const int64_t offset = target - static_cast<int64_t>(raceStartMs);
    const int64_t frameMs = static_cast<int64_t>(now - std::min(now, clockFrameMs));
    clockFrameMs = now;
    if (!clientClockSet || offset < -kClockJumpMs) {
        clientClockSet = true;
        raceStartMs = static_cast<uint64_t>(std::max<int64_t>(target, 0));
        const int64_t due = ResyncTick(now, raceStartMs, ticksPerSecond);
        if (due > static_cast<int64_t>(currentTick)) {
            LogRaport("Race clock: on to the server's, %lld ticks ahead", static_cast<long long>(due - currentTick));
            currentTick = static_cast<uint32_t>(due - 1);
        }
    } else {
        const int64_t most = std::min<int64_t>(frameMs / 2, kClockSlewMs);
        raceStartMs = static_cast<uint64_t>(static_cast<int64_t>(raceStartMs) +
                                            std::clamp<int64_t>(offset / kClockShare, -most, most));
    }
    if (static_cast<int64_t>(raceStartMs) < leadStart) raceStartMs = static_cast<uint64_t>(leadStart);
    return std::max(ResyncTick(now, raceStartMs, ticksPerSecond), static_cast<int64_t>(currentTick));
}

void CLevel::SampleTickInputs()
{
    // The controls of this tick, unless the race is held; a network race goes on under a screen,
    // its players' trucks held.
    if (!paused && !currentScreen) SampleLocalInputs();
    else if (m_netRace) ReleaseLocalInputs();
}

int CLevel::StepTo(int64_t due, int cap)
{
    const int ticksPerSecond = CRigidBodyWorld::kTicksPerSecond;
    int steps = 0;
    while (static_cast<int64_t>(currentTick) != due && !quit) {
        SampleTickInputs();
        // The simulation clock and what it animates follow the tick.
        app->UpdateClock();
        ++currentTick;
        ++steps;
        m_race->Bodies().Simulate(static_cast<int>(currentTick), steps == 1,
                                  static_cast<int64_t>(currentTick) == due, 0);
        if (m_netRace) m_netRace->AfterTick(static_cast<int>(currentTick));
        if (steps > cap) {
            const int64_t behind = due - static_cast<int64_t>(currentTick);
            if (m_netRace && m_netRace->IsClient()) {
                // A client's clock is its server's: the ticks it has no time for are skipped
                // (the server's states carry the trucks over them), so it keeps pace.
                if (behind > 0) currentTick = static_cast<uint32_t>(due);
            } else {
                // The backlog is dropped. Signed: a tick ahead of the clock (after a restart)
                // pulls the start earlier instead, so the clock meets the tick again.
                raceStartMs = static_cast<uint64_t>(static_cast<int64_t>(raceStartMs) + behind * 1000 / ticksPerSecond);
            }
            break;
        }
        ProfilerFrame();
    }
    return steps;
}

void CLevel::ReleaseLocalInputs()
{
    // The player is away from the wheel: the truck stands, as one whose computer left stands, on
    // every computer (CCar::StandsHeld); told to the server once.
    class Released final : public CLocalControls {
    public:
        int Sample(CCar& car, CarControls& out) override
        {
            out = CarControls::Away();
            if (out.SameAs(car.lastSample)) return 0;
            car.MergeControls(out);
            return 1;
        }
    } released;
    ::SampleLocalInputs(m_race->Bodies(), m_race->Record(), Session(),
                        static_cast<int>(currentTick) + 1, &released);
}

void CLevel::CreateNetRace()
{
    auto* net = dynamic_cast<GNetServices*>(app);
    if (!net || !IsNetworkRace()) return;
    CNetRace::Links links;
    links.world = &m_race->Bodies();
    links.rules = m_rules.get();
    links.session = &net->Net();
    links.drivers = &m_race->Drivers();
    links.groups = &m_race->Checkpoints();
    GWorld& world = m_worldServices->World();
    links.clock = [&world] { return world.context.NowMs(); };
    m_netRace = std::make_unique<CNetRace>(links);
}

void CLevel::LogNetworkRace(uint32_t fromTick, uint64_t nowMs)
{
    // When the race clock passed each whole five seconds, on the system's clock: two computers on
    // one machine (or with set clocks) can be held against each other.
    constexpr uint32_t kMarkTicks = 5 * CRigidBodyWorld::kTicksPerSecond;
    const int64_t systemMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    for (uint32_t mark = (fromTick / kMarkTicks + 1) * kMarkTicks; mark <= currentTick; mark += kMarkTicks) {
        const int64_t atMs = static_cast<int64_t>(raceStartMs) + static_cast<int64_t>(mark) * 1000 / CRigidBodyWorld::kTicksPerSecond;
        LogRaport("Race clock %u s passed at %lld ms", mark / CRigidBodyWorld::kTicksPerSecond,
                  static_cast<long long>(systemMs - (static_cast<int64_t>(nowMs) - atMs)));
    }
    // The places, whenever they change: every computer shows the server's.
    if (!m_rules) return;
    // A truck without a place (wrecked, or its computer left) comes after the rest; one that
    // left is written as "left", last.
    struct Entry {
        int order;
        std::string shown;
        const std::string* driver;
    };
    std::vector<Entry> places;
    for (CControl* c : m_race->Bodies().Cars()) {
        const CCar& car = *static_cast<const CCar*>(c);
        const int place = m_rules->GetRacePosition(car);
        if (car.raceState == CCar::kLeft) places.push_back({INT_MAX, "left", &car.driverName});
        else if (place < 0) places.push_back({INT_MAX - 1, "-", &car.driverName});
        else places.push_back({place, std::to_string(place + 1), &car.driverName});
    }
    std::sort(places.begin(), places.end(), [](const Entry& a, const Entry& b) {
        return a.order != b.order ? a.order < b.order : *a.driver < *b.driver;
    });
    std::string line = "Places:";
    for (size_t i = 0; i < places.size(); ++i) line += (i ? ", " : " ") + places[i].shown + " " + *places[i].driver;
    if (line == m_loggedPlaces) return;
    m_loggedPlaces = line;
    LogRaport("%s", line.c_str());
}

int CLevel::Draw()
{
    GRend* rend = app->activeRend;
    if (!rend || !rend->IsStarted() || !m_worldServices) return 1;
    // A frame the device cannot draw (it is being reset) is skipped.
    if (!rend->BeginScene()) return 0;
    const float t = m_race ? m_race->Bodies().FrameClock() : 0.0f;
    if (haveFrameTime && t > lastFrameTime) {
        // The ring of the last 100 frame rates.
        frameRates[frameRateIndex] = 1.0f / (t - lastFrameTime);
        frameRateIndex = (frameRateIndex + 1) % kFrameRates;
        frameRateCount = std::min(frameRateCount + 1, kFrameRates);
    }
    lastFrameTime = t;
    haveFrameTime = true;
    AddFrameLines();
    if (m_levelLoaded) {
        if (m_race) {
            m_race->Bodies().UpdateVisuals();
            const float fade = SoundFade(t);
            m_race->Bodies().UpdateSounds(fade);
            UpdateAmbience(fade);
        }
        CProfileScope scope(kProfileDraw3D);
        m_worldServices->World().Draw();
    } else {
        rend->Clear(1, 1);
    }
    Draw2D();
    {
        CProfileScope scope(kProfileDraw);
        rend->EndScene();
    }
    // The frame just drawn is the redraw any waiting request asked for.
    app->queue.RemoveAll(kMsgRedraw);
    app->queue.CancelDelayed(kMsgRedraw);
    ProfilerSnapshot();
    return 1;
}

int CLevel::OverlayTop() const
{
    // The health bar and its percentage reach row 126 of the HUD's 600.
    const GRect screen = app->ScreenRect();
    return (screen.y1 - screen.y0) * 130 / 600;
}

void CLevel::Draw2D()
{
    CProfileScope scope(kProfileDraw2D);
    GRend* rend = app->activeRend;
    GraphicServer& gs = app->graphics;
    rend->Begin2D(0);
    const GRect screen = app->ScreenRect();
    // The whole screen is the 2D pass's surface: the clips of the views, widgets and screens cut
    // against it, so each player's HUD stays inside its own view.
    GSurface canvas;
    canvas.width = screen.x1;
    canvas.height = screen.y1;
    canvas.clip = screen;
    gs.SetTarget(&canvas);
    if (m_levelLoaded) DrawHuds();
    if (m_levelLoaded && splitSideBySide >= 0) {
        // The black line between the two players' views.
        const float w = static_cast<float>(screen.x1), h = static_cast<float>(screen.y1);
        if (splitSideBySide) gs.DrawLineF(w / 2, 0.0f, w / 2, h, 0);
        else gs.DrawLineF(0.0f, h / 2, w, h / 2, 0);
    }
    if (app->switches[kSwitchShowCarInfo] != 0.0f) DrawCarInfo();
    AddDrivingStateLine();
    DrawDebugText(10, OverlayTop());
    if (currentScreen) {
        currentScreen->Draw();
    } else if (paused && gs.SelectFont(kPausedFont)) {
        // "Paused" in the middle, on a half-transparent white box 10 pixels wider all round.
        const char* text = "Paused";
        int tw = 0, th = 0;
        gs.MeasureTextCeil(text, &tw, &th, -1);
        const int x = (screen.x1 - tw) / 2, y = (screen.y1 - th) / 2;
        gs.SetColor(0xFFFFFF);
        gs.FillRectHalf(GRect{x - 10, y - 10, x + tw + 10, y + th + 10});
        gs.SetColor(0x000000);
        gs.DrawTextXY(text, x, y);
    }
    if ((app->switches[kSwitchVersion] != 0.0f || app->showVersion) && gs.SelectFont(kVersionFont)) {
        char line[96];
        std::snprintf(line, sizeof line, "%s %s BPP: %d", "Version 5.0", app->displayType == 1 ? "DIRECTX" : "OPENGL",
                      app->BitsPerPixel());
        gs.SetColor(0x000000);
        gs.DrawTextXY(line, 1, 1);
    }
    pointer.Draw();
    gs.SetTarget(nullptr);
    rend->EndFrame(0);
}

float CLevel::SoundFade(float t)
{
    // Sounds fade out over half a second when a screen opens and back in when it closes.
    const bool rising = currentScreen == nullptr;
    if (!fadeStarted || rising != fadeRising) {
        fadeRising = rising;
        fadeStart = t;
        fadeStarted = true;
    }
    const float f = fadeRising ? 2.0f * (t - fadeStart) : 1.0f - 2.0f * (t - fadeStart);
    return std::clamp(f, 0.0f, 1.0f);
}

int CLevel::Shutdown()
{
    ResetTracks();
    UnloadLevel();
    if (m_soundStarted) {
        if (auto* sound = dynamic_cast<GSoundServices*>(app)) sound->StopSound();
        m_soundStarted = false;
        ambientSounds[0] = ambientSounds[1] = kNoSound;
    }
    resources.ReleaseAll();
    app->input.Stop();
    if (m_displayStarted) {
        // The level's textures (the sky's too, when the hierarchy could not be read) and shadow
        // models go with the renderer that holds them.
        if (m_worldServices) m_worldServices->ReleaseRendererResources();
        app->StopDisplay();
        m_displayStarted = false;
    }
    CMode::Shutdown();
    if (auto* net = dynamic_cast<GNetServices*>(app)) net->Net().Stop();
    return 1;
}

void CLevel::ResetTracks()
{
    if (!m_worldServices) return;
    if (GTrack* track = m_worldServices->World().context.track) track->Reset();
}

void CLevel::UnloadLevel()
{
    // Also after a load that stopped half-way: whatever it placed goes.
    if (!m_worldServices) return;
    m_netRace.reset();
    m_loggedPlaces.clear();
    ReleaseRules();
    // The objects let go of their vertex arrays and textures while the renderer still runs.
    if (m_race) m_race->Level().ReleaseSkyObject();
    GWorld& world = m_worldServices->World();
    // The session's players no longer have cars to steer.
    if (auto* net = dynamic_cast<GNetServices*>(app)) {
        net->Net().SetKeySink(nullptr);
        for (auto& player : net->Net().players) player->car = nullptr;
        for (auto& player : net->Net().freePlayers) player->car = nullptr;
    }
    if (m_race) {
        m_race->Bodies().ClearWorld();
        m_race->RaceCars().clear();
    }
    playerCar = nullptr;
    playerViews.clear();
    world.Clear();
    world.context.level.skyNode = nullptr;
    world.context.level.raceRunning = 0;
    view = nullptr;
    m_levelLoaded = false;
}

int CLevel::Run(int mode)
{
    if (!Start(mode)) return 0;
    app->appState.Set(0);   // running
    while (!LeaveAsked())
        if (!Frame()) break;
    app->queue.Clear();
    return 1;
}
