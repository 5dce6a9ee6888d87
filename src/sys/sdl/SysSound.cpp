// The sound device on OpenAL Soft. A buffer's sample is one AL buffer that its duplicates share.
// A plain voice (no 3D) plays as two sources of that buffer held hard left and right, since
// OpenAL Soft's own panner follows another law than the pan in hundredths of a decibel the game
// sets: each side's source gets that side's gain. A 3D voice is one positioned source, its z
// negated because the game's frame is left-handed and OpenAL's right-handed. The streaming
// buffer keeps its ring in memory and queues its chunks in ring order a few ahead of the one
// playing, so what the worker writes behind the cursor is heard when the ring comes round.
#include "sys/SysSound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace sys {

namespace {

// Read when a device is created, so a change has no effect on one that is already open.
SoundTestDevice g_testKind = kSoundTestNormal;
int g_testRate = 22050;
// Borrowed from the SoundDevice that owns it; ReleaseSoundDevice clears it before the device is
// closed.
ALCdevice* g_loopback = nullptr;

// Chunks of a streaming buffer queued ahead of (and with) the one playing.
constexpr int kQueuedAhead = 3;

// Turns hundredths of a decibel into a linear gain: -2000 gives 10^-1 = 0.1 and -600 gives about
// 0.5. The bottom of the range, -10000, is made true silence rather than 0.00001.
float DbGain(int hundredthsOfDb)
{
    if (hundredthsOfDb <= -10000) return 0.0f;
    if (hundredthsOfDb >= 0) return 1.0f;
    return static_cast<float>(std::pow(10.0, hundredthsOfDb / 2000.0));
}

ALenum AlFormat(const SoundFormat& f)
{
    if (f.bits == 8) return f.channels == 2 ? AL_FORMAT_STEREO8 : AL_FORMAT_MONO8;
    return f.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16;
}

// Held by shared_ptr, so the AL buffer goes when the last voice that uses it is deleted. OpenAL
// refuses to delete a buffer still attached to a source, so a voice has to detach its sources
// first.
struct Sample {
    ALuint name = 0;
    // The full contents stay here because a partial write uploads the whole sample again.
    std::vector<uint8_t> data;
    ~Sample()
    {
        if (name) alDeleteBuffers(1, &name);
    }
};

} // namespace

struct SoundLibrary {
    int unused = 0;
};

struct SoundDevice {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    float rolloff = 1.0f;
    // Not owned: MakeSources adds an entry and ReleaseSoundBuffer removes it.
    std::vector<SoundBuffer*> spatial;   // 3D buffers, which take the listener's rolloff
};

// One type serves three kinds. A primary buffer has no sources and stands for the listener and the
// overall volume, a voice plays a shared sample, and a stream plays its ring through a queue. The
// lock guards the ring and the queue state of a stream; voices don't use it.
struct SoundBuffer {
    enum Kind { kPrimary, kVoice, kStream } kind = kVoice;
    SoundDevice* device = nullptr;
    unsigned controls = 0;
    SoundFormat format;
    uint32_t bytes = 0;
    // Null for primary and stream buffers.
    std::shared_ptr<Sample> sample;
    ALuint sources[2] = {};
    int sourceCount = 0;
    int volume = 0;
    int pan = 0;
    bool enabled3D = false;
    float position[3] = {};

    // streaming buffer
    std::mutex lock;
    int chunkCount = 0;
    int chunkBytes = 0;
    std::vector<uint8_t> ring;
    // One AL buffer per chunk of the ring, with the same index.
    std::vector<ALuint> chunks;
    int head = 0;     // chunk at the front of the queue: the one playing
    // The queue holds the chunks from head to head + queued - 1, modulo chunkCount. The count is
    // above zero only while wantPlay is set.
    int queued = 0;
    // Records the caller's wish, not the state of the source: a stream that ran dry still counts
    // as playing and is started again by ServiceStream.
    bool wantPlay = false;

