/*
 * Turns a bare file name into the full path of an existing regular file by trying it in one folder
 * after another: the executable's own, the current directory, two system library folders, then the
 * entries of PATH. The first hit wins, and an empty string means that nothing was found.
 */
#include "sys/SysSearchPath.h"

#include <cstdlib>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/SysFile.h"

namespace sys {
namespace {

bool IsFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string ProgramFolder()
{
    char buffer[4096];
    // readlink writes no terminating zero, so the returned length alone bounds the string.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    std::string exe(buffer, static_cast<size_t>(n));
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

std::string FindOnSearchPath(const char* name)
{
    if (!name || !*name) return {};
    std::vector<std::string> folders;
    folders.push_back(ProgramFolder());
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) folders.push_back(cwd);
    folders.push_back("/usr/lib");
    folders.push_back("/lib");
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        size_t start = 0;
        // For "a::b" this takes "a", skips the empty entry and takes "b"; start then becomes 5,
        // past the size of 4, and ends the loop.
        while (start <= list.size()) {
            size_t colon = list.find(':', start);
            if (colon == std::string::npos) colon = list.size();
            if (colon > start) folders.push_back(list.substr(start, colon - start));
            start = colon + 1;
        }
    }
    for (const std::string& folder : folders) {
        if (folder.empty()) continue;
        std::string candidate = ResolvePath((folder + "/" + name).c_str());
        if (IsFile(candidate)) return candidate;
    }
    return {};
}

} // namespace sys
