#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "sys/SysCapture.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

// An AVI file of one uncompressed video stream, written as plain RIFF:
//
//   RIFF 'AVI '
//     LIST 'hdrl'
//       'avih'  main header (56 bytes)
//       LIST 'strl'
//         'strh'  stream header (56 bytes)
//         'strf'  BITMAPINFOHEADER (40 bytes)
//     LIST 'movi'
//       '00db' frame, ... (each padded to an even size)
//     'idx1'  one 16-byte entry per frame
//
// The header is written when the file opens, with the frame counts and sizes that are only known
// at the end left 0; closing writes the index and puts those in. Until then the file has a
// temporary name: only a finished file takes the name asked for, so a capture cut short (a kill,
// a full disk) never replaces an earlier video of that name with a file no player can read.
namespace sys {
namespace {

constexpr uint32_t kAvifHasIndex = 0x10;
constexpr uint32_t kAviifKeyFrame = 0x10;
constexpr uint32_t kFrameChunk = FourCC('0', '0', 'd', 'b');

// Where the fields that closing fills in lie.
constexpr long kRiffSizeAt = 4;
constexpr long kTotalFramesAt = 24 + 8 + 16;   // 'avih' header, then dwTotalFrames
constexpr long kStreamLengthAt = 100 + 8 + 32;  // 'strh' header, then dwLength
constexpr long kMoviSizeAt = 216;
constexpr uint64_t kMoviCodeAt = 220;            // index offsets count from the 'movi' code
constexpr uint64_t kHeaderBytes = 224;

class Bytes {
public:
    Bytes& U16(uint32_t v)
    {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
        return *this;
    }
    Bytes& U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        return U16(v >> 16);
    }
    Bytes& Zeros(size_t count)
    {
        data.insert(data.end(), count, 0);
        return *this;
    }
    std::vector<uint8_t> data;
};

struct IndexEntry {
    uint32_t offset;
    uint32_t size;
};

class RiffAviWriter : public AviWriter {
public:
    RiffAviWriter(FILE* f, std::string name, std::string temporaryName)
        : file(f), path(std::move(name)), temporary(std::move(temporaryName))
    {
    }
    ~RiffAviWriter() override
    {
        std::string ignored;
        Close(ignored);
    }

    bool WriteHeader(const AviVideoFormat& format)
    {
        const uint32_t frameBytes = uint32_t(format.width) * uint32_t(format.height) * 4;
        const uint64_t perSecond = uint64_t(frameBytes) * uint64_t(format.framesPerSecond);
        Bytes b;
        b.U32(FourCC('R', 'I', 'F', 'F')).U32(0).U32(FourCC('A', 'V', 'I', ' '));
        b.U32(FourCC('L', 'I', 'S', 'T')).U32(192).U32(FourCC('h', 'd', 'r', 'l'));
        b.U32(FourCC('a', 'v', 'i', 'h')).U32(56);
        b.U32(1000000 / uint32_t(format.framesPerSecond));
        b.U32(uint32_t(std::min<uint64_t>(perSecond, 0xFFFFFFFF)));   // bytes per second at most
        b.U32(0).U32(kAvifHasIndex);
        b.U32(0).U32(0).U32(1).U32(frameBytes);   // total and initial frames, streams, buffer size
        b.U32(uint32_t(format.width)).U32(uint32_t(format.height)).Zeros(16);
        b.U32(FourCC('L', 'I', 'S', 'T')).U32(116).U32(FourCC('s', 't', 'r', 'l'));
        b.U32(FourCC('s', 't', 'r', 'h')).U32(56);
        b.U32(FourCC('v', 'i', 'd', 's')).U32(0).U32(0).U16(0).U16(0);   // no handler: plain frames
        b.U32(0).U32(1).U32(uint32_t(format.framesPerSecond)).U32(0);   // initial, scale, rate, start
        b.U32(0).U32(frameBytes).U32(0xFFFFFFFF).U32(0);   // length, buffer, default quality, sample size
        b.U16(0).U16(0).U16(uint32_t(format.width)).U16(uint32_t(format.height));
        b.U32(FourCC('s', 't', 'r', 'f')).U32(40);
        b.U32(40).U32(uint32_t(format.width)).U32(uint32_t(format.height)).U16(1).U16(32);
        b.U32(0).U32(frameBytes).U32(1000).U32(1000).U32(0).U32(0);
        b.U32(FourCC('L', 'I', 'S', 'T')).U32(0).U32(FourCC('m', 'o', 'v', 'i'));
        end = kHeaderBytes;
        return Write(b.data);
    }

