#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GNumText.h"
#include "support/EngineTest.h"
#include "support/RunToQuit.h"
#include "support/TestSupport.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"
#include "sys/SysMessageBox.h"
#include "sys/SysRegistry.h"

namespace fs = std::filesystem;

namespace {

// The header every configuration text file starts with.
const std::string kHeader =
    "#QV v1.0\r\n\r\n###################################################\r\n#\r\n# config file\r\n#\r\n"
    "###################################################\r\n";

// An engine object (for the logs) with the warning log in a fresh folder.
class ConfigTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        // A start-up that ends in an error explains it in a box; here it is recorded, never shown,
        // so no modal window can hold the run.
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r);
            return sys::kIdOk;
        });
    }
    void TearDown() override
    {
        sys::SetMessageBoxSink(nullptr);
        WarningLogTest::TearDown();
        sys::SetRegistryRoot(nullptr);
    }

    std::vector<sys::MessageBoxRequest> boxes;

    // Every value and section below a handle, in name order, as "path/key=text" lines.
    static std::string Dump(GConfigHandle h, const std::string& path = "", bool comments = true)
    {
        std::map<std::string, std::string> lines;
        h->values.ForEach([&](const std::string& name, const GConfigItem* item) {
            if (!comments && name.compare(0, 4, "____") == 0) return;
            lines[path + "/" + name] = static_cast<const GConfigValue*>(item)->text;
        });
        std::string out;
        for (auto& [k, v] : lines) out += k + "=" + v + "\n";
        std::map<std::string, const GConfigSection*> subs;
        h->subsections.ForEach(
            [&](const std::string& name, const GConfigItem* item) { subs[name] = static_cast<const GConfigSection*>(item); });
        for (auto& [name, s] : subs) out += "[" + path + "/" + name + "]\n" + Dump(const_cast<GConfigSection*>(s), path + "/" + name, comments);
        return out;
    }

};

// ---- the tree ----

TEST_F(ConfigTest, NamesIgnoreCaseAndOpeningCreatesTheSection)
{
    GConfig c;
    GConfigHandle display = c.Open("display");
    EXPECT_EQ(c.Open("DISPLAY"), display);
    EXPECT_EQ(c.Open("Display", "Sub"), c.OpenSubsection(display, "sUB"));
    EXPECT_EQ(c.OpenSubsection(nullptr, "x"), nullptr);
    EXPECT_EQ(c.Open(nullptr), c.Root());

    std::snprintf(c.value, sizeof c.value, "%s", "640");
    EXPECT_EQ(c.WriteValue(display, "width"), 1);
    std::memset(c.value, 0, sizeof c.value);
    EXPECT_EQ(c.ReadValue(c.Open("DiSpLaY"), "WIDTH"), 0);
    EXPECT_STREQ(c.value, "640");
    EXPECT_EQ(c.ReadValue(display, "height"), 1);
}

TEST_F(ConfigTest, SubsectionsCreateDeleteAndEnumerate)
{
    GConfig c;
    GConfigHandle level = c.Open("level");
    GConfigEnum e;
    const char* name = nullptr;
    c.BeginSubsections(&e, level);
    EXPECT_EQ(c.NextSubsection(&e, &name), 0);
    EXPECT_EQ(e.handle, nullptr);

    c.SetString2("level", "desert", "k", "1");
    EXPECT_EQ(c.CreateSubsection(level, "DESERT"), 1);   // exists: kept with its value
    EXPECT_EQ(c.GetInt2("level", "desert", "k", 0), 1);
    for (const char* n : {"snow", "mud", "forest"}) c.CreateSubsection(level, n);
    EXPECT_EQ(c.DeleteSubsection(level, "nothing"), 1);
    EXPECT_EQ(c.DeleteSubsection(level, "Mud"), 1);

    std::map<std::string, int> seen;
    c.BeginSubsections(&e, level);
    while (c.NextSubsection(&e, &name)) seen[name]++;
    EXPECT_EQ(seen, (std::map<std::string, int>{{"desert", 1}, {"forest", 1}, {"snow", 1}}));
    EXPECT_EQ(e.handle, nullptr);
    EXPECT_EQ(e.count, 0);
}

// ---- typed access ----

TEST_F(ConfigTest, MissingKeysGetTheirDefaultWrittenBack)
{
    GConfig c;
    EXPECT_EQ(c.GetInt("game", "laps", 5), 5);
    EXPECT_EQ(c.GetInt("game", "laps", 9), 5);   // found now
    EXPECT_FLOAT_EQ(c.GetFloat("game", "speed", 0.5f), 0.5f);
    EXPECT_EQ(c.ReadValue(c.Open("game"), "speed"), 0);
    EXPECT_STREQ(c.value, "0.500000");
    char buf[32];
    c.GetString("game", "name", buf, sizeof buf, "truck");
    EXPECT_STREQ(buf, "truck");
    EXPECT_STREQ(c.GetText3("a", "b", "c", "k", "deep"), "deep");
    EXPECT_FLOAT_EQ(c.GetFloat3("a", "b", "c", "f", 2.0f), 2.0f);
    char* dup = c.GetStringDupAt(c.Open("game"), "none", nullptr);
    EXPECT_STREQ(dup, "");
    delete[] dup;
    EXPECT_EQ(c.ReadValue(c.Open("game"), "none"), 0);

    // A null handle: the default, nothing stored anywhere.
    EXPECT_EQ(c.GetIntAt(nullptr, "x", 7), 7);
    EXPECT_EQ(c.SetFloatAt(nullptr, "x", 1.0f), 0);
}

TEST_F(ConfigTest, UnparsableTextsGiveTheDefaultAndStayAsTheyAre)
{
    GConfig c;
    struct Case {
        const char* text;
        int asInt;
        float asFloat;
    } cases[] = {
        {"abc", 3, 3.0f}, {"12abc", 12, 12.0f}, {"  -4", -4, -4.0f}, {"+8", 8, 8.0f}, {"2.75", 2, 2.75f},
        {"", 3, 3.0f},    {"99999999999", 3, 99999999999.0f},
    };
    for (const Case& k : cases) {
        c.SetString("t", "v", k.text);
        EXPECT_EQ(c.GetInt("t", "v", 3), k.asInt) << k.text;
        EXPECT_FLOAT_EQ(c.GetFloat("t", "v", 3.0f), k.asFloat) << k.text;
        c.ReadValue(c.Open("t"), "v");
        EXPECT_STREQ(c.value, k.text);
    }
}

TEST_F(ConfigTest, ReadOnlyStoreReturnsDefaultsWithoutWritingButSettersStillWrite)
{
    GConfig c;
    c.readOnly = 1;
    EXPECT_EQ(c.GetInt("s", "k", 4), 4);
    EXPECT_EQ(c.ReadValue(c.Open("s"), "k"), 1);
    EXPECT_EQ(c.SetInt("s", "k", 6), 1);
    EXPECT_EQ(c.GetInt("s", "k", 4), 6);
}

