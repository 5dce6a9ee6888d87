/*
 * Lets the renderer call OpenGL through pointers filled at run time. Two macro lists name the
 * functions, one for OpenGL 1.1 and one for extensions, and each applies the macro passed as X to
 * its entries; the members of GLApi are generated from both. A lookup callback supplies the 1.1
 * pointers, while the extension pointers are not part of that binding and stay null until set
 * separately. Binding must come before the first call through gl, and a pointer that may be
 * missing has to be tested first, because calling a null pointer crashes.
 */
#pragma once
// The OpenGL declarations of the back end: the headers, the enumerants they lack and the
// process-wide table of entry points. Only the OpenGL back end includes this file.
#include <GL/gl.h>
#include <GL/glext.h>

// SGIS_multitexture is older than every header we build with.
constexpr GLenum kGLTexture0SGIS = 0x835E;
// The constants and pointer types of this extension are written out by hand, and their own
// spelling, such as the _K ending, keeps them apart from the usual header names. APIENTRY has to
// stay in each pointer type: on 32-bit Windows it selects the calling convention of the OpenGL
// functions, and a call with the wrong one would upset the stack.
constexpr GLenum kGLMaxTexturesSGIS = 0x835D;
using PFNGLSELECTTEXTURESGISPROC_K = void(APIENTRY*)(GLenum target);
using PFNGLSELECTTEXTURECOORDSETSGISPROC_K = void(APIENTRY*)(GLenum target);
using PFNGLMULTITEXCOORD2FSGISPROC_K = void(APIENTRY*)(GLenum target, GLfloat s, GLfloat t);
using PFNGLMULTITEXCOORD2FVSGISPROC_K = void(APIENTRY*)(GLenum target, const GLfloat* v);
using PFNGLMULTITEXCOORDPOINTERSGISPROC_K = void(APIENTRY*)(GLenum target, GLint size, GLenum type,
                                                             GLsizei stride, const GLvoid* pointer);

