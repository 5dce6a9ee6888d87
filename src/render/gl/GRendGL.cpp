// The OpenGL back end: configuration, the driver library and its entry points, the pixel format and
// rendering context, stopping, the texture-memory probe and the error log.
#include "render/gl/GRendGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/gl/GLDriverInfo.h"
#include "sys/SysGL.h"
#include "sys/SysMessageBox.h"

namespace {

// Adapts the typed symbol lookup to the untyped driver pointer that GLBindCoreEntryPoints is given
// along with it.
void* LookupLibrary(void* driver, const char* name)
{
    return sys::GLLibrarySymbol(static_cast<sys::GLDriver*>(driver), name);
}

// Whether every name of a null-terminated list is bound; logs each one that is not.
bool CheckBound(const char* const* names)
{
    bool all = true;
    for (const char* const* name = names; *name; ++name) {
        // A name without a slot in the entry point table counts as missing, just like a slot that
        // was left null. The loop goes on after a miss so that the log names them all.
        void** slot = GLCoreEntryPoint(*name);
        if (slot && *slot) continue;
        LogRaport("Cannot bind with %s", *name);
        all = false;
    }
    return all;
}

} // namespace

GRendGL::GRendGL(GAppBase* application) : GRend(application)
{
    // The member initialisers have already set driver to null, so nothing is freed here; the call
    // brings the entry points and render states to their starting values.
    ResetBindings();
    immediate.resize(kImmediateVertices);
}

GRendGL::~GRendGL()
{
    if (driver) {
        sys::GLFreeDriver(driver);
        driver = nullptr;
        // The entry points lead into the library just freed, so they must not outlive it.
        GLResetEntryPoints();
    }
}

void GRendGL::ReadConfig(int keepFloatColour)
{
    GRend::ReadConfig(keepFloatColour);
    GConfig* config = gc ? &gc->config : nullptr;
    auto getInt = [config](const char* section, const char* key, int def) {
        // Without gc, each key read here takes its default.
        return config ? config->GetInt(section, key, def) : def;
    };
    voodoo = getInt("rendGL", "voodoo", 0);
    // Only 0 and 1 are kept: a configured 3 becomes 1, and a negative value becomes 0.
    swapInterval = std::clamp(getInt("rendGL", "swapControl", 1), 0, 1);
    useVertexArray = getInt("rendGL", "useVertexArray", 1);
    byteColours = getInt("rendGL", "gltype", 0);
    useWinForCapturing = getInt("rend", "useWinForCapturing", 0);
}

// Frees the library but merely forgets the window, device context and rendering context; releasing
// those is the work of Stop.
void GRendGL::ResetBindings()
{
    GLResetEntryPoints();
    if (driver) sys::GLFreeDriver(driver);
    driver = nullptr;
    driverPath[0] = '\0';
    deviceContext = nullptr;
    renderContext = nullptr;
    started = 0;
    window = nullptr;
    ResetRenderStates();
    pixelFormatNumber = 0;
}

int GRendGL::BindLibrary(const char* path)
{
    if (!path || !*path) return 0;
    // Paths are compared without regard to case. A different path drops the old library first, so
    // if the new one then fails to load, no driver is left. The same path skips the loading and
    // only binds and checks the names again.
    if (driver && strcasecmp(driverPath, path) != 0) {
        sys::GLFreeDriver(driver);
        driver = nullptr;
        driverPath[0] = '\0';
        GLResetEntryPoints();
    }
    if (!driver) {
        // driverPath has 100 bytes, so a path may have at most 99 characters. A truncated copy
        // would never match the same path on the next call.
        if (std::strlen(path) >= sizeof driverPath) {
            LogWarning("OpenGL driver path too long (%llu characters): %s", static_cast<unsigned long long>(std::strlen(path)), path);
            return 0;
        }
        std::string error;
        driver = sys::GLLoadDriver(path, &error);
        if (!driver) {
            LogRaport("Cannot load the OpenGL driver %s: %s", path, error.c_str());
            return 0;
        }
        std::snprintf(driverPath, sizeof driverPath, "%s", path);
    }

    // Missing names do not end the check early, so one attempt logs them all. The library stays
    // loaded even when the result is 0.
    bool complete = true;
    for (const std::string& name : sys::GLMissingContextFunctions(driver)) {
        LogRaport("Cannot bind with %s", name.c_str());
        complete = false;
    }
    GLBindCoreEntryPoints(LookupLibrary, driver);
    if (!CheckBound(kGLRequiredFunctions)) complete = false;
    // The result is ignored on purpose: a missing optional function is logged but does not fail
    // the binding.
    CheckBound(kGLOptionalFunctions);
    return complete ? 1 : 0;
}

