#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GConfig.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KGameSounds.h"
#include "sound/GSoundStart.h"
#include "sound/SoundFixture.h"

using namespace soundtest;

namespace {

int16_t Sample16(const std::vector<uint8_t>& bytes, size_t index)
{
    return static_cast<int16_t>(bytes[index * 2] | bytes[index * 2 + 1] << 8);
}

// The jump from the last frame back to the first is no larger than the largest jump between
// neighbours inside the sample: it loops without a click.
void ExpectLoopClean(const std::vector<uint8_t>& bytes, int channels, const std::string& what)
{
    const size_t frames = bytes.size() / 2 / static_cast<size_t>(channels);
    ASSERT_GT(frames, 2u) << what;
    for (int c = 0; c < channels; ++c) {
        int largest = 0;
        for (size_t i = 1; i < frames; ++i)
            largest = std::max(largest, std::abs(Sample16(bytes, i * channels + c) - Sample16(bytes, (i - 1) * channels + c)));
        const int wrap = std::abs(Sample16(bytes, static_cast<size_t>(c)) - Sample16(bytes, (frames - 1) * channels + c));
        EXPECT_LE(wrap, largest) << what << " channel " << c;
    }
}

class DemoSounds : public SoundTest {};

double Db(double linear) { return linear > 0.0 ? 20.0 * std::log10(linear) : -999.0; }

TEST_F(DemoSounds, TheThreeArchivesReadBackThroughTheGamesLoader)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteGameSounds(logDir.string(), &error)) << error;
    GraphicServer gs(nullptr);
    for (const char* name : {"r_global.wmw", "r_game.wmw", "kz_tracks.wmw"})
        ASSERT_TRUE(gs.OpenSoundFile((logDir / "data" / name).string().c_str())) << name;

    std::set<std::vector<uint8_t>> ambience;   // the level ambience loops, ids 100 to 117
    struct Set {
        uint32_t id, first, end;
    } sets[] = {{1, 1, 3}, {100, 100, 248}, {1000, 1000, 1001}};
    for (const Set& s : sets) {
        uint32_t first = 0, end = 0;
        ASSERT_TRUE(gs.GetSoundSetInfo(s.id, &first, &end)) << s.id;
        EXPECT_EQ(first, s.first);
        EXPECT_EQ(end, s.end);
        for (uint32_t id = first; id < end; ++id) {
            GSampleFormat format;
            int size = 0;
            ASSERT_TRUE(gs.GetSampleInfo(id, &format, &size)) << id;
            EXPECT_EQ(format.rate, 22050u) << id;
            EXPECT_EQ(format.bits, 16) << id;
            EXPECT_EQ(format.channels, id == 1000 ? 2 : 1) << id;
            std::vector<uint8_t> bytes(static_cast<size_t>(size));
            ASSERT_EQ(gs.ReadSample(id, bytes.data(), size), size) << id;
            // Nothing silent: every sound can be heard.
            EXPECT_TRUE(std::any_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b != 0; })) << id;
            if (id == 1000) {
                EXPECT_GE(size, 10 * 22050 * 4);   // tens of seconds of stereo
                EXPECT_LE(size, 60 * 22050 * 4);
                ExpectLoopClean(bytes, 2, "track");
            } else if ((id >= 100 && id < 118) || (id >= 165 && id < 245)) {
                if (id < 118) {   // the level ambience
                    EXPECT_GE(size, 22050 * 2) << id;   // a second or more before it repeats
                    ambience.insert(bytes);
                }
                // ambience, rolling, rattles, skids, engines
                ExpectLoopClean(bytes, 1, "loop " + std::to_string(id));
            }
        }
    }
    EXPECT_EQ(ambience.size(), 18u);   // each ambience type sounds its own
}

TEST_F(DemoSounds, EverySampleLeavesHeadroomBelowFullScale)
{
    // Voices add up in the mix, and a factor of 1 plays a sample at its own level: no sample of
    // the game comes within 3 dB of full scale.
    for (const kdata::KSoundArchiveWriter& archive : {kdata::GlobalSounds(), kdata::GameSounds(), kdata::TrackSounds()}) {
        for (size_t k = 0; k < archive.samples.size(); ++k) {
            const std::vector<uint8_t>& bytes = archive.samples[k].data;
            int peak = 0;
            for (size_t i = 0; i < bytes.size() / 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(Sample16(bytes, i))));
            EXPECT_LT(Db(peak / 32768.0), -3.0) << "sound id " << archive.sampleBase + k;
        }
    }
}

