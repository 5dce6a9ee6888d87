#pragma once
#include <cstdint>

#include "core/GPtrArray.h"

class GAppBase;

// The message posted when a typed command completes: argument 1 is the command's row.
constexpr int kMsgTypedCommand = 154;

// One row of a keyword table; the table belongs to the caller and must outlive its use.
struct GTypedCommandRow {
    const char* keyword;
    const char* description;
    int caseSensitive;   // nonzero: the keyword must be typed exactly
    int value;           // chosen when the keyword is typed alone
    int suffixValue;     // chosen when it is typed with "+" or "-" behind it
    intptr_t word6;      // carried along, not read
    intptr_t word7;
};

// The matcher's copy of a row (the strings are not copied).
struct GTypedCommand {
    const char* keyword;
    const char* description;
    int caseSensitive;
    int value;
    int suffixValue;
    intptr_t word6;
    int chosenValue;     // of the last match; the value until then
    intptr_t word7;
};

// Developer commands typed while racing: the codes of the pressed keys are followed against a
// table of keywords, and Enter after a whole keyword posts message 154 with its row. A key that
// leaves every keyword stops the matching until the next Reset.
class GTypedCommands {
public:
    static constexpr int kTextSize = 64;

    explicit GTypedCommands(GAppBase* app);
    ~GTypedCommands() = default;
    GTypedCommands(const GTypedCommands&) = delete;
    GTypedCommands& operator=(const GTypedCommands&) = delete;

    // Replaces the entries by copies of the rows and stops matching.
    void SetTable(int count, const GTypedCommandRow* rows);
    // Starts a new command: matching on, nothing typed.
    void Reset();
    // One key code (letters as capitals, Enter 13); 1 when it completed a command.
    int FeedChar(int code);
    // The value chosen by the row's last match (0 for a row that does not exist).
    int GetValue(int row);
    // The row's description ("" for a row that does not exist).
    const char* GetDescription(int row);
    // Whether the typed text (its last character the Enter) is the entry's keyword, alone or
    // with a "+" or "-" suffix; a match sets the entry's chosen value.
    int MatchEntry(GTypedCommand* entry, const char* text, int length);
    int IsMatching() const { return m_matching; }

private:
    GTypedCommand* Entry(int row);

    GPtrArray<GTypedCommand> m_entries{10, true};
    char m_text[kTextSize] = {};
    int m_length = 0;
    GTypedCommand* m_matched = nullptr;
    int m_matching = 0;
    GAppBase* m_app;
};
