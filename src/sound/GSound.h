#pragma once

// The sound system.
class GSound {
public:
    GSound() = default;
    ~GSound() = default;
    GSound(const GSound&) = delete;
    GSound& operator=(const GSound&) = delete;

    void SetMasterVolume(float volume) {}
};
