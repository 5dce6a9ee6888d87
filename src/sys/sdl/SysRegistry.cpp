// A file-backed stand-in for the Windows registry. Each root key is one configuration text file
// in the store's folder; a key is a section, a value a quoted line. The file is read when the
// first key of its root is opened and written (to a temporary file renamed over the old one)
// when the last key is closed after a change, so a configuration save writes it once.
#include "sys/SysRegistry.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <strings.h>
#include <vector>

#include "sys/GConfigText.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

namespace sys {
namespace {

struct Value {
    std::string name;
    std::string text;
    std::string keptLine;   // the kept line it was read from, written back in its place; empty for none
};

struct Node {
    std::string name;
    std::vector<std::unique_ptr<Node>> children;   // sorted by name, ignoring case
    std::vector<Value> values;                     // in the order they were made
    // Kept lines that give no value (qvtext::LineKind), written back as they stood after the values.
    std::vector<std::string> unreadLines;

    Value* FindValue(const char* n)
    {
        for (Value& v : values)
            if (strcasecmp(v.name.c_str(), n) == 0) return &v;
        return nullptr;
    }

    Node* Child(const char* n)
    {
        for (auto& c : children)
            if (strcasecmp(c->name.c_str(), n) == 0) return c.get();
        return nullptr;
    }

