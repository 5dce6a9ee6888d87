// What a race sounds like, mixed by OpenAL's loopback device frame by frame as the race runs: the
// demo's level, trucks, grounds and sounds, from the countdown through a start at full throttle,
// a truck standing with its engine idling and a finish; and split screen, where each player's
// truck is heard from that player's own camera.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "kdata/KDemoTrack.h"
#include "kdata/KDemoTruck.h"
#include "kdata/KGameSounds.h"
#include "race/CRaceRules.h"
#include "sim/CCar.h"
#include "sim/GameParams.h"
#include "sound/GSound.h"
#include "support/EngineTest.h"
#include "support/RaceHarness.h"
#include "sys/SysSound.h"
#include "world/GNode.h"

namespace {

using testsupport::RaceHarness;

constexpr int kRate = 22050;
constexpr int kMsgCount3 = 3264;
constexpr uint8_t kKeyUp = 200;   // the accelerate key's scan code

class RaceSound : public testsupport::WarningLogTest {
protected:
    void TearDown() override
    {
        harness.reset();
        sys::SetSoundTestDevice(sys::kSoundTestNormal, kRate);
        WarningLogTest::TearDown();
    }

    // The harness's race with what the demo data set gives a race to hear: the level's weather
    // and ambience, the grounds' rolling and braking sounds, the game's sound parameters and the
    // sound archives. Mixed into memory where the platform lets a test render its device.
    RaceHarness& Make(int players, bool* loopback)
    {
        const std::filesystem::path folder = testsupport::FreshDir("sound");
        harness = std::make_unique<RaceHarness>(folder, RaceHarness::Options{});
        RaceHarness& h = *harness;
        EXPECT_TRUE(h.ready);
        CGameApp& app = *h.app;
        std::string error;
        EXPECT_TRUE(kdata::WriteGameSounds(folder.string(), &error)) << error;
        gc->config.SetString("Path", "dir", (std::filesystem::absolute(folder).string() + "/").c_str());
        app.dataFiles.SetFolders("dir");
        for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw"})
            app.dataFiles.AddSoundArchive(new GDataFile(&app, "dir", name, 0, 0, 0));
        kdata::WriteLevel(gc->config, kdata::DemoTrackLevel());
        for (const kdata::GroundMaterialDesc& m : kdata::DemoGroundMaterials()) kdata::WriteGroundMaterial(gc->config, m);
        for (const auto& [key, value] : kdata::DemoSoundParams()) gc->config.SetFloat("game", key.c_str(), value);
        const float startDelay = app.gameParams[GP_START_DELAY];
        app.gameParams.Load(gc->config);
        app.gameParams[GP_START_DELAY] = startDelay;
        app.drivers.SetPlayerCount(players);
        *loopback = sys::SetSoundTestDevice(sys::kSoundTestLoopback, kRate);
        return h;
    }

    // One frame of the race and the sound the device mixed meanwhile.
    void Frame(std::vector<float>& mix, bool loopback)
    {
        constexpr uint64_t kMs = 40;
        harness->Frame(kMs);
        if (!loopback) return;
        const size_t at = mix.size();
        mix.resize(at + 2 * kRate * kMs / 1000);
        ASSERT_TRUE(sys::RenderSoundTestFrames(mix.data() + at, kRate * kMs / 1000));
    }

    std::unique_ptr<RaceHarness> harness;
};

double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -999.0; }

TEST_F(RaceSound, AWholeRaceStaysAudibleAndNeverReachesFullScale)
{
    bool loopback = false;
    RaceHarness& h = Make(1, &loopback);
    if (!loopback) GTEST_SKIP() << "no loopback sound device on this platform";
    ASSERT_EQ(h.Start(), 1) << Warnings();
    ASSERT_TRUE(h.app->sound.Enabled());
    CCar* player = h.level->playerCar;
    ASSERT_NE(player, nullptr);
    // Three computer trucks beside the player's, as a race from the menus has them.
    for (int k = 1; k < 4; ++k) ASSERT_NE(h.AddCar(("Computer " + std::to_string(k)).c_str(), k, h.level->startSlots[k]), nullptr);

    // The level loaded and its sounds faded in; the countdown begins.
    std::vector<float> mix;
    while (h.level->HandledAt(kMsgCount3).empty()) {
        ASSERT_LT(h.now, 200000u) << "no countdown";
        h.Frame(40);
    }
    // From the countdown: 6 s at full throttle once the race is on (the start's wheelspin
    // included), then 8 s with no key held, the truck standing with its engine idling, then the
    // laps driven by setting the truck on each checkpoint in turn until it finishes.
    int racingFrames = 0;
    h.keys = [&](int, uint8_t* keys) {
        if (player->raceState == CCar::kRacing && racingFrames < 150) keys[kKeyUp] = 0x80;
    };
    for (int frame = 0; frame < 1500 && player->raceState != CCar::kFinished; ++frame) {
        if (player->raceState == CCar::kRacing) ++racingFrames;
        if (racingFrames > 350 && racingFrames % 5 == 0) h.JumpToNextCheckpoint(*player);
        Frame(mix, loopback);
    }
    ASSERT_EQ(player->raceState, CCar::kFinished) << "the laps were not driven";
    for (int frame = 0; frame < 50; ++frame) Frame(mix, loopback);

    // Every half second above -40 dB of full scale, and no sample at -1 dB or louder.
    const size_t half = kRate;   // interleaved stereo values in half a second
    double quietest = 0.0, loudest = -999.0, peak = 0.0;
    size_t quietestAt = 0;
    for (size_t start = 0; start + half <= mix.size(); start += half) {
        double sum = 0.0;
        for (size_t i = start; i < start + half; ++i) {
            sum += static_cast<double>(mix[i]) * mix[i];
            peak = std::max(peak, static_cast<double>(std::fabs(mix[i])));
        }
        const double rms = Db(std::sqrt(sum / static_cast<double>(half)));
        if (rms < quietest) {
            quietest = rms;
            quietestAt = start;
        }
        loudest = std::max(loudest, rms);
    }
    std::printf("race of %.1f s: RMS per half second %.1f to %.1f dBFS, peak %.1f dBFS\n",
                static_cast<double>(mix.size()) / (2.0 * kRate), quietest, loudest, Db(peak));
    EXPECT_GT(quietest, -40.0) << "at " << static_cast<double>(quietestAt) / (2.0 * kRate) << " s";
    EXPECT_LT(Db(peak), -1.0);
}

