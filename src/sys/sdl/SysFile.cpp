#include "sys/SysFile.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The directory entry of `dir` whose name equals `name` without regard to case, or `name` itself.
std::string MatchComponent(const std::string& dir, const std::string& name)
{
    std::string direct = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (name == "." || name == ".." || Exists(direct)) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    std::string found = name;
    std::string best;
    while (struct dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            // Several names can differ only in case: take the smallest, so the choice is stable.
            if (best.empty() || std::strcmp(e->d_name, best.c_str()) < 0) best = e->d_name;
        }
    }
    closedir(d);
    if (!best.empty()) found = best;
    return found;
}

} // namespace

std::string ResolvePath(const char* path)
{
    if (!path) return {};
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p.empty()) return p;

    std::string result;
    size_t pos = 0;
    if (p[0] == '/') { result = "/"; pos = 1; }
    while (pos <= p.size()) {
        size_t slash = p.find('/', pos);
        if (slash == std::string::npos) slash = p.size();
        std::string name = p.substr(pos, slash - pos);
        if (!name.empty()) {
            std::string matched = MatchComponent(result, name);
            if (result.empty()) result = matched;
            else if (result == "/") result += matched;
            else result += "/" + matched;
        }
        pos = slash + 1;
    }
    if (p.size() > 1 && p.back() == '/') result += '/';
    return result;
}

bool IsAbsolutePath(const char* path)
{
    return path && (path[0] == '/' || (path[0] && path[1] == ':'));
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !*path) return nullptr;
    return std::fopen(ResolvePath(path).c_str(), mode);
}

bool RemoveFile(const char* path)
{
    if (!path || !*path) return false;
    return unlink(ResolvePath(path).c_str()) == 0;
}

} // namespace sys
