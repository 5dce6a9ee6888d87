#pragma once
// The demo level without a window, with demo trucks racing on it where a test puts them, stepped
// tick by tick from a controls script. Used by the simulation tests and the truck benchmark; it
// needs an engine object (GClass) for its logs, as the game has one.
#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GConfig.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KRaceData.h"
#include "race/CCarList.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GTrack.h"
#include "world/GWorld.h"

namespace testsupport {

// The controls of one truck for one tick: starts cleared (nothing pressed, axes 0).
using TruckScript = std::function<void(int tick, int truck, CarControls& controls)>;

// A world without a race mode: no race is running, so rescues happen at once and nothing shows.
class DemoTruckWorld : public CCarRace {
public:
    // Writes the demo world (the valley and the quarry arena) and the demo truck's description
    // below `folder` and loads the level (the valley unless named) as the race does. `loaded`
    // tells whether it all went well.
    explicit DemoTruckWorld(const std::filesystem::path& folder, const char* level = kdata::kDemoLevelName)
    {
        // The object libraries, the levels and their motion files in one folder, as the demo
        // data set keeps them.
        const std::string dir = (folder / "obj").string();
        if (!kdata::WriteDemoWorld(dir, nullptr) || !kdata::WriteDemoArena(dir, nullptr)) return;
        // The truck's catalogue entry, read back as the game reads its catalogue.
        GConfig config;
        kdata::WriteTruck(config, kdata::DemoTruckDesc());
        cars.Build(config, nullptr);
        const int index = cars.Find(kdata::kDemoTruckName);
        if (index < 0) return;
        entry = cars.Get(index);

        world = std::make_unique<GWorld>();
        world->context.registry = &registry;
        kdata::PointWorldAt(world->context, dir, dir);
        world->context.physics = &bodies;
        world->context.loadMotionFile = [this](const char* path) { bodies.LoadFile(path); };
        track = std::make_unique<GTrack>(&world->context);
        world->context.track = track.get();
        bodies.SetScene(world.get());
        bodies.race = this;
        bodies.Reset();
        world->OpenLibraries();
        world->CreateGlobalLight();
        if (world->LoadLevel(level) != 1) return;
        bodies.SetGravity(1.0f);
        bodies.StartDefaultAnimation();
        loaded = true;
    }
    ~DemoTruckWorld()
    {
        bodies.ClearWorld();
        if (world) {
            world->context.physics = nullptr;
            world->context.track = nullptr;
        }
    }
    DemoTruckWorld(const DemoTruckWorld&) = delete;
    DemoTruckWorld& operator=(const DemoTruckWorld&) = delete;

    // The level's rescue points: checkpoint group 2, in list order.
    int RescuePointCount() override
    {
        if (!rescuePoints) return 0;
        int n = 0;
        for (const GCheckpoint* c = world ? world->context.checkpointLists[2] : nullptr; c; c = c->next) ++n;
        return n;
    }
    void RescuePoint(int index, GVector& position, Matrix33& orientation) override
    {
        const GCheckpoint* c = world ? world->context.checkpointLists[2] : nullptr;
        for (int i = 0; c && i < index; ++i) c = c->next;
        if (!c) return;
        position = c->worldMatrix.t;
        orientation = c->worldMatrix.R;
    }

    // The level's start positions as the race offers them (checkpoint group 1), when
    // `startMarkers` is set; no other marker.
    int GraphMarkerCount(int group) override
    {
        int n = 0;
        Matrix34 m;
        while (GraphMarker(group, n, m)) ++n;
        return n;
    }
    int GraphMarker(int group, int index, Matrix34& matrix) override
    {
        if (!startMarkers || group != 1 || index < 0) return 0;
        return StartPlace(index, matrix) ? 1 : 0;
    }

