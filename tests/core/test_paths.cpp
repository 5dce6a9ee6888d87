/*
 * Follows a file path from the command line to the disk. Words of the command line define macros
 * and search folders, the macros expand into absolute folders, and a walk over those folders hands
 * each matching file to a visitor. Init and Build take the options they know out of the word array
 * in place, so the tests also check what is left in it. Expected folders go through
 * sys::NativePath, since separators differ between Windows and Linux. Tests that need real files
 * build a small tree in a fresh folder first.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GCommandLine.h"
#include "core/GDataFiles.h"
#include "core/GLog.h"
#include "core/GPathMacros.h"
#include "core/GSearchPaths.h"
#include "support/EngineTest.h"
#include "support/TestSupport.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

namespace fs = std::filesystem;

namespace {

using PathTest = testsupport::WarningLogTest;

// Words of a command line that outlive the macros' Init.
struct CommandLine {
    explicit CommandLine(const std::string& line) : text(line.begin(), line.end())
    {
        // The range copied from the string leaves out its terminator, so one is added before the
        // buffer is split as a C string.
        text.push_back('\0');
        SplitCommandLine(text.data(), words, &count);
    }
    std::vector<char> text;
    char* words[kCommandLineRoom] = {};
    // Goes into SplitCommandLine as the room in words and comes back as the number of words found.
    int count = kCommandLineRoom;
};

TEST_F(PathTest, MacrosFromTheFirstWordAndDefinitions)
{
    CommandLine line("D:\\GAMES\\K\\K.EXE -DEF DATA=D:\\DATA -DEF TEX=$(DATA)\\TEXT -DEF DATA=E:\\DATA "
                     "-DEF EMPTY= -DEF NOEQUALS -FAST");
    GPathMacros macros;
    macros.Init(&line.count, line.words);
    // Every "-DEF" is taken, the ignored ones too.
    ASSERT_EQ(line.count, 2);
    EXPECT_STREQ(line.words[0], "D:\\GAMES\\K\\K.EXE");
    EXPECT_STREQ(line.words[1], "-FAST");

    // $(start) is the folder of the first word and ends in a separator, so the text after it
    // follows directly.
    EXPECT_EQ(macros.Expand("$(start)obj/", 0), sys::NativePath("D:\\GAMES\\K\\obj/"));
    // A later definition replaces the value, and macros inside values expand too.
    EXPECT_EQ(macros.Expand("$(tex)/a;$(Data)", 0), sys::NativePath("E:\\DATA\\TEXT/a;E:\\DATA"));
    // A definition with an empty value does not count, so its macro stays in the text, and so does
    // a "$(" that is never closed.
    EXPECT_EQ(macros.Expand("$(EMPTY)x$(", 0), "$(EMPTY)x$(");
    EXPECT_NE(Warnings().find("NOEQUALS"), std::string::npos);
}

TEST_F(PathTest, SelfReferringMacrosExpandOnceAndStop)
{
    CommandLine line("X -DEF A=$(A)/X -DEF B=1$(C) -DEF C=2$(B)");
    GPathMacros macros;
    macros.Init(&line.count, line.words);
    EXPECT_EQ(macros.Expand("$(A)", 0), "$(A)/X");
    // $(B) gives 1$(C), and $(C) gives 2$(B). B is already being expanded there, so the second
    // $(B) stays as text and the result is 12$(B).
    EXPECT_EQ(macros.Expand("<$(B)>", 0), "<12$(B)>");
    EXPECT_EQ(macros.Expand("$(C)", 0), "21$(C)");
    EXPECT_NE(Warnings().find("$(A) refers to itself"), std::string::npos);
}

TEST_F(PathTest, MakeAbsolutePutsTheStartFolderInFront)
{
    // With no first word to take a folder from, the start folder falls back to the current one.
    CommandLine line("");
    GPathMacros macros;
    macros.Init(&line.count, line.words);
    // Folders come in the system's form, whichever separator they were written with.
    std::string start = sys::NativePath(sys::CurrentFolder() + "\\");
    EXPECT_EQ(macros.StartDir(), start);
    // The 1 asks for an absolute path; with 0, only the macros are expanded.
    EXPECT_EQ(macros.Expand("obj/", 1), start + "obj/");
    EXPECT_EQ(macros.Expand("obj\\", 1), start + sys::NativePath("obj\\"));
    // A drive letter makes a path absolute in both builds, so no start folder goes in front.
    EXPECT_EQ(macros.Expand("C:\\DATA\\OBJ\\", 1), sys::NativePath("C:\\DATA\\OBJ\\"));
#ifdef _WIN32
    // One separator is dropped from the start folder, since the path brings its own.
    EXPECT_EQ(macros.Expand("\\obj\\", 1), start.substr(0, start.size() - 1) + "\\obj\\");
#else
    // On Linux a folder from the root is one whether written with slashes or (doubled in
    // config.qv) backslashes: "dir", "Textures", "Objects" and "World" read alike.
    EXPECT_EQ(macros.Expand("\\games\\kz\\text\\", 1), "/games/kz/text/");
    EXPECT_EQ(macros.Expand("/games/kz/text/", 1), "/games/kz/text/");
#endif
    EXPECT_EQ(macros.Expand("", 1), start);
    // No words: no $(start) either; the text stays as it is.
    EXPECT_EQ(macros.Expand("$(start)/obj/", 0), "$(start)/obj/");
}

TEST_F(PathTest, DataFileBelowAnOverlongFolderHasNoPath)
{
    gc->config.SetString("Path", "dir", std::string(245, 'D').c_str());
    GDataFile fits(nullptr, "dir", "data\\r_hud.bmb", 1, 2, 3);
    // The folder and the name are joined with nothing between them, so "dir" has to end in its own
    // separator. Here 245 + 14 characters make 259; the next name has 18 and makes 263.
    EXPECT_EQ(std::string(fits.path), sys::NativePath(std::string(245, 'D') + "data\\r_hud.bmb"));   // 259: just fits
    GDataFile tooLong(nullptr, "dir", "data\\kz_splash.bmb", 1, 2, 3);
    // A path that does not fit is left empty rather than cut short, since a cut path could name
    // another file.
    EXPECT_STREQ(tooLong.path, "");
    EXPECT_NE(Warnings().find("longer than 259"), std::string::npos);
#ifndef _WIN32
    // An archive's path (and every message that names it) reads as Linux writes paths.
    gc->config.SetString("Path", "dir", "\\games\\kz\\");
    EXPECT_STREQ(GDataFile(nullptr, "dir", "data\\r_hud.bmb", 1, 2, 3).path, "/games/kz/data/r_hud.bmb");
#endif
}

TEST(ResolvePath, FindsFilesAndFoldersWithoutRegardToCase)
{
    fs::path root = testsupport::FreshDir("resolve");
    fs::create_directories(root / "myObjects" / "Sub");
    testsupport::WriteFile(root / "myObjects" / "Sub" / "File.G", "data");
    std::string base = root.string();

    FILE* f = sys::OpenFile((base + "\\MYOBJECTS\\SUB\\FILE.G").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    std::vector<sys::DirEntry> entries;
    ASSERT_TRUE(sys::ListDirectory((base + "\\MYOBJECTS\\").c_str(), entries));
    // "." and ".." are not listed, so Sub is the only entry.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Sub");
    EXPECT_TRUE(entries[0].isDirectory);
    // Checked before the comparison below, because two failed lookups would both give an empty
    // string and compare equal.
    EXPECT_FALSE(sys::FolderIdentity((base + "\\MYOBJECTS").c_str()).empty());
    EXPECT_EQ(sys::FolderIdentity((base + "\\MYOBJECTS").c_str()),
              sys::FolderIdentity((base + "/myObjects/Sub/..").c_str()));
    // A file has no folder identity, even though its path resolves.
    EXPECT_EQ(sys::FolderIdentity((base + "\\MYOBJECTS\\SUB\\FILE.G").c_str()), "");
    EXPECT_FALSE(sys::ListDirectory((base + "\\NOTHERE").c_str(), entries));

#ifndef _WIN32
    struct Case {
        std::string in, out;
    } cases[] = {
        {base + "\\MYOBJECTS\\SUB\\", base + "/myObjects/Sub/"},
        {base + "/myobjects/sub/file.g", base + "/myObjects/Sub/File.G"},
        {base + "\\MYOBJECTS\\NEW.TXT", base + "/myObjects/NEW.TXT"},   // a file still to be made
        {base + "\\MYOBJECTS\\..\\MYOBJECTS", base + "/myObjects/../myObjects"},
    };
    // Each part takes the spelling found on disk, while ".." is passed through and not folded
    // away.
    for (const Case& c : cases) EXPECT_EQ(sys::ResolvePath(c.in.c_str()), c.out) << c.in;
#endif
}

// Records what a walk hands over, relative to the walked folder and with '/' separators.
struct Recorder : GSearchVisitor {
    // With stopAfter at -1 the count of seen files never matches it, so the walk runs to its end.
    explicit Recorder(std::string root, int stopAfter = -1) : root(std::move(root)), stopAfter(stopAfter) {}
    // Checks that the path starts with the root before cutting the root off, and that name and
    // extension together give the entry's name, so the dot belongs to one of them. Returning 0
    // stops the walk: with stopAfter 2, the second file is recorded and then ends it.
    int Visit(const char* path, const char* name, const char* extension, const sys::DirEntry& entry) override
    {
        std::string p = path;
        EXPECT_EQ(p.compare(0, root.size(), root), 0) << p;
        p = p.substr(root.size());
        std::replace(p.begin(), p.end(), '\\', '/');
        seen.push_back(p);
        EXPECT_EQ(std::string(name) + extension, entry.name);
        return static_cast<int>(seen.size()) != stopAfter;
    }
    std::string root;
    int stopAfter;
    std::vector<std::string> seen;
};

TEST(SearchPathWalk, ExtensionSetsAndSkippedFolders)
{
    fs::path root = testsupport::FreshDir("walk");
    for (const char* f : {"a.g", "b.gz", "c.G", "d.tga", "noext", "sub/e.g", "temp/f.g", "TEMP2/g.g", ".svn/h.g"}) {
        fs::create_directories((root / f).parent_path());
        testsupport::WriteFile(root / f, "x");
    }
    GSearchPaths paths(nullptr);
    // Begin chooses the kind of file, and WalkDir then filters by that kind's extensions.
    paths.Begin(GSearchPaths::kObjects);
    Recorder all(root.string());
    EXPECT_EQ(paths.WalkDir(root.string(), all, 1), 0);
    // Extensions match in either case. "temp" and ".svn" are skipped, but TEMP2 is not, so a
    // skipped name has to match as a whole. The order ignores case too: "sub" comes before
    // "TEMP2".
    EXPECT_EQ(all.seen, (std::vector<std::string>{"/a.g", "/b.gz", "/c.G", "/sub/e.g", "/TEMP2/g.g"}));

    Recorder flat(root.string());
    paths.WalkDir(root.string(), flat, 0);
    EXPECT_EQ(flat.seen, (std::vector<std::string>{"/a.g", "/b.gz", "/c.G"}));

    Recorder stopping(root.string(), 2);
    // A walk ended by its visitor returns 1; one that runs through returns 0.
    EXPECT_EQ(paths.WalkDir(root.string(), stopping, 1), 1);
    EXPECT_EQ(stopping.seen.size(), 2u);

    paths.Begin(GSearchPaths::kTextures);
    Recorder textures(root.string());
    paths.WalkDir(root.string(), textures, 1);
    EXPECT_EQ(textures.seen, (std::vector<std::string>{"/d.tga"}));
}

TEST(SearchPathWalk, LinksBackIntoTheWalkAreNotFollowed)
{
    fs::path root = testsupport::FreshDir("loop");
    for (const char* f : {"t1.tga", "a/t2.TGA", "a/b/t3.jpeg", "x/t4.bmp", "y/t5.pcx"}) {
        fs::create_directories((root / f).parent_path());
        testsupport::WriteFile(root / f, "x");
    }
    try {
        // "up" leads back to the root and "self" to its own folder, so following either would
        // never end.
        fs::create_directory_symlink(root, root / "a" / "b" / "up");
        fs::create_directory_symlink(root / "a" / "b", root / "a" / "b" / "self");
        fs::create_directory_symlink(root / "y", root / "x" / "l1");   // x and y lead into each other
        fs::create_directory_symlink(root / "x", root / "y" / "l2");
    } catch (const fs::filesystem_error& e) {
        // Making folder links can be refused by the system or the file system, which says nothing
        // about the walk.
        GTEST_SKIP() << "no folder links here: " << e.what();
    }
    GSearchPaths paths(nullptr);
    paths.Begin(GSearchPaths::kTextures);
    Recorder seen(root.string());
    EXPECT_EQ(paths.WalkDir(root.string(), seen, 1), 0);
    // A link is refused only when it leads to a folder the walk is inside at that moment. From x,
    // l1 enters y, but l2 would return to x and is left out. Both t4.bmp and t5.pcx therefore
    // appear twice, once by each route.
    EXPECT_EQ(seen.seen, (std::vector<std::string>{"/a/b/t3.jpeg", "/a/t2.TGA", "/t1.tga", "/x/l1/t5.pcx",
                                                   "/x/t4.bmp", "/y/l2/t4.bmp", "/y/t5.pcx"}));
}

TEST_F(PathTest, BuildPutsLaterFolderOptionsFirstAndLeavesTheRestForTheMacros)
{
    CGameApp app;
    // Setting the key keeps the default folders out of the Textures list, unlike Objects and
    // World, whose keys are missing.
    gc->config.SetString("Path", "Textures", "");
    CommandLine line("K.EXE -OBJ A -TEXT T -obj B -WORLD W -DEF X=1 -FAST");
    app.searchPaths.Build(&line.count, line.words);
    // The lists hold the text as written, with $(start) not yet expanded. Options match in either
    // case, and B, given after A, is searched before it.
    EXPECT_EQ(app.searchPaths.List(GSearchPaths::kObjects), "B;A;obj/;$(start)/obj/");
    EXPECT_EQ(app.searchPaths.List(GSearchPaths::kWorld), "W;obj/;$(start)/obj/");
    EXPECT_EQ(app.searchPaths.List(GSearchPaths::kTextures), "T");
    ASSERT_EQ(line.count, 2);
    EXPECT_STREQ(line.words[1], "-FAST");
    EXPECT_EQ(app.pathMacros.Expand("$(X)", 0), "1");
    // Missing keys were written back with their defaults.
    char value[256];
    gc->config.GetString("Path", "World", value, sizeof value, "absent");
    EXPECT_STREQ(value, "obj/;$(start)/obj/");

    // Each entry expanded (the macros stay defined) and made absolute, with a separator at its end;
    // an empty entry is the start folder itself.
    gc->config.SetString("Path", "Objects", "one;;$(X)\\two\\;C:\\abs/");
    CommandLine again("K.EXE");
    // A second Build starts the lists anew, so A and B are gone, but X keeps its definition from
    // the first command line.
    app.searchPaths.Build(&again.count, again.words);
    std::string start = app.pathMacros.StartDir();
    std::vector<std::string> folders;
    std::string folder;
    // Begin sets the position to the first folder; Next then fills in one folder per call until it
    // returns false.
    app.searchPaths.Begin(GSearchPaths::kObjects);
    while (app.searchPaths.Next(folder)) folders.push_back(folder);
    EXPECT_EQ(folders, (std::vector<std::string>{start + sys::NativePath("one\\"), start,
                                                 start + sys::NativePath("1\\two\\"), sys::NativePath("C:\\abs/")}));
}

TEST_F(PathTest, WalkFindsUpperCasedFoldersAndSkipsMissingOnes)
{
    fs::path game = testsupport::FreshDir("game");
    for (const char* f : {"myObjects/truck.g", "obj/level.g", "obj/sub/deep.g"}) {
        fs::create_directories((game / f).parent_path());
        testsupport::WriteFile(game / f, "x");
    }
    // The folders given below are relative, so the game folder has to be current before Build
    // runs.
    testsupport::ScopedCurrentDir cwd(game);
    CGameApp app;
    CommandLine line("-OBJ MYOBJECTS -OBJ NOTHERE");
    app.searchPaths.Build(&line.count, line.words);
    // With an empty root the recorder keeps whole paths, which the loop at the end needs to open
    // the files.
    Recorder seen("");
    app.searchPaths.Walk(GSearchPaths::kObjects, seen, 1);
    // NOTHERE is passed over without ending the walk. The default list names obj/ both plainly and
    // through $(start), yet its files come only once.
    ASSERT_EQ(seen.seen.size(), 3u);
    // Only the tails are compared, since the front of each path depends on where the test folder
    // was made.
    auto ends = [](const std::string& s, const std::string& tail) {
        return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(ends(seen.seen[0], "/truck.g")) << seen.seen[0];
    EXPECT_TRUE(ends(seen.seen[1], "/level.g")) << seen.seen[1];
    EXPECT_TRUE(ends(seen.seen[2], "/sub/deep.g")) << seen.seen[2];
    // Every path the walk hands over opens.
    Recorder flat("");
    app.searchPaths.Walk(GSearchPaths::kObjects, flat, 0);
    // Without subfolders, deep.g drops out and truck.g and level.g remain.
    EXPECT_EQ(flat.seen.size(), 2u);
    for (const std::string& p : seen.seen) {
        FILE* f = sys::OpenFile(p.c_str(), "rb");
        EXPECT_NE(f, nullptr) << p;
        if (f) std::fclose(f);
    }
}

} // namespace
