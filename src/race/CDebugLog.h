#pragma once
#include "core/GLog.h"

// The race's scrolling developer log: the last 25 lines written, each cut at 300 characters.
// Long jobs (the light calculation) report their progress here while the race shows it. The
// lines are fixed buffers, so writing one never allocates.
class CDebugLog {
public:
    static constexpr int kLines = 25;
    static constexpr int kLineLength = 300;

    // Appends one formatted line, moving the others up by one when the log is full; the count.
    int Add(const char* format, ...) KESTRUNDO_PRINTF(2, 3);
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    // Oldest first; "" past the count.
    const char* Line(int index) const { return index >= 0 && index < m_count ? m_lines[index] : ""; }

private:
    char m_lines[kLines][kLineLength + 1] = {};
    int m_count = 0;
};