    // True for a mono voice without 3D; stereo voices, 3D voices and streams have a single source.
    bool TwoSided() const { return kind == kVoice && sourceCount == 2; }
};

struct SoundListener {
    SoundDevice* device = nullptr;
};

namespace {

// Pan lowers the far side and leaves the near one alone. With volume -600 and pan -1000 the left
// source gets 0.50 * 1.0 and the right 0.50 * 0.32, about 0.16.
void ApplyGains(SoundBuffer* b)
{
    const float gain = DbGain(b->volume);
    if (b->TwoSided()) {
        alSourcef(b->sources[0], AL_GAIN, gain * DbGain(std::min(0, -b->pan)));
        alSourcef(b->sources[1], AL_GAIN, gain * DbGain(std::min(0, b->pan)));
    } else {
        for (int i = 0; i < b->sourceCount; ++i) alSourcef(b->sources[i], AL_GAIN, gain);
    }
}

// Where a source sits when nothing places it: hard left or right for the two sides of a plain
// voice, at the listener otherwise.
void PlaceFixed(SoundBuffer* b)
{
    for (int i = 0; i < b->sourceCount; ++i) {
        alSourcei(b->sources[i], AL_SOURCE_RELATIVE, AL_TRUE);
        const float x = b->TwoSided() ? (i == 0 ? -1.0f : 1.0f) : 0.0f;
        alSource3f(b->sources[i], AL_POSITION, x, 0.0f, 0.0f);
    }
}

// Reads kind, controls, format, sample, volume and pan, so the creating function has to fill these
// in first. On failure the buffer is left with no sources.
bool MakeSources(SoundBuffer* b)
{
    const bool spatial = (b->controls & kSoundCtrl3D) != 0;
    b->sourceCount = (b->kind == SoundBuffer::kVoice && !spatial && b->format.channels == 1) ? 2 : 1;
    // Clears any older error, so that the check below sees just the result of alGenSources.
    alGetError();
    alGenSources(b->sourceCount, b->sources);
    if (alGetError() != AL_NO_ERROR) {
        b->sourceCount = 0;
        return false;
    }
    for (int i = 0; i < b->sourceCount; ++i) {
        // OpenAL doesn't position stereo data; this sends its two channels straight to the
        // matching outputs.
        if (b->format.channels == 2) alSourcei(b->sources[i], AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        alSourcef(b->sources[i], AL_ROLLOFF_FACTOR, b->device->rolloff);
        // The fixed sources sit at distance 0 or 1. With a reference distance of 1, the clamped
        // distance model gives them full gain whatever the rolloff, so rolloff is heard on 3D
        // voices alone.
        alSourcef(b->sources[i], AL_REFERENCE_DISTANCE, 1.0f);
        // A stream has no sample here; its chunks are queued on the source later.
        if (b->sample) alSourcei(b->sources[i], AL_BUFFER, static_cast<ALint>(b->sample->name));
    }
    PlaceFixed(b);
    ApplyGains(b);
    if (spatial) b->device->spatial.push_back(b);
    return true;
}

ALint SourceState(ALuint source)
{
    ALint state = AL_INITIAL;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

// Chunk k must be off the queue, since OpenAL refuses new data for a buffer in use. With chunks of
// 4096 bytes, chunk 2 is read from offset 8192 of the ring.
void UploadChunk(SoundBuffer* b, int k)
{
    alBufferData(b->chunks[static_cast<size_t>(k)], AlFormat(b->format),
                 b->ring.data() + static_cast<size_t>(k) * static_cast<size_t>(b->chunkBytes), b->chunkBytes,
                 static_cast<ALsizei>(b->format.rate));
}

// Takes the played chunks off the queue and queues the next ones from the ring; restarts a
// source that ran dry while it should play. Called with the stream's lock held.
void ServiceStream(SoundBuffer* b)
{
    if (!b->wantPlay) return;
    ALuint source = b->sources[0];
    ALint processed = 0;
    alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    // Chunks come off in the order they were queued, so head advances by one for each and stays on
    // the front of the queue.
    for (; processed > 0 && b->queued > 0; --processed) {
        ALuint name = 0;
        alSourceUnqueueBuffers(source, 1, &name);
        b->head = (b->head + 1) % b->chunkCount;
        --b->queued;
    }
    // With 8 chunks, head 6 and one queued, this adds chunk 7 and then chunk 0. CreateStreamBuffer
    // demands more than kQueuedAhead chunks, so k is never one still in the queue.
    while (b->queued < kQueuedAhead) {
        const int k = (b->head + b->queued) % b->chunkCount;
        UploadChunk(b, k);
        alSourceQueueBuffers(source, 1, &b->chunks[static_cast<size_t>(k)]);
        ++b->queued;
    }
    if (SourceState(source) != AL_PLAYING) alSourcePlay(source);
}

// Setting the source's buffer to 0 drops the whole queue at once, which OpenAL allows only on a
// source that isn't playing, hence the stop first. head is kept, so the next play begins at the
// start of the chunk that was being heard. The stream's lock must be held.
void HaltStream(SoundBuffer* b)
{
    ALuint source = b->sources[0];
    alSourceStop(source);
    alSourcei(source, AL_BUFFER, 0);
    b->queued = 0;
    b->wantPlay = false;
}

} // namespace

SoundLibrary* LoadSoundLibrary()
{
    return new SoundLibrary;
}

void FreeSoundLibrary(SoundLibrary* library)
{
    delete library;
}

// Opens the default output, or a loopback device when the test kind asks for one, and makes its
// context current. The AL calls in the other functions take no device and act on that current
// context, so this has to succeed before any voice or stream is created.
SoundError CreateSoundDevice(SoundLibrary* library, SoundDevice** device)
{
    *device = nullptr;
    if (!library) return kSoundNoDriver;
    if (g_testKind == kSoundTestNoDriver) return kSoundNoDriver;
    auto d = std::make_unique<SoundDevice>();
    std::vector<ALCint> attributes;
    if (g_testKind == kSoundTestLoopback) {
        // Loopback is an extension, so its entry point is looked up at run time and may be absent.
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        if (!open) return kSoundNoDriver;
        d->device = open(nullptr);
        attributes = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                      ALC_FREQUENCY, g_testRate, ALC_HRTF_SOFT, ALC_FALSE};
    } else {
        d->device = alcOpenDevice(nullptr);
        attributes = {ALC_HRTF_SOFT, ALC_FALSE};
    }
    if (!d->device) return kSoundNoDriver;
    // Every voice holds its sources for its whole life (two for a plain voice), as a buffer of
    // the other build's device does: a race's sound sets need far more than OpenAL's default 256.
    attributes.insert(attributes.end(), {ALC_MONO_SOURCES, 2048, ALC_STEREO_SOURCES, 64});
    // The attribute list is read as pairs up to this terminating zero.
    attributes.push_back(0);
    d->context = alcCreateContext(d->device, attributes.data());
    if (!d->context || !alcMakeContextCurrent(d->context)) {
        // The context has to go before its device, because a device with a live context can't be
        // closed.
        if (d->context) alcDestroyContext(d->context);
        alcCloseDevice(d->device);
        return kSoundAllocated;
    }
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    if (g_testKind == kSoundTestLoopback) g_loopback = d->device;
    *device = d.release();
    return kSoundOk;
}

// Release the buffers first: ReleaseSoundBuffer still needs the current context and reads the
// SoundDevice freed here. The context is made non-current before it is destroyed, and the device
// is closed last.
void ReleaseSoundDevice(SoundDevice* device)
{
    if (!device) return;
    if (g_loopback == device->device) g_loopback = nullptr;
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(device->context);
    alcCloseDevice(device->device);
    delete device;
}

SoundError SetSoundCooperativeLevel(SoundDevice* device, void*, bool)
{
    return device ? kSoundOk : kSoundUninitialized;
}

SoundError GetSoundCaps(SoundDevice* device, SoundCaps* caps)
{
    if (!device) return kSoundUninitialized;
    // OpenAL resamples any rate and keeps every sample in system memory.
    caps->maxSecondaryRate = 192000;
    caps->totalHardwareBytes = 0;
    return kSoundOk;
}

void CompactSoundMemory(SoundDevice*) {}

// Makes no sources and no sample. The controls kept here decide later whether volume may be set
// and whether GetSoundListener succeeds.
SoundError CreatePrimaryBuffer(SoundDevice* device, unsigned controls, SoundBuffer** buffer)
{
    *buffer = nullptr;
    if (!device) return kSoundUninitialized;
    auto* b = new SoundBuffer;
    b->kind = SoundBuffer::kPrimary;
    b->device = device;
    b->controls = controls;
    *buffer = b;
    return kSoundOk;
}

SoundError SetPrimaryFormat(SoundBuffer* primary, const SoundFormat& format)
{
    if (!primary || primary->kind != SoundBuffer::kPrimary) return kSoundInvalidParam;
    primary->format = format;   // the device mixes at its own rate
    return kSoundOk;
}

// The new voice holds silence until WriteSoundBuffer fills it. Early returns free what was made so
// far through the unique_ptr and the Sample destructor.
SoundError CreateSoundBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, uint32_t bytes,
                             SoundBuffer** buffer)
{
    *buffer = nullptr;
    if (!device) return kSoundUninitialized;
    if ((format.bits != 8 && format.bits != 16) || (format.channels != 1 && format.channels != 2) || format.rate == 0)
        return kSoundBadFormat;
    if (bytes == 0) return kSoundInvalidParam;
    auto b = std::make_unique<SoundBuffer>();
    b->device = device;
    b->controls = controls;
    b->format = format;
    b->bytes = bytes;
    b->sample = std::make_shared<Sample>();
    // 8-bit samples are unsigned with their midpoint at 0x80, while 16-bit ones are signed around
    // 0.
    b->sample->data.assign(bytes, format.bits == 8 ? 0x80 : 0);
    alGetError();
    alGenBuffers(1, &b->sample->name);
    if (alGetError() != AL_NO_ERROR) return kSoundOutOfMemory;
    alBufferData(b->sample->name, AlFormat(format), b->sample->data.data(), static_cast<ALsizei>(bytes),
                 static_cast<ALsizei>(format.rate));
    if (!MakeSources(b.get())) return kSoundOutOfMemory;
    *buffer = b.release();
    return kSoundOk;
}

