#pragma once
// A whole race on the demo track, without a window unless asked for one: the application object
// as the program's start-up leaves it, a renderer whose frames begin and draw nothing (or the
// real window and renderer of a display type), no sound, and one clock the test moves for the
// race loop, the message queue, the application's clocks and the results' dates. The race mode
// runs frame by frame as a window runs it; the players' controls come from a key script, tick by
// tick, or from the controls records of a recorded stream (a replay). The demo data (the truck
// fixture's world and truck, the demo track's description) is written by the game's data writers
// below a fresh folder.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDataFiles.h"
#include "kdata/KGameArchives.h"
#include "kdata/KDemoArena.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KRaceData.h"
#include "kdata/KTextureSet.h"
#include "race/CInputSampling.h"
#include "race/CLevel.h"
#include "race/CRecordBuffer.h"
#include "race/GCheckpoint.h"
#include "render/GRend.h"
#include "sim/CCar.h"
#include "support/GLDriverWarmUp.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

namespace testsupport {

// A renderer that starts without a window and whose frames begin and draw nothing. While
// `record2D` is on it keeps every textured 2D polygon it is given (the glyphs of texts among
// them), positions and texture coordinates as given, with the batch it came in.
class NullRend : public GRend {
public:
    NullRend() : GRend(nullptr) { started = 1; }
    int BeginScene() override
    {
        ++scenes;
        return 1;
    }
    void Stop(int) override {}
    // Textures are made (as numbers only) once a size is allowed: the 2D pictures and fonts then
    // draw.
    int GetMaxTextureSize() override { return maxTextureSize; }
    int CreateTexture(uint8_t*, int, int, int, int) override { return maxTextureSize > 0 ? ++m_textures : 0; }
    void DrawTriangles2D(int texture, int count, const float* xy, const float* uv) override
    {
        m_drawing = true;
        GRend::DrawTriangles2D(texture, count, xy, uv);
        m_drawing = false;
        if (record2D && xy && uv && count > 0)
            polygons.push_back(
                {texture, std::vector<float>(xy, xy + 2 * count), std::vector<float>(uv, uv + 2 * count), batch});
    }
    // A batch ends where the caller flushes (a text at its end); the flushes of the renderer's
    // own, when a polygon comes on another texture, do not count.
    void Flush2D() override
    {
        GRend::Flush2D();
        if (!m_drawing) ++batch;
    }
    struct Polygon {
        int texture;
        std::vector<float> xy, uv;
        int batch;   // the caller's batch it was drawn in
    };
    int batch = 0;
    int scenes = 0;
    int maxTextureSize = 0;
    bool record2D = false;
    std::vector<Polygon> polygons;

private:
    int m_textures = 0;
    bool m_drawing = false;
};

// The race mode with a log of the messages it handled, and the clock when it did.
class LoggedLevel : public CLevel {
public:
    using CLevel::CLevel;
    int OnMessage(const GMessage& message) override
    {
        handled.emplace_back(message.id, clock ? clock() : 0);
        return CLevel::OnMessage(message);
    }
    // The clock of each handling of `id`, in order.
    std::vector<uint64_t> HandledAt(int id) const
    {
        std::vector<uint64_t> out;
        for (const auto& h : handled)
            if (h.first == id) out.push_back(h.second);
        return out;
    }
    std::vector<std::pair<int, uint64_t>> handled;
    std::function<uint64_t()> clock;
};

// The keys held at a tick: `keys` is the game's key state (256 entries, 0x80 pressed), cleared
// before every tick.
using KeyScript = std::function<void(int tick, uint8_t* keys)>;

class RaceHarness {
public:
    struct Options {
        int gameMode = kCircuitRace;
        int lapsOption = 0;          // the driver database's laps option
        float startDelay = 3.0f;     // START_DELAY, seconds
        uint32_t raceSeed = 12345u;
        uint64_t startMs = 100000;   // the clock when the race starts loading
        // The display: -1 none (the null renderer), else the display/type of a real window
        // (0 OpenGL, 1 Direct3D 8).
        int displayType = -1;
        // The game's pixmap archives (the race's pictures and fonts) are written and read.
        bool pictures = false;
        // The race is on the quarry arena instead of the valley.
        bool arena = false;
    };

