// The sound device on DirectSound, loaded from "dsound.dll" at run time.
#include "sys/SysSound.h"

#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstring>

namespace sys {

namespace {

using CreateFunction = HRESULT(WINAPI*)(LPCGUID, LPDIRECTSOUND*, LPUNKNOWN);

// Any success code becomes kSoundOk, and a failure without a case here, such as
// DSERR_PRIOLEVELNEEDED, becomes kSoundOtherError.
SoundError Map(HRESULT hr)
{
    if (SUCCEEDED(hr)) return kSoundOk;
    switch (hr) {
    case DSERR_NOAGGREGATION: return kSoundNoAggregation;
    case DSERR_OUTOFMEMORY: return kSoundOutOfMemory;
    case DSERR_INVALIDPARAM: return kSoundInvalidParam;
    case DSERR_ALLOCATED: return kSoundAllocated;
    case DSERR_NODRIVER: return kSoundNoDriver;
    case DSERR_UNSUPPORTED: return kSoundUnsupported;
    case DSERR_UNINITIALIZED: return kSoundUninitialized;
    case DSERR_CONTROLUNAVAIL: return kSoundControlUnavail;
    case DSERR_BADFORMAT: return kSoundBadFormat;
    case DSERR_BUFFERLOST: return kSoundBufferLost;
    case DSERR_INVALIDCALL: return kSoundInvalidCall;
    default: return kSoundOtherError;
    }
}

// Translates bit by bit, since the interface's control bits are separate from the DSBCAPS values;
// a bit without a line here is dropped. Without kSoundSoftwareMemory DirectSound chooses where the
// buffer lives.
DWORD Flags(unsigned controls)
{
    DWORD flags = 0;
    if (controls & kSoundCtrlVolume) flags |= DSBCAPS_CTRLVOLUME;
    if (controls & kSoundCtrlPan) flags |= DSBCAPS_CTRLPAN;
    if (controls & kSoundCtrlFrequency) flags |= DSBCAPS_CTRLFREQUENCY;
    if (controls & kSoundCtrl3D) flags |= DSBCAPS_CTRL3D;
    if (controls & kSoundSoftwareMemory) flags |= DSBCAPS_LOCSOFTWARE;
    if (controls & kSoundPreciseCursor) flags |= DSBCAPS_GETCURRENTPOSITION2;
    return flags;
}

WAVEFORMATEX Wave(const SoundFormat& f)
{
    WAVEFORMATEX w = {};
    w.wFormatTag = WAVE_FORMAT_PCM;
    w.nChannels = f.channels;
    w.nSamplesPerSec = f.rate;
    w.wBitsPerSample = f.bits;
    // DirectSound checks that these derived fields agree with the others. Stereo at 16 bits gives
    // 2 * 16 / 8 = 4 bytes per frame, and at 22050 Hz that makes 88200 bytes per second.
    w.nBlockAlign = static_cast<WORD>(f.channels * f.bits / 8);
    w.nAvgBytesPerSec = f.rate * w.nBlockAlign;
    return w;
}

} // namespace

// The module has to stay loaded while a device, buffer or listener made through it is alive,
// because their code lies in the DLL.
struct SoundLibrary {
    HMODULE module = nullptr;
    CreateFunction create = nullptr;
};

struct SoundDevice {
    IDirectSound* ds = nullptr;
};

// Owns one reference on each interface it holds. buffer3D stays null when 3D control was not asked
// for or not available, and for a primary buffer; the 3D setters test it.
struct SoundBuffer {
    IDirectSoundBuffer* buffer = nullptr;
    IDirectSound3DBuffer* buffer3D = nullptr;
};

struct SoundListener {
    IDirectSound3DListener* listener = nullptr;
};

// Null means the DLL or its entry point is absent, so a program can run on without sound. Loading
// by name avoids a link-time dependency on the DLL.
SoundLibrary* LoadSoundLibrary()
{
    HMODULE module = LoadLibraryA("dsound.dll");
    if (!module) return nullptr;
    auto create = reinterpret_cast<CreateFunction>(reinterpret_cast<void*>(GetProcAddress(module, "DirectSoundCreate")));
    if (!create) {
        FreeLibrary(module);
        return nullptr;
    }
    return new SoundLibrary{module, create};
}

void FreeSoundLibrary(SoundLibrary* library)
{
    if (!library) return;
    FreeLibrary(library->module);
    delete library;
}

SoundError CreateSoundDevice(SoundLibrary* library, SoundDevice** device)
{
    *device = nullptr;
    if (!library) return kSoundNoDriver;
    IDirectSound* ds = nullptr;
    const HRESULT hr = library->create(nullptr, &ds, nullptr);
    // Success without an object is treated as a missing driver, so a SoundDevice always starts
    // with a usable pointer, which the other functions follow without a test.
    if (FAILED(hr) || !ds) return FAILED(hr) ? Map(hr) : kSoundNoDriver;
    *device = new SoundDevice{ds};
    return kSoundOk;
}

void ReleaseSoundDevice(SoundDevice* device)
{
    if (!device) return;
    device->ds->Release();
    delete device;
}

// Has to come before buffers are played, and before SetPrimaryFormat, which needs at least the
// priority level. DirectSound wants a window handle, so the desktop window stands in for a null
// one.
SoundError SetSoundCooperativeLevel(SoundDevice* device, void* window, bool exclusive)
{
    HWND hwnd = window ? static_cast<HWND>(window) : GetDesktopWindow();
    return Map(device->ds->SetCooperativeLevel(hwnd, exclusive ? DSSCL_EXCLUSIVE : DSSCL_PRIORITY));
}

SoundError GetSoundCaps(SoundDevice* device, SoundCaps* caps)
{
    DSCAPS c = {};
    // DirectSound recognises the structure by its size and refuses the call if this is not set. On
    // failure the caller's caps stay as they were.
    c.dwSize = sizeof c;
    const HRESULT hr = device->ds->GetCaps(&c);
    if (FAILED(hr)) return Map(hr);
    caps->maxSecondaryRate = c.dwMaxSecondarySampleRate;
    caps->totalHardwareBytes = c.dwTotalHwMemBytes;
    return kSoundOk;
}

void CompactSoundMemory(SoundDevice* device)
{
    if (device) device->ds->Compact();
}

SoundError CreatePrimaryBuffer(SoundDevice* device, unsigned controls, SoundBuffer** buffer)
{
    *buffer = nullptr;
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    // Frequency control and the placement bits are masked out, since they do not apply to a
    // primary buffer. Its size and format must stay zero in the description; the format is set
    // afterwards by SetPrimaryFormat.
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | Flags(controls & (kSoundCtrlVolume | kSoundCtrlPan | kSoundCtrl3D));
    IDirectSoundBuffer* b = nullptr;
    const HRESULT hr = device->ds->CreateSoundBuffer(&desc, &b, nullptr);
    if (FAILED(hr)) return Map(hr);
    *buffer = new SoundBuffer{b, nullptr};
    return kSoundOk;
}

SoundError SetPrimaryFormat(SoundBuffer* primary, const SoundFormat& format)
{
    WAVEFORMATEX w = Wave(format);
    return Map(primary->buffer->SetFormat(&w));
}

SoundError CreateSoundBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, uint32_t bytes,
                             SoundBuffer** buffer)
{
    *buffer = nullptr;
    WAVEFORMATEX w = Wave(format);
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = Flags(controls);
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &w;
    IDirectSoundBuffer* b = nullptr;
    HRESULT hr = device->ds->CreateSoundBuffer(&desc, &b, nullptr);
    if (FAILED(hr)) return Map(hr);
    auto* result = new SoundBuffer{b, nullptr};
    if (controls & kSoundCtrl3D) {
        hr = b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&result->buffer3D));
        // A missing 3D interface does not fail the creation: the buffer is still returned, and the
        // 3D setters answer kSoundControlUnavail for it.
        if (FAILED(hr)) result->buffer3D = nullptr;
    }
    *buffer = result;
    return kSoundOk;
}

