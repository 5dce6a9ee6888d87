#pragma once
#include <string>
#include <vector>

#include "sys/SysDir.h"

class GAppBase;

// What a folder walk hands each file whose extension is in the list's set: the full path (folder,
// the system's separator, the file name), the name without extension, the extension with its dot,
// and the folder entry. Returns 0 to stop the whole walk, nonzero to go on.
class GSearchVisitor {
public:
    virtual ~GSearchVisitor() = default;
    virtual int Visit(const char* path, const char* name, const char* extension,
                      const sys::DirEntry& entry) = 0;
};

// The three search paths: lists of folders separated by ';' for object libraries, world files and
// textures, each from configuration section Path, with the folders of the command line's "-obj",
// "-world" and "-text" in front. Entries may hold path macros (GPathMacros).
class GSearchPaths {
public:
    enum { kObjects = 0, kWorld = 1, kTextures = 2, kListCount = 3 };

    explicit GSearchPaths(GAppBase* app);
    ~GSearchPaths() = default;
    GSearchPaths(const GSearchPaths&) = delete;
    GSearchPaths& operator=(const GSearchPaths&) = delete;

    // Frees the three lists.
    void Free();

    // Reads the lists and takes their options and then the path macros' options out of the word
    // list (only the command line as the program received it carries them).
    void Build(int* count, char** words);

    // Selects a list and puts the cursor on its first entry.
    void Begin(int index);
    // The next folder of the selected list, macros expanded and made absolute, in the system's
    // form (sys::NativePath) and ending in its separator; false when the list has no more. An
    // empty entry gives the start folder.
    bool Next(std::string& folder);

    // Hands every matching file of every folder of the list to the visitor (with `recurse` also
    // those of the subfolders). Folders that do not exist are skipped.
    void Walk(int index, GSearchVisitor& visitor, int recurse);
    // Walks one folder of the selected list; 1 when the visitor stopped the walk.
    int WalkDir(const std::string& folder, GSearchVisitor& visitor, int recurse);

    const std::string& List(int index) const { return lists_[index]; }

private:
    int WalkDir(const std::string& folder, GSearchVisitor& visitor, int recurse,
                std::vector<std::string>& walking);

    GAppBase* app_;
    int selected_ = -1;
    size_t cursor_ = 0;
    std::string lists_[kListCount];
};
