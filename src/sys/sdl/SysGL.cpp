/*
 * Offers the Windows order of OpenGL setup (load a driver, choose and set a pixel format, create a
 * context) on top of SDL. GLChoosePixelFormat already makes the context, and g_pending holds it
 * until GLCreateContext hands it over. ChangeDisplayMode likewise only records a mode; the next
 * context created puts its window into it, and RestoreDisplayMode takes the window out again. A
 * device context here is the SDL window itself. The pending state is global, so one window's setup
 * must finish before another's begins.
 */
#include "sys/SysGL.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

#include "sys/sdl/SdlShared.h"

namespace sys {

// SDL and this struct each hold a reference to the library, and GLFreeDriver gives back both.
struct GLDriver {
    void* library = nullptr;   // our own handle on the same library, for dlsym
};

namespace {

// The library SDL loads when it is given no name.
constexpr const char* kSystemLibGL = "libGL.so.1";

bool EndsWithDll(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= 4 && strcasecmp(path + n - 4, ".dll") == 0;
}

// On Linux the pixel format is a property of the context: choosing a format creates the context,
// which waits here until GLCreateContext takes it.
struct PendingContext {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
} g_pending;

// Deletes a context that was chosen but not taken, so that choosing again does not leak it.
void DropPending()
{
    if (g_pending.context) SDL_GL_DeleteContext(g_pending.context);
    g_pending = PendingContext{};
}

// A full-screen mode waiting for the window that the next context is made on.
bool g_fullscreenPending = false;
SDL_DisplayMode g_fullscreenMode{};
// An id is kept, not a pointer, so RestoreDisplayMode simply finds nothing if the window has been
// destroyed meanwhile. 0 means that no window was made full screen here.
Uint32 g_fullscreenWindowId = 0;

void SetAttributes(const GLPixelFormat& request)
{
    // The sizes are minimums to SDL and count only for contexts created afterwards. A request for
    // 16 bits asks for 5 per channel, one for 24 or 32 asks for 8.
    const bool deep = request.colourBits > 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, request.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, request.accumRedBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, request.accumGreenBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, request.accumBlueBits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, request.accumAlphaBits);
    SDL_GL_SetAttribute(SDL_GL_STEREO, request.stereo);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffer);
    // The back end draws with the fixed-function pipeline and immediate mode.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
}

int Attribute(SDL_GLattr attribute)
{
    int value = 0;
    // A failed query reads as 0, the same as a feature the context does not have.
    return SDL_GL_GetAttribute(attribute, &value) == 0 ? value : 0;
}

void ApplyPendingFullscreen(SDL_Window* window)
{
    if (!g_fullscreenPending) return;
    // Cleared before the attempt, so a mode that fails is not tried again with the next context.
    g_fullscreenPending = false;
    if (SDL_SetWindowDisplayMode(window, &g_fullscreenMode) == 0 &&
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN) == 0)
        g_fullscreenWindowId = SDL_GetWindowID(window);
}

} // namespace

GLDriver* GLLoadDriver(const char* path, std::string* error)
{
    if (!path || !*path) {
        if (error) *error = "no driver library named";
        return nullptr;
    }
    if (!sdl::EnsureVideo()) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    // A Windows name such as "opengl32.dll" stands for the system's own OpenGL library; any other
    // path is loaded as given.
    const bool system = EndsWithDll(path);
    if (SDL_GL_LoadLibrary(system ? nullptr : path) != 0) {
        if (error) *error = SDL_GetError();
        return nullptr;
    }
    void* library = dlopen(system ? kSystemLibGL : path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error) *error = dlerror();
        // SDL counts its loads, so the one made above is taken back when the second handle fails.
        SDL_GL_UnloadLibrary();
        return nullptr;
    }
    auto* driver = new GLDriver;
    driver->library = library;
    return driver;
}

void GLFreeDriver(GLDriver* driver)
{
    if (!driver) return;
    dlclose(driver->library);
    SDL_GL_UnloadLibrary();
    delete driver;
}

std::vector<std::string> GLMissingContextFunctions(GLDriver*)
{
    return {};   // SDL makes the contexts
}