    // Writes the demo data below `folder` and makes the application; Start loads the race.
    RaceHarness(const std::filesystem::path& folder, const Options& options) : m_options(options)
    {
        namespace fs = std::filesystem;
        const fs::path obj = folder / "obj", text = folder / "text", config = folder / "config";
        fs::create_directories(text);
        fs::create_directories(config);
        if (!kdata::WriteDemoWorld(obj.string(), nullptr)) return;
        if (options.arena && !kdata::WriteDemoArena(obj.string(), nullptr)) return;
        std::string error;
        if (!kdata::WriteDemoTextures(text.string(), &error)) return;
        GConfig seed;
        seed.SetString("Path", "Textures", (fs::absolute(text).string() + "/").c_str());
        seed.SetString("Path", "Objects", (fs::absolute(obj).string() + "/").c_str());
        seed.SetString("Path", "World", (fs::absolute(obj).string() + "/").c_str());
        seed.SetString("text", "gtx", fs::absolute(folder / "db.gtx").string().c_str());
        if (options.pictures) {
            rend.maxTextureSize = 1024;
            if (!kdata::WriteGameArchives(folder.string(), &error)) return;
            seed.SetString("Path", "dir", (fs::absolute(folder).string() + "/").c_str());
        }
        seed.SetInt("display", "width", 800);
        seed.SetInt("display", "height", 600);
        seed.SetInt("display", "BPP", 32);
        if (options.displayType >= 0) {
            seed.SetInt("display", "type", options.displayType);
            seed.SetInt("display", "inWindow", 1);
        }
        kdata::LevelDesc level;
        level.key = "demo";
        level.name = "Demo Valley";
        level.checkDesc = kdata::DemoCheckDesc();
        kdata::LevelVariantDesc day;
        day.key = "day";
        day.file = kdata::kDemoLevelName;
        level.variants.push_back(day);
        kdata::WriteLevel(seed, options.arena ? kdata::DemoArenaDesc() : level);
        kdata::WriteTruck(seed, kdata::DemoTruckDesc());
        // The arena's races are run with both demo trucks, as the menus pick them.
        if (options.arena) kdata::WriteTruck(seed, kdata::DemoSecondTruckDesc());
        if (seed.SaveDirectory(config.string().c_str()) != 1) return;
        if (gc->config.OpenDirectory(config.string().c_str(), 0) != 1) return;

        app = std::make_unique<CGameApp>();
        if (options.displayType < 0) app->displayOverride = &rend;
        else if (!sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc)) return;
        app->world.context.clockMs = [this] { return now; };
        app->queue.SetClock([this] { return now; });
        char* words[1] = {nullptr};
        int count = 0;
        app->searchPaths.Build(&count, words);
        app->textures.ReadConfig();
        app->textures.ScanTextureFolders();
        app->world.OpenLibraries();
        app->shadow.InitTables();
        if (options.pictures) {
            app->dataFiles.SetFolders("dir");
            for (const GArchiveName& a : kPixmapArchiveNames)
                app->dataFiles.AddPixmapArchive(new GDataFile(app.get(), "dir", a.name, a.id15, a.id16, a.id32));
        }
        app->levels.Build(gc->config, app.get());
        app->cars.Build(gc->config, app.get());
        // The results file stays in the test's folder; one human driver races.
        app->drivers.SetFolder(folder.string().c_str());
        app->drivers.ReadFile();   // none yet: every level gets its default results
        app->drivers.AddDriver("Tester");
        app->drivers.SetPlayerCount(1);
        app->drivers.levelKey = options.arena ? kdata::kDemoArenaName : "demo";
        app->drivers.variantKey = "day";
        app->drivers.gameMode = options.gameMode;
        app->drivers.lapsOption = options.lapsOption;
        app->gameParams[GP_START_DELAY] = options.startDelay;
        now = options.startMs;
        ready = true;
    }
    ~RaceHarness()
    {
        level.reset();
        if (app) app->game.Destroy();
        app.reset();
        gc->config.Close();
    }
    RaceHarness(const RaceHarness&) = delete;
    RaceHarness& operator=(const RaceHarness&) = delete;

