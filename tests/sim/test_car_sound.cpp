// The truck's voices: what its parameters choose, what a frame does with the engine, gear
// change, rattle and ground voices on a running sound system with the demo sound set, and the
// engine heard through the loopback device rising in pitch with the engine speed.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KGameSounds.h"
#include "kdata/KRaceData.h"
#include "race/CCarList.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GroundMaterials.h"
#include "sound/SoundFixture.h"
#include "world/GNode.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int kDemoSetFirst = 100, kDemoSetEnd = 248;   // the demo's race sound set 100

// The demo truck's parameters as the game's catalogue reads them.
CarParams DemoTruckParams()
{
    GConfig config;
    kdata::WriteTruck(config, kdata::DemoTruckDesc());
    CCarList cars;
    cars.Build(config, nullptr);
    const int index = cars.Find(kdata::kDemoTruckName);
    EXPECT_GE(index, 0);
    CarParams p;
    if (index >= 0)
        p = cars.Get(index)->params;
    else
        SetCarParamDefaults(p);
    return p;
}

// ---- what the parameters choose ----

TEST(CarSoundChoice, TypeNumbersMapToTheirSoundIdsAndNothingOutsideTheNames)
{
    struct Row {
        const char* table;
        int (*id)(float);
        int names;      // the enumeration's names, "NONE" included
        int first;      // the id of type 1
    } rows[] = {
        {"engine", CCar::EngineSoundId, 57, 189},       {"gear change", CCar::GearChangeSoundId, 4, 245},
        {"rattle", CCar::RattleSoundId, 3, 171},        {"collision", CCar::CollisionSoundId, 48, 118},
        {"rolling", CCar::RollingSoundId, 7, 165},      {"braking", CCar::BrakingSoundId, 15, 175},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.table);
        EXPECT_EQ(r.id(0.0f), -1);   // "NONE"
        EXPECT_EQ(r.id(1.0f), r.first);
        EXPECT_EQ(r.id(static_cast<float>(r.names - 1)), r.first + r.names - 2);
        // One past the last name (a material may hold it): no sound, not the next table's first.
        EXPECT_EQ(r.id(static_cast<float>(r.names)), -1);
        EXPECT_EQ(r.id(static_cast<float>(r.names + 5)), -1);
        EXPECT_EQ(r.id(-1.0f), -1);
        EXPECT_EQ(r.id(kNaN), -1);
    }
    // The ranges the game's sound set 100 holds, end to end.
    EXPECT_EQ(CCar::RattleSoundId(2.0f), 172);
    EXPECT_EQ(CCar::BrakingSoundId(14.0f), 188);
    EXPECT_EQ(CCar::EngineSoundId(56.0f), 244);
    EXPECT_EQ(CCar::GearChangeSoundId(3.0f), 247);
}

TEST(CarSoundChoice, EngineSlotPerGearAndDirection)
{
    EXPECT_EQ(CCar::EngineSlot(0, 1), CP_SOUND_GEAR_0_TYPE);
    EXPECT_EQ(CCar::EngineSlot(0, 0), CP_SOUND_GEAR_0_TYPE);
    for (int n = 1; n <= 7; ++n) EXPECT_EQ(CCar::EngineSlot(n, 1), CP_SOUND_GEAR_FRONT_1_TYPE + 5 * (n - 1)) << n;
    EXPECT_EQ(CCar::EngineSlot(7, 1), CP_SOUND_GEAR_FRONT_7_TYPE);
    EXPECT_EQ(CCar::EngineSlot(1, 0), CP_SOUND_GEAR_BACK_1_TYPE);
    EXPECT_EQ(CCar::EngineSlot(3, 0), CP_SOUND_GEAR_BACK_3_TYPE);
}

