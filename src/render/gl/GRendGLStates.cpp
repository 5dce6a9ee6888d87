// The OpenGL back end per frame: camera and frame set-up, clears, cached render states, texture
// units, textures, immediate mode and the client arrays of the patch passes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GAppBase.h"
#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/gl/GRendGL.h"
#include "render/image/GTextureRecord.h"
#include "sys/SysGL.h"

namespace {

// Each row holds the source factor, then the destination factor, and the blend mode is the row
// index. Row 0 overwrites the target, row 2 is ordinary alpha blending, and row 6 suits colours
// already multiplied by their alpha.
const GLenum kBlendFactors[7][2] = {
    {GL_ONE, GL_ZERO},
    {GL_SRC_ALPHA, GL_ONE},
    {GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
    {GL_ONE, GL_ONE},
    {GL_ZERO, GL_ONE_MINUS_SRC_ALPHA},
    {GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
};

// The index is the combine mode kept per unit in stageCombine, so the order must not change: 0 has
// to stay modulate, which Begin2D and End rely on.
const GLint kCombineModes[5] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE, GL_ADD};

// Capabilities of the state kinds 0..6.
const GLenum kStateCaps[7] = {GL_BLEND, GL_CULL_FACE, GL_DEPTH_TEST, GL_ALPHA_TEST, GL_SCISSOR_TEST, GL_DITHER, GL_FOG};

// Indexed by the primitive numbers given to Begin. End accepts 0 to kPrimQuads, so a new primitive
// needs its entry at the matching place here.
const GLenum kPrimitives[7] = {GL_LINE_STRIP, GL_LINES, GL_LINE_LOOP, GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN,
                               GL_QUADS};

// Indexed by the entries of envColour. Row 1, all zero, equals the colour a new OpenGL context
// starts with, which is why ResetRenderStates notes index 1.
const GLfloat kEnvColours[3][4] = {{1, 1, 1, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};

// Places of the frame grab in the OpenGL error lines (GL-ERROR(place)): errors left by the
// drawing before the read, and errors of the read itself.
constexpr int kGLErrorsBeforeGrab = 5;
constexpr int kGLErrorsOfGrab = 6;

// One row per pixel type: the layout of the pixels in memory, the format OpenGL should store them
// in for 32-bit and for 16-bit textures, and the bytes per pixel in memory.
struct PixelFormatRow {
    GLenum client;
    GLint internal32;
    GLint internal16;
    int bytes;
};
const PixelFormatRow kPixelFormats[5] = {
    {GL_ALPHA, GL_ALPHA8, GL_ALPHA8, 1},
    {GL_LUMINANCE, GL_LUMINANCE8, GL_LUMINANCE8, 1},
    {GL_LUMINANCE, GL_INTENSITY8, GL_INTENSITY8, 1},   // intensity is no pixel format: one grey byte
    {GL_RGB, GL_RGB8, GL_RGB5, 3},
    {GL_RGBA, GL_RGBA8, GL_RGBA4, 4},
};

void Capability(GLenum cap, int on)
{
    if (on)
        gl.Enable(cap);
    else
        gl.Disable(cap);
}

// Pixels of level 0 and, with allLevels, of every smaller level of the mip chains' layout: each
// side halved rounding up, down to 1 x 1.
long long ChainPixels(int width, int height, int allLevels)
{
    // Both sides must be at least 1. A 5 x 3 image with all levels gives 5 x 3, 3 x 2, 2 x 1 and 1
    // x 1, so 15 + 6 + 2 + 1 = 24 pixels. Rounding up keeps a side at 1 once it gets there, so the
    // loop ends.
    long long pixels = 0;
    for (;;) {
        pixels += static_cast<long long>(width) * height;
        if (!allLevels || (width == 1 && height == 1)) break;
        width = (width + 1) / 2;
        height = (height + 1) / 2;
    }
    return pixels;
}

} // namespace

// ---- frame and camera ----

bool GRendGL::WireFrame() const
{
    return static_cast<int>(DevSwitch(kSwitchWire)) != 0;
}

int GRendGL::BeginScene()
{
    ResetTextureStages();
    if (settings.lodBiasSupported)
        gl.TexEnvf(GL_TEXTURE_FILTER_CONTROL_EXT, GL_TEXTURE_LOD_BIAS_EXT, settings.lodBias);
    // Polygon mode is set anew for each scene because Begin2D switches wire frame back to filled
    // polygons.
    if (gl.PolygonMode) gl.PolygonMode(GL_FRONT_AND_BACK, WireFrame() ? GL_LINE : GL_FILL);
    SetState(kStateDither, settings.dither);
    return 1;
}

void GRendGL::EndScene()
{
    Swap();
}

void GRendGL::EndFrame(int present)
{
    if (present) Swap();
}

int GRendGL::SetCamera(const GRect& view, float fovDegrees, float nearPlane, const Matrix34& camera, int, int)
{
    gl.Disable(GL_LIGHTING);
    const int width = view.x1 - view.x0, height = view.y1 - view.y0;
    // The rectangle counts y downwards while OpenGL counts it upwards from the bottom edge. With a
    // device height of 480 and y1 = 400, the lower edge lies at 80.
    const int y = DeviceViewportHeight() - view.y1;
    gl.Viewport(view.x0, y, width, height);
    gl.Scissor(view.x0, y, width, height);
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // Dividing by 360 instead of 180 turns degrees into radians and halves the angle in one step.
    // The angle is the horizontal one: 90 degrees gives t = 1, so a near plane of 4 at aspect 4:3
    // reaches 4 to each side and 3 up and down.
    const double t = std::tan(fovDegrees * 3.14159265358979323846 / 360.0);
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    const double n = nearPlane;
    // glFrustum multiplies the current matrix, so the identity must be loaded first. The near
    // plane must be greater than zero, and anything beyond 4096 units is cut off.
    gl.Frustum(-n * t, n * t, -n * t / aspect, n * t / aspect, n, 4096.0);
    // Model-view has to be selected again before the identity and the camera are loaded, or they
    // would replace the projection just built.
    gl.MatrixMode(GL_MODELVIEW);
    gl.DepthFunc(GL_LEQUAL);
    gl.DepthRange(0.0, 1.0);
    SetState(kStateDepthTest, 1);
    SetState(kStateDepthWrite, 1);
    gl.LoadIdentity();
    ClearMatrixStack();
    PushMatrix(camera, 0);
    return StoreMatrix();
}

void GRendGL::Begin2D(int clear)
{
    const int width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    gl.Viewport(viewport.x0, viewport.y0, width, height);
    gl.Scissor(viewport.x0, viewport.y0, width, height);
    if (clear) ResetTextureStages();
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    // One unit is one pixel, with the origin at the top left and y growing downwards. The wide
    // depth range keeps 2D drawing from being clipped by its z.
    gl.Ortho(0, width, height, 0, -99999, 99999);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    Set2DStates();
    // With this at 0, ApplyFilter2D lets each 2D texture use the filter it was created with.
    nearest2D = 0;
    // Modulate is what the unit's cache then holds.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The mode above went to OpenGL directly, past SetTextureEnvMode, so the cache entry of the
    // selected unit is set by hand to 0, the index of modulate.
    if (currentStage >= 0 && currentStage < kRendTextureStages) stageCombine[currentStage] = 0;
    if (clear) {
        gl.ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl.Clear(GL_COLOR_BUFFER_BIT);
    }
    // 2D drawing stays solid in wire frame mode; the next BeginScene brings the lines back.
    if (gl.PolygonMode && WireFrame()) gl.PolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void GRendGL::SetViewport(const GRect& rect)
{
    // Only the scissor rectangle moves. The OpenGL viewport and the projection stay as they were,
    // so the picture is cut to the rectangle, not scaled into it.
    gl.Scissor(rect.x0, DeviceViewportHeight() - rect.y1, rect.x1 - rect.x0, rect.y1 - rect.y0);
}

void GRendGL::Clear(int colour, int depth)
{
    if (!colour && !depth) return;
    GLbitfield mask = 0;
    if (depth) {
        SetState(kStateDepthTest, 1);
        // glClear obeys the depth mask: with depth writes off, the depth buffer would keep its old
        // contents. Both states stay on after the clear.
        SetState(kStateDepthWrite, 1);
        gl.ClearDepth(1.0);
        mask |= GL_DEPTH_BUFFER_BIT;
        // Where depth and stencil share a buffer, they are cleared together.
        if (settings.depthHasStencil) mask |= GL_STENCIL_BUFFER_BIT;
    }
    if (colour) {
        gl.ClearColor(level.backColour[0], level.backColour[1], level.backColour[2], 1.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    gl.Clear(mask);
}

void GRendGL::DrawFade(const float* colour, float strength)
{
    // The base class draws the fade, so a pixel projection and an identity model-view matrix are
    // set up for it first. They stay in place afterwards, and 3D drawing needs SetCamera again.
    const int width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    gl.MatrixMode(GL_PROJECTION);
    gl.LoadIdentity();
    gl.Viewport(viewport.x0, viewport.y0, width, height);
    gl.Ortho(0, width, height, 0, -99999, 99999);
    gl.MatrixMode(GL_MODELVIEW);
    gl.LoadIdentity();
    GRend::DrawFade(colour, strength);
}

void GRendGL::SetWorldMatrix(const Matrix44& matrix)
{
    // Matrix44 is stored row by row, while OpenGL expects columns. The extension transposes during
    // the load; otherwise it is done below, where for example element 3 (row 0, column 3) moves to
    // place 12. Either way the matrix replaces the one of the current matrix mode, which should be
    // model-view.
    if (extensions.transposeMatrix && gl.LoadTransposeMatrixfARB) {
        gl.LoadTransposeMatrixfARB(matrix.m);
        return;
    }
    GLfloat columnMajor[16];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) columnMajor[col * 4 + row] = matrix.m[row * 4 + col];
    gl.LoadMatrixf(columnMajor);
}

void GRendGL::GrabFrame(uint32_t* buffer)
{
    if (useWinForCapturing) {
        GRend::GrabFrame(buffer);
        return;
    }
    const int width = viewport.x1 - viewport.x0, height = viewport.y1 - viewport.y0;
    if (!buffer || width <= 0 || height <= 0) return FailGrab("the viewport is empty");
    if (!gl.ReadPixels || !gl.GetError) return FailGrab("OpenGL offers no pixel read-back");
    // Errors still pending come from the drawing before: they are written as such rather than
    // taken for a failed read.
    LogGLErrors(kGLErrorsBeforeGrab);
    // The buffer must hold width * height 32-bit pixels. Rows of four-byte pixels meet this
    // alignment at any width, so no padding falls between them.
    gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
    gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, buffer);
    if (LogGLErrors(kGLErrorsOfGrab)) return FailGrab("OpenGL could not read the frame buffer");
    auto* bytes = reinterpret_cast<uint8_t*>(buffer);
    const size_t pixels = static_cast<size_t>(width) * height;
    // OpenGL delivers red first; swapping bytes 0 and 2 gives the caller blue, green, red, alpha.
    // The rows stay in OpenGL's order, the bottom one first.
    for (size_t i = 0; i < pixels; ++i) std::swap(bytes[4 * i], bytes[4 * i + 2]);
}

// ---- render states ----

void GRendGL::DeviceSetState(int kind, int value)
{
    // Depth writing is a mask in OpenGL, not a capability, so it has no entry in kStateCaps and
    // must be handled before the range check.
    if (kind == kStateDepthWrite) {
        gl.DepthMask(value ? GL_TRUE : GL_FALSE);
        return;
    }
    if (kind < 0 || kind > kStateFog) return;
    Capability(kStateCaps[kind], value);
    // The fog values are sent whenever fog is switched on, so a change in the level's fog takes
    // effect the next time it is enabled.
    if (kind == kStateFog && value) SendFog();
}

void GRendGL::SendFog()
{
    static const GLint kFogModes[3] = {GL_LINEAR, GL_EXP, GL_EXP2};
    const GRendLevel& p = level;
    // Clamping keeps the table index valid for any stored fog mode: values below 0 become linear,
    // values above 2 become squared exponential.
    const int mode = std::clamp(static_cast<int>(p.fogMode), 0, 2);
    gl.Fogi(GL_FOG_MODE, kFogModes[mode]);
    gl.Fogf(GL_FOG_DENSITY, p.fogDensity);
    // Start and end are stored as fractions of the view distance: at a distance of 2000, ranges of
    // 0.5 and 1 put the linear fog between 1000 and 2000. The exponential modes use the density
    // instead.
    gl.Fogf(GL_FOG_START, p.viewDistance * p.fogRange0);
    gl.Fogf(GL_FOG_END, p.viewDistance * p.fogRange1);
    const GLfloat colour[4] = {p.fogColour[0], p.fogColour[1], p.fogColour[2], 0.3f};
    gl.Fogfv(GL_FOG_COLOR, colour);
}

void GRendGL::DeviceSetBlendMode(int mode)
{
    // The mode must be 0 to 6, a row of kBlendFactors.
    gl.BlendFunc(kBlendFactors[mode][0], kBlendFactors[mode][1]);
}

void GRendGL::DeviceSetAlphaRef(float reference)
{
    gl.AlphaFunc(GL_GREATER, reference);
}

void GRendGL::DeviceSetTextureEnvMode(int stage, int mode)
{
    if (mode < 0 || mode > 4) {
        LogWarning("OpenGL: texture combine mode %d does not exist; modulate is used", mode);
        mode = 0;
    }
    // This acts on the unit currently selected, not on the stage passed in, so the caller must
    // have selected that unit before.
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kCombineModes[mode]);
}

// -1 (no texture) binds the default object, which holds no image: the unit then draws as if
// texturing were off. Binding the name -1 itself would make a stray texture object.
void GRendGL::DeviceSetTexture(int stage, int texture)
{
    gl.BindTexture(GL_TEXTURE_2D, texture < 0 ? 0u : static_cast<GLuint>(texture));
}

int GRendGL::ResetRenderStates()
{
    const int result = GRend::ResetRenderStates();
    for (int& index : envColour) index = 1;
    clipHint = 0;   // a new context starts with its own hint
    return result;
}

void GRendGL::ResetTextureStages()
{
    GRend::ResetTextureStages();
    // From here on the cached values are sent to OpenGL directly, whether or not they changed, so
    // that cache and context agree again whatever was done in between.
    gl.DepthMask(states[kStateDepthWrite] ? GL_TRUE : GL_FALSE);
    for (int& index : envColour) index = 0;
    if (extensions.multitexture && settings.textureStages > 1) {
        // Unit 1 is handled first so that unit 0 is the selected one afterwards; the environment
        // calls for unit 0 further down depend on it.
        SelectTextureUnit(1);
        gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kEnvColours[envColour[1]]);
        gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kCombineModes[stageCombine[1]]);
        SelectTextureUnit(0);
    }
    Capability(GL_BLEND, states[kStateBlend]);
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kEnvColours[envColour[0]]);
    gl.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kCombineModes[stageCombine[0]]);
    // Culling belongs to the context, not to a unit: it is re-applied whatever the driver offers,
    // so the cache never disagrees with it.
    Capability(GL_CULL_FACE, states[kStateCull]);
    Capability(GL_DEPTH_TEST, states[kStateDepthTest]);
    Capability(GL_ALPHA_TEST, states[kStateAlphaTest]);
    Capability(GL_SCISSOR_TEST, states[kStateClip]);
    Capability(GL_DITHER, states[kStateDither]);
    Capability(GL_FOG, states[kStateFog]);
    gl.AlphaFunc(GL_GREATER, alphaRef);
}

