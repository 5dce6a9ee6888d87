// Keyframe animation files: any bytes must read without a crash, and a set that read whole must
// write back as many bytes as it read (flag bytes other than 1 and the header values come back
// normalised, so the lengths agree where the bytes may not).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "world/GAnimSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* in = std::tmpfile();
    if (!in) return 0;
    if (size) std::fwrite(data, 1, size, in);
    std::rewind(in);
    GAnimSet set;
    const bool ok = set.Read(in);
    const long consumed = std::ftell(in);
    std::fclose(in);
    if (!ok || consumed < 24) return 0;
    FILE* out = std::tmpfile();
    if (!out) return 0;
    if (!set.Write(out)) __builtin_trap();
    std::vector<uint8_t> back(static_cast<size_t>(std::ftell(out)));
    std::rewind(out);
    const size_t got = std::fread(back.data(), 1, back.size(), out);
    std::fclose(out);
    if (got != static_cast<size_t>(consumed)) __builtin_trap();
    return 0;
}
