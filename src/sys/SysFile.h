#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Files by the names the game uses: data names carry backslashes and their case need not match
// the file system's. On Linux each component is looked up without regard to case.
namespace sys {

std::string ResolvePath(const char* path);

// A path as this system writes it: on Linux with a slash for every backslash (the data and the
// configuration name folders the Windows way), on Windows as it stands. The folders the game
// builds from its configuration take this form, so that a configured path reads the same whichever
// separator it was written with, and every message names a file as the player's system shows it.
std::string NativePath(std::string path);

// True when `path` names a place without help of the current folder: a drive letter and a colon
// in both builds, and on Linux also a leading slash.
bool IsAbsolutePath(const char* path);
FILE* OpenFile(const char* path, const char* mode);
bool RemoveFile(const char* path);

// A file opened for reading at explicit offsets. It has no file position of its own, so several
// threads may read one file at once without a lock.
struct ReadOnlyFile;
ReadOnlyFile* OpenReadOnly(const char* path);   // null when the file cannot be opened
void CloseReadOnly(ReadOnlyFile* file);         // null is allowed
uint64_t ReadOnlySize(ReadOnlyFile* file);      // 0 when unknown
// Reads up to `size` bytes at `offset`; returns the number read (fewer only at the end of the
// file or on an error).
size_t ReadAt(ReadOnlyFile* file, uint64_t offset, void* buffer, size_t size);

// ---- the file operations of saves ----
// Everything a save does to the disk goes through OpenFile, these, RenameOver and RemoveFile, so
// that a test can make the file layer fail or stop at any one of them (SetFileFault).
size_t WriteFile(FILE* file, const void* bytes, size_t size);   // the number written
bool SeekFile(FILE* file, int64_t offset);                      // from the start of the file
// Empties stdio's buffer and has the system put the file's data on the disk (fsync, or
// FlushFileBuffers through _commit on Windows), so a power loss after it cannot lose the data.
bool FlushFile(FILE* file);
bool CloseFile(FILE* file);   // always releases the file; false when its last data failed
// Puts the folder's list of names on the disk, so a rename into it survives a power loss.
bool SyncFolder(const char* path);

// Faults of the file layer, for tests. They act on the calling thread only, from its `at`-th
// counted operation on (0 = the next). Counted are: opening a file for writing, and the
// operations above, RenameOver and RemoveFile.
enum FileFault {
    kFileFaultNone,
    kFileStop,       // as if the process were killed there: that operation and every later one
                     // leaves the disk alone and fails
    kFileFullDisk,   // every write and flush fails (no space); the other operations work
    kFileFailOnce,   // only that operation fails
};
void SetFileFault(FileFault fault, int at);
// Counted operations of the calling thread since the last SetFileFault.
int FileOperationCount();
// For the platform files: counts an operation and tells whether it may go ahead; `isWrite` marks
// a write or flush (which a full disk fails).
bool FileOperationAllowed(bool isWrite);
// True while a fault is set on this thread: files opened for writing are then unbuffered, so a
// stop loses exactly what a killed process would (nothing it had handed to the system).
bool FileFaultActive();
// The platform's half of FlushFile: the file's data to the disk.
bool SyncFileData(FILE* file);
// The platform's half of OpenFile: true for modes that write ("w", "a" or "+").
inline bool IsWriteMode(const char* mode)
{
    for (; mode && *mode; ++mode)
        if (*mode == 'w' || *mode == 'a' || *mode == '+') return true;
    return false;
}

} // namespace sys
