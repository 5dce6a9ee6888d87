#pragma once
#include <cstdint>
#include <memory>

#include "core/GMath.h"

namespace sys { struct SoundBuffer; }
class GSound;

// A playing sound: the sound id in the low 16 bits, the instance key of the voice or copy that
// plays it in the high 16 bits. kNoSound (0xFFFF in both halves) when nothing plays.
using SoundHandle = uint32_t;
constexpr SoundHandle kNoSound = 0xFFFFFFFFu;
inline SoundHandle MakeSoundHandle(uint16_t soundId, uint16_t key)
{
    return static_cast<SoundHandle>(soundId) | static_cast<SoundHandle>(key) << 16;
}

// One sound id's device buffer filled with its sample, or a copy duplicated from it so that the id
// can sound again while it plays. Copies chain behind the first voice, each with its own key.
class GSoundVoice {
public:
    GSoundVoice(GSound* owner, uint16_t soundId, uint16_t key);
    ~GSoundVoice();
    GSoundVoice(const GSoundVoice&) = delete;
    GSoundVoice& operator=(const GSoundVoice&) = delete;

    // Makes the buffer and copies the whole sample in; 0 when the sample or the buffer fails.
    int Load();
    SoundHandle Handle() const { return MakeSoundHandle(soundId, key); }

    // Plays this voice, or, when it already plays, its first idle copy (a new one at the end of
    // the chain when none is idle); the handle of what plays.
    SoundHandle Play(const GVector& position, float volume, int loop);
    void SetVolume(float factor);
    void SetFrequency(int hz);
    void SetPosition(const GVector& p);
    void SetVelocity(const GVector& v);
    // Plays with the stored play flags unless already playing.
    void StartBuffer();
    void Stop();
    // Whether software 3D drives the pan and volume (mode 1), or the device places the voice
    // (mode 2); a voice taken out of it is centred.
    void SetSpatial(int on);
    // Mode 1: pan and volume from the listener, for the copies first, then this voice.
    void UpdateSoftware3D();

    // The device says the buffer plays.
    bool BufferPlaying() const;
    // The volume law for this voice alone (left to the 3D update for a spatial voice in mode 1).
    void ApplyVolume();
    void ApplyCopyVolumes();

    sys::SoundBuffer* buffer = nullptr;
    uint16_t soundId = 0;
    uint16_t key = 0;
    std::unique_ptr<GSoundVoice> copy;
    GSoundVoice* parent = nullptr;
    int length = 0;             // milliseconds
    GVector position{0.0f, 0.0f, 0.0f};
    GVector velocity{0.0f, 0.0f, 0.0f};
    int spatial = 1;
    float factor = 1.0f;
    int playFlags = 0;          // 1 looping
    int playing = 0;
    GSound* owner = nullptr;

private:
    GSoundVoice* MakeCopy();
    void RestoreChain();
    void UpdateSoftware3DSelf();
};