TEST(CarSoundChoice, EngineFrequencyAndVolumeFollowTheEngineSpeedBetweenItsLimits)
{
    CarParams p;
    SetCarParamDefaults(p);
    p[CP_ENGINE_MIN_RPH] = 1000.0f;
    p[CP_ENGINE_MAX_RPH] = 7000.0f;
    p[CP_SOUND_GEAR_VOLUME] = 0.5f;
    const int slot = CCar::EngineSlot(2, 1);
    p[slot + 1] = 0.2f;   // volume at the lowest speed
    p[slot + 2] = 1.0f;   // ... at the highest
    p[slot + 3] = 0.7f;   // frequency factor at the lowest speed
    p[slot + 4] = 1.6f;   // ... at the highest
    const int low = static_cast<int>(0.7f * 22050.0f), high = static_cast<int>(1.6f * 22050.0f);
    EXPECT_EQ(CCar::EngineFrequency(p, slot, 1000.0f), low);
    EXPECT_EQ(CCar::EngineFrequency(p, slot, 500.0f), low);
    // At the top the 0.001 in the divisor leaves a hair below the whole factor.
    EXPECT_NEAR(CCar::EngineFrequency(p, slot, 7000.0f), high, 1);
    EXPECT_EQ(CCar::EngineFrequency(p, slot, 7010.0f), high);
    EXPECT_EQ(CCar::EngineFrequency(p, slot, 20000.0f), high);
    const int middle = CCar::EngineFrequency(p, slot, 4000.0f);
    EXPECT_NEAR(middle, (low + high) / 2, 2);
    EXPECT_FLOAT_EQ(CCar::EngineVolume(p, slot, 1000.0f), 0.1f);
    EXPECT_FLOAT_EQ(CCar::EngineVolume(p, slot, 9000.0f), 0.5f);
}

TEST(CarSoundChoice, CollisionChoiceTakesTheSlotsWithSoundVolumeAndWeight)
{
    CarParams p;
    SetCarParamDefaults(p);
    auto slot = [&](int k, float type, float volume, float weight) {
        p[CP_SOUND_COLLISION_A_TYPE + 3 * k] = type;
        p[CP_SOUND_COLLISION_A_VOLUME + 3 * k] = volume;
        p[CP_SOUND_COLLISION_A_WEIGHT + 3 * k] = weight;
    };
    CCar::CollisionSound r[4];

    slot(0, 3.0f, 0.8f, 1.0f);
    slot(1, 11.0f, 1.0f, 1.0f);
    slot(2, 20.0f, 0.5f, 2.0f);
    slot(3, 0.0f, 1.0f, 5.0f);   // "NONE": takes no part
    ASSERT_EQ(CCar::BuildCollisionChoice(p, r), 3);
    EXPECT_EQ(r[0].weight, 2048);
    EXPECT_EQ(r[1].weight, 4096);
    EXPECT_EQ(r[2].weight, 8192);
    EXPECT_EQ(r[0].id, 120);
    EXPECT_EQ(r[1].id, 128);
    EXPECT_EQ(r[2].id, 137);
    EXPECT_FLOAT_EQ(r[2].volume, 0.5f);
    EXPECT_EQ(CCar::ChooseCollisionRecord(r, 3, 0), 0);
    EXPECT_EQ(CCar::ChooseCollisionRecord(r, 3, 2047), 0);
    EXPECT_EQ(CCar::ChooseCollisionRecord(r, 3, 2048), 1);
    EXPECT_EQ(CCar::ChooseCollisionRecord(r, 3, 8191), 2);

    // A quiet slot (volume 0.01 or less) takes no part either.
    slot(1, 11.0f, 0.01f, 1.0f);
    ASSERT_EQ(CCar::BuildCollisionChoice(p, r), 2);
    EXPECT_EQ(r[0].weight, 2730);
    EXPECT_EQ(r[1].id, 137);

    for (int k = 0; k < 4; ++k) slot(k, 3.0f + k, 1.0f, 0.0f);
    EXPECT_EQ(CCar::BuildCollisionChoice(p, r), 0) << "all weights 0";
    for (int k = 0; k < 4; ++k) slot(k, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(CCar::BuildCollisionChoice(p, r), 0) << "all types NONE";
    EXPECT_EQ(CCar::ChooseCollisionRecord(r, 0, 0), -1);
}

// ---- a truck's voices on a running sound system ----

// The demo sound archive once per program; each test writes it into its own folder.
const kdata::KSoundArchiveWriter& GameArchive()
{
    static const kdata::KSoundArchiveWriter archive = kdata::GameSounds();
    return archive;
}

// A bare truck (no model: its wheels sit at the body origin) in a world whose sound system runs
// with the demo's race sounds, on the loopback device where the platform has one. The test is
// the race: it gives the game state.
class CarVoices : public soundtest::SoundTest, public CCarRace {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        std::copy(std::begin(g_groundMaterials.materials), std::end(g_groundMaterials.materials), savedMaterials);
        for (int m = 0; m < kGroundMaterialCount; ++m) g_groundMaterials.SetMaterialDefaults(m);
        AddArchive(GameArchive(), "r_game.wmw");
        bodies.race = this;
        bodies.frameClock = &app->frameClock;
        // Well past the start, so the sound system's repeat limit lets one-shots play.
        app->frameClock = 10.0f;
        SetCarParamDefaults(params);
    }
    void TearDown() override
    {
        car.reset();
        std::copy(std::begin(savedMaterials), std::end(savedMaterials), g_groundMaterials.materials);
        SoundTest::TearDown();
    }
    int GameState() override { return gameState; }

    // Starts sound with the race's set, mixed into memory where the platform can (Linux), so a
    // voice plays only as far as the test mixes it; false when there is no such device and the
    // test needs one (`loopback`), or no device at all.
    bool StartSound(bool loopback)
    {
        if (!UseLoopback() && loopback) return false;
        if (!sound->Init(0, soundtest::kRate)) return false;
        bodies.sound = sound.get();
        return sound->RegisterSoundSet(100) == kDemoSetEnd;
    }
    // The truck with the test's parameters, standing on the ground with every wheel.
    CCar& MakeCar()
    {
        car = std::make_unique<CCar>(&bodies);
        car->Init(params, 0);
        for (CarWheel& w : car->wheels) {
            w.contact = 1;
            w.soundLoad = 0.25f;
        }
        return *car;
    }
    void Frame(float fade = 1.0f)
    {
        app->frameClock += 1.0f / 60.0f;
        car->UpdateSound(IdentityMatrix34(), fade);
    }
    SoundHandle Handle(int voice) const
    {
        const int32_t* v = car->voices[voice];
        return v[0] < 0 ? kNoSound : MakeSoundHandle(static_cast<uint16_t>(v[0]), static_cast<uint16_t>(v[1]));
    }
    GSoundVoice* Voice(int voice) { return Handle(voice) == kNoSound ? nullptr : sound->FindVoice(Handle(voice)); }
    bool Playing(int voice)
    {
        GSoundVoice* v = Voice(voice);
        return v && v->BufferPlaying();
    }
    // Lets the device play on for a while, and the frame clock with it.
    void Play(int frames)
    {
        Render(frames);
        app->frameClock += static_cast<float>(frames) / soundtest::kRate;
    }

    CRigidBodyWorld bodies;
    CarParams params;
    std::unique_ptr<CCar> car;
    int gameState = 3;
    MaterialParams savedMaterials[kGroundMaterialCount];
};

