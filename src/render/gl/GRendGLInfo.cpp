// The OpenGL back end: what the driver offers (extensions and their functions), the card presets
// and the start-up states of a new context.
#include "render/gl/GRendGL.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDriverInfo.h"
#include "sys/SysGL.h"

namespace {

// A missing GetString entry and a null answer from the driver both become an empty string, so
// callers can search, compare and log the result without a null test.
const char* DriverString(GLenum name)
{
    const GLubyte* text = gl.GetString ? gl.GetString(name) : nullptr;
    return text ? reinterpret_cast<const char*>(text) : "";
}

// Looks an extension function up into its slot; true when the driver has it.
template <class T> bool Find(sys::GLDriver* driver, T& slot, const char* name)
{
    // The slot is written on failure too, so it then holds null and not an older pointer.
    slot = reinterpret_cast<T>(sys::GLExtensionSymbol(driver, name));
    return slot != nullptr;
}

// Today's drivers list more extensions than one log line holds: the list goes out in lines of
// whole names, each with the same prefix, so none is cut.
void LogExtensions(const char* list)
{
    // The 64 characters held back cover the 20 of the prefix and leave some over for the rest of
    // the line.
    const size_t room = kLogLineSize - 64;
    std::string line;
    const char* p = list;
    for (;;) {
        while (*p == ' ') ++p;
        const char* start = p;
        while (*p && *p != ' ') ++p;
        const size_t length = static_cast<size_t>(p - start);
        // A line goes out when the next name and its space no longer fit, or when the list ends
        // (length 0). With room for 100, a line of 90 and a name of 10 make 101, so the line is
        // sent and the name starts the next one. An empty line is sent only at the end of the
        // list, so an empty list still logs one line.
        if ((length == 0 || line.size() + length + 1 > room) && (!line.empty() || length == 0)) {
            LogRaport("OPEN GL EXTENSIONS: %s", line.c_str());
            line.clear();
        }
        if (length == 0) break;
        if (!line.empty()) line += ' ';
        // A single name longer than a whole line is the exception: it is shortened to the room
        // there is.
        line.append(start, std::min(length, room));
    }
}

} // namespace

