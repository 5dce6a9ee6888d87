#pragma once
// What the fuzz targets share: a file of this process for loaders that take a path, and little-
// endian reads of the input's header fields.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace fuzzsupport {

// A path of this process under the temporary folder, named after `name` (its extension picks
// the reader where the loader goes by it).
inline std::string ProcessFile(const std::string& name)
{
    return "/tmp/kestrundo-fuzz-" + std::to_string(getpid()) + "-" + name;
}

inline bool WriteFile(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// An unnamed temporary file holding the bytes, read from the start (null when none can be made);
// closed by whoever attaches it to a stream.
inline FILE* PayloadFile(const uint8_t* data, size_t size)
{
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::rewind(f);
    return f;
}

inline uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

} // namespace fuzzsupport