// The copy shares the original's sample memory, so WriteSoundBuffer on one changes what both play,
// while play position, volume and pan are its own. It is released separately.
SoundError DuplicateSoundBuffer(SoundDevice* device, SoundBuffer* original, SoundBuffer** copy)
{
    *copy = nullptr;
    IDirectSoundBuffer* b = nullptr;
    const HRESULT hr = device->ds->DuplicateSoundBuffer(original->buffer, &b);
    if (FAILED(hr)) return Map(hr);
    auto* result = new SoundBuffer{b, nullptr};
    // An interface belongs to one buffer, so the copy has to ask for its own.
    if (original->buffer3D &&
        FAILED(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&result->buffer3D))))
        result->buffer3D = nullptr;
    *copy = result;
    return kSoundOk;
}

SoundError CreateStreamBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, int chunkCount,
                              int chunkBytes, SoundBuffer** buffer)
{
    if (chunkCount <= 0 || chunkBytes <= 0) return kSoundInvalidParam;
    // The chunks lie end to end in one buffer: 4 chunks of 8192 bytes make 32768.
    return CreateSoundBuffer(device, controls, format,
                             static_cast<uint32_t>(chunkCount) * static_cast<uint32_t>(chunkBytes), buffer);
}

void ReleaseSoundBuffer(SoundBuffer* buffer)
{
    if (!buffer) return;
    // QueryInterface added a reference of its own, so both pointers need a Release.
    if (buffer->buffer3D) buffer->buffer3D->Release();
    buffer->buffer->Release();
    delete buffer;
}