    bool AppendFrame(int index, const void* pixels, size_t bytes, std::string& error) override
    {
        if (!file) {
            error = "the file is closed";
            return false;
        }
        if (index != static_cast<int>(entries.size())) {
            error = "frame " + std::to_string(index) + " is out of order; the next is frame " +
                    std::to_string(entries.size());
            return false;
        }
        const uint64_t padded = bytes + (bytes & 1);
        // Room is kept for this frame's index entry and the index header as well.
        if (end + 8 + padded + 16 * (entries.size() + 1) + 8 > kRiffAviMaxBytes) {
            error = "the file has reached its largest size";
            return false;
        }
        Bytes head;
        head.U32(kFrameChunk).U32(uint32_t(bytes));
        const uint8_t* p = static_cast<const uint8_t*>(pixels);
        const uint8_t pad = 0;
        if (!SeekFile(file, int64_t(end)) || !Write(head.data) || WriteFile(file, p, bytes) != bytes ||
            ((bytes & 1) && WriteFile(file, &pad, 1) != 1)) {
            error = "writing the frame failed";
            return false;
        }
        entries.push_back({uint32_t(end - kMoviCodeAt), uint32_t(bytes)});
        end += 8 + padded;
        return true;
    }

    bool Close(std::string& error) override
    {
        if (!file) return true;
        const uint32_t moviSize = uint32_t(end - kMoviCodeAt);
        Bytes index;
        index.U32(FourCC('i', 'd', 'x', '1')).U32(uint32_t(16 * entries.size()));
        for (const IndexEntry& e : entries)
            index.U32(kFrameChunk).U32(kAviifKeyFrame).U32(e.offset).U32(e.size);
        const uint64_t fileBytes = end + index.data.size();
        const uint32_t frames = uint32_t(entries.size());

        bool ok = SeekFile(file, int64_t(end)) && Write(index.data) &&
                  Patch(kRiffSizeAt, uint32_t(fileBytes - 8)) && Patch(kTotalFramesAt, frames) &&
                  Patch(kStreamLengthAt, frames) && Patch(kMoviSizeAt, moviSize);
        ok = FlushFile(file) && ok;
        ok = CloseFile(file) && ok;
        file = nullptr;
        if (ok) ok = RenameOver(temporary.c_str(), path.c_str());
        if (!ok) {
            RemoveFile(temporary.c_str());
            error = "finishing the file " + path + " failed";
            return false;
        }
        const size_t slash = path.find_last_of("/\\");
        SyncFolder(slash == std::string::npos ? "" : path.substr(0, slash == 0 ? 1 : slash).c_str());
        return true;
    }

    // Closes and removes the unfinished file; the name asked for is left alone.
    void Abandon()
    {
        if (!file) return;
        CloseFile(file);
        file = nullptr;
        RemoveFile(temporary.c_str());
    }

private:
    bool Write(const std::vector<uint8_t>& bytes)
    {
        return WriteFile(file, bytes.data(), bytes.size()) == bytes.size();
    }
    bool Patch(long at, uint32_t value)
    {
        Bytes b;
        b.U32(value);
        return SeekFile(file, at) && Write(b.data);
    }

    FILE* file;
    std::string path;
    std::string temporary;   // the file's name until it is finished
    uint64_t end = 0;   // where the next chunk goes
    std::vector<IndexEntry> entries;
};

} // namespace

std::string AviTemporaryName(const char* path)
{
    return std::string(path ? path : "") + ".part";
}

std::unique_ptr<AviWriter> OpenRiffAviWriter(const char* path, const AviVideoFormat& format,
                                             std::string& error)
{
    if (format.width < 1 || format.height < 1 || format.width > 32767 || format.height > 32767 ||
        format.framesPerSecond < 1 || format.framesPerSecond > 1000000) {
        error = "the frame size " + std::to_string(format.width) + "x" +
                std::to_string(format.height) + " at " + std::to_string(format.framesPerSecond) +
                " frames per second cannot be written";
        return nullptr;
    }
    if (uint64_t(format.width) * uint64_t(format.height) * 4 + kHeaderBytes + 32 > kRiffAviMaxBytes) {
        error = "a frame of " + std::to_string(format.width) + "x" + std::to_string(format.height) +
                " pixels is too large for the file";
        return nullptr;
    }
    if (!path || !*path) {
        error = "no file name";
        return nullptr;
    }
    const std::string target = ResolvePath(path);
    const std::string temporary = AviTemporaryName(target.c_str());
    FILE* file = OpenFile(temporary.c_str(), "wb");
    if (!file) {
        error = "cannot create the file " + temporary;
        return nullptr;
    }
    auto writer = std::make_unique<RiffAviWriter>(file, target, temporary);
    if (!writer->WriteHeader(format)) {
        writer->Abandon();
        error = "cannot write the file " + temporary;
        return nullptr;
    }
    return writer;
}

} // namespace sys
