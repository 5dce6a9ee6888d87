// Linked into the game program of the sanitizer build only (the test programs name their own
// suppressions). LeakSanitizer checks the program once its run has ended (sys::RunLeakCheck), and
// its report should hold only what is the game's to mend.
//
// The desktop-bus library that SDL's video loads keeps a block of its connection until the
// process ends, and SDL unloads the library when video shuts down: a block reported at exit could
// then come from a module the checker can no longer name, and no suppression would match it.
// Loaded here at start and never unloaded, the library stays nameable, and exactly its blocks are
// suppressed. Mesa's software driver keeps two blocks of its own to the end likewise; the platform
// layer keeps it loaded in this build (GLKeepDriverLoaded) so that its name can match.
#include <dlfcn.h>

#include "sys/SysProcess.h"

extern "C" const char* __asan_default_options() { return sys::kSanitizerOptions; }

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n"
           "leak:swrast_dri.so\n";
}

namespace {

// No handle is kept: the library stays for good, whoever closes it.
const bool g_desktopBusKept = dlopen("libdbus-1.so.3", RTLD_LAZY | RTLD_NODELETE) != nullptr;

} // namespace
