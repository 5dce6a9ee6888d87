/*
 * Reads whole files into a string and replaces files so that a failed save keeps the old content.
 * A save resolves the path, writes and flushes a temporary beside the target, then renames it over
 * the target and syncs the folder. The rename must come last, since until then the old file is
 * untouched.
 */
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
    // fread returns 0 at the end of the file and on an error alike; after an error bytes holds the
    // part read so far.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool WriteWholeFile(const char* path, const std::string& bytes)
{
    return SaveThroughTemporary(path, [&](FILE* f) { return sys::WriteFile(f, bytes.data(), bytes.size()) == bytes.size(); });
}

namespace {

// The folder of a resolved path ("" for the working folder).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos) return std::string();
    // "data/a.txt" gives "data", while "/a.txt" keeps its slash, as an empty result would mean the
    // working folder.
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

} // namespace

bool WriteTemporary(const std::string& temporary, const std::function<bool(FILE*)>& write)
{
    FILE* file = sys::OpenFile(temporary.c_str(), "wb");
    if (!file) {
        LogWarning("Cannot create %s", temporary.c_str());
        return false;
    }
    bool ok = write(file);
    // On the disk before it takes the old file's place: a power loss then leaves either file
    // whole, never an empty new one.
    ok = sys::FlushFile(file) && ok;
    // The call stands before && so that the file is closed even when an earlier step failed.
    ok = sys::CloseFile(file) && ok;
    if (!ok) {
        sys::RemoveFile(temporary.c_str());
        LogWarning("Cannot write %s", temporary.c_str());
    }
    return ok;
}

bool PutInPlace(const std::string& temporary, const std::string& target, bool keepOnFailure)
{
    if (!sys::RenameOver(temporary.c_str(), target.c_str())) {
        if (!keepOnFailure) sys::RemoveFile(temporary.c_str());
        LogWarning("Cannot replace %s: the old file is kept", target.c_str());
        return false;
    }
    // The new file is already in place here, so a failed sync is only logged.
    if (!sys::SyncFolder(FolderOf(target).c_str()))
        LogWarning("Cannot put the folder of %s on the disk", target.c_str());
    return true;
}

bool SaveThroughTemporary(const char* path, const std::function<bool(FILE*)>& write)
{
    if (!path || !*path) return false;
    const std::string target = sys::ResolvePath(path);
    const std::string temporary = target + ".tmp";
    if (!WriteTemporary(temporary, write)) {
        LogWarning("Cannot write %s: the old file is kept", target.c_str());
        return false;
    }
    return PutInPlace(temporary, target);
}
