#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "core/GMath.h"
#include "sound/GSoundLaws.h"
#include "sound/GSoundVoice.h"

class GApp;
class GMusicStream;
namespace sys {
struct SoundLibrary;
struct SoundDevice;
struct SoundBuffer;
struct SoundListener;
}

// The sound system: voices per 16-bit sound id from the registered sound sets of the archives the
// GraphicServer reads, overlapping copies, volume groups (1 effects, 2 voices, 3 music) under a
// master volume, and 3D placement in one of three modes: 0 plain stereo, 1 software 3D (pan and
// attenuation computed here from the listener), 2 the device's own 3D. Every call is silent while
// the system is not started or the id is not registered. Main thread only; the music stream
// uses the same device from its worker.
class GSound {
public:
    explicit GSound(GApp* owner = nullptr);
    ~GSound();
    GSound(const GSound&) = delete;
    GSound& operator=(const GSound&) = delete;

    // ---- start and stop ----
    // Releases everything, starts the device in `mode` and opens every sound archive of the
    // application's list; 1 on success, 0 (everything released, a warning logged) otherwise.
    int Init(int mode, int rate);
    void Shutdown();
    int Enabled() const { return enabled; }

    // ---- sound sets and playing ----
    // Creates a voice for every id of the set; its end id, or, when registered already, its row
    // index; 0 when not started or no archive holds the set.
    int RegisterSoundSet(int soundSetId);
    // Plays the id (loop 1 repeats; limit 1 refuses a one-shot play sooner than the minimum
    // repeat interval after the last one); the handle of the voice that plays, or kNoSound.
    SoundHandle Play(int soundId, const GVector& position, float volume, int loop, int limit);
    // The same with the handle written out; nonzero when something plays.
    int Play(SoundHandle* handle, int soundId, const GVector& position, float volume, int loop, int limit);
    GSoundVoice* FindVoice(SoundHandle handle);
    // Whether the first voice of the handle's id plays.
    int IsPlaying(SoundHandle handle);

    // ---- volumes ----
    void SetVolume(SoundHandle handle, float factor);
    float GetVolume(SoundHandle handle);
    void SetSoundGroup(int soundId, int group);
    void SetGroupVolume(int group, float volume);
    float GetGroupVolume(int group);
    void SetMasterVolume(float volume);

    // ---- 3D ----
    // 1 when the listener moved (more than 0.001 in some coordinate), 0 when not.
    int SetListener(const Matrix34& transform);
    void CommitListener();

    // Frees the copies that stopped and compacts the device's memory.
    void Update();

    // ---- what voices and the music stream read ----
    int Mode() const { return mode; }
    GApp* Owner() const { return owner; }
    sys::SoundDevice* Device() const { return device; }
    int GroupOf(int soundId) const;
    // The slot's next instance key, counted on (0xFFFE wraps to 1; 0xFFFF stays the empty key).
    uint16_t TakeKey(int soundId);
    const Matrix34& InverseListener() const { return inverseListener; }
    // The music stream that plays on this device; it is closed before the device or the
    // archives go.
    void AttachMusic(GMusicStream* stream) { music = stream; }

    GSoundParams params;
    int swap = 0;                   // software pan mirrored
    float minRepeatInterval = 0.1f; // seconds
    int highRate = 0;
    int noHardwareMemory = 0;

    static constexpr int kGroupCount = 4;
    // Application message: a one-shot play in hardware 3D is over (argument 1 the sound id,
    // argument 2 the instance key); the mode's base handler stops that voice.
    static constexpr int kMsgCopyEnded = 114;

private:
    struct Slot {
        std::unique_ptr<GSoundVoice> voice;
        float lastPlay = 0.0f;
        int nextKey = 1;
        int group = 1;
    };
    struct Range {
        int first = 0;
        int end = 0;
        int soundSetId = 0;
        int firstSlot = 0;
    };
    Slot* FindSlot(int soundId);
    const Slot* FindSlot(int soundId) const;
    int CreateDevice(int rate);
    void CreateVoice(int soundId);

    sys::SoundLibrary* library = nullptr;
    sys::SoundDevice* device = nullptr;
    sys::SoundBuffer* primary = nullptr;
    sys::SoundListener* listener = nullptr;
    int mode = 1;
    int enabled = 0;
    std::vector<Slot> slots;
    std::vector<Range> ranges;
    float groupVolumes[kGroupCount + 1] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};   // [4] the master volume
    Matrix34 inverseListener{};
    Matrix34 listenerTransform{};
    GApp* owner = nullptr;
    GMusicStream* music = nullptr;
};
