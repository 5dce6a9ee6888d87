/*
 * Recognises keywords typed one character at a time against a table of rows. SetTable loads the
 * rows but leaves matching off; Reset starts an attempt, and FeedChar collects characters until
 * Enter completes a keyword or the text can no longer become one. A match stores the chosen value
 * in the row's entry and posts the row number, with which GetValue reads it back. After a match or
 * a dead end, further characters are ignored until the next Reset.
 */
#include "core/GTypedCommands.h"

#include <cstring>

#include "core/GAppBase.h"

namespace {

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The first n characters of the text equal those of the keyword.
bool SameStart(const char* keyword, const char* text, int n, bool caseSensitive)
{
    for (int i = 0; i < n; ++i) {
        char a = keyword[i], b = text[i];
        if (caseSensitive ? a != b : Upper(a) != Upper(b)) return false;
    }
    return true;
}

} // namespace

GTypedCommands::GTypedCommands(GAppBase* app) : m_app(app) {}

void GTypedCommands::SetTable(int count, const GTypedCommandRow* rows)
{
    m_entries.DeleteAll();
    for (int i = 0; rows && i < count; ++i) {
        const GTypedCommandRow& row = rows[i];
        // The entries keep the string pointers, so the caller's strings must outlive the table;
        // null becomes an empty string because strlen is later called on the keyword.
        m_entries.Push(new GTypedCommand{row.keyword ? row.keyword : "", row.description ? row.description : "",
                                         row.caseSensitive, row.value, row.suffixValue, row.word6, row.value,
                                         row.word7});
    }
    m_matching = 0;
    m_matched = nullptr;
    m_length = 0;
    std::memset(m_text, 0, sizeof m_text);
}

void GTypedCommands::Reset()
{
    m_matching = 1;
    m_matched = nullptr;
    // The old characters may stay in m_text, since only the first m_length are ever compared.
    m_length = 0;
}

GTypedCommand* GTypedCommands::Entry(int row)
{
    GTypedCommand** slot = m_entries.At(row);
    return slot ? *slot : nullptr;
}

int GTypedCommands::GetValue(int row)
{
    GTypedCommand* entry = Entry(row);
    return entry ? entry->chosenValue : 0;
}

const char* GTypedCommands::GetDescription(int row)
{
    GTypedCommand* entry = Entry(row);
    return entry ? entry->description : "";
}

int GTypedCommands::MatchEntry(GTypedCommand* entry, const char* text, int length)
{
    if (!entry || !text || length < 1) return 0;
    // For "abc+" and Enter, length is 5: command becomes 4, then 3 without the sign, so a
    // three-letter keyword matches and suffixValue is chosen.
    int command = length - 1;   // without the Enter
    bool suffix = command >= 1 && (text[command - 1] == '+' || text[command - 1] == '-');
    if (suffix) --command;
    if (static_cast<int>(std::strlen(entry->keyword)) != command) return 0;
    if (!SameStart(entry->keyword, text, command, entry->caseSensitive != 0)) return 0;
    entry->chosenValue = suffix ? entry->suffixValue : entry->value;
    return 1;
}

int GTypedCommands::FeedChar(int code)
{
    if (!m_matching) return 0;
    // No keyword is as long as the buffer, so a full buffer already left every keyword.
    if (m_length >= kTextSize) {
        m_matching = 0;
        return 0;
    }
    m_text[m_length++] = static_cast<char>(code);

    if (code == 13) {
        for (int row = 0; row < m_entries.Count(); ++row) {
            GTypedCommand* entry = Entry(row);
            // The first matching row wins, so of two equal keywords the later one is not reached.
            if (!MatchEntry(entry, m_text, m_length)) continue;
            m_matching = 0;
            m_matched = entry;
            m_app->queue.Post(kMsgTypedCommand, row, 0);
            return 1;
        }
    }

    const char last = m_text[m_length - 1];
    const bool suffix = last == '+' || last == '-';
    for (int row = 0; row < m_entries.Count(); ++row) {
        GTypedCommand* entry = Entry(row);
        const int keywordLength = static_cast<int>(std::strlen(entry->keyword));
        // The length test comes first, so SameStart does not read past the keyword's end.
        if (keywordLength >= m_length && SameStart(entry->keyword, m_text, m_length, entry->caseSensitive != 0))
            return 0;   // still on the way to this keyword
        // A whole keyword with its "+" or "-" behind it waits for the Enter that chooses the
        // suffix value; without this the suffix could never be typed.
        if (suffix && keywordLength == m_length - 1 &&
            SameStart(entry->keyword, m_text, keywordLength, entry->caseSensitive != 0))
            return 0;
    }
    // No row can be reached any more, so the attempt ends here.
    m_matching = 0;
    return 0;
}
