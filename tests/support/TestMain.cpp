// The main of every test program: the run works in a scratch folder of its own, so that whatever
// the game writes beside itself (logs, "dat.dat", "db.gtx", the configuration) lands there and
// never in a checkout, and two runs, of one build or of two clones, never share a file. The folder
// is removed when every test passed and kept, with its path printed, when one failed; each passed
// test's own folder goes as soon as it ends.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "support/TestSupport.h"
#include "sys/SysProcess.h"

#if defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
// The test programs check for leaks at exit as the game does, with its options.
extern "C" const char* __asan_default_options() { return sys::kSanitizerOptions; }
#endif

namespace {

namespace fs = std::filesystem;

fs::path ScratchBase()
{
    if (const char* tmp = std::getenv("KESTRUNDO_TEST_TMP"); tmp && *tmp) return tmp;
    std::error_code ec;
    fs::path system = fs::temp_directory_path(ec);
    return ec ? fs::current_path() : system;
}

// "<program>-<random>", made with create_directory, which fails when the name is taken: two runs
// started at the same moment cannot end up in one folder.
bool MakeScratch(const fs::path& base, const std::string& program, fs::path* made)
{
    std::error_code ec;
    fs::create_directories(base, ec);
    std::random_device entropy;
    std::mt19937 pick(entropy());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(pick()));
        const fs::path dir = base / (program + "-" + suffix);
        if (fs::create_directory(dir, ec)) {
            *made = fs::absolute(dir, ec);
            return true;
        }
    }
    return false;
}

// Many tests write a whole data set (several megabytes) into their folder; kept to the program's
// end they came to gigabytes per program and filled the disk of a loaded machine. A test's folder
// goes as soon as the test has passed; a failed test's stays with the scratch folder.
class DropPassedTestFolders : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override
    {
        if (info.result()->Failed()) return;
        std::error_code ec;
        fs::remove_all(testsupport::TestFolder(&info), ec);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Results asked for in a folder are named after the program; shards of one program (ctest
    // runs a long program as several, each with a filter) would overwrite each other's, so each
    // writes under the name of its own test.
    const std::string output = GTEST_FLAG_GET(output);
    const char* shard = std::getenv("KESTRUNDO_TEST_SHARD");
    if (shard && *shard && output.rfind("xml:", 0) == 0 && (output.back() == '/' || output.back() == '\\'))
        GTEST_FLAG_SET(output, output + shard + ".xml");
    ::testing::InitGoogleTest(&argc, argv);

    const std::string program = fs::path(argc > 0 ? argv[0] : "tests").stem().string();
    fs::path scratch;
    if (!MakeScratch(ScratchBase(), program, &scratch)) {
        std::fprintf(stderr, "%s: cannot make a scratch folder under %s\n", program.c_str(), ScratchBase().string().c_str());
        return 1;
    }
    std::error_code ec;
    const fs::path home = fs::current_path(ec);
    testsupport::ScratchRoot() = scratch;
    fs::current_path(scratch, ec);
    if (ec) {
        std::fprintf(stderr, "%s: cannot work in %s: %s\n", program.c_str(), scratch.string().c_str(), ec.message().c_str());
        return 1;
    }

    ::testing::UnitTest::GetInstance()->listeners().Append(new DropPassedTestFolders);
    const int result = RUN_ALL_TESTS();

    fs::current_path(home, ec);
    if (result == 0) {
        fs::remove_all(scratch, ec);
        if (ec) std::fprintf(stderr, "%s: scratch folder %s not removed: %s\n", program.c_str(), scratch.string().c_str(), ec.message().c_str());
    } else {
        std::fprintf(stderr, "%s: scratch folder kept for a look: %s\n", program.c_str(), scratch.string().c_str());
    }
    return result;
}
