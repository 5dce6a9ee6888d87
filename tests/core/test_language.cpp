/*
 * Checks how GLanguage loads, serves and exports the program's message texts. On the fixture the
 * data makes a round: LngImage builds a language file in clear, Scrambled encodes it,
 * LoadLanguages reads it from a fresh folder, and WriteLng writes one that is walked by hand or
 * loaded into a second GLanguage. Other tests take the texts from the configuration through
 * LoadFromConfig. A text that the chosen source lacks comes from the built-in English table.
 */
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLanguage.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "support/EngineTest.h"
#include "support/TestSupport.h"

namespace {

std::string U32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (8 * i));
    return s;
}

uint32_t ReadU32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    // The high byte comes first and is shifted up as the lower ones follow. The cast matters:
    // where char is signed, a byte of 0x80 or more would otherwise widen to a negative number and
    // set all the bits above it.
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// A language file image in clear: header fields as given, then the pairs.
std::string LngImage(const std::vector<std::pair<std::string, std::string>>& pairs, const char* name = "Testish")
{
    std::string body;
    for (auto& [ids, text] : pairs) body += ids + '\0' + text + '\0';
    // Three 4-byte numbers and a 40-byte name make the 52 bytes of header, which the length counts
    // too: one pair of IDS_INFO and K takes 9 + 2 = 11 bytes and gives 63. A name longer than 40
    // characters would make the unsigned subtraction wrap to a huge size.
    std::string header = U32(0) + U32(static_cast<uint32_t>(52 + body.size())) +
                         U32(static_cast<uint32_t>(pairs.size())) + std::string(name) +
                         std::string(40 - std::string(name).size(), '\0');
    return header + body;
}

std::string Scrambled(std::string image)
{
    GLanguage::Scramble(reinterpret_cast<unsigned char*>(image.data()), image.size());
    return image;
}

// An application whose language folder is a fresh one.
class LanguageTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        app = new GApp;
        dir = testsupport::FreshDir("lang");
        folder = dir / "Language";
        std::filesystem::create_directories(folder);
        std::snprintf(app->dataFiles.languageFolder, sizeof app->dataFiles.languageFolder, "%s",
                      (folder.string() + "/").c_str());
    }
    void TearDown() override
    {
        delete app;
        WarningLogTest::TearDown();
    }
    GApp* app = nullptr;
    std::filesystem::path dir, folder;
};

// Every message number gives the same text in both stores.
void ExpectSameTexts(const GLanguage& a, const GLanguage& b)
{
    // Goes by the numbers in the table and not by the row index: number 13 has no text and number
    // 35 has one, so the two part ways.
    for (int i = 0; i < kLanguageRowCount; ++i) {
        int n = kLanguageTable[i].number;
        EXPECT_STREQ(a.GetString(n), b.GetString(n)) << n;
    }
}

TEST(LanguageTable, BuiltInTextsServeEveryNumberAndEmptyForOthers)
{
    GLanguage language;
    EXPECT_STREQ(language.Name(), "English");
    EXPECT_STREQ(language.GetString(0), "DirectDraw initialization error.");
    EXPECT_STREQ(language.GetString(5),
                 "Memory allocation error. You do not have enough memory to run the program.");
    EXPECT_STREQ(language.GetString(35), "Client %s initialized");
    EXPECT_STREQ(language.GetString(13), "");
    EXPECT_STREQ(language.GetString(-1), "");
    EXPECT_EQ(kLanguageRowCount, 35);
    EXPECT_STREQ(GetLangString(12), "Unknown error.");   // without an engine object too
}

