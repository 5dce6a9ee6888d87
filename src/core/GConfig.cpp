#include "core/GConfig.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "sys/GConfigText.h"
#include "core/GFile.h"
#include "core/GHashMap.h"
#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysRegistry.h"

namespace {

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(Lower(a[i]));
        unsigned char cb = static_cast<unsigned char>(Lower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool IsCommentName(const std::string& name)
{
    return name.compare(0, 4, "____") == 0;
}

// Section paths of the location: components separated by backslashes or slashes.
std::vector<std::string> SplitLocation(const std::string& location)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : location) {
        if (c == '\\' || c == '/') {
            if (!part.empty()) parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(part);
    return parts;
}

std::string CommentItemName(int lineIndex, int sourceIndex)
{
    // The file is part of the name, so comments of two files at the same line stay apart.
    std::string name = "____" + std::to_string(lineIndex);
    if (sourceIndex >= 0) name += "_" + std::to_string(sourceIndex);
    return name;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The map

std::uint32_t GConfigMap::Bucket(const char* name)
{
    return ElfHashLower(name, 255) % kBuckets;
}

GConfigMap::Entry* GConfigMap::FindEntry(const char* name)
{
    for (Entry& e : m_buckets[Bucket(name)])
        if (StrEqualNoCase(e.first.c_str(), name)) return &e;
    return nullptr;
}

GConfigItem* GConfigMap::Find(const char* name) const
{
    if (!name) return nullptr;
    Entry* e = const_cast<GConfigMap*>(this)->FindEntry(name);
    return e ? e->second.get() : nullptr;
}

GConfigItem* GConfigMap::Insert(const char* name, std::unique_ptr<GConfigItem> item)
{
    if (Entry* e = FindEntry(name)) {
        e->second = std::move(item);
        return e->second.get();
    }
    auto& bucket = m_buckets[Bucket(name)];
    bucket.emplace_back(name, std::move(item));
    ++m_size;
    return bucket.back().second.get();
}

bool GConfigMap::Remove(const char* name)
{
    auto& bucket = m_buckets[Bucket(name)];
    for (auto it = bucket.begin(); it != bucket.end(); ++it) {
        if (StrEqualNoCase(it->first.c_str(), name)) {
            bucket.erase(it);
            --m_size;
            return true;
        }
    }
    return false;
}

void GConfigMap::Clear()
{
    for (auto& bucket : m_buckets) bucket.clear();
    m_size = 0;
    m_cursorBucket = kBuckets;
    m_cursorIndex = 0;
}

const char* GConfigMap::NextName()
{
    while (m_cursorBucket < kBuckets) {
        auto& bucket = m_buckets[m_cursorBucket];
        if (m_cursorIndex < bucket.size()) {
            // Newest first: the bucket keeps its entries oldest first.
            return bucket[bucket.size() - 1 - m_cursorIndex++].first.c_str();
        }
        ++m_cursorBucket;
        m_cursorIndex = 0;
    }
    return nullptr;
}

void GConfigMap::CopyFrom(const GConfigMap& other)
{
    Clear();
    for (int b = 0; b < kBuckets; ++b)
        for (const Entry& e : other.m_buckets[b]) m_buckets[b].emplace_back(e.first, e.second->Clone());
    m_size = other.m_size;
}

// ---------------------------------------------------------------------------------------------
// Sections

GConfigSection::GConfigSection(const GConfigSection& other)
    : GConfigItem(other), headerLines(other.headerLines)
{
    values.CopyFrom(other.values);
    subsections.CopyFrom(other.subsections);
}

int GConfigSection::HeaderLine(int sourceIndex) const
{
    for (const auto& [src, lineIndex] : headerLines)
        if (src == sourceIndex) return lineIndex;
    return kNoLine;
}

void GConfigSection::SetHeaderLine(int sourceIndex, int lineIndex)
{
    for (auto& [src, l] : headerLines) {
        if (src == sourceIndex) {
            l = lineIndex;
            return;
        }
    }
    headerLines.emplace_back(sourceIndex, lineIndex);
}

// ---------------------------------------------------------------------------------------------
// The store's tree operations

GConfig::GConfig(int registryRoot) : m_registryRoot(registryRoot) {}

GConfig::~GConfig()
{
    if (m_hasLocation) Save();
    Clear();
}

GConfigHandle GConfig::OpenSubsection(GConfigHandle handle, const char* name)
{
    if (!handle) return nullptr;
    if (!name) return handle;
    if (GConfigItem* item = handle->subsections.Find(name)) return static_cast<GConfigSection*>(item);
    return static_cast<GConfigSection*>(handle->subsections.Insert(name, std::make_unique<GConfigSection>()));
}

GConfigHandle GConfig::Open(const char* name1, const char* name2, const char* name3)
{
    GConfigHandle h = &m_root;
    for (const char* name : {name1, name2, name3}) {
        if (!name) break;
        h = OpenSubsection(h, name);
    }
    return h;
}

GConfigHandle GConfig::Open(const char* name1, const char* name2)
{
    return Open(name1, name2, nullptr);
}

GConfigHandle GConfig::Open(const char* name1)
{
    return Open(name1, nullptr, nullptr);
}

// A key's kept line moves under a comment item's name (still written as it stood, and giving no
// value) when a later line of the file or the game gives the key another value; the moved item, or
// null when the key held no kept line.
const GConfigValue* GConfig::SetAsideKeptLine(GConfigSection& section, const char* key)
{
    GConfigItem* item = section.values.Find(key);
    if (!item || item->GetKind() != 1 || static_cast<GConfigValue*>(item)->keptLine.empty()) return nullptr;
    auto kept = std::make_unique<GConfigValue>(*static_cast<GConfigValue*>(item));
    kept->unread = true;
    section.values.Remove(key);
    const std::string name = CommentItemName(kept->line, kept->source);
    return static_cast<const GConfigValue*>(section.values.Insert(name.c_str(), std::move(kept)));
}

int GConfig::ReadValue(GConfigHandle handle, const char* key)
{
    if (!handle || !key) return 1;
    GConfigItem* item = handle->values.Find(key);
    if (!item) return 1;
    if (item->GetKind() != 1) return 2;
    if (static_cast<GConfigValue*>(item)->unread) return kUnreadLine;
    const std::string& text = static_cast<GConfigValue*>(item)->text;
    std::size_t n = std::min(text.size(), sizeof value - 1);
    std::memcpy(value, text.data(), n);
    value[n] = '\0';
    return 0;
}

int GConfig::WriteValue(GConfigHandle handle, const char* key)
{
    if (!handle || !key) return 0;
    value[sizeof value - 1] = '\0';
    auto v = std::make_unique<GConfigValue>();
    v->text = value;
    if (GConfigItem* item = handle->values.Find(key); item && item->GetKind() == 1) {
        const auto* old = static_cast<const GConfigValue*>(item);
        if (!old->keptLine.empty() && !old->unread) {
            // The text the kept line was read as, written back, is no value of the game's own: the
            // user's line stays as it is. Another text replaces it, written as the game writes it.
            if (old->text == v->text) return 1;
        } else if (const GConfigValue* unread = SetAsideKeptLine(*handle, key)) {
            // A kept line that could not be read stays in its file as it stood, the new value after it.
            v->line = unread->line;
            v->source = unread->source;
        }
    }
    handle->values.Insert(key, std::move(v));
    return 1;
}

void GConfig::CloseSection(GConfigHandle) {}

int GConfig::CreateSubsection(GConfigHandle handle, const char* name)
{
    if (handle && name && !handle->subsections.Find(name))
        handle->subsections.Insert(name, std::make_unique<GConfigSection>());
    return 1;
}

int GConfig::DeleteSubsection(GConfigHandle handle, const char* name)
{
    if (handle && name) handle->subsections.Remove(name);
    return 1;
}

int GConfig::BeginSubsections(GConfigEnum* e, GConfigHandle handle)
{
    e->handle = handle;
    e->count = 0;
    if (handle) handle->subsections.Rewind();
    return 1;
}

int GConfig::NextSubsection(GConfigEnum* e, const char** name)
{
    const char* next = e->handle ? e->handle->subsections.NextName() : nullptr;
    if (!next) {
        e->handle = nullptr;
        e->count = 0;
        return 0;
    }
    ++e->count;
    *name = next;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

void GConfig::Clear()
{
    m_root.values.Clear();
    m_root.subsections.Clear();
}

void GConfig::SetLocation(const char* location)
{
    m_hasLocation = location != nullptr;
    m_location = location ? location : "";
}

// A registry or binary load starts from an empty tree; with a location it records it and the
// mode, without one it needs both to be set already.
bool GConfig::BeginLoad(const char* location, int mode)
{
    Clear();
    if (location) {
        SetLocation(location);
        m_mode = mode;
        return true;
    }
    return m_mode == mode && m_hasLocation;
}

void GConfig::SetStorage(int mode, const char* location)
{
    SetLocation(location);
    m_mode = mode;
}

int GConfig::OpenRegistry(const char* company, const char* program)
{
    std::string path = std::string(company ? company : "") + "\\" + (program ? program : "");
    return LoadRegistry(m_registryRoot, path.c_str());
}

namespace {

// The list of files a folder save is putting in place, one line a file: its relative path, the
// size of its temporary and a checksum of the temporary's bytes, separated by tabs. The list is
// written only once every temporary is whole; a reader that finds it puts the temporaries in place
// before reading, so a save cut short between two renames still gives the whole new set.
constexpr char kSaveList[] = "\\config.commit";

std::uint64_t Checksum(const std::string& bytes)
{
    std::uint64_t h = 14695981039346656037ull;   // FNV-1a
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h;
}

std::string SaveListLine(const std::string& path, const std::string& bytes)
{
    char fields[48];
    std::snprintf(fields, sizeof fields, "\t%llu\t%016llx", static_cast<unsigned long long>(bytes.size()),
                  static_cast<unsigned long long>(Checksum(bytes)));
    return path + fields + qvtext::kEol;
}

struct ListedFile {
    std::string target;
    std::string temporary;
    bool whole = false;     // the temporary is there and holds what the list says
    bool present = false;   // the temporary is there (a missing one was put in place already)
};

// Reads a line of the list; false when it is not one a save writes.
bool ParseListLine(const std::string& folder, const std::string& line, ListedFile& file)
{
    const std::size_t sumTab = line.rfind('\t');
    if (sumTab == std::string::npos || sumTab == 0) return false;
    const std::size_t sizeTab = line.rfind('\t', sumTab - 1);
    if (sizeTab == std::string::npos || sizeTab == 0) return false;
    const std::string sizeText = line.substr(sizeTab + 1, sumTab - sizeTab - 1);
    const std::string sumText = line.substr(sumTab + 1);
    unsigned long long size = 0, sum = 0;
    auto parsed = [](const std::string& text, int base, unsigned long long& value) {
        const auto r = std::from_chars(text.data(), text.data() + text.size(), value, base);
        return !text.empty() && r.ec == std::errc() && r.ptr == text.data() + text.size();
    };
    if (!parsed(sizeText, 10, size) || !parsed(sumText, 16, sum)) return false;
    file.target = sys::ResolvePath((folder + line.substr(0, sizeTab)).c_str());
    file.temporary = file.target + ".tmp";
    sys::ReadOnlyFile* probe = sys::OpenReadOnly(file.temporary.c_str());
    if (!probe) return true;   // put in place before the save was cut short
    sys::CloseReadOnly(probe);
    file.present = true;
    std::string bytes;
    file.whole = sys::FolderIdentity(file.temporary.c_str()).empty() && ReadWholeFile(file.temporary.c_str(), bytes) &&
                 bytes.size() == size && Checksum(bytes) == sum;
    return true;
}

// Ends a folder save that was cut short: when every listed temporary still there is whole they are
// put in place; when one is not (or the list is damaged) none is, and the list and its temporaries
// go, so the files stay as they were. False when a temporary could not be put in place: the list
// then stays for a later try.
bool SettleInterruptedSave(const std::string& folder)
{
    const std::string list = folder + kSaveList;
    std::string text;
    if (!ReadWholeFile(list.c_str(), text)) return true;
    std::vector<ListedFile> files;
    bool whole = true;
    std::string broken;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        if (end > start) {
            const std::string line = text.substr(start, end - start);
            ListedFile file;
            if (!ParseListLine(folder, line, file) || (file.present && !file.whole)) {
                whole = false;
                if (broken.empty()) broken = line.substr(0, line.find('\t'));
            }
            if (!file.temporary.empty()) files.push_back(file);
        }
        start = end + 1;
    }
    bool settled = true;
    if (whole) {
        for (const ListedFile& f : files)
            if (f.present && !PutInPlace(f.temporary, f.target, true)) settled = false;
    } else {
        LogWarning("An unfinished configuration save in %s was dropped: %s is not whole", folder.c_str(), broken.c_str());
        for (const ListedFile& f : files)
            if (f.present) sys::RemoveFile(f.temporary.c_str());
    }
    if (settled) sys::RemoveFile(list.c_str());
    return settled;
}

} // namespace

int GConfig::Reload()
{
    if (!m_hasLocation) return 0;
    std::string location = m_location;
    Clear();
    switch (m_mode) {
    case kRegistry: return LoadRegistry(0, location.c_str());
    case kTextFile: return LoadTextFile(location.c_str(), -1);
    case kFolder: {
        SettleInterruptedSave(location);
        std::vector<int> seen;
        return ScanDirectory(location, "", 0, seen);
    }
    case kBinary: return LoadBinary(location.c_str());
    default: return 0;
    }
}

int GConfig::Save()
{
    if (!m_hasLocation) return 0;
    switch (m_mode) {
    case kRegistry: return SaveRegistry(0, m_location.c_str());
    case kTextFile: return SaveTextFile(m_location.c_str(), 0, -1);
    case kFolder: return SaveDirectory(m_location.c_str());
    case kBinary: return SaveBinary(m_location.c_str());
    default: return 0;
    }
}

void GConfig::Close()
{
    if (m_hasLocation) Save();
    Clear();
    m_mode = kNone;
}

// ---------------------------------------------------------------------------------------------
// Text files

GConfigValue* GConfig::StoreItem(GConfigSection& section, const std::string& name, const std::string& text,
                        const std::string& comment, bool isComment, int lineIndex, int sourceIndex)
{
    GConfigItem* item = section.values.Find(name.c_str());
    GConfigValue* v = item && item->GetKind() == 1 ? static_cast<GConfigValue*>(item) : nullptr;
    if (!v) {
        auto fresh = std::make_unique<GConfigValue>();
        fresh->source = -1;
        v = static_cast<GConfigValue*>(section.values.Insert(name.c_str(), std::move(fresh)));
    }
    v->text = text;
    v->keptLine.clear();   // the caller keeps this line when it must
    v->unread = false;
    if (!isComment && !comment.empty()) v->comment = comment;
    v->line = lineIndex;
    if (v->source != sourceIndex) {
        // A value belongs to one file at a time: the file read last that holds it.
        if (v->source >= 0 && v->source < static_cast<int>(m_sources.size())) --m_sources[v->source].count;
        if (sourceIndex >= 0 && sourceIndex < static_cast<int>(m_sources.size())) ++m_sources[sourceIndex].count;
        v->source = sourceIndex;
    }
    return v;
}

int GConfig::ParseText(const std::string& bytes, int sourceIndex, const char* path)
{
    // The file as its user finds it on this system (a folder's files are named with '\\' inside).
    const std::string shown = sys::NativePath(path ? path : "");
    const char* name = shown.c_str();
    std::vector<std::string_view> lines;
    qvtext::SplitLines(bytes, lines);
    if (lines.empty() || lines[0].compare(0, 8, qvtext::kHeader[0]) != 0) {
        LogWarning("Configuration file %s does not begin with \"%s\": not read", name, qvtext::kHeader[0]);
        return 0;
    }
    GConfigSection* current = &m_root;
    qvtext::Line parsed;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        int lineIndex = static_cast<int>(i);
        if (i < qvtext::kHeaderLines && lines[i] == qvtext::kHeader[i]) continue;
        switch (qvtext::ParseLine(lines[i], parsed)) {
        case qvtext::LineKind::Blank:
            break;
        case qvtext::LineKind::Unread: {
            LogWarning("%s", qvtext::KeptLineWarning(name, lineIndex + 1, parsed, lines[i]).c_str());
            // Under its key when the key could be read and holds no value read from an earlier line,
            // so that the game writes no default of its own for it (which would shadow the user's
            // mend of this line); else under a comment item's name.
            std::string key = parsed.name;
            if (!key.empty()) {
                SetAsideKeptLine(*current, key.c_str());
                if (current->values.Find(key.c_str())) key.clear();
            }
            if (key.empty()) key = CommentItemName(lineIndex, sourceIndex);
            GConfigValue* v = StoreItem(*current, key, {}, {}, true, lineIndex, sourceIndex);
            v->keptLine = qvtext::KeptLineBytes(bytes, lines[i]);
            v->unread = true;
            break;
        }
        case qvtext::LineKind::Section:
            current = &m_root;
            for (const std::string& part : parsed.path) current = OpenSubsection(current, part.c_str());
            current->line = lineIndex;
            current->source = sourceIndex;
            current->SetHeaderLine(sourceIndex, lineIndex);
            break;
        case qvtext::LineKind::Value: {
            const bool kept = qvtext::IsKeptLine(parsed);
            if (kept) LogWarning("%s", qvtext::KeptLineWarning(name, lineIndex + 1, parsed, lines[i]).c_str());
            SetAsideKeptLine(*current, parsed.name.c_str());
            GConfigValue* v = StoreItem(*current, parsed.name, parsed.text, parsed.comment, false, lineIndex, sourceIndex);
            if (kept) v->keptLine = qvtext::KeptLineBytes(bytes, lines[i]);
            break;
        }
        case qvtext::LineKind::Comment:
            StoreItem(*current, CommentItemName(lineIndex, sourceIndex), parsed.text, {}, true, lineIndex, sourceIndex);
            break;
        }
    }
    return 1;
}

int GConfig::LoadTextFile(const char* path, int sourceIndex)
{
    std::string bytes;
    if (!path || !ReadWholeFile(path, bytes)) return 0;
    return ParseText(bytes, sourceIndex, path);
}

void GConfig::WriteSectionText(std::string& out, const GConfigSection& section, int filter, int sourceIndex)
{
    struct Block {
        const GConfigSection* section;
        std::string path;
        int headerLine;
        std::size_t order;
    };
    struct Named {
        const std::string* name;
        const GConfigItem* item;
    };
    auto byLineThenName = [](const Named& a, const Named& b) {
        if (a.item->line != b.item->line) return a.item->line < b.item->line;
        return CompareNoCase(*a.name, *b.name) < 0;
    };

    // Sections depth first, siblings by line and name; then, within this file, every section
    // whose header the file holds goes to that header's place, so a file comes back as it was read.
    std::vector<Block> blocks;
    std::vector<std::pair<const GConfigSection*, std::string>> stack{{&section, std::string()}};
    while (!stack.empty()) {
        auto [s, path] = stack.back();
        stack.pop_back();
        int headerLine = path.empty() ? -1 : s->HeaderLine(sourceIndex);
        blocks.push_back({s, path, headerLine, blocks.size()});
        std::vector<Named> subs;
        s->subsections.ForEach([&](const std::string& n, const GConfigItem* item) { subs.push_back({&n, item}); });
        std::sort(subs.begin(), subs.end(), byLineThenName);
        for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
            std::string sub = path;
            if (!sub.empty()) sub += '\\';
            qvtext::AppendEscaped(sub, *it->name);
            stack.emplace_back(static_cast<const GConfigSection*>(it->item), std::move(sub));
        }
    }
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const Block& a, const Block& b) { return a.headerLine < b.headerLine; });

    for (const Block& block : blocks) {
        std::vector<Named> items;
        block.section->values.ForEach([&](const std::string& n, const GConfigItem* item) {
            if (item->GetKind() == 1 && (filter == 0 || item->source == sourceIndex)) items.push_back({&n, item});
        });
        if (items.empty()) continue;
        if (block.path.size() > qvtext::kMaxPath) {
            LogWarning("Configuration section %.60s... has a path longer than %d characters: not saved",
                       block.path.c_str(), static_cast<int>(qvtext::kMaxPath));
            continue;
        }
        std::sort(items.begin(), items.end(), byLineThenName);
        if (!block.path.empty()) {
            out += qvtext::kEol;
            out += qvtext::kEol;
            out += "[" + block.path + "]";
            out += qvtext::kEol;
            out += qvtext::kEol;
        }
        for (const Named& n : items) {
            const auto* v = static_cast<const GConfigValue*>(n.item);
            if (!v->keptLine.empty()) {
                out += v->keptLine;   // as the user wrote it, however the writer's own limits judge it
                continue;
            }
            std::string line;
            if (IsCommentName(*n.name)) {
                line = "#" + v->text;
            } else {
                std::string name, text;
                qvtext::AppendEscaped(name, *n.name);
                qvtext::AppendEscaped(text, v->text);
                if (name.size() > qvtext::kMaxQuoted || text.size() > qvtext::kMaxQuoted) {
                    LogWarning("Configuration value %.60s in [%s] is longer than %d characters as text: not saved",
                               n.name->c_str(), block.path.c_str(), static_cast<int>(qvtext::kMaxQuoted));
                    continue;
                }
                line = "\"" + name + "\"=\"" + text + "\"";
                if (!v->comment.empty()) {
                    if (line.size() < 60) line.append(60 - line.size(), ' ');
                    line += " #" + v->comment;
                }
            }
            // A line end inside a comment would turn its rest into a line of its own.
            for (char& c : line)
                if (c == '\r' || c == '\n') c = ' ';
            if (line.size() > qvtext::kMaxLine) {
                LogWarning("Configuration line for %.60s in [%s] is too long: not saved", n.name->c_str(),
                           block.path.c_str());
                continue;
            }
            out += line;
            out += qvtext::kEol;
        }
    }
}