// The whole OpenGL 1.1 function set: every one has a pointer, bound or not.
#define KESTRUNDO_GL11_FUNCTIONS(X) \
    X(Accum) X(AlphaFunc) X(AreTexturesResident) X(ArrayElement) X(Begin) X(BindTexture) X(Bitmap) \
    X(BlendFunc) X(CallList) X(CallLists) X(Clear) X(ClearAccum) X(ClearColor) X(ClearDepth) X(ClearIndex) \
    X(ClearStencil) X(ClipPlane) X(Color3b) X(Color3bv) X(Color3d) X(Color3dv) X(Color3f) X(Color3fv) \
    X(Color3i) X(Color3iv) X(Color3s) X(Color3sv) X(Color3ub) X(Color3ubv) X(Color3ui) X(Color3uiv) \
    X(Color3us) X(Color3usv) X(Color4b) X(Color4bv) X(Color4d) X(Color4dv) X(Color4f) X(Color4fv) X(Color4i) \
    X(Color4iv) X(Color4s) X(Color4sv) X(Color4ub) X(Color4ubv) X(Color4ui) X(Color4uiv) X(Color4us) \
    X(Color4usv) X(ColorMask) X(ColorMaterial) X(ColorPointer) X(CopyPixels) X(CopyTexImage1D) \
    X(CopyTexImage2D) X(CopyTexSubImage1D) X(CopyTexSubImage2D) X(CullFace) X(DeleteLists) X(DeleteTextures) \
    X(DepthFunc) X(DepthMask) X(DepthRange) X(Disable) X(DisableClientState) X(DrawArrays) X(DrawBuffer) \
    X(DrawElements) X(DrawPixels) X(EdgeFlag) X(EdgeFlagPointer) X(EdgeFlagv) X(Enable) X(EnableClientState) \
    X(End) X(EndList) X(EvalCoord1d) X(EvalCoord1dv) X(EvalCoord1f) X(EvalCoord1fv) X(EvalCoord2d) \
    X(EvalCoord2dv) X(EvalCoord2f) X(EvalCoord2fv) X(EvalMesh1) X(EvalMesh2) X(EvalPoint1) X(EvalPoint2) \
    X(FeedbackBuffer) X(Finish) X(Flush) X(Fogf) X(Fogfv) X(Fogi) X(Fogiv) X(FrontFace) X(Frustum) X(GenLists) \
    X(GenTextures) X(GetBooleanv) X(GetClipPlane) X(GetDoublev) X(GetError) X(GetFloatv) X(GetIntegerv) \
    X(GetLightfv) X(GetLightiv) X(GetMapdv) X(GetMapfv) X(GetMapiv) X(GetMaterialfv) X(GetMaterialiv) \
    X(GetPixelMapfv) X(GetPixelMapuiv) X(GetPixelMapusv) X(GetPointerv) X(GetPolygonStipple) X(GetString) \
    X(GetTexEnvfv) X(GetTexEnviv) X(GetTexGendv) X(GetTexGenfv) X(GetTexGeniv) X(GetTexImage) \
    X(GetTexLevelParameterfv) X(GetTexLevelParameteriv) X(GetTexParameterfv) X(GetTexParameteriv) X(Hint) \
    X(IndexMask) X(IndexPointer) X(Indexd) X(Indexdv) X(Indexf) X(Indexfv) X(Indexi) X(Indexiv) X(Indexs) \
    X(Indexsv) X(Indexub) X(Indexubv) X(InitNames) X(InterleavedArrays) X(IsEnabled) X(IsList) X(IsTexture) \
    X(LightModelf) X(LightModelfv) X(LightModeli) X(LightModeliv) X(Lightf) X(Lightfv) X(Lighti) X(Lightiv) \
    X(LineStipple) X(LineWidth) X(ListBase) X(LoadIdentity) X(LoadMatrixd) X(LoadMatrixf) X(LoadName) \
    X(LogicOp) X(Map1d) X(Map1f) X(Map2d) X(Map2f) X(MapGrid1d) X(MapGrid1f) X(MapGrid2d) X(MapGrid2f) \
    X(Materialf) X(Materialfv) X(Materiali) X(Materialiv) X(MatrixMode) X(MultMatrixd) X(MultMatrixf) \
    X(NewList) X(Normal3b) X(Normal3bv) X(Normal3d) X(Normal3dv) X(Normal3f) X(Normal3fv) X(Normal3i) \
    X(Normal3iv) X(Normal3s) X(Normal3sv) X(NormalPointer) X(Ortho) X(PassThrough) X(PixelMapfv) \
    X(PixelMapuiv) X(PixelMapusv) X(PixelStoref) X(PixelStorei) X(PixelTransferf) X(PixelTransferi) \
    X(PixelZoom) X(PointSize) X(PolygonMode) X(PolygonOffset) X(PolygonStipple) X(PopAttrib) \
    X(PopClientAttrib) X(PopMatrix) X(PopName) X(PrioritizeTextures) X(PushAttrib) X(PushClientAttrib) \
    X(PushMatrix) X(PushName) X(RasterPos2d) X(RasterPos2dv) X(RasterPos2f) X(RasterPos2fv) X(RasterPos2i) \
    X(RasterPos2iv) X(RasterPos2s) X(RasterPos2sv) X(RasterPos3d) X(RasterPos3dv) X(RasterPos3f) \
    X(RasterPos3fv) X(RasterPos3i) X(RasterPos3iv) X(RasterPos3s) X(RasterPos3sv) X(RasterPos4d) \
    X(RasterPos4dv) X(RasterPos4f) X(RasterPos4fv) X(RasterPos4i) X(RasterPos4iv) X(RasterPos4s) \
    X(RasterPos4sv) X(ReadBuffer) X(ReadPixels) X(Rectd) X(Rectdv) X(Rectf) X(Rectfv) X(Recti) X(Rectiv) \
    X(Rects) X(Rectsv) X(RenderMode) X(Rotated) X(Rotatef) X(Scaled) X(Scalef) X(Scissor) X(SelectBuffer) \
    X(ShadeModel) X(StencilFunc) X(StencilMask) X(StencilOp) X(TexCoord1d) X(TexCoord1dv) X(TexCoord1f) \
    X(TexCoord1fv) X(TexCoord1i) X(TexCoord1iv) X(TexCoord1s) X(TexCoord1sv) X(TexCoord2d) X(TexCoord2dv) \
    X(TexCoord2f) X(TexCoord2fv) X(TexCoord2i) X(TexCoord2iv) X(TexCoord2s) X(TexCoord2sv) X(TexCoord3d) \
    X(TexCoord3dv) X(TexCoord3f) X(TexCoord3fv) X(TexCoord3i) X(TexCoord3iv) X(TexCoord3s) X(TexCoord3sv) \
    X(TexCoord4d) X(TexCoord4dv) X(TexCoord4f) X(TexCoord4fv) X(TexCoord4i) X(TexCoord4iv) X(TexCoord4s) \
    X(TexCoord4sv) X(TexCoordPointer) X(TexEnvf) X(TexEnvfv) X(TexEnvi) X(TexEnviv) X(TexGend) X(TexGendv) \
    X(TexGenf) X(TexGenfv) X(TexGeni) X(TexGeniv) X(TexImage1D) X(TexImage2D) X(TexParameterf) \
    X(TexParameterfv) X(TexParameteri) X(TexParameteriv) X(TexSubImage1D) X(TexSubImage2D) X(Translated) \
    X(Translatef) X(Vertex2d) X(Vertex2dv) X(Vertex2f) X(Vertex2fv) X(Vertex2i) X(Vertex2iv) X(Vertex2s) \
    X(Vertex2sv) X(Vertex3d) X(Vertex3dv) X(Vertex3f) X(Vertex3fv) X(Vertex3i) X(Vertex3iv) X(Vertex3s) \
    X(Vertex3sv) X(Vertex4d) X(Vertex4dv) X(Vertex4f) X(Vertex4fv) X(Vertex4i) X(Vertex4iv) X(Vertex4s) \
    X(Vertex4sv) X(VertexPointer) X(Viewport)

