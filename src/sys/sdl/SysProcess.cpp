#include "sys/SysProcess.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <dirent.h>
#include <link.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <SDL.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace sys {
namespace {

struct PreloadWalk {
    unsigned flags;
    long pageSize;
    long touched;
};

// (AddressSanitizer must not check these reads: they deliberately cross its red zones.)
// Reads one byte of every page so the kernel maps the program's segments in now rather than on
// first use in the middle of a race. Only the main program (the first object) is walked; pages
// are read, never written, so no protection has to change.
__attribute__((no_sanitize("address")))
int TouchProgramSegments(struct dl_phdr_info* info, size_t, void* data)
{
    auto* walk = static_cast<PreloadWalk*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD || ph.p_memsz == 0) continue;
        unsigned kind;
        if (ph.p_flags & PF_X) kind = 0x100;
        else if (ph.p_flags & PF_W) kind = 0x400;
        else if (ph.p_flags & PF_R) kind = 0x200;
        else kind = 0x1000;
        if (!(walk->flags & kind)) continue;
        uintptr_t start = info->dlpi_addr + ph.p_vaddr;
        uintptr_t end = start + ph.p_memsz;
        start &= ~static_cast<uintptr_t>(walk->pageSize - 1);
        for (uintptr_t p = start; p < end; p += static_cast<uintptr_t>(walk->pageSize)) {
            volatile const unsigned char* byte = reinterpret_cast<const unsigned char*>(p);
            (void)*byte;
            ++walk->touched;
        }
    }
    return 1;   // the first object is the program itself
}

} // namespace

long PreloadProgramImage(unsigned flags)
{
    PreloadWalk walk{flags, sysconf(_SC_PAGESIZE), 0};
    if (walk.pageSize <= 0) return -1;
    dl_iterate_phdr(TouchProgramSegments, &walk);
    return 0;
}

void SetQuietErrorMode() {}

int DesktopBitsPerPixel()
{
    // X and Wayland desktops are never palettised; ask SDL when its video is up.
    SDL_DisplayMode mode;
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &mode) == 0)
        return static_cast<int>(SDL_BITSPERPIXEL(mode.format));
    return 32;
}

void StartProgram(const char* commandLine)
{
    if (!commandLine || !*commandLine) return;
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", commandLine, static_cast<char*>(nullptr));
        _exit(127);
    }
}

void RaisePriority()
{
    // Lowering the nice value needs privileges; where it is refused the game runs as it is.
    (void)setpriority(PRIO_PROCESS, 0, -5);
}

void RaiseThreadPriority()
{
    // Linux gives each thread its own nice value; where lowering it is refused the thread runs
    // as it is.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), -10);
}

void ShowSystemCursor(bool show)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

// SDL keeps the screen saver off by itself while its video is up; nothing to remember.
bool DisableScreenSaver() { return false; }
void RestoreScreenSaver() {}

void EndPlatform()
{
    // Registered for exit as well, where it would run among the other handlers; a second call
    // does nothing.
    SDL_Quit();
}

void RunLeakCheck()
{
#if defined(__SANITIZE_ADDRESS__)
    // The GL driver's workers are joined when the display closes, but a joined thread stays
    // listed for a moment after its join: the checker stops every thread it finds, so it waits
    // until they are gone (or, should a library keep a thread for good, a few seconds at most).
    AwaitSingleThread(5000);
    __lsan_do_leak_check();
#endif
}

int ThreadCount()
{
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

std::string ProgramCommandLine()
{
    // As Windows gives it: the quoted program path, then the arguments separated by blanks
    // (quoted where they hold white space).
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string line = "\"" + std::string(exe, n > 0 ? static_cast<size_t>(n) : 0) + "\"";
    if (FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
        std::string all;
        char buf[4096];
        size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, got);
        std::fclose(f);
        size_t pos = all.find('\0');   // skip the program itself
        while (pos != std::string::npos && pos + 1 < all.size()) {
            size_t end = all.find('\0', pos + 1);
            std::string arg = all.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
            bool quote = arg.empty() || arg.find_first_of(" \t") != std::string::npos;
            line += quote ? " \"" + arg + "\"" : " " + arg;
            pos = end;
        }
    }
    return line;
}

} // namespace sys
