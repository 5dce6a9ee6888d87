#pragma once

// The report and warning logs. Each is a text file named in configuration section Path (an empty
// name writes nothing); a run removes the old file before its first line, so a log holds only
// the lines of its own run. Both may be written from any thread; each line arrives whole.
#if defined(__GNUC__)
#define KESTRUNDO_PRINTF(a, b) __attribute__((format(printf, a, b)))
#else
#define KESTRUNDO_PRINTF(a, b)
#endif

constexpr int kLogLineSize = 5000;

void LogRaport(const char* format, ...) KESTRUNDO_PRINTF(1, 2);
void LogWarning(const char* format, ...) KESTRUNDO_PRINTF(1, 2);

// The start-up reads the configuration before it knows where the logs go, and what that reading
// has to say (a line of a file it could not read) must not be lost: from LogHoldWarnings on,
// warnings are held (the first kLogHeldLines of them) until LogBeginWarnings begins the warning
// log: its first line, then the held warnings (or nothing, when the configuration turned it off).
constexpr int kLogHeldLines = 100;
void LogHoldWarnings();
void LogBeginWarnings(const char* firstLine);

// Closes both log files and re-arms the removal of the old file for the next first line.
void LogCloseFiles();