TEST(LanguageTable, ScrambleIsTheSeededGeneratorsLowBytes)
{
    // The first outputs of the generator seeded with 0x3A, low bytes: files written by any build
    // must read in every other.
    unsigned char bytes[8] = {};
    // Zeros come out as the generator's low bytes themselves: its first outputs from this seed are
    // 228, 8535 and 8784, in hexadecimal 0xE4, 0x2157 and 0x2250.
    GLanguage::Scramble(bytes, sizeof bytes);
    const unsigned char expected[8] = {0xE4, 0x57, 0x50, 0x5D, 0x7C, 0xBB, 0xD7, 0xE7};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
    // The second pass gives the zeros back, so the stream must start from the seed again at each
    // call.
    GLanguage::Scramble(bytes, sizeof bytes);
    for (unsigned char b : bytes) EXPECT_EQ(b, 0);

    // The game's own generator goes on as if no file had been scrambled.
    SeedRandom(1234);
    int first = Random();
    int second = Random();
    SeedRandom(1234);
    EXPECT_EQ(Random(), first);
    GLanguage::Scramble(bytes, sizeof bytes);
    EXPECT_EQ(Random(), second);
}

TEST_F(LanguageTest, LoadedTextsWinAndMissingPairsFallBackToEnglish)
{
    // Pairs out of order, an unknown name first and no IDS_ERROR_UNKNOWN.
    testsupport::WriteFile(folder / "Testish.lng", Scrambled(LngImage({
        {"IDS_NOT_THERE", "ignored"},
        {"IDS_NET_CLIENT_EXIT", "Klient %s odesel"},
        {"IDS_ERROR_DDINIT", "Chyba DirectDraw."},
        {"IDS_INFO", "Kestrundo CZ"},
    })));
    testsupport::WriteFile(folder / "Other.LNG", "x");
    testsupport::WriteFile(folder / "notes.txt", "x");

    GLanguage language;
    ASSERT_EQ(language.LoadLanguages(app, "Testish"), 1);
    EXPECT_STREQ(language.GetString(0), "Chyba DirectDraw.");
    EXPECT_STREQ(language.GetString(15), "Kestrundo CZ");
    EXPECT_STREQ(language.GetString(31), "Klient %s odesel");
    EXPECT_STREQ(language.GetString(12), "Unknown error.");
    EXPECT_STREQ(language.GetString(13), "");

    // Other.LNG is listed although its ending is in capitals and its content is no language file;
    // notes.txt is not. Selected is an index into this list.
    ASSERT_EQ(language.Languages().Count(), 2);
    EXPECT_EQ(language.Languages()[0]->text, "Other");
    EXPECT_EQ(language.Languages()[1]->text, "Testish");
    EXPECT_EQ(language.Selected(), 1);
    EXPECT_EQ(Warnings(), "");
}

TEST_F(LanguageTest, ExportedFileLoadsBackWithEveryText)
{
    testsupport::WriteFile(folder / "Testish.lng", Scrambled(LngImage({
        {"IDS_ERROR_UNKNOWN", "Neznama chyba."},
        {"IDS_NET_CLIENT_WARNING", "Varovani.\tKlient %s\r\n\"neodpovida\""},
    })));
    GLanguage source;
    ASSERT_EQ(source.LoadLanguages(app, "Testish"), 1);
    // Writes over the file that was just loaded, since the export takes the language's name: what
    // is read below is the full export, no longer the two pairs.
    ASSERT_EQ(source.WriteLng(app), 1);

    // The file: header 0, length, one pair per table row in table order, the name.
    std::string image = testsupport::ReadFile(folder / "Testish.lng");
    GLanguage::Scramble(reinterpret_cast<unsigned char*>(image.data()), image.size());
    EXPECT_EQ(ReadU32(image, 0), 0u);
    EXPECT_EQ(ReadU32(image, 4), image.size());
    EXPECT_EQ(ReadU32(image, 8), static_cast<uint32_t>(kLanguageRowCount));
    EXPECT_STREQ(image.c_str() + 12, "Testish");
    // Walks the body from the end of the header, passing each text by its length plus one for the
    // zero. Ending exactly at the image's size shows that nothing follows the last pair.
    size_t at = 52;
    for (int i = 0; i < kLanguageRowCount; ++i) {
        EXPECT_STREQ(image.c_str() + at, kLanguageTable[i].ids);
        at += std::strlen(kLanguageTable[i].ids) + 1;
        EXPECT_STREQ(image.c_str() + at, source.GetString(kLanguageTable[i].number));
        at += std::strlen(image.c_str() + at) + 1;
    }
    EXPECT_EQ(at, image.size());

    GLanguage loaded;
    ASSERT_EQ(loaded.LoadLanguages(app, "Testish"), 1);
    ExpectSameTexts(loaded, source);
    EXPECT_STREQ(loaded.GetString(12), "Neznama chyba.");
    EXPECT_STREQ(loaded.GetString(29), "Varovani.\tKlient %s\r\n\"neodpovida\"");
}

