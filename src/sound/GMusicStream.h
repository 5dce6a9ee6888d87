#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sound/GMusicChunks.h"

class GApp;
class GSound;
namespace sys { struct SoundBuffer; }

// The streamed music player: one long sample of the sound archives (a track, by sound id) played
// through the sound system's device from a looping ring that the program's only worker thread
// refills every 15 ms. The worker posts 128 when a looping track wraps and 127 for every chunk
// filled after a one-shot track ended.
//
// The worker and the main thread share the chunk bookkeeping; one lock guards it, and Play, Stop
// and every refill take it. Close signals the worker and joins it, so it never dies holding a
// lock, and a refill under way finishes first.
class GMusicStream : private GMusicIO {
public:
    explicit GMusicStream(GApp* owner = nullptr, GSound* sound = nullptr);
    ~GMusicStream() override;
    GMusicStream(const GMusicStream&) = delete;
    GMusicStream& operator=(const GMusicStream&) = delete;

    // Closes any earlier stream and makes the ring and the worker; 0 when the sound system is not
    // started or the device refuses the ring.
    int Open(int loop, int rate, int channels);
    // Starts the track at the byte offset; 0 without a ring.
    int Play(int track, int offset);
    // Stops the ring and forgets what was pending; 0 without a ring.
    int Stop();
    // The music group's volume times the gain; "Cannot set volume!!!" when the device refuses it.
    void SetVolume();
    // Stops the worker (it finishes a refill under way) and releases the ring.
    void Close() { Destroy(); }
    void Destroy();

    // One refill, as the worker does each turn (tests drive a rendered device with it).
    void Refill();
    int IsPlaying();
    bool WorkerRunning() const { return worker.joinable(); }

    float gain = 1.0f;

private:
    // GMusicIO: the archives through the GraphicServer, the ring on the device.
    int TrackSize(int track) override;
    int ReadTrack(int track, void* destination, int offset, int max) override;
    bool WriteChunk(int chunk, const uint8_t* bytes, int size) override;
    uint32_t PlayCursor() override;
    bool BufferPlaying() override;
    bool StartBuffer() override;
    void SignalStop() override;
    void Post(int message, int track) override;

    void ThreadProc();

    GApp* owner = nullptr;
    GSound* sound = nullptr;
    sys::SoundBuffer* buffer = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool stopSignal = false;
    bool quitSignal = false;
    std::thread worker;
    GMusicChunks chunks{*this};
};