void GRendGL::BeginAdditiveOverlay()
{
    gl.PushMatrix();
    // The matrix replaces the camera's: x and y shrink to 0.003 of their size and y is flipped, so
    // a point at (100, 100) lands at (0.3, -0.3). It must be loaded before the base class begins
    // the overlay.
    const GLfloat scale[16] = {0.003f, 0, 0, 0, 0, -0.003f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    gl.LoadMatrixf(scale);
    GRend::BeginAdditiveOverlay();
}

// The overlay's matrix goes again, so the model-view stack does not grow by one every frame.
void GRendGL::EndAdditiveOverlay()
{
    GRend::EndAdditiveOverlay();
    gl.PopMatrix();
}

void GRendGL::SetEnvColour(int index)
{
    if (index < 0 || index > 2) {
        LogWarning("OpenGL: environment colour %d does not exist; ignored", index);
        return;
    }
    // The colour belongs to the selected unit, so it is noted for that unit; ResetTextureStages
    // sends the noted index again.
    if (currentStage >= 0 && currentStage < kRendTextureStages) envColour[currentStage] = index;
    gl.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, kEnvColours[index]);
}

// A unit the driver does not have is never selected: the caches of the current unit would
// otherwise describe a unit that is not the one OpenGL draws with.
void GRendGL::SelectTextureUnit(int unit)
{
    if (unit == currentStage) return;
    // A stage count of 0 still counts as one unit, so unit 0 can be selected without
    // multitexturing.
    if (unit < 0 || unit >= std::max(settings.textureStages, 1)) return;
    // Value 1 means the ARB extension, 2 and above the SGIS one. With 0 there is nothing to call,
    // and only the current unit is noted.
    if (extensions.multitexture == 1)
        gl.ActiveTextureARB(GL_TEXTURE0_ARB + unit);
    else if (extensions.multitexture >= 2)
        gl.SelectTextureSGIS(kGLTexture0SGIS + unit);
    currentStage = unit;
}