// The pixel format has to be set on the device context before a rendering context can be created
// from it. A failure returns with whatever was obtained still in the members, and Start then calls
// Stop(0) to release it.
int GRendGL::CreateContext()
{
    deviceContext = sys::GLGetDeviceContext(window);
    if (!deviceContext) return 0;
    if (!SetupPixelFormat()) return 0;
    renderContext = sys::GLCreateContext(driver, deviceContext);
    if (!renderContext) {
        std::string error = sys::GLLastError();
        LogRaport("ERROR %s", error.c_str());
        sys::ShowMessageBox(window, error.c_str(), "OpenGL Error", sys::kMbOk);
        return 0;
    }
    if (!sys::GLMakeCurrent(driver, deviceContext, renderContext)) {
        LogRaport("ERROR %s", sys::GLLastError().c_str());
        return 0;
    }
    return 1;
}

int GRendGL::SetupPixelFormat()
{
    sys::GLPixelFormat request;
    // A mode of 15 or 16 bits asks for 16 colour bits, unless trueColour is already set; 24 and 32
    // both ask for 24.
    request.colourBits = (trueColour || requestedColourBits >= 24) ? 24 : 16;
    request.doubleBuffer = 1;
    request.rgba = 1;

    // The deepest depth buffer the window's visual offers.
    static const int kDepths[] = {32, 24, 16};
    int format = 0;
    // The first depth that yields a format wins, so 16 is tried only after 32 and 24 have failed.
    // The number 0 means no format.
    for (int depth : kDepths) {
        request.depthBits = depth;
        format = sys::GLChoosePixelFormat(driver, deviceContext, request);
        if (format) break;
    }
    if (!format) return 0;

    LogRaport("Init rc 2 %llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(deviceContext)));
    if (!sys::GLSetPixelFormat(driver, deviceContext, format, request)) {
        LogRaport("ERROR %s", sys::GLLastError().c_str());
        return 0;
    }
    LogRaport("Init rc 3");
    // Starts as a copy of the request, so a field the description leaves unwritten shows what was
    // asked for.
    sys::GLPixelFormat f = request;
    sys::GLDescribePixelFormat(driver, deviceContext, format, &f);
    pixelFormatNumber = format;
    LogRaport("Visual ID: %2d  depth=%d  class=%s", format, f.depthBits, f.colourBits > 8 ? "TrueColor" : "PseudoColor");
    LogRaport("    bufferSize=%d level=%d renderType=%s doubleBuffer=%d stereo=%d", f.colourBits, f.layer,
              f.rgba ? "rgba" : "ci", f.doubleBuffer, f.stereo);
    LogRaport("    rgba: redSize=%d greenSize=%d blueSize=%d alphaSize=%d", f.redBits, f.greenBits, f.blueBits,
              f.alphaBits);
    LogRaport("    auxBuffers=%d depthSize=%d stencilSize=%d", f.auxBuffers, f.depthBits, f.stencilBits);
    LogRaport("    accum:%d redSize=%d greenSize=%d blueSize=%d alphaSize=%d", f.accumBits, f.accumRedBits,
              f.accumGreenBits, f.accumBlueBits, f.accumAlphaBits);
    LogRaport("    multiSample=%d multisampleBuffers=%d", 0, 0);
    LogRaport("    Opaque.");
    LogRaport("Init rc 4");
    // From here on trueColour and the stencil depth reflect the format obtained, not the one
    // requested.
    trueColour = (f.colourBits == 24 || f.colourBits == 32) ? 1 : 0;
    settings.depthHasStencil = f.stencilBits;
    return 1;
}

// The order matters: the last clear and swap need the context current, the context calls need the
// driver, and so the library goes last. Each part is guarded by its handle, so this also works
// before any start, as in Init, and after a start that failed halfway.
void GRendGL::Stop(int freeLibrary)
{
    if (renderContext) {
        if (gl.ClearColor && gl.Clear && gl.Finish) {
            gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            SetState(kStateDepthTest, 1);
            SetState(kStateDepthWrite, 1);
            gl.Clear(GL_COLOR_BUFFER_BIT);
            gl.Finish();
            Swap();
        }
        // The context is detached from the thread before it is deleted.
        sys::GLMakeCurrent(driver, nullptr, nullptr);
        // With deleteContext 0 the context lives on, but its handle is still dropped below, so the
        // next start creates a new one.
        if (deleteContext) sys::GLDeleteContext(driver, renderContext);
        renderContext = nullptr;
    }
    // These entries are keyed by texture names of the context being left, and a new context can
    // hand out the same numbers again.
    filters2D.clear();
    if (deviceContext) {
        sys::GLReleaseDeviceContext(window, deviceContext);
        deviceContext = nullptr;
    }
    GRend::Stop(freeLibrary);
    if (freeLibrary && driver) {
        sys::GLFreeDriver(driver);
        driver = nullptr;
        driverPath[0] = '\0';
        GLResetEntryPoints();
    }
    started = 0;
}

// Creates textures until their total passes limit or the driver refuses, then deletes them all.
// The sum counts 3 bytes a texel of level 0. With side 512 each texture adds 786432, so a limit of
// 1000000 ends after two with 1572864: the result can exceed the limit.
int GRendGL::QueryTextureMemory(int limit)
{
    if (!renderContext) return 0;
    int side = std::clamp(usableTextureSize, 1, 512);
    std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 3);
    std::vector<int> textures;
    long long total = 0;
    for (;;) {
        int texture = 0;
        CreateTextures(&texture, 0, 1);
        gl.Enable(GL_TEXTURE_2D);
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        const GLenum error = gl.GetError();
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.Disable(GL_TEXTURE_2D);
        // Kept even when the upload failed, because the name exists and must be deleted too.
        textures.push_back(texture);
        if (error == GL_NO_ERROR) {
            total += static_cast<long long>(side) * side * 3;
            if (total > limit) break;
        } else if (error == GL_OUT_OF_MEMORY && side > 1) {
            // A smaller texture may still fit in what is left, so the side is halved until even a
            // single texel is refused.
            side /= 2;
        } else {
            break;
        }
    }
    // The probe bound textures behind the cache's back.
    if (currentStage >= 0 && currentStage < kRendTextureStages) stageTexture[currentStage] = -1;
    for (int& texture : textures) gl.DeleteTextures(1, reinterpret_cast<const GLuint*>(&texture));
    const int result = static_cast<int>(std::min<long long>(total, 0x7FFFFFFF));
    LogRaport("Texture available on the card %d", result);
    return result;
}

int GRendGL::LogGLErrors(int place)
{
    if (!gl.GetError) return 0;
    unsigned codes[10];
    int count = 0;
    // The cap of 10 matches the array and ends the loop even if the driver keeps reporting errors.
    // Errors beyond it stay pending for the next call.
    while (count < 10) {
        const GLenum error = gl.GetError();
        if (error == GL_NO_ERROR) break;
        codes[count++] = error;
    }
    if (count == 0) return 0;
    std::fputs(GLErrorLine(place, codes, count).c_str(), stderr);
    return 1;
}

int GRendGL::Swap()
{
    return sys::GLSwapBuffers(driver, deviceContext) ? 1 : 0;
}