void* GLLibrarySymbol(GLDriver* driver, const char* name)
{
    return driver && name ? dlsym(driver->library, name) : nullptr;
}

void* GLExtensionSymbol(GLDriver* driver, const char* name)
{
    // With GLX an address can come back even for a function the driver lacks, so a non-null result
    // does not prove support; the extension list does.
    return driver && name ? SDL_GL_GetProcAddress(name) : nullptr;
}

void* GLGetDeviceContext(void* window)
{
    return window;
}

void GLReleaseDeviceContext(void*, void*) {}

int GLChoosePixelFormat(GLDriver* driver, void* deviceContext, const GLPixelFormat& request)
{
    if (!driver || !deviceContext) return 0;
    auto* window = static_cast<SDL_Window*>(deviceContext);
    DropPending();
    SetAttributes(request);
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) return 0;
    g_pending.window = window;
    g_pending.context = context;
    // There is just one format number: GLSetPixelFormat accepts 1 and nothing else, and 0 reports
    // failure.
    return 1;
}

bool GLSetPixelFormat(GLDriver*, void* deviceContext, int format, const GLPixelFormat&)
{
    // Nothing is left to set. The check makes sure that a format was chosen for this very window
    // and that its context has not been taken yet.
    if (format != 1 || g_pending.window != deviceContext || !g_pending.context) {
        SDL_SetError("no pixel format was chosen for this window");
        return false;
    }
    return true;
}

bool GLDescribePixelFormat(GLDriver*, void* deviceContext, int, GLPixelFormat* described)
{
    if (!described || g_pending.window != deviceContext || !g_pending.context) return false;
    // SDL reads the attributes from the current context, so the pending one is made current first,
    // and it stays current on return.
    SDL_GL_MakeCurrent(g_pending.window, g_pending.context);
    GLPixelFormat& f = *described;
    f = GLPixelFormat{};
    f.redBits = Attribute(SDL_GL_RED_SIZE);
    f.greenBits = Attribute(SDL_GL_GREEN_SIZE);
    f.blueBits = Attribute(SDL_GL_BLUE_SIZE);
    f.alphaBits = Attribute(SDL_GL_ALPHA_SIZE);
    // Alpha is left out here: 8 + 8 + 8 gives 24 even with 8 alpha bits, while accumBits below
    // adds up all four channels.
    f.colourBits = f.redBits + f.greenBits + f.blueBits;
    f.depthBits = Attribute(SDL_GL_DEPTH_SIZE);
    f.stencilBits = Attribute(SDL_GL_STENCIL_SIZE);
    f.accumRedBits = Attribute(SDL_GL_ACCUM_RED_SIZE);
    f.accumGreenBits = Attribute(SDL_GL_ACCUM_GREEN_SIZE);
    f.accumBlueBits = Attribute(SDL_GL_ACCUM_BLUE_SIZE);
    f.accumAlphaBits = Attribute(SDL_GL_ACCUM_ALPHA_SIZE);
    f.accumBits = f.accumRedBits + f.accumGreenBits + f.accumBlueBits + f.accumAlphaBits;
    f.rgba = 1;
    f.doubleBuffer = Attribute(SDL_GL_DOUBLEBUFFER);
    f.stereo = Attribute(SDL_GL_STEREO);
    return true;
}

void* GLCreateContext(GLDriver* driver, void* deviceContext)
{
    if (!driver || !deviceContext) return nullptr;
    auto* window = static_cast<SDL_Window*>(deviceContext);
    SDL_GLContext context = nullptr;
    // The pending context passes to the caller, who frees it with GLDeleteContext; g_pending is
    // cleared without deleting it. If nothing was chosen for this window, a new context is made
    // with the attributes SDL holds at that moment.
    if (g_pending.window == window && g_pending.context) {
        context = g_pending.context;
        g_pending = PendingContext{};
    } else {
        context = SDL_GL_CreateContext(window);
    }
    // Failing to go full screen does not fail the call: the context is returned and the window
    // stays as it is.
    if (context) ApplyPendingFullscreen(window);
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer build's leak report at exit must be able to name the driver's own blocks.
    if (context) GLKeepDriverLoaded();
#endif
    return context;
}

