#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/GLog.h"
#include "core/GSemaphore.h"

// The timed text lines shown on screen during a race and by the network screens. Each line has
// an id its author can remove it by, disappears a fixed time after it was added unless it is
// sticky, and the list keeps at most a maximum number of lines (0 or less: no limit).
class GMessageList {
public:
    using Clock = uint64_t (*)();   // milliseconds

    explicit GMessageList(int maxCount);
    ~GMessageList();
    GMessageList(const GMessageList&) = delete;
    GMessageList& operator=(const GMessageList&) = delete;

    // Removes the expired lines, then appends the text; returns the new line's id.
    int Add(const char* text, bool sticky);
    // The language's text of `message` formatted with the arguments (cut at 1999 characters),
    // as a line that is not sticky.
    int AddMessage(int message, ...);
    void Remove(int id);
    void RemoveExpired();
    void Clear();
    void SetMaxCount(int maxCount);
    void SetLastId(int id) { m_lastId = id; }   // the next line gets id + 1
    void SetLifetime(uint64_t ms) { m_lifetime = ms; }
    int Count();
    const char* GetText(int index) const;   // index below the count
    int GetId(int index) const;

    // The clock lines are timed by (the program's millisecond clock unless set).
    void SetClock(Clock clock);

private:
    struct Line {
        std::string text;
        uint64_t created = 0;
        bool sticky = false;
        int id = 0;
    };
    void RemoveExpiredLocked(uint64_t now);

    std::vector<Line> m_lines;   // oldest first
    int m_maxCount;
    int m_lastId = -1;
    uint64_t m_lifetime = 5000;
    Clock m_clock;
    GSemaphore m_lock;
};
