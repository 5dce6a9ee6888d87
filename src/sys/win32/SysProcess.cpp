/*
 * Handles the program's dealings with its process and the desktop: loading its own image into
 * memory, priorities, the screen saver setting, starting programs and counting threads.
 * PreloadProgramImage chooses parts of the image by flag and hands each to TouchPages. The other
 * functions are independent of one another, except that DisableScreenSaver reports the state a
 * caller needs to decide on RestoreScreenSaver.
 */
#include "sys/SysProcess.h"

#include <windows.h>
#include <tlhelp32.h>

namespace sys {
namespace {

constexpr long kUnexpected = static_cast<long>(0x8000FFFFL);   // E_UNEXPECTED
constexpr long kInvalidArg = static_cast<long>(0x80070057L);   // E_INVALIDARG

// Reads and writes back one 32-bit word per page of [start, start + length), so every page is
// resident. Pages that cannot be written are made writable for the touch and restored after.
long TouchPages(unsigned char* start, SIZE_T length)
{
    static DWORD pageSize = 0;
    if (!pageSize) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        pageSize = info.dwPageSize;
    }
    unsigned char* end = start + length;
    unsigned char* at = start;
    // Advances by whole regions of equal protection, as VirtualQuery reports them, since
    // protection can change within the range.
    while (at < end) {
        MEMORY_BASIC_INFORMATION mbi;
        if (VirtualQuery(at, &mbi, sizeof mbi) != sizeof mbi) return kUnexpected;
        unsigned char* base = static_cast<unsigned char*>(mbi.BaseAddress);
        unsigned char* regionEnd = base + mbi.RegionSize;
        if (regionEnd > end) regionEnd = end;
        // Uncommitted, guard and no-access pages are passed over, because touching them would
        // raise an exception.
        if (mbi.State == MEM_COMMIT && !(mbi.Protect & (PAGE_GUARD | PAGE_NOACCESS))) {
            // Copy-on-write pages already accept writes, so their protection is left alone.
            bool writeCopy = (mbi.Protect & (PAGE_WRITECOPY | PAGE_EXECUTE_WRITECOPY)) != 0;
            DWORD old = 0;
            if (!writeCopy) {
                if (!VirtualProtect(base, regionEnd - base, PAGE_EXECUTE_READWRITE, &old))
                    return static_cast<long>(0x80070000UL | (GetLastError() & 0xFFFF));
                // The protection differs from what was queried a moment ago, so it is put back and
                // the pass is given up.
                if (old != mbi.Protect) {
                    DWORD ignored;
                    VirtualProtect(base, regionEnd - base, old, &ignored);
                    return kUnexpected;
                }
            }
            // One word is enough to bring in its page. The bound keeps the four-byte access inside
            // the requested range.
            for (unsigned char* page = base; page + sizeof(DWORD) <= regionEnd; page += pageSize) {
                volatile DWORD* word = reinterpret_cast<volatile DWORD*>(page);
                *word = *word;
            }
            if (!writeCopy) {
                DWORD ignored;
                VirtualProtect(base, regionEnd - base, old, &ignored);
            }
        }
        // Uses the full region size, not the clipped end, so the loop finishes once the last
        // region passes the end.
        at = base + mbi.RegionSize;
    }
    return 0;
}

} // namespace

