/*
 * Exercises `GFileStream` against real files: writing and reading in chunks with progress reports,
 * short reads, refused opens, and replacing a file on close. One `Serialize` call serves both
 * directions, and the flag given to `Open` decides which, with 1 for loading and 0 for saving.
 * Progress reports are collected in a `ProgressLog`, whose totals show where the chunk borders
 * fell. The last test covers `SearchFileOnPath`, which looks up a file name in place.
 */
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GStream.h"
#include "support/TestSupport.h"

namespace {

// Keeps the reports in the order they arrive, so a test can compare whole sequences. Totals and
// values grow together, one entry each per report.
struct ProgressLog : GStreamProgress {
    void Failed() override { ++failures; }
    void Progress(uint64_t total, int value) override
    {
        totals.push_back(total);
        values.push_back(value);
    }
    std::vector<uint64_t> totals;
    std::vector<int> values;
    int failures = 0;
};

// The bytes step by 7 and wrap at 256: 3, 10, 17, and so on up to 255 at index 36, then 6. The
// sequence repeats only every 256 bytes, so data shifted by a 1000-byte chunk does not compare
// equal.
std::vector<unsigned char> Pattern(size_t n)
{
    std::vector<unsigned char> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    return bytes;
}

// The next n bytes of a loading stream, or "<failed>".
std::string ReadText(GStream& in, size_t n)
{
    std::string text(n, '\0');
    return in.Serialize(text.data(), n) ? text : "<failed>";
}

TEST(FileStream, ChunkedWriteAndReadRoundTripWithProgressInOrder)
{
    auto dir = testsupport::FreshDir("stream");
    std::string path = (dir / "big.bin").string();
    auto bytes = Pattern(2500);

    GFileStream out;
    ASSERT_EQ(out.Open(path.c_str(), 0), 1);
    ProgressLog writing;
    out.SetProgress(&writing, 100, 16384);   // capped at 1000-byte chunks
    out.SetProgressValue(9);
    ASSERT_EQ(out.Serialize(bytes.data(), bytes.size()), 1);
    // Reports start from the base of 100: 100 + 1000 and 100 + 2000. The remaining 500 bytes do
    // not fill a chunk, so they cause no report and show up in `ChunkFill` instead.
    EXPECT_EQ(writing.totals, (std::vector<uint64_t>{1100, 2100}));
    EXPECT_EQ(writing.values, (std::vector<int>{9, 9}));
    EXPECT_EQ(out.ChunkFill(), 500);
    out.Close();

    GFileStream in;
    ASSERT_EQ(in.Open(path.c_str(), 1), 1);
    ProgressLog reading;
    in.SetProgress(&reading, 0, 1000);
    std::vector<unsigned char> back(2500);
    // In pieces that straddle the chunk borders.
    ASSERT_EQ(in.Serialize(back.data(), 700), 1);
    ASSERT_EQ(in.Serialize(back.data() + 700, 1800), 1);
    EXPECT_EQ(reading.totals, (std::vector<uint64_t>{1000, 2000}));
    EXPECT_EQ(back, bytes);
    EXPECT_EQ(reading.failures, 0);
}

TEST(FileStream, SmallValuesRoundTripAndSeek)
{
    auto dir = testsupport::FreshDir("stream");
    std::string path = (dir / "values.bin").string();
    uint8_t a = 0xAB;
    uint16_t b = 0x1234;
    int32_t c = -5;
    float d = 2.5f;
    {
        GFileStream out;
        ASSERT_TRUE(out.Open(path.c_str(), 0));
        EXPECT_EQ(out.IsLoading(), 0);
        EXPECT_TRUE(out.Ser1(&a) && out.Ser2(&b) && out.Ser4(&c) && out.Ser4(&d));
    }   // the destructor closes and puts the file in place
    // Values are stored with the low byte first and without padding: AB, then 34 12, then FB FF FF
    // FF for -5, then 00 00 20 40 for 2.5. The length 11 is given explicitly because the text
    // contains zero bytes.
    EXPECT_EQ(testsupport::ReadFile(dir / "values.bin"),
              std::string("\xAB\x34\x12\xFB\xFF\xFF\xFF\x00\x00\x20\x40", 11));

    GFileStream in;
    ASSERT_TRUE(in.Open(path.c_str(), 1));
    uint8_t a2 = 0;
    uint16_t b2 = 0;
    int32_t c2 = 0;
    float d2 = 0;
    EXPECT_TRUE(in.Ser1(&a2) && in.Ser2(&b2) && in.Ser4(&c2) && in.Ser4(&d2));
    EXPECT_EQ(a2, a);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(c2, c);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(in.Tell(), 11);
    // Offset 3 is where the four-byte integer starts, behind one byte and one two-byte value.
    ASSERT_TRUE(in.Seek(3));
    ASSERT_TRUE(in.Ser4(&c2));
    EXPECT_EQ(c2, -5);
}

TEST(FileStream, ShortReadFailsAndFillsNothingUnread)
{
    auto dir = testsupport::FreshDir("stream");
    testsupport::WriteFile(dir / "short.bin", "0123456789");
    std::string path = (dir / "short.bin").string();

    GFileStream in;
    ASSERT_TRUE(in.Open(path.c_str(), 1));
    unsigned char buffer[16];
    // The filler differs from zero, so the zeros found behind the ten file bytes must have been
    // written by the failing read.
    std::memset(buffer, 0xEE, sizeof buffer);
    EXPECT_EQ(in.Serialize(buffer, sizeof buffer), 0);
    EXPECT_EQ(std::memcmp(buffer, "0123456789", 10), 0);
    for (int i = 10; i < 16; ++i) EXPECT_EQ(buffer[i], 0) << i;
    EXPECT_EQ(in.IsOk(), 1);   // without a callback a failure only reports

    // With a callback the failed chunk closes the stream for further transfers.
    ASSERT_TRUE(in.Open(path.c_str(), 1));
    ProgressLog log;
    in.SetProgress(&log, 0, 4);
    // Twelve bytes are asked of a ten-byte file in chunks of 4. The first two chunks succeed and
    // report 4 and 8; the third gets only 2 bytes and fails once. After that even a single byte is
    // refused.
    EXPECT_EQ(in.Serialize(buffer, 12), 0);
    EXPECT_EQ(log.totals, (std::vector<uint64_t>{4, 8}));
    EXPECT_EQ(log.failures, 1);
    EXPECT_EQ(in.IsOk(), 0);
    EXPECT_EQ(in.Serialize(buffer, 1), 0);
}

TEST(FileStream, RefusesWrongDirectionMissingAndEmptyFiles)
{
    auto dir = testsupport::FreshDir("stream");
    std::string path = (dir / "out.bin").string();
    GFileStream s;
    ASSERT_TRUE(s.Open(path.c_str(), 0));
    char byte = 'x';
    // The stream is open for saving, so the reading half must refuse. After `Close` the writing
    // half refuses as well.
    EXPECT_EQ(s.ReadChunked(&byte, 1), 0);
    s.Close();
    EXPECT_EQ(s.WriteChunked(&byte, 1), 0);   // closed

    EXPECT_EQ(s.Open((dir / "missing.bin").string().c_str(), 1), 0);
    testsupport::WriteFile(dir / "empty.bin", "");
    // An existing file without content is refused just like a missing one.
    EXPECT_EQ(s.Open((dir / "empty.bin").string().c_str(), 1), 0);
    EXPECT_EQ(s.Open("", 1), 0);
}

TEST(FileStream, ChunkSizeZeroStillCompletesTransfers)
{
    auto dir = testsupport::FreshDir("stream");
    std::string path = (dir / "tiny.bin").string();
    GFileStream out;
    ASSERT_TRUE(out.Open(path.c_str(), 0));
    ProgressLog log;
    out.SetProgress(&log, 0, 0);
    EXPECT_EQ(out.Serialize(const_cast<char*>("abc"), 3), 1);
    // A chunk size of 0 behaves as 1, so every byte is a chunk and gets its own report.
    EXPECT_EQ(log.totals, (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(log.failures, 0);
}

TEST(FileStream, AChunkSizeLoweredMidChunkClosesThatChunkAndReadsOn)
{
    auto dir = testsupport::FreshDir("stream");
    const auto bytes = Pattern(700);
    testsupport::WriteFile(dir / "mid.bin", std::string(bytes.begin(), bytes.end()));
    GFileStream in;
    ASSERT_TRUE(in.Open((dir / "mid.bin").string().c_str(), 1));
    ProgressLog log;
    in.SetProgress(&log, 0, 1000);
    std::vector<unsigned char> got(700, 0xEE);
    ASSERT_EQ(in.Serialize(got.data(), 600), 1);
    EXPECT_EQ(in.ChunkFill(), 600);
    // 600 bytes already count towards the chunk: at 100 it is complete, and the next 100 bytes
    // make one chunk of their own, read where they belong.
    in.SetProgress(&log, 600, 100);
    EXPECT_EQ(in.Serialize(got.data() + 600, 100), 1);
    EXPECT_EQ(got, bytes);
    // The base is now 600. Closing the old chunk adds no bytes and reports 600; the following 100
    // bytes make it 700.
    EXPECT_EQ(log.totals, (std::vector<uint64_t>{600, 700}));
    EXPECT_EQ(in.ChunkFill(), 0);
    EXPECT_EQ(log.failures, 0);
}

TEST(FileStream, SaveReplacesTheOldFileOnlyWhenClosed)
{
    auto dir = testsupport::FreshDir("stream");
    testsupport::WriteFile(dir / "save.bin", "old");
    GFileStream out;
    ASSERT_TRUE(out.Open((dir / "save.bin").string().c_str(), 0));
    ASSERT_TRUE(out.Serialize(const_cast<char*>("new data"), 8));
    // While the stream is open, the old content stays readable under the final name. The new
    // content appears there only with `Close`.
    EXPECT_EQ(testsupport::ReadFile(dir / "save.bin"), "old");
    out.Close();
    EXPECT_EQ(testsupport::ReadFile(dir / "save.bin"), "new data");
    // A single file in the folder shows that nothing used during saving is left behind.
    int files = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1);
}

TEST(FileStream, OpensDataPathsWithBackslashesInAnyCase)
{
    auto dir = testsupport::FreshDir("stream");
    std::filesystem::create_directories(dir / "Data");
    testsupport::WriteFile(dir / "Data" / "Level.BIN", "LVL!");
    // Folder and file are spelled differently from the ones on disk, in case and in separator, and
    // must still be found.
    std::string path = dir.string() + "\\data\\level.bin";

    GFileStream in;
    ASSERT_EQ(in.Open(path.c_str(), 1), 1);
    EXPECT_EQ(ReadText(in, 4), "LVL!");
}

TEST(FileStream, AttachReadsACallersFileFromItsStart)
{
    auto dir = testsupport::FreshDir("stream");
    testsupport::WriteFile(dir / "a.bin", "ABCD");
    FILE* f = std::fopen((dir / "a.bin").string().c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // Moves the caller's position to 1. Reading "ABCD" afterwards proves that `Attach` goes back
    // to the start.
    std::fgetc(f);
    GFileStream in;
    ASSERT_EQ(in.Attach(f), 1);
    EXPECT_EQ(in.IsLoading(), 1);
    EXPECT_EQ(ReadText(in, 4), "ABCD");
}

TEST(SearchFileOnPath, FindsAFileInTheCurrentFolderAndLeavesUnknownNames)
{
    auto dir = testsupport::FreshDir("search");
    testsupport::WriteFile(dir / "kestrundo-probe.dat", "x");
    char path[260] = "kestrundo-probe.dat";
    char unknown[260] = "kestrundo-no-such-file.dat";
    {
        testsupport::ScopedCurrentDir cwd(dir);
        SearchFileOnPath(path, sizeof path);
        SearchFileOnPath(unknown, sizeof unknown);
    }

    // This is checked after the scope of `cwd` has ended, so the found name must lead to the file
    // without help from the current folder. `equivalent` compares the files themselves, not the
    // spelling of their paths.
    EXPECT_TRUE(std::filesystem::equivalent(path, dir / "kestrundo-probe.dat")) << path;
    EXPECT_STREQ(unknown, "kestrundo-no-such-file.dat");
}

} // namespace