// Rebuilds the extension record from nothing for the current context, so it can run again for a
// new one. An extension counts once the driver lists it and the functions needed from it are
// found; a name in the list alone is not enough where functions are called.
int GRendGL::DetectExtensions()
{
    extensions = GRendGLExtensions{};
// The lookups below run only for listed extensions, so a pointer from an earlier detection would
// otherwise stay in its slot and look usable.
#define KESTRUNDO_GL_CLEAR(name, type) gl.name = nullptr;
    KESTRUNDO_GLEXT_FUNCTIONS(KESTRUNDO_GL_CLEAR)
#undef KESTRUNDO_GL_CLEAR
    SetTextureUnitCount(1);
    settings.lodBiasSupported = 0;

    const char* list = DriverString(GL_EXTENSIONS);
    auto listed = [list](const char* name) { return sys::ExtensionListed(list, name); };
    const bool version12 = GLVersionAtLeast(DriverString(GL_VERSION), 1, 2);

    if (listed("GL_EXT_texture_filter_anisotropic")) {
        extensions.anisotropic = 1;
        // Level 1 means no anisotropy, and it stays in force if the query writes nothing.
        GLfloat level = 1.0f;
        gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &level);
        anisotropyLevel = level;
    }
    // Edge clamping is part of OpenGL from 1.2 on, so such a driver need not list the extension.
    extensions.edgeClamp = (version12 || listed("GL_EXT_texture_edge_clamp")) ? 1 : 0;

    if (useVertexArray) {
        // The core functions are preferred. DrawArrays and DrawElements are optional, since the
        // drawing code can send the same arrays element by element between Begin and End.
        if (gl.ArrayElement && gl.ColorPointer && gl.TexCoordPointer && gl.VertexPointer) {
            extensions.vertexArrays = 1;
            extensions.coreVertexArrays = 1;
            extensions.drawArrays = gl.DrawArrays ? 1 : 0;
            extensions.drawElements = gl.DrawElements ? 1 : 0;
        } else if (listed("GL_EXT_vertex_array")) {
            // Each lookup has its own variable, so one missing function does not stop the others
            // from being looked up. This branch leaves drawElements at 0, and patches then go
            // through ArrayElement.
            const bool element = Find(driver, gl.ArrayElementEXT, "glArrayElementEXT");
            const bool colour = Find(driver, gl.ColorPointerEXT, "glColorPointerEXT");
            const bool draw = Find(driver, gl.DrawArraysEXT, "glDrawArraysEXT");
            const bool coords = Find(driver, gl.TexCoordPointerEXT, "glTexCoordPointerEXT");
            const bool vertex = Find(driver, gl.VertexPointerEXT, "glVertexPointerEXT");
            extensions.vertexArrays = (element && colour && coords && vertex) ? 1 : 0;
            extensions.drawArrays = (extensions.vertexArrays && draw) ? 1 : 0;
        }
    }

    if (listed("GL_EXT_texture_lod_bias")) settings.lodBiasSupported = 1;

    // Both names stand for the same two functions. Lock and unlock are needed together, because
    // the drawing code pairs them around a draw.
    for (const char* name : {"GL_EXT_compiled_vertex_array", "GL_SGI_compiled_vertex_array"}) {
        if (!listed(name)) continue;
        const bool lock = Find(driver, gl.LockArraysEXT, "glLockArraysEXT");
        const bool unlock = Find(driver, gl.UnlockArraysEXT, "glUnlockArraysEXT");
        if (lock && unlock) extensions.compiledArrays = 1;
    }

    // The result is a code, not a flag: 1 is the ARB form, 2 the SGIS form with coordinate arrays
    // for each unit, 3 the SGIS form with per-vertex calls alone. If ARB is listed but one of its
    // functions is missing, the SGIS forms are still tried.
    if (listed("GL_ARB_multitexture") && Find(driver, gl.ClientActiveTextureARB, "glClientActiveTextureARB") &&
        Find(driver, gl.ActiveTextureARB, "glActiveTextureARB") &&
        Find(driver, gl.MultiTexCoord2fARB, "glMultiTexCoord2fARB") &&
        Find(driver, gl.MultiTexCoord2fvARB, "glMultiTexCoord2fvARB")) {
        extensions.multitexture = 1;
    } else if (listed("GL_SGIS_multitexture")) {
        const bool pointer = Find(driver, gl.MultiTexCoordPointerSGIS, "glMultiTexCoordPointerSGIS");
        const bool select = Find(driver, gl.SelectTextureSGIS, "glSelectTextureSGIS");
        const bool coordSet = Find(driver, gl.SelectTextureCoordSetSGIS, "glSelectTextureCoordSetSGIS");
        const bool coord = Find(driver, gl.MultiTexCoord2fSGIS, "glMultiTexCoord2fSGIS");
        const bool coordv = Find(driver, gl.MultiTexCoord2fvSGIS, "glMultiTexCoord2fvSGIS");
        if (pointer && select && coordSet && coord && coordv)
            extensions.multitexture = 2;
        else if (select && coord && coordv)
            extensions.multitexture = 3;
    }
    if (extensions.multitexture) {
        GLint units = 1;
        // The two extensions have different query names. A driver that writes nothing or reports 0
        // still counts as having one unit.
        gl.GetIntegerv(extensions.multitexture == 1 ? GL_MAX_TEXTURE_UNITS_ARB : kGLMaxTexturesSGIS, &units);
        SetTextureUnitCount(std::max(units, 1));
    }

    if (listed("GL_ARB_transpose_matrix") &&
        Find(driver, gl.LoadTransposeMatrixfARB, "glLoadTransposeMatrixfARB") &&
        Find(driver, gl.LoadTransposeMatrixdARB, "glLoadTransposeMatrixdARB") &&
        Find(driver, gl.MultTransposeMatrixfARB, "glMultTransposeMatrixfARB") &&
        Find(driver, gl.MultTransposeMatrixdARB, "glMultTransposeMatrixdARB"))
        extensions.transposeMatrix = 1;
    extensions.swapControl = sys::GLHasSwapControl(driver, deviceContext) ? 1 : 0;
    extensions.clipVolumeHint = listed("GL_EXT_clip_volume_hint") ? 1 : 0;

    // Form 3 has no way to point a coordinate array at the second unit, so vertex arrays are given
    // up and drawing goes vertex by vertex.
    if (extensions.multitexture == 3) extensions.vertexArrays = 0;
    return 1;
}