TEST_F(LanguageTest, DamagedFilesAreRefusedWithAWarning)
{
    // The clear image has 89 bytes: 52 of header, 26 for the first pair and 11 for the second.
    std::string good = LngImage({{"IDS_ERROR_DDINIT", "Vlastni."}, {"IDS_INFO", "K"}});
    auto withU32 = [&](size_t at, uint32_t v) {
        std::string s = good;
        s.replace(at, 4, U32(v));
        return s;
    };
    // Cut short leaves 84 bytes under a length of 89, and the length beyond the file says 90. With
    // the last zero replaced the sizes still agree, but the text has no end inside the file. With
    // three pairs announced, the first two have used up the body.
    struct Case {
        const char* what;
        std::string clear;
    } cases[] = {
        {"empty", ""},
        {"shorter than the header", good.substr(0, 40)},
        {"cut short", good.substr(0, good.size() - 5)},
        {"length beyond the file", withU32(4, static_cast<uint32_t>(good.size() + 1))},
        {"length below the header", withU32(4, 20)},
        {"too many pairs", withU32(8, 1000000)},
        {"pair count negative", withU32(8, 0xFFFFFFFFu)},
        {"last text without its zero", good.substr(0, good.size() - 1) + "x"},
        {"three pairs announced, two there", withU32(8, 3)},
    };
    for (const Case& c : cases) {
        testsupport::WriteFile(folder / "Testish.lng", Scrambled(c.clear));
        GLanguage language;
        EXPECT_EQ(language.LoadLanguages(app, "Testish"), 0) << c.what;
        // A new object is called English, so the empty name shows that the failed load has reset
        // it; the texts still come from the built-in table.
        EXPECT_STREQ(language.Name(), "") << c.what;
        EXPECT_STREQ(language.GetString(0), "DirectDraw initialization error.") << c.what;
        EXPECT_NE(Warnings().find("Testish.lng"), std::string::npos) << c.what;
        // The file name is the same in every case, so a warning left over from one would satisfy
        // the check of the next.
        ClearWarnings();
    }

    // A file of another language loads after all that.
    testsupport::WriteFile(folder / "Testish.lng", Scrambled(good));
    GLanguage language;
    EXPECT_EQ(language.LoadLanguages(app, "Testish"), 1);
    EXPECT_STREQ(language.GetString(0), "Vlastni.");
}

TEST_F(LanguageTest, MissingFileOrEmptyNameGivesTheBuiltInTextsQuietly)
{
    GLanguage language;
    // A name without a file is a failure by the result only, with no warning; an empty name asks
    // for the built-in texts and succeeds.
    EXPECT_EQ(language.LoadLanguages(app, "English"), 0);
    EXPECT_STREQ(language.Name(), "");
    EXPECT_STREQ(language.GetString(12), "Unknown error.");
    EXPECT_EQ(language.LoadLanguages(app, ""), 1);
    EXPECT_STREQ(language.GetString(0), "DirectDraw initialization error.");
    EXPECT_EQ(Warnings(), "");
}