// Copies bytes into the buffer from offset on, going round its end. In a buffer of 1000 bytes, 300
// bytes at offset 900 lock as 100 bytes at p1 and 200 at p2, the start of the buffer; the second
// copy therefore reads from source + 100. When the memory was lost, this can answer
// kSoundBufferLost, and the samples must be written again after RestoreSoundBuffer.
SoundError WriteSoundBuffer(SoundBuffer* b, uint32_t offset, const void* data, uint32_t bytes)
{
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    HRESULT hr = b->buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) return Map(hr);
    const auto* source = static_cast<const uint8_t*>(data);
    if (p1) std::memcpy(p1, source, n1);
    if (p2) std::memcpy(p2, source + n1, n2);
    hr = b->buffer->Unlock(p1, n1, p2, n2);
    if (FAILED(hr)) return Map(hr);
    // A shorter lock than requested counts as an error, although the locked part has been written.
    return n1 + n2 == bytes ? kSoundOk : kSoundOtherError;
}

SoundError PlaySoundBuffer(SoundBuffer* b, bool loop)
{
    return Map(b->buffer->Play(0, 0, loop ? DSBPLAY_LOOPING : 0));
}

// The play cursor stays where it stopped, so the next play goes on from there unless
// RewindSoundBuffer is called first.
SoundError StopSoundBuffer(SoundBuffer* b)
{
    return Map(b->buffer->Stop());
}

SoundError RewindSoundBuffer(SoundBuffer* b)
{
    return Map(b->buffer->SetCurrentPosition(0));
}

// Brings back the memory but not the samples in it.
SoundError RestoreSoundBuffer(SoundBuffer* b)
{
    return Map(b->buffer->Restore());
}

// A null buffer and a failed status query both count as not playing.
bool SoundBufferPlaying(SoundBuffer* b)
{
    DWORD status = 0;
    return b && SUCCEEDED(b->buffer->GetStatus(&status)) && (status & DSBSTATUS_PLAYING);
}

SoundError GetSoundPlayCursor(SoundBuffer* b, uint32_t* offset)
{
    DWORD play = 0, write = 0;
    // The offset is written even on failure, so the result has to be checked before it is used.
    const HRESULT hr = b->buffer->GetCurrentPosition(&play, &write);
    *offset = play;
    return Map(hr);
}

