/*
 * Checks that the graphic server reads sound sets and samples back from an archive: whole, in
 * pieces, from two threads at once and from damaged files. Each test builds the same three samples
 * in memory, writes them to a file and opens it in a server, so the expected bytes are at hand for
 * comparison. A sample is asked for by id, which is the archive's sample base plus its position,
 * and a request that cannot be met gives false or 0 bytes.
 */
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GraphicServer.h"
#include "gfx2d/GfxFixture.h"
#include "kdata/KSetArchiveWriter.h"
#include "kdata/KSoundArchiveWriter.h"

using namespace kdata;

namespace {

// Makes bytes that depend only on the seed, so each run writes the same samples. Unlike a constant
// fill, they show when a read starts at the wrong offset.
std::vector<uint8_t> Pattern(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    uint32_t state = seed;
    for (uint8_t& b : bytes) {
        state = state * 214013u + 2531011u;
        b = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// Two sound sets over three samples: an effect of 4000 bytes, a stereo 8-bit clip and a
// music track of 200000 bytes.
KSoundArchiveWriter Sounds(uint32_t sampleBase = 10, uint32_t setBase = 3)
{
    KSoundArchiveWriter w;
    w.sampleBase = sampleBase;
    w.setBase = setBase;
    KSample effect;
    effect.rate = 22050;
    effect.data = Pattern(4000, 1);
    KSample clip;
    clip.rate = 11025;
    clip.bits = 8;
    clip.channels = 2;
    // An odd size is not a whole number of two-byte stereo frames, so it reads back right only if
    // sizes are kept in bytes.
    clip.data = Pattern(999, 2);
    KSample music;
    music.rate = 44100;
    music.channels = 2;
    music.data = Pattern(200000, 3);
    w.samples = {effect, clip, music};
    // A set is a range of sample ids whose end is exclusive: with the default base, set 3 is 10 to
    // 11 and set 4 is 12 alone.
    w.sets = {{sampleBase, sampleBase + 2}, {sampleBase + 2, sampleBase + 3}};
    return w;
}

class SoundArchiveTest : public GfxTest {};

TEST_F(SoundArchiveTest, SamplesAndSetsReadBackAsWritten)
{
    const KSoundArchiveWriter w = Sounds();
    ASSERT_TRUE(w.Write(Path("global.wmw")));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile(Path("global.wmw").c_str()));

    uint32_t first = 0, end = 0;
    ASSERT_TRUE(gs.GetSoundSetInfo(3, &first, &end));
    EXPECT_EQ(first, 10u);
    EXPECT_EQ(end, 12u);
    ASSERT_TRUE(gs.GetSoundSetInfo(4, &first, &end));
    EXPECT_EQ(first, 12u);
    EXPECT_FALSE(gs.GetSoundSetInfo(5, &first, &end));

    for (int i = 0; i < 3; ++i) {
        const KSample& s = w.samples[i];
        GSampleFormat format;
        int size = 0;
        ASSERT_TRUE(gs.GetSampleInfo(w.SampleId(i), &format, &size));
        EXPECT_EQ(format.rate, s.rate);
        EXPECT_EQ(format.bits, s.bits);
        EXPECT_EQ(format.channels, s.channels);
        ASSERT_EQ(size, static_cast<int>(s.data.size()));
        // The extra bytes hold a marker value that shows whether the read went beyond the sample.
        std::vector<uint8_t> whole(s.data.size() + 10, 0xEE);
        // A size of -1 asks for everything up to the end of the sample.
        EXPECT_EQ(gs.ReadSample(w.SampleId(i), whole.data(), -1), size);
        EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), whole.begin()));
        EXPECT_EQ(whole[s.data.size()], 0xEE);   // nothing written past the sample
    }
    // The ids just before and just after the range 10 to 12 are refused. Null may be passed for
    // results that are not wanted.
    EXPECT_FALSE(gs.GetSampleInfo(9, nullptr, nullptr));
    EXPECT_FALSE(gs.GetSampleInfo(13, nullptr, nullptr));
}

TEST_F(SoundArchiveTest, PiecesOfASampleAndOffsetsAtOrPastItsEnd)
{
    const KSoundArchiveWriter w = Sounds();
    ASSERT_TRUE(w.Write(Path("global.wmw")));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile(Path("global.wmw").c_str()));
    const std::vector<uint8_t>& effect = w.samples[0].data;   // 4000 bytes
    std::vector<uint8_t> buffer(8192);

    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 1000, -1), 3000);
    EXPECT_TRUE(std::equal(effect.begin() + 1000, effect.end(), buffer.begin()));
    // Only 4000 - 3900 = 100 bytes are left, so the larger request is cut down to that.
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 3900, 8192), 100);
    EXPECT_TRUE(std::equal(effect.begin() + 3900, effect.end(), buffer.begin()));
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 0, 16), 16);
    EXPECT_TRUE(std::equal(effect.begin(), effect.begin() + 16, buffer.begin()));

    // No negative counts and no reads outside the sample.
    ClearLogs();
    // An offset equal to the size is already past the last byte, so nothing is left to read.
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 4000, -1), 0);
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 5000, 100), 0);
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), -8, 100), 0);
    EXPECT_NE(Warnings().find("[GraphicServer] Sound data offset 5000 lies outside sample 10"), std::string::npos);
    // A size of 0 reads nothing; only the negative size above stands for the rest of the sample.
    EXPECT_EQ(gs.ReadSampleData(10, buffer.data(), 0, 0), 0);
}

