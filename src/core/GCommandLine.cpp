#include "core/GCommandLine.h"

#include <cctype>
#include <charconv>
#include <cstring>

#include "core/GHashMap.h"
#include "core/GLog.h"

namespace {

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int FindWord(char** words, int count, const char* option)
{
    for (int i = 0; i < count; ++i)
        if (words[i] && StrEqualNoCase(words[i], option)) return i;
    return -1;
}

void RemoveWords(char** words, int* count, int at, int n)
{
    for (int i = at; i + n <= *count; ++i) words[i] = words[i + n];   // the terminator moves too
    *count -= n;
}

} // namespace

bool StartsWithNoCase(const char* text, const char* prefix)
{
    for (; *prefix; ++text, ++prefix)
        if (!*text || Lower(*text) != Lower(*prefix)) return false;
    return true;
}

int SplitCommandLine(char* text, char** words, int* count)
{
    const int room = *count;
    int n = 0;
    if (room <= 0 || !words) {
        *count = 0;
        return 0;
    }
    enum { Outside, Plain, Quoted } state = Outside;
    for (char* p = text; p && *p; ++p) {
        switch (state) {
        case Outside:
            if (IsSpace(*p)) break;
            if (n >= room - 1) goto done;   // room is checked before every word, the last is the terminator's
            if (*p == '"') {
                words[n++] = p + 1;
                state = Quoted;
            } else {
                words[n++] = p;
                state = Plain;
            }
            break;
        case Plain:
            if (IsSpace(*p)) {
                *p = 0;
                state = Outside;
            } else if (*p == '"') {
                // A quote inside a word starts a quoted word at once; the word before it runs on
                // into it. Without room the quoted part still ends the word at its closing quote.
                if (n < room - 1) words[n++] = p + 1;
                state = Quoted;
            }
            break;
        case Quoted:
            if (*p == '"') {
                *p = 0;
                state = Outside;
            }
            break;
        }
    }
done:
    words[n] = nullptr;
    *count = n;
    return n;
}

int TakeOptionFlag(char** words, int* count, const char* option)
{
    int at = FindWord(words, *count, option);
    if (at < 0) return 0;
    RemoveWords(words, count, at, 1);
    return 1;
}

int TakeOptionInt(char** words, int* count, const char* option, int* value)
{
    int at = FindWord(words, *count, option);
    if (at < 0 || at + 1 >= *count) return 0;
    // A number as " %d" reads it: leading blanks, a sign, digits; whatever follows is ignored.
    const char* p = words[at + 1];
    while (IsSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    unsigned long long magnitude = 0;
    auto [end, ec] = std::from_chars(p, p + std::strlen(p), magnitude);
    if (end == p) return 0;   // not a number: the words stay
    if (ec != std::errc() || magnitude > (negative ? 2147483648ULL : 2147483647ULL)) {
        LogWarning("Option %s: %s is out of range", option, words[at + 1]);
        return 0;
    }
    long long v = static_cast<long long>(magnitude);
    *value = static_cast<int>(negative ? -v : v);
    RemoveWords(words, count, at, 2);
    return 1;
}

int TakeOptionString(char** words, int* count, const char* option, char* destination,
                     std::size_t destinationSize)
{
    int at = FindWord(words, *count, option);
    if (at < 0 || at + 1 >= *count) return 0;
    std::size_t length = std::strlen(words[at + 1]);
    if (length >= destinationSize) {
        // A cut file or folder name would name something else: refuse it whole.
        LogWarning("Option %s: value of %d characters is longer than %d; ignored", option,
                   static_cast<int>(length), static_cast<int>(destinationSize - 1));
        return 0;
    }
    std::memcpy(destination, words[at + 1], length + 1);
    RemoveWords(words, count, at, 2);
    return 1;
}

int MatchWildcard(const char* a, const char* b)
{
    if (!a || !b) return 0;
    for (; *a && *b; ++a, ++b) {
        if (*a == '*' || *b == '*') return 1;
        if (*a != '?' && *b != '?' && *a != *b) return 0;
    }
    if (!*a && !*b) return 1;
    return (*a == '*' || *b == '*') ? 1 : 0;
}
