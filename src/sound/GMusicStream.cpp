/*
 * Plays one music track through a device ring that a worker thread keeps filled. Open creates the
 * ring and then the worker; Play and Stop change the shared chunk state under the lock, and the
 * worker refills between short waits. The chunk code calls back into the overrides at the end for
 * track data, ring access and messages. Those callbacks run with the lock already held, so none of
 * them may take it again.
 */
#include "sound/GMusicStream.h"

#include <chrono>

#include "gfx2d/GApp.h"
#include "core/GLog.h"
#include "sound/GSound.h"
#include "sys/SysProcess.h"
#include "sys/SysSound.h"

GMusicStream::GMusicStream(GApp* application, GSound* soundSystem) : owner(application), sound(soundSystem)
{
    // Registers the stream so that GSound::Shutdown can close it before releasing the device.
    if (sound) sound->AttachMusic(this);
}

GMusicStream::~GMusicStream()
{
    Destroy();
    if (sound) sound->AttachMusic(nullptr);
}

int GMusicStream::Open(int loop, int rate, int channels)
{
    if (!sound || !sound->Enabled()) return 0;
    // Joins any earlier worker, so the chunk state below can be set without the lock.
    Destroy();
    chunks.Configure(loop, rate, channels);
    chunks.playing = 0;
    const sys::SoundFormat format{static_cast<uint32_t>(rate), 16, static_cast<uint16_t>(channels)};
    const unsigned controls = sys::kSoundCtrlVolume | sys::kSoundPreciseCursor;
    // The second attempt asks for software memory; Open gives up only when both fail.
    if (sys::CreateStreamBuffer(sound->Device(), controls, format, GMusicChunks::kChunkCount,
                                GMusicChunks::kChunkBytes, &buffer) != sys::kSoundOk &&
        sys::CreateStreamBuffer(sound->Device(), controls | sys::kSoundSoftwareMemory, format,
                                GMusicChunks::kChunkCount, GMusicChunks::kChunkBytes, &buffer) != sys::kSoundOk) {
        buffer = nullptr;
        return 0;
    }
    SetVolume();
    stopSignal = false;
    quitSignal = false;
    // Started last, because the worker uses the ring and both signals from its first turn.
    worker = std::thread(&GMusicStream::ThreadProc, this);
    return 1;
}

int GMusicStream::Play(int track, int offset)
{
    std::lock_guard<std::mutex> guard(lock);
    if (!buffer) return 0;
    // Drops a stop request left by the previous track; one raised while the new track is first
    // filled must survive, so this comes before chunks.Play.
    stopSignal = false;
    return chunks.Play(track, offset);
}

int GMusicStream::Stop()
{
    std::lock_guard<std::mutex> guard(lock);
    if (!buffer) return 0;
    sys::StopSoundBuffer(buffer);
    // With the ring stopped and the flags cleared, the next Play starts again with the silent
    // lead-in.
    chunks.Reset();
    return 1;
}

void GMusicStream::SetVolume()
{
    // Takes no lock, because StartBuffer calls it while Play holds the mutex.
    if (!buffer || !sound) return;
    const float v = sound->GetGroupVolume(3) * gain;
    if (sys::SetSoundVolume(buffer, MusicAttenuation(v, sound->params.power)) != sys::kSoundOk)
        LogRaport("Cannot set volume!!!");
}

void GMusicStream::Destroy()
{
    {
        std::lock_guard<std::mutex> guard(lock);
        chunks.playing = 0;
        if (buffer) sys::StopSoundBuffer(buffer);
        quitSignal = true;
    }
    wake.notify_all();
    // Joined outside the lock: the worker must reacquire it to leave its wait, so joining while
    // holding it would hang. The ring is released only afterwards.
    if (worker.joinable()) worker.join();
    quitSignal = false;
    if (buffer) sys::ReleaseSoundBuffer(buffer);
    buffer = nullptr;
}

void GMusicStream::Refill()
{
    std::lock_guard<std::mutex> guard(lock);
    if (buffer && chunks.playing) chunks.Refill();
}

int GMusicStream::IsPlaying()
{
    std::lock_guard<std::mutex> guard(lock);
    return chunks.playing;
}

void GMusicStream::ThreadProc()
{
    sys::RaiseThreadPriority();
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        if (stopSignal) {
            sys::StopSoundBuffer(buffer);
            chunks.playing = 0;
            stopSignal = false;
        }
        if (quitSignal) break;
        if (chunks.playing) chunks.Refill();
        // The wait gives up the lock, letting the main thread in. A stop raised by the worker's
        // own refill makes the condition true at once, so the next turn follows without the 15 ms
        // delay.
        wake.wait_for(guard, std::chrono::milliseconds(15), [this] { return quitSignal || stopSignal; });
    }
}

// ---- the stream's reads and writes ----

int GMusicStream::TrackSize(int track)
{
    int size = 0;
    if (track < 0 || !owner->graphics.GetSampleInfo(static_cast<uint32_t>(track), nullptr, &size)) return 0;
    return size;
}

int GMusicStream::ReadTrack(int track, void* destination, int offset, int max)
{
    if (track < 0) return 0;
    return owner->graphics.ReadSampleData(static_cast<uint32_t>(track), destination, offset, max);
}

bool GMusicStream::WriteChunk(int chunk, const uint8_t* bytes, int size)
{
    return sys::WriteSoundBuffer(buffer, static_cast<uint32_t>(chunk * GMusicChunks::kChunkBytes), bytes,
                                 static_cast<uint32_t>(size)) == sys::kSoundOk;
}

uint32_t GMusicStream::PlayCursor()
{
    uint32_t at = 0;
    sys::GetSoundPlayCursor(buffer, &at);
    return at;
}

bool GMusicStream::BufferPlaying()
{
    return sys::SoundBufferPlaying(buffer);
}

bool GMusicStream::StartBuffer()
{
    if (sys::RewindSoundBuffer(buffer) != sys::kSoundOk || sys::PlaySoundBuffer(buffer, true) != sys::kSoundOk)
        return false;
    SetVolume();
    return true;
}

void GMusicStream::SignalStop()
{
    stopSignal = true;   // under the lock; the worker sees it at its next turn
}

void GMusicStream::Post(int message, int track)
{
    GMessage m;
    m.id = message;
    m.arg1 = track;
    owner->queue.Push(m);
}
