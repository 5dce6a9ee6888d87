/*
 * Opens, reads, removes and syncs files after turning the caller's path into one that fits a
 * case-sensitive disk. ResolvePath does this one component at a time, looking each name up in the
 * folder matched so far. Opening for writing, removing a file and syncing a folder first ask
 * FileOperationAllowed and fail when it refuses. Read-only files are held as plain descriptors
 * from OpenReadOnly until CloseReadOnly.
 */
#include "sys/SysFile.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {
namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as existing and
    // keeps its name.
    return lstat(path.c_str(), &st) == 0;
}

// The directory entry of `dir` whose name equals `name` without regard to case, or `name` itself.
std::string MatchComponent(const std::string& dir, const std::string& name)
{
    std::string direct = dir.empty() ? name : (dir == "/" ? "/" + name : dir + "/" + name);
    if (name == "." || name == ".." || Exists(direct)) return name;
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return name;
    // Without a match the name stays as given, so a file about to be created gets the caller's
    // spelling.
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

std::string NativePath(std::string path)
{
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

// With a folder "data" that holds "maps", and no exact match, "Data\Maps\" becomes "data/maps/".
// Repeated slashes between names shrink to one, and a slash at the end is kept.
std::string ResolvePath(const char* path)
{
    if (!path) return {};
    const std::string p = NativePath(path);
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
    // A drive prefix such as "C:" counts as absolute too. path[1] is read only once path[0] is
    // known not to be the terminator.
    return path && (path[0] == '/' || (path[0] && path[1] == ':'));
}

FILE* OpenFile(const char* path, const char* mode)
{
    if (!path || !*path) return nullptr;
    const bool writing = IsWriteMode(mode);
    if (writing && !FileOperationAllowed(false)) return nullptr;
    FILE* file = std::fopen(ResolvePath(path).c_str(), mode);
    // Without a buffer, a write that fails shows at the call that made it, not at a later flush or
    // close.
    if (file && writing && FileFaultActive()) std::setvbuf(file, nullptr, _IONBF, 0);
    return file;
}

bool RemoveFile(const char* path)
{
    if (!path || !*path || !FileOperationAllowed(false)) return false;
    return unlink(ResolvePath(path).c_str()) == 0;
}

bool SyncFileData(FILE* file)
{
    // fsync covers only what has reached the descriptor, so the caller must fflush the stream
    // beforehand.
    return fsync(fileno(file)) == 0;
}

bool SyncFolder(const char* path)
{
    if (!path || !FileOperationAllowed(false)) return false;
    const std::string resolved = ResolvePath(*path ? path : ".");
    // A new or renamed entry belongs to the folder, so syncing the file's own data does not
    // promise that the entry outlasts a crash.
    const int fd = open(resolved.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

struct ReadOnlyFile {
    int fd;
};

ReadOnlyFile* OpenReadOnly(const char* path)
{
    if (!path || !*path) return nullptr;
    int fd = open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return new ReadOnlyFile{fd};
}

void CloseReadOnly(ReadOnlyFile* file)
{
    if (!file) return;
    close(file->fd);
    delete file;
}

uint64_t ReadOnlySize(ReadOnlyFile* file)
{
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0 || st.st_size < 0) return 0;
    return static_cast<uint64_t>(st.st_size);
}

// Short reads are continued, so a result below size means the end of the file or an error. pread
// leaves the descriptor's position alone, so each call depends only on its own offset.
size_t ReadAt(ReadOnlyFile* file, uint64_t offset, void* buffer, size_t size)
{
    if (!file || !buffer) return 0;
    size_t done = 0;
    while (done < size) {
        ssize_t n = pread(file->fd, static_cast<char*>(buffer) + done, size - done,
                          static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

} // namespace sys
