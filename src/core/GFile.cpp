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
    std::string target = sys::ResolvePath(path);
    std::string temp = target + ".tmp";
    FILE* f = sys::OpenFile(temp.c_str(), "wb");
    if (!f) {
        LogWarning("Cannot create %s", temp.c_str());
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    ok = std::fflush(f) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (ok) ok = sys::RenameOver(temp.c_str(), target.c_str());
    if (!ok) {
        sys::RemoveFile(temp.c_str());
        LogWarning("Cannot write %s: the old file is kept", target.c_str());
    }
    return ok;
}