#define LOOPBACK_SOUND_OR_SKIP() \
    do { \
        if (!StartSound(true)) GTEST_SKIP() << "no loopback sound device on this platform"; \
    } while (0)
#define SOUND_OR_SKIP() \
    do { \
        if (!StartSound(false)) GTEST_SKIP() << "no sound device here"; \
    } while (0)

TEST_F(CarVoices, TheFirstReverseGearReplacesTheForwardSoundInTheSameFrame)
{
    SOUND_OR_SKIP();
    params[CP_SOUND_GEAR_FRONT_1_TYPE] = 10.0f;
    params[CP_SOUND_GEAR_BACK_1_TYPE] = 40.0f;
    CCar& c = MakeCar();
    c.gear = 1;
    c.forward = 1;
    Frame();
    ASSERT_EQ(c.voices[CCar::kVoiceEngine][0], 198);
    const SoundHandle forwardVoice = Handle(CCar::kVoiceEngine);
    EXPECT_TRUE(Playing(CCar::kVoiceEngine));

    c.forward = 0;
    Frame();
    EXPECT_EQ(c.voices[CCar::kVoiceEngine][0], 228);
    EXPECT_TRUE(Playing(CCar::kVoiceEngine));
    GSoundVoice* old = sound->FindVoice(forwardVoice);
    EXPECT_TRUE(old == nullptr || !old->BufferPlaying()) << "the forward sound still plays";

    // A slot whose type is "NONE" stops the engine and lets go of its id.
    params[CP_SOUND_GEAR_BACK_1_TYPE] = 0.0f;
    c.params = params;
    const SoundHandle backVoice = Handle(CCar::kVoiceEngine);
    Frame();
    EXPECT_EQ(c.voices[CCar::kVoiceEngine][0], -1);
    EXPECT_FALSE(sound->FindVoice(backVoice)->BufferPlaying());
}

