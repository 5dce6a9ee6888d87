#pragma once
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace testsupport {

// The name of a parameterised case in a test's name: the letters and digits of the case's own
// name ("track with two weathers" becomes "trackwithtwoweathers").
struct CaseName {
    template <class Info>
    std::string operator()(const Info& info) const
    {
        std::string name;
        for (const char* p = info.param.name; *p; ++p)
            if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
        return name;
    }
};

// The scratch folder of this run of the test program, which is also its current folder: made
// by the program's main (TestMain.cpp) under KESTRUNDO_TEST_TMP, or the system's temporary
// folder, with a name no other run takes. Removed when every test passed, kept when one failed.
inline std::filesystem::path& ScratchRoot()
{
    static std::filesystem::path root;
    return root;
}

// The folder of one test inside the run's scratch folder, "<suite>.<test>"; "none" for what a
// suite sets up before its first test.
inline std::filesystem::path TestFolder(const ::testing::TestInfo* info)
{
    std::filesystem::path base = ScratchRoot();
    if (base.empty()) base = std::filesystem::current_path();
    std::string unique = info ? std::string(info->test_suite_name()) + "." + info->name() : "none";
    for (char& c : unique)
        if (c == '/') c = '_';
    return base / unique;
}

// A fresh, empty folder for one test, inside the run's scratch folder.
inline std::filesystem::path FreshDir(const std::string& name)
{
    std::filesystem::path dir = TestFolder(::testing::UnitTest::GetInstance()->current_test_info()) / name;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Makes `dir` the current folder for the scope (the configuration store reads and saves there).
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::filesystem::path& dir) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~ScopedCurrentDir() { std::filesystem::current_path(m_old); }
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::filesystem::path m_old;
};

// Values with which the start-up runs to its end: one level, one truck, and the process priority
// left as it is. (The catalogues are empty without them, and the start-up stops there.)
template <class Config>
void SeedStartUp(Config& config)
{
    config.SetString2("level", "testtrack", "name", "Test track");
    config.SetString2("car", "testtruck", "name", "Test truck");
    config.SetInt("path", "highPriority", 0);
}

} // namespace testsupport
