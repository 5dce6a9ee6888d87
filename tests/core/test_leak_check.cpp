// The sanitizer build's leak check runs to its end, in the game and in the test programs, when a
// library loaded at run time keeps a small thread-local block that the allocator placed 16 bytes
// past a page boundary. Where that happens depends on what was allocated before, so in a race it
// came now and then: the checker's tracer crashed and the program ended with status 1. The test
// puts the block there on purpose, in a child process of its own, and checks for leaks.
#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sanitizer/lsan_interface.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace {

// The child started the test program afresh, with a scratch folder of its own: it goes with it.
[[noreturn]] void Leave(int status)
{
    std::error_code ec;
    std::filesystem::remove_all(testsupport::ScratchRoot(), ec);
    _exit(status);
}

// Exits 0 once the check has ended; 2 when the library does not load, 3 when no block landed on
// the boundary (the case would then not be shown).
[[noreturn]] void CheckWithALoadedLibrarysBlockOnAPageBoundary()
{
    void* module = dlopen(KESTRUNDO_TLS_MODULE, RTLD_NOW);
    auto touch = module ? reinterpret_cast<long* (*)()>(dlsym(module, "kestrundo_touch_tls")) : nullptr;
    if (!touch) Leave(2);
    // Each new thread gets a block of its own at its first use of the library's variable, from
    // wherever the allocator's cache for that thread stands: threads come and go until one block
    // starts 16 bytes past a page boundary (about one in a hundred does), and that thread stays
    // while the checker runs.
    std::mutex lock;
    std::condition_variable changed;
    bool landed = false, done = false;
    std::thread holder;
    for (int attempt = 0; attempt < 20000 && !landed; ++attempt) {
        bool reported = false, onBoundary = false;
        std::thread t([&] {
            const bool here = reinterpret_cast<uintptr_t>(touch()) % 4096 == 16;
            std::unique_lock<std::mutex> guard(lock);
            onBoundary = here;
            reported = true;
            changed.notify_all();
            if (here) changed.wait(guard, [&] { return done; });
        });
        {
            std::unique_lock<std::mutex> guard(lock);
            changed.wait(guard, [&] { return reported; });
        }
        if (onBoundary) {
            holder = std::move(t);
            landed = true;
        } else {
            t.join();
        }
    }
    if (!landed) Leave(3);
    __lsan_do_recoverable_leak_check();
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    changed.notify_all();
    holder.join();
    Leave(0);
}

TEST(LeakCheck, RunsToItsEndWhenALoadedLibrarysThreadLocalBlockStartsPastAPageBoundary)
{
    // A child forked from this program would hold whatever locks its other threads held at the
    // fork (the dynamic linker's among them) and could wait for them for good: it starts afresh.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(CheckWithALoadedLibrarysBlockOnAPageBoundary(), ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace
#endif
