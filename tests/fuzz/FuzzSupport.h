#pragma once
// What the fuzz targets share: files of this process for loaders that take a path, and little-
// endian reads of the input's header fields.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzsupport {

// A folder of this process's own under the run's temporary folder ($TMPDIR, which the fuzz script
// points into the build), removed again when the process ends, so that runs leave nothing behind.
inline const std::string& ProcessFolder()
{
    // Never destroyed: the removal at exit runs after static objects are gone.
    static const std::string* folder = [] {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base = tmp && *tmp ? tmp : "/tmp";
        const std::string made = base + "/kestrundo-fuzz-" + std::to_string(getpid());
        std::error_code ec;
        std::filesystem::create_directories(made, ec);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(ProcessFolder(), ignored);
        });
        return new std::string(made);
    }();
    return *folder;
}

// A path of this process's folder, named after `name` (its extension picks the reader where the
// loader goes by it).
inline std::string ProcessFile(const std::string& name)
{
    return ProcessFolder() + "/" + name;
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