// The copy shares the sample but has sources of its own, so it can play at the same time as the
// original. Volume and pan carry over; pitch, 3D position and the 3D switch start at their
// defaults.
SoundError DuplicateSoundBuffer(SoundDevice* device, SoundBuffer* original, SoundBuffer** copy)
{
    *copy = nullptr;
    if (!device || !original || original->kind != SoundBuffer::kVoice) return kSoundInvalidParam;
    auto b = std::make_unique<SoundBuffer>();
    b->device = device;
    b->controls = original->controls;
    b->format = original->format;
    b->bytes = original->bytes;
    b->sample = original->sample;
    b->volume = original->volume;
    b->pan = original->pan;
    if (!MakeSources(b.get())) return kSoundOutOfMemory;
    *copy = b.release();
    return kSoundOk;
}

SoundError CreateStreamBuffer(SoundDevice* device, unsigned controls, const SoundFormat& format, int chunkCount,
                              int chunkBytes, SoundBuffer** buffer)
{
    *buffer = nullptr;
    if (!device) return kSoundUninitialized;
    if (format.bits != 16 || (format.channels != 1 && format.channels != 2) || format.rate == 0) return kSoundBadFormat;
    // At least one chunk must always be outside the queue, or ServiceStream would upload into a
    // chunk that is still queued.
    if (chunkCount <= kQueuedAhead || chunkBytes <= 0) return kSoundInvalidParam;
    auto b = std::make_unique<SoundBuffer>();
    b->kind = SoundBuffer::kStream;
    b->device = device;
    // Without the 3D bit MakeSources gives the stream one fixed source and leaves it out of the
    // device's spatial list.
    b->controls = controls & ~kSoundCtrl3D;
    b->format = format;
    b->chunkCount = chunkCount;
    b->chunkBytes = chunkBytes;
    b->bytes = static_cast<uint32_t>(chunkCount) * static_cast<uint32_t>(chunkBytes);
    b->ring.assign(b->bytes, 0);
    b->chunks.assign(static_cast<size_t>(chunkCount), 0);
    alGetError();
    alGenBuffers(chunkCount, b->chunks.data());
    if (alGetError() != AL_NO_ERROR) return kSoundOutOfMemory;
    if (!MakeSources(b.get())) {
        // SoundBuffer has no destructor that frees the chunk names, so they are deleted by hand
        // here.
        alDeleteBuffers(chunkCount, b->chunks.data());
        return kSoundOutOfMemory;
    }
    *buffer = b.release();
    return kSoundOk;
}

