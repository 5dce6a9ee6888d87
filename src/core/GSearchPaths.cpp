#include "core/GSearchPaths.h"

#include <algorithm>
#include <cstring>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GCommandLine.h"
#include "core/GHashMap.h"
#include "sys/SysFile.h"

namespace {

struct ListKind {
    const char* key;           // in configuration section Path
    const char* defaultValue;
    const char* option;
    const char* extensions;    // items separated by '|'
};

constexpr ListKind kLists[GSearchPaths::kListCount] = {
    {"Objects", "obj/;$(start)/obj/", "-obj", "g"},
    {"World", "obj/;$(start)/obj/", "-world", "hi"},
    {"Textures", "text/;$(start)/text/", "-text", "dsc|tga|bmp|pcx|jpeg|jpg|"},
};

// True when the extension (without its dot) begins with one item of the set.
bool ExtensionInSet(const std::string& extension, const char* set)
{
    const char* ext = extension.empty() ? "" : extension.c_str() + 1;
    for (const char* item = set; *item;) {
        const char* bar = std::strchr(item, '|');
        size_t length = bar ? static_cast<size_t>(bar - item) : std::strlen(item);
        if (length > 0) {
            std::string word(item, length);
            if (StartsWithNoCase(ext, word.c_str())) return true;
        }
        item += length + (bar ? 1 : 0);
    }
    return false;
}

} // namespace

GSearchPaths::GSearchPaths(GAppBase* app) : app_(app) {}

void GSearchPaths::Free()
{
    for (std::string& list : lists_) list.clear();
    selected_ = -1;
    cursor_ = 0;
}

void GSearchPaths::Build(int* count, char** words)
{
    for (int index = 0; index < kListCount; ++index) {
        const ListKind& kind = kLists[index];
        char value[GConfigBase::kValueSize];
        gc->config.GetString("Path", kind.key, value, sizeof value, kind.defaultValue);
        std::string list = value;
        // Each option goes in front, so the last one given is searched first.
        char folder[256];
        while (TakeOptionString(words, count, kind.option, folder))
            list = list.empty() ? std::string(folder) : std::string(folder) + ";" + list;
        lists_[index] = list;
    }
    app_->pathMacros.Init(count, words);
}

void GSearchPaths::Begin(int index)
{
    selected_ = (index >= 0 && index < kListCount) ? index : -1;
    cursor_ = 0;
}

bool GSearchPaths::Next(std::string& folder)
{
    if (selected_ < 0) return false;
    const std::string& list = lists_[selected_];
    if (cursor_ >= list.size()) return false;
    size_t semicolon = list.find(';', cursor_);
    size_t end = semicolon == std::string::npos ? list.size() : semicolon;
    std::string entry = list.substr(cursor_, end - cursor_);
    cursor_ = semicolon == std::string::npos ? list.size() : semicolon + 1;
    // An empty entry is the start folder itself (which Expand ends with a separator), never the
    // root that a lone separator names on Linux.
    if (!entry.empty() && entry.back() != '\\' && entry.back() != '/') entry += '\\';
    folder = app_->pathMacros.Expand(entry.c_str(), 1);
    return true;
}

void GSearchPaths::Walk(int index, GSearchVisitor& visitor, int recurse)
{
    Begin(index);
    if (selected_ < 0) return;
    std::string folder;
    while (Next(folder)) {
        // The folder by its real name and without its closing separator, so that the paths handed
        // to the visitor read alike whatever the list entry looked like.
        std::string full = sys::ResolvePath(folder.c_str());
        while (full.size() > 1 && (full.back() == '\\' || full.back() == '/') &&
               !(full.size() == 3 && full[1] == ':'))   // a drive's root keeps its separator
            full.pop_back();
        if (sys::FolderIdentity(full.c_str()).empty()) continue;   // missing: skipped
        if (WalkDir(full, visitor, recurse)) return;
    }
}

int GSearchPaths::WalkDir(const std::string& folder, GSearchVisitor& visitor, int recurse)
{
    std::vector<std::string> walking;
    return WalkDir(folder, visitor, recurse, walking);
}

int GSearchPaths::WalkDir(const std::string& folder, GSearchVisitor& visitor, int recurse,
                          std::vector<std::string>& walking)
{
    if (selected_ < 0) return 0;
    std::string identity = sys::FolderIdentity(folder.c_str());
    // A link back into a folder this walk is already inside would make it endless.
    if (identity.empty() || std::find(walking.begin(), walking.end(), identity) != walking.end())
        return 0;
    std::vector<sys::DirEntry> entries;
    if (!sys::ListDirectory(folder.c_str(), entries)) return 0;
    walking.push_back(identity);
    int stopped = 0;
    for (const sys::DirEntry& entry : entries) {
        const std::string path = sys::NativePath(folder + "\\" + entry.name);
        if (!entry.isDirectory) {
            size_t dot = entry.name.rfind('.');
            std::string name = dot == std::string::npos ? entry.name : entry.name.substr(0, dot);
            std::string extension = dot == std::string::npos ? std::string() : entry.name.substr(dot);
            if (ExtensionInSet(extension, kLists[selected_].extensions) &&
                !visitor.Visit(path.c_str(), name.c_str(), extension.c_str(), entry)) {
                stopped = 1;
                break;
            }
        } else if (recurse && entry.name[0] != '.' && !StrEqualNoCase(entry.name.c_str(), "temp")) {
            if (WalkDir(path, visitor, recurse, walking)) {
                stopped = 1;
                break;
            }
        }
    }
    walking.pop_back();
    return stopped;
}
