/*
 * Wraps the ANSI Win32 registry calls behind small heap objects, so callers handle a RegistryKey
 * instead of an HKEY. The opening functions return a new object or null, and RegistryCloseKey has
 * to be called once for each object because it both closes the handle and frees the memory. The
 * starting path comes from SoftwarePath, which reads the process-wide root kept by
 * SetRegistryRoot, so that root must be set before the open it is meant to affect.
 */
#include "sys/SysRegistry.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace sys {

struct RegistryKey {
    HKEY key;
};

namespace {

std::string g_root;
bool g_rootSet = false;

// A root set by SetRegistryRoot wins, then a non-empty environment variable, then "Software". A
// root set to an empty text still counts as set and gives an empty path. Registry paths separate
// with backslashes, so "Software/Test" becomes "Software\Test".
std::string SoftwarePath()
{
    std::string path = "Software";
    if (g_rootSet)
        path = g_root;
    else if (const char* env = std::getenv("KESTRUNDO_REGISTRY_ROOT"); env && *env)
        path = env;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

RegistryKey* Wrap(HKEY key)
{
    return new RegistryKey{key};
}

} // namespace

RegistryKey* RegistryOpenSoftware(bool localMachine, bool create)
{
    HKEY root = localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    std::string path = SoftwarePath();
    HKEY key = nullptr;
    LONG r;
    if (create) {
        DWORD disposition = 0;
        r = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition);
    } else {
        r = RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key);
    }
    return r == ERROR_SUCCESS ? Wrap(key) : nullptr;
}

RegistryKey* RegistryOpenKey(RegistryKey* parent, const char* name)
{
    // An empty name passes here, unlike in RegistryCreateKey: the system then opens a second
    // handle to the parent, which needs its own close.
    if (!parent || !name) return nullptr;
    HKEY key = nullptr;
    if (RegOpenKeyExA(parent->key, name, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return nullptr;
    return Wrap(key);
}

RegistryKey* RegistryCreateKey(RegistryKey* parent, const char* name)
{
    if (!parent || !name || !*name) return nullptr;
    HKEY key = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(parent->key, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                        &disposition) != ERROR_SUCCESS)
        return nullptr;
    return Wrap(key);
}

bool RegistryCloseKey(RegistryKey* key)
{
    if (!key) return true;
    const bool ok = RegCloseKey(key->key) == ERROR_SUCCESS;
    delete key;
    return ok;
}

int RegistryEnumKey(RegistryKey* key, unsigned index, char* name, std::size_t size)
{
    if (!key) return kRegistryNoMore;
    LONG r = RegEnumKeyA(key->key, index, name, static_cast<DWORD>(size));
    if (r == ERROR_SUCCESS) return kRegistryOk;
    if (r == ERROR_MORE_DATA) return kRegistryTooLong;
    // Failures other than a short buffer look like the end of the list, so a loop over rising
    // indexes stops on them.
    return kRegistryNoMore;
}

int RegistryEnumValue(RegistryKey* key, unsigned index, char* name, std::size_t nameSize, bool* isString,
                      char* data, std::size_t dataSize)
{
    if (!key || nameSize == 0 || dataSize == 0) return kRegistryNoMore;
    DWORD nameLength = static_cast<DWORD>(nameSize);
    DWORD type = 0;
    // One byte more than the caller's room, so a text stored without its terminator still ends.
    std::string buffer(dataSize + 1, '\0');
    DWORD dataLength = static_cast<DWORD>(dataSize);
    LONG r = RegEnumValueA(key->key, index, name, &nameLength, nullptr, &type,
                           reinterpret_cast<BYTE*>(&buffer[0]), &dataLength);
    // Either the name or the data may be what did not fit; the result does not tell which.
    if (r == ERROR_MORE_DATA) return kRegistryTooLong;
    if (r != ERROR_SUCCESS) return kRegistryNoMore;
    // Other value types still return kRegistryOk but leave data untouched, so isString has to be
    // checked before data is read.
    bool string = type == REG_SZ;
    if (isString) *isString = string;
    if (string) {
        std::size_t n = std::strlen(buffer.c_str());
        // Four bytes "abcd" stored without a terminator fit a dataSize of 4, but the copy needs 5
        // and is refused.
        if (n + 1 > dataSize) return kRegistryTooLong;
        std::memcpy(data, buffer.c_str(), n + 1);
    }
    return kRegistryOk;
}

bool RegistrySetString(RegistryKey* key, const char* name, const char* text)
{
    if (!key || !name || !text) return false;
    return RegSetValueExA(key->key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(std::strlen(text) + 1)) == ERROR_SUCCESS;
}

std::vector<std::string> RegistryTakeKeptLineWarnings()
{
    return {};
}

void SetRegistryRoot(const char* root)
{
    // Null goes back to the environment variable or the default.
    g_rootSet = root != nullptr;
    g_root = root ? root : "";
}

bool RegistryDeleteTestRoot()
{
    if (!g_rootSet && !std::getenv("KESTRUNDO_REGISTRY_ROOT")) return false;
    std::string path = SoftwarePath();
    // An environment variable that exists but is empty passes the first test; SoftwarePath then
    // answers "Software" and is stopped here.
    if (path.empty() || _stricmp(path.c_str(), "Software") == 0) return false;   // never the real one
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        LONG r = RegDeleteTreeA(root, path.c_str());
        if (r == ERROR_SUCCESS) RegDeleteKeyA(root, path.c_str());
    }
    return true;
}

} // namespace sys