// The order matters: sources are stopped, detached and deleted before the chunk buffers, and
// before the delete that may drop the last reference to the sample. The device must still exist.
void ReleaseSoundBuffer(SoundBuffer* buffer)
{
    if (!buffer) return;
    if (buffer->sourceCount) {
        alSourceStopv(buffer->sourceCount, buffer->sources);
        for (int i = 0; i < buffer->sourceCount; ++i) alSourcei(buffer->sources[i], AL_BUFFER, 0);
        alDeleteSources(buffer->sourceCount, buffer->sources);
    }
    if (!buffer->chunks.empty()) alDeleteBuffers(static_cast<ALsizei>(buffer->chunks.size()), buffer->chunks.data());
    auto& spatial = buffer->device->spatial;
    // Otherwise SetListenerRolloffFactor would reach a deleted buffer through the list.
    spatial.erase(std::remove(spatial.begin(), spatial.end(), buffer), spatial.end());
    delete buffer;
}

SoundError WriteSoundBuffer(SoundBuffer* b, uint32_t offset, const void* data, uint32_t bytes)
{
    if (!b || b->kind == SoundBuffer::kPrimary) return kSoundInvalidParam;
    // Comparing with the space left avoids an overflow in offset + bytes. In a buffer of 100
    // bytes, offset 90 leaves 10, so a write of 20 is refused.
    if (offset > b->bytes || bytes > b->bytes - offset) return kSoundInvalidParam;
    if (b->kind == SoundBuffer::kStream) {
        // This changes the ring alone. A chunk already queued keeps the data it was uploaded with,
        // and the new bytes are heard when ServiceStream next queues that chunk.
        std::lock_guard<std::mutex> guard(b->lock);
        std::memcpy(b->ring.data() + offset, data, bytes);
        return kSoundOk;
    }
    std::memcpy(b->sample->data.data() + offset, data, bytes);
    // A buffer attached to a source cannot take new data: detach, upload, attach again.
    alSourceStopv(b->sourceCount, b->sources);
    for (int i = 0; i < b->sourceCount; ++i) alSourcei(b->sources[i], AL_BUFFER, 0);
    alBufferData(b->sample->name, AlFormat(b->format), b->sample->data.data(), static_cast<ALsizei>(b->bytes),
                 static_cast<ALsizei>(b->format.rate));
    // The voice stays stopped after a write; the caller has to start it again.
    for (int i = 0; i < b->sourceCount; ++i) alSourcei(b->sources[i], AL_BUFFER, static_cast<ALint>(b->sample->name));
    return kSoundOk;
}

