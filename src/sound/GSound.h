#pragma once
#include <cstdint>

// A playing sound: the sound id in the low 16 bits, the copy's instance key in the high 16 bits.
using SoundHandle = uint32_t;

// One sound's playback buffer, or a copy of it.
class GSoundVoice {
public:
    void Stop() {}
};

// The sound system.
class GSound {
public:
    GSound() = default;
    ~GSound() = default;
    GSound(const GSound&) = delete;
    GSound& operator=(const GSound&) = delete;

    GSoundVoice* FindVoice(SoundHandle handle) { return nullptr; }
    void SetMasterVolume(float volume) {}
};
