#include "core/GFile.h"

#include <cstdio>

#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

bool ReadWholeFile(const char* path, std::string& bytes)
{
    FILE* f = sys::OpenFile(path, "rb");
    if (!f) return false;
    bytes.clear();
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const char* path, const std::string& bytes)
{
    return SaveThroughTemporary(path, [&](FILE* f) {
        return std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    });
}

bool SaveThroughTemporary(const char* path, const std::function<bool(FILE*)>& write)
{
    if (!path || !*path) return false;
    const std::string target = sys::ResolvePath(path);
    const std::string temporary = target + ".tmp";
    FILE* file = sys::OpenFile(temporary.c_str(), "wb");
    if (!file) {
        LogWarning("Cannot create %s", temporary.c_str());
        return false;
    }
    bool ok = write(file);
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = sys::RenameOver(temporary.c_str(), target.c_str());
    if (!ok) {
        sys::RemoveFile(temporary.c_str());
        LogWarning("Cannot write %s: the old file is kept", target.c_str());
    }
    return ok;
}
