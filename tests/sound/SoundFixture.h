#pragma once
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GApp.h"
#include "core/GDataFiles.h"
#include "kdata/KSoundArchiveWriter.h"
#include "sound/GMusicStream.h"
#include "sound/GSound.h"
#include "support/EngineTest.h"
#include "sys/SysSound.h"

namespace soundtest {

constexpr int kRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// 16-bit mono PCM of a sine at `hz` with peak `amplitude` (of 32768).
inline kdata::KSample Sine(double hz, double seconds, int amplitude = 16384)
{
    kdata::KSample s;
    s.rate = kRate;
    const int frames = static_cast<int>(seconds * kRate);
    s.data.resize(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        kdata::PutSample16(s.data, static_cast<size_t>(i),
                           static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * i / kRate))));
    }
    return s;
}

// Sound set 1: id 1 a 1 kHz sine of 1 s, id 2 the same of 2 s. Sound set 2: id 3, stereo 8-bit,
// which the device takes as it is.
inline kdata::KSoundArchiveWriter Effects()
{
    kdata::KSoundArchiveWriter w;
    w.sampleBase = 1;
    w.setBase = 1;
    kdata::KSample stereo;
    stereo.bits = 8;
    stereo.channels = 2;
    stereo.data.assign(4410, 0x80);
    w.samples = {Sine(1000.0, 1.0), Sine(1000.0, 2.0), stereo};
    w.sets = {{1, 3}, {3, 4}};
    return w;
}

// Left and right of an interleaved stereo mix.
struct Mix {
    std::vector<float> frames;
    float At(int frame, int channel) const { return frames[static_cast<size_t>(frame) * 2 + static_cast<size_t>(channel)]; }
    int Count() const { return static_cast<int>(frames.size() / 2); }
    // Peak of a steady sine on one channel, from its mean square.
    double Amplitude(int channel, int from, int to) const
    {
        double sum = 0.0;
        for (int i = from; i < to; ++i) sum += static_cast<double>(At(i, channel)) * At(i, channel);
        return std::sqrt(2.0 * sum / (to - from));
    }
};

// An application with its engine object and warning log, and the sound system and music stream
// it owns. The archives a test writes are the application's sound archives.
class SoundTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        app = std::make_unique<GApp>();
        sound = std::make_unique<GSound>(app.get());
        music = std::make_unique<GMusicStream>(app.get(), sound.get());
    }
    void TearDown() override
    {
        music.reset();
        sound.reset();
        app.reset();
        sys::SetSoundTestDevice(sys::kSoundTestNormal, kRate);
        WarningLogTest::TearDown();
    }
    void AddArchive(const kdata::KSoundArchiveWriter& w, const std::string& name)
    {
        const std::string path = (logDir / name).string();
        ASSERT_TRUE(w.Write(path));
        auto* entry = new GDataFile(app.get(), "dir", name.c_str(), 0, 0, 0);
        std::snprintf(entry->path, sizeof entry->path, "%s", path.c_str());
        app->dataFiles.AddSoundArchive(entry);
    }
    // Mixes into memory where the platform lets tests render the device (Linux).
    static bool UseLoopback() { return sys::SetSoundTestDevice(sys::kSoundTestLoopback, kRate); }
    // Starts sound in `mode`; a platform without a device (Wine may have none) skips the test.
    bool Start(int mode)
    {
        if (sound->Init(mode, kRate)) return true;
#ifdef _WIN32
        return false;
#else
        ADD_FAILURE() << "the sound system did not start: " << Warnings();
        return false;
#endif
    }
    static Mix Render(int frames)
    {
        Mix m;
        m.frames.resize(static_cast<size_t>(frames) * 2);
        EXPECT_TRUE(sys::RenderSoundTestFrames(m.frames.data(), frames));
        return m;
    }

    std::unique_ptr<GApp> app;
    std::unique_ptr<GSound> sound;
    std::unique_ptr<GMusicStream> music;
};

#define START_SOUND_OR_SKIP(mode) \
    do { \
        if (!Start(mode)) { \
            if (!HasFailure()) GTEST_SKIP() << "no sound device here"; \
            return; \
        } \
    } while (0)

#define LOOPBACK_OR_SKIP() \
    do { \
        if (!UseLoopback()) GTEST_SKIP() << "no loopback device on this platform"; \
    } while (0)

} // namespace soundtest