// ---- textures ----

void GRendGL::ForgetBoundTexture()
{
    // Callers have just bound object 0 directly, without SetTexture. The cache entry becomes -1,
    // the value for no texture, so it does not go on naming a texture that is no longer bound.
    if (currentStage >= 0 && currentStage < kRendTextureStages) stageTexture[currentStage] = -1;
}

void GRendGL::ApplyAnisotropy()
{
    // Anisotropy is stored in the bound texture object, not in the unit, so this must come after
    // the texture has been bound.
    if (anisotropicFiltering && extensions.anisotropic)
        gl.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropyLevel);
}

void GRendGL::ApplyWrap(int repeatU, int repeatV)
{
    // Plain GL_CLAMP can blend the border colour into the edges under linear filtering, which
    // shows as seams; clamping to the edge avoids that and is used where offered.
    const GLint clamp = extensions.edgeClamp ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeatU ? GL_REPEAT : clamp);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeatV ? GL_REPEAT : clamp);
}

int GRendGL::CreateTextures(int* textures, int first, int count)
{
    if (!textures || count <= 0) return 1;
    for (int i = 0; i < count; ++i) textures[i] = first + i;
    // glGenTextures overwrites the numbers just filled in, so the caller must use the names found
    // in the array and not count up from first.
    gl.GenTextures(count, reinterpret_cast<GLuint*>(textures));
    // A name that comes back is a new texture: what was known of the old one is gone.
    for (int i = 0; i < count; ++i) filters2D.erase(textures[i]);
    return 1;
}

