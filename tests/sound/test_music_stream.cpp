// The music stream with its worker thread on a real device: what it mixes (rendered through the
// loopback device) and how it stops. These tests also run under ThreadSanitizer.
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "sound/SoundFixture.h"

using namespace soundtest;

namespace {

constexpr int kTrackId = 1000;
constexpr int kLeadInFrames = 6 * GMusicChunks::kChunkBytes / 4;

// A stereo 16-bit track of `frames` frames, two tones whose periods do not divide its length, so a
// gap or a repeat at the wrap shows.
kdata::KSample Track(int frames)
{
    kdata::KSample s;
    s.rate = kRate;
    s.channels = 2;
    s.data.resize(static_cast<size_t>(frames) * 4);
    for (int i = 0; i < frames; ++i) {
        const size_t at = static_cast<size_t>(i) * 2;
        kdata::PutSample16(s.data, at, static_cast<int16_t>(std::lround(12000.0 * std::sin(2 * kPi * 440.0 * i / kRate))));
        kdata::PutSample16(s.data, at + 1,
                           static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * kPi * 660.0 * i / kRate + 1.0))));
    }
    return s;
}

float TrackValue(const kdata::KSample& s, int frame, int channel)
{
    const uint8_t* at = &s.data[static_cast<size_t>(frame) * 4 + static_cast<size_t>(channel) * 2];
    return static_cast<int16_t>(at[0] | at[1] << 8) / 32768.0f;
}

class MusicStream : public SoundTest {
protected:
    kdata::KSample track;

    void WriteTrack(int frames)
    {
        track = Track(frames);
        kdata::KSoundArchiveWriter w;
        w.sampleBase = kTrackId;
        w.setBase = kTrackId;
        w.samples = {track};
        w.sets = {{kTrackId, kTrackId + 1}};
        AddArchive(w, "tracks.wmw");
    }
    int CountMessages(int id)
    {
        int n = 0;
        GMessage m;
        while (app->queue.Get(m)) {
            if (m.id == id) {
                EXPECT_EQ(m.arg1, kTrackId);
                ++n;
            }
        }
        return n;
    }
    // Renders in steps of 1024 frames, refilling after each as the worker would.
    Mix Stream(int steps)
    {
        Mix all;
        for (int i = 0; i < steps; ++i) {
            const Mix m = Render(1024);
            all.frames.insert(all.frames.end(), m.frames.begin(), m.frames.end());
            music->Refill();
        }
        return all;
    }
};

TEST_F(MusicStream, AfterTheLeadInTheMixIsTheTrackTimesTheMusicGainAndItLoopsWithoutAGap)
{
    LOOPBACK_OR_SKIP();
    WriteTrack(6453);
    START_SOUND_OR_SKIP(0);
    sound->SetGroupVolume(3, 0.4f);
    ASSERT_EQ(music->Open(1, kRate, 2), 1);
    ASSERT_EQ(music->Play(kTrackId, 0), 1);
    const Mix mix = Stream(32);
    const float gain = AttenuationGain(MusicAttenuation(0.4f, 0.25f));
    int wrong = 0;
    for (int f = 0; f < mix.Count(); ++f) {
        for (int c = 0; c < 2; ++c) {
            const float expected = f < kLeadInFrames ? 0.0f : TrackValue(track, (f - kLeadInFrames) % 6453, c) * gain;
            if (std::fabs(mix.At(f, c) - expected) > 2e-4f && ++wrong < 5)
                ADD_FAILURE() << "frame " << f << " channel " << c << ": " << mix.At(f, c) << " for " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_GE(CountMessages(GMusicChunks::kMsgLooped), 3);   // the mix went round three times
    EXPECT_EQ(music->IsPlaying(), 1);
}

TEST_F(MusicStream, AOneShotTrackPlaysOutAndTheWorkerStopsIt)
{
    LOOPBACK_OR_SKIP();
    WriteTrack(3000);
    START_SOUND_OR_SKIP(0);
    ASSERT_EQ(music->Open(0, kRate, 2), 1);
    ASSERT_EQ(music->Play(kTrackId, 0), 1);
    // Lead-in, the track and its first chunk of silence: about 8 chunks. Then the worker stops
    // at its next turn.
    Stream(2 * 9);
    // The worker's turn comes every 15 ms; a loaded machine may keep it waiting far longer.
    const auto start = std::chrono::steady_clock::now();
    while (music->IsPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(music->IsPlaying(), 0);
    EXPECT_GT(CountMessages(GMusicChunks::kMsgEnded), 20);
    EXPECT_TRUE(music->WorkerRunning());   // stopped, not closed
    const Mix after = Render(4096);
    EXPECT_EQ(after.Amplitude(0, 0, 4096), 0.0);
}

TEST_F(MusicStream, OnTheMachinesOwnDeviceAOneShotTrackPlaysOutAndStops)
{
    // The device plays on its own clock here (Wine's null ALSA device runs faster than real
    // time): the worker follows its cursor, refills, and stops the ring once the track and its
    // first silent chunk have played.
    WriteTrack(3000);
    START_SOUND_OR_SKIP(0);
    ASSERT_EQ(music->Open(0, kRate, 2), 1);
    ASSERT_EQ(music->Play(kTrackId, 0), 1);
    const auto start = std::chrono::steady_clock::now();
    while (music->IsPlaying() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(music->IsPlaying(), 0);
    EXPECT_GT(CountMessages(GMusicChunks::kMsgEnded), 20);
}

TEST_F(MusicStream, CloseJoinsTheWorkerWhileItRefillsAndTheSystemClosesTheStreamFirst)
{
    WriteTrack(40000);
    START_SOUND_OR_SKIP(0);
    for (int round = 0; round < 5; ++round) {
        ASSERT_EQ(music->Open(1, kRate, 2), 1);
        ASSERT_TRUE(music->WorkerRunning());
        ASSERT_EQ(music->Play(kTrackId, round * 1000), 1);
        // The main thread restarts and stops the stream while the worker refills it.
        for (int i = 0; i < 10; ++i) {
            music->Refill();
            if (i % 3 == 0) music->Stop();
            if (i % 3 == 1) music->Play(kTrackId, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        music->Close();
        EXPECT_FALSE(music->WorkerRunning());
        EXPECT_EQ(music->Play(kTrackId, 0), 0);   // no ring any more
    }
    // Shutting the sound system down ends the worker before the archives close.
    ASSERT_EQ(music->Open(1, kRate, 2), 1);
    ASSERT_EQ(music->Play(kTrackId, 0), 1);
    sound->Shutdown();
    EXPECT_FALSE(music->WorkerRunning());
    EXPECT_EQ(app->graphics.SoundFileCount(), 0);
    // ... and so does starting it again.
    START_SOUND_OR_SKIP(0);
    ASSERT_EQ(music->Open(1, kRate, 2), 1);
    ASSERT_EQ(music->Play(kTrackId, 0), 1);
    ASSERT_EQ(sound->Init(0, kRate), 1);
    EXPECT_FALSE(music->WorkerRunning());
}

} // namespace
