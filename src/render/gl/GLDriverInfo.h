#pragma once
#include <string>

// What the OpenGL back end reads out of the driver's strings and error codes. Plain functions of
// their arguments, so they are tested without a driver.

// The OpenGL functions a driver must export for the back end to start, and those it uses when
// present; null-terminated lists of full names.
extern const char* const kGLRequiredFunctions[];
extern const char* const kGLOptionalFunctions[];

// Whether a GL_VERSION string ("<major>.<minor>[.<release>] <vendor text>") names at least the
// given version; numbers are compared as numbers ("1.10" is above "1.9"). A string that does not
// begin with a version number names none.
bool GLVersionAtLeast(const char* version, int major, int minor);

// What the card presets change, by the renderer string.
struct GLCardPresets {
    int noDrawElements = 0;         // patches not drawn with glDrawElements
    int noCompiledArrays = 0;       // arrays not locked
    int filterPreset = 0;           // texture filters: mip mode 1, minification 0, magnification 1
    int keepContext = 0;            // the rendering context is not deleted at a stop
    int singleTextureOverlay = 0;   // overlays drawn in two single-texture passes
};
// Every preset whose card name the renderer string contains (case-sensitive) applies.
GLCardPresets GLCardPresetsFor(const char* renderer);

// "INVALID_ENUM" for 0x500 ... "OUT_OF_MEMORY" for 0x505, "UNKNOWN" for anything else.
const char* GLErrorName(unsigned code);
// One line for the errors read at one place: "GL-ERROR(place): NAME(code), NAME(code)...\n";
// empty for none.
std::string GLErrorLine(int place, const unsigned* codes, int count);
