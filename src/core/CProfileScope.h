#pragma once
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#else
#include <chrono>
#endif

// The frame profiler: where the time of a race frame goes, in processor ticks, for 48 named
// sections. Totals run for the whole program; once per simulation step they go into a history
// ring that keeps about one second, from which the statistics screen shows ticks and calls per
// second. Main thread only.

constexpr int kProfileSections = 48;
constexpr int kProfileHistory = 500;

struct GProfilerData {
    uint64_t ticks[kProfileSections];
    uint64_t counts[kProfileSections];
    uint64_t lastTicks[kProfileSections];    // the totals at the end of the last drawn frame
    uint64_t lastCounts[kProfileSections];
    uint64_t historyTicks[kProfileHistory][kProfileSections];
    uint64_t historyCounts[kProfileHistory][kProfileSections];
    uint64_t historyTimes[kProfileHistory];  // milliseconds of the game clock
    int readIndex;                           // oldest entry kept
    int writeIndex;                          // newest entry
    float windowLength;                      // seconds between the oldest and the newest entry
    float windowReciprocal;                  // 1 / windowLength, 0 while the window is empty
};

extern GProfilerData gProfiler;

// The time-stamp counter where the processor has one, a monotonic nanosecond clock otherwise.
inline uint64_t ProfilerTicks()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Measures one stretch of code into a section: from construction to End (or to the end of the
// scope when End was not called).
class CProfileScope {
public:
    explicit CProfileScope(int section) : m_start(ProfilerTicks()), m_section(section) {}
    ~CProfileScope()
    {
        if (!m_ended) End();
    }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;

    // Adds the ticks since the start and one call to the section.
    void End();
    // The ticks End measured.
    uint64_t Ticks() const { return m_ended ? m_start : 0; }

private:
    uint64_t m_start;   // after End: the ticks measured
    int m_section;
    bool m_ended = false;
};

// Clears everything and starts the history at the current time; runs once at program start.
void ProfilerReset();
void ProfilerResetAt(uint64_t nowMs);
// Once per simulation step: stores the totals in the history and drops what is older than 1 s.
void ProfilerFrame();
void ProfilerFrameAt(uint64_t nowMs);
// Once per drawn frame: copies the totals for the last-frame view.
void ProfilerSnapshot();
// The section's name, "" for an index outside 0..47.
const char* ProfilerSectionName(int index);
