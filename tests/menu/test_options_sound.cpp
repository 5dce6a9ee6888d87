// The sound options heard through the loopback device: the effects volume's sample, the music
// volume on the stream and the swapped channels; and what the screens over a race make heard: the
// menus' music after the finish and the clicks in 3D sound.
#include <cmath>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/GDataFiles.h"
#include "gfx2d/GChoiceWidget.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneInGame.h"
#include "menu/CPlaneSound.h"
#include "menu/MenuFixture.h"
#include "sound/GMusicChunks.h"
#include "sound/GSoundLaws.h"
#include "sound/SoundFixture.h"

namespace {

using soundtest::kRate;
using soundtest::Mix;

constexpr int kTrackId = 1000;
constexpr int kLeadInFrames = 6 * GMusicChunks::kChunkBytes / 4;

class OptionsSound : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        loopback = sys::SetSoundTestDevice(sys::kSoundTestLoopback, kRate);
        if (!loopback) return;
        AddArchive(soundtest::Effects(), "effects.wmw");
        kdata::KSoundArchiveWriter track;
        track.sampleBase = kTrackId;
        track.setBase = kTrackId;
        track.samples = {soundtest::Sine(440.0, 0.5, 12000)};
        track.sets = {{kTrackId, kTrackId + 1}};
        AddArchive(track, "tracks.wmw");
    }
    void TearDown() override
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
        app->music.Close();
        app->sound.Shutdown();
        sys::SetSoundTestDevice(sys::kSoundTestNormal, kRate);
        MenuTest::TearDown();
    }
    void AddArchive(const kdata::KSoundArchiveWriter& w, const std::string& name)
    {
        ASSERT_TRUE(w.Write(Path(name)));
        auto* entry = new GDataFile(app, "dir", name.c_str(), 0, 0, 0);
        std::snprintf(entry->path, sizeof entry->path, "%s", Path(name).c_str());
        app->dataFiles.AddSoundArchive(entry);
    }
    // The sound system in `soundMode` with the effects registered, and the sound screen.
    CPlaneSound* Open(int soundMode)
    {
        if (!app->sound.Init(soundMode, kRate)) {
            ADD_FAILURE() << "the sound system did not start";
            return nullptr;
        }
        app->sound.RegisterSoundSet(1);
        mode->currentScreen = CMode::CreatePlane(app, PLANE_MM_SOUND);
        mode->currentScreen->modal = 0;
        Queued();
        return dynamic_cast<CPlaneSound*>(mode->currentScreen);
    }
    void Choose(CPlaneSound& s, int message, int index)
    {
        s.RowSelector(s.RowOf(message))->SetIndex(index);
        Post(message);
    }
    static Mix Render(int frames)
    {
        Mix m;
        m.frames.resize(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(sys::RenderSoundTestFrames(m.frames.data(), frames));
        return m;
    }
    // Renders in steps of 1024 frames, refilling the music after each as its worker would.
    Mix Stream(int steps)
    {
        Mix all;
        for (int i = 0; i < steps; ++i) {
            const Mix m = Render(1024);
            all.frames.insert(all.frames.end(), m.frames.begin(), m.frames.end());
            app->music.Refill();
        }
        return all;
    }

    bool loopback = false;
};

#define SKIP_WITHOUT_LOOPBACK() \
    do { \
        if (!loopback) GTEST_SKIP() << "no loopback device on this platform"; \
    } while (0)

TEST_F(OptionsSound, FiveVolumeChangesWhileTheSamplePlaysStartItOnce)
{
    SKIP_WITHOUT_LOOPBACK();
    CPlaneSound* s = Open(0);
    ASSERT_NE(s, nullptr);
    SoundHandle first = kNoSound;
    for (int index : {20, 16, 12, 8, 4}) {
        Choose(*s, kMsgEffectsVolume, index);
        if (first == kNoSound) first = s->Sample();
        ASSERT_NE(first, kNoSound);
        EXPECT_EQ(s->Sample(), first) << index;
        EXPECT_FLOAT_EQ(app->sound.GetGroupVolume(1), index * 0.05f);
    }
    EXPECT_EQ(app->sound.FindVoice(MakeSoundHandle(2, 1)), nullptr);   // no copy was started
    // One sample at the last volume: a sine of peak 0.5 at that group's gain.
    const Mix m = Render(4096);
    const double want = 0.5 * AttenuationGain(VoiceAttenuation(0.2f, 1.0f, app->sound.params.power));
    EXPECT_NEAR(m.Amplitude(0, 1024, 4096), want, 0.05 * want);

    // Once the sample is over, the next change plays it again.
    Render(2 * kRate);
    Choose(*s, kMsgEffectsVolume, 20);
    EXPECT_EQ(app->sound.IsPlaying(s->Sample()), 1);
    EXPECT_EQ(app->sound.FindVoice(MakeSoundHandle(2, 1)), nullptr);
}