TEST_F(ConfigTest, RotatingBuffersServeEightTextsAndNeverOverrun)
{
    GConfig c;
    const char* first = c.GetText2("menu", "main", "Start", "Start");
    std::string firstText = first;
    for (int i = 0; i < 7; ++i) c.GetText2("menu", "main", std::to_string(i).c_str(), "x");
    EXPECT_EQ(std::string(first), firstText);   // still valid after seven more
    const char* ninth = c.GetText2("menu", "main", "Quit", "Quit");
    EXPECT_EQ(ninth, first);
    EXPECT_STREQ(first, "Quit");

    // Long texts are cut to the buffer, the caller's buffer to its size.
    std::string longText(1500, 'y');
    c.SetString2("menu", "main", "long", longText.c_str());
    EXPECT_EQ(std::string(c.GetText2("menu", "main", "long", "")), std::string(511, 'y'));
    char small[8];
    std::memset(small, '#', sizeof small);
    c.GetString2("menu", "main", "long", small, 5, "");
    EXPECT_STREQ(small, "yyyy");
    EXPECT_EQ(small[5], '#');
    char* dup = c.GetStringDup2("menu", "main", "long", "");
    EXPECT_EQ(std::strlen(dup), 511u);
    delete[] dup;

    // A text beyond the value limit is refused, not cut.
    std::string huge(GConfigBase::kValueSize, 'z');
    EXPECT_EQ(c.SetString("menu", "huge", huge.c_str()), 0);
    EXPECT_EQ(c.ReadValue(c.Open("menu"), "huge"), 1);
    EXPECT_NE(Warnings().find("huge"), std::string::npos);
}

TEST_F(ConfigTest, ColourTextsReadAsTheGameWritesThem)
{
    struct Case {
        const char* text;
        bool ok;
        int r, g, b;
    } cases[] = {
        {"0.5 0.5 1", true, 127, 127, 255},   // reals: fractions of 255
        {"1.0 0 0", true, 255, 0, 0},
        {"255 128 0", true, 255, 128, 0},
        {"300 -4 10", true, 255, 0, 10},
        {"001 001 000", true, 1, 1, 0},       // whole numbers are never scaled
        {"1 1 1", true, 1, 1, 1},
        {"010 020 030", true, 10, 20, 30},
        {"0.5 200 1", true, 0, 200, 1},
        {"12 13", false, 0, 0, 0},
        {"red", false, 0, 0, 0},
    };
    for (const Case& k : cases) {
        int rgb[3] = {-1, -1, -1};
        EXPECT_EQ(GConfigBase::ParseColorText(k.text, rgb), k.ok) << k.text;
        if (k.ok) {
            EXPECT_EQ(rgb[0], k.r) << k.text;
            EXPECT_EQ(rgb[1], k.g) << k.text;
            EXPECT_EQ(rgb[2], k.b) << k.text;
        }
    }
}

TEST_F(ConfigTest, ColoursRoundTripThroughTheStore)
{
    GConfig c;
    GColor24 def;
    def.Set(10, 20, 30);
    GColor24 got = c.GetColor("menu", "colorRed", def);
    EXPECT_EQ(got.r, 10);
    EXPECT_EQ(got.g, 20);
    EXPECT_EQ(got.b, 30);
    c.ReadValue(c.Open("menu"), "colorRed");
    EXPECT_STREQ(c.value, "010 020 030");

    // The colour (1, 1, 0) written as the game writes it reads back the same.
    GColor24 dim;
    dim.Set(1, 1, 0);
    c.GetColor("menu", "dim", dim);
    got = c.GetColorAt(c.Open("menu"), "dim", def);
    EXPECT_EQ(got.r, 1);
    EXPECT_EQ(got.g, 1);
    EXPECT_EQ(got.b, 0);

    c.SetString("menu", "bad", "1 2");
    got = c.GetColor("menu", "bad", def);
    EXPECT_EQ(got.r, 10);
    c.ReadValue(c.Open("menu"), "bad");
    EXPECT_STREQ(c.value, "1 2");
}

TEST(NumText, FloatsFormatWithTheDigitsOfPrintf)
{
    for (double v : {0.0, 0.5, -0.0000004, 1.0 / 3.0, 2.5e-7, 123456.7890125, 1e10, -7.0, 3.4028234663852886e38}) {
        char expected[400], got[400];
        std::snprintf(expected, sizeof expected, "%f", v);
        FormatFloat(v, got, sizeof got);
        EXPECT_STREQ(got, expected);
    }
    char small[5];
    FormatFloat(0.5, small, sizeof small);
    EXPECT_STREQ(small, "0.50");
}

TEST_F(ConfigTest, RewritingAValueDropsItsCommentAndMovesItToTheEnd)
{
    auto dir = testsupport::FreshDir("qv");
    auto path = dir / "one.qv";
    testsupport::WriteFile(path, kHeader + "\"a\"=\"1\" #first\r\n\"b\"=\"2\"\r\n");
    GConfig c;
    ASSERT_EQ(c.LoadTextFile(path.string().c_str(), -1), 1);
    c.SetInt(nullptr, "A", 3);
    ASSERT_EQ(c.SaveTextFile(path.string().c_str(), 0, -1), 1);
    EXPECT_EQ(testsupport::ReadFile(path), kHeader + "\"b\"=\"2\"\r\n\"a\"=\"3\"\r\n");
}

// ---- text files ----

