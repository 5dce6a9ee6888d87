#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

// Reads back an AVI file of one video stream by walking its RIFF chunks, checking every size
// against its parent. What it finds is kept for the test to compare; the first thing that does not
// hold is the error.
namespace avitest {

inline uint32_t Code(const char* four)
{
    return uint32_t(uint8_t(four[0])) | uint32_t(uint8_t(four[1])) << 8 |
           uint32_t(uint8_t(four[2])) << 16 | uint32_t(uint8_t(four[3])) << 24;
}

struct AviFile {
    // 'avih'
    uint32_t microSecondsPerFrame = 0, flags = 0, totalFrames = 0, streams = 0, width = 0,
             height = 0;
    // 'strh'
    uint32_t streamType = 0, handler = 0, scale = 0, rate = 0, length = 0;
    int16_t frameRect[4] = {};
    // 'strf'
    uint32_t formatWidth = 0, bitCount = 0, compression = 0, imageSize = 0;
    int32_t formatHeight = 0;
    // 'movi': the frames ('##db' or '##dc' chunks) and where each chunk starts in the file
    std::vector<std::string> frames;
    std::vector<size_t> frameAt;
    size_t moviCodeAt = 0;
    // 'idx1'
    struct Entry {
        uint32_t id, flags, offset, size;
    };
    std::vector<Entry> index;
    size_t trailingBytes = 0;   // zeros after the RIFF form
    std::string error;

    bool Read(const std::string& bytes);

private:
    bool Fail(const std::string& why)
    {
        if (error.empty()) error = why;
        return false;
    }
    bool Walk(const std::string& b, size_t begin, size_t end, uint32_t listType);
    static uint32_t U32(const std::string& b, size_t at)
    {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static int16_t I16(const std::string& b, size_t at)
    {
        int16_t v;
        std::memcpy(&v, b.data() + at, 2);
        return v;
    }
};

inline bool AviFile::Walk(const std::string& b, size_t at, size_t end, uint32_t listType)
{
    while (at + 8 <= end) {
        const uint32_t id = U32(b, at);
        const uint32_t size = U32(b, at + 4);
        const size_t data = at + 8;
        if (size > end - data) return Fail("a chunk runs past its parent at " + std::to_string(at));
        if (id == Code("LIST")) {
            if (size < 4) return Fail("a list without a type");
            const uint32_t type = U32(b, data);
            if (type == Code("movi")) moviCodeAt = data;
            if (!Walk(b, data + 4, data + size, type)) return false;
        } else if (id == Code("avih")) {
            if (size < 56) return Fail("short 'avih'");
            microSecondsPerFrame = U32(b, data);
            flags = U32(b, data + 12);
            totalFrames = U32(b, data + 16);
            streams = U32(b, data + 24);
            width = U32(b, data + 32);
            height = U32(b, data + 36);
        } else if (id == Code("strh")) {
            if (size < 56) return Fail("short 'strh'");
            streamType = U32(b, data);
            handler = U32(b, data + 4);
            scale = U32(b, data + 20);
            rate = U32(b, data + 24);
            length = U32(b, data + 32);
            for (int i = 0; i < 4; ++i) frameRect[i] = I16(b, data + 48 + 2 * i);
        } else if (id == Code("strf")) {
            if (size < 40 || U32(b, data) < 40) return Fail("short 'strf'");
            formatWidth = U32(b, data + 4);
            formatHeight = int32_t(U32(b, data + 8));
            bitCount = U32(b, data + 14) & 0xFFFF;
            compression = U32(b, data + 16);
            imageSize = U32(b, data + 20);
        } else if (id == Code("idx1")) {
            for (size_t e = data; e + 16 <= data + size; e += 16)
                index.push_back({U32(b, e), U32(b, e + 4), U32(b, e + 8), U32(b, e + 12)});
        } else if (listType == Code("movi") && ((id >> 16) == Code("00db") >> 16 ||
                                                (id >> 16) == Code("00dc") >> 16)) {
            frames.push_back(b.substr(data, size));
            frameAt.push_back(at);
        }
        at = data + size + (size & 1);
    }
    return true;
}

inline bool AviFile::Read(const std::string& b)
{
    if (b.size() < 12 || U32(b, 0) != Code("RIFF") || U32(b, 8) != Code("AVI "))
        return Fail("no RIFF 'AVI ' header");
    const size_t riffEnd = size_t(U32(b, 4)) + 8;
    if (riffEnd > b.size())
        return Fail("the RIFF size " + std::to_string(U32(b, 4)) + " runs past the file's end");
    // Some writers pad the file with zeros after the RIFF form; anything else there is lost data.
    trailingBytes = b.size() - riffEnd;
    if (b.find_first_not_of('\0', riffEnd) != std::string::npos)
        return Fail("data after the RIFF form");
    if (!Walk(b, 12, riffEnd, Code("AVI "))) return false;
    if (!moviCodeAt) return Fail("no 'movi' list");
    // Index offsets count from the 'movi' code (or, in some writers, from the file's start).
    for (size_t i = 0; i < index.size(); ++i) {
        const Entry& e = index[i];
        if (i >= frameAt.size()) return Fail("more index entries than frames");
        const bool relative = e.offset + moviCodeAt == frameAt[i];
        if (!relative && e.offset != frameAt[i])
            return Fail("index entry " + std::to_string(i) + " points elsewhere");
        if (e.id != U32(b, frameAt[i]) || e.size != frames[i].size())
            return Fail("index entry " + std::to_string(i) + " does not describe its chunk");
    }
    return true;
}

// The file holds `frames` frames of w x h pixels, declared alike everywhere, indexed as key frames.
inline void ExpectAvi(const std::filesystem::path& path, int frames, int w, int h, int fps, AviFile& avi)
{
    const std::string bytes = testsupport::ReadFile(path);
    ASSERT_TRUE(avi.Read(bytes)) << avi.error;
    EXPECT_EQ(avi.totalFrames, uint32_t(frames));
    EXPECT_EQ(avi.streams, 1u);
    EXPECT_EQ(avi.width, uint32_t(w));
    EXPECT_EQ(avi.height, uint32_t(h));
    EXPECT_EQ(avi.streamType, Code("vids"));
    EXPECT_EQ(avi.rate / avi.scale, uint32_t(fps));
    EXPECT_EQ(avi.length, uint32_t(frames));
    EXPECT_EQ(avi.frameRect[2] - avi.frameRect[0], w);
    EXPECT_EQ(avi.frameRect[3] - avi.frameRect[1], h);
    EXPECT_EQ(avi.formatWidth, uint32_t(w));
    EXPECT_EQ(avi.formatHeight, h);
    EXPECT_EQ(avi.bitCount, 32u);
    EXPECT_EQ(avi.compression, 0u);
    ASSERT_EQ(avi.frames.size(), size_t(frames));
    ASSERT_EQ(avi.index.size(), size_t(frames));
    for (const auto& e : avi.index) {
        EXPECT_EQ(e.size, uint32_t(w * h * 4));
        EXPECT_NE(e.flags & 0x10, 0u);   // key frame
    }
}

} // namespace avitest
