#include "core/GLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "sys/SysFile.h"

namespace {

struct LogFile {
    FILE* file = nullptr;
    bool notYetRemoved = true;
};

LogFile g_raport;
LogFile g_warning;
// The music thread logs too (a sound read that fails): one lock keeps the lazy opening, the
// removal of the old file and each line whole.
std::mutex g_logLock;
bool g_holdWarnings = false;
std::vector<std::string> g_heldWarnings;
int g_droppedWarnings = 0;   // held beyond kLogHeldLines

void WriteLine(LogFile& log, const char* path, const char* line)
{
    std::lock_guard<std::mutex> hold(g_logLock);
    if (log.notYetRemoved) {
        sys::RemoveFile(path);
        log.notYetRemoved = false;
    }
    if (!log.file) {
        log.file = sys::OpenFile(path, "w+b");
        if (!log.file) return;   // dropped; the next line tries again
    }
    // CR LF like every text file the game writes, so logs read alike from both builds.
    std::fputs(line, log.file);
    std::fputs("\r\n", log.file);
    std::fflush(log.file);
}

} // namespace

void LogRaport(const char* format, ...)
{
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);   // an over-long line is cut, never overrun
    va_end(args);
    if (!gc || !gc->raportEnabled) return;
    WriteLine(g_raport, gc->raportPath, line);
}

void LogWarning(const char* format, ...)
{
    bool holding;
    {
        std::lock_guard<std::mutex> hold(g_logLock);
        holding = g_holdWarnings;
    }
    if (!holding && (!gc || !gc->warningEnabled)) return;
    char line[kLogLineSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (holding) {
        std::lock_guard<std::mutex> hold(g_logLock);
        if (static_cast<int>(g_heldWarnings.size()) < kLogHeldLines)
            g_heldWarnings.emplace_back(line);
        else
            ++g_droppedWarnings;
        return;
    }
    WriteLine(g_warning, gc->warningPath, line);
}

void LogHoldWarnings()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    g_holdWarnings = true;
    g_heldWarnings.clear();
    g_droppedWarnings = 0;
}

void LogBeginWarnings(const char* firstLine)
{
    std::vector<std::string> held;
    int dropped;
    {
        std::lock_guard<std::mutex> hold(g_logLock);
        g_holdWarnings = false;
        held.swap(g_heldWarnings);
        dropped = g_droppedWarnings;
        g_droppedWarnings = 0;
    }
    LogWarning("%s", firstLine);
    for (const std::string& line : held) LogWarning("%s", line.c_str());
    if (dropped > 0) LogWarning("%d more warnings of the start-up are not shown", dropped);
}

void LogCloseFiles()
{
    std::lock_guard<std::mutex> hold(g_logLock);
    for (LogFile* log : {&g_raport, &g_warning}) {
        if (log->file) std::fclose(log->file);
        log->file = nullptr;
        log->notYetRemoved = true;
    }
}
