#pragma once
#include <cstdint>

// The sound device in the shape the sound system and the music stream use it: a device with a
// primary buffer, secondary buffers filled once (and duplicates sharing their sample), buffers
// placed in 3D under one listener, and one streaming buffer that a worker refills chunk by chunk.
// Volumes are in hundredths of a decibel (0 full, -10000 silent), pan from -10000 (left only)
// to 10000 (right only), positions in the game's left-handed frame.
// Windows: DirectSound ("dsound.dll" loaded at run time). Linux: OpenAL Soft.
namespace sys {

struct SoundLibrary;
struct SoundDevice;
struct SoundBuffer;
struct SoundListener;

// Why a call failed, in the device's own terms; kSoundOk on success.
enum SoundError {
    kSoundOk = 0,
    kSoundNoAggregation,
    kSoundOutOfMemory,
    kSoundInvalidParam,
    kSoundAllocated,
    kSoundNoDriver,
    kSoundUnsupported,
    kSoundUninitialized,
    kSoundControlUnavail,
    kSoundBadFormat,
    kSoundBufferLost,
    kSoundInvalidCall,
    kSoundOtherError,
};

// Loads the sound library and finds its device creation entry; null when either is missing.
SoundLibrary* LoadSoundLibrary();
void FreeSoundLibrary(SoundLibrary* library);

SoundError CreateSoundDevice(SoundLibrary* library, SoundDevice** device);
void ReleaseSoundDevice(SoundDevice* device);
// Exclusive or priority use of the device for the window (null: the desktop).
SoundError SetSoundCooperativeLevel(SoundDevice* device, void* window, bool exclusive);

struct SoundCaps {
    uint32_t maxSecondaryRate = 0;   // samples per second
    uint32_t totalHardwareBytes = 0;
};
SoundError GetSoundCaps(SoundDevice* device, SoundCaps* caps);
// Gives back what freed buffers left behind.
void CompactSoundMemory(SoundDevice* device);

struct SoundFormat {
    uint32_t rate = 22050;
    uint16_t bits = 16;
    uint16_t channels = 2;
};

// Controls a buffer is made with.
enum : unsigned {
    kSoundCtrlVolume = 1,
    kSoundCtrlPan = 2,
    kSoundCtrlFrequency = 4,
    kSoundCtrl3D = 8,
    kSoundSoftwareMemory = 16,   // mix in software rather than on the card
    kSoundPreciseCursor = 32,    // the play cursor reports what is heard now
};

SoundError CreatePrimaryBuffer(SoundDevice* device, unsigned controls, SoundBuffer** buffer);
SoundError SetPrimaryFormat(SoundBuffer* primary, const SoundFormat& format);
SoundError CreateSoundBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, uint32_t bytes,
                             SoundBuffer** buffer);
// A second buffer playing the same sample, with controls and 3D placement of its own.
SoundError DuplicateSoundBuffer(SoundDevice* device, SoundBuffer* original, SoundBuffer** copy);
// The streaming buffer: chunkCount x chunkBytes of ring that plays looping.
SoundError CreateStreamBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, int chunkCount,
                              int chunkBytes, SoundBuffer** buffer);
void ReleaseSoundBuffer(SoundBuffer* buffer);

// Copies bytes into the buffer at an offset (lock, copy, unlock).
SoundError WriteSoundBuffer(SoundBuffer* buffer, uint32_t offset, const void* data, uint32_t bytes);
// Plays from the current position; a buffer that played to its end starts again at 0.
SoundError PlaySoundBuffer(SoundBuffer* buffer, bool loop);
// Stops where it is; the next play goes on from there.
SoundError StopSoundBuffer(SoundBuffer* buffer);
SoundError RewindSoundBuffer(SoundBuffer* buffer);
// A lost buffer gets its memory back (its contents must be written again).
SoundError RestoreSoundBuffer(SoundBuffer* buffer);
bool SoundBufferPlaying(SoundBuffer* buffer);
// Byte offset of what plays now.
SoundError GetSoundPlayCursor(SoundBuffer* buffer, uint32_t* offset);
SoundError SetSoundVolume(SoundBuffer* buffer, int hundredthsOfDb);
SoundError SetSoundPan(SoundBuffer* buffer, int pan);
SoundError SetSoundFrequency(SoundBuffer* buffer, uint32_t hz);

// 3D buffers (made with kSoundCtrl3D). Positions and velocities are deferred: they take effect at
// the next CommitSound3D.
SoundError EnableSound3D(SoundBuffer* buffer, bool enable);
SoundError SetSound3DPosition(SoundBuffer* buffer, float x, float y, float z);
SoundError SetSound3DVelocity(SoundBuffer* buffer, float x, float y, float z);

// The listener of a primary buffer made with kSoundCtrl3D; every setting is deferred.
SoundError GetSoundListener(SoundBuffer* primary, SoundListener** listener);
void ReleaseSoundListener(SoundListener* listener);
SoundError SetListenerPosition(SoundListener* listener, float x, float y, float z);
SoundError SetListenerOrientation(SoundListener* listener, const float front[3], const float top[3]);
SoundError SetListenerDistanceFactor(SoundListener* listener, float metresPerUnit);
SoundError SetListenerRolloffFactor(SoundListener* listener, float factor);
SoundError SetListenerDopplerFactor(SoundListener* listener, float factor);
SoundError CommitSound3D(SoundListener* listener);

// For tests: the device the next CreateSoundDevice makes. Linux offers a loopback device whose
// mix the test renders itself (stereo, 32-bit float samples) and a missing driver; false where
// the platform has no such device.
enum SoundTestDevice { kSoundTestNormal, kSoundTestLoopback, kSoundTestNoDriver };
bool SetSoundTestDevice(SoundTestDevice kind, int rate);
// Mixes `frames` stereo frames of the loopback device into `interleaved` (2 x frames floats).
bool RenderSoundTestFrames(float* interleaved, int frames);

} // namespace sys