int GRendGL::CreateTexture(uint8_t* pixels, int width, int height, int filtered, int pixelType)
{
    if (!pixels || width <= 0 || height <= 0 || pixelType < 0) {
        LogWarning("OpenGL: cannot create a %d x %d texture of pixel type %d", width, height, pixelType);
        return -1;
    }
    int texture = 0;
    CreateTextures(&texture, 3000, 1);
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    const GLint filter = filtered ? GL_LINEAR : GL_NEAREST;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    ApplyWrap(0, 0);
    // The second value notes that the object now uses nearest filtering. It must match the filter
    // set above, because ApplyFilter2D skips the OpenGL call when the two agree.
    filters2D[texture] = Filter2D{filtered != 0, !filtered};

    // Our pixels are blue, green, red (alpha); OpenGL takes red first.
    const int type = std::min(pixelType, 4);
    if (type == 3 || type == 4) {
        const int bytes = kPixelFormats[type].bytes;
        // A filtered texture needs the whole mip chain in pixels, an unfiltered one just level 0.
        // The swap happens in place, so the caller's buffer is changed.
        const long long count = ChainPixels(width, height, filtered);
        for (long long i = 0; i < count; ++i) std::swap(pixels[i * bytes], pixels[i * bytes + 2]);
    }
    UploadLevels(width, height, pixels, type, filtered);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.Disable(GL_TEXTURE_2D);
    ForgetBoundTexture();
    return texture;
}

