/*
 * Formats lines into fixed rows: Add makes room by dropping the oldest line, Print leaves a full
 * buffer as it is, and both end in Format.
 */
#include "race/CDebugLog.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

CDebugLog::CDebugLog(int capacity) : m_capacity(std::clamp(capacity, 1, kLines)) {}

void CDebugLog::Format(const char* format, va_list args)
{
    // The callers keep m_count below the capacity; a longer text is cut and still ends in a zero.
    std::vsnprintf(m_lines[m_count], sizeof m_lines[m_count], format, args);
    ++m_count;
}

int CDebugLog::Add(const char* format, ...)
{
    if (!format) return m_count;
    if (m_count == m_capacity) {
        std::memmove(m_lines[0], m_lines[1], sizeof m_lines[0] * static_cast<size_t>(m_capacity - 1));
        --m_count;
    }
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
    return m_count;
}

int CDebugLog::Print(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintV(format, args);
    va_end(args);
    return m_count;
}

int CDebugLog::PrintV(const char* format, va_list args)
{
    if (format && m_count < m_capacity) Format(format, args);
    return m_count;
}