    // Makes the race mode and loads the race (run mode 2, local, unless given); the result of the
    // load. `before` runs on the new race mode first.
    int Start(int runMode = 2, const std::function<void(CLevel&)>& before = nullptr)
    {
        if (!ready) return 0;
        level = std::make_unique<LoggedLevel>(app.get());
        level->clock = [this] { return now; };
        level->raceSeed = m_options.raceSeed;
        level->raceSeedSet = true;
        level->dateClock = [this] { return static_cast<int32_t>(now / 1000); };
        level->localControls = &m_keys;
        if (before) before(*level);
        const int started = level->Start(runMode);
        if (started && app->activeRend == &app->rendGL) WarmUpGLDriver(*app->activeRend);
        return started;
    }

    // One frame `ms` after the last; its result.
    int Frame(uint64_t ms = 40)
    {
        now += ms;
        return level->Frame();
    }
    // Frames of `ms` each until `seconds` of the clock have passed.
    void Run(float seconds, uint64_t ms = 40)
    {
        const uint64_t until = now + static_cast<uint64_t>(seconds * 1000.0f);
        while (now + ms <= until) Frame(ms);
    }
    // Runs frames until `done` holds or `seconds` have passed; whether it held.
    bool RunUntil(const std::function<bool()>& done, float seconds, uint64_t ms = 40)
    {
        const uint64_t until = now + static_cast<uint64_t>(seconds * 1000.0f);
        while (now < until) {
            if (done()) return true;
            Frame(ms);
        }
        return done();
    }

    // A computer-driven truck of the demo (or the one named) at the start slot.
    CCar* AddCar(const char* driver, int driverId, int slot, const char* truck = kdata::kDemoTruckName)
    {
        return level ? level->AddCar(driver, driverId, truck, slot) : nullptr;
    }

    // The whole field driven by the computer: the player's truck and `trucks` - 1 opponents on the
    // next start slots, then the snapshot a restart returns to, taken with all of them. The
    // player's truck gets a computer driver of its own, not only the every-truck switch: a
    // human-driven truck that finishes ends the race, and no checkpoint counts for the trucks
    // still behind it after that. False when a truck could not be added.
    bool FieldOfComputers(int trucks)
    {
        if (!level || !level->playerCar) return false;
        level->playerCar->controlType = kDriverComputer;
        for (int k = 1; k < trucks; ++k)
            if (!AddCar(("Computer " + std::to_string(k)).c_str(), k, level->startSlots[k])) return false;
        app->rigidBodies.SaveStates();
        return true;
    }

