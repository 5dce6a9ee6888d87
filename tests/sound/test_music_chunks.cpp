#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sound/GMusicChunks.h"

namespace {

constexpr int kChunk = GMusicChunks::kChunkBytes;
constexpr int kRing = GMusicChunks::kBufferBytes;

// Track bytes that never repeat within a track, so any byte out of place shows.
std::vector<uint8_t> Track(int size)
{
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    uint32_t state = static_cast<uint32_t>(size);
    for (uint8_t& b : bytes) {
        state = state * 214013u + 2531011u;
        b = static_cast<uint8_t>(1 + (state >> 16) % 255);   // never 0: silence is told apart
    }
    return bytes;
}

// The ring and a play cursor the test moves, a track to read and what was posted.
class ScriptedRing : public GMusicIO {
public:
    std::vector<uint8_t> track;
    std::vector<uint8_t> ring = std::vector<uint8_t>(kRing, 0xAA);
    uint32_t cursor = 0;
    bool playing = false;
    bool stopSignalled = false;
    int shortReadAt = -1;   // a read starting here delivers only `shortReadBytes`
    int shortReadBytes = 0;
    bool failWrites = false;
    std::vector<int> posts;

    int TrackSize(int) override { return static_cast<int>(track.size()); }
    int ReadTrack(int, void* destination, int offset, int max) override
    {
        if (offset < 0 || offset >= static_cast<int>(track.size())) return 0;
        int n = std::min(max, static_cast<int>(track.size()) - offset);
        if (offset == shortReadAt) n = std::min(n, shortReadBytes);
        std::memcpy(destination, track.data() + offset, static_cast<size_t>(n));
        return n;
    }
    bool WriteChunk(int chunk, const uint8_t* bytes, int size) override
    {
        if (failWrites) return false;
        std::memcpy(ring.data() + chunk * kChunk, bytes, static_cast<size_t>(size));
        return true;
    }
    uint32_t PlayCursor() override { return cursor; }
    bool BufferPlaying() override { return playing; }
    bool StartBuffer() override
    {
        playing = true;
        cursor = 0;
        return true;
    }
    void SignalStop() override { stopSignalled = true; }
    void Post(int message, int) override { posts.push_back(message); }

    int Count(int message) const { return static_cast<int>(std::count(posts.begin(), posts.end(), message)); }
};

class MusicChunks : public ::testing::Test {
protected:
    ScriptedRing io;
    GMusicChunks chunks{io};
    std::vector<uint8_t> heard;   // the bytes in the order they played

    void Start(int size, int loop, int offset = 0)
    {
        io.track = Track(size);
        chunks.Configure(loop, 22050, 2);
        ASSERT_EQ(chunks.Play(1000, offset), 1);
    }
    // The chunk under the cursor plays; the cursor moves into the next chunk and the worker
    // refills behind it.
    void PlayChunks(int count)
    {
        for (int i = 0; i < count && !io.stopSignalled; ++i) {
            const int c = static_cast<int>(io.cursor / kChunk);
            heard.insert(heard.end(), io.ring.begin() + c * kChunk, io.ring.begin() + (c + 1) * kChunk);
            io.cursor = static_cast<uint32_t>(((c + 1) % GMusicChunks::kChunkCount) * kChunk + 100);
            chunks.Refill();
        }
    }
    static bool Silent(const std::vector<uint8_t>& bytes, size_t from, size_t to)
    {
        return std::all_of(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(to),
                           [](uint8_t b) { return b == 0; });
    }
};

TEST_F(MusicChunks, LeadInOfSilenceThenTheTrackFromItsOffset)
{
    Start(600000, 0, 65536);
    EXPECT_EQ(chunks.LeadInChunks(), 6);   // 22050 x 2 / 8192 + 1
    PlayChunks(30);
    ASSERT_EQ(heard.size(), 30u * kChunk);
    EXPECT_TRUE(Silent(heard, 0, 6 * kChunk));
    EXPECT_TRUE(std::equal(heard.begin() + 6 * kChunk, heard.end(), io.track.begin() + 65536));
    EXPECT_TRUE(io.posts.empty());
}

TEST_F(MusicChunks, LoopingTrackWrapsWithoutAGapAndPosts128AtEveryWrap)
{
    const int size = 3 * kChunk + 1234;   // no multiple of a chunk
    Start(size, 1);
    PlayChunks(6 + 16);
    const std::vector<uint8_t> played(heard.begin() + 6 * kChunk, heard.end());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], io.track[i % static_cast<size_t>(size)]) << "byte " << i;
    // One 128 for every wrap written so far: the ring was filled 26 chunks ahead at the start,
    // then one chunk for every chunk played.
    const int filledBytes = (26 + 22) * kChunk;
    EXPECT_EQ(io.Count(GMusicChunks::kMsgLooped), filledBytes / size);
    EXPECT_EQ(io.Count(GMusicChunks::kMsgEnded), 0);
    EXPECT_FALSE(io.stopSignalled);
}