void GLKeepDriverLoaded()
{
    // Visits the loaded libraries and pins those whose path ends in "_dri.so". RTLD_NOLOAD keeps
    // dlopen from loading anything new, and RTLD_NODELETE keeps the library mapped after its last
    // close.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* path = info->dlpi_name;
            const size_t n = path ? std::strlen(path) : 0;
            if (n > 7 && std::strcmp(path + n - 7, "_dri.so") == 0)
                dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);   // no reference kept: never closed
            // Zero tells dl_iterate_phdr to go on to the next library.
            return 0;
        },
        nullptr);
}

bool GLMakeCurrent(GLDriver*, void* deviceContext, void* context)
{
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(deviceContext), context) == 0;
}

void GLDeleteContext(GLDriver*, void* context)
{
    if (context) SDL_GL_DeleteContext(context);
}

bool GLSwapBuffers(GLDriver*, void* deviceContext)
{
    if (!deviceContext) return false;
    // SDL's swap returns no result, so true means only that there was a window to swap.
    SDL_GL_SwapWindow(static_cast<SDL_Window*>(deviceContext));
    return true;
}

bool GLHasSwapControl(GLDriver* driver, void*)
{
    // SDL answers for GLX: setting the interval it already has succeeds exactly when the driver
    // offers swap control.
    return driver && SDL_GL_GetCurrentContext() && SDL_GL_SetSwapInterval(SDL_GL_GetSwapInterval()) == 0;
}

int GLGetSwapInterval(GLDriver*)
{
    return SDL_GL_GetSwapInterval();
}

bool GLSetSwapInterval(GLDriver*, int interval)
{
    return SDL_GL_SetSwapInterval(interval) == 0;
}

std::string GLLastError()
{
    const char* text = SDL_GetError();
    return text && *text ? text : "unknown error";
}

bool Direct3DAvailable()
{
    return false;
}

// ---- display modes ----

namespace {
// The system's mode of that size (and depth and rate, where asked); the list is SysDisplay's, in
// SDL's order, so its index is SDL's mode number.
bool FindMode(const DisplayMode& wanted, bool withDepth, SDL_DisplayMode* found)
{
    const std::vector<DisplayMode> modes = ListDisplayModes();
    for (size_t i = 0; i < modes.size(); ++i) {
        const DisplayMode& m = modes[i];
        if (m.width != wanted.width || m.height != wanted.height) continue;
        // A wanted depth or rate of 0 accepts any value, and a listed rate of 0, which SDL uses
        // for unknown, fits any wanted rate. 800x600 at 32 bits and rate 0 thus takes the first
        // 32-bit mode of that size.
        if (withDepth && wanted.bitsPerPixel && m.bitsPerPixel != wanted.bitsPerPixel) continue;
        if (wanted.refreshRate && m.refreshRate && m.refreshRate != wanted.refreshRate) continue;
        // The first match ends the search; without a place for the result, its existence is the
        // answer.
        return !found || SDL_GetDisplayMode(0, static_cast<int>(i), found) == 0;
    }
    return false;
}
} // namespace

bool TestDisplayMode(const DisplayMode& mode, bool withDepth)
{
    return FindMode(mode, withDepth, nullptr);
}

bool ChangeDisplayMode(const DisplayMode& mode)
{
    SDL_DisplayMode found;
    if (!FindMode(mode, true, &found)) {
        SDL_SetError("the display offers no %dx%d mode of %d bits", mode.width, mode.height, mode.bitsPerPixel);
        return false;
    }
    // The screen does not change yet, and a second call before the next context replaces this
    // mode.
    g_fullscreenMode = found;
    g_fullscreenPending = true;
    return true;
}

void RestoreDisplayMode()
{
    // A mode still waiting is dropped as well, or the next context would go full screen after the
    // restore.
    g_fullscreenPending = false;
    if (!g_fullscreenWindowId) return;
    if (SDL_Window* window = SDL_GetWindowFromID(g_fullscreenWindowId)) SDL_SetWindowFullscreen(window, 0);
    g_fullscreenWindowId = 0;
}

} // namespace sys