TEST_F(ConfigTest, FolderOfFilesComesBackAsItWasRead)
{
    auto dir = testsupport::FreshDir("qv");
    // Two files that share a section, both with a comment on the same line before their first
    // header, escapes in names and texts, and comments after values.
    const std::string a = kHeader +
                          "# first file\r\n"
                          "\"volume\"=\"7\"\r\n"
                          "\r\n\r\n[display]\r\n\r\n"
                          "\"width\"=\"800\"" + std::string(47, ' ') + " #pixels\r\n"
                          "#loose comment\r\n"
                          "\"a\\tb\"=\"x\\\\y \\\"q\\\"\"\r\n"
                          "\r\n\r\n[display\\modes]\r\n\r\n"
                          "\"m1\"=\"640 480\"\r\n";
    const std::string b = kHeader +
                          "# second file\r\n"
                          "\"music\"=\"on\"\r\n"
                          "\r\n\r\n[car]\r\n\r\n"
                          "\"name\"=\"Hauler\"\r\n"
                          "\r\n\r\n[display]\r\n\r\n"
                          "\"height\"=\"600\"\r\n";
    testsupport::WriteFile(dir / "b.qv", b);   // made first: the listing still reads a.qv first
    testsupport::WriteFile(dir / "a.qv", a);
    testsupport::WriteFile(dir / "notes.txt", "not configuration");

    GConfig c;
    ASSERT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 1);
    ASSERT_EQ(c.Sources().size(), 2u);
    EXPECT_EQ(c.Sources()[0].path, "\\a.qv");
    char buf[64];
    c.GetString("display", "a\tb", buf, sizeof buf, "");
    EXPECT_STREQ(buf, "x\\y \"q\"");

    ASSERT_EQ(c.Save(), 1);
    EXPECT_EQ(testsupport::ReadFile(dir / "a.qv"), a);
    EXPECT_EQ(testsupport::ReadFile(dir / "b.qv"), b);
    EXPECT_FALSE(fs::exists(dir / "config.qv"));

    // Values from no file: a new key of a section goes to the file that held its header last, a
    // new section to config.qv; both come back on the next load.
    c.SetInt("display", "depth", 32);
    c.SetString2("sound", "device", "name", "null");
    ASSERT_EQ(c.Save(), 1);
    EXPECT_EQ(testsupport::ReadFile(dir / "a.qv"), a);
    EXPECT_EQ(testsupport::ReadFile(dir / "b.qv"), b + "\"depth\"=\"32\"\r\n");
    EXPECT_EQ(testsupport::ReadFile(dir / "config.qv"), kHeader + "\r\n\r\n[sound\\device]\r\n\r\n\"name\"=\"null\"\r\n");

    GConfig again;
    ASSERT_EQ(again.OpenDirectory(dir.string().c_str(), 0), 1);
    EXPECT_EQ(Dump(again.Root()), Dump(c.Root()));
    ASSERT_EQ(again.Save(), 1);
    EXPECT_EQ(testsupport::ReadFile(dir / "a.qv"), a);
    EXPECT_EQ(testsupport::ReadFile(dir / "b.qv"), b + "\"depth\"=\"32\"\r\n");
    // The one line whose reading is not what it shows (a tab in its name) is named at each read.
    const std::string w = Warnings();
    const std::string named = "a.qv, line 16: the backslash before 't' makes a tab";
    auto count = [&w](const std::string& what) {
        int n = 0;
        for (std::size_t at = w.find(what); at != std::string::npos; at = w.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(named), 2) << w;
    EXPECT_EQ(count("Configuration file"), 2) << w;
}

TEST_F(ConfigTest, ReloadReadsTheFilesAgainWithoutWarnings)
{
    auto dir = testsupport::FreshDir("qv");
    testsupport::WriteFile(dir / "game.qv", kHeader + "\"laps\"=\"3\"\n");
    GConfig c;
    ASSERT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 1);
    c.SetInt(nullptr, "laps", 9);
    EXPECT_EQ(c.Reload(), 1);
    EXPECT_EQ(c.GetInt(nullptr, "laps", 0), 3);
    EXPECT_EQ(c.Sources().size(), 1u);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(ConfigTest, LineFormsAndTheirOddities)
{
    auto dir = testsupport::FreshDir("qv");
    auto path = dir / "one.qv";
    testsupport::WriteFile(path, "#QV v1.0 extra\n"
                                 "width=800\n"
                                 "   \"spaced\"   =   \"v\"   ##hash\n"
                                 "\"alone\"\n"
                                 "\"bare\" 800\n"
                                 "[a\\\\b\\]trailing\n"
                                 "\"k\"=\"in a\\b\"\n");
    GConfig c;
    ASSERT_EQ(c.LoadTextFile(path.string().c_str(), -1), 1);
    EXPECT_EQ(Dump(c.Root()), "/____0=QV v1.0 extra\n/____1=width=800\n/____4=800\n/spaced=v\n"
                              "[/a]\n[/a/b]\n/a/b/k=in a\b\n");
    ASSERT_EQ(c.SaveTextFile(path.string().c_str(), 0, -1), 1);
    EXPECT_EQ(testsupport::ReadFile(path), kHeader +
                                               "#QV v1.0 extra\r\n"
                                               "#width=800\r\n"
                                               "\"spaced\"=\"v\"" + std::string(48, ' ') + " ##hash\r\n"
                                               "#800\r\n"
                                               "\r\n\r\n[a\\b]\r\n\r\n"
                                               "\"k\"=\"in a\\b\"\n");   // kept with its own line end
}

TEST_F(ConfigTest, BadTextFilesAreReportedAndTheRestStaysUsable)
{
    auto dir = testsupport::FreshDir("qv");
    testsupport::WriteFile(dir / "a_good.qv", kHeader + "\"keep\"=\"1\"\r\n");
    testsupport::WriteFile(dir / "b_noheader.qv", "\"lost\"=\"1\"\r\n");
    std::string garbage;
    for (int i = 0; i < 3000; ++i) garbage += static_cast<char>((i * 7919) & 0xFF);
    testsupport::WriteFile(dir / "c_garbage.qv", garbage);
    const std::string lines = "\"open\"=\"never closed\r\n"
                              "\"long\"=\"" + std::string(12000, 'x') + "\"#tail\r\n"
                              "\"big\"=\"" + std::string(1200, 'y') + "\"\r\n"
                              "\"zero\"=\"a" + std::string(1, '\0') + "b\"\r\n"
                              "\"after\"=\"2\"\r\n";
    testsupport::WriteFile(dir / "d_lines.qv", kHeader + lines);
    GConfig c;
    ASSERT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 1);
    EXPECT_EQ(c.GetInt(nullptr, "keep", 0), 1);
    EXPECT_EQ(c.GetInt(nullptr, "after", 0), 2);
    for (const char* key : {"lost", "long", "zero"}) EXPECT_EQ(c.ReadValue(c.Root(), key), 1) << key;
    // A refused line whose key was read whole holds that key: no value, and no default written.
    for (const char* key : {"open", "big"}) EXPECT_EQ(c.ReadValue(c.Root(), key), GConfig::kUnreadLine) << key;
    // No piece of the over-long line became a value or a comment: it is kept whole, as it stood.
    c.Root()->values.ForEach([](const std::string& name, const GConfigItem* item) {
        const auto* v = static_cast<const GConfigValue*>(item);
        if (v->unread) return;
        EXPECT_EQ(v->text.find("tail"), std::string::npos) << name;
        EXPECT_EQ(v->text.find("xxxx"), std::string::npos) << name;
    });
    ASSERT_EQ(c.Sources().size(), 2u);   // the rejected files are not sources
    std::string w = Warnings();
    // Each refused line is named by its file and number, with why.
    for (const char* what : {"b_noheader.qv", "c_garbage.qv", "d_lines.qv, line 8: unterminated quote",
                             "d_lines.qv, line 9: line too long", "d_lines.qv, line 10: text too long",
                             "d_lines.qv, line 11: binary data"})
        EXPECT_NE(w.find(what), std::string::npos) << what << "\n" << w;

    EXPECT_EQ(c.GetInt(nullptr, "big", 7), 7);
    EXPECT_EQ(c.ReadValue(c.Root(), "big"), GConfig::kUnreadLine);

    // The rejected files are not touched by a save, and the refused lines stay in their file as
    // they stood, each in its place, for the user to mend; a value the game sets for a refused
    // line's key comes right after that line.
    c.SetInt(nullptr, "open", 5);
    ASSERT_EQ(c.Save(), 1);
    EXPECT_EQ(testsupport::ReadFile(dir / "c_garbage.qv"), garbage);
    std::string expected = kHeader + lines;
    expected.insert(expected.find("\r\n", kHeader.size()) + 2, "\"open\"=\"5\"\r\n");
    EXPECT_EQ(testsupport::ReadFile(dir / "d_lines.qv"), expected);
}

