#include "sys/SysGL.h"

#include <cstring>

namespace sys {

namespace {
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
} // namespace

// A name matches a whole token only: "GL_EXT_vertex_array" is not listed by
// "GL_EXT_vertex_array_bgra", nor by "XGL_EXT_vertex_array".
bool ExtensionListed(const char* list, const char* name)
{
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    const char* p = list;
    while (*p) {
        while (IsSpace(*p)) ++p;
        const char* start = p;
        while (*p && !IsSpace(*p)) ++p;
        if (static_cast<size_t>(p - start) == length && std::memcmp(start, name, length) == 0) return true;
    }
    return false;
}

} // namespace sys