TEST_F(CarVoices, AShiftClunksOnceAndNotAgainWhileTheClunkSounds)
{
    LOOPBACK_SOUND_OR_SKIP();
    params[CP_SOUND_GEAR_CHANGE_TYPE] = 2.0f;
    params[CP_SOUND_GEAR_CHANGE_VOLUME] = 0.8f;
    params[CP_SOUND_GEAR_VOLUME] = 0.5f;
    CCar& c = MakeCar();
    c.gear = 2;
    Frame();
    EXPECT_EQ(c.voices[CCar::kVoiceGearChange][0], 246);   // 0 to 2 is a shift too
    Play(soundtest::kRate / 2);                             // the clunk (0.2 s) is over
    EXPECT_FALSE(Playing(CCar::kVoiceGearChange));
    Frame();
    EXPECT_FALSE(Playing(CCar::kVoiceGearChange)) << "no shift, no clunk";

    c.gear = 3;
    Frame();
    ASSERT_TRUE(Playing(CCar::kVoiceGearChange));
    const SoundHandle first = Handle(CCar::kVoiceGearChange);
    EXPECT_FLOAT_EQ(Voice(CCar::kVoiceGearChange)->factor, 0.4f);
    // Past the sound system's own repeat limit, the next shift comes while the clunk sounds.
    app->frameClock += 0.15f;
    c.gear = 4;
    Frame();
    EXPECT_EQ(Handle(CCar::kVoiceGearChange), first);
    EXPECT_EQ(sound->FindVoice(first)->copy, nullptr) << "a second clunk plays beside the first";
    // Nor does it clunk later for the shift it missed.
    Play(soundtest::kRate / 2);
    Frame();
    EXPECT_FALSE(Playing(CCar::kVoiceGearChange));
}

TEST_F(CarVoices, AStillWreckRattlesOnlyThroughItsSuspensionRattleLevel)
{
    SOUND_OR_SKIP();
    params[CP_SOUND_RATTLE_TYPE] = 1.0f;
    params[CP_SOUND_RATTLE_VOLUME] = 1.0f;
    params[CP_SOUND_RATTLE_VOLUME_AT_SPEED] = 10.0f;
    params[CP_SOUND_RATTLE_VOLUME_COLLISION] = 0.6f;
    CCar& c = MakeCar();
    // SetParams started the rattle voice silently.
    ASSERT_EQ(c.voices[CCar::kVoiceRattle][0], 171);
    ASSERT_NE(Voice(CCar::kVoiceRattle), nullptr);
    EXPECT_FLOAT_EQ(Voice(CCar::kVoiceRattle)->factor, 0.0f);

    c.damage.damage = 1.0f;
    c.dynamic.velocity = {0.0f, 0.0f, 0.0f};
    c.rattle = 0.0f;
    Frame();
    EXPECT_FALSE(Playing(CCar::kVoiceRattle)) << "a still wreck with no suspension hit is quiet";

    c.rattle = 0.5f;
    Frame(0.5f);
    ASSERT_TRUE(Playing(CCar::kVoiceRattle));
    EXPECT_FLOAT_EQ(Voice(CCar::kVoiceRattle)->factor, 0.6f * 0.5f * 0.5f);

    // Moving, the damage rattles too: half of the speed that gives the full rattle on all wheels.
    c.rattle = 0.0f;
    c.dynamic.velocity = {0.0f, 5.0f, 0.0f};
    Frame();
    ASSERT_TRUE(Playing(CCar::kVoiceRattle));
    EXPECT_NEAR(Voice(CCar::kVoiceRattle)->factor, 0.49f, 0.01f);
}