// A value line whose reading changed what the user wrote (a single backslash before a character
// that is no escape is dropped, one before b, n, r or t makes a control character) gives the value
// the README says and is named in the warning log; every save writes it back byte for byte, its
// own line end too, until the game gives its key a text of its own. Its text written back as read
// is none: the line stays.
TEST_F(ConfigTest, ALineWhoseReadingChangedWhatWasWrittenIsKeptAsWritten)
{
    auto dir = testsupport::FreshDir("qv");
    const std::string dropped = "\"dir\"=\"D:\\games/play/\"";
    const std::string control = "\"Trace\"=\"C:\\temp\\x.txt\"   #mine";
    const std::string overridden = "\"World\"=\"C:\\Games\\x/\"";
    const std::string unended = "\"n\\ame\"=\"v\"";
    const std::string body = "\r\n\r\n[Path]\r\n\r\n" + dropped + "\n" + control + "\r\n" + overridden + "\r\n" +
                             "\"World\"=\"w/\"\r\n" + unended;
    testsupport::WriteFile(dir / "config.qv", kHeader + body);
    GConfig c;
    ASSERT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 1);
    EXPECT_STREQ(c.GetText2("Path", nullptr, "dir", ""), "D:games/play/");
    EXPECT_STREQ(c.GetText2("Path", nullptr, "Trace", ""), "C:\temp" "x.txt");
    EXPECT_STREQ(c.GetText2("Path", nullptr, "World", ""), "w/");   // the later line of the key
    EXPECT_STREQ(c.GetText2("Path", nullptr, "name", ""), "v");
    std::string w = Warnings();
    for (const std::string& named :
         {"config.qv, line 12: the backslash before 'g' is dropped (a backslash is written \\\\ or as /), so the "
          "line reads as \"dir\"=\"D:games/play/\"; the line stays in the file as it stands: " + dropped,
          "config.qv, line 13: the backslash before 't' makes a tab (a backslash is written \\\\ or as /), so the "
          "line reads as \"Trace\"=\"C:?empx.txt\"; the line stays in the file as it stands: " + control,
          std::string("config.qv, line 14: the backslash before 'G' is dropped"),
          std::string("config.qv, line 16: the backslash before 'a' is dropped")})
        EXPECT_NE(w.find(named), std::string::npos) << named << "\n" << w;

    // Saved, and saved again after the game wrote back what it read: the same bytes; the last
    // line, which had no line end, gets one.
    for (int save = 0; save < 2; ++save) {
        ASSERT_EQ(c.Save(), 1);
        EXPECT_EQ(testsupport::ReadFile(dir / "config.qv"), kHeader + body + "\r\n") << save;
        c.SetString("Path", "dir", "D:games/play/");
        c.SetString("Path", "Trace", c.GetText2("Path", nullptr, "Trace", ""));
    }
    // The value a kept line gives goes to the other forms as read.
    const std::string binary = (dir / "config.bin").string();
    ASSERT_EQ(c.SaveBinary(binary.c_str()), 1);
    GConfig fromBinary;
    ASSERT_EQ(fromBinary.LoadBinary(binary.c_str()), 1);
    EXPECT_STREQ(fromBinary.GetText2("Path", nullptr, "dir", ""), "D:games/play/");
    EXPECT_STREQ(fromBinary.GetText2("Path", nullptr, "World", ""), "w/");

    // The game's own text replaces the line and is written as the game writes it.
    c.SetString("Path", "dir", "E:/play/");
    ASSERT_EQ(c.Save(), 1);
    std::string expected = kHeader + body + "\r\n";
    expected.erase(expected.find(dropped), dropped.size() + 1);
    expected += "\"dir\"=\"E:/play/\"\r\n";
    EXPECT_EQ(testsupport::ReadFile(dir / "config.qv"), expected);

    // Every read names the kept lines again.
    ClearWarnings();
    ASSERT_EQ(c.Reload(), 1);
    w = Warnings();
    EXPECT_EQ(w.find("D:\\games"), std::string::npos) << w;
    EXPECT_NE(w.find("config.qv, line 12: the backslash before 't' makes a tab"), std::string::npos) << w;
}

// A Windows path written as a Windows user writes it, single backslashes and one before the
// closing quote, cannot be read: the start-up reads the configuration before it knows where the
// warning log goes, and the warning must still reach that log, naming the file, the line and why;
// the game's own save keeps the line. Written as the README says (doubled backslashes or
// slashes), the path is read.
TEST_F(ConfigTest, StartUpNamesARefusedPathLineInTheWarningLogAndKeepsIt)
{
    auto dir = testsupport::FreshDir("game");
    testsupport::ScopedCurrentDir cwd(dir);
    const std::string refused = "\"dir\"=\"Z:\\games\\play\\\"";
    testsupport::WriteFile(dir / "config.qv", kHeader + "\r\n\r\n[Path]\r\n\r\n\"Warning\"=\"warning.txt\"\r\n"
                                                        "\"highPriority\"=\"0\"\r\n" + refused + "\r\n");
    {
        CGameApp app;
        char line[] = "";
        ASSERT_EQ(testsupport::MainThatQuits(app, line), 0);   // no levels: it stops there
    }
    gc->config.Close();
    LogCloseFiles();
    const std::string warnings = testsupport::ReadFile(dir / "warning.txt");
    EXPECT_EQ(warnings.compare(0, 9, "WARNING\r\n"), 0) << warnings;
    EXPECT_NE(warnings.find("config.qv, line 14: unterminated quote (the backslash before the last quote escapes "
                            "it: write a backslash as \\\\ or use /); the line is not read and stays in the file "
                            "as it stands: " + refused + "\r\n"),
              std::string::npos)
        << warnings;
    // The save keeps the line, and writes no "dir" of its own beside it that would shadow its mend.
    const std::string saved = testsupport::ReadFile(dir / "config.qv");
    EXPECT_NE(saved.find("\r\n" + refused + "\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"dir\"=\"\""), std::string::npos) << saved;

    for (const char* mended : {"Z:\\\\games\\\\play\\\\", "Z:/games/play/"}) {
        SCOPED_TRACE(mended);
        std::string text = saved;
        text.replace(text.find(refused), refused.size(), std::string("\"dir\"=\"") + mended + "\"");
        testsupport::WriteFile(dir / "config.qv", text);
        {
            CGameApp app;
            char line[] = "";
            ASSERT_EQ(testsupport::MainThatQuits(app, line), 0);   // no levels: it stops there
            EXPECT_STREQ(gc->config.GetText2("Path", nullptr, "dir", ""),
                         mended[2] == '/' ? "Z:/games/play/" : "Z:\\games\\play\\");
        }
        gc->config.Close();
        LogCloseFiles();
        EXPECT_EQ(testsupport::ReadFile(dir / "warning.txt").find("config.qv, line"), std::string::npos);
    }
}