SoundError PlaySoundBuffer(SoundBuffer* b, bool loop)
{
    if (!b) return kSoundInvalidParam;
    if (b->kind == SoundBuffer::kPrimary) return kSoundOk;
    if (b->kind == SoundBuffer::kStream) {
        std::lock_guard<std::mutex> guard(b->lock);
        // A second play leaves the running queue as it is.
        if (b->wantPlay) return kSoundOk;
        b->wantPlay = true;
        ServiceStream(b);
        return kSoundOk;
    }
    // The first source speaks for both sides, as they are started, paused and rewound together.
    ALint state = SourceState(b->sources[0]);
    if (state == AL_PLAYING) return kSoundOk;
    for (int i = 0; i < b->sourceCount; ++i) alSourcei(b->sources[i], AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // One call for both sources keeps the two sides in step. A paused voice goes on from where it
    // was, and a finished one starts over.
    alSourcePlayv(b->sourceCount, b->sources);
    return kSoundOk;
}

SoundError StopSoundBuffer(SoundBuffer* b)
{
    if (!b) return kSoundInvalidParam;
    if (b->kind == SoundBuffer::kPrimary) return kSoundOk;
    if (b->kind == SoundBuffer::kStream) {
        std::lock_guard<std::mutex> guard(b->lock);
        if (b->wantPlay) HaltStream(b);
        return kSoundOk;
    }
    // Pausing keeps the position, so a later play resumes there; RewindSoundBuffer is what returns
    // to the start.
    if (SourceState(b->sources[0]) == AL_PLAYING) alSourcePausev(b->sourceCount, b->sources);
    return kSoundOk;
}

// Moves to the start without changing whether the buffer plays.
SoundError RewindSoundBuffer(SoundBuffer* b)
{
    if (!b) return kSoundInvalidParam;
    if (b->kind == SoundBuffer::kPrimary) return kSoundOk;
    if (b->kind == SoundBuffer::kStream) {
        std::lock_guard<std::mutex> guard(b->lock);
        // Saved first because HaltStream clears wantPlay.
        const bool playing = b->wantPlay;
        if (playing) HaltStream(b);
        // The queue is empty at this point, halted just now or not playing before, so head can
        // move without losing track of queued chunks.
        b->head = 0;
        if (playing) {
            b->wantPlay = true;
            ServiceStream(b);
        }
        return kSoundOk;
    }
    // Has to be read before the rewind, which puts the source into its initial state.
    const bool playing = SourceState(b->sources[0]) == AL_PLAYING;
    alSourceRewindv(b->sourceCount, b->sources);
    if (playing) alSourcePlayv(b->sourceCount, b->sources);
    return kSoundOk;
}

SoundError RestoreSoundBuffer(SoundBuffer* b)
{
    return b ? kSoundOk : kSoundInvalidParam;   // OpenAL never takes a buffer's memory away
}

// A primary buffer counts as playing at all times, null as not playing.
bool SoundBufferPlaying(SoundBuffer* b)
{
    if (!b || b->kind == SoundBuffer::kPrimary) return b != nullptr;
    if (b->kind == SoundBuffer::kStream) {
        std::lock_guard<std::mutex> guard(b->lock);
        return b->wantPlay;
    }
    return SourceState(b->sources[0]) == AL_PLAYING;
}

// Gives the byte offset being heard, within the sample or, for a stream, within the ring. With
// head 5, chunks of 4096 bytes and 100 bytes into the chunk, the result is 20580.
SoundError GetSoundPlayCursor(SoundBuffer* b, uint32_t* offset)
{
    *offset = 0;
    if (!b || b->kind == SoundBuffer::kPrimary) return kSoundInvalidParam;
    ALint at = 0;
    if (b->kind == SoundBuffer::kStream) {
        std::lock_guard<std::mutex> guard(b->lock);
        // Apart from play and rewind, this is the one place that refills the queue, so a playing
        // stream needs its cursor polled before the queued chunks run out.
        ServiceStream(b);
        if (b->wantPlay) alGetSourcei(b->sources[0], AL_BYTE_OFFSET, &at);
        // The source counts from the front of its queue, so if the head chunk ends after the
        // refill the offset passes chunkBytes; the clamp keeps it inside that chunk.
        at = std::clamp<ALint>(at, 0, b->chunkBytes - 1);
        *offset = static_cast<uint32_t>(b->head * b->chunkBytes + at);
        return kSoundOk;
    }
    alGetSourcei(b->sources[0], AL_BYTE_OFFSET, &at);
    *offset = static_cast<uint32_t>(std::max<ALint>(at, 0));
    return kSoundOk;
}

SoundError SetSoundVolume(SoundBuffer* b, int hundredthsOfDb)
{
    if (!b) return kSoundInvalidParam;
    if (!(b->controls & kSoundCtrlVolume)) return kSoundControlUnavail;
    if (hundredthsOfDb > 0 || hundredthsOfDb < -10000) return kSoundInvalidParam;
    if (b->kind == SoundBuffer::kPrimary) {
        // The listener's gain scales everything that is heard, so this acts as the master volume.
        alListenerf(AL_GAIN, DbGain(hundredthsOfDb));
        return kSoundOk;
    }
    b->volume = hundredthsOfDb;
    ApplyGains(b);
    return kSoundOk;
}

// Negative values lean left and positive ones right, through the gains that ApplyGains sets.
SoundError SetSoundPan(SoundBuffer* b, int pan)
{
    if (!b || b->kind != SoundBuffer::kVoice) return kSoundInvalidParam;
    if (!(b->controls & kSoundCtrlPan)) return kSoundControlUnavail;
    if (pan < -10000 || pan > 10000) return kSoundInvalidParam;
    b->pan = pan;
    ApplyGains(b);
    return kSoundOk;
}

SoundError SetSoundFrequency(SoundBuffer* b, uint32_t hz)
{
    if (!b || b->kind != SoundBuffer::kVoice) return kSoundInvalidParam;
    if (!(b->controls & kSoundCtrlFrequency)) return kSoundControlUnavail;
    const uint32_t rate = hz ? hz : b->format.rate;   // 0: the sample's own rate
    // OpenAL takes a ratio, not a rate: 11025 Hz for a sample of 22050 Hz gives 0.5, half speed
    // and an octave lower.
    const float pitch = static_cast<float>(rate) / static_cast<float>(b->format.rate);
    for (int i = 0; i < b->sourceCount; ++i) alSourcef(b->sources[i], AL_PITCH, pitch);
    return kSoundOk;
}

// Switching on applies the position stored last; switching off puts the source back at the
// listener. sources[0] is enough, as MakeSources gives a 3D voice one source.
SoundError EnableSound3D(SoundBuffer* b, bool enable)
{
    if (!b || !(b->controls & kSoundCtrl3D) || b->kind != SoundBuffer::kVoice) return kSoundControlUnavail;
    if (b->enabled3D == enable) return kSoundOk;
    b->enabled3D = enable;
    if (!enable) {
        PlaceFixed(b);
        return kSoundOk;
    }
    alSourcei(b->sources[0], AL_SOURCE_RELATIVE, AL_FALSE);
    alSource3f(b->sources[0], AL_POSITION, b->position[0], b->position[1], -b->position[2]);
    return kSoundOk;
}

SoundError SetSound3DPosition(SoundBuffer* b, float x, float y, float z)
{
    if (!b || !(b->controls & kSoundCtrl3D) || b->kind != SoundBuffer::kVoice) return kSoundControlUnavail;
    b->position[0] = x;
    b->position[1] = y;
    b->position[2] = z;
    // While 3D is off the position is just stored, and EnableSound3D applies it later.
    if (b->enabled3D) alSource3f(b->sources[0], AL_POSITION, x, y, -z);
    return kSoundOk;
}

SoundError SetSound3DVelocity(SoundBuffer* b, float x, float y, float z)
{
    if (!b || !(b->controls & kSoundCtrl3D) || b->kind != SoundBuffer::kVoice) return kSoundControlUnavail;
    // Velocity is negated in z like the position, or the Doppler shift would run the wrong way
    // along that axis.
    alSource3f(b->sources[0], AL_VELOCITY, x, y, -z);
    return kSoundOk;
}

// The listener is a small handle on the primary buffer's device, which must outlive it. The caller
// frees it with ReleaseSoundListener.
SoundError GetSoundListener(SoundBuffer* primary, SoundListener** listener)
{
    *listener = nullptr;
    if (!primary || primary->kind != SoundBuffer::kPrimary || !(primary->controls & kSoundCtrl3D))
        return kSoundControlUnavail;
    *listener = new SoundListener{primary->device};
    return kSoundOk;
}

void ReleaseSoundListener(SoundListener* listener)
{
    delete listener;
}

SoundError SetListenerPosition(SoundListener* l, float x, float y, float z)
{
    if (!l) return kSoundInvalidParam;
    alListener3f(AL_POSITION, x, y, -z);
    return kSoundOk;
}

SoundError SetListenerOrientation(SoundListener* l, const float front[3], const float top[3])
{
    if (!l) return kSoundInvalidParam;
    // OpenAL takes both vectors in one array, front first, each with z negated as for positions.
    const ALfloat orientation[6] = {front[0], front[1], -front[2], top[0], top[1], -top[2]};
    alListenerfv(AL_ORIENTATION, orientation);
    return kSoundOk;
}

SoundError SetListenerDistanceFactor(SoundListener* l, float metresPerUnit)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!l || !(metresPerUnit > 0.0f)) return kSoundInvalidParam;
    // The speed is in units per second: at 0.5 metres per unit, 343.3 becomes 686.6.
    alSpeedOfSound(343.3f / metresPerUnit);   // only the Doppler shift depends on the unit
    return kSoundOk;
}

