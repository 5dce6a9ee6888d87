#include "core/GDataFiles.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/GClass.h"
#include "core/GLog.h"
#include "sys/SysFile.h"
#include "sys/SysProcess.h"

namespace {

// Formats "%s%s" into a fixed field; false (with a warning) when it does not fit, and the field
// then holds a cut copy the caller must not use.
bool JoinInto(char* destination, std::size_t size, const char* first, const char* second)
{
    int n = std::snprintf(destination, size, "%s%s", first, second);
    if (n < 0 || static_cast<std::size_t>(n) >= size) {
        LogWarning("Path %s%s is longer than %d characters", first, second, static_cast<int>(size - 1));
        return false;
    }
    return true;
}

// `relativeName` behind Path/<pathKey>, or behind the program's folder when that value is empty.
void PathFromConfig(char (&destination)[260], const char* pathKey, const char* relativeName)
{
    char folder[GConfigBase::kValueSize];
    gc->config.GetString("Path", pathKey, folder, sizeof folder, "");
    if (!folder[0]) {
        ProgramDirPath(destination, sizeof destination, relativeName, sys::ProgramCommandLine().c_str());
    } else if (!JoinInto(destination, sizeof destination, folder, relativeName)) {
        destination[0] = 0;   // a cut path could name another file: none at all fails plainly
    }
    // The system's form is never longer.
    std::snprintf(destination, sizeof destination, "%s", sys::NativePath(destination).c_str());
}

} // namespace

int ProgramDirPath(char* destination, std::size_t size, const char* name, const char* commandLine)
{
    if (!destination || size == 0) return 0;
    std::snprintf(destination, size, "%s", name);
    std::string line = commandLine ? commandLine : "";
    std::string program;
    size_t quote = line.find('"');
    if (quote != std::string::npos) {
        size_t close = line.find('"', quote + 1);
        if (close == std::string::npos) return 0;
        program = line.substr(quote + 1, close - quote - 1);
    } else {
        // As the system reads an unquoted command line: the program is its first word, so the
        // backslashes of later arguments do not count.
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) return 0;
        size_t end = line.find_first_of(" \t", start);
        program = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    size_t slash = program.find_last_of("\\/");
    if (slash == std::string::npos) return 0;
    program.resize(slash);
    program += '\\';
    if (!JoinInto(destination, size, program.c_str(), name)) {
        std::snprintf(destination, size, "%s", name);
        return 0;
    }
    return 1;
}

GDataFile::GDataFile(GAppBase* app, const char* pathKey, const char* relativeName, int id15, int id16, int id32)
    : id15(id15), id16(id16), id32(id32), app(app)
{
    PathFromConfig(path, pathKey, relativeName);
}

int GDataFile::SetIdForDepth(int bitsPerPixel) const
{
    if (bitsPerPixel == 15) return id15;
    if (bitsPerPixel == 24 || bitsPerPixel == 32) return id32;
    return id16;
}

GDataFiles::GDataFiles(GAppBase* app) : app(app) {}

void GDataFiles::SetFolders(const char* pathKey)
{
    PathFromConfig(languageFolder, pathKey, "Language\\");
}