// Path lines written as a Windows user writes them, a single backslash before an ordinary
// character, read with that backslash dropped; each start names every such line in the warning log,
// and the game's save writes them back as they stood, bytes and line ends, so the next start names
// them again, until the user mends them.
TEST_F(ConfigTest, StartUpNamesPathLinesWithADroppedBackslashOnEveryStartAndKeepsThem)
{
    auto dir = testsupport::FreshDir("game");
    testsupport::ScopedCurrentDir cwd(dir);
    struct Kept {
        const char* key;
        std::string line;   // with its own line end
        const char* read;
    };
    const Kept kept[] = {{"dir", "\"dir\"=\"D:\\games/play/\"\n", "D:games/play/"},
                         {"World", "\"World\"=\"C:\\Games\\x/\"\r\n", "C:Gamesx/"},
                         {"Raport", "\"Raport\"=\"logs\\game.txt\"\r\n", "logsgame.txt"}};
    std::string file = kHeader + "\r\n\r\n[Path]\r\n\r\n\"Warning\"=\"warning.txt\"\r\n\"highPriority\"=\"0\"\r\n";
    for (const Kept& k : kept) file += k.line;
    testsupport::WriteFile(dir / "config.qv", file);
    std::string firstSave;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        {
            CGameApp app;
            char line[] = "";
            testsupport::MainThatQuits(app, line);
            for (const Kept& k : kept) EXPECT_STREQ(gc->config.GetText2("Path", nullptr, k.key, ""), k.read) << k.key;
        }
        gc->config.Close();
        LogCloseFiles();
        const std::string warnings = testsupport::ReadFile(dir / "warning.txt");
        const std::string saved = testsupport::ReadFile(dir / "config.qv");
        int lineNumber = 14;
        for (const Kept& k : kept) {
            const std::string asWritten = k.line.substr(0, k.line.find_first_of("\r\n"));
            EXPECT_NE(warnings.find("config.qv, line " + std::to_string(lineNumber++) + ": the backslash before"),
                      std::string::npos)
                << warnings;
            EXPECT_NE(warnings.find("stays in the file as it stands: " + asWritten + "\r\n"), std::string::npos)
                << warnings;
        }
        // The game's own lines (the defaults it writes) come after the user's, which stand as written.
        EXPECT_EQ(saved.compare(0, file.size(), file), 0) << saved;
        if (start == 1) firstSave = saved;
        else EXPECT_EQ(saved, firstSave);
    }
}

TEST_F(ConfigTest, AFolderWithoutFilesReadsNothing)
{
    auto dir = testsupport::FreshDir("empty");
    GConfig c;
    EXPECT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 0);
    EXPECT_TRUE(c.Sources().empty());
    EXPECT_EQ(c.StorageMode(), GConfig::kFolder);
}

TEST_F(ConfigTest, AFailedSaveLeavesTheOldFileWhole)
{
    auto dir = testsupport::FreshDir("qv");
    auto path = dir / "config.qv";
    const std::string old = kHeader + "\"k\"=\"old\"\r\n";
    testsupport::WriteFile(path, old);
    GConfig c;
    ASSERT_EQ(c.OpenDirectory(dir.string().c_str(), 0), 1);
    c.SetString(nullptr, "k", "new");
    fs::create_directory(dir / "config.qv.tmp");   // the temporary file cannot be made
    EXPECT_EQ(c.Save(), 0);
    EXPECT_EQ(testsupport::ReadFile(path), old);
    fs::remove(dir / "config.qv.tmp");
    EXPECT_EQ(c.Save(), 1);
    EXPECT_EQ(testsupport::ReadFile(path), kHeader + "\"k\"=\"new\"\r\n");
    EXPECT_FALSE(fs::exists(dir / "config.qv.tmp"));
}

TEST_F(ConfigTest, CloseSavesOnceAndEmptiesTheTree)
{
    auto dir = testsupport::FreshDir("qv");
    auto path = dir / "x.qv";
    GConfig c;
    c.SetInt("s", "k", 1);
    c.Close();   // no storage: nothing saved
    EXPECT_EQ(c.ReadValue(c.Open("s"), "k"), 1);
    c.SetInt("s", "k", 2);
    c.SetStorage(GConfig::kTextFile, path.string().c_str());
    c.Close();
    EXPECT_EQ(c.StorageMode(), GConfig::kNone);
    EXPECT_EQ(testsupport::ReadFile(path), kHeader + "\r\n\r\n[s]\r\n\r\n\"k\"=\"2\"\r\n");
}

// ---- binary file ----

TEST_F(ConfigTest, BinaryFormRoundTripsATreeAndRejectsDamage)
{
    auto dir = testsupport::FreshDir("bin");
    auto path = (dir / "config.bin").string();
    GConfig c;
    c.SetString("display", "width", "800");
    c.SetFloat2("car", "Hauler", "mass", 1200.0f);
    c.SetString2("car", "Hauler", "note", "with \"quotes\" and \\");
    c.CreateSubsection(c.Open("empty"), "inner");
    c.SetStorage(GConfig::kBinary, path.c_str());
    ASSERT_EQ(c.Save(), 1);

    std::string bytes = testsupport::ReadFile(path);
    ASSERT_GE(bytes.size(), 16u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("GConfig\0", 8));
    EXPECT_EQ(bytes.substr(12, 4), std::string("\x64\0\0\0", 4));

    GConfig back;
    ASSERT_EQ(back.LoadBinary(path.c_str()), 1);
    EXPECT_EQ(Dump(back.Root()), Dump(c.Root()));

    // Every cut of the file fails cleanly and keeps what came before it.
    for (std::size_t cut : {std::size_t(3), std::size_t(16), std::size_t(20), bytes.size() / 2, bytes.size() - 1}) {
        testsupport::WriteFile(path, bytes.substr(0, cut));
        GConfig part;
        EXPECT_EQ(part.LoadBinary(path.c_str()), 0) << cut;
        part.SetInt("still", "usable", 1);
        EXPECT_EQ(part.GetInt("still", "usable", 0), 1);
    }
    // A length beyond the file.
    std::string bad = bytes;
    bad[20] = '\x7f';
    testsupport::WriteFile(path, bad);
    GConfig damaged;
    EXPECT_EQ(damaged.LoadBinary(path.c_str()), 0);
    std::string w = Warnings();
    EXPECT_NE(w.find("not a binary configuration"), std::string::npos) << w;
    EXPECT_NE(w.find("damaged"), std::string::npos) << w;
}

// ---- registry ----

#ifdef _WIN32
const char* TestRegistryRoot(const fs::path&)
{
    return "Software\\KestrundoTests\\Config";
}
#else
std::string g_registryFolder;
const char* TestRegistryRoot(const fs::path& dir)
{
    g_registryFolder = dir.string();
    return g_registryFolder.c_str();
}
#endif