// Returns 0 when done, 1 when the program's drive type is not among those asked for, and a
// negative code on failure. The low five bits of flags select drive types; the bits from 0x100 to
// 0x1000 select parts of the image.
long PreloadProgramImage(unsigned flags)
{
    HMODULE module = GetModuleHandleA(nullptr);
    char path[MAX_PATH];
    if (!module || !GetModuleFileNameA(module, path, sizeof path)) return kInvalidArg;

    // With all five drive bits set any drive will do, so the lookup is skipped.
    if ((flags & 0x1F) != 0x1F) {
        unsigned kind;
        if (path[0] == '\\') {
            // A path starting with a backslash is a network path and has no drive letter to query.
            kind = 1u << (DRIVE_REMOTE - 2);
        } else {
            char root[4] = {path[0], path[1], path[2], 0};
            // Drive types start at 2 for removable, so a fixed disk (3) gives bit 2 and a CD-ROM
            // (5) gives bit 8.
            kind = 1u << (GetDriveTypeA(root) - 2);
        }
        if (!(flags & kind)) return 1;
    }

    auto* image = reinterpret_cast<unsigned char*>(module);
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(image);
    auto* nt = reinterpret_cast<IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
    long result = 0;
    if (flags & 0x1000) {
        result = TouchPages(image, nt->OptionalHeader.SizeOfHeaders);
        if (result < 0) return result;
    }
    DWORD resourceRva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE].VirtualAddress;
    IMAGE_SECTION_HEADER* section = IMAGE_FIRST_SECTION(nt);
    for (WORD i = 0; i < nt->FileHeader.NumberOfSections; ++i, ++section) {
        DWORD c = section->Characteristics;
        DWORD size = section->Misc.VirtualSize;
        unsigned kind;
        // The order decides when several traits apply: an executable section counts as 0x100 even
        // if it is also readable, and the section holding the resources is recognised before its
        // access rights are looked at.
        if (c & IMAGE_SCN_MEM_EXECUTE) kind = 0x100;
        else if (resourceRva && resourceRva >= section->VirtualAddress && resourceRva < section->VirtualAddress + size) kind = 0x800;
        else if (c & IMAGE_SCN_MEM_DISCARDABLE) kind = 0x1000;
        else if (c & IMAGE_SCN_MEM_WRITE) kind = 0x400;
        else if (c & IMAGE_SCN_MEM_READ) kind = 0x200;
        else kind = 0x1000;
        if (!(flags & kind)) continue;
        result = TouchPages(image + section->VirtualAddress, size);
        if (result < 0) return result;
    }
    return result;
}

// Failed disk access and missing files then return errors to the program instead of opening system
// dialogs. The setting holds for the whole process.
void SetQuietErrorMode() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX); }

int DesktopBitsPerPixel()
{
    HDC dc = GetDC(nullptr);
    // Planes times bits per plane gives the total depth, for example 1 * 32 = 32.
    int bits = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    return bits;
}

void StartProgram(const char* commandLine)
{
    // WinExec's result is not examined; an empty command line starts nothing.
    if (!commandLine || !*commandLine) return;
    WinExec(commandLine, SW_SHOW);
}

void RaisePriority() { SetPriorityClass(GetCurrentProcess(), HIGH_PRIORITY_CLASS); }

// Affects the calling thread only, and its level is relative to the process class that
// RaisePriority sets.
void RaiseThreadPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST); }

// ShowCursor moves a counter, and the cursor is visible while it is at least 0. Two hides
// therefore need two shows.
void ShowSystemCursor(bool show) { ShowCursor(show ? TRUE : FALSE); }

// The desktop's own switch: HKEY_CURRENT_USER\Control Panel\Desktop, value "ScreenSaveActive".
bool DisableScreenSaver()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return false;
    // Starts as "0", so a missing value reads as switched off. The size passed to the query leaves
    // the last byte free as a terminator.
    char value[10] = "0";
    DWORD size = sizeof value - 1;
    DWORD type = 0;
    RegQueryValueExA(key, "ScreenSaveActive", nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    bool wasOn = value[0] == '1';
    // The length of 2 includes the terminating zero, which a REG_SZ value needs.
    RegSetValueExA(key, "ScreenSaveActive", 0, REG_SZ, reinterpret_cast<const BYTE*>("0"), 2);
    RegCloseKey(key);
    return wasOn;
}

// Always writes "1", so it should be called only if DisableScreenSaver returned true.
void RestoreScreenSaver()
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, "ScreenSaveActive", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2);
    RegCloseKey(key);
}

// Direct3D, DirectInput and DirectSound end with the objects the game releases; the process
// keeps nothing of the platform's to end.
void EndPlatform() {}

// No leak checker in this build.
void RunLeakCheck() {}

int ThreadCount()
{
    // A thread snapshot covers the whole system whatever process is passed, hence the owner check
    // in the loop.
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    const DWORD process = GetCurrentProcessId();
    int count = 0;
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == process) ++count;
    CloseHandle(snapshot);
    return count;
}

std::string ProgramCommandLine()
{
    // The unparsed line, normally with the program's name in front and any quotes kept.
    const char* line = GetCommandLineA();
    return line ? line : "";
}

} // namespace sys
