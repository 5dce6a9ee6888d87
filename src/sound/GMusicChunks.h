#pragma once
#include <cstdint>

// What the music bookkeeping works through: the track's bytes, the ring of chunks it writes and
// the play cursor it follows, the stop request and the messages it posts.
class GMusicIO {
public:
    virtual ~GMusicIO() = default;
    virtual int TrackSize(int track) = 0;                                // bytes, 0 when missing
    virtual int ReadTrack(int track, void* destination, int offset, int max) = 0;   // bytes read
    virtual bool WriteChunk(int chunk, const uint8_t* bytes, int size) = 0;         // false: lock failed
    virtual uint32_t PlayCursor() = 0;                                   // byte offset in the ring
    virtual bool BufferPlaying() = 0;
    // Rewinds the ring, plays it looping and sets its volume; false on failure.
    virtual bool StartBuffer() = 0;
    // The stream should stop at the worker's next turn.
    virtual void SignalStop() = 0;
    virtual void Post(int message, int track) = 0;
};

// The music stream's ring of 32 chunks of 8192 bytes: which chunks hold data not yet played, where
// the next data of the track comes from, and the lead-in of silence before a track. Each refill
// writes the chunks the play cursor left behind with the following bytes of the track, so what
// plays is the track in order; a looping track goes on from its start without a gap, and a track
// that ends is followed by silence until the cursor comes round to the first silent chunk.
// Knows no device and no thread: the stream drives it under its lock.
class GMusicChunks {
public:
    static constexpr int kChunkCount = 32;
    static constexpr int kChunkBytes = 8192;
    static constexpr int kBufferBytes = kChunkCount * kChunkBytes;
    static constexpr int kMsgEnded = 127;    // a chunk was filled after the end of a one-shot track
    static constexpr int kMsgLooped = 128;   // the track went round to its start

    explicit GMusicChunks(GMusicIO& io) : io(io) {}

    void Configure(int loop, int rate, int channels);
    // Chunks of silence before a track: rate x channels / 8192 + 1.
    int LeadInChunks() const { return rate * channels / kChunkBytes + 1; }

    // Starts the track at the byte offset (0 when fewer than the lead-in's bytes follow it). A
    // ring not yet playing gets the lead-in of silence and is started. 0 when writing it fails.
    int Play(int track, int offset);
    // Nothing pending any more; the cursor back at chunk 0.
    void Reset();
    // Writes the chunks the cursor passed since the last refill.
    void Refill();

    int playing = 0;
    int chunkFlags[kChunkCount] = {};
    int cursorChunk = 0;
    int trackSize = 0;
    int readPosition = 0;
    int loop = 0;
    int rate = 22050;
    int channels = 2;
    int silenceChunk = -1;
    int currentTrack = 0;

private:
    void FillChunk(int k);
    // Reads up to `count` bytes of the track at the read position into `at`; the bytes it got.
    int ReadInto(uint8_t* at, int count);

    GMusicIO& io;
};
