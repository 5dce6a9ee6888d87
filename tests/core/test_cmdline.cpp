/*
 * Tests the splitting of a command line into words, the taking of options out of those words,
 * wildcard matching, a pointer list that owns its items, and the building of a data file's path
 * from the program's folder. The option tests split a line once through Words, then let each take
 * work on the same array and count. A successful take removes its words, so the order of the takes
 * matters and later checks see what earlier ones left. The remaining tests call their function or
 * list directly, mostly over a table of cases.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GCommandLine.h"
#include "core/GDataFiles.h"
#include "core/GStringList.h"

namespace {

// A split command line with a word array of exactly `room` entries, so an overrun is a fault
// the sanitizers see.
struct Words {
    Words(const std::string& line, int room = kCommandLineRoom) : text(line.begin(), line.end()), words(room)
    {
        // The iterator range leaves out the string's terminator, so it is added here; the split
        // gets no length and needs it to find the end.
        text.push_back('\0');
        // The count goes in as the room of the array and comes out as the number of words, so it
        // must be set before the call.
        count = room;
        SplitCommandLine(text.data(), words.data(), &count);
    }
    // Copies the words into strings, so a list taken before an option call can be compared with
    // one taken after it.
    std::vector<std::string> List() const
    {
        std::vector<std::string> list;
        for (int i = 0; i < count; ++i) list.push_back(words[i]);
        return list;
    }
    std::vector<char> text;
    std::vector<char*> words;
    int count = 0;
};

using List = std::vector<std::string>;

TEST(SplitCommandLine, GroupsQuotedWordsAndSplitsAtWhiteSpace)
{
    struct Case {
        const char* line;
        List words;
    } cases[] = {
        {"-OBJ \"MY OBJECTS\" -FAST", {"-OBJ", "MY OBJECTS", "-FAST"}},
        {"  \tA   B\t\n", {"A", "B"}},
        {"", {}},
        {"\"\" X", {"", "X"}},
        {"\"NO CLOSING QUOTE", {"NO CLOSING QUOTE"}},
        // A quote inside a word starts a quoted word; the word before it runs on into it.
        {"AB\"C D\" E", {"AB\"C D", "C D", "E"}},
    };
    for (const Case& c : cases) {
        Words w(c.line);
        EXPECT_EQ(w.List(), c.words) << c.line;
        // A null entry follows the last word and uses one slot of the room, so the count is a
        // valid index even when the array is full.
        EXPECT_EQ(w.words[w.count], nullptr) << c.line;
    }
}

TEST(SplitCommandLine, KeepsToTheRoomOfTheWordArray)
{
    std::string line;
    // Makes 120 words, W0 to W119, more than the default room holds: 99 words and the null entry
    // are kept, so W98 is the last.
    for (int i = 0; i < 120; ++i) line.append("W").append(std::to_string(i)).append(" ");
    Words w(line);
    ASSERT_EQ(w.count, 99);
    EXPECT_STREQ(w.words[98], "W98");
    EXPECT_EQ(w.words[99], nullptr);

    // Quotes inside words need room too: with room for two entries only one word fits.
    for (int room : {1, 2, 3}) {
        // With enough room this line would give four words: A"B, B, C"D and D. Room 3 keeps the
        // first two and the null entry, room 1 the null entry alone.
        Words q("A\"B\" C\"D\"", room);
        EXPECT_EQ(q.count, room - 1) << room;
        EXPECT_EQ(q.words[q.count], nullptr) << room;
    }
    EXPECT_EQ(Words("A\"B\" C\"D\"", 3).List(), (List{"A\"B", "B"}));
}

TEST(CommandLineOptions, AreTakenWithoutRegardToCaseOneAtATime)
{
    // Nine words: the flag takes one, the number and the text two each with their option, which
    // leaves four.
    Words w("-FAST -OBJ A -LEVEL 2 -UNKNOWN -fast -CARNAME TRUCK");
    EXPECT_EQ(TakeOptionFlag(w.words.data(), &w.count, "-fast"), 1);
    int level = -1;
    EXPECT_EQ(TakeOptionInt(w.words.data(), &w.count, "-level", &level), 1);
    EXPECT_EQ(level, 2);
    char name[256] = "unchanged";
    EXPECT_EQ(TakeOptionString(w.words.data(), &w.count, "-carName", name), 1);
    EXPECT_STREQ(name, "TRUCK");
    // The option given twice: the second stays for the next take.
    EXPECT_EQ(w.List(), (List{"-OBJ", "A", "-UNKNOWN", "-fast"}));
    EXPECT_EQ(TakeOptionFlag(w.words.data(), &w.count, "-FAST"), 1);
    EXPECT_EQ(TakeOptionFlag(w.words.data(), &w.count, "-FAST"), 0);
    // Unknown options are left over.
    EXPECT_EQ(w.List(), (List{"-OBJ", "A", "-UNKNOWN"}));
    EXPECT_EQ(w.words[w.count], nullptr);
}

TEST(CommandLineOptions, MissingOrBadValuesTakeNothing)
{
    struct Case {
        const char* line;
        const char* option;
        bool isInt;
    } cases[] = {
        {"-A -REC", "-rec", false},          // no value behind the option
        {"-LEVEL", "-level", true},
        {"-LEVEL X2", "-level", true},        // not a number
        {"-LEVEL 99999999999", "-level", true},
        {"-LEVEL --1", "-level", true},
    };
    for (const Case& c : cases) {
        Words w(c.line);
        // A refused option must leave the words, the count and the caller's variable as they were,
        // so the state before the call is kept for comparison.
        List before = w.List();
        int value = 7;
        char text[256] = "unchanged";
        int taken = c.isInt ? TakeOptionInt(w.words.data(), &w.count, c.option, &value)
                            : TakeOptionString(w.words.data(), &w.count, c.option, text);
        EXPECT_EQ(taken, 0) << c.line;
        EXPECT_EQ(w.List(), before) << c.line;
        EXPECT_EQ(value, 7) << c.line;
        EXPECT_STREQ(text, "unchanged") << c.line;
    }

    // A value longer than the 255 characters of an option field is refused whole.
    Words longValue("-REC " + std::string(256, 'F'));
    // The field holds 255 characters and the terminator: 256 would need 257 bytes, while 255 fill
    // it exactly.
    char field[256] = "unchanged";
    EXPECT_EQ(TakeOptionString(longValue.words.data(), &longValue.count, "-rec", field), 0);
    EXPECT_STREQ(field, "unchanged");
    Words fits("-REC " + std::string(255, 'F'));
    EXPECT_EQ(TakeOptionString(fits.words.data(), &fits.count, "-rec", field), 1);
    EXPECT_EQ(std::strlen(field), 255u);

    // A value may start with a sign, so the word after -CAR is read as a number and not as another
    // option.
    Words numbers("-LEVEL +5 -CAR -2147483648 -LEVELVAR 3X");
    int level = 0, car = 0, variant = 0;
    EXPECT_EQ(TakeOptionInt(numbers.words.data(), &numbers.count, "-LEVEL", &level), 1);
    EXPECT_EQ(TakeOptionInt(numbers.words.data(), &numbers.count, "-CAR", &car), 1);
    EXPECT_EQ(TakeOptionInt(numbers.words.data(), &numbers.count, "-LEVELVAR", &variant), 1);
    EXPECT_EQ(level, 5);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(car, -2147483647 - 1);
    EXPECT_EQ(variant, 3);   // read as " %d" reads it
}

TEST(MatchWildcard, QuestionMarksAndStarsInEitherString)
{
    struct Case {
        const char* a;
        const char* b;
        int match;
    } cases[] = {
        {"abc", "abc", 1}, {"abc", "ab", 0},   {"abc", "ab*", 1}, {"a?c", "abc", 1},
        {"", "*", 1},      {"*", "", 1},       {"abc", "abd", 0}, {"ABC", "abc", 0},
        {"ab*", "a", 0},   {"x.tga", "*.tga", 1}, {"", "", 1},
    };
    // Either side may hold the pattern, a star also matches nothing, and letters must agree in
    // case, unlike option names.
    for (const Case& c : cases) EXPECT_EQ(MatchWildcard(c.a, c.b), c.match) << c.a << " / " << c.b;
    EXPECT_EQ(MatchWildcard(nullptr, "*"), 0);
    EXPECT_EQ(MatchWildcard("*", nullptr), 0);
}

struct Counted {
    // Static, so it outlives the items it counts and keeps its value between tests; a test sets it
    // to zero first.
    static int deleted;
    int value;
};
int Counted::deleted = 0;
struct CountingDeleter {
    void operator()(Counted* c) const
    {
        ++Counted::deleted;
        delete c;
    }
};

TEST(GStringList, GrowsByItsStepKeepingOneFreeSlotAndDeletesWhatItOwns)
{
    Counted::deleted = 0;
    {
        GStringList<Counted, CountingDeleter> list;
        for (int i = 0; i < 11; ++i) EXPECT_EQ(list.Append(new Counted{i}), i);
        EXPECT_EQ(list.Capacity(), 15);
        for (int i = 0; i < 11; ++i) EXPECT_EQ(list[i]->value, i);

        // Resetting to -1 deletes the items but keeps the room of 15.
        list.Reset(-1);
        EXPECT_EQ(Counted::deleted, 11);
        EXPECT_EQ(list.Count(), 0);
        EXPECT_EQ(list.Capacity(), 15);

        // Even a list reset to no room takes appends.
        list.Reset(0);
        // The list is already empty here, so the reset to 0 deleted nothing more; the three new
        // items must make it grow and still leave a free slot.
        for (int i = 0; i < 3; ++i) list.Append(new Counted{i});
        EXPECT_EQ(list.Count(), 3);
        EXPECT_GT(list.Capacity(), 3);
    }
    // The list's destructor deletes the last three items: 11 + 3 = 14.
    EXPECT_EQ(Counted::deleted, 14);
}

TEST(ProgramDirPath, TakesTheProgramsFolderFromTheCommandLine)
{
    // The result is 1 when a folder was found in the program's path, the first word of the line.
    // Otherwise it is 0 and the path is the bare file name; folders in later words, such as D:\X,
    // do not count.
    struct Case {
        const char* commandLine;
        int result;
        const char* path;
    } cases[] = {
        {"\"C:\\Games\\Kestrundo\\k.exe\" -fast", 1, "C:\\Games\\Kestrundo\\data\\r_menu.bmb"},
        {"C:\\K\\k.exe -OBJ D:\\X\\Y", 1, "C:\\K\\data\\r_menu.bmb"},
        {"\"/usr/games/kestrundo\"", 1, "/usr/games\\data\\r_menu.bmb"},
        {"k.exe -OBJ D:\\X", 0, "data\\r_menu.bmb"},
        {"\"C:\\K\\k.exe", 0, "data\\r_menu.bmb"},
        {"", 0, "data\\r_menu.bmb"},
    };
    for (const Case& c : cases) {
        // Filled beforehand, so the check shows that the path is written on a result of 0 too.
        char path[260] = "junk";
        EXPECT_EQ(ProgramDirPath(path, sizeof path, "data\\r_menu.bmb", c.commandLine), c.result) << c.commandLine;
        EXPECT_STREQ(path, c.path) << c.commandLine;
    }
    // The full path needs 35 bytes with its terminator and does not fit in 20; the bare name needs
    // 16, so it is given instead, with the result 0.
    char small[20];
    EXPECT_EQ(ProgramDirPath(small, sizeof small, "data\\r_menu.bmb", "\"C:\\Games\\Kestrundo\\k.exe\""), 0);
    EXPECT_STREQ(small, "data\\r_menu.bmb");
}

} // namespace