TEST_F(LanguageTest, LanguageModeReadsTheConfigurationAndWritesMissingTextsInEnglish)
{
    GConfig& config = gc->config;
    config.SetString2("lang", "Deutsch", "IDS_INFO", "Kestrundo DE");
    // The configuration holds a backslash and a letter, two characters. Loading turns backslash n
    // and backslash t into a line feed and a tab, and leaves backslash x, which it does not know,
    // as it stands.
    config.SetString2("lang", "Testish", "IDS_NET_CLIENT_WARNING", "Pozor\\n\\tklient %s\\x");
    config.SetString2("lang", "Testish", "IDS_INFO", "Kestrundo CZ");

    GLanguage language;
    language.LoadFromConfig("Testish");
    EXPECT_STREQ(language.Name(), "Testish");
    ASSERT_EQ(language.Languages().Count(), 2);
    EXPECT_EQ(language.Languages()[language.Selected()]->text, "Testish");
    EXPECT_STREQ(language.GetString(29), "Pozor\n\tklient %s\\x");
    EXPECT_STREQ(language.GetString(15), "Kestrundo CZ");
    EXPECT_STREQ(language.GetString(0), "DirectDraw initialization error.");
    char text[256];
    // The load has filled in the entry that the section lacked; otherwise the default, absent,
    // would come back here.
    config.GetString2("lang", "Testish", "IDS_ERROR_UNKNOWN", text, sizeof text, "absent");
    EXPECT_STREQ(text, "Unknown error.");

    // Names compare with their case; an unknown one leaves the built-in texts.
    language.LoadFromConfig("testish");
    EXPECT_STREQ(language.Name(), "");
    EXPECT_STREQ(language.GetString(15), "Kestrundo");
    language.LoadFromConfig(nullptr);
    EXPECT_STREQ(language.Name(), "");
}

TEST_F(LanguageTest, InlTableAndLngFileFromConfigurationTexts)
{
    GConfig& config = gc->config;
    config.SetString2("lang", "Testish", "IDS_ERROR_DDINIT", "Chyba \"DD\"\\n\\tC:\\X\x1b!");
    config.SetString2("lang", "Testish", "IDS_INFO", "Kestrundo CZ");
    GLanguage language;
    language.LoadFromConfig("Testish");
    // The rows are C++ source text, so quotes, backslashes, line feeds and tabs are escaped and
    // 0x1B becomes the octal 033. Three octal digits end the escape by themselves, where a
    // hexadecimal one would take in a hex digit that follows.
    language.WriteInl(app);
    ASSERT_EQ(language.WriteLng(app), 1);

    std::string inl = testsupport::ReadFile(folder / "Testish.inl");
    std::string first = inl.substr(0, inl.find('\n') + 1);
    EXPECT_EQ(first, "RES(                        IDS_ERROR_DDINIT,\t\t\"Chyba \\\"DD\\\"\\n\\tC:\\\\X\\033!\"),\r\n");
    EXPECT_NE(inl.find("RES(                                IDS_INFO,\t\t\"Kestrundo CZ\"),\r\n"), std::string::npos);
    EXPECT_EQ(std::count(inl.begin(), inl.end(), '\n'), kLanguageRowCount);
    // The configuration holds the texts with line feeds and tabs as two characters again.
    char text[256];
    config.GetString2("lang", "Testish", "IDS_ERROR_DDINIT", text, sizeof text, "absent");
    EXPECT_STREQ(text, "Chyba \"DD\"\\n\\tC:\\X\x1b!");

    // The exported file gives every text back.
    GLanguage loaded;
    ASSERT_EQ(loaded.LoadLanguages(app, "Testish"), 1);
    ExpectSameTexts(loaded, language);
    EXPECT_STREQ(loaded.GetString(0), "Chyba \"DD\"\n\tC:\\X\x1b!");
}

TEST_F(LanguageTest, ExportFailsWithAWarningWhereTheFolderIsMissing)
{
    std::snprintf(app->dataFiles.languageFolder, sizeof app->dataFiles.languageFolder, "%s",
                  (dir.string() + "/missing/").c_str());
    GLanguage language;
    EXPECT_EQ(language.WriteLng(app), 0);
    language.WriteInl(app);
    std::string log = Warnings();
    EXPECT_NE(log.find("English.lng"), std::string::npos) << log;
    EXPECT_NE(log.find("English.inl"), std::string::npos) << log;
}

} // namespace