TEST_F(DemoSounds, TheMenuClickSoundsAFewDecibelsOverTheMenuMusic)
{
    LOOPBACK_OR_SKIP();
    std::string error;
    ASSERT_TRUE(kdata::WriteGameSounds(logDir.string(), &error)) << error;
    for (const char* name : {"r_global.wmw", "kz_tracks.wmw"}) {
        auto* entry = new GDataFile(app.get(), "dir", name, 0, 0, 0);
        std::snprintf(entry->path, sizeof entry->path, "%s", (logDir / "data" / name).string().c_str());
        app->dataFiles.AddSoundArchive(entry);
    }
    // The menus' sound as the application starts it, with the configuration's default volumes.
    GConfig config;
    ASSERT_EQ(StartGameSound(*sound, *music, config, 1), 1);
    ASSERT_EQ(sound->RegisterSoundSet(1), 3);
    ASSERT_EQ(music->Play(1000, 0), 1);
    // Half a second in steps the stream's refill keeps up with.
    constexpr int kStep = kRate / 22, kHalf = 11 * kStep;
    auto render = [&](int halves) {
        Mix all;
        for (int i = 0; i < halves * 11; ++i) {
            const Mix m = Render(kStep);
            all.frames.insert(all.frames.end(), m.frames.begin(), m.frames.end());
            music->Refill();
        }
        return all;
    };
    auto rms = [](const Mix& m, int from, int to) {
        double sum = 0.0;
        for (int i = from; i < to; ++i) sum += static_cast<double>(m.At(i, 0)) * m.At(i, 0) + static_cast<double>(m.At(i, 1)) * m.At(i, 1);
        return Db(std::sqrt(sum / (2.0 * (to - from))));
    };
    render(2);   // the stream's lead-in of silence

    // The music alone, half a second at a time, then a click every half second over it.
    const Mix tune = render(4);
    double tuneLevel = 0.0;
    for (int h = 0; h < 4; ++h) {
        const double level = rms(tune, h * kHalf, (h + 1) * kHalf);
        EXPECT_GT(level, -40.0) << "half second " << h;
        tuneLevel += level / 4.0;
    }
    const int clickFrames = kRate * 3 / 100;
    float peak = 0.0f;
    for (int h = 0; h < 4; ++h) {
        app->frameClock = 10.0f + static_cast<float>(h);   // past the repeat block
        ASSERT_NE(sound->Play(1, GVector{0.0f, 0.0f, 0.0f}, 1.0f, 0, 1), kNoSound);
        const Mix m = render(1);
        for (float v : m.frames) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(rms(m, 0, m.Count()), -40.0) << "half second " << h;
    }
    EXPECT_LT(Db(peak), -1.0);

    // The click alone, over its own length, against the music.
    music->Stop();
    render(1);
    app->frameClock = 20.0f;
    ASSERT_NE(sound->Play(1, GVector{0.0f, 0.0f, 0.0f}, 1.0f, 0, 1), kNoSound);
    const Mix click = Render(clickFrames);
    const double clickLevel = rms(click, 0, clickFrames);
    std::printf("menu music %.1f dBFS, click %.1f dBFS, mix peak %.1f dBFS\n", tuneLevel, clickLevel, Db(peak));
    EXPECT_GT(clickLevel, tuneLevel) << "the click is heard over the music";
    EXPECT_LT(clickLevel, tuneLevel + 12.0) << "click " << clickLevel << " dBFS, music " << tuneLevel << " dBFS";
}

TEST_F(DemoSounds, TheSoundSystemOpensThemAndRegistersTheMenuAndRaceSets)
{
    std::string error;
    ASSERT_TRUE(kdata::WriteGameSounds(logDir.string(), &error)) << error;
    for (const char* name : {"r_global.wmw", "r_game.wmw", "kz_tracks.wmw"}) {
        auto* entry = new GDataFile(app.get(), "dir", name, 0, 0, 0);
        std::snprintf(entry->path, sizeof entry->path, "%s", (logDir / "data" / name).string().c_str());
        app->dataFiles.AddSoundArchive(entry);
    }
    START_SOUND_OR_SKIP(1);
    EXPECT_EQ(app->graphics.SoundFileCount(), 3);
    EXPECT_EQ(sound->RegisterSoundSet(1), 3);
    EXPECT_EQ(sound->RegisterSoundSet(100), 248);
    for (int id : {1, 2, 100, 117, 118, 189, 244, 247}) EXPECT_NE(sound->FindVoice(MakeSoundHandle(static_cast<uint16_t>(id), 0)), nullptr) << id;
    ASSERT_EQ(music->Open(1, kRate, 2), 1);
    EXPECT_EQ(music->Play(1000, 0), 1);
}

} // namespace
