/*
 * Lists, identifies, creates and renames folders and files. ListDirectory returns sorted entries
 * and uses FinalPath and IsSameOrBelow to keep links from leading a recursive walk back into its
 * own ancestors. RenameOver first asks FileOperationAllowed, while the other functions go straight
 * to Windows.
 */
#include "sys/SysDir.h"
#include "sys/SysFile.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace sys {
namespace {

// Folds only A to Z, so the order does not depend on the locale; when one name is a prefix of the
// other, the shorter comes first.
int CompareNoCase(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca + 32);
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb + 32);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Names that differ only in case fall back to an exact comparison, which keeps the sort order
// fixed: "A.txt" comes before "a.txt".
bool LessByName(const DirEntry& a, const DirEntry& b)
{
    int c = CompareNoCase(a.name, b.name);
    if (c != 0) return c < 0;
    return a.name < b.name;
}

// The final (link-resolved) path of a folder, or empty.
std::string FinalPath(const std::string& path)
{
    // Backup semantics are required to open a folder, and access 0 is enough to query its path.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    char buf[MAX_PATH * 4];
    DWORD n = GetFinalPathNameByHandleA(h, buf, sizeof buf, 0);
    CloseHandle(h);
    // When the buffer is too small the call returns the size it needs, so a large n means buf
    // holds no usable path.
    if (n == 0 || n >= sizeof buf) return {};
    std::string s(buf, n);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    while (s.size() > 1 && s.back() == '\\') s.pop_back();
    return s;
}

// Expects two paths from FinalPath, already lower case and without trailing backslashes. The
// separator check stops "c:\ab" from counting as below "c:\a".
bool IsSameOrBelow(const std::string& inner, const std::string& outer)
{
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    return inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
           (inner[outer.size()] == '\\' || outer.back() == '\\');
}

} // namespace

bool ListDirectory(const char* path, std::vector<DirEntry>& entries)
{
    entries.clear();
    std::string folder = path && *path ? path : ".";
    for (char& c : folder)
        if (c == '/') c = '\\';
    std::string pattern = folder;
    // A bare drive such as "C:" gets no backslash, because "C:\" would mean the root and not the
    // drive's current folder.
    if (pattern.back() != '\\' && pattern.back() != ':') pattern += '\\';
    std::string prefix = pattern;
    pattern += "*.*";
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD attributes = GetFileAttributesA(folder.c_str());
        // An empty folder still lists; a missing one does not.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::string finalFolder;
    do {
        if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
        DirEntry entry;
        entry.name = data.cFileName;
        entry.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Only links and other reparse points can lead back up the tree, so the costly path lookup
        // is kept to them, and the listed folder is resolved at most once.
        if (entry.isDirectory && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            if (finalFolder.empty()) finalFolder = FinalPath(folder);
            // A link to the listed folder or one of its ancestors is reported as not a directory.
            // If either path cannot be resolved, the entry stays a directory.
            entry.isDirectory = !IsSameOrBelow(finalFolder, FinalPath(prefix + entry.name));
        }
        entries.push_back(std::move(entry));
    } while (FindNextFileA(h, &data));
    FindClose(h);
    std::sort(entries.begin(), entries.end(), LessByName);
    return true;
}

std::string CurrentFolder()
{
    char buf[MAX_PATH * 4];
    DWORD n = GetCurrentDirectoryA(sizeof buf, buf);
    if (n == 0 || n >= sizeof buf) return {};
    return std::string(buf, n);
}

// Builds a key from the volume serial number and file index, so different spellings of a path to
// one folder compare equal. Returns an empty string for null, a missing path or something that is
// not a folder.
std::string FolderIdentity(const char* path)
{
    if (!path) return {};
    HANDLE h = CreateFileA(*path ? path : ".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

bool MakeFolders(const char* path)
{
    if (!path || !*path) return false;
    std::string p = path;
    for (char& c : p)
        if (c == '/') c = '\\';
    // Creates each prefix in turn: "C:\a\b" skips "C:", then makes "C:\a" and "C:\a\b". Starting
    // at 1 avoids an empty part for a leading backslash.
    for (size_t pos = 1; pos <= p.size(); ++pos) {
        if (pos == p.size() || p[pos] == '\\') {
            std::string part = p.substr(0, pos);
            if (part.size() == 2 && part[1] == ':') continue;   // a drive
            // The result is ignored because the call also fails for folders that already exist;
            // the attribute check at the end decides.
            CreateDirectoryA(part.c_str(), nullptr);
        }
    }
    DWORD attributes = GetFileAttributesA(p.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RenameOver(const char* from, const char* to)
{
    if (!from || !to || !FileOperationAllowed(false)) return false;
    // Replaces an existing target and returns only once the move has reached the disk, which
    // SyncFolder relies on.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

} // namespace sys
