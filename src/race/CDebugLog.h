#pragma once
#include <cstdarg>

#include "core/GLog.h"

// Fixed buffers of developer text lines, each cut at 300 characters, so writing one never
// allocates. Two kinds use them: the race's scrolling log (the last 25 lines written; long jobs
// such as the light calculation report their progress there while the race shows it) and the
// lines of one frame's overlay, where a line past the capacity is dropped.
class CDebugLog {
public:
    static constexpr int kLines = 25;
    static constexpr int kLineLength = 300;

    // At most `capacity` lines (1..kLines).
    explicit CDebugLog(int capacity = kLines);

    // Appends one formatted line, moving the others up by one when the log is full; the count.
    int Add(const char* format, ...) KESTRUNDO_PRINTF(2, 3);
    // Appends one formatted line unless the log is full, when the line is dropped; the count.
    int Print(const char* format, ...) KESTRUNDO_PRINTF(2, 3);
    int PrintV(const char* format, va_list args);
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    int Capacity() const { return m_capacity; }
    // Oldest first; "" past the count.
    const char* Line(int index) const { return index >= 0 && index < m_count ? m_lines[index] : ""; }

private:
    void Format(const char* format, va_list args);

    char m_lines[kLines][kLineLength + 1] = {};
    int m_count = 0;
    int m_capacity;
};
