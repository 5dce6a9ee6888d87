/* A library preloaded into a program under test (LD_PRELOAD) that holds one call back in one of
 * its processes, as a loaded machine holds it back, and leaves a mark that it did. Built with
 * HOLD_DLOPEN it holds the loading of a library whose name holds HOLD_LIBRARY; with
 * HOLD_XOPENDISPLAY, the connection to the X server. Only the call it was built for is
 * interposed, so every other call of the program goes on as ever.
 *
 * The environment says where and how:
 *   HOLD_PROCESS  words, parted by spaces, that the process's command line holds, each somewhere
 *   HOLD_MARK     a file made at the hold's start
 *   HOLD_HOW      "asleep" (no CPU time) or "busy" (the CPU kept busy)
 *   HOLD_SECONDS  how long: of the clock asleep, of the thread's own CPU time busy, so that a
 *                 busy hold uses that much CPU time however loaded the machine is
 * Without HOLD_PROCESS and HOLD_MARK nothing is held. Only the first such call of a process is. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double thread_seconds(void)
{
    struct timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return (double)now.tv_sec + (double)now.tv_nsec / 1e9;
}

/* The hold, where this process is the one named and this is its first call held. */
static void hold(void)
{
    static int held;
    const char* process = getenv("HOLD_PROCESS");
    const char* mark = getenv("HOLD_MARK");
    if (held || !process || !mark) return;
    char line[4096];
    int file = open("/proc/self/cmdline", O_RDONLY);
    ssize_t size = file < 0 ? 0 : read(file, line, sizeof line - 1);
    if (file >= 0) close(file);
    for (ssize_t i = 0; i < size; i++)
        if (line[i] == '\0') line[i] = ' ';
    line[size > 0 ? size : 0] = '\0';
    char words[256];
    snprintf(words, sizeof words, "%s", process);
    char* rest = words;
    for (char* word; (word = strtok_r(rest, " ", &rest));)
        if (!strstr(line, word)) return;
    held = 1;
    FILE* out = fopen(mark, "a");
    if (out) fclose(out);
    const char* how = getenv("HOLD_HOW");
    const char* seconds_text = getenv("HOLD_SECONDS");
    int seconds = seconds_text ? atoi(seconds_text) : 0;
    if (how && strcmp(how, "busy") == 0) {
        const double end = thread_seconds() + seconds;
        volatile unsigned spin = 0;
        while (thread_seconds() < end) spin++;
    } else {
        sleep((unsigned)seconds);
    }
}

#ifdef HOLD_DLOPEN
void* dlopen(const char* name, int flags)
{
    void* (*real)(const char*, int) = (void* (*)(const char*, int))dlsym(RTLD_NEXT, "dlopen");
    const char* library = getenv("HOLD_LIBRARY");
    if (name && library && strstr(name, library)) hold();
    return real(name, flags);
}
#endif

#ifdef HOLD_XOPENDISPLAY
void* XOpenDisplay(const char* name)
{
    void* (*real)(const char*) = (void* (*)(const char*))dlsym(RTLD_NEXT, "XOpenDisplay");
    hold();
    return real(name);
}
#endif