TEST_F(SoundArchiveTest, MusicThreadAndMainThreadReadAtOnce)
{
    const KSoundArchiveWriter w = Sounds();
    ASSERT_TRUE(w.Write(Path("global.wmw")));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile(Path("global.wmw").c_str()));
    const std::vector<uint8_t>& music = w.samples[2].data;
    const std::vector<uint8_t>& effect = w.samples[0].data;

    // The worker streams the track in pieces, looping, while the main thread keeps restoring
    // the effect whole; every piece must hold the bytes of its own place. Now and then each asks
    // for bytes past its sample, which both threads log.
    std::atomic<bool> stop{false};
    // The worker counts its errors here instead of using test macros, and the main thread checks
    // the count after the join.
    std::atomic<int> musicErrors{0};
    std::atomic<int> pieces{0};
    std::thread worker([&] {
        std::vector<uint8_t> piece(8192);
        int offset = 0;
        // The worker does at least 200 pieces even if the main thread is done first. Its bad
        // request comes at 0, 25 and so on up to 175, which gives the 8 log lines expected at the
        // end.
        while (!stop || pieces < 200) {
            if (pieces % 25 == 0 && gs.ReadSampleData(12, piece.data(), 300000, 10) != 0) ++musicErrors;
            const int n = gs.ReadSampleData(12, piece.data(), offset, static_cast<int>(piece.size()));
            // The last piece of a round is short: 24 pieces of 8192 make 196608, which leaves 3392
            // bytes. After it the offset goes back to 0.
            const int expected = std::min<int>(8192, static_cast<int>(music.size()) - offset);
            if (n != expected || !std::equal(piece.begin(), piece.begin() + n, music.begin() + offset)) ++musicErrors;
            offset += n;
            if (offset >= static_cast<int>(music.size())) offset = 0;
            ++pieces;
        }
    });
    int effectErrors = 0;
    std::vector<uint8_t> whole(effect.size());
    for (int i = 0; i < 300; ++i) {
        if (i % 25 == 0 && gs.ReadSampleData(10, whole.data(), 5000, 10) != 0) ++effectErrors;
        if (gs.ReadSample(10, whole.data(), -1) != 4000 || whole != effect) ++effectErrors;
        // The start is at most 2999, so 500 bytes from there always lie inside the 4000 of the
        // effect.
        const int at = (i * 37) % 3000;
        std::vector<uint8_t> part(500);
        if (gs.ReadSampleData(10, part.data(), at, 500) != 500 ||
            !std::equal(part.begin(), part.end(), effect.begin() + at))
            ++effectErrors;
    }
    // Without this the worker would never end and the join would hang. No ASSERT may stand between
    // the thread's start and the join: leaving early would destroy a running std::thread, which
    // ends the program.
    stop = true;
    worker.join();
    EXPECT_EQ(effectErrors, 0);
    EXPECT_EQ(musicErrors, 0);
    EXPECT_GE(pieces, 200);
    // Every line of the warning log is whole: the lines of the two threads never mix.
    const std::string log = Warnings();
    int musicLines = 0, effectLines = 0;
    for (size_t at = 0, end; at < log.size(); at = end + 2) {
        end = log.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = log.substr(at, end - at);
        // The text must start the line, so a line broken into by the other thread matches neither
        // message and is reported as a failure.
        if (line.find("[GraphicServer] Sound data offset 300000 lies outside sample 12 (200000 bytes)") == 0) ++musicLines;
        else if (line.find("[GraphicServer] Sound data offset 5000 lies outside sample 10 (4000 bytes)") == 0) ++effectLines;
        else ADD_FAILURE() << line;
    }
    EXPECT_GE(musicLines, 8);
    // i = 0, 25 and so on up to 275 makes 12 bad requests.
    EXPECT_EQ(effectLines, 12);
}