int GRendGL::UploadTextureLevels(int texture, const GTextureRecord* record, const GTextureImage* image,
                                 uint8_t* levels)
{
    if (!record || !image || !levels) {
        LogWarning("OpenGL: texture %d upload without its record, image or pixels; skipped", texture);
        return 1;
    }
    gl.Enable(GL_TEXTURE_2D);
    gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
    // Textures of this kind are sampled linearly from level 0 whatever the filter settings say;
    // the others follow the settings.
    if (record->kind == 4) {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    } else {
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, settings.magMode ? GL_LINEAR : GL_NEAREST);
        static const GLint kMinFilters[3][2] = {
            {GL_LINEAR, GL_NEAREST},
            {GL_LINEAR_MIPMAP_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
            {GL_LINEAR_MIPMAP_LINEAR, GL_NEAREST_MIPMAP_LINEAR},
        };
        // The row picks the mipmap use: none, nearest level, or a blend of two levels for any mode
        // other than 0 and 1. The column picks linear or nearest sampling within a level.
        const int row = settings.mipMode == 0 ? 0 : settings.mipMode == 1 ? 1 : 2;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kMinFilters[row][settings.minMode ? 0 : 1]);
    }
    ApplyWrap(record->wrapU, record->wrapV);
    // Unlike in CreateTexture no channels are swapped here, so colour levels must already have red
    // first.
    UploadLevels(image->width, image->height, levels, image->pixelType);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.Disable(GL_TEXTURE_2D);
    ForgetBoundTexture();
    return 1;
}