TEST_F(ConfigTest, RegistryFormRoundTripsATree)
{
    sys::SetRegistryRoot(TestRegistryRoot(testsupport::FreshDir("registry")));
    sys::RegistryDeleteTestRoot();

    GConfig missing;
    EXPECT_EQ(missing.OpenRegistry("Vellora", "quillon"), 0);

    GConfig c;
    c.SetString("display", "width", "800");
    c.SetString2("car", "Hauler", "mass", "1200.000000");
    c.SetString2("car", "Hauler", "say", "quote \" backslash \\ tab \t end");
    c.SetString(nullptr, "top", "level");
    ASSERT_EQ(c.SaveRegistry(0, "Vellora\\quillon"), 1);

    GConfig back;
    ASSERT_EQ(back.OpenRegistry("Vellora", "quillon"), 1);
    EXPECT_EQ(back.StorageMode(), GConfig::kRegistry);
    EXPECT_EQ(Dump(back.Root()), Dump(c.Root()));

    // A value too long to read back is skipped with a warning; the others still arrive.
    sys::RegistryKey* key = sys::RegistryOpenSoftware(false, false);
    ASSERT_NE(key, nullptr);
    sys::RegistryKey* vellora = sys::RegistryOpenKey(key, "vellora");
    sys::RegistryKey* quillon = sys::RegistryOpenKey(vellora, "QUILLON");
    ASSERT_NE(quillon, nullptr);
    std::string longText(1500, 'L');
    sys::RegistrySetString(quillon, "aaa", "first");
    sys::RegistrySetString(quillon, "long", longText.c_str());
    sys::RegistrySetString(quillon, std::string(300, 'n').c_str(), "long name");
    sys::RegistrySetString(quillon, "zzz", "last");
    sys::RegistryCloseKey(quillon);
    sys::RegistryCloseKey(vellora);
    sys::RegistryCloseKey(key);
    ASSERT_EQ(back.Reload(), 1);
    EXPECT_EQ(back.GetInt2("display", nullptr, "width", 0), 800);
    EXPECT_STREQ(back.GetText2(nullptr, nullptr, "aaa", ""), "first");
    EXPECT_STREQ(back.GetText2(nullptr, nullptr, "zzz", ""), "last");
    EXPECT_EQ(back.ReadValue(back.Root(), "long"), 1);
    EXPECT_NE(Warnings().find("skipped"), std::string::npos);
    sys::RegistryDeleteTestRoot();
}

#ifndef _WIN32
// The Linux stand-in for the registry keeps its file in the same text form: its kept lines (one
// that cannot be read, one whose reading dropped a backslash) are named once a run (though every
// open of a key reads the file again), and the store's rewrite keeps them as they stood.
TEST_F(ConfigTest, TheRegistryFileNamesItsKeptLinesOnceAndKeepsThem)
{
    const auto dir = testsupport::FreshDir("registry");
    sys::SetRegistryRoot(TestRegistryRoot(dir));
    const std::string refused = "\"dir\"=\"Z:\\games\\play\\\"\r\n";
    const std::string changed = "\"World\"=\"C:\\Games\\x/\"\n";
    testsupport::WriteFile(dir / "registry.qv", kHeader + "\r\n[Software\\Vellora\\quillon\\Path]\r\n"
                                                          "\"Raport\"=\"r.txt\"\r\n" + refused + changed);
    GConfig c;
    ASSERT_EQ(c.OpenRegistry("Vellora", "quillon"), 1);
    EXPECT_STREQ(c.GetText2("Path", nullptr, "Raport", ""), "r.txt");
    EXPECT_STREQ(c.GetText2("Path", nullptr, "World", ""), "C:Gamesx/");
    c.SetString("Path", "Trace", "t.txt");
    ASSERT_EQ(c.Save(), 1);
    ASSERT_EQ(c.Reload(), 1);
    EXPECT_STREQ(c.GetText2("Path", nullptr, "Trace", ""), "t.txt");
    EXPECT_STREQ(c.GetText2("Path", nullptr, "World", ""), "C:Gamesx/");

    const std::string file = testsupport::ReadFile(dir / "registry.qv");
    for (const std::string& kept : {refused, changed})
        EXPECT_NE(file.find("\r\n" + kept), std::string::npos) << file;
    const std::string w = Warnings();
    for (const char* why : {"11: unterminated quote", "12: the backslash before 'G' is dropped"}) {
        const std::string named = (dir / "registry.qv").string() + ", line " + why;
        const size_t at = w.find(named);
        EXPECT_NE(at, std::string::npos) << w;
        EXPECT_EQ(w.find(named, at + named.size()), std::string::npos) << w;
    }
    sys::RegistryDeleteTestRoot();
}
#endif

// Every storage form saved while the file layer stops (as a killed game would) at each of the
// save's file operations in turn, and on a full disk: the next load finds all the old values or
// all the new ones, never a mix, and a failed save says so. The folder form keeps its values in
// two files, which must not come from two different saves.
TEST_F(ConfigTest, EveryStoreSurvivesAStopAtEachFileOperationAndAFullDisk)
{
    auto dir = testsupport::FreshDir("stores");
    sys::SetRegistryRoot(TestRegistryRoot(dir / "registry"));
    struct Store {
        const char* what;
        std::function<int(GConfig&)> load;
        std::function<int(GConfig&)> save;
    };
    const std::string text = (dir / "text.qv").string(), binary = (dir / "binary.qvb").string();
    const std::string folder = (dir / "folder").string();
    const Store stores[] = {
        {"text file", [&](GConfig& c) { return c.LoadTextFile(text.c_str(), -1); },
         [&](GConfig& c) { return c.SaveTextFile(text.c_str(), 0, -1); }},
        {"binary file", [&](GConfig& c) { return c.LoadBinary(binary.c_str()); },
         [&](GConfig& c) { return c.SaveBinary(binary.c_str()); }},
        {"folder", [&](GConfig& c) { return c.OpenDirectory(folder.c_str(), 0); }, [](GConfig& c) { return c.Save(); }},
#ifndef _WIN32   // the Windows registry is no file of ours
        {"registry", [](GConfig& c) { return c.OpenRegistry("Vellora", "quillon"); },
         [](GConfig& c) { return c.SaveRegistry(0, "Vellora\\quillon"); }},
#endif
    };
    // The values of a fresh load: "old old", "new new", or a mix that must never appear.
    auto loaded = [](const Store& store) {
        GConfig c;
        store.load(c);
        c.SetStorage(GConfig::kNone, nullptr);   // nothing saved when it goes
        return std::string(c.GetText2("display", nullptr, "width", "none")) + " " +
               c.GetText2("sound", nullptr, "device", "none");
    };
    auto writeOld = [&](const Store& store) {
        fs::create_directories(folder);
        testsupport::WriteFile(fs::path(folder) / "a.qv", kHeader + "\r\n\r\n[display]\r\n\r\n\"width\"=\"old\"\r\n");
        testsupport::WriteFile(fs::path(folder) / "b.qv", kHeader + "\r\n\r\n[sound]\r\n\r\n\"device\"=\"old\"\r\n");
        GConfig c;
        ASSERT_EQ(c.OpenDirectory(folder.c_str(), 0), 1);
        if (std::string(store.what) != "folder") {
            ASSERT_EQ(store.save(c), 1) << store.what;
        }
        ASSERT_EQ(loaded(store), "old old") << store.what;
    };
    // Loads the old values, sets new ones and saves them under the fault; the operations reached.
    auto saveNew = [&](const Store& store, sys::FileFault fault, int at, int* result) {
        GConfig c;
        store.load(c);
        c.SetString("display", "width", "new");
        c.SetString("sound", "device", "new");
        sys::SetFileFault(fault, at);
        *result = store.save(c);
        const int reached = sys::FileOperationCount();
        sys::SetFileFault(sys::kFileFaultNone, 0);
        c.SetStorage(GConfig::kNone, nullptr);   // a killed game saves nothing more
        return reached;
    };
    for (const Store& store : stores) {
        int at = 0, result = 0;
        for (;; ++at) {
            writeOld(store);
            const bool stopped = saveNew(store, sys::kFileStop, at, &result) > at;
            const std::string values = loaded(store);
            EXPECT_TRUE(values == "old old" || values == "new new") << store.what << " stopped at " << at << ": " << values;
            if (!stopped) {
                EXPECT_EQ(result, 1) << store.what;
                EXPECT_EQ(values, "new new") << store.what;
                break;
            }
        }
        EXPECT_GE(at, 4) << store.what;   // at least open, write, flush and sync, close, rename

        writeOld(store);
        ClearWarnings();
        saveNew(store, sys::kFileFullDisk, 0, &result);
        EXPECT_EQ(result, 0) << store.what;
        EXPECT_NE(Warnings(), "") << store.what;
        EXPECT_EQ(loaded(store), "old old") << store.what;
    }
    sys::RegistryDeleteTestRoot();
}

