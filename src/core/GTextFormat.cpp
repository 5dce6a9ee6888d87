#include "core/GTextFormat.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The arguments a format consumes, one word each ("int", "l:int", "str" ...); false for a
// format the screens must not use.
bool FormatArguments(const char* format, std::vector<std::string>* out)
{
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && std::strchr("-+ #0'", *p)) ++p;
        if (*p == '*') {
            out->push_back("int");
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') ++p;
        }
        if (*p == '$') return false;   // positional arguments: order no longer checkable
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                out->push_back("int");
                ++p;
            } else {
                while (*p >= '0' && *p <= '9') ++p;
            }
        }
        std::string length;
        while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
        const char* kind;
        switch (*p) {
        case 'd': case 'i': kind = "int"; break;
        case 'u': case 'o': case 'x': case 'X': kind = "unsigned"; break;
        case 'c': kind = "char"; break;
        case 's': kind = "str"; break;
        case 'p': kind = "ptr"; break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': kind = "real"; break;
        default: return false;   // %n, an unknown letter, or the text ended inside a conversion
        }
        out->push_back(length + ":" + kind);
    }
    return true;
}

} // namespace

bool SameFormatArguments(const char* format, const char* reference)
{
    std::vector<std::string> a, b;
    if (!format || !reference) return false;
    if (!FormatArguments(format, &a) || !FormatArguments(reference, &b)) return false;
    return a == b;
}