void GRendGL::UploadLevels(int width, int height, uint8_t* data, int pixelType, int allLevels)
{
    if (!data || width <= 0 || height <= 0 || pixelType < 0) {
        LogWarning("OpenGL: cannot upload a %d x %d texture of pixel type %d", width, height, pixelType);
        return;
    }
    const PixelFormatRow& format = kPixelFormats[std::min(pixelType, 4)];
    // The choice affects only the format OpenGL stores; the pixels handed over keep one byte per
    // channel.
    const bool sixteen = Prefers16BitTextures(requestedColourBits) != 0;
    // The chain holds each level at its sides halved rounding up; OpenGL wants them halved
    // rounding down. The two agree for powers of two; otherwise each OpenGL level takes the
    // top-left part of the stored level, read with the stored row length.
    int stored[2] = {width, height};
    for (int level = 0;; ++level) {
        // The shorter side reaches 0 before the longer one is done, so it is held at 1: an 8 x 2
        // image ends with 2 x 1 and 1 x 1.
        const int w = std::max(width >> level, 1), h = std::max(height >> level, 1);
        // Dithering works on the caller's pixels, and must come before the upload of this level.
        if (sixteen && settings.textures16BitDither && format.bytes >= 3)
            DitherToBits(data, format.bytes, stored[0], stored[1], 5, 5, 5);
        // For a 5 x 3 image, level 1 is 2 x 1 for OpenGL but 3 x 2 in memory, so the row length is
        // 3. Zero means that rows are as long as the level is wide.
        gl.PixelStorei(GL_UNPACK_ROW_LENGTH, stored[0] != w ? stored[0] : 0);
        gl.TexImage2D(GL_TEXTURE_2D, level, sixteen ? format.internal16 : format.internal32, w, h, 0, format.client,
                      GL_UNSIGNED_BYTE, data);
        // The step to the next level uses the stored size, not w and h; otherwise every level
        // after an odd-sized one would start at the wrong pixel.
        data += static_cast<size_t>(stored[0]) * stored[1] * format.bytes;
        textureBytesUsed += w * h * (sixteen ? 2 : format.bytes);
        if (!allLevels || (w == 1 && h == 1)) break;
        stored[0] = (stored[0] + 1) / 2;
        stored[1] = (stored[1] + 1) / 2;
    }
    // Row length is context state: left set, it would make later uploads read their rows at the
    // wrong distance.
    gl.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    LogGLErrors(2);
}

void GRendGL::DeleteTexture(int texture)
{
    if (texture == -1) return;
    DeleteTextures(&texture, 1);
}

void GRendGL::DeleteTextures(const int* textures, int count)
{
    if (!textures || count <= 0) return;
    gl.DeleteTextures(count, reinterpret_cast<const GLuint*>(textures));
    // A deleted name may come back from the next glGenTextures.
    for (int i = 0; i < count; ++i) {
        // OpenGL itself falls back to object 0 where a deleted texture was bound, so the cache
        // entry of every such unit becomes -1. Otherwise a new texture with the same name would
        // seem to be bound already.
        for (int& bound : stageTexture)
            if (bound == textures[i]) bound = -1;
        filters2D.erase(textures[i]);
    }
}

void GRendGL::ClampTextureSize(int* width, int* height)
{
    if (width) *width = std::min(*width, usableTextureSize);
    if (height) *height = std::min(*height, usableTextureSize);
}

void GRendGL::SetTextureStageCount(int count)
{
    const int units = std::max(settings.textureStages, 1);
    count = std::clamp(count, 0, units);
    // Both loops run downwards, so unit 0 is the last one selected for any count.
    // SetTextureWithMode relies on this when it sets its texture without selecting a unit.
    for (int unit = units - 1; unit >= count; --unit) {
        SelectTextureUnit(unit);
        gl.Disable(GL_TEXTURE_2D);
    }
    for (int unit = count - 1; unit >= 0; --unit) {
        SelectTextureUnit(unit);
        gl.Enable(GL_TEXTURE_2D);
    }
}

// No texture (-1) draws with the vertex colours alone, as SetTexturePair does.
void GRendGL::SetTextureWithMode(int texture, int mode)
{
    if (texture < 0) {
        SetTextureStageCount(0);
        return;
    }
    SetTextureStageCount(1);
    SetTexture(texture);
    ApplyAnisotropy();
    SetTextureEnvMode(mode);
}

void GRendGL::SetManagedTextureWithMode(int managedTexture, int mode, float phase, float rate)
{
    // Without a scene or active textures the earlier texture state simply stays in force.
    if (!scene || !scene->TexturesActive()) return;
    SetTextureWithMode(scene->FrameTexture(managedTexture, phase, rate), mode);
}

void GRendGL::SetManagedTexturePair(int managedA, int modeA, int managedB, int modeB, float phase, float rate)
{
    if (!scene || !scene->TexturesActive()) return;
    SetTexturePair(scene->FrameTexture(managedA, phase, rate), modeA, scene->FrameTexture(managedB, phase, rate),
                   modeB);
}

