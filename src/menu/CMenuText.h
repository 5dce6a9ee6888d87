#pragma once
#include <string>

#include "core/GTextFormat.h"

// The texts of the menu screens. Every visible text is read from the configuration, section
// "menu", a subsection per screen, with the English text as both key and default, so a
// translation is only configuration data; a missing key is written back with the English text.
// Option lists read one level deeper: menu/<list>/opt<N>/<English text>.

std::string MenuText(const char* screen, const char* english);
std::string MenuOptionText(const char* list, int option, const char* english);

// A text whose key is a name, not the English text ("Rank1", "desc 0"): the language data must
// hold it, as nothing else can stand in. A missing one shows its key, is not written back, and
// the warning log names it ("Text menu/<screen>/<key> is missing from the language data").
std::string MenuNamedText(const char* screen, const char* key);
std::string MenuNamedOptionText(const char* list, int option, const char* key);

// A screen text used as a printf format with the arguments that follow. The configured text is
// trusted as a format only when its conversions take the same arguments, in the same order, as
// the English default's; otherwise the default is used and the warning log says why. So a
// translation holding "%s" or "%n" where the default has none never reads or writes memory.
std::string MenuFormat(const char* screen, const char* englishFormat, ...) __attribute__((format(printf, 2, 3)));