TEST_F(CarVoices, TheRightBackWheelsGroundChoosesTheRollingAndBrakingSounds)
{
    SOUND_OR_SKIP();
    MaterialParams& gravel = g_groundMaterials[2];
    gravel.wheel[MT_SOUND_ROLLING_TYPE] = 1.0f;    // DIRT
    gravel.wheel[MT_SOUND_BRAKING_TYPE] = 6.0f;    // SKID1
    gravel.wheel[MT_SOUND_ROLLING_VOLUME] = 0.8f;
    gravel.wheel[MT_SOUND_ROLLING_VOLUME_AT_SPEED] = 10.0f;
    gravel.wheel[MT_SOUND_BRAKING_VOLUME] = 1.0f;
    CCar& c = MakeCar();
    c.dynamic.velocity = {0.0f, 20.0f, 0.0f};
    for (CarWheel& w : c.wheels) w.material = 2;
    c.wheels[kWheelRB].skid = 0.1f;
    Frame();
    EXPECT_EQ(c.voices[CCar::kVoiceRolling][0], 165);
    EXPECT_EQ(c.voices[CCar::kVoiceBraking][0], 180);
    ASSERT_TRUE(Playing(CCar::kVoiceRolling));
    // Four wheels at full speed on load 0.25: 4 x 0.8 x 0.25 x 2 x 20.
    EXPECT_NEAR(Voice(CCar::kVoiceRolling)->factor, 32.0f, 0.01f);
    // Braking is the right back wheel's alone: 5 x its skid.
    EXPECT_NEAR(Voice(CCar::kVoiceBraking)->factor, 0.5f, 1e-5f);

    // The right back wheel on asphalt, which has no rolling or braking sound: the others on
    // gravel do not sound either.
    c.wheels[kWheelRB].material = 6;
    Frame();
    EXPECT_FALSE(Playing(CCar::kVoiceRolling));
    EXPECT_FALSE(Playing(CCar::kVoiceBraking));

    // Back on gravel, the same voices sound again.
    c.wheels[kWheelRB].material = 2;
    Frame();
    EXPECT_TRUE(Playing(CCar::kVoiceRolling));
    EXPECT_TRUE(Playing(CCar::kVoiceBraking));
}

TEST_F(CarVoices, AGroundTypeOnePastItsNamesSoundsNothing)
{
    SOUND_OR_SKIP();
    // The material store keeps these (the editor and the configuration may set them); read as
    // an index they named the rattle (171) and the first engine (189).
    MaterialParams& odd = g_groundMaterials[3];
    odd.wheel[MT_SOUND_ROLLING_TYPE] = 7.0f;
    odd.wheel[MT_SOUND_BRAKING_TYPE] = 15.0f;
    CCar& c = MakeCar();
    c.dynamic.velocity = {0.0f, 20.0f, 0.0f};
    for (CarWheel& w : c.wheels) {
        w.material = 3;
        w.skid = 0.5f;
    }
    Frame();
    EXPECT_EQ(c.voices[CCar::kVoiceRolling][0], -1);
    EXPECT_EQ(c.voices[CCar::kVoiceBraking][0], -1);
    for (int id : {171, 189}) EXPECT_FALSE(sound->FindVoice(MakeSoundHandle(static_cast<uint16_t>(id), 0))->BufferPlaying()) << id;
}

TEST_F(CarVoices, ARescueAndTheStatesBeforeTheRaceAreSilent)
{
    SOUND_OR_SKIP();
    params[CP_SOUND_GEAR_0_TYPE] = 20.0f;
    params[CP_SOUND_RATTLE_TYPE] = 2.0f;
    MaterialParams& gravel = g_groundMaterials[2];
    gravel.wheel[MT_SOUND_ROLLING_TYPE] = 2.0f;
    CCar& c = MakeCar();
    c.dynamic.velocity = {0.0f, 10.0f, 0.0f};
    c.rattle = 1.0f;
    for (CarWheel& w : c.wheels) w.material = 2;

    auto sounding = [&] {
        Frame();
        return std::vector<bool>{Playing(CCar::kVoiceEngine), Playing(CCar::kVoiceRattle),
                                 Playing(CCar::kVoiceRolling) && Voice(CCar::kVoiceRolling)->factor > 0.0f};
    };
    const std::vector<bool> all{true, true, true}, none{false, false, false};
    EXPECT_EQ(sounding(), all) << "racing";
    c.rescueInProgress = 1;
    EXPECT_EQ(sounding(), none) << "rescue";
    EXPECT_EQ(c.voices[CCar::kVoiceEngine][0], -1);
    c.rescueInProgress = 0;
    EXPECT_EQ(sounding(), all) << "after the rescue";
    for (int state : {0, 1}) {
        gameState = state;
        EXPECT_EQ(sounding(), none) << "game state " << state;
    }
    gameState = 2;
    EXPECT_EQ(sounding(), all) << "game state 2";
}

