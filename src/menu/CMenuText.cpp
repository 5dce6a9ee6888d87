#include "menu/CMenuText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"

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

std::string MenuText(const char* screen, const char* english)
{
    return gc->config.GetText2("menu", screen, english, english);
}

std::string MenuOptionText(const char* list, int option, const char* english)
{
    char opt[16];
    std::snprintf(opt, sizeof opt, "opt%d", option);
    return gc->config.GetText3("menu", list, opt, english, english);
}

std::string MenuFormat(const char* screen, const char* englishFormat, ...)
{
    std::string format = MenuText(screen, englishFormat);
    if (!SameFormatArguments(format.c_str(), englishFormat)) {
        LogWarning("Text menu/%s/%s: \"%s\" does not take the arguments of the English text; the English text is used",
                   screen, englishFormat, format.c_str());
        format = englishFormat;
    }
    char text[1024];
    va_list args;
    va_start(args, englishFormat);
    std::vsnprintf(text, sizeof text, format.c_str(), args);
    va_end(args);
    return text;
}
