#include "kdata/KGameSounds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>
#include <vector>

#include "core/GPortableMath.h"

namespace kdata {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 22050;

// Peak levels of the samples in dB of full scale. Every voice a race starts sounds at most at the
// sample's own level (a volume factor of 1 is full level), and several sound at once: the trucks'
// loops stay well below full scale, so four trucks revving together with the rain over them still
// leave headroom, and a crash may stand out a little above them. The menu click sits a few dB
// over the menu music, which plays at its own lower volume.
constexpr double kLoopPeakDb = -14.0;      // engines, rolling, skids, rattles, gear clunks
constexpr double kCrashPeakDb = -12.0;     // collisions
constexpr double kAmbiencePeakDb = -9.0;   // the level ambience
constexpr double kMenuPeakDb = -9.0;       // the click and the volume sample

// A mono 16-bit sample of `frames` frames from a function of the frame index, scaled so that its
// largest value sits at `peakDb` (nothing is clipped, and every sample of a kind is as loud).
KSample Mono(int frames, const std::function<double(int)>& wave, double peakDb)
{
    std::vector<double> values(static_cast<size_t>(frames));
    double peak = 0.0;
    for (int i = 0; i < frames; ++i) {
        values[static_cast<size_t>(i)] = wave(i);
        peak = std::max(peak, std::fabs(values[static_cast<size_t>(i)]));
    }
    const double scale = peak > 0.0 ? 32767.0 * PortablePow(10.0, peakDb / 20.0) / peak : 0.0;
    KSample s;
    s.rate = kRate;
    s.bits = 16;
    s.channels = 1;
    s.data.resize(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        PutSample16(s.data, static_cast<size_t>(i), static_cast<int16_t>(std::lround(values[static_cast<size_t>(i)] * scale)));
    return s;
}

// The game's own generator, so every run writes the same noise.
struct Noise {
    uint32_t state;
    double operator()()
    {
        state = state * 214013u + 2531011u;
        return static_cast<double>((state >> 16) & 0x7FFF) / 16383.5 - 1.0;
    }
};

// One-pole low-passed noise, for rolling and scraping.
std::function<double(int)> Rumble(uint32_t seed, double smoothing, double gain)
{
    auto noise = std::make_shared<Noise>(Noise{seed});
    auto last = std::make_shared<double>(0.0);
    return [=](int) {
        *last += smoothing * ((*noise)() - *last);
        return *last * gain;
    };
}

KSample Collision(int index)
{
    const int frames = kRate * (3 + index % 4) / 10;
    auto rumble = Rumble(1000u + static_cast<uint32_t>(index), 0.05 + 0.02 * (index % 5), 3.0);
    const double thump = 50.0 + 7.0 * (index % 9);
    return Mono(
        frames,
        [=](int i) {
            const double t = static_cast<double>(i) / kRate;
            const double decay = PortableExp(-t * (8.0 + index % 6));
            return decay * (0.6 * rumble(i) + 0.5 * PortableSin(2 * kPi * thump * t));
        },
        kCrashPeakDb);
}

// Loops of a whole number of periods of `period` frames, so the end meets the start.
KSample Loop(int period, int periods, const std::function<double(int)>& wave)
{
    return Mono(period * periods, wave, kLoopPeakDb);
}

KSample Engine(int type)
{
    // Engine type 1..56: the firing tone rises with the type; periods divide the loop exactly.
    const int period = 420 - 6 * type;   // frames of the fundamental
    const double f = static_cast<double>(kRate) / period;
    const int periods = std::max(1, kRate / 2 / period);
    return Loop(period, periods, [=](int i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0.0;
        for (int h = 1; h <= 6; ++h) v += PortableSin(2 * kPi * f * h * t + h * 0.7) / (h * 1.4);
        return 0.45 * v;
    });
}

// A loop of `frames` frames from a wave that need not be periodic: its next `fade` frames are
// faded into the loop's start, so the end runs on into the start without a click.
KSample Crossfaded(int frames, const std::function<double(int)>& wave, double peakDb = kLoopPeakDb)
{
    const int fade = kRate / 10;
    std::vector<double> raw(static_cast<size_t>(frames + fade));
    for (int i = 0; i < frames + fade; ++i) raw[static_cast<size_t>(i)] = wave(i);
    return Mono(
        frames,
        [=](int i) {
            if (i >= fade) return raw[static_cast<size_t>(i)];
            const double w = static_cast<double>(i) / fade;
            return w * raw[static_cast<size_t>(i)] + (1.0 - w) * raw[static_cast<size_t>(frames + i)];
        },
        peakDb);
}

KSample Rolling(int index)
{
    return Crossfaded(kRate, Rumble(2000u + static_cast<uint32_t>(index), 0.02 + 0.03 * index, 2.5));
}

KSample Skid(int index)
{
    const double f = static_cast<double>(kRate) / (14 + index);
    auto rumble = Rumble(3000u + static_cast<uint32_t>(index), 0.3, 0.6);
    return Crossfaded(kRate / 2, [=](int i) {
        const double t = static_cast<double>(i) / kRate;
        return 0.35 * PortableSin(2 * kPi * f * t) + 0.15 * PortableSin(4 * kPi * f * t) + 0.2 * rumble(i);
    });
}

KSample Rattle(int index)
{
    const int period = kRate / (12 + 6 * index);
    return Loop(period, kRate / period / 2, [=](int i) {
        const int p = i % period;
        return p < 40 ? 0.7 * PortableSin(2 * kPi * p / 10.0) * (1.0 - p / 40.0) : 0.0;
    });
}

KSample Clunk(int index)
{
    return Mono(
        kRate / 5,
        [=](int i) {
            const double t = static_cast<double>(i) / kRate;
            return PortableExp(-t * 25.0) * PortableSin(2 * kPi * (90.0 + 30.0 * index) * t);
        },
        kLoopPeakDb);
}

// Level ambience, types 1 to 18 (sound ids 100 to 117), each a loop of three seconds.
constexpr int kAmbienceFrames = kRate * 3;

KSample AmbienceLoop(const std::function<double(int)>& wave)
{
    return Crossfaded(kAmbienceFrames, wave, kAmbiencePeakDb);
}

// Noise through a resonant band-pass whose centre (Hz) may move with time: wind that whistles.
std::function<double(int)> BandNoise(uint32_t seed, std::function<double(double)> centre, double damping, double gain)
{
    auto noise = std::make_shared<Noise>(Noise{seed});
    auto low = std::make_shared<double>(0.0), band = std::make_shared<double>(0.0);
    return [=](int i) {
        const double t = static_cast<double>(i) / kRate;
        const double f = 2.0 * PortableSin(kPi * std::min(centre(t), 4000.0) / kRate);
        const double high = (*noise)() - *low - damping * *band;
        *band += f * high;
        *low += f * *band;
        return *band * gain;
    };
}

// Crickets: chirps of a few short pulses of a high tone, `rate` chirps a second.
double CricketChirps(double t, double carrier, double rate, int pulses)
{
    const double inChirp = std::fmod(t * rate, 1.0) / rate;   // seconds since the chirp began
    const double pulse = 0.018;
    if (inChirp >= pulse * 2 * pulses) return 0.0;
    const double inPulse = std::fmod(inChirp, pulse * 2);
    if (inPulse >= pulse) return 0.0;
    return PortableSin(kPi * inPulse / pulse) * PortableSin(2 * kPi * carrier * t);
}

KSample Ambience(int type)
{
    const uint32_t seed = 4000u + static_cast<uint32_t>(type);
    if (type <= 5) {   // crickets, each its own pitch and pace
        const double carrier = 3600.0 + 350.0 * type, rate = 2.0 + 0.9 * type;
        const int pulses = 2 + type % 3;
        return AmbienceLoop([=](int i) {
            const double t = static_cast<double>(i) / kRate;
            return 0.35 * CricketChirps(t, carrier, rate, pulses) + 0.2 * CricketChirps(t + 0.137, carrier * 1.07, rate * 0.77, pulses);
        });
    }
    if (type == 6) {   // crickets over the low croak of frogs
        return AmbienceLoop([=](int i) {
            const double t = static_cast<double>(i) / kRate;
            const double croakAt = std::fmod(t, 0.9);
            const double croak = croakAt < 0.25 ? PortableSin(kPi * croakAt / 0.25) * PortableSin(2 * kPi * (140.0 + 40.0 * croakAt) * t) *
                                                      (0.6 + 0.4 * PortableSin(2 * kPi * 30.0 * t))
                                                : 0.0;
            return 0.25 * CricketChirps(t, 4200.0, 3.1, 3) + 0.45 * croak;
        });
    }
    if (type <= 8) {   // rain: a hiss with the clicks of single drops
        auto hiss = Rumble(seed, type == 7 ? 0.6 : 0.35, type == 7 ? 0.25 : 0.35);
        auto drops = std::make_shared<Noise>(Noise{seed * 7u});
        auto ring = std::make_shared<double>(0.0);
        const double density = type == 7 ? 0.0015 : 0.004;
        return AmbienceLoop([=](int i) {
            if (((*drops)() + 1.0) * 0.5 < density) *ring = 0.6 * (*drops)();
            *ring *= 0.93;
            return hiss(i) + *ring;
        });
    }
    if (type <= 10) {   // running water: low noise that swells, and bubbles
        auto flow = Rumble(seed, type == 9 ? 0.04 : 0.08, 2.0);
        const double bubbleRate = type == 9 ? 3.0 : 5.0;
        return AmbienceLoop([=](int i) {
            const double t = static_cast<double>(i) / kRate;
            const double inBubble = std::fmod(t * bubbleRate, 1.0) / bubbleRate;
            const double bubble = inBubble < 0.04 ? PortableSin(2 * kPi * (600.0 + 9000.0 * inBubble) * inBubble) * (1.0 - inBubble / 0.04) : 0.0;
            return flow(i) * (0.7 + 0.3 * PortableSin(2 * kPi * 0.7 * t)) + 0.25 * bubble;
        });
    }
    if (type <= 12) {   // a gentle wind: soft low noise breathing slowly
        auto air = Rumble(seed, type == 11 ? 0.015 : 0.025, 3.0);
        return AmbienceLoop([=](int i) {
            const double t = static_cast<double>(i) / kRate;
            return air(i) * (0.55 + 0.45 * PortableSin(2 * kPi * t / 3.0 + type));
        });
    }
    if (type <= 16) {   // howling wind: a whistle whose pitch wanders
        const double base = 260.0 + 90.0 * (type - 13);
        auto howl = BandNoise(seed, [=](double t) { return base * (1.0 + 0.35 * PortableSin(2 * kPi * t / 1.5 + type)); }, 0.06, 0.3 * 260.0 / base);
        auto air = Rumble(seed + 50u, 0.03, 1.5);
        return AmbienceLoop([=](int i) { return howl(i) + air(i); });
    }
    // a medium wind: broader noise in gusts
    auto gusts = BandNoise(seed, [=](double) { return type == 17 ? 500.0 : 800.0; }, 0.8, 0.6);
    return AmbienceLoop([=](int i) {
        const double t = static_cast<double>(i) / kRate;
        return gusts(i) * (0.5 + 0.5 * std::fabs(PortableSin(2 * kPi * t / 1.5)));
    });
}

void AddRange(KSoundArchiveWriter& w, uint32_t firstId, uint32_t endId, const std::function<KSample(uint32_t)>& make)
{
    for (uint32_t id = firstId; id < endId; ++id) w.samples.push_back(make(id));
}

} // namespace

KSoundArchiveWriter GlobalSounds()
{
    KSoundArchiveWriter w;
    w.sampleBase = 1;
    w.setBase = 1;
    w.samples.push_back(Mono(
        kRate * 3 / 100,
        [](int i) {   // the click
            const double t = static_cast<double>(i) / kRate;
            return PortableExp(-t * 200.0) * PortableSin(2 * kPi * 1800.0 * t);
        },
        kMenuPeakDb));
    w.samples.push_back(Mono(
        kRate / 2,
        [](int i) {   // the volume sample
            const double t = static_cast<double>(i) / kRate;
            return PortableSin(2 * kPi * 441.0 * t) * std::min(1.0, std::min(t, 0.5 - t) * 40.0);
        },
        kMenuPeakDb));
    w.sets = {{1, 3}};
    return w;
}

KSoundArchiveWriter GameSounds()
{
    KSoundArchiveWriter w;
    w.sampleBase = 100;
    w.setBase = 100;
    AddRange(w, 100, 118, [](uint32_t id) { return Ambience(static_cast<int>(id - 99)); });
    AddRange(w, 118, 165, [](uint32_t id) { return Collision(static_cast<int>(id - 118)); });
    AddRange(w, 165, 171, [](uint32_t id) { return Rolling(static_cast<int>(id - 165)); });
    AddRange(w, 171, 175, [](uint32_t id) { return Rattle(static_cast<int>(id - 171)); });
    AddRange(w, 175, 189, [](uint32_t id) { return Skid(static_cast<int>(id - 175)); });
    AddRange(w, 189, 245, [](uint32_t id) { return Engine(static_cast<int>(id - 188)); });
    AddRange(w, 245, 248, [](uint32_t id) { return Clunk(static_cast<int>(id - 245)); });
    w.sets = {{100, 248}};
    return w;
}

KSoundArchiveWriter TrackSounds()
{
    // 20 s of stereo: a bass line and an arpeggio on beats of 0.5 s, every frequency a whole
    // number of cycles over the track, every envelope a whole number of beats.
    const int frames = kRate * 20;
    const int beat = kRate / 2;
    const double bass[4] = {55.0, 43.65, 49.0, 41.2};      // A, F, G, E
    const double chord[4][3] = {{220.0, 261.6, 329.6}, {174.6, 220.0, 261.6}, {196.0, 246.9, 293.7}, {164.8, 207.7, 246.9}};
    KSample s;
    s.rate = kRate;
    s.bits = 16;
    s.channels = 2;
    s.data.resize(static_cast<size_t>(frames) * 4);
    auto whole = [](double f) { return std::round(f * 20.0) / 20.0; };   // cycles per 20 s
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const int b = i / beat;
        const int bar = (b / 8) % 4;
        const double inBeat = static_cast<double>(i % beat) / beat;
        const double env = PortableSin(kPi * inBeat);   // 0 at both ends of a beat
        const double note = chord[bar][b % 3];
        const double low = 0.35 * PortableSin(2 * kPi * whole(bass[bar]) * t) * (0.6 + 0.4 * env);
        const double high = 0.25 * env * PortableSin(2 * kPi * whole(note) * t);
        const double pan = (b % 2) ? 0.3 : -0.3;
        const double left = low + high * (1.0 - pan);
        const double right = low + high * (1.0 + pan);
        PutSample16(s.data, static_cast<size_t>(i) * 2, static_cast<int16_t>(std::lround(std::clamp(left, -1.0, 1.0) * 30000.0)));
        PutSample16(s.data, static_cast<size_t>(i) * 2 + 1,
                    static_cast<int16_t>(std::lround(std::clamp(right, -1.0, 1.0) * 30000.0)));
    }
    KSoundArchiveWriter w;
    w.sampleBase = 1000;
    w.setBase = 1000;
    w.samples.push_back(std::move(s));
    w.sets = {{1000, 1001}};
    return w;
}