// Returns 0 to refuse the Windows generic software renderer and 1 once the context is set up. The
// context must be current, as everything here queries it or sets its state.
int GRendGL::ReadDriverInfo()
{
    if (strncasecmp(DriverString(GL_VENDOR), "GDI", 3) == 0) return 0;
    DetectExtensions();
    const char* renderer = DriverString(GL_RENDERER);
    if (strcasecmp(renderer, "GDI Generic") == 0) return 0;

    LogExtensions(DriverString(GL_EXTENSIONS));
    LogRaport("OPEN GL VERSION: %s", DriverString(GL_VERSION));
    LogRaport("OPEN GL VENDOR: %s", DriverString(GL_VENDOR));
    LogRaport("OPEN GL RENDERER: %s", renderer);

    if (settings.usePresets) {
        // Presets come after detection, which resets the extension record and would undo them.
        const GLCardPresets presets = GLCardPresetsFor(renderer);
        if (presets.noDrawElements) extensions.drawElements = 0;
        if (presets.noCompiledArrays) extensions.compiledArrays = 0;
        if (presets.filterPreset) {
            settings.mipMode = 1;
            settings.minMode = 0;
            settings.magMode = 1;
        }
        if (presets.keepContext) deleteContext = 0;
        if (presets.singleTextureOverlay) settings.singleTextureOverlay = 1;
    }

    gl.DepthFunc(GL_LEQUAL);
    SetState(kStateCull, 1);
    SetState(kStateDepthTest, 1);
    gl.CullFace(GL_BACK);
    gl.Disable(GL_NORMALIZE);

    static const GLenum kCoords[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum kGenerate[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    // Plane i has its 1 in place i, so generated S equals x, T equals y, R equals z and Q equals
    // w. Generation itself is switched off again below, leaving the planes ready for code that
    // enables it.
    for (int i = 0; i < 4; ++i) {
        GLint plane[4] = {0, 0, 0, 0};
        plane[i] = 1;
        gl.TexGeni(kCoords[i], GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        gl.TexGeniv(kCoords[i], GL_OBJECT_PLANE, plane);
        gl.TexGeniv(kCoords[i], GL_EYE_PLANE, plane);
    }
    for (GLenum generate : kGenerate) gl.Disable(generate);

    SetColourBytes(255, 255, 255, 255);
    gl.Hint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    GLint maxSize = 0;
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    settings.maxTextureSize = maxSize;
    GLint width = 0, height = 0;
    // A proxy texture takes no memory: the driver reports width and height 0 for a size it cannot
    // hold. The loop halves from 4096 and stops at the first size accepted; if 4096 gives 0 and
    // 2048 gives 2048, then 2048 is used.
    for (int side = 4096; side >= 1; side /= 2) {
        gl.TexImage2D(GL_PROXY_TEXTURE_2D, 0, GL_RGB5, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
        gl.GetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        gl.GetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
        if (width > 0 && height > 0) break;
    }
    // If no probe was accepted, the driver's stated maximum is used alone.
    if (width <= 0 || height <= 0) width = height = maxSize;
    usableTextureSize = std::min({static_cast<int>(maxSize), static_cast<int>(width), static_cast<int>(height)});

    SetState(kStateClip, 1);
    SetState(kStateDither, settings.dither);
    // Rows are read without padding. With OpenGL's default of 4, a row of two RGB texels, 6 bytes,
    // would be taken as 8.
    gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.Disable(GL_NORMALIZE);

    ResetRenderStates();
    SetColourBytes(255, 255, 255, 255);
    SetEnvColour(0);
    SetTextureStageCount(1);
    SetState(kStateFog, 0);

    // The interval is logged before and after the change, which shows whether the driver took it.
    if (extensions.swapControl) {
        LogRaport("SwapControlAmount %d", sys::GLGetSwapInterval(driver));
        sys::GLSetSwapInterval(driver, swapInterval);
        LogRaport("SwapControlAmount %d", sys::GLGetSwapInterval(driver));
    }
    return 1;
}