TEST_F(CarVoices, WithSoundOffEveryCallIsHarmless)
{
    params = DemoTruckParams();
    // No sound system at all, then one that never started.
    for (int started = 0; started < 2; ++started) {
        SCOPED_TRACE(started ? "sound not started" : "no sound system");
        bodies.sound = started ? sound.get() : nullptr;
        CCar& c = MakeCar();
        c.gear = 1;
        c.engineSpeed = 3000.0f;
        c.rattle = 1.0f;
        c.dynamic.velocity = {0.0f, 10.0f, 0.0f};
        Frame();
        c.gear = 2;
        c.forward = 0;
        Frame();
        c.SetParams(params);
        c.PlayTruckCollisionSound(1.0f);
        EXPECT_EQ(c.damage.sound, CDamage::kNoSound);
        for (int v : {CCar::kVoiceEngine, CCar::kVoiceGearChange, CCar::kVoiceRolling, CCar::kVoiceBraking})
            EXPECT_EQ(c.voices[v][0], -1) << v;
        EXPECT_EQ(c.collisionSoundCount, 4);
    }
}

TEST_F(CarVoices, AnImpactPlaysARecordOfTheChoiceAndNoneWhenItIsEmpty)
{
    SOUND_OR_SKIP();
    params[CP_SOUND_COLLISION_VOLUME] = 0.5f;
    params[CP_SOUND_COLLISION_A_TYPE] = 3.0f;
    params[CP_SOUND_COLLISION_A_VOLUME] = 0.8f;
    CCar& c = MakeCar();
    app->frameClock = 100.0f;
    c.PlayTruckCollisionSound(1.0f);
    ASSERT_NE(c.damage.sound, CDamage::kNoSound);
    EXPECT_EQ(c.damage.sound & 0xFFFF, 120u);
    EXPECT_FLOAT_EQ(sound->GetVolume(c.damage.sound), 0.4f);
    EXPECT_FLOAT_EQ(c.collisionSounds[0].lastPlay, 100.0f);
    // A harder hit while it sounds makes it louder rather than playing another.
    c.PlayTruckCollisionSound(1.5f);
    EXPECT_FLOAT_EQ(sound->GetVolume(c.damage.sound), 0.75f);

    params[CP_SOUND_COLLISION_A_WEIGHT] = 0.0f;
    CCar& quiet = MakeCar();
    quiet.PlayTruckCollisionSound(1.0f);
    EXPECT_EQ(quiet.damage.sound, CDamage::kNoSound);
}

// ---- heard ----

// The strongest period (in frames) of a signal between two lags, by normalised autocorrelation;
// of several near-equal peaks (a period and its multiples) the shortest.
double FundamentalHz(const std::vector<float>& x, int minLag, int maxLag)
{
    std::vector<double> r(static_cast<size_t>(maxLag + 1), 0.0);
    const int n = static_cast<int>(x.size()) - maxLag;
    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag) {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (int i = 0; i < n; ++i) {
            xy += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i + lag)];
            xx += static_cast<double>(x[static_cast<size_t>(i)]) * x[static_cast<size_t>(i)];
            yy += static_cast<double>(x[static_cast<size_t>(i + lag)]) * x[static_cast<size_t>(i + lag)];
        }
        r[static_cast<size_t>(lag)] = xx > 0.0 && yy > 0.0 ? xy / std::sqrt(xx * yy) : 0.0;
        best = std::max(best, r[static_cast<size_t>(lag)]);
    }
    for (int lag = minLag + 1; lag < maxLag; ++lag) {
        const double v = r[static_cast<size_t>(lag)];
        if (v >= 0.9 * best && v >= r[static_cast<size_t>(lag - 1)] && v >= r[static_cast<size_t>(lag + 1)])
            return static_cast<double>(soundtest::kRate) / lag;
    }
    return 0.0;
}

