/*
 * Wraps the OpenGL side of Windows: a driver library loaded at run time, pixel formats, contexts,
 * buffer swaps and display modes. GLLoadDriver looks up the context functions by name and keeps
 * them in a GLDriver, which later calls take as their first argument. Pixel formats, buffer swaps
 * and mode changes go to the system directly and ignore the driver. The usual order is load,
 * device context, pixel format, create context, make current, and only then the extension lookups.
 * Swap interval calls work only after GLHasSwapControl has filled in their pointers.
 */
#include "sys/SysGL.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

namespace sys {

namespace {
using CreateContextFn = HGLRC(WINAPI*)(HDC);
using DeleteContextFn = BOOL(WINAPI*)(HGLRC);
using MakeCurrentFn = BOOL(WINAPI*)(HDC, HGLRC);
using GetProcAddressFn = PROC(WINAPI*)(LPCSTR);
using GetExtensionsStringExtFn = const char*(WINAPI*)();
using GetExtensionsStringArbFn = const char*(WINAPI*)(HDC);
using SwapIntervalFn = BOOL(WINAPI*)(int);
using GetSwapIntervalFn = int(WINAPI*)();
} // namespace

// Owns the library handle; every pointer here leads into driver code and is useless once
// GLFreeDriver has run. The two swap interval pointers stay null until GLHasSwapControl looks them
// up.
struct GLDriver {
    HMODULE library = nullptr;
    CreateContextFn createContext = nullptr;
    DeleteContextFn deleteContext = nullptr;
    MakeCurrentFn makeCurrent = nullptr;
    GetProcAddressFn getProcAddress = nullptr;
    SwapIntervalFn swapInterval = nullptr;
    GetSwapIntervalFn getSwapInterval = nullptr;
};

namespace {

template <class T> T LibraryFunction(HMODULE library, const char* name)
{
    // The step through void* keeps compilers from warning about a cast between unrelated function
    // types.
    return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

// wglGetProcAddress answers some small values for failure on some drivers.
void* ExtensionFunction(GLDriver* driver, const char* name)
{
    if (!driver || !driver->getProcAddress) return nullptr;
    // Held as an integer so that the failure values, -1 among them, can be compared as plain
    // numbers.
    auto p = reinterpret_cast<intptr_t>(driver->getProcAddress(name));
    if (p == 0 || p == 1 || p == 2 || p == 3 || p == -1) return nullptr;
    return reinterpret_cast<void*>(p);
}

// Turns a system error code into one line of text. System messages end in a line break, so "Access
// is denied.\r\n" comes back as "Access is denied."
std::string SystemMessage(DWORD code)
{
    char text[512] = {};
    // No insert arguments are passed, so inserts must be ignored; otherwise a message with %1 in
    // it would make the call fail.
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ')) text[--n] = '\0';
    // Reached when the system has no text for the code, or when trimming left nothing; the caller
    // then still gets the number.
    if (n == 0) std::snprintf(text, sizeof text, "system error %lu", static_cast<unsigned long>(code));
    return text;
}

// Builds the descriptor for both choosing and setting a format, so the two calls describe the same
// request. Bit counts are narrowed to a byte and must lie in 0 to 255. The separate red, green and
// blue sizes of the request are not passed on.
PIXELFORMATDESCRIPTOR ToDescriptor(const GLPixelFormat& f)
{
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | (f.doubleBuffer ? PFD_DOUBLEBUFFER : 0) |
                  (f.stereo ? PFD_STEREO : 0);
    pfd.iPixelType = f.rgba ? PFD_TYPE_RGBA : PFD_TYPE_COLORINDEX;
    pfd.cColorBits = static_cast<BYTE>(f.colourBits);
    pfd.cAlphaBits = static_cast<BYTE>(f.alphaBits);
    pfd.cAccumBits = static_cast<BYTE>(f.accumBits);
    pfd.cDepthBits = static_cast<BYTE>(f.depthBits);
    pfd.cStencilBits = static_cast<BYTE>(f.stencilBits);
    pfd.cAuxBuffers = static_cast<BYTE>(f.auxBuffers);
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

// Windows reads only the members named in dmFields. A depth or refresh rate of zero or less is
// left out and so not requested: 1024x768 with depth 0 and rate 60 sets the width, height and
// frequency flags only.
DEVMODEA ToDevMode(const DisplayMode& mode)
{
    DEVMODEA dm{};
    dm.dmSize = sizeof dm;
    dm.dmPelsWidth = static_cast<DWORD>(mode.width);
    dm.dmPelsHeight = static_cast<DWORD>(mode.height);
    dm.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    if (mode.bitsPerPixel > 0) {
        dm.dmBitsPerPel = static_cast<DWORD>(mode.bitsPerPixel);
        dm.dmFields |= DM_BITSPERPEL;
    }
    if (mode.refreshRate > 0) {
        dm.dmDisplayFrequency = static_cast<DWORD>(mode.refreshRate);
        dm.dmFields |= DM_DISPLAYFREQUENCY;
    }
    return dm;
}

} // namespace

// Returns a driver that the caller must pass to GLFreeDriver, or null with the reason in error if
// that is given. A library lacking some of the context functions still loads;
// GLMissingContextFunctions tells which ones are absent.
GLDriver* GLLoadDriver(const char* path, std::string* error)
{
    if (!path || !*path) {
        if (error) *error = "no driver library named";
        return nullptr;
    }
    HMODULE library = LoadLibraryA(path);
    if (!library) {
        // The error code has to be read before any other system call can replace it.
        if (error) *error = SystemMessage(GetLastError());
        return nullptr;
    }
    auto* driver = new GLDriver;
    driver->library = library;
    driver->createContext = LibraryFunction<CreateContextFn>(library, "wglCreateContext");
    driver->deleteContext = LibraryFunction<DeleteContextFn>(library, "wglDeleteContext");
    driver->makeCurrent = LibraryFunction<MakeCurrentFn>(library, "wglMakeCurrent");
    driver->getProcAddress = LibraryFunction<GetProcAddressFn>(library, "wglGetProcAddress");
    return driver;
}

// Contexts made through this driver must be deleted first, because the code that deletes them is
// unloaded here.
void GLFreeDriver(GLDriver* driver)
{
    if (!driver) return;
    FreeLibrary(driver->library);
    delete driver;
}

std::vector<std::string> GLMissingContextFunctions(GLDriver* driver)
{
    std::vector<std::string> missing;
    // With no driver, all four names count as missing, so an empty list always means the context
    // functions are there.
    if (!driver) return {"wglCreateContext", "wglDeleteContext", "wglMakeCurrent", "wglGetProcAddress"};
    if (!driver->createContext) missing.push_back("wglCreateContext");
    if (!driver->deleteContext) missing.push_back("wglDeleteContext");
    if (!driver->makeCurrent) missing.push_back("wglMakeCurrent");
    if (!driver->getProcAddress) missing.push_back("wglGetProcAddress");
    return missing;
}

// Finds functions the library exports by name. Functions the driver offers at run time come from
// GLExtensionSymbol, which goes through wglGetProcAddress and needs a current context.
void* GLLibrarySymbol(GLDriver* driver, const char* name)
{
    if (!driver || !name) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(driver->library, name));
}

void* GLExtensionSymbol(GLDriver* driver, const char* name)
{
    return ExtensionFunction(driver, name);
}

void* GLGetDeviceContext(void* window)
{
    // The null check matters because GetDC(nullptr) would return the context of the whole screen.
    // Each context obtained here goes back through GLReleaseDeviceContext with the same window.
    return window ? GetDC(static_cast<HWND>(window)) : nullptr;
}

void GLReleaseDeviceContext(void* window, void* deviceContext)
{
    if (deviceContext) ReleaseDC(static_cast<HWND>(window), static_cast<HDC>(deviceContext));
}

// Returns the index of the closest format, counted from 1, or 0 on failure. The match need not be
// exact; GLDescribePixelFormat shows what the chosen format really has.
int GLChoosePixelFormat(GLDriver*, void* deviceContext, const GLPixelFormat& request)
{
    if (!deviceContext) return 0;
    PIXELFORMATDESCRIPTOR pfd = ToDescriptor(request);
    return ChoosePixelFormat(static_cast<HDC>(deviceContext), &pfd);
}

// Must come before the context is created. Windows lets a window's pixel format be set only once,
// so a different format needs a new window.
bool GLSetPixelFormat(GLDriver*, void* deviceContext, int format, const GLPixelFormat& request)
{
    PIXELFORMATDESCRIPTOR pfd = ToDescriptor(request);
    return SetPixelFormat(static_cast<HDC>(deviceContext), format, &pfd) != FALSE;
}

bool GLDescribePixelFormat(GLDriver*, void* deviceContext, int format, GLPixelFormat* described)
{
    PIXELFORMATDESCRIPTOR pfd{};
    // On failure the caller's structure is left untouched.
    if (!described || !DescribePixelFormat(static_cast<HDC>(deviceContext), format, sizeof pfd, &pfd)) return false;
    GLPixelFormat& f = *described;
    f.colourBits = pfd.cColorBits;
    f.redBits = pfd.cRedBits;
    f.greenBits = pfd.cGreenBits;
    f.blueBits = pfd.cBlueBits;
    f.alphaBits = pfd.cAlphaBits;
    f.depthBits = pfd.cDepthBits;
    f.stencilBits = pfd.cStencilBits;
    f.accumBits = pfd.cAccumBits;
    f.accumRedBits = pfd.cAccumRedBits;
    f.accumGreenBits = pfd.cAccumGreenBits;
    f.accumBlueBits = pfd.cAccumBlueBits;
    f.accumAlphaBits = pfd.cAccumAlphaBits;
    f.auxBuffers = pfd.cAuxBuffers;
    f.layer = pfd.bReserved;
    f.rgba = pfd.iPixelType == PFD_TYPE_RGBA ? 1 : 0;
    f.doubleBuffer = (pfd.dwFlags & PFD_DOUBLEBUFFER) ? 1 : 0;
    f.stereo = (pfd.dwFlags & PFD_STEREO) ? 1 : 0;
    return true;
}

void* GLCreateContext(GLDriver* driver, void* deviceContext)
{
    if (!driver || !driver->createContext || !deviceContext) return nullptr;
    return driver->createContext(static_cast<HDC>(deviceContext));
}

// A null context is passed through, which makes the thread's current context no longer current.
bool GLMakeCurrent(GLDriver* driver, void* deviceContext, void* context)
{
    if (!driver || !driver->makeCurrent) return false;
    return driver->makeCurrent(static_cast<HDC>(deviceContext), static_cast<HGLRC>(context)) != FALSE;
}

void GLDeleteContext(GLDriver* driver, void* context)
{
    if (driver && driver->deleteContext && context) driver->deleteContext(static_cast<HGLRC>(context));
}

bool GLSwapBuffers(GLDriver*, void* deviceContext)
{
    return deviceContext && SwapBuffers(static_cast<HDC>(deviceContext)) != FALSE;
}

// Swap control is a WGL extension: it is listed in the WGL extension string, not in OpenGL's.
bool GLHasSwapControl(GLDriver* driver, void* deviceContext)
{
    if (!driver) return false;
    const char* extensions = nullptr;
    if (auto arb = reinterpret_cast<GetExtensionsStringArbFn>(ExtensionFunction(driver, "wglGetExtensionsStringARB")))
        extensions = arb(static_cast<HDC>(deviceContext));
    // The EXT query is the fallback, used when the ARB function is absent or returned no string.
    if (!extensions) {
        if (auto ext = reinterpret_cast<GetExtensionsStringExtFn>(ExtensionFunction(driver, "wglGetExtensionsStringEXT")))
            extensions = ext();
    }
    // Both pointers are stored whatever the result below, and they replace those of an earlier
    // call.
    driver->swapInterval = reinterpret_cast<SwapIntervalFn>(ExtensionFunction(driver, "wglSwapIntervalEXT"));
    driver->getSwapInterval = reinterpret_cast<GetSwapIntervalFn>(ExtensionFunction(driver, "wglGetSwapIntervalEXT"));
    return ExtensionListed(extensions, "WGL_EXT_swap_control") && driver->swapInterval && driver->getSwapInterval;
}

int GLGetSwapInterval(GLDriver* driver)
{
    // Zero stands both for no swap control and for an interval of zero.
    return driver && driver->getSwapInterval ? driver->getSwapInterval() : 0;
}

bool GLSetSwapInterval(GLDriver* driver, int interval)
{
    return driver && driver->swapInterval && driver->swapInterval(interval) != FALSE;
}

// Call this straight after the failing call, as later system calls may overwrite the thread's
// error code.
std::string GLLastError()
{
    return SystemMessage(GetLastError());
}

bool Direct3DAvailable()
{
    return true;
}

void GLKeepDriverLoaded() {}

// ---- display modes ----

bool TestDisplayMode(const DisplayMode& mode, bool withDepth)
{
    DisplayMode tested = mode;
    // Clearing the depth makes ToDevMode leave it out, so only size and refresh rate are tested.
    if (!withDepth) tested.bitsPerPixel = 0;
    DEVMODEA dm = ToDevMode(tested);
    // CDS_TEST asks whether the mode would be accepted without switching to it.
    return ChangeDisplaySettingsA(&dm, CDS_TEST) == DISP_CHANGE_SUCCESSFUL;
}

bool ChangeDisplayMode(const DisplayMode& mode)
{
    DEVMODEA dm = ToDevMode(mode);
    // CDS_FULLSCREEN makes the change temporary and leaves the stored settings alone, which is
    // what RestoreDisplayMode relies on. CDS_RESET applies the mode even if it equals the current
    // one.
    return ChangeDisplaySettingsA(&dm, CDS_FULLSCREEN | CDS_RESET) == DISP_CHANGE_SUCCESSFUL;
}

void RestoreDisplayMode()
{
    // A null mode with no flags returns to the settings stored in the registry.
    ChangeDisplaySettingsA(nullptr, 0);
}

} // namespace sys
