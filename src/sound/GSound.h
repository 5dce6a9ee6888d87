#pragma once
#include <cstdint>

#include "core/GMath.h"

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
    // Starts a sound at a position with a volume and two flag words; fills the handle.
    int Play(SoundHandle* handle, int soundId, const GVector& position, float volume, int flags1, int flags2)
    {
        if (handle) *handle = static_cast<SoundHandle>(soundId & 0xFFFF);
        return 0;
    }
    void SetMasterVolume(float volume) {}
};
