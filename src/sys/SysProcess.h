#pragma once
#include <cstdint>
#include <string>

// Process-wide services used by the program entry.
namespace sys {

// Makes the program's own pages resident (see the platform implementation for what is touched).
// flags: bits 0..4 drive kinds, 0x100 code, 0x200 read-only data, 0x400 writable data,
// 0x800 resources, 0x1000 headers and discardable parts. Returns a negative value on failure.
long PreloadProgramImage(unsigned flags);

// Critical-error boxes off for the whole run.
void SetQuietErrorMode();

// Colour planes times bits per pixel of the desktop.
int DesktopBitsPerPixel();

// Starts another program by its command line; an empty command line starts nothing.
void StartProgram(const char* commandLine);

// Raises the process priority for the run.
void RaisePriority();
// Raises the calling thread above the program's other threads (the music worker, which must
// refill its ring before the device plays past it).
void RaiseThreadPriority();

void ShowSystemCursor(bool show);

// Switches the desktop screen saver off for the run; returns whether it was on, so that the
// caller restores it with RestoreScreenSaver at the end.
bool DisableScreenSaver();
void RestoreScreenSaver();

// Ends the platform's services at the end of the run, before the program entry returns: on Linux
// SDL's subsystems, and with the display the GL driver and its worker threads. The process then
// ends with its main thread alone. Nothing of the platform is used afterwards.
void EndPlatform();

// The sanitizer build checks for leaks now, once, and not again at exit; a leak ends the process
// with status 1. Called after EndPlatform, when nothing else runs. Other builds do nothing.
void RunLeakCheck();

// The address sanitizer's options for every program of the sanitizer build: the game and the test
// programs each give them as their __asan_default_options.
//
// The sanitizer keeps its own record of the thread-local blocks that libraries loaded at run time
// get in each thread (the GL driver's, the sound library's), and guesses a block's bounds from the
// 16 bytes before it when the block starts 16 bytes past a page boundary, as an old C library
// laid them out. With ours those bytes are the allocator's own header: now and then a small block
// lands there (where depends on what was allocated before it), the guess is garbage, and the leak
// check's tracer crashes reading from near address 0 ("Tracer caught signal 11"). The blocks come
// from malloc and are the dynamic linker's allocations, which the leak checker counts as reachable
// and scans all the same: without the record nothing goes unseen.
constexpr const char* kSanitizerOptions = "intercept_tls_get_addr=0";

// The threads the process runs now, the calling one included; 0 where the system does not say.
int ThreadCount();

// True once the calling thread is the process's only one, waiting up to `maxMs` for threads that
// were told to end: a thread stays listed for a moment after whoever joined it has gone on (the GL
// driver's workers when the display closes).
bool AwaitSingleThread(int maxMs);

// The command line the process was started with, the program's path first (in double quotes when
// it was given so; always so on Linux, where the path is the program's real file).
std::string ProgramCommandLine();

} // namespace sys
