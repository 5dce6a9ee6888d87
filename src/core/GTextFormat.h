#pragma once

// Whether a format takes the same arguments in the same order as the reference format. A text
// read from data (a translation, the language store) is used as a printf format only when this
// holds against its English default, so "%s" or "%n" where the default has none never reads or
// writes memory. A format with a conversion the game never uses ("%n", positional "%1$s") or a
// broken one matches nothing.
bool SameFormatArguments(const char* format, const char* reference);