// With a single unit only the first texture can be drawn.
void GRendGL::SetTexturePair(int textureA, int modeA, int textureB, int modeB)
{
    if (textureA == -1) {
        SetTextureStageCount(0);
        return;
    }
    if (textureB == -1 || settings.textureStages < 2) {
        SetTextureWithMode(textureA, modeA);
        return;
    }
    // The stage count must come first, because it changes the selected unit. Unit 1 is still
    // selected on return, so code that then sets up unit 0 must select it itself.
    SetTextureStageCount(2);
    SelectTextureUnit(0);
    SetTexture(textureA);
    ApplyAnisotropy();
    SetTextureEnvMode(modeA);
    SelectTextureUnit(1);
    SetTexture(textureB);
    ApplyAnisotropy();
    SetTextureEnvMode(modeB);
}

// ---- immediate mode ----

void GRendGL::Begin(int primitive, int count)
{
    // Nothing reaches OpenGL yet: vertices gather in the buffer until End. The announced count
    // limits nothing and is only carried over when a full buffer is split.
    immWritten = 0;
    immPrimitive = primitive;
    immAnnounced = count;
}

// A full buffer is drawn and the primitive goes on in a new one. The new batch starts with what
// the primitive still needs of the old one, so no triangle, quad or line is cut in two: the open
// group of a list, the last two vertices of a strip, the centre and last vertex of a fan, the last
// vertex of a line strip.
void GRendGL::Vertex3f(float x, float y, float z)
{
    if (immWritten >= kImmediateVertices) {
        ImmediateVertex carry[3];
        int carried = 0;
        int drawn = immWritten;
        switch (immPrimitive) {
        case kPrimLines:
        case kPrimTriangles:
        case kPrimQuads: {
            const int group = immPrimitive == kPrimLines ? 2 : immPrimitive == kPrimTriangles ? 3 : 4;
            // If 100 vertices of a triangle list filled the buffer, 100 % 3 = 1 would be carried
            // and 99 drawn. At most three vertices are left over, from an open quad, which is why
            // carry has three places.
            carried = immWritten % group;
            drawn = immWritten - carried;
            std::copy(immediate.begin() + drawn, immediate.begin() + immWritten, carry);
            break;
        }
        case kPrimTriangleStrip:
            carry[0] = immediate[immWritten - 2];
            carry[1] = immediate[immWritten - 1];
            carried = 2;
            break;
        case kPrimTriangleFan:
            carry[0] = immediate[0];
            carry[1] = immediate[immWritten - 1];
            carried = 2;
            break;
        default:
            carry[0] = immediate[immWritten - 1];
            carried = 1;
            break;
        }
        // End draws immWritten vertices, so the open group is taken off first. The carried
        // vertices were copied before, and go back only after Begin has reset the count.
        immWritten = drawn;
        End();
        const int remaining = immAnnounced - kImmediateVertices;
        Begin(immPrimitive, remaining);
        std::copy(carry, carry + carried, immediate.begin());
        immWritten = carried;
    }
    ImmediateVertex& vertex = immediate[immWritten++];
    vertex.x = x;
    vertex.y = y;
    vertex.z = z;
    // Colour and texture coordinates are taken as they stand now, so they must be set before the
    // vertex they belong to.
    std::memcpy(vertex.colour, colour, 4);
    vertex.u = u;
    vertex.v = v;
}

void GRendGL::Vertex(const GVector& position)
{
    Vertex3f(position.x, position.y, position.z);
}

void GRendGL::ApplyFilter2D()
{
    if (currentStage < 0 || currentStage >= kRendTextureStages) return;
    const auto found = filters2D.find(stageTexture[currentStage]);
    // Only textures made by CreateTexture have an entry; others keep the filters they were
    // uploaded with.
    if (found == filters2D.end()) return;
    Filter2D& f = found->second;
    const bool nearest = nearest2D || !f.filtered;
    if (f.nearestNow == nearest) return;
    const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    f.nearestNow = nearest;
}

void GRendGL::End()
{
    // Modulate multiplies the texture by the vertex colours. This and the filter must be set
    // before glBegin, since OpenGL allows neither call between glBegin and glEnd.
    SetTextureEnvMode(0);
    if (immPrimitive < 0 || immPrimitive > kPrimQuads) {
        LogWarning("OpenGL: primitive type %d does not exist; nothing drawn", immPrimitive);
        return;
    }
    ApplyFilter2D();
    gl.Begin(kPrimitives[immPrimitive]);
    for (int i = 0; i < immWritten; ++i) {
        const ImmediateVertex& vertex = immediate[i];
        // The buffered colours are blue, green, red, alpha, while glColor4ub takes red first, so
        // bytes 0 and 2 change places.
        gl.Color4ub(vertex.colour[2], vertex.colour[1], vertex.colour[0], vertex.colour[3]);
        const GLfloat uv[2] = {vertex.u, vertex.v};
        gl.TexCoord2fv(uv);
        const GLfloat position[3] = {vertex.x, vertex.y, vertex.z};
        gl.Vertex3fv(position);
    }
    gl.End();
}

