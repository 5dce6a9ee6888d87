#include "race/CDebugLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

int CDebugLog::Add(const char* format, ...)
{
    if (!format) return m_count;
    if (m_count == kLines) {
        std::memmove(m_lines[0], m_lines[1], sizeof m_lines - sizeof m_lines[0]);
        --m_count;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_lines[m_count], sizeof m_lines[m_count], format, args);
    va_end(args);
    return ++m_count;
}
