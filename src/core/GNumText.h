#pragma once
#include <cstddef>

// Numbers as text, the same in both builds and in every locale: the configuration, language and
// markup files hold them, so a file written by one build reads alike in the other.

// "%d".
void FormatInt(int value, char* out, std::size_t size);
// "%f": six decimals, the same digits as the C library's printf in the "C" locale.
void FormatFloat(double value, char* out, std::size_t size);
// "%.Nf" with N = decimals (0..9), likewise.
void FormatFixed(double value, int decimals, char* out, std::size_t size);

// Like scanf "%d" / "%f" from the start of the text: leading white space skipped, an optional sign,
// trailing text ignored. False (and *value untouched) when no number starts there or an integer
// does not fit 32 bits. A real too large for a float becomes infinity, as scanf gives.
bool ParseInt(const char* text, int* value, const char** end = nullptr);
bool ParseFloat(const char* text, float* value, const char** end = nullptr);