// The range is -10000 to 0, as DirectSound only attenuates: -600 is 6 dB below the recorded level.
// The buffer must have been created with kSoundCtrlVolume.
SoundError SetSoundVolume(SoundBuffer* b, int hundredthsOfDb)
{
    return Map(b->buffer->SetVolume(hundredthsOfDb));
}

// Runs from -10000 (left) over 0 to 10000 (right), in hundredths of a decibel: 600 makes the left
// channel 6 dB quieter.
SoundError SetSoundPan(SoundBuffer* b, int pan)
{
    return Map(b->buffer->SetPan(pan));
}

// A value of 0 returns to the rate of the buffer's own format.
SoundError SetSoundFrequency(SoundBuffer* b, uint32_t hz)
{
    return Map(b->buffer->SetFrequency(hz));
}

// Like the other 3D setters, this is deferred: nothing is heard of it until CommitSound3D.
SoundError EnableSound3D(SoundBuffer* b, bool enable)
{
    if (!b->buffer3D) return kSoundControlUnavail;
    return Map(b->buffer3D->SetMode(enable ? DS3DMODE_NORMAL : DS3DMODE_DISABLE, DS3D_DEFERRED));
}

SoundError SetSound3DPosition(SoundBuffer* b, float x, float y, float z)
{
    if (!b->buffer3D) return kSoundControlUnavail;
    return Map(b->buffer3D->SetPosition(x, y, z, DS3D_DEFERRED));
}

SoundError SetSound3DVelocity(SoundBuffer* b, float x, float y, float z)
{
    if (!b->buffer3D) return kSoundControlUnavail;
    return Map(b->buffer3D->SetVelocity(x, y, z, DS3D_DEFERRED));
}

// The listener is reached through the primary buffer, which must have been created with
// kSoundCtrl3D. The returned object holds its own reference and needs ReleaseSoundListener.
SoundError GetSoundListener(SoundBuffer* primary, SoundListener** listener)
{
    *listener = nullptr;
    IDirectSound3DListener* l = nullptr;
    const HRESULT hr = primary->buffer->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&l));
    if (FAILED(hr)) return Map(hr);
    *listener = new SoundListener{l};
    return kSoundOk;
}

void ReleaseSoundListener(SoundListener* listener)
{
    if (!listener) return;
    listener->listener->Release();
    delete listener;
}

SoundError SetListenerPosition(SoundListener* l, float x, float y, float z)
{
    return Map(l->listener->SetPosition(x, y, z, DS3D_DEFERRED));
}

SoundError SetListenerOrientation(SoundListener* l, const float front[3], const float top[3])
{
    return Map(l->listener->SetOrientation(front[0], front[1], front[2], top[0], top[1], top[2], DS3D_DEFERRED));
}

// For positions given in feet the factor is 0.3048.
SoundError SetListenerDistanceFactor(SoundListener* l, float metresPerUnit)
{
    return Map(l->listener->SetDistanceFactor(metresPerUnit, DS3D_DEFERRED));
}

// 0 turns the fading with distance off, and 1 is the natural amount.
SoundError SetListenerRolloffFactor(SoundListener* l, float factor)
{
    return Map(l->listener->SetRolloffFactor(factor, DS3D_DEFERRED));
}

SoundError SetListenerDopplerFactor(SoundListener* l, float factor)
{
    return Map(l->listener->SetDopplerFactor(factor, DS3D_DEFERRED));
}

// Applies the waiting listener and buffer settings together, so DirectSound recalculates once
// after a group of changes instead of after each setter.
SoundError CommitSound3D(SoundListener* l)
{
    return Map(l->listener->CommitDeferredSettings());
}

// There is no test device here, so only the normal kind is accepted, and RenderSoundTestFrames
// leaves its buffer untouched.
bool SetSoundTestDevice(SoundTestDevice kind, int)
{
    return kind == kSoundTestNormal;
}

bool RenderSoundTestFrames(float*, int)
{
    return false;
}

} // namespace sys