    // Puts the car's body upright on the ground at the checkpoint, standing still, as if it had
    // driven there (so not as a truck that has stood still for long, which the automatic rescue
    // would lift away as soon as it leaves the ground).
    static void JumpTo(CCar& car, const GCheckpoint& checkpoint)
    {
        car.slowSince = 0.0f;
        Matrix34 m = checkpoint.worldMatrix;
        m.R = IdentityMatrix34().R;
        m.t.z += 1.5f;
        car.SetMatrix(m);
        car.dynamic.velocity = GVector{};
        car.dynamic.angularMomentum = GVector{};
    }
    // The index of the checkpoint of the list farthest from the index-th one.
    static size_t FarthestFrom(const std::vector<GCheckpoint*>& list, size_t index)
    {
        auto distanceSq = [&](size_t i) {
            const GVector a = list[i]->worldMatrix.t, b = list[index]->worldMatrix.t;
            return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z);
        };
        size_t farthest = index;
        for (size_t i = 0; i < list.size(); ++i)
            if (distanceSq(i) > distanceSq(farthest)) farthest = i;
        return farthest;
    }
    // The same at the next checkpoint of its lap.
    void JumpToNextCheckpoint(CCar& car)
    {
        const auto& lap = app->checkpoints.active[GCheckpointGroups::kCheckpoints];
        if (lap.empty()) return;
        const size_t next = static_cast<size_t>(std::clamp(car.nextCheckpoint, 0, static_cast<int>(lap.size()) - 1));
        JumpTo(car, *lap[next]);
    }

    // The bytes the simulation world's snapshot of every control would hold now (what
    // CRigidBodyWorld::SaveStates keeps), without touching the snapshot kept after loading.
    std::vector<uint8_t> StateBytes() const
    {
        const std::vector<CControl*>& controls = app->rigidBodies.Controls();
        size_t size = 0;
        for (const CControl* c : controls) size += static_cast<size_t>(c->GetStateSize());
        std::vector<uint8_t> bytes(size + 1, 0);
        uint8_t* cursor = bytes.data();
        for (const CControl* c : controls) c->SaveState(&cursor);
        return bytes;
    }

    // The controls of a recorded stream's controls records (type 191): by tick and start slot.
    using ControlsScript = std::map<std::pair<int, int32_t>, CarControls>;
    static ControlsScript RecordedControls(const CRecordBuffer& stream)
    {
        ControlsScript script;
        int offset = 0;
        CRecordBuffer::Record r;
        while (stream.Next(&offset, r)) {
            CarControls controls;
            int32_t slot = 0;
            if (DecodeControlsRecord(r, controls, &slot)) script[std::make_pair(static_cast<int>(r.value), slot)] = controls;
        }
        return script;
    }
    // Drives the local trucks by `script` in place of the key script: at each of its ticks the
    // truck of the start slot takes the recorded controls over, as it took them from its keys
    // when they were recorded (and offers them to the record stream again).
    void Replay(ControlsScript script)
    {
        m_replay = std::move(script);
        m_replaying = true;
    }

    // The keys of every tick (the world's step number), applied to the game's key state just
    // before the race samples the local trucks' controls; unset: nothing held. Not asked for
    // while a stream is replayed.
    KeyScript keys;
    // Runs once at every tick the race samples, before the trucks' controls are read and the
    // world steps (keys or replay alike): what a test does to the race at set ticks.
    std::function<void(int tick)> beforeTick;

    NullRend rend;
    std::unique_ptr<CGameApp> app;
    std::unique_ptr<LoggedLevel> level;
    uint64_t now = 0;
    bool ready = false;

private:
    // Puts the script's keys of the tick into the key state, then lets the truck read its
    // bindings from it as it does in a game.
    class ScriptedKeys final : public CLocalControls {
    public:
        explicit ScriptedKeys(RaceHarness& harness) : m_harness(harness) {}
        int Sample(CCar& car, CarControls& out) override
        {
            CGameApp& app = *m_harness.app;
            const int tick = static_cast<int>(m_harness.level->currentTick) + 1;
            if (tick != m_lastTick) {
                m_lastTick = tick;
                if (m_harness.beforeTick) m_harness.beforeTick(tick);
                std::fill(std::begin(app.game.keyState), std::end(app.game.keyState), 0);
                if (m_harness.keys && !m_harness.m_replaying) m_harness.keys(tick, app.game.keyState);
            }
            if (m_harness.m_replaying) {
                const auto found = m_harness.m_replay.find(std::make_pair(tick, car.startSlot));
                if (found == m_harness.m_replay.end()) return 0;
                out = found->second;
                car.MergeControls(out);
                return 1;
            }
            return CLocalControls::Sample(car, out);
        }

    private:
        RaceHarness& m_harness;
        int m_lastTick = -1;
    };

    Options m_options;
    ScriptedKeys m_keys{*this};
    ControlsScript m_replay;
    bool m_replaying = false;
};

// A damage item where the truck stands, on the race's active damage items while it lives: every
// tick the truck touches it adds to the truck's damage, in the truck's own step of the tick.
class DamageItemUnder {
public:
    DamageItemUnder(RaceHarness& h, const CCar& car) : m_items(h.app->checkpoints.active[kGroup])
    {
        m_item.group = kGroup;
        m_item.radius = 1.0f;
        m_item.SetActive(1);
        Matrix34 at = IdentityMatrix34();
        at.t = car.dynamic.position;
        m_item.SetWorldMatrix(at);
        m_items.push_back(&m_item);
    }
    ~DamageItemUnder() { m_items.erase(std::find(m_items.begin(), m_items.end(), &m_item)); }
    DamageItemUnder(const DamageItemUnder&) = delete;
    DamageItemUnder& operator=(const DamageItemUnder&) = delete;

private:
    static constexpr int kGroup = 6;
    GCheckpoint m_item;
    std::vector<GCheckpoint*>& m_items;
};

} // namespace testsupport