TEST_F(MusicChunks, LoopingTrackShorterThanAChunkRepeatsInsideIt)
{
    const int size = 3000;
    Start(size, 1);
    PlayChunks(6 + 3);
    const std::vector<uint8_t> played(heard.begin() + 6 * kChunk, heard.end());
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], io.track[i % static_cast<size_t>(size)]) << "byte " << i;
}

TEST_F(MusicChunks, OneShotTrackEndsInSilencePosting127AndStopsAtTheSilenceChunk)
{
    const int size = 4 * kChunk + 500;
    Start(size, 0);
    EXPECT_FALSE(io.stopSignalled);
    // The track's 5 chunks of data filled 6..10; 11..31 are silence, each with a 127.
    EXPECT_EQ(chunks.silenceChunk, 11);
    EXPECT_EQ(io.Count(GMusicChunks::kMsgEnded), 32 - 10);
    PlayChunks(11);   // lead-in and the track
    EXPECT_FALSE(io.stopSignalled);
    EXPECT_TRUE(Silent(heard, 0, 6 * kChunk));
    EXPECT_TRUE(std::equal(io.track.begin(), io.track.end(), heard.begin() + 6 * kChunk));
    EXPECT_TRUE(Silent(heard, 6 * kChunk + size, heard.size()));
    PlayChunks(1);    // the first silent chunk plays out: the ring has played everything
    EXPECT_TRUE(io.stopSignalled);
}

TEST_F(MusicChunks, TrackShorterThanTheLeadInStartsAtZeroWhateverTheOffset)
{
    Start(5 * kChunk, 0, 20000);
    PlayChunks(8);
    EXPECT_TRUE(std::equal(heard.begin() + 6 * kChunk, heard.end(), io.track.begin()));
}

TEST_F(MusicChunks, ShortReadIsFollowedBySilenceAndAnEmptyReadStops)
{
    io.shortReadAt = kChunk;   // the second chunk of the track delivers 100 bytes
    io.shortReadBytes = 100;
    Start(200000, 0);
    PlayChunks(8);
    const size_t second = 7 * kChunk;
    EXPECT_TRUE(std::equal(heard.begin() + second, heard.begin() + second + 100, io.track.begin() + kChunk));
    EXPECT_TRUE(Silent(heard, second + 100, second + kChunk));
    EXPECT_FALSE(io.stopSignalled);

    io.shortReadBytes = 0;   // nothing at all: the stream stops at the next turn
    io.posts.clear();
    io.playing = false;
    ASSERT_EQ(chunks.Play(1000, 0), 1);
    EXPECT_TRUE(io.stopSignalled);
}

TEST_F(MusicChunks, AStartOnAPlayingRingGoesOnInTheChunksNotYetFilled)
{
    Start(400000, 1);
    const std::vector<uint8_t> first = io.track;
    PlayChunks(7);
    const uint32_t cursor = io.cursor;
    io.track = Track(123456);   // another track, same ring
    ASSERT_EQ(chunks.Play(1001, 0), 1);
    EXPECT_EQ(io.cursor, cursor);   // not rewound, no second lead-in
    PlayChunks(34);
    // What was filled before the change plays out, and the new track follows it without a gap.
    ASSERT_EQ(heard.size(), 41u * kChunk);
    EXPECT_TRUE(std::equal(heard.begin() + 6 * kChunk, heard.begin() + 39 * kChunk, first.begin()));
    EXPECT_TRUE(std::equal(heard.begin() + 39 * kChunk, heard.end(), io.track.begin()));
}

TEST_F(MusicChunks, FailedLeadInWriteFailsThePlayAndResetForgetsEverything)
{
    io.track = Track(100000);
    io.failWrites = true;
    chunks.Configure(1, 22050, 2);
    EXPECT_EQ(chunks.Play(1000, 0), 0);
    EXPECT_EQ(chunks.playing, 0);

    io.failWrites = false;
    ASSERT_EQ(chunks.Play(1000, 0), 1);
    chunks.Reset();
    EXPECT_EQ(chunks.playing, 0);
    EXPECT_EQ(chunks.cursorChunk, 0);
    EXPECT_TRUE(std::all_of(std::begin(chunks.chunkFlags), std::end(chunks.chunkFlags), [](int f) { return f == 0; }));
}

} // namespace