// A folder store of two files: the display width in a.qv, the sound device in b.qv, both "old".
void WriteTwoOldFiles(const fs::path& dir)
{
    fs::remove_all(dir);
    fs::create_directories(dir);
    testsupport::WriteFile(dir / "a.qv", kHeader + "\r\n\r\n[display]\r\n\r\n\"width\"=\"old\"\r\n");
    testsupport::WriteFile(dir / "b.qv", kHeader + "\r\n\r\n[sound]\r\n\r\n\"device\"=\"old\"\r\n");
}

// The two values of that store as a fresh load finds them ("none" for a missing one).
std::string LoadedPair(const fs::path& dir)
{
    GConfig c;
    c.OpenDirectory(dir.string().c_str(), 0);
    c.SetStorage(GConfig::kNone, nullptr);   // nothing saved when it goes
    return std::string(c.GetText2("display", nullptr, "width", "none")) + " " + c.GetText2("sound", nullptr, "device", "none");
}

// Gives both values of that store the text.
void SetPair(GConfig& c, const char* text)
{
    c.SetString("display", "width", text);
    c.SetString("sound", "device", text);
}

// Saves the store while the file layer has the fault; true when the save reached it.
bool SaveUnderFault(GConfig& c, sys::FileFault fault, int at, int* result)
{
    sys::SetFileFault(fault, at);
    *result = c.Save();
    const bool reached = sys::FileOperationCount() > at;
    sys::SetFileFault(sys::kFileFaultNone, 0);
    return reached;
}

// A folder save in which one file operation fails (a rename refused while another program holds
// the file open, a write the disk refuses) is reported as failed, and the next load finds all the
// old values or all the new ones: the two files never come from two different saves.
TEST_F(ConfigTest, AFolderSaveWithOneFailedOperationNeverMixesTwoSaves)
{
    auto dir = testsupport::FreshDir("failonce");
    const std::string folder = dir.string();
    for (int at = 0;; ++at) {
        WriteTwoOldFiles(dir);
        GConfig c;
        ASSERT_EQ(c.OpenDirectory(folder.c_str(), 0), 1);
        SetPair(c, "new");
        int result = 0;
        const bool failed = SaveUnderFault(c, sys::kFileFailOnce, at, &result);
        c.SetStorage(GConfig::kNone, nullptr);
        const std::string values = LoadedPair(dir);
        if (!failed) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(values, "new new");
            EXPECT_GE(at, 6);   // two files written and renamed, the list written and removed
            break;
        }
        EXPECT_TRUE(values == "old old" || values == "new new") << "operation " << at << " failed: " << values;
        if (result == 1) {
            EXPECT_EQ(values, "new new") << "operation " << at << " failed unreported";
        }
    }
}

// Two folder saves in one run, the first of which had one file operation refused (a rename while
// another program holds the file open leaves its list and temporaries behind), the second stopped
// at each of its file operations in turn or given a full disk: a fresh load finds the values of
// one save whole (or the old ones), never a mix and never a temporary the second save cut short.
TEST_F(ConfigTest, ASecondFolderSaveAfterARefusedOneNeverMixesTheTwo)
{
    auto dir = testsupport::FreshDir("twosaves");
    struct Outcome {
        bool firstFailed = false;
        bool listLeft = false;        // the first save left its list for a later reader
        bool secondReached = false;   // the second save reached its fault
        int result = 0;               // the second save's
    };
    // The two saves of one run on fresh old files: the first with operation `refused` refused,
    // the second (only after a failed first) under the fault.
    auto twoSaves = [&](int refused, sys::FileFault fault, int at) {
        WriteTwoOldFiles(dir);
        Outcome o;
        GConfig c;
        c.OpenDirectory(dir.string().c_str(), 0);
        SetPair(c, "one");
        o.firstFailed = SaveUnderFault(c, sys::kFileFailOnce, refused, &o.result);
        o.listLeft = fs::exists(dir / "config.commit");
        SetPair(c, "two");
        ClearWarnings();
        if (o.firstFailed) o.secondReached = SaveUnderFault(c, fault, at, &o.result);
        c.SetStorage(GConfig::kNone, nullptr);   // a killed game saves nothing more
        return o;
    };
    // A first save that failed before its list was written left the old files alone; what
    // follows it is an ordinary save, tried above.
    int refused = 0, leftLists = 0;
    for (;; ++refused) {
        const Outcome first = twoSaves(refused, sys::kFileFaultNone, 0);
        if (!first.firstFailed) break;
        if (!first.listLeft) continue;
        ++leftLists;
        for (int stop = 0;; ++stop) {
            const Outcome o = twoSaves(refused, sys::kFileStop, stop);
            const std::string values = LoadedPair(dir);
            const std::string where = "operation " + std::to_string(refused) + " refused, stopped at " + std::to_string(stop);
            EXPECT_TRUE(values == "old old" || values == "one one" || values == "two two") << where << ": " << values;
            if (!o.secondReached) {
                EXPECT_EQ(o.result, 1) << where;
                EXPECT_EQ(values, "two two") << where;
                break;
            }
        }
        // The same first save, then a second one on a full disk: it fails, says so, and the
        // values of one save stay whole.
        const Outcome o = twoSaves(refused, sys::kFileFullDisk, 0);
        EXPECT_EQ(o.result, 0) << "operation " << refused << " refused";
        EXPECT_NE(Warnings(), "") << "operation " << refused << " refused";
        const std::string values = LoadedPair(dir);
        EXPECT_TRUE(values == "one one" || values == "old old") << "operation " << refused << " refused: " << values;
    }
    EXPECT_GE(refused, 6);     // two files written and renamed, the list written and removed
    EXPECT_GE(leftLists, 2);   // a refused rename of either file
}