SoundError SetListenerRolloffFactor(SoundListener* l, float factor)
{
    if (!l || !(factor >= 0.0f)) return kSoundInvalidParam;
    // Kept for voices created later, which read it in MakeSources; the loop below updates the 3D
    // voices that exist already.
    l->device->rolloff = factor;
    for (SoundBuffer* b : l->device->spatial)
        for (int i = 0; i < b->sourceCount; ++i) alSourcef(b->sources[i], AL_ROLLOFF_FACTOR, factor);
    return kSoundOk;
}

SoundError SetListenerDopplerFactor(SoundListener* l, float factor)
{
    if (!l || !(factor >= 0.0f)) return kSoundInvalidParam;
    alDopplerFactor(factor);
    return kSoundOk;
}

SoundError CommitSound3D(SoundListener* l)
{
    return l ? kSoundOk : kSoundInvalidParam;   // OpenAL applies each setting as it is made
}

// Has to come before CreateSoundDevice to take effect. A rate of zero or less falls back to 22050,
// and the rate matters for the loopback kind alone.
bool SetSoundTestDevice(SoundTestDevice kind, int rate)
{
    g_testKind = kind;
    g_testRate = rate > 0 ? rate : 22050;
    return true;
}

// Mixes the next frames of the loopback device into the caller's memory, which must hold 2 *
// frames floats because the device was set up as stereo float. Sound time on that device advances
// by these calls alone. Returns false when no loopback device is open.
bool RenderSoundTestFrames(float* interleaved, int frames)
{
    static auto render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!g_loopback || !render) return false;
    render(g_loopback, interleaved, frames);
    return true;
}

} // namespace sys
