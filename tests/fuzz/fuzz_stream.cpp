// File streams: the input is a list of operations on a stream over a file of known bytes (change
// the progress chunk size, read a block, seek, set the progress value). Every byte read must be the
// file's, and the chunk state stays within the chunk.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/GStream.h"

namespace {

struct Quiet : GStreamProgress {
    void Failed() override {}
    void Progress(uint64_t, int) override {}
};

constexpr size_t kFileSize = 3000;
uint8_t FileByte(size_t i) { return static_cast<uint8_t>(i * 31 + 7); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const std::string p = fuzzsupport::ProcessFile("stream.bin");
        std::vector<uint8_t> bytes(kFileSize);
        for (size_t i = 0; i < kFileSize; ++i) bytes[i] = FileByte(i);
        fuzzsupport::WriteFile(p, bytes.data(), bytes.size());
        return p;
    }();
    Quiet progress;
    GFileStream in;
    if (!in.Open(path.c_str(), 1)) std::abort();
    int64_t position = 0;
    std::vector<uint8_t> block;
    for (size_t i = 0; i + 1 < size; i += 2) {
        const int argument = data[i + 1];
        switch (data[i] % 4) {
        case 0: in.SetProgress(data[i] & 4 ? nullptr : &progress, static_cast<uint64_t>(argument), argument * 5 - 20); break;
        case 1: {
            block.assign(static_cast<size_t>(argument) * 3 + 16, 0xA5);
            const size_t length = static_cast<size_t>(argument) * 3;
            const bool whole = in.Serialize(block.data(), length) != 0;
            for (size_t k = 0; whole && k < length; ++k)
                if (block[k] != FileByte(static_cast<size_t>(position) + k)) std::abort();
            for (size_t k = length; k < block.size(); ++k)
                if (block[k] != 0xA5) std::abort();   // nothing written past the block
            if (!whole) return 0;
            position += static_cast<int64_t>(length);
            break;
        }
        case 2:
            position = argument * 11;
            if (!in.Seek(position)) return 0;
            break;
        default: in.SetProgressValue(argument); break;
        }
        if (in.ChunkFill() < 0) std::abort();
    }
    return 0;
}
