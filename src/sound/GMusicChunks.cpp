/*
 * Keeps a ring of sound chunks supplied behind the play cursor. Play settles the start offset,
 * lays down silence when the ring is idle and makes the first Refill. Each Refill compares the
 * cursor's chunk with the one it saw last and has FillChunk rewrite what was freed, reading on
 * from readPosition. Configure belongs before Play, since rate and channels set the length of the
 * silence.
 */
#include "sound/GMusicChunks.h"

#include <algorithm>
#include <cstring>
#include <iterator>

void GMusicChunks::Configure(int loopFlag, int samplesPerSecond, int channelCount)
{
    loop = loopFlag;
    rate = samplesPerSecond;
    channels = channelCount;
}

void GMusicChunks::Reset()
{
    playing = 0;
    std::fill(std::begin(chunkFlags), std::end(chunkFlags), 0);
    cursorChunk = 0;
}

int GMusicChunks::Play(int track, int offset)
{
    currentTrack = track;
    playing = 0;
    trackSize = std::max(io.TrackSize(track), 0);
    const int leadIn = std::min(LeadInChunks(), kChunkCount);
    // At 22050 Hz and 2 channels the lead-in is 44100 / 8192 + 1 = 6 chunks, so an offset with
    // fewer than 49152 bytes after it becomes 0.
    if (offset < 0 || trackSize - offset < leadIn * kChunkBytes) offset = 0;
    // A ring still playing keeps its pending chunks, and the new track is heard after them.
    if (!io.BufferPlaying()) {
        static const uint8_t silence[kChunkBytes] = {};
        for (int k = 0; k < leadIn; ++k)
            if (!io.WriteChunk(k, silence, kChunkBytes)) return 0;
        std::fill(std::begin(chunkFlags), std::end(chunkFlags), 0);
        std::fill(chunkFlags, chunkFlags + leadIn, 1);
        // Refill writes from cursorChunk upwards, so the track's first bytes land directly behind
        // the silence.
        cursorChunk = leadIn % kChunkCount;
        if (!io.StartBuffer()) return 0;
    }
    silenceChunk = -1;
    readPosition = offset;
    Refill();
    playing = 1;
    return 1;
}

void GMusicChunks::Refill()
{
    const int c = std::clamp(static_cast<int>(io.PlayCursor() / kChunkBytes), 0, kChunkCount - 1);
    if (c > cursorChunk) {
        std::fill(chunkFlags + cursorChunk, chunkFlags + c, 0);
    } else if (c < cursorChunk) {
        // The cursor wrapped: going from chunk 30 to 3 frees 30, 31, 0, 1 and 2, while 3 is being
        // played and stays.
        std::fill(chunkFlags + cursorChunk, chunkFlags + kChunkCount, 0);
        std::fill(chunkFlags, chunkFlags + c, 0);
    }
    // Filling from the old cursor to the ring's end before its start keeps the track's bytes in
    // playing order.
    for (int k = cursorChunk; k < kChunkCount; ++k)
        if (!chunkFlags[k]) {
            FillChunk(k);
            chunkFlags[k] = 1;
        }
    for (int k = 0; k < c; ++k)
        if (!chunkFlags[k]) {
            FillChunk(k);
            chunkFlags[k] = 1;
        }
    cursorChunk = c;
}

int GMusicChunks::ReadInto(uint8_t* at, int count)
{
    if (count <= 0) return 0;
    const int n = std::clamp(io.ReadTrack(currentTrack, at, readPosition, count), 0, count);
    // What the read did not deliver plays as silence; a read that delivered nothing ends the
    // stream at the worker's next turn.
    std::memset(at + n, 0, static_cast<size_t>(count - n));
    if (n == 0) io.SignalStop();
    return n;
}

void GMusicChunks::FillChunk(int k)
{
    uint8_t chunk[kChunkBytes];
    const int remaining = trackSize - readPosition;
    if (remaining >= kChunkBytes) {
        ReadInto(chunk, kChunkBytes);
        readPosition += kChunkBytes;
    } else if (loop && trackSize > 0) {
        // The end of the track, then its start again as often as the chunk needs: a track
        // shorter than a chunk repeats inside it.
        int filled = std::max(remaining, 0);
        ReadInto(chunk, filled);
        while (filled < kChunkBytes) {
            readPosition = 0;
            io.Post(kMsgLooped, currentTrack);
            // With 10000 bytes and readPosition 8192, 1808 bytes end the track, then 6384 from its
            // start complete the chunk and readPosition becomes 6384.
            const int piece = std::min(kChunkBytes - filled, trackSize);
            ReadInto(chunk + filled, piece);
            filled += piece;
            readPosition = piece;
        }
    } else {
        if (k == silenceChunk) {
            io.SignalStop();   // the whole ring has played out
            return;
        }
        const int tail = std::max(remaining, 0);
        if (tail == 0) {
            std::memset(chunk, 0, sizeof chunk);
            // Only the first wholly silent chunk is remembered; its next turn means everything
            // before it was heard.
            if (silenceChunk < 0) silenceChunk = k;
        } else {
            ReadInto(chunk, tail);
            std::memset(chunk + tail, 0, static_cast<size_t>(kChunkBytes - tail));
        }
        readPosition += tail;
        io.Post(kMsgEnded, currentTrack);
    }
    io.WriteChunk(k, chunk, kChunkBytes);   // a failed lock loses the data, not the bookkeeping
}