    // A place on the level: the point (z is taken from the ground when `onGround`) and the
    // heading, the angle from +y towards +x (0 faces up the valley, as the start positions do).
    static Matrix34 Place(float x, float y, float z, float heading)
    {
        Matrix34 m = IdentityMatrix34();
        const float c = std::cos(heading), s = std::sin(heading);
        // Rows: the truck's x (right), y (forward) and z (up) in world axes.
        m.R.m[0] = c, m.R.m[1] = -s, m.R.m[2] = 0.0f;
        m.R.m[3] = s, m.R.m[4] = c, m.R.m[5] = 0.0f;
        m.R.m[6] = 0.0f, m.R.m[7] = 0.0f, m.R.m[8] = 1.0f;
        m.t = GVector{x, y, z};
        return m;
    }
    // The place of the level's k-th start position (checkpoint group 1, in list order).
    bool StartPlace(int k, Matrix34& out) const
    {
        const GCheckpoint* c = world ? world->context.checkpointLists[1] : nullptr;
        for (int i = 0; c && i < k; ++i) c = c->next;
        if (!c) return false;
        out = c->worldMatrix;
        return true;
    }
    float GroundUnder(float x, float y)
    {
        GVector p{x, y, 0.0f};
        bodies.DropToGround(nullptr, p);
        return p.z;
    }

    // A demo truck built as the race builds one, racing, its model's origin (the ground under
    // its middle) at the place: `lift` metres above the ground there when `onGround`, else at
    // the place as given. Null when it could not be made.
    CCar* AddTruck(Matrix34 place, bool onGround = true, float lift = 0.0f)
    {
        if (!loaded) return nullptr;
        if (onGround) place.t.z = GroundUnder(place.t.x, place.t.y) + lift;
        GNode* node = world->Instantiate(entry->file.c_str(), 0, 0);
        if (!node) return nullptr;
        const int n = static_cast<int>(trucks.size());
        auto* car = new CCar(&bodies, ("truck" + std::to_string(n)).c_str(), n);
        car->Init(entry->params, entry->WHEELS_TYPE);
        if (!car->Attach(node)) {
            delete car;
            return nullptr;
        }
        car->startSlot = n;
        bodies.AddControl(car);
        // The node takes the placement and hands it on to the body.
        const Matrix34 body = BodyPlace(*car, place);
        car->SetMatrix(body);
        node->SetLocalMatrix(body);
        // Driven by the script as a remote player's snapshots drive a truck.
        car->SetController(kDriverRemote, n, kControllerNone);
        car->raceState = CCar::kRacing;
        trucks.push_back(car);
        // As a loaded level's trucks read their automatic-rescue settings.
        bodies.RefreshCars();
        return car;
    }
    // The body's placement for a model placement: the body origin is the model's centre of
    // mass, which the re-centring moved the model's parts away from.
    static Matrix34 BodyPlace(const CCar& car, const Matrix34& place)
    {
        Matrix34 m = place;
        const GVector& o = car.massOffset;
        const float* r = place.R.m;
        m.t.x -= o.x * r[0] + o.y * r[3] + o.z * r[6];
        m.t.y -= o.x * r[1] + o.y * r[4] + o.z * r[7];
        m.t.z -= o.x * r[2] + o.y * r[5] + o.z * r[8];
        return m;
    }

    // One tick: every truck takes its controls from the script, then the world steps.
    void Step(const TruckScript& script = nullptr)
    {
        ++tick;
        for (size_t i = 0; i < trucks.size(); ++i) {
            CarControls controls;
            if (script) script(tick, static_cast<int>(i), controls);
            trucks[i]->MergeControls(controls);
        }
        const bool framed = ticksPerFrame > 0;
        bodies.Simulate(tick, !framed || (tick - 1) % ticksPerFrame == 0, framed && tick % ticksPerFrame == 0, 0);
    }
    void Run(int ticks, const TruckScript& script = nullptr)
    {
        for (int i = 0; i < ticks; ++i) Step(script);
    }
    // Seconds to ticks of the world's step.
    static int Ticks(float seconds)
    {
        return static_cast<int>(std::lround(seconds * CRigidBodyWorld::kTicksPerSecond));
    }

    GNodeRegistry registry;
    std::unique_ptr<GWorld> world;
    std::unique_ptr<GTrack> track;
    CRigidBodyWorld bodies;
    CCarList cars;
    const CCarEntry* entry = nullptr;
    std::vector<CCar*> trucks;   // owned by the world, in the order added
    int tick = 0;
    // The ticks of one drawn frame: a step is the frame's first or last by its tick. 0: no
    // step is ever the last.
    int ticksPerFrame = 0;
    bool loaded = false;
    bool rescuePoints = true;   // false: the level's rescue points are hidden from the trucks
    bool startMarkers = false;  // true: the race offers the start positions to the trucks
};

} // namespace testsupport
