#pragma once
#include <string>
#include <vector>

#include "sys/SysDisplay.h"

// The OpenGL driver and its rendering context on the main window, and the display modes a
// full-screen start switches to. The program links no OpenGL library: the driver is loaded at run
// time and every entry point is taken by name.
//
// Windows: the driver DLL through LoadLibrary, the context through WGL, the pixel format through
// GDI, display modes through EnumDisplaySettings / ChangeDisplaySettings.
// Linux: the driver through SDL (a name ending in ".dll" names the system's libGL), the OpenGL 1.1
// entry points through dlsym (so a function the library lacks is really missing), extensions
// through SDL_GL_GetProcAddress, an SDL compatibility-profile context, SDL's display modes.
namespace sys {

struct GLDriver;

// Loads the driver library; null when it cannot be loaded (*error says why).
GLDriver* GLLoadDriver(const char* path, std::string* error);
void GLFreeDriver(GLDriver* driver);

// The context functions of the platform that the library lacks (Windows: wglCreateContext,
// wglDeleteContext, wglMakeCurrent, wglGetProcAddress); empty when all are there.
std::vector<std::string> GLMissingContextFunctions(GLDriver* driver);

// An entry point the library itself exports (the OpenGL 1.1 set); null when it has none.
void* GLLibrarySymbol(GLDriver* driver, const char* name);
// An extension entry point of the current context; null when the driver has none.
void* GLExtensionSymbol(GLDriver* driver, const char* name);

// A pixel format: what a start asks for and what it got.
struct GLPixelFormat {
    int colourBits = 0;
    int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    int accumBits = 0, accumRedBits = 0, accumGreenBits = 0, accumBlueBits = 0, accumAlphaBits = 0;
    int auxBuffers = 0;
    int layer = 0;          // 0 the main plane
    int rgba = 1;           // 0 colour-index pixels
    int doubleBuffer = 0;
    int stereo = 0;
};

// The window's drawing surface for the calls below; null when the window has none.
void* GLGetDeviceContext(void* window);
void GLReleaseDeviceContext(void* window, void* deviceContext);

// The format that serves the request best (at least its colour bits and depth bits); 0 when
// there is none. On Linux the format belongs to the context, so choosing creates the context with
// these attributes and keeps it for GLCreateContext.
int GLChoosePixelFormat(GLDriver* driver, void* deviceContext, const GLPixelFormat& request);
bool GLSetPixelFormat(GLDriver* driver, void* deviceContext, int format, const GLPixelFormat& request);
bool GLDescribePixelFormat(GLDriver* driver, void* deviceContext, int format, GLPixelFormat* described);

void* GLCreateContext(GLDriver* driver, void* deviceContext);
// Null device context and context: no context is current afterwards.
bool GLMakeCurrent(GLDriver* driver, void* deviceContext, void* context);
void GLDeleteContext(GLDriver* driver, void* context);
bool GLSwapBuffers(GLDriver* driver, void* deviceContext);

// Whether the current context lets the program set the swap interval (Windows: the WGL extension
// string lists WGL_EXT_swap_control and both of its functions exist).
bool GLHasSwapControl(GLDriver* driver, void* deviceContext);
int GLGetSwapInterval(GLDriver* driver);
bool GLSetSwapInterval(GLDriver* driver, int interval);

// The system's text for the last failure of a call above.
std::string GLLastError();

// Whether a space-separated extension list holds the name as a whole token.
bool ExtensionListed(const char* list, const char* name);

// Whether this build has the Direct3D back end (the Windows build only).
bool Direct3DAvailable();

// Keeps the loaded OpenGL driver modules (Mesa's "..._dri.so") loaded until the process ends.
// The leak checker runs at exit: a block a driver keeps for good is reported from a module that
// was unloaded with the last context, which no suppression can name. Nothing on Windows.
void GLKeepDriverLoaded();

// ---- display modes ----

// (The desktop's mode and the system's list are in sys/SysDisplay.h.)
// Whether a switch to the mode would succeed; with withDepth false the depth is not part of it.
// A refresh rate of 0 leaves the rate to the system.
bool TestDisplayMode(const DisplayMode& mode, bool withDepth);
// Switches the screen to the mode (bitsPerPixel 0: the current depth) for a full-screen start (on Linux the next context made takes
// its window full screen in that mode).
bool ChangeDisplayMode(const DisplayMode& mode);
// Puts the desktop's own mode back.
void RestoreDisplayMode();

} // namespace sys