// A list of a save cut short that names a temporary which is not whole (cut by another program
// or a damaged disk): the load puts none of the listed temporaries in place, keeps the files as
// they were, says so, and removes the list and its temporaries.
TEST_F(ConfigTest, ALoadPutsNoListedTemporaryInPlaceUnlessEveryOneIsWhole)
{
    auto dir = testsupport::FreshDir("partial");
    const std::string folder = dir.string();
    // A save stopped once its list is written, before the first rename.
    bool listed = false;
    for (int stop = 0; stop < 100 && !listed; ++stop) {
        WriteTwoOldFiles(dir);
        GConfig c;
        ASSERT_EQ(c.OpenDirectory(folder.c_str(), 0), 1);
        SetPair(c, "new");
        int result = 0;
        SaveUnderFault(c, sys::kFileStop, stop, &result);
        c.SetStorage(GConfig::kNone, nullptr);
        listed = fs::exists(dir / "config.commit") && fs::exists(dir / "a.qv.tmp") && fs::exists(dir / "b.qv.tmp");
    }
    ASSERT_TRUE(listed);
    const std::string whole = testsupport::ReadFile(dir / "b.qv.tmp");
    testsupport::WriteFile(dir / "b.qv.tmp", whole.substr(0, whole.size() / 2));

    ClearWarnings();
    EXPECT_EQ(LoadedPair(dir), "old old");
    EXPECT_NE(Warnings().find("b.qv is not whole"), std::string::npos) << Warnings();
    for (const char* left : {"config.commit", "a.qv.tmp", "b.qv.tmp"}) EXPECT_FALSE(fs::exists(dir / left)) << left;
}

// ---- folder listings ----

TEST(SysDir, ListingsAreSortedAndLinksBackUpAreNotFollowed)
{
    auto dir = testsupport::FreshDir("list");
    for (const char* name : {"b.qv", "A.qv", "c.txt", "a_2.QV"}) testsupport::WriteFile(dir / name, "x");
    fs::create_directory(dir / "Sub");
    std::error_code ec;
    fs::create_directory_symlink(dir, dir / "Sub" / "loop", ec);
    const bool haveLink = !ec;

    std::vector<sys::DirEntry> entries;
    ASSERT_TRUE(sys::ListDirectory(dir.string().c_str(), entries));
    std::string names;
    for (auto& e : entries) names += e.name + (e.isDirectory ? "/ " : " ");
    EXPECT_EQ(names, "A.qv a_2.QV b.qv c.txt Sub/ ");

    if (haveLink) {
        ASSERT_TRUE(sys::ListDirectory((dir / "Sub").string().c_str(), entries));
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].name, "loop");
        EXPECT_FALSE(entries[0].isDirectory);
    }
    EXPECT_FALSE(sys::ListDirectory((dir / "missing").string().c_str(), entries));
    EXPECT_TRUE(entries.empty());
}

// ---- the start-up ----

TEST_F(ConfigTest, StartUpReadsTheFolderAndWritesTheLogPathsBack)
{
    auto dir = testsupport::FreshDir("game");
    testsupport::ScopedCurrentDir cwd(dir);
    testsupport::WriteFile(dir / "paths.qv", kHeader + "\r\n\r\n[Path]\r\n\r\n\"Raport\"=\"raport.txt\"\r\n"
                                                       "\"highPriority\"=\"0\"\r\n");
    testsupport::WriteFile(dir / "catalogue.qv", kHeader + "\r\n\r\n[level\\dunes]\r\n\r\n\"name\"=\"Dunes\"\r\n"
                                                           "\r\n\r\n[car\\hauler]\r\n\r\n\"name\"=\"Hauler\"\r\n");
    {
        CGameApp app;
        char line[] = "";
        // No picture archives in the folder: the start-up stops there, after reading the settings.
        ASSERT_EQ(testsupport::MainThatQuits(app, line), 0);
        EXPECT_EQ(gc->config.StorageMode(), GConfig::kFolder);
        EXPECT_EQ(gc->raportEnabled, 1);
        EXPECT_EQ(gc->warningEnabled, 0);
    }
    gc->config.Close();
    LogCloseFiles();
    std::string raport = testsupport::ReadFile(dir / "raport.txt");
    EXPECT_EQ(raport.compare(0, 8, "RAPORT\r\n"), 0) << raport;
    EXPECT_NE(raport.find("\r\nCCar= "), std::string::npos);
    EXPECT_EQ(testsupport::ReadFile(dir / "paths.qv"),
              kHeader + "\r\n\r\n[Path]\r\n\r\n\"Raport\"=\"raport.txt\"\r\n\"highPriority\"=\"0\"\r\n"
                        "\"Command Line\"=\"\"\r\n\"dir\"=\"\"\r\n"
                        "\"Objects\"=\"obj/;$(start)/obj/\"\r\n\"Textures\"=\"text/;$(start)/text/\"\r\n"
                        "\"Trace\"=\"\"\r\n\"Warning\"=\"\"\r\n\"World\"=\"obj/;$(start)/obj/\"\r\n");
}

TEST_F(ConfigTest, StartUpWithoutFilesTakesTheRegistryAndSavesIntoTheFolder)
{
    sys::SetRegistryRoot(TestRegistryRoot(testsupport::FreshDir("registry")));
    sys::RegistryDeleteTestRoot();
    {
        GConfig seed;
        seed.SetString("Path", "Trace", "from-registry");
        testsupport::SeedStartUp(seed);
        ASSERT_EQ(seed.SaveRegistry(0, "Vellora\\quillon"), 1);
    }
    auto dir = testsupport::FreshDir("game");
    testsupport::ScopedCurrentDir cwd(dir);
    {
        CGameApp app;
        char line[] = "";
        ASSERT_EQ(testsupport::MainThatQuits(app, line), 0);   // no archives: it stops there
        EXPECT_STREQ(gc->tracePath, "from-registry");
    }
    gc->config.Close();
    std::string saved = testsupport::ReadFile(dir / "config.qv");
    EXPECT_NE(saved.find("\"Trace\"=\"from-registry\""), std::string::npos) << saved;

    // "-reg" keeps the registry as the storage.
    GConfig& c = gc->config;
    {
        CGameApp app;
        char line[] = "-FAST \"-REG\"";
        ASSERT_EQ(testsupport::MainThatQuits(app, line), 0);
        EXPECT_EQ(c.StorageMode(), GConfig::kRegistry);
    }
    c.Close();
    sys::RegistryDeleteTestRoot();
}

} // namespace
