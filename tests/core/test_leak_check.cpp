// The sanitizer build's leak check runs to its end, in the game and in the test programs, when a
// library loaded at run time keeps a small thread-local block that the allocator placed 16 bytes
// past a page boundary. Where that happens depends on what was allocated before, so in a race it
// came now and then: the checker's tracer crashed and the program ended with status 1. The test
// puts the block there on purpose, in a child process, and checks for leaks.
#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

namespace {

// Exits 0 once the check has ended; 2 when the library does not load, 3 when its block did not
// land on the boundary (the case would then not be shown).
[[noreturn]] void CheckWithALoadedLibrarysBlockOnAPageBoundary()
{
    void* module = dlopen(KESTRUNDO_TLS_MODULE, RTLD_NOW);
    auto touch = module ? reinterpret_cast<long* (*)()>(dlsym(module, "kestrundo_touch_tls")) : nullptr;
    if (!touch) _exit(2);
    // The allocator hands out blocks of one size one after another: fill its run of blocks the
    // size of the library's (8 bytes and the allocator's header of 16, in slots of 32) until the
    // next starts 16 bytes past a page boundary.
    static void* kept[1 << 16];
    for (void*& block : kept) {
        block = std::malloc(sizeof(long));
        if ((reinterpret_cast<uintptr_t>(block) + 32) % 4096 == 16) break;
    }
    if (reinterpret_cast<uintptr_t>(touch()) % 4096 != 16) _exit(3);
    __lsan_do_recoverable_leak_check();
    _exit(0);
}

TEST(LeakCheck, RunsToItsEndWhenALoadedLibrarysThreadLocalBlockStartsPastAPageBoundary)
{
    EXPECT_EXIT(CheckWithALoadedLibrarysBlockOnAPageBoundary(), ::testing::ExitedWithCode(0), "");
}

} // namespace
#endif
