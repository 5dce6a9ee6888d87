/*
 * Lists, creates, identifies and renames folders through POSIX calls. Paths from callers go
 * through ResolvePath first, so backslashes and names in another case still find their entries. A
 * listing does not mark a link to one of its own parent folders as a folder, so a caller that
 * descends by isDirectory does not walk in circles.
 */
#include "sys/SysDir.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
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
    // Names that differ only in case fall back to byte order, so the result does not depend on
    // readdir's order: "A.txt" comes before "a.txt".
    int c = strcasecmp(a.name.c_str(), b.name.c_str());
    if (c != 0) return c < 0;
    return a.name < b.name;
}

std::string RealPath(const std::string& path)
{
    char buf[PATH_MAX];
    if (!realpath(path.c_str(), buf)) return {};
    return buf;
}

// True when `inner` is `outer` or lies below it (both canonical).
bool IsSameOrBelow(const std::string& inner, const std::string& outer)
{
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    if (outer == "/") return true;
    // The slash test keeps siblings apart: "/data/mods2" begins with "/data/mods", but its next
    // character is '2'.
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           inner[outer.size()] == '/';
}

} // namespace

bool ListDirectory(const char* path, std::vector<DirEntry>& entries)
{
    entries.clear();
    std::string folder = ResolvePath(path && *path ? path : ".");
    if (folder.empty()) folder = ".";
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    std::string realFolder;
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        DirEntry entry;
        entry.name = e->d_name;
        std::string full = folder + "/" + entry.name;
        struct stat lst;
        // An entry that cannot be examined, such as one deleted since readdir returned it, is left
        // out and the listing goes on.
        if (lstat(full.c_str(), &lst) != 0) continue;
        if (S_ISLNK(lst.st_mode)) {
            struct stat st;
            if (stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // Found at the first link to a folder and reused for later ones. When listing
                // /a/b, a link to /a is not marked as a folder, while a link to /a/c is.
                if (realFolder.empty()) realFolder = RealPath(folder);
                // A link back up the tree would make a recursive walk endless.
                entry.isDirectory = !IsSameOrBelow(realFolder, RealPath(full));
            }
        } else {
            entry.isDirectory = S_ISDIR(lst.st_mode);
        }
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
    // Device and inode together name one folder however its path is spelled, so two paths can be
    // compared by this text.
    return std::to_string(static_cast<unsigned long long>(st.st_dev)) + ":" +
           std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool MakeFolders(const char* path)
{
    if (!path || !*path) return false;
    std::string p = ResolvePath(path);
    // Starting at 1 keeps the leading slash of an absolute path from making an empty part; "a/b/c"
    // creates "a", "a/b" and "a/b/c" in turn.
    for (size_t pos = 1; pos <= p.size(); ++pos) {
        if (pos == p.size() || p[pos] == '/') {
            std::string part = p.substr(0, pos);
            if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
        }
    }
    // mkdir reports EEXIST for a plain file as well, so only this check tells that a folder stands
    // at the end.
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RenameOver(const char* from, const char* to)
{
    if (!from || !to || !FileOperationAllowed(false)) return false;
    return std::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0;
}

} // namespace sys
