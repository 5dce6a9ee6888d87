#include "core/GPathMacros.h"

#include <algorithm>
#include <string>

#include "core/GCommandLine.h"
#include "core/GHashMap.h"
#include "core/GLog.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

namespace {

// The drive and folder part of a path: everything up to its last separator, or the drive alone.
std::string FolderPart(const char* path)
{
    std::string p = path;
    size_t slash = p.find_last_of("\\/");
    if (slash != std::string::npos) return p.substr(0, slash + 1);
    if (p.size() >= 2 && p[1] == ':') return p.substr(0, 2);
    return {};
}

} // namespace

void GPathMacros::Init(int* count, char** words)
{
    startDir_ = sys::NativePath(sys::CurrentFolder() + "\\");
    if (*count <= 0) return;
    Define("$(start)", FolderPart(words[0]));

    char value[256];
    while (TakeOptionString(words, count, "-def", value)) {
        char* equals = std::find(value, value + std::char_traits<char>::length(value), '=');
        if (!*equals || !equals[1]) {
            LogWarning("-def %s: expected NAME=VALUE; ignored", value);
            continue;
        }
        *equals = 0;
        Define("$(" + std::string(value) + ")", equals + 1);
    }
}

void GPathMacros::Define(const std::string& name, const std::string& value)
{
    for (Macro& m : macros_) {
        if (StrEqualNoCase(m.name.c_str(), name.c_str())) {
            m.value = value;
            return;
        }
    }
    macros_.insert(macros_.begin(), Macro{name, value});
}

void GPathMacros::ExpandInto(const std::string& text, std::string& out, std::vector<size_t>& active) const
{
    for (size_t at = 0; at < text.size();) {
        size_t match = macros_.size();
        if (text[at] == '$') {
            for (size_t i = 0; i < macros_.size(); ++i) {
                if (!macros_[i].name.empty() && StartsWithNoCase(text.c_str() + at, macros_[i].name.c_str())) {
                    match = i;
                    break;
                }
            }
        }
        if (match == macros_.size()) {
            out += text[at++];
            continue;
        }
        const Macro& m = macros_[match];
        if (std::find(active.begin(), active.end(), match) != active.end()) {
            // Its own value leads back to it: stop here rather than expand for ever.
            LogWarning("Path macro %s refers to itself", m.name.c_str());
            out.append(text, at, m.name.size());
        } else {
            active.push_back(match);
            ExpandInto(m.value, out, active);
            active.pop_back();
        }
        at += m.name.size();
    }
}

std::string GPathMacros::Expand(const char* text, int makeAbsolute) const
{
    std::string out;
    std::vector<size_t> active;
    ExpandInto(text ? text : "", out, active);
    // In the system's own form before anything is decided by it: on Linux a folder written with
    // backslashes (doubled in config.qv) is as absolute as one written with slashes.
    out = sys::NativePath(std::move(out));
    if (makeAbsolute && !sys::IsAbsolutePath(out.c_str())) {
        std::string base = startDir_;
        if (!out.empty() && (out[0] == '\\' || out[0] == '/') && !base.empty()) base.pop_back();
        out = base + out;
    }
    return out;
}