int GConfig::SaveTextFile(const char* path, int filter, int sourceIndex)
{
    if (!path) return 0;
    std::string out;
    qvtext::AppendHeader(out);
    WriteSectionText(out, m_root, filter, sourceIndex);
    return WriteWholeFile(path, out) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The folder of text files

int GConfig::FindSource(const char* path) const
{
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        if (StrEqualNoCase(m_sources[i].path.c_str(), path)) return static_cast<int>(i);
    return -1;
}

int GConfig::OpenDirectory(const char* folder, int includeSubfolders)
{
    if (!folder) return 0;
    SetLocation(folder);
    SettleInterruptedSave(m_location);
    std::vector<int> seen;
    int result = ScanDirectory(m_location, "", includeSubfolders, seen);
    m_mode = kFolder;
    return result;
}

int GConfig::ScanDirectory(const std::string& folder, const std::string& prefix, int includeSubfolders,
                           std::vector<int>& seen)
{
    std::vector<sys::DirEntry> entries;
    if (!sys::ListDirectory((folder + prefix).c_str(), entries)) return 0;
    int result = 0;
    for (const sys::DirEntry& e : entries) {
        std::string relative = prefix + "\\" + e.name;
        if (e.isDirectory) {
            if (includeSubfolders && e.name[0] != '.' && !StrEqualNoCase(e.name.c_str(), "temp") &&
                ScanDirectory(folder, relative, includeSubfolders, seen))
                result = 1;
            continue;
        }
        std::size_t dot = e.name.rfind('.');
        if (dot == std::string::npos || !StrEqualNoCase(e.name.c_str() + dot + 1, "qv")) continue;

        int index = FindSource(relative.c_str());
        bool appended = false;
        if (index >= 0) {
            // Names that differ only in case are one file to the game.
            if (std::find(seen.begin(), seen.end(), index) != seen.end())
                LogWarning("File %s two times on pathes", sys::NativePath(relative).c_str());
        } else {
            m_sources.push_back({relative, 0});
            index = static_cast<int>(m_sources.size()) - 1;
            appended = true;
        }
        std::string path = folder + relative;
        std::string bytes;
        int parsed = ReadWholeFile(path.c_str(), bytes) ? ParseText(bytes, index, path.c_str()) : 0;
        if (!parsed) {
            if (appended) m_sources.pop_back();
            continue;
        }
        seen.push_back(index);
        result = 1;
    }
    return result;
}

void GConfig::AssignSources(GConfigSection& section, int parentSource, int defaultSource)
{
    int count = static_cast<int>(m_sources.size());
    if (section.source < 0 || section.source >= count) section.source = parentSource >= 0 ? parentSource : defaultSource;
    section.subsections.ForEach([&](const std::string&, GConfigItem* item) {
        AssignSources(*static_cast<GConfigSection*>(item), section.source, defaultSource);
    });
    // A value read from a file goes back into that file; one the program made goes into its
    // section's file.
    section.values.ForEach([&](const std::string&, GConfigItem* item) {
        if (item->source < 0 || item->source >= count) item->source = section.source;
        ++m_sources[item->source].count;
    });
}

int GConfig::SaveDirectory(const char* folder)
{
    if (!folder) return 0;
    std::string location = folder;   // the folder may be our own location string
    int defaultSource = FindSource("\\config.qv");
    if (defaultSource < 0) {
        m_sources.push_back({"\\config.qv", 0});
        defaultSource = static_cast<int>(m_sources.size()) - 1;
    }
    for (GConfigSource& s : m_sources) s.count = 0;
    AssignSources(m_root, -1, defaultSource);
    // An earlier save whose renames were refused still has its list and temporaries here: it is
    // finished first, since this save's temporaries take the same names and its list would
    // otherwise name files of two saves.
    if (!SettleInterruptedSave(location)) {
        LogWarning("Cannot save the configuration in %s: an earlier save cannot be finished", location.c_str());
        return 0;
    }
    // Every file is written whole before any old one is replaced, so a failure (a full disk)
    // leaves the old files, not files of two saves.
    std::vector<std::pair<std::string, std::string>> written;   // temporary, target
    std::string list;
    bool ok = true;
    for (std::size_t i = 0; i < m_sources.size() && ok; ++i) {
        if (m_sources[i].count <= 0) continue;
        std::string out;
        qvtext::AppendHeader(out);
        WriteSectionText(out, m_root, 1, static_cast<int>(i));
        const std::string target = sys::ResolvePath((location + m_sources[i].path).c_str());
        const std::string temporary = target + ".tmp";
        ok = WriteTemporary(temporary, [&](FILE* f) { return sys::WriteFile(f, out.data(), out.size()) == out.size(); });
        if (ok) written.emplace_back(temporary, target);
        list += SaveListLine(m_sources[i].path, out);
    }
    const std::string listPath = location + kSaveList;
    if (ok) ok = WriteWholeFile(listPath.c_str(), list);
    if (!ok) {
        for (const auto& w : written) sys::RemoveFile(w.first.c_str());
        LogWarning("Cannot save the configuration in %s: the old files are kept", location.c_str());
        return 0;
    }
    int result = 1;
    // A rename that failed leaves its temporary, and the list, for the next reader to put in
    // place: removing it would leave the other files of this save beside the old one of the last.
    for (const auto& w : written)
        if (!PutInPlace(w.first, w.second, true)) result = 0;
    if (result) sys::RemoveFile(listPath.c_str());
    return result;
}

// ---------------------------------------------------------------------------------------------
// The binary file

namespace {

constexpr char kBinaryMagic[8] = {'G', 'C', 'o', 'n', 'f', 'i', 'g', '\0'};
constexpr std::uint32_t kBinaryVersion = 100;
constexpr std::uint32_t kBinaryMaxString = 1023;
constexpr int kBinaryMaxDepth = 256;

void PutU32(std::string& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PutString(std::string& out, const std::string& s)
{
    PutU32(out, static_cast<std::uint32_t>(s.size()));
    out += s;
}

bool Fits(const std::string& s)
{
    return s.size() <= kBinaryMaxString;
}

void WriteSectionBinary(std::string& out, const GConfigSection& section)
{
    std::vector<std::pair<const std::string*, const GConfigValue*>> values;
    section.values.ForEach([&](const std::string& n, const GConfigItem* item) {
        if (item->GetKind() != 1) return;
        const auto* v = static_cast<const GConfigValue*>(item);
        if (v->unread) return;   // a text file's line that gave no value belongs to that file
        if (Fits(n) && Fits(v->text) && Fits(v->comment))
            values.emplace_back(&n, v);
        else
            LogWarning("Configuration value %.60s is longer than %u bytes: not saved", n.c_str(), kBinaryMaxString);
    });
    PutU32(out, static_cast<std::uint32_t>(values.size()));
    for (auto& [name, v] : values) {
        PutString(out, *name);
        PutString(out, v->text);
        PutU32(out, static_cast<std::uint32_t>(v->line));
        PutString(out, v->comment);
    }
    std::vector<std::pair<const std::string*, const GConfigSection*>> subs;
    section.subsections.ForEach([&](const std::string& n, const GConfigItem* item) {
        if (Fits(n))
            subs.emplace_back(&n, static_cast<const GConfigSection*>(item));
        else
            LogWarning("Configuration section %.60s has a name longer than %u bytes: not saved", n.c_str(),
                       kBinaryMaxString);
    });
    PutU32(out, static_cast<std::uint32_t>(subs.size()));
    for (auto& [name, s] : subs) {
        PutString(out, *name);
        WriteSectionBinary(out, *s);
    }
}

// Reads a binary configuration, every field checked against what the file really holds.
class BinaryReader {
public:
    BinaryReader(const std::string& bytes, const char* name) : m_bytes(bytes), m_name(name) {}

    bool U32(std::uint32_t& v)
    {
        if (m_bytes.size() - m_pos < 4) return Fail("the file ends early");
        v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_bytes[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }

    bool String(std::string& s, bool isName)
    {
        std::uint32_t n;
        if (!U32(n)) return false;
        if (n > kBinaryMaxString) return Fail("a string is longer than 1023 bytes");
        if (m_bytes.size() - m_pos < n) return Fail("the file ends early");
        s.assign(m_bytes, m_pos, n);
        m_pos += n;
        if (isName && s.find('\0') != std::string::npos) return Fail("a name holds a zero byte");
        return true;
    }

    bool Fail(const char* why)
    {
        if (!m_failed) LogWarning("Binary configuration %s is damaged at byte %d: %s", m_name, static_cast<int>(m_pos), why);
        m_failed = true;
        return false;
    }

    std::size_t m_pos = 16;

private:
    const std::string& m_bytes;
    const char* m_name;
    bool m_failed = false;
};

bool ReadSectionBinary(GConfigSection& section, BinaryReader& in, int depth)
{
    if (depth > kBinaryMaxDepth) return in.Fail("sections nested too deeply");
    std::uint32_t count;
    if (!in.U32(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto v = std::make_unique<GConfigValue>();
        std::string name;
        std::uint32_t lineIndex;
        if (!in.String(name, true) || !in.String(v->text, false) || !in.U32(lineIndex) ||
            !in.String(v->comment, false))
            return false;
        v->line = static_cast<int>(std::min<std::uint32_t>(lineIndex, GConfigItem::kNoLine));
        section.values.Insert(name.c_str(), std::move(v));
    }
    if (!in.U32(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        if (!in.String(name, true)) return false;
        auto* sub = static_cast<GConfigSection*>(section.subsections.Insert(name.c_str(), std::make_unique<GConfigSection>()));
        if (!ReadSectionBinary(*sub, in, depth + 1)) return false;
    }
    return true;
}

} // namespace

int GConfig::SaveBinary(const char* path)
{
    if (!path) return 0;
    std::string out(kBinaryMagic, sizeof kBinaryMagic);
    PutU32(out, 0);   // reserved
    PutU32(out, kBinaryVersion);
    WriteSectionBinary(out, m_root);
    return WriteWholeFile(path, out) ? 1 : 0;
}

int GConfig::LoadBinary(const char* path)
{
    if (!BeginLoad(path, kBinary)) return 0;
    std::string location = m_location;
    std::string bytes;
    if (!ReadWholeFile(location.c_str(), bytes)) return 0;
    if (bytes.size() < 16 || std::memcmp(bytes.data(), kBinaryMagic, sizeof kBinaryMagic) != 0 ||
        static_cast<unsigned char>(bytes[12]) != kBinaryVersion || bytes[13] || bytes[14] || bytes[15]) {
        LogWarning("%s is not a binary configuration of version %u", location.c_str(), kBinaryVersion);
        return 0;
    }
    BinaryReader in(bytes, location.c_str());
    return ReadSectionBinary(m_root, in, 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The registry

namespace {

constexpr std::size_t kRegistryNameSize = 256;    // terminator included
constexpr std::size_t kRegistryDataSize = 1024;   // terminator included

void ReadKey(GConfig& config, GConfigSection& section, sys::RegistryKey* key, const std::string& path)
{
    char name[kRegistryNameSize];
    for (unsigned i = 0;; ++i) {
        int r = sys::RegistryEnumKey(key, i, name, sizeof name);
        if (r == sys::kRegistryNoMore) break;
        if (r == sys::kRegistryTooLong) {
            LogWarning("Registry key %d below %s has a name longer than %d characters: skipped", i, path.c_str(),
                       static_cast<int>(kRegistryNameSize - 1));
            continue;
        }
        sys::RegistryKey* sub = sys::RegistryOpenKey(key, name);
        if (!sub) continue;
        ReadKey(config, *config.OpenSubsection(&section, name), sub, path + "\\" + name);
        sys::RegistryCloseKey(sub);
    }
    char data[kRegistryDataSize];
    for (unsigned i = 0;; ++i) {
        bool isString = false;
        int r = sys::RegistryEnumValue(key, i, name, sizeof name, &isString, data, sizeof data);
        if (r == sys::kRegistryNoMore) break;
        if (r == sys::kRegistryTooLong) {
            LogWarning("Registry value %d of %s is longer than %d characters (name) or %d (text): skipped", i,
                       path.c_str(), static_cast<int>(kRegistryNameSize - 1), static_cast<int>(kRegistryDataSize - 1));
            continue;
        }
        if (!isString) continue;
        auto v = std::make_unique<GConfigValue>();
        v->text = data;
        section.values.Insert(name, std::move(v));
    }
}

// False when a key or value could not be written.
bool WriteKey(const GConfigSection& section, sys::RegistryKey* key, const std::string& path)
{
    bool ok = true;
    section.subsections.ForEach([&](const std::string& n, const GConfigItem* item) {
        if (n.size() >= kRegistryNameSize) {
            LogWarning("Configuration section %.60s has a name longer than %d characters: not saved", n.c_str(),
                       static_cast<int>(kRegistryNameSize - 1));
            return;
        }
        sys::RegistryKey* sub = sys::RegistryCreateKey(key, n.c_str());
        if (!sub) {
            ok = false;
            return;
        }
        ok = WriteKey(*static_cast<const GConfigSection*>(item), sub, path + "\\" + n) && ok;
        ok = sys::RegistryCloseKey(sub) && ok;
    });
    section.values.ForEach([&](const std::string& n, const GConfigItem* item) {
        if (IsCommentName(n) || item->GetKind() != 1) return;
        const auto* v = static_cast<const GConfigValue*>(item);
        if (v->unread) return;   // a text file's line that gave no value belongs to that file
        if (n.size() >= kRegistryNameSize || v->text.size() >= kRegistryDataSize) {
            LogWarning("Configuration value %.60s of %s is too long for the registry: not saved", n.c_str(),
                       path.c_str());
            return;
        }
        if (!sys::RegistrySetString(key, n.c_str(), v->text.c_str())) ok = false;
    });
    return ok;
}

// The kept lines of the registry's own files (on Linux).
void LogRegistryKeptLines()
{
    for (const std::string& warning : sys::RegistryTakeKeptLineWarnings()) LogWarning("%s", warning.c_str());
}

// Opens (or creates) Software and then each component of the location.
sys::RegistryKey* OpenLocation(int localMachine, const std::string& location, bool create)
{
    sys::RegistryKey* key = sys::RegistryOpenSoftware(localMachine != 0, create);
    for (const std::string& part : SplitLocation(location)) {
        if (!key) break;
        sys::RegistryKey* sub = create ? sys::RegistryCreateKey(key, part.c_str())
                                       : sys::RegistryOpenKey(key, part.c_str());
        sys::RegistryCloseKey(key);
        key = sub;
    }
    return key;
}

} // namespace

int GConfig::LoadRegistry(int localMachine, const char* location)
{
    if (!BeginLoad(location, kRegistry)) return 0;
    std::string path = m_location;
    sys::RegistryKey* key = OpenLocation(localMachine, path, false);
    const bool found = key != nullptr;
    if (found) {
        ReadKey(*this, m_root, key, path);
        sys::RegistryCloseKey(key);
    }
    LogRegistryKeptLines();
    return found ? 1 : 0;
}

int GConfig::SaveRegistry(int localMachine, const char* location)
{
    if (!location) return 0;
    std::string path = location;
    sys::RegistryKey* key = OpenLocation(localMachine, path, true);
    bool ok = key != nullptr;
    if (key) {
        ok = WriteKey(m_root, key, path);
        ok = sys::RegistryCloseKey(key) && ok;
    }
    LogRegistryKeptLines();
    if (!ok) LogWarning("Cannot save the configuration in the registry at %s", path.c_str());
    return ok ? 1 : 0;
}