TEST_F(OptionsSound, MusicVolumeChangesTheStreamsAmplitude)
{
    SKIP_WITHOUT_LOOPBACK();
    CPlaneSound* s = Open(0);
    ASSERT_NE(s, nullptr);
    Choose(*s, kMsgMusicVolume, 20);
    ASSERT_EQ(app->music.Open(1, kRate, 1), 1);
    ASSERT_EQ(app->music.Play(kTrackId, 0), 1);
    const Mix loud = Stream(16);
    Choose(*s, kMsgMusicVolume, 4);
    EXPECT_FLOAT_EQ(app->sound.GetGroupVolume(3), 0.2f);
    const Mix quiet = Stream(8);
    const double a = loud.Amplitude(0, kLeadInFrames + 1024, loud.Count());
    const double b = quiet.Amplitude(0, 1024, quiet.Count());
    ASSERT_GT(a, 0.01);
    const float power = app->sound.params.power;
    const double ratio = AttenuationGain(MusicAttenuation(0.2f, power)) / AttenuationGain(MusicAttenuation(1.0f, power));
    EXPECT_NEAR(b / a, ratio, 0.05 * ratio) << a << " " << b;
}

TEST_F(OptionsSound, SwapChannelsMirrorsTheSoftwarePan)
{
    SKIP_WITHOUT_LOOPBACK();
    CPlaneSound* s = Open(1);
    ASSERT_NE(s, nullptr);
    Matrix34 listener{};
    listener.R.SetIdentity();
    app->sound.SetListener(listener);
    app->sound.Play(1, GVector{2.0f, 0.0f, 0.0f}, 1.0f, 1, 0);   // to the listener's right
    app->sound.CommitListener();
    auto measure = [] {
        const Mix m = Render(4096);
        return std::make_pair(m.Amplitude(0, 1024, 4096), m.Amplitude(1, 1024, 4096));
    };
    auto [l, r] = measure();
    EXPECT_GT(r, 2.0 * l) << l << " " << r;
    Choose(*s, kMsgSwapChannels, 1);
    app->sound.CommitListener();   // the next listener update, as a frame makes it
    std::tie(l, r) = measure();
    EXPECT_GT(l, 2.0 * r) << l << " " << r;
    Choose(*s, kMsgSwapChannels, 0);
    app->sound.CommitListener();
    std::tie(l, r) = measure();
    EXPECT_GT(r, 2.0 * l) << l << " " << r;
}

// The race's sound (software 3D) with the menus' sounds registered, as a race starts it.
class RaceScreenSound : public OptionsSound {
protected:
    bool StartRaceSound()
    {
        if (!app->sound.Init(1, kRate)) return false;
        app->sound.RegisterSoundSet(1);
        return app->music.Open(1, kRate, 1) == 1;
    }
    CPlane* OpenRoot(int id)
    {
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, id);
        Queued();
        return mode->currentScreen;
    }
};

// From the finish on (the results, the scoreboard, the question to try again) the menus' music
// plays under the screens, and stops with them; the in-race menu leaves the race's own sounds.
TEST_F(RaceScreenSound, TheScreensAfterTheFinishPlayTheMenuMusic)
{
    SKIP_WITHOUT_LOOPBACK();
    ASSERT_TRUE(StartRaceSound());
    ASSERT_NE(OpenRoot(PLANE_MM_IG), nullptr);
    EXPECT_EQ(app->music.IsPlaying(), 0);
    ASSERT_NE(OpenRoot(PLANE_MM_IG_END), nullptr);
    EXPECT_EQ(app->music.IsPlaying(), 1);
    const Mix m = Stream(16);
    EXPECT_GT(m.Amplitude(0, kLeadInFrames + 1024, m.Count()), 0.01);
    // Try again: the screens close and the race starts over without the music.
    delete mode->currentScreen;
    mode->currentScreen = nullptr;
    EXPECT_EQ(app->music.IsPlaying(), 0);
}

// A click of the screens over a race is heard centred and whole, wherever the race's listener
// stands: the interface sound has no place in the world.
TEST_F(RaceScreenSound, AClickOverARaceIsHeardWhereverTheListenerStands)
{
    SKIP_WITHOUT_LOOPBACK();
    ASSERT_TRUE(StartRaceSound());
    Matrix34 listener{};
    listener.R.SetIdentity();
    listener.t = GVector{-800.0f, 0.0f, -600.0f};   // a truck far out on the track
    app->sound.SetListener(listener);
    app->sound.CommitListener();
    app->frameClock = 30.0f;   // half a minute into the race
    PlayMenuClick(app);
    app->sound.CommitListener();   // the next frame's listener update
    const Mix m = Render(4096);
    const double want = 0.5 * AttenuationGain(VoiceAttenuation(app->sound.GetGroupVolume(1), 1.0f, app->sound.params.power));
    EXPECT_NEAR(m.Amplitude(0, 1024, 4096), want, 0.05 * want);
    EXPECT_NEAR(m.Amplitude(1, 1024, 4096), want, 0.05 * want);
}

} // namespace
