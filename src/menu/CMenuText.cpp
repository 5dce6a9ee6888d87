/*
 * Looks up the menu's visible texts in the configuration section "menu", by screen or by numbered
 * option list. Texts keyed by their English wording fall back on that wording, while texts keyed
 * by a name fall back on the key and log a warning. MenuFormat builds on the first kind and checks
 * the fetched text before printing with it.
 */
#include "menu/CMenuText.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GTextFormat.h"

std::string MenuText(const char* screen, const char* english)
{
    return gc->config.GetText2("menu", screen, english, english);
}

std::string MenuOptionText(const char* list, int option, const char* english)
{
    // The longest int takes 11 characters, so "opt", the number and the terminator need at most 15
    // bytes.
    char opt[16];
    std::snprintf(opt, sizeof opt, "opt%d", option);
    return gc->config.GetText3("menu", list, opt, english, english);
}

namespace {

// Opens the section itself instead of asking for a default, so that a missing key can be told from
// a stored one.
std::string NamedText(const char* screen, const char* option, const char* key)
{
    GConfigBase& config = gc->config;
    GConfigHandle handle = config.Open("menu", screen, option);
    const bool found = handle && config.ReadValue(handle, key) == 0;
    // Copied while the section is still open, because config.value belongs to the configuration
    // object.
    std::string text = found ? std::string(config.value) : std::string(key);
    if (handle) config.CloseSection(handle);
    if (!found)
        LogWarning("Text menu/%s/%s%s%s is missing from the language data", screen, option ? option : "",
                   option ? "/" : "", key);
    return text;
}

} // namespace

std::string MenuNamedText(const char* screen, const char* key)
{
    return NamedText(screen, nullptr, key);
}

std::string MenuNamedOptionText(const char* list, int option, const char* key)
{
    char opt[16];
    std::snprintf(opt, sizeof opt, "opt%d", option);
    return NamedText(list, opt, key);
}

std::string MenuFormat(const char* screen, const char* englishFormat, ...)
{
    std::string format = MenuText(screen, englishFormat);
    if (!SameFormatArguments(format.c_str(), englishFormat)) {
        LogWarning("Text menu/%s/%s: \"%s\" does not take the arguments of the English text; the English text is used",
                   screen, englishFormat, format.c_str());
        format = englishFormat;
    }
    // A longer result is cut at 1023 characters and still terminated.
    char text[1024];
    va_list args;
    va_start(args, englishFormat);
    std::vsnprintf(text, sizeof text, format.c_str(), args);
    va_end(args);
    return text;
}
