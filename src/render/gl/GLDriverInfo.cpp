/*
 * Holds the tables of OpenGL function names a driver library is checked against, and turns a
 * driver's version string, renderer string and error codes into values the back end can act on.
 * The functions share nothing but constant tables, so they can be called in any order. A null
 * version gives false, a null renderer gives presets of zero, and a null or empty code list gives
 * an empty string.
 */
#include "render/gl/GLDriverInfo.h"

#include <cstdio>
#include <cstring>

const char* const kGLRequiredFunctions[] = {
    "glAlphaFunc", "glBegin", "glBindTexture", "glBlendFunc", "glCallList", "glClear", "glClearColor",
    "glClearDepth", "glColor3f", "glColor3fv", "glColor3ubv", "glColor4f", "glColor4fv", "glColor4ub",
    "glColor4ubv", "glCullFace", "glDeleteLists", "glDeleteTextures", "glDepthFunc", "glDepthMask",
    "glDepthRange", "glDisable", "glDisableClientState", "glEnable", "glEnableClientState", "glEnd",
    "glEndList", "glFinish", "glFogf", "glFogfv", "glFogi", "glFrustum", "glGenLists", "glGenTextures",
    "glGetError", "glGetFloatv", "glGetIntegerv", "glGetString", "glGetTexLevelParameteriv", "glHint",
    "glLoadIdentity", "glLoadMatrixf", "glMatrixMode", "glNewList", "glOrtho", "glPixelStorei",
    "glPolygonMode", "glPopMatrix", "glPushMatrix", "glReadPixels", "glRotatef", "glScissor",
    "glShadeModel", "glTexCoord2f", "glTexCoord2fv", "glTexEnvf", "glTexEnvfv", "glTexEnvi", "glTexGeni",
    "glTexGeniv", "glTexImage2D", "glTexParameterf", "glTexParameteri", "glTranslatef", "glVertex2f",
    "glVertex3f", "glVertex3fv", "glViewport", nullptr,
};

// BindLibrary only logs a name missing here, while one missing from the required list makes it
// return 0. Both lists are walked up to the nullptr, so new names go before it.
const char* const kGLOptionalFunctions[] = {
    "glArrayElement", "glColorPointer", "glDrawArrays", "glDrawElements", "glTexCoordPointer",
    "glVertexPointer", "glPolygonOffset", nullptr,
};

namespace {

// Reads a decimal number; false when there is no digit.
bool ReadNumber(const char*& p, long& value)
{
    if (*p < '0' || *p > '9') return false;
    value = 0;
    while (*p >= '0' && *p <= '9') {
        // Once value reaches 100000, further digits are consumed but dropped. The result thus
        // stays at or below 999999 and cannot overflow, and p still ends up after the last digit.
        if (value < 100000) value = value * 10 + (*p - '0');
        ++p;
    }
    return true;
}

struct CardPresetRow {
    const char* card;
    GLCardPresets effect;
};

// The numbers fill GLCardPresets in declaration order, so "RAGE 128 Pro" sets noCompiledArrays and
// filterPreset. Reordering that struct's fields would silently change these rows.
const CardPresetRow kCardPresets[] = {
    {"Radeon VE DDR x86", {1, 0, 0, 0, 0}},
    {"RAGE 128 Pro", {0, 1, 1, 0, 0}},
    {"3Dfx/Voodoo4", {1, 0, 0, 1, 0}},
    {"3Dfx/Voodoo3", {0, 1, 0, 0, 1}},
};

} // namespace

bool GLVersionAtLeast(const char* version, int major, int minor)
{
    if (!version) return false;
    const char* p = version;
    long ma = 0, mi = 0;
    if (!ReadNumber(p, ma) || *p != '.') return false;
    ++p;
    if (!ReadNumber(p, mi)) return false;
    // The minor number counts only when the majors are equal: "2.0" satisfies 1.3 because 2 > 1,
    // although 0 < 3.
    return ma > major || (ma == major && mi >= minor);
}

GLCardPresets GLCardPresetsFor(const char* renderer)
{
    GLCardPresets presets;
    if (!renderer) return presets;
    for (const CardPresetRow& row : kCardPresets) {
        if (!std::strstr(renderer, row.card)) continue;
        // Flags are OR-ed, so a later matching row adds to an earlier one and never clears it.
        presets.noDrawElements |= row.effect.noDrawElements;
        presets.noCompiledArrays |= row.effect.noCompiledArrays;
        presets.filterPreset |= row.effect.filterPreset;
        presets.keepContext |= row.effect.keepContext;
        presets.singleTextureOverlay |= row.effect.singleTextureOverlay;
    }
    return presets;
}

const char* GLErrorName(unsigned code)
{
    switch (code) {
    case 0x500: return "INVALID_ENUM";
    case 0x501: return "INVALID_VALUE";
    case 0x502: return "INVALID_OPERATION";
    case 0x503: return "STACK_OVERFLOW";
    case 0x504: return "STACK_UNDERFLOW";
    case 0x505: return "OUT_OF_MEMORY";
    default: return "UNKNOWN";
    }
}

std::string GLErrorLine(int place, const unsigned* codes, int count)
{
    if (!codes || count <= 0) return {};
    char part[96];
    // Codes are printed in decimal: place 7 with 0x500 and 0x505 gives "GL-ERROR(7):
    // INVALID_ENUM(1280), OUT_OF_MEMORY(1285)".
    std::snprintf(part, sizeof part, "GL-ERROR(%d): %s(%u)", place, GLErrorName(codes[0]), codes[0]);
    std::string line = part;
    for (int i = 1; i < count; ++i) {
        std::snprintf(part, sizeof part, ", %s(%u)", GLErrorName(codes[i]), codes[i]);
        line += part;
    }
    line += '\n';
    return line;
}
