#pragma once
#include <string>
#include <vector>

// Folders: listings, the current folder, a folder's identity and replacing a file by a freshly written one.
namespace sys {

struct DirEntry {
    std::string name;
    bool isDirectory = false;
};

// The entries of a folder ("." and ".." left out), sorted by name without regard to ASCII case and,
// among names equal in that order, by their bytes, so both builds list a folder alike whatever
// the file system returns. A symbolic link (or junction) that leads back into the listed folder or
// one of the folders above it is reported as a plain file, so a walker that descends into every
// directory entry never loops. Returns false when the folder cannot be read (entries empty).
// The path may use backslashes and any case (see ResolvePath).
bool ListDirectory(const char* path, std::vector<DirEntry>& entries);

// The process's current folder, or an empty string when it cannot be determined.
std::string CurrentFolder();

// A text that is equal for two paths exactly when they lead to the same folder (links followed);
// empty when the path is no folder. Walkers use it to recognise a folder they are already in.
std::string FolderIdentity(const char* path);

// Makes a folder (and the folders above it) exist; true when it exists afterwards.
bool MakeFolders(const char* path);

// Puts the file `from` in place of `to` in one step (replacing `to` when it exists), so that a
// reader sees either the old or the new file, never a part of one.
bool RenameOver(const char* from, const char* to);

} // namespace sys
