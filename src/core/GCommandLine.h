#pragma once
#include <cstddef>

// The command line as a list of words. The list is an array of pointers into the split text,
// terminated by a null entry; `count` is the number of words in front of it. The option takers
// remove what they find, so whatever is left over was not recognised.

// Room the start-up gives a word list: 99 words and the terminating null.
constexpr int kCommandLineRoom = 100;

// Splits `text` in place at white space; a double quote groups words up to the next double quote
// (the quotes are not part of the word). On entry *count is the room of `words` in entries,
// terminator included; on return it is the number of words, which is also returned. Words that do
// not fit are left unsplit.
int SplitCommandLine(char* text, char** words, int* count);

// Find the first word equal to `option` without regard to case and take it out of the list with
// its value. 1 when taken. A missing value (the option is the last word), a word that is no number
// for TakeOptionInt, or a text that does not fit the destination (reported in the warning log)
// takes nothing.
int TakeOptionFlag(char** words, int* count, const char* option);
int TakeOptionInt(char** words, int* count, const char* option, int* value);
int TakeOptionString(char** words, int* count, const char* option, char* destination,
                     std::size_t destinationSize);
template <std::size_t N>
int TakeOptionString(char** words, int* count, const char* option, char (&destination)[N])
{
    return TakeOptionString(words, count, option, destination, N);
}

// 1 when `a` and `b` match: a '?' in either matches any one character, a '*' in either matches
// the rest. Case counts. 0 when either is null.
int MatchWildcard(const char* a, const char* b);

// True when `text` begins with `prefix`, ASCII letters compared without regard to case.
bool StartsWithNoCase(const char* text, const char* prefix);
