#include "sys/SysDir.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sys/SysFile.h"

namespace sys {
namespace {

bool LessByName(const DirEntry& a, const DirEntry& b)
{
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    if (c != 0) return c < 0;
    return a.name < b.name;
}

} // namespace

bool ListDirectory(const char* path, std::vector<DirEntry>& entries)
{
    entries.clear();
    std::string folder = ResolvePath(path && *path ? path : ".");
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        DirEntry entry;
        entry.name = e->d_name;
        struct stat st;
        std::string full = folder + "/" + entry.name;
        if (stat(full.c_str(), &st) == 0) entry.isDirectory = S_ISDIR(st.st_mode);
        entries.push_back(std::move(entry));
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(), LessByName);
    return true;
}

std::string CurrentFolder()
{
    char buf[PATH_MAX];
    if (!getcwd(buf, sizeof buf)) return {};
    return buf;
}

std::string FolderIdentity(const char* path)
{
    struct stat st;
    if (!path || stat(ResolvePath(*path ? path : ".").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool RenameOver(const char* from, const char* to)
{
    if (!from || !to || !*from || !*to) return false;
    return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

} // namespace sys