ParamValues DemoAmbience()
{
    return {{"SOUND_AMBIENT_A_TYPE", 7.0f},        {"SOUND_AMBIENT_A_VOLUME_MIN", 0.3f}, {"SOUND_AMBIENT_A_VOLUME_MAX", 0.7f},
            {"SOUND_AMBIENT_A_TIME_0", 7.0f},      {"SOUND_AMBIENT_A_TIME_1", 23.0f},    {"SOUND_AMBIENT_B_TYPE", 11.0f},
            {"SOUND_AMBIENT_B_VOLUME_MIN", 0.1f}, {"SOUND_AMBIENT_B_VOLUME_MAX", 0.5f}, {"SOUND_AMBIENT_B_TIME_0", 5.0f},
            {"SOUND_AMBIENT_B_TIME_1", 17.0f}};
}

ParamValues DemoSoundParams()
{
    return {{"SOUND_POS", 1.0f}};
}

bool WriteGameSounds(const std::string& folder, std::string* error)
{
    std::error_code ec;
    const std::filesystem::path data = std::filesystem::path(folder) / "data";
    std::filesystem::create_directories(data, ec);
    const struct {
        const char* name;
        KSoundArchiveWriter (*make)();
    } archives[] = {{"r_global.wmw", GlobalSounds}, {"r_game.wmw", GameSounds}, {"kz_tracks.wmw", TrackSounds}};
    for (const auto& a : archives) {
        const std::string path = (data / a.name).string();
        if (!a.make().Write(path)) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace kdata