TEST_F(RaceSound, TheSoundLawsFollowTheGameParameters)
{
    bool loopback = false;
    RaceHarness& h = Make(1, &loopback);
    h.app->gameParams[GP_SOUND_POW] = 0.5f;
    h.app->gameParams[GP_SOUND_PAN_SCALE] = 0.3f;
    h.app->gameParams[GP_SOUND_DIST_SCALE] = 2.0f;
    ASSERT_EQ(h.Start(), 1) << Warnings();
    const GSoundParams& params = h.app->sound.params;
    EXPECT_FLOAT_EQ(params.power, 0.5f);
    EXPECT_FLOAT_EQ(params.panScale, 0.3f);
    EXPECT_FLOAT_EQ(params.distScale, 2.0f);
}

TEST_F(RaceSound, InSplitScreenEachTruckIsHeardFromItsOwnCamera)
{
    // At the camera (0) and at the truck (1): the distance and the side of each truck's voices are
    // those of its own camera, whichever camera the other player has.
    for (float soundPos : {0.0f, 1.0f}) {
        SCOPED_TRACE(soundPos);
        bool loopback = false;
        RaceHarness& h = Make(2, &loopback);
        gc->config.SetInt("misc", "noAIPlayers", 1);
        h.app->gameParams[GP_SOUND_POS] = soundPos;
        ASSERT_EQ(h.Start(), 1) << Warnings();
        ASSERT_EQ(h.level->playerViews.size(), 2u);
        std::vector<float> mix;
        // The countdown: every truck's engine idles.
        for (int frame = 0; frame < 25; ++frame) Frame(mix, loopback);
        SoundHandle engines[2] = {kNoSound, kNoSound};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            CCar& car = *h.level->playerViews[static_cast<size_t>(i)].car;
            const int32_t* engine = car.voices[CCar::kVoiceEngine];
            ASSERT_GE(engine[0], 0) << "the truck's engine is not heard";
            engines[i] = MakeSoundHandle(static_cast<uint16_t>(engine[0]), static_cast<uint16_t>(engine[1]));
            GSoundVoice* voice = h.app->sound.FindVoice(engines[i]);
            ASSERT_NE(voice, nullptr);
            EXPECT_TRUE(voice->BufferPlaying());
            EXPECT_GT(voice->factor, 0.1f);
            // Where the voice sounds: the truck seen from its own camera.
            Matrix34 pose;
            car.camera->GetMatrix(pose);
            const GVector d{car.node->world.t.x - pose.t.x, car.node->world.t.y - pose.t.y, car.node->world.t.z - pose.t.z};
            const float cameraDistance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            const GVector& p = voice->position;
            const float heard = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            ASSERT_GT(cameraDistance, 3.0f);
            if (soundPos == 0.0f) {
                EXPECT_NEAR(heard, cameraDistance, 0.5f);
                EXPECT_LT(p.z, -0.5f * cameraDistance) << "the truck is ahead of its camera (which looks along -z)";
                EXPECT_LT(std::fabs(p.x), 0.3f * cameraDistance) << "and in the middle of its view";
            } else {
                EXPECT_LT(heard, 1.0f) << "heard at the truck";
            }
        }
        EXPECT_NE(engines[0], engines[1]);
        if (loopback && soundPos == 1.0f) {
            // As the demo hears a race: both idling engines, and the rain, in the mix.
            double sum = 0.0;
            const size_t from = mix.size() / 2;
            for (size_t i = from; i < mix.size(); ++i) sum += static_cast<double>(mix[i]) * mix[i];
            EXPECT_GT(Db(std::sqrt(sum / static_cast<double>(mix.size() - from))), -40.0);
        }
        harness.reset();
    }
}

} // namespace