TEST_F(CarVoices, TheDemoTrucksEngineRisesInPitchWithTheEngineSpeed)
{
    LOOPBACK_SOUND_OR_SKIP();
    params = DemoTruckParams();
    CCar& c = MakeCar();
    c.gear = 2;
    c.forward = 1;
    const float low = params[CP_ENGINE_MIN_RPH], high = params[CP_ENGINE_MAX_RPH];
    ASSERT_LT(low, high);
    std::vector<double> heard;
    for (float share : {0.0f, 0.35f, 0.7f, 1.0f}) {
        c.engineSpeed = low + share * (high - low);
        Frame();
        ASSERT_TRUE(Playing(CCar::kVoiceEngine));
        Render(2048);   // the new pitch settles
        const soundtest::Mix m = Render(8192);
        std::vector<float> left(static_cast<size_t>(m.Count()));
        for (int i = 0; i < m.Count(); ++i) left[static_cast<size_t>(i)] = m.At(i, 0);
        ASSERT_GT(m.Amplitude(0, 0, m.Count()), 0.01) << "the engine is silent at " << c.engineSpeed;
        heard.push_back(FundamentalHz(left, 40, 600));
        // What the voice was told, from the loop's own tone (type 25: 22050 / 270 frames).
        const double expected = 22050.0 / 270.0 * CCar::EngineFrequency(params, CCar::EngineSlot(2, 1), c.engineSpeed) / 22050.0;
        EXPECT_NEAR(heard.back(), expected, expected * 0.03) << "at engine speed " << c.engineSpeed;
    }
    for (size_t i = 1; i < heard.size(); ++i) EXPECT_GT(heard[i], heard[i - 1] * 1.1) << i;
}

// ---- the demo data ----

TEST(DemoTruckSounds, TheCatalogueEntryNamesSoundsTheRaceSetHolds)
{
    const CarParams p = DemoTruckParams();
    auto inSet = [](int id) { return id >= kDemoSetFirst && id < kDemoSetEnd; };
    EXPECT_TRUE(inSet(CCar::EngineSoundId(p[CCar::EngineSlot(0, 1)])));
    for (int g = 1; g <= static_cast<int>(p[CP_GEAR_FRONT]); ++g) {
        const int slot = CCar::EngineSlot(g, 1);
        EXPECT_TRUE(inSet(CCar::EngineSoundId(p[slot]))) << "forward gear " << g;
        EXPECT_GT(p[slot + 4], p[slot + 3]) << "forward gear " << g << " rises in pitch";
    }
    for (int g = 1; g <= static_cast<int>(p[CP_GEAR_BACK]); ++g)
        EXPECT_TRUE(inSet(CCar::EngineSoundId(p[CCar::EngineSlot(g, 0)]))) << "back gear " << g;
    EXPECT_TRUE(inSet(CCar::GearChangeSoundId(p[CP_SOUND_GEAR_CHANGE_TYPE])));
    EXPECT_GT(p[CP_SOUND_GEAR_CHANGE_VOLUME], 0.0f);
    EXPECT_TRUE(inSet(CCar::RattleSoundId(p[CP_SOUND_RATTLE_TYPE])));
    CCar::CollisionSound r[4];
    const int n = CCar::BuildCollisionChoice(p, r);
    ASSERT_GT(n, 1);
    for (int i = 0; i < n; ++i) EXPECT_TRUE(inSet(r[i].id)) << i;
    EXPECT_EQ(r[n - 1].weight, 8192);
}

TEST(DemoTruckSounds, TheDemoGroundsRollAndBrakeWithSoundsOfTheRaceSet)
{
    GConfig config;
    for (const kdata::GroundMaterialDesc& m : kdata::DemoGroundMaterials()) kdata::WriteGroundMaterial(config, m);
    auto store = std::make_unique<GroundMaterialStore>();
    store->LoadGroundMaterials(config);
    // The valley floor is sand (material 1), the demo's other meshes gravel, grass and wood.
    for (int m : {1, 2, 3, 4}) {
        const int rolling = CCar::RollingSoundId((*store)[m].wheel[MT_SOUND_ROLLING_TYPE]);
        const int braking = CCar::BrakingSoundId((*store)[m].wheel[MT_SOUND_BRAKING_TYPE]);
        EXPECT_TRUE(rolling >= kDemoSetFirst && rolling < kDemoSetEnd) << kGroundMaterialNames[m];
        EXPECT_TRUE(braking >= kDemoSetFirst && braking < kDemoSetEnd) << kGroundMaterialNames[m];
    }
}

// The loudest tenth of a second of a sample of the demo's race set, in dB of full scale.
double LoudestDb(int soundId)
{
    const kdata::KSample& s = GameArchive().samples.at(static_cast<size_t>(soundId - GameArchive().sampleBase));
    const size_t n = s.data.size() / 2, window = std::min<size_t>(n, 2205);
    double loudest = 0.0;
    for (size_t start = 0; start + window <= n; start += window / 4) {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i) {
            const double v = static_cast<int16_t>(s.data[2 * i] | s.data[2 * i + 1] << 8) / 32768.0;
            sum += v * v;
        }
        loudest = std::max(loudest, sum / static_cast<double>(window));
    }
    return 10.0 * std::log10(loudest);
}

