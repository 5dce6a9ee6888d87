#pragma once
#include <cstddef>
#include <string>
#include <vector>

// The registry form of the configuration. On Windows the real registry below
// HKEY_CURRENT_USER\Software (or HKEY_LOCAL_MACHINE\Software); on Linux a file-backed store that
// behaves the same for these calls, one configuration text file per root key under
// $XDG_CONFIG_HOME/kestrundo/ (default ~/.config/kestrundo/).
namespace sys {

struct RegistryKey;

// "Software" under the chosen root key, opened (create = false; null when missing) or created.
RegistryKey* RegistryOpenSoftware(bool localMachine, bool create);
RegistryKey* RegistryOpenKey(RegistryKey* parent, const char* name);     // null when missing
RegistryKey* RegistryCreateKey(RegistryKey* parent, const char* name);   // opens or creates
// False when what was written below the key could not be stored (on Linux the store's file is
// written when its last key closes).
bool RegistryCloseKey(RegistryKey* key);

enum RegistryEnumResult { kRegistryOk = 0, kRegistryNoMore = 1, kRegistryTooLong = 2 };

// The index-th subkey's name into name[size] (terminator included). kRegistryTooLong when it does
// not fit: the caller may go on with the next index.
int RegistryEnumKey(RegistryKey* key, unsigned index, char* name, std::size_t size);
// The index-th value: its name into name[nameSize], whether it is a string value, and for a
// string its text into data[dataSize] (terminator included). kRegistryTooLong when the name or the
// text does not fit.
int RegistryEnumValue(RegistryKey* key, unsigned index, char* name, std::size_t nameSize, bool* isString,
                      char* data, std::size_t dataSize);
bool RegistrySetString(RegistryKey* key, const char* name, const char* text);

// The warnings for the kept lines of the Linux store's files (qvtext::LineKind; each named once
// a run, and the store writes the line back as it stands), taken by the caller, who logs them. The
// Windows registry has no lines: there the list is always empty.
std::vector<std::string> RegistryTakeKeptLineWarnings();

// Tests keep away from the user's settings: on Linux `root` is the folder that holds the store's
// files; on Windows the key below HKEY_CURRENT_USER (or HKEY_LOCAL_MACHINE) used in place of
// "Software" (slashes or backslashes). Null restores the default. The environment variable
// KESTRUNDO_REGISTRY_ROOT sets the same for whole-program runs.
void SetRegistryRoot(const char* root);
// Removes everything below the root set above (only when one is set); for tests.
bool RegistryDeleteTestRoot();

} // namespace sys