    Node* AddChild(const char* n)
    {
        auto node = std::make_unique<Node>();
        node->name = n;
        auto it = children.begin();
        while (it != children.end() && strcasecmp((*it)->name.c_str(), n) < 0) ++it;
        return children.insert(it, std::move(node))->get();
    }
};

struct Hive {
    const char* fileName;
    std::unique_ptr<Node> root;
    int openKeys = 0;
    bool dirty = false;
    std::string path;   // of the file, fixed while keys are open
};

Hive g_hives[2] = {{"registry.qv", nullptr, 0, false, {}}, {"registry-machine.qv", nullptr, 0, false, {}}};
std::string g_root;
bool g_rootSet = false;
// Warnings for kept lines not yet taken by the configuration, and every line named so far (each is
// named once a run, though every open of a key reads the file again).
std::vector<std::string> g_keptLineWarnings;
std::set<std::string> g_named;

} // namespace

struct RegistryKey {
    Hive* hive;
    Node* node;
};

namespace {

std::string StoreFolder()
{
    if (g_rootSet) return g_root;
    if (const char* env = std::getenv("KESTRUNDO_REGISTRY_ROOT"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) return std::string(xdg) + "/kestrundo";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/kestrundo";
}

void NameKeptLine(const Hive& hive, std::size_t index, const qvtext::Line& line, std::string_view text)
{
    if (g_named.insert(hive.path + '\n' + std::string(text)).second)
        g_keptLineWarnings.push_back(qvtext::KeptLineWarning(hive.path, static_cast<int>(index) + 1, line, text));
}

void Load(Hive& hive)
{
    hive.root = std::make_unique<Node>();
    hive.dirty = false;
    hive.path = StoreFolder() + "/" + hive.fileName;
    FILE* f = std::fopen(hive.path.c_str(), "rb");
    if (!f) return;
    std::string bytes;
    char chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    std::fclose(f);

    std::vector<std::string_view> lines;
    qvtext::SplitLines(bytes, lines);
    Node* current = hive.root.get();
    qvtext::Line line;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view text = lines[i];
        switch (qvtext::ParseLine(text, line)) {
        case qvtext::LineKind::Unread:
            NameKeptLine(hive, i, line, text);
            current->unreadLines.push_back(qvtext::KeptLineBytes(bytes, text));
            break;
        case qvtext::LineKind::Section:
            current = hive.root.get();
            for (const std::string& part : line.path) {
                Node* next = current->Child(part.c_str());
                current = next ? next : current->AddChild(part.c_str());
            }
            break;
        case qvtext::LineKind::Value: {
            std::string kept;
            if (qvtext::IsKeptLine(line)) {
                NameKeptLine(hive, i, line, text);
                kept = qvtext::KeptLineBytes(bytes, text);
            }
            if (Value* v = current->FindValue(line.name.c_str())) {
                // An earlier kept line of the key gives no value now, but stays as it stood.
                if (!v->keptLine.empty()) current->unreadLines.push_back(std::move(v->keptLine));
                v->text = line.text;
                v->keptLine = std::move(kept);
            } else {
                current->values.push_back({line.name, line.text, std::move(kept)});
            }
            break;
        }
        default:
            break;   // header and comment lines carry nothing in the store
        }
    }
}

void AppendUnreadLines(std::string& out, const Node& node)
{
    for (const std::string& line : node.unreadLines) out += line;
}

void AppendNode(std::string& out, const Node& node, const std::string& path)
{
    for (const auto& child : node.children) {
        std::string sub = path;
        if (!sub.empty()) sub += '\\';
        qvtext::AppendEscaped(sub, child->name);
        // Every key gets its header, so keys without values survive too.
        out += qvtext::kEol;
        out += "[" + sub + "]";
        out += qvtext::kEol;
        for (const Value& v : child->values) {
            if (!v.keptLine.empty()) {
                out += v.keptLine;
                continue;
            }
            out += '"';
            qvtext::AppendEscaped(out, v.name);
            out += "\"=\"";
            qvtext::AppendEscaped(out, v.text);
            out += '"';
            out += qvtext::kEol;
        }
        AppendUnreadLines(out, *child);
        AppendNode(out, *child, sub);
    }
}

// Written through a temporary file put on the disk before it replaces the old one. False when
// any step failed: the old file is then kept.
bool Store(Hive& hive)
{
    std::string out;
    qvtext::AppendHeader(out);
    AppendUnreadLines(out, *hive.root);
    AppendNode(out, *hive.root, "");
    std::size_t slash = hive.path.rfind('/');
    const std::string folder = slash != std::string::npos ? hive.path.substr(0, slash) : std::string(".");
    MakeFolders(folder.c_str());
    std::string temp = hive.path + ".tmp";
    FILE* f = OpenFile(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = WriteFile(f, out.data(), out.size()) == out.size();
    ok = FlushFile(f) && ok;
    ok = CloseFile(f) && ok;
    if (ok) ok = RenameOver(temp.c_str(), hive.path.c_str());
    if (!ok) {
        RemoveFile(temp.c_str());
        return false;
    }
    SyncFolder(folder.c_str());
    hive.dirty = false;
    return true;
}

RegistryKey* NewKey(Hive* hive, Node* node)
{
    ++hive->openKeys;
    return new RegistryKey{hive, node};
}

} // namespace

RegistryKey* RegistryOpenSoftware(bool localMachine, bool create)
{
    Hive& hive = g_hives[localMachine ? 1 : 0];
    if (hive.openKeys == 0) Load(hive);
    Node* software = hive.root->Child("Software");
    if (!software) {
        if (!create) {
            if (hive.openKeys == 0) hive.root.reset();
            return nullptr;
        }
        software = hive.root->AddChild("Software");
        hive.dirty = true;
    }
    return NewKey(&hive, software);
}

RegistryKey* RegistryOpenKey(RegistryKey* parent, const char* name)
{
    if (!parent || !name) return nullptr;
    Node* node = parent->node->Child(name);
    return node ? NewKey(parent->hive, node) : nullptr;
}

RegistryKey* RegistryCreateKey(RegistryKey* parent, const char* name)
{
    if (!parent || !name || !*name) return nullptr;
    Node* node = parent->node->Child(name);
    if (!node) {
        node = parent->node->AddChild(name);
        parent->hive->dirty = true;
    }
    return NewKey(parent->hive, node);
}

bool RegistryCloseKey(RegistryKey* key)
{
    if (!key) return true;
    Hive* hive = key->hive;
    delete key;
    bool ok = true;
    if (--hive->openKeys == 0) {
        if (hive->dirty) ok = Store(*hive);
        hive->root.reset();   // the next open reads the file again, as another process left it
        hive->dirty = false;
    }
    return ok;
}

int RegistryEnumKey(RegistryKey* key, unsigned index, char* name, std::size_t size)
{
    if (!key || index >= key->node->children.size()) return kRegistryNoMore;
    const std::string& n = key->node->children[index]->name;
    if (n.size() + 1 > size) return kRegistryTooLong;
    std::memcpy(name, n.c_str(), n.size() + 1);
    return kRegistryOk;
}

int RegistryEnumValue(RegistryKey* key, unsigned index, char* name, std::size_t nameSize, bool* isString,
                      char* data, std::size_t dataSize)
{
    if (!key || index >= key->node->values.size()) return kRegistryNoMore;
    const std::string& n = key->node->values[index].name;
    const std::string& text = key->node->values[index].text;
    if (n.size() + 1 > nameSize || text.size() + 1 > dataSize) return kRegistryTooLong;
    std::memcpy(name, n.c_str(), n.size() + 1);
    std::memcpy(data, text.c_str(), text.size() + 1);
    if (isString) *isString = true;
    return kRegistryOk;
}

bool RegistrySetString(RegistryKey* key, const char* name, const char* text)
{
    if (!key || !name || !text) return false;
    if (Value* v = key->node->FindValue(name)) {
        // The text a kept line was read as, written back, leaves the line as the user wrote it.
        if (v->text != text) {
            key->hive->dirty = true;
            v->text = text;
            v->keptLine.clear();
        }
        return true;
    }
    key->node->values.push_back({name, text, {}});
    key->hive->dirty = true;
    return true;
}

std::vector<std::string> RegistryTakeKeptLineWarnings()
{
    std::vector<std::string> taken;
    taken.swap(g_keptLineWarnings);
    return taken;
}

void SetRegistryRoot(const char* root)
{
    g_rootSet = root != nullptr;
    g_root = root ? root : "";
}

bool RegistryDeleteTestRoot()
{
    if (!g_rootSet && !std::getenv("KESTRUNDO_REGISTRY_ROOT")) return false;
    std::string folder = StoreFolder();
    for (Hive& hive : g_hives) {
        if (hive.openKeys) return false;
        std::remove((folder + "/" + hive.fileName).c_str());
    }
    return true;
}

} // namespace sys
