#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GApp.h"
#include "core/GTypedCommands.h"

namespace {

const GTypedCommandRow kRows[] = {
    {"WIRE", "Wireframe", 0, 10, 11, 0, 0},
    {"WIREX", "Wireframe extra", 0, 20, 21, 0, 0},
    {"Fog", "Fog", 1, 30, 31, 0, 0},
    {"LOD", "Detail", 0, 40, 41, 0, 0},
    {"LOD+FAR", "Far detail", 0, 50, 51, 0, 0},
};

class TypedTest : public ::testing::Test {
protected:
    void SetUp() override { commands.SetTable(5, kRows); }
    // Resets, types the keys and returns the rows posted, blank-separated.
    std::string Type(const std::string& keys)
    {
        commands.Reset();
        for (char c : keys) commands.FeedChar(c == '\n' ? 13 : c);
        std::string rows;
        GMessage m;
        while (app.queue.Get(m)) {
            EXPECT_EQ(m.id, 154);
            EXPECT_EQ(m.arg2, 0);
            if (!rows.empty()) rows += ' ';
            rows += std::to_string(m.arg1);
        }
        return rows;
    }
    GApp app;
    GTypedCommands& commands = app.typedCommands;
};

TEST_F(TypedTest, KeywordsMatchAsTyped)
{
    struct Case {
        const char* keys;
        const char* posted;
    };
    const std::vector<Case> cases = {
        {"wire\n", "0"},
        {"WIREX\n", "1"},
        {"WiReX\n", "1"},     // case ignored where the row says so
        {"Fog\n", "2"},
        {"FOG\n", ""},        // a case-sensitive keyword in other capitals
        {"WIRE+\n", "0"},     // a whole keyword with "+" behind it: the suffix value
        {"WIRE++\n", ""},     // a second sign leaves every keyword
        {"WI+\n", ""},        // a sign behind a part of a keyword
        {"WIRF\n", ""},
        {"WIRFE\n", ""},      // nothing after a wrong key counts until the next reset
        {"\n", ""},           // Enter alone
        {"WI\n", ""},         // a prefix is no command
        {"LOD-\n", "3"},
        {"lod+\n", "3"},
        {"LOD+FAR\n", "4"},
        {"wire\nwire\n", "0"},   // matching ends with the command
    };
    for (const Case& c : cases) EXPECT_EQ(Type(c.keys), c.posted) << c.keys;
}

TEST_F(TypedTest, TheMatchChoosesTheValueOrTheSuffixValue)
{
    EXPECT_EQ(commands.GetValue(3), 40);   // before any match: the value
    Type("LOD+\n");
    EXPECT_EQ(commands.GetValue(3), 41);
    Type("LOD\n");
    EXPECT_EQ(commands.GetValue(3), 40);
    Type("wire-\n");
    EXPECT_EQ(commands.GetValue(0), 11);
    EXPECT_STREQ(commands.GetDescription(4), "Far detail");
    EXPECT_EQ(commands.GetValue(5), 0);
    EXPECT_STREQ(commands.GetDescription(-1), "");
}

TEST_F(TypedTest, PartialInputKeepsMatchingAndATableChangeStopsIt)
{
    commands.Reset();
    EXPECT_EQ(commands.FeedChar('W'), 0);
    EXPECT_EQ(commands.FeedChar('I'), 0);
    EXPECT_TRUE(commands.IsMatching());
    commands.SetTable(5, kRows);
    EXPECT_FALSE(commands.IsMatching());
    EXPECT_EQ(commands.FeedChar('R'), 0);
    EXPECT_EQ(commands.FeedChar(13), 0);
    GMessage m;
    EXPECT_FALSE(app.queue.Get(m));
}

TEST_F(TypedTest, MatchEntryReadsNothingBeforeTheText)
{
    GTypedCommand entry{"A", "", 0, 1, 2, 0, 1, 0};
    // The Enter alone at the very start of its own allocation: a read before it would be caught.
    std::unique_ptr<char[]> enter(new char[1]{13});
    EXPECT_EQ(commands.MatchEntry(&entry, enter.get(), 1), 0);
    EXPECT_EQ(commands.MatchEntry(&entry, enter.get(), 0), 0);
    std::unique_ptr<char[]> suffixed(new char[3]{'a', '-', 13});
    EXPECT_EQ(commands.MatchEntry(&entry, suffixed.get(), 3), 1);
    EXPECT_EQ(entry.chosenValue, 2);
}

TEST_F(TypedTest, TheBufferNeverFillsPastItsEnd)
{
    // A keyword as long as the buffer: typing it fills the buffer, and the Enter has no room.
    std::string longWord(GTypedCommands::kTextSize, 'A');
    const GTypedCommandRow rows[] = {{longWord.c_str(), "long", 0, 1, 1, 0, 0}, {"WIRE", "", 0, 7, 7, 0, 0}};
    commands.SetTable(2, rows);
    commands.Reset();
    for (char c : longWord) EXPECT_EQ(commands.FeedChar(c), 0);
    EXPECT_TRUE(commands.IsMatching());
    EXPECT_EQ(commands.FeedChar(13), 0);
    EXPECT_FALSE(commands.IsMatching());
    for (int i = 0; i < 100; ++i) commands.FeedChar('A');
    EXPECT_EQ(Type("wire\n"), "1");
}

} // namespace