TEST_F(SoundArchiveTest, IdZeroIsNeverASample)
{
    // With a base of 0 the first record would have the id 0. It exists in the file, yet the server
    // refuses it, while id 1 is answered.
    const KSoundArchiveWriter w = Sounds(0, 0);
    ASSERT_TRUE(w.Write(Path("zero.wmw")));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile(Path("zero.wmw").c_str()));
    std::vector<uint8_t> buffer(4000);
    EXPECT_FALSE(gs.GetSampleInfo(0, nullptr, nullptr));
    EXPECT_EQ(gs.ReadSample(0, buffer.data(), -1), 0);
    EXPECT_TRUE(gs.GetSampleInfo(1, nullptr, nullptr));
}

TEST_F(SoundArchiveTest, DamagedArchivesAreRefusedOrTheirSamplesSkipped)
{
    KSoundArchiveLayout layout;
    const KSoundArchiveWriter w = Sounds();
    const std::vector<uint8_t> good = w.Build(&layout);
    // Larger than the longest sample of 200000 bytes, so a read of a whole sample fits.
    std::vector<uint8_t> buffer(300000);

    struct Refused {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Refused> refused;
    refused.push_back({"wrong tag", good});
    refused.back().bytes[0] = 'M';
    // 30 bytes end before the sample base, which is stored at offset 32.
    refused.push_back({"short header", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    refused.push_back({"set table past the end", good});
    PatchU32(refused.back().bytes, 20, 0x10000000);
    refused.push_back({"sample table past the end", good});
    PatchU32(refused.back().bytes, 28, 0x7FFFFFFF);
    refused.push_back({"negative count", good});
    // Read as a signed number this count is -1.
    PatchU32(refused.back().bytes, 24, 0xFFFFFFFF);
    refused.push_back({"tables cut off", std::vector<uint8_t>(good.begin(), good.begin() + 60)});

    // One server tries all the bad files, so the good archive opened later also shows that earlier
    // refusals do not get in its way.
    GraphicServer gs(nullptr);
    for (size_t i = 0; i < refused.size(); ++i) {
        const std::string path = Path("bad" + std::to_string(i) + ".wmw");
        ASSERT_TRUE(WriteBytes(path, refused[i].bytes));
        EXPECT_FALSE(gs.OpenSoundFile(path.c_str())) << refused[i].name;
    }
    EXPECT_NE(Warnings().find("[GraphicServer]"), std::string::npos);
    // Not-open records are skipped: the next archive answers.
    ASSERT_TRUE(w.Write(Path("good.wmw")));
    ASSERT_TRUE(gs.OpenSoundFile(Path("good.wmw").c_str()));
    EXPECT_EQ(gs.ReadSample(10, buffer.data(), -1), 4000);

    // Sample data past the end, and more sample ids than records.
    std::vector<uint8_t> bytes = good;
    // A record takes 24 bytes and has its data offset at byte 16, so this reaches the second
    // record.
    PatchU32(bytes, layout.sampleTable + 24 + 16, 0xFFFFFF00);   // sample 11's offset
    PatchU32(bytes, 24, 5);                                       // ids 20..24, three records
    // The good archive is still open with ids 10 to 12. The new base keeps the ids apart, so it
    // cannot answer for the damaged one.
    PatchU32(bytes, 32, 20);                                      // sample base
    ASSERT_TRUE(WriteBytes(Path("damaged.wmw"), bytes));
    ClearLogs();
    ASSERT_TRUE(gs.OpenSoundFile(Path("damaged.wmw").c_str()));
    // The warning counts records from 0, so its sample 1 is the one asked for as id 21 below.
    EXPECT_NE(Warnings().find("sample 1 lies outside the file"), std::string::npos);
    EXPECT_EQ(gs.ReadSample(20, buffer.data(), -1), 4000);
    EXPECT_FALSE(gs.GetSampleInfo(21, nullptr, nullptr));
    EXPECT_EQ(gs.ReadSample(21, buffer.data(), -1), 0);
    EXPECT_EQ(gs.ReadSample(22, buffer.data(), 10), 10);
    EXPECT_FALSE(gs.GetSampleInfo(23, nullptr, nullptr));   // no record for it
    EXPECT_EQ(gs.ReadSample(24, buffer.data(), -1), 0);

    gs.CloseSoundFiles();
    EXPECT_EQ(gs.SoundFileCount(), 0);
    EXPECT_FALSE(gs.GetSampleInfo(10, nullptr, nullptr));
}

TEST_F(SoundArchiveTest, UnloadingTheSetArchivesLeavesSoundsReadable)
{
    const KSoundArchiveWriter w = Sounds();
    ASSERT_TRUE(w.Write(Path("global.wmw")));
    GraphicServer gs(nullptr);
    ASSERT_TRUE(gs.OpenSoundFile(Path("global.wmw").c_str()));
    // This releases the set archives only; sound archives stay open until CloseSoundFiles.
    gs.UnloadAll();
    std::vector<uint8_t> buffer(4000);
    EXPECT_EQ(gs.ReadSample(10, buffer.data(), -1), 4000);
}

} // namespace
