/*
 * Lets the callback fill a temporary file beside the resolved target, then renames it over the
 * target once writing, flushing and closing have all succeeded.
 */
#include "core/GSafeSave.h"

#include <string>

#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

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
    // The call stands before "&& ok", so the file is flushed and closed even after write failed.
    ok = std::fflush(file) == 0 && ok;
    ok = std::fclose(file) == 0 && ok;
    if (ok) ok = sys::RenameOver(temporary.c_str(), target.c_str());
    if (!ok) {
        sys::RemoveFile(temporary.c_str());
        LogWarning("Cannot write %s: the old file is kept", target.c_str());
    }
    return ok;
}