// The extension functions the back end knows: member name, pointer type.
#define KESTRUNDO_GLEXT_FUNCTIONS(X) \
    X(ArrayElementEXT, PFNGLARRAYELEMENTEXTPROC) X(ColorPointerEXT, PFNGLCOLORPOINTEREXTPROC) \
    X(DrawArraysEXT, PFNGLDRAWARRAYSEXTPROC) X(TexCoordPointerEXT, PFNGLTEXCOORDPOINTEREXTPROC) \
    X(VertexPointerEXT, PFNGLVERTEXPOINTEREXTPROC) \
    X(LockArraysEXT, PFNGLLOCKARRAYSEXTPROC) X(UnlockArraysEXT, PFNGLUNLOCKARRAYSEXTPROC) \
    X(ClientActiveTextureARB, PFNGLCLIENTACTIVETEXTUREARBPROC) X(ActiveTextureARB, PFNGLACTIVETEXTUREARBPROC) \
    X(MultiTexCoord2fARB, PFNGLMULTITEXCOORD2FARBPROC) X(MultiTexCoord2fvARB, PFNGLMULTITEXCOORD2FVARBPROC) \
    X(MultiTexCoordPointerSGIS, PFNGLMULTITEXCOORDPOINTERSGISPROC_K) \
    X(SelectTextureSGIS, PFNGLSELECTTEXTURESGISPROC_K) \
    X(SelectTextureCoordSetSGIS, PFNGLSELECTTEXTURECOORDSETSGISPROC_K) \
    X(MultiTexCoord2fSGIS, PFNGLMULTITEXCOORD2FSGISPROC_K) X(MultiTexCoord2fvSGIS, PFNGLMULTITEXCOORD2FVSGISPROC_K) \
    X(LoadTransposeMatrixfARB, PFNGLLOADTRANSPOSEMATRIXFARBPROC) \
    X(LoadTransposeMatrixdARB, PFNGLLOADTRANSPOSEMATRIXDARBPROC) \
    X(MultTransposeMatrixfARB, PFNGLMULTTRANSPOSEMATRIXFARBPROC) \
    X(MultTransposeMatrixdARB, PFNGLMULTTRANSPOSEMATRIXDARBPROC)

// One pointer per function; call as gl.Enable(GL_BLEND). Null until bound.
struct GLApi {
// Takes each member's type from the header's own declaration, so arguments, result and calling
// convention match without being written again. X(Enable) becomes a member Enable with the type of
// a pointer to glEnable. The operand of decltype is not evaluated, so this line alone does not
// make the program link against the function. A name added to the list must be declared by the
// included headers, or the struct does not compile.
#define KESTRUNDO_GL_MEMBER(name) decltype(&::gl##name) name;
    // The same list also produces the name table used for binding, so a function added to it gets
    // its member and its lookup name together. The extension list that follows gives each pointer
    // type explicitly as a second argument, and its functions are not in that name table:
    // GLBindCoreEntryPoints does not fill them, and GLCoreEntryPoint returns null for their names.
    // Code that uses an extension should check its pointer first, for example gl.LockArraysEXT
    // before locking and gl.UnlockArraysEXT before unlocking.
    KESTRUNDO_GL11_FUNCTIONS(KESTRUNDO_GL_MEMBER)
#undef KESTRUNDO_GL_MEMBER
#define KESTRUNDO_GL_MEMBER(name, type) type name;
    KESTRUNDO_GLEXT_FUNCTIONS(KESTRUNDO_GL_MEMBER)
#undef KESTRUNDO_GL_MEMBER
};

// The process-wide table: only one OpenGL back end exists.
extern GLApi gl;

// Looks up a function by its full name ("glEnable").
using GLLookup = void* (*)(void* context, const char* name);

// Every pointer to null.
void GLResetEntryPoints();
// Fills every OpenGL 1.1 pointer through the lookup (a missing function stays null).
void GLBindCoreEntryPoints(GLLookup lookup, void* context);
// The slot of an OpenGL 1.1 function by full name, or null for a name not in the set.
void** GLCoreEntryPoint(const char* name);