// ---- vertex buffers and client arrays ----

int GRendGL::SupportsVertexBuffers()
{
    // The answer is no, and the buffer methods below match it: creating, locking and unlocking
    // return 0, and a lock hands out a null pointer with stride 0.
    return 0;
}

int GRendGL::CreateVertexArrays(int, int, int, const void*, const uint16_t*, const GVector*, const GVector*,
                                const float*, const float*, int, GRendNodeBuffers*, int*)
{
    return 0;
}

int GRendGL::UsesFloatColours()
{
    return byteColours ? 0 : settings.floatColour;
}

int GRendGL::UsesRgbByteOrder()
{
    // Colour arrays go to glColorPointer as they are, so callers must write red first, unlike the
    // immediate mode colours.
    return 1;
}

int GRendGL::LockVertexArray(int, int, int, int, int, void** data, int* stride)
{
    if (data) *data = nullptr;
    if (stride) *stride = 0;
    return 0;
}

int GRendGL::UnlockVertexArray(int, int, int, void**)
{
    return 0;
}

int GRendGL::IsVertexArrayValid(const int*, int)
{
    return 1;
}

// This back end hands out no buffer handles, so there is nothing to give back: the caller's
// handle is only marked as none.
void GRendGL::FreeIndexArray(int* indexArray)
{
    if (indexArray && *indexArray >= 0) *indexArray = -1;
}

void GRendGL::FreeVertexArray(int* vertexArray)
{
    if (vertexArray && *vertexArray >= 0) *vertexArray = -1;
}

void GRendGL::SetupVertexArrays(int vertexCount, const GVector* positions, const float* uv0, const float* uv1,
                                const void* colours, const uint8_t* constantColour, int hasAlpha)
{
    // OpenGL keeps only the pointers and reads the arrays when drawing, so they must stay valid
    // until then. The stride of 12 requires a GVector to be three packed floats.
    if (extensions.coreVertexArrays)
        gl.VertexPointer(3, GL_FLOAT, 12, positions);
    else if (gl.VertexPointerEXT)
        gl.VertexPointerEXT(3, GL_FLOAT, 12, vertexCount, positions);
    gl.EnableClientState(GL_VERTEX_ARRAY);
    if (colours) {
        const GLint components = hasAlpha ? 4 : 3;
        const bool floats = UsesFloatColours() == 1;
        const GLenum type = floats ? GL_FLOAT : GL_UNSIGNED_BYTE;
        // The stride covers four channels even when three are used: without alpha, OpenGL reads
        // three values and steps over the fourth.
        const GLsizei stride = floats ? 16 : 4;
        if (extensions.coreVertexArrays)
            gl.ColorPointer(components, type, stride, colours);
        else if (gl.ColorPointerEXT)
            gl.ColorPointerEXT(components, type, stride, vertexCount, colours);
        gl.EnableClientState(GL_COLOR_ARRAY);
    } else {
        if (constantColour) gl.Color4ubv(constantColour);
        // The array state outlasts a pass; left enabled, it would override the constant colour
        // with the colours of an earlier pass.
        gl.DisableClientState(GL_COLOR_ARRAY);
    }
    SetTexCoordArray(0, vertexCount, uv0);
    if (extensions.multitexture) SetTexCoordArray(1, vertexCount, uv1);
}

void GRendGL::SetTexCoordArray(int unit, int vertexCount, const float* uv)
{
    // The SGIS path also switches the texture unit itself through SelectTextureUnit, while the ARB
    // path below changes only the client side and leaves the selected unit alone.
    if (extensions.multitexture == 2) {
        gl.SelectTextureCoordSetSGIS(kGLTexture0SGIS + unit);
        SelectTextureUnit(unit);
        if (uv) {
            gl.MultiTexCoordPointerSGIS(kGLTexture0SGIS + unit, 2, GL_FLOAT, 0, uv);
            gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
            gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
        return;
    }
    if (extensions.multitexture == 1) gl.ClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
    if (uv) {
        gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
        if (extensions.coreVertexArrays)
            gl.TexCoordPointer(2, GL_FLOAT, 0, uv);
        else if (gl.TexCoordPointerEXT)
            gl.TexCoordPointerEXT(2, GL_FLOAT, 0, vertexCount, uv);
    } else {
        // A unit without coordinates must have its array switched off, or drawing would still read
        // the pointer of an earlier pass.
        gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
}