float AmbienceValue(const char* key)
{
    for (const auto& [name, value] : kdata::DemoAmbience())
        if (name == key) return value;
    ADD_FAILURE() << key;
    return 0.0f;
}

TEST(DemoTruckSounds, NoVoiceOfTheDemoRaceOutshoutsTheEngineAtFullThrottle)
{
    // Heard from the same place, every voice's loudest level (the volume law at its largest factor
    // over its sample's loudest tenth of a second) stays within 12 dB of the engine at full
    // throttle; and no factor goes past 1, whose surplus the law would add to the voice's level
    // and so take back what its distance costs it.
    const CarParams p = DemoTruckParams();
    auto level = [](float factor, int soundId) {
        return SoftwareVolume(1.0f, factor, 0.25f, 0) / 100.0 + LoudestDb(soundId);
    };
    const int firstGear = CCar::EngineSlot(1, 1);
    const float fullThrottle = CCar::EngineVolume(p, firstGear, p[CP_ENGINE_MAX_RPH]);
    const double engine = level(fullThrottle, CCar::EngineSoundId(p[firstGear]));
    struct Voice {
        std::string what;
        float factor;
        int id;
    };
    std::vector<Voice> voices;
    voices.push_back({"idle engine", CCar::EngineVolume(p, CCar::EngineSlot(0, 1), p[CP_ENGINE_MIN_RPH]),
                      CCar::EngineSoundId(p[CCar::EngineSlot(0, 1)])});
    voices.push_back({"gear change", std::clamp(p[CP_SOUND_GEAR_VOLUME] * p[CP_SOUND_GEAR_CHANGE_VOLUME], 0.0f, 1.0f),
                      CCar::GearChangeSoundId(p[CP_SOUND_GEAR_CHANGE_TYPE])});
    voices.push_back({"rattle", 1.0f, CCar::RattleSoundId(p[CP_SOUND_RATTLE_TYPE])});
    CCar::CollisionSound records[4];
    const int count = CCar::BuildCollisionChoice(p, records);
    for (int i = 0; i < count; ++i) voices.push_back({"collision " + std::to_string(i), 1.0f, records[i].id});
    GConfig config;
    for (const kdata::GroundMaterialDesc& m : kdata::DemoGroundMaterials()) kdata::WriteGroundMaterial(config, m);
    auto store = std::make_unique<GroundMaterialStore>();
    store->LoadGroundMaterials(config);
    for (int m : {1, 2, 3, 4}) {
        const MaterialParams& ground = (*store)[m];
        // Rolling: the wheels' load shares add up to 1, at full speed, twice and twenty times over.
        voices.push_back({std::string("rolling on ") + kGroundMaterialNames[m], 40.0f * ground.wheel[MT_SOUND_ROLLING_VOLUME],
                          CCar::RollingSoundId(ground.wheel[MT_SOUND_ROLLING_TYPE])});
        // Braking: a wheel skidding through with both brakes on.
        voices.push_back({std::string("braking on ") + kGroundMaterialNames[m], 5.5f * ground.wheel[MT_SOUND_BRAKING_VOLUME],
                          CCar::BrakingSoundId(ground.wheel[MT_SOUND_BRAKING_TYPE])});
    }
    // The level ambience sounds without a place, at its own volume.
    for (const char* slot : {"A", "B"}) {
        const std::string row = std::string("SOUND_AMBIENT_") + slot;
        const float loudest = std::max(AmbienceValue((row + "_VOLUME_MIN").c_str()), AmbienceValue((row + "_VOLUME_MAX").c_str()));
        voices.push_back({"ambience " + row, loudest, 99 + static_cast<int>(AmbienceValue((row + "_TYPE").c_str()))});
    }
    for (const Voice& v : voices) {
        SCOPED_TRACE(v.what);
        ASSERT_GE(v.id, kDemoSetFirst);
        EXPECT_LE(v.factor, 1.0f);
        EXPECT_LE(level(v.factor, v.id), engine + 12.0) << "engine at full throttle " << engine << " dBFS";
        EXPECT_GT(level(v.factor, v.id), engine - 40.0) << "not heard at all";
    }
    // The idling engine is heard, a few dB under full throttle.
    EXPECT_GT(level(voices[0].factor, voices[0].id), engine - 10.0);
}

} // namespace
