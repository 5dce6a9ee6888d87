// The capabilities report: what the adapter's HAL device can do, written to the report log so
// that a player's log shows it. Nothing reads it back.
#include <cstdio>

#include "core/GLog.h"
#include "core/GNumText.h"
#include "render/d3d8/GRendDXDevice.h"

namespace {

// One printable line of the report. LogFlags ANDs mask with a capability field and takes any
// non-zero result as YES, so a mask of several bits says YES as soon as one of them is set. The
// text is printed as it stands, and one mask may appear in several rows when its explanation needs
// more than one log line.
struct CapsFlag {
    DWORD mask;
    const char* text;
};

// Goes out above each heading that LogSection writes and around the BEGIN and END lines. It is
// passed as an argument to "%s", never as the format itself.
const char kDivider[] = "----------------------------------------------------------";

// Rows are tested against TextureOpCaps. The capability bits are not the D3DTOP numbers: operation
// n has bit 1 << (n - 1), so D3DTOP_MODULATE, which is 4, is tested with mask 8. Use the
// D3DTEXOPCAPS name in the first column and the D3DTOP name in the text only. Row order is the
// order of the lines in the log and has no other effect.
const CapsFlag kTextureOps[] = {
    {D3DTEXOPCAPS_ADD, "The D3DTOP_ADD texture-blending operation is supported."},
    {D3DTEXOPCAPS_ADDSIGNED, "The D3DTOP_ADDSIGNED texture-blending operation is supported."},
    {D3DTEXOPCAPS_ADDSIGNED2X, "The D3DTOP_ADDSIGNED2X texture-blending operation is supported."},
    {D3DTEXOPCAPS_ADDSMOOTH, "The D3DTOP_ADDSMOOTH texture-blending operation is supported."},
    {D3DTEXOPCAPS_BLENDCURRENTALPHA,
     "The D3DTOP_BLENDCURRENTALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_BLENDDIFFUSEALPHA,
     "The D3DTOP_BLENDDIFFUSEALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_BLENDFACTORALPHA,
     "The D3DTOP_BLENDFACTORALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_BLENDTEXTUREALPHA,
     "The D3DTOP_BLENDTEXTUREALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_BLENDTEXTUREALPHAPM,
     "The D3DTOP_BLENDTEXTUREALPHAPM texture-blending operation is supported."},
    {D3DTEXOPCAPS_BUMPENVMAP, "The D3DTOP_BUMPENVMAP texture-blending operation is supported."},
    {D3DTEXOPCAPS_BUMPENVMAPLUMINANCE,
     "The D3DTOP_BUMPENVMAPLUMINANCE texture-blending operation is supported."},
    {D3DTEXOPCAPS_DISABLE, "The D3DTOP_DISABLE texture-blending operation is supported."},
    {D3DTEXOPCAPS_DOTPRODUCT3, "The D3DTOP_DOTPRODUCT3 texture-blending operation is supported."},
    {D3DTEXOPCAPS_LERP, "The D3DTOP_LERP texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATE, "The D3DTOP_MODULATE texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATE2X, "The D3DTOP_MODULATE2X texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATE4X, "The D3DTOP_MODULATE4X texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATEALPHA_ADDCOLOR,
     "The D3DTOP_MODULATEALPHA_ADDCOLOR texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATECOLOR_ADDALPHA,
     "The D3DTOP_MODULATECOLOR_ADDALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATEINVALPHA_ADDCOLOR,
     "The D3DTOP_MODULATEINVALPHA_ADDCOLOR texture-blending operation is supported."},
    {D3DTEXOPCAPS_MODULATEINVCOLOR_ADDALPHA,
     "The D3DTOP_MODULATEINVCOLOR_ADDALPHA texture-blending operation is supported."},
    {D3DTEXOPCAPS_MULTIPLYADD, "The D3DTOP_MULTIPLYADD texture-blending operation is supported."},
    {D3DTEXOPCAPS_PREMODULATE, "The D3DTOP_PREMODULATE texture-blending operation is supported."},
    {D3DTEXOPCAPS_SELECTARG1, "The D3DTOP_SELECTARG1 texture-blending operation is supported."},
    {D3DTEXOPCAPS_SELECTARG2, "The D3DTOP_SELECTARG2 texture-blending operation is supported."},
    {D3DTEXOPCAPS_SUBTRACT, "The D3DTOP_SUBTRACT texture-blending operation is supported."},
};

// Tested against DevCaps. The rows are independent, so several memory-pool lines can say YES
// together: a device may take textures from system memory, nonlocal video memory and its own video
// memory at once. A NO on the HWTRANSFORMANDLIGHT row means vertices have to be processed in
// software.
const CapsFlag kDevCaps[] = {
    {D3DDEVCAPS_CANBLTSYSTONONLOCAL,
     "Device supports blits from system-memory textures to nonlocal video-memory textures."},
    {D3DDEVCAPS_CANRENDERAFTERFLIP,
     "Device can queue rendering commands after a page flip."},
    {D3DDEVCAPS_DRAWPRIMTLVERTEX, "Device exports a DrawPrimitive-aware hardware abstraction layer."},
    {D3DDEVCAPS_EXECUTESYSTEMMEMORY, "Device can use execute buffers from system memory."},
    {D3DDEVCAPS_EXECUTEVIDEOMEMORY, "Device can use execute buffers from video memory."},
    {D3DDEVCAPS_HWRASTERIZATION, "Device has hardware acceleration for scene rasterization."},
    {D3DDEVCAPS_HWTRANSFORMANDLIGHT, "Device can support transformation and lighting in hardware."},
    {D3DDEVCAPS_NPATCHES, "Device supports N patches."},
    {D3DDEVCAPS_PUREDEVICE,
     "Device can support rasterization, transform, lighting and shading in hardware."},
    {D3DDEVCAPS_QUINTICRTPATCHES, "Device supports quintic Bezier curves and B-splines."},
    {D3DDEVCAPS_RTPATCHES, "Device supports rectangular and triangular patches."},
    {D3DDEVCAPS_RTPATCHHANDLEZERO,
     "Patches with handle zero are drawn as efficiently as cached ones."},
    {D3DDEVCAPS_SEPARATETEXTUREMEMORIES,
     "Device is texturing from separate memory pools."},
    {D3DDEVCAPS_TEXTURENONLOCALVIDMEM, "Device can retrieve textures from nonlocal video memory."},
    {D3DDEVCAPS_TEXTURESYSTEMMEMORY, "Device can retrieve textures from system memory."},
    {D3DDEVCAPS_TEXTUREVIDEOMEMORY, "Device can retrieve textures from device memory."},
    {D3DDEVCAPS_TLVERTEXSYSTEMMEMORY,
     "Device can use buffers from system memory for transformed and lit vertices."},
    {D3DDEVCAPS_TLVERTEXVIDEOMEMORY,
     "Device can use buffers from video memory for transformed and lit vertices."},
};

// Tested against PrimitiveMiscCaps. Each culling mode has a bit of its own, so the three CULL rows
// can all say YES on one device; they list the modes that may be selected, not the one in force.
const CapsFlag kPrimitiveMisc[] = {
    {D3DPMISCCAPS_BLENDOP, "Device supports the alpha-blending operations other than addition."},
    {D3DPMISCCAPS_CLIPPLANESCALEDPOINTS,
     "Device correctly clips scaled points of size greater than 1.0 to user-defined clip planes."},
    {D3DPMISCCAPS_CLIPTLVERTS, "Device clips post-transformed vertex primitives."},
    {D3DPMISCCAPS_COLORWRITEENABLE, "Device supports per-channel writes to the render target."},
    {D3DPMISCCAPS_CULLCCW, "The driver supports counterclockwise culling."},
    {D3DPMISCCAPS_CULLCW, "The driver supports clockwise triangle culling."},
    {D3DPMISCCAPS_CULLNONE, "The driver does not perform triangle culling."},
    {D3DPMISCCAPS_LINEPATTERNREP, "The driver can handle repeat patterns for lines."},
    {D3DPMISCCAPS_MASKZ, "Device can enable and disable modification of the depth buffer."},
    {D3DPMISCCAPS_TSSARGTEMP, "Device supports the temporary register as a stage argument."},
};

// Tested against RasterCaps. ZBUFFERLESSHSR fills two rows because its explanation runs over two
// log lines; both rows test the same bit, so they show the same answer. Keep them next to each
// other and in this order, since the second sentence refers back to the first.
const CapsFlag kRaster[] = {
    {D3DPRASTERCAPS_ANISOTROPY, "Device supports anisotropic filtering."},
    {D3DPRASTERCAPS_ANTIALIASEDGES, "Device can anti-alias lines forming the convex outline of objects."},
    {D3DPRASTERCAPS_COLORPERSPECTIVE, "Device iterates colours perspective correct."},
    {D3DPRASTERCAPS_DITHER, "Device can dither to improve colour resolution."},
    {D3DPRASTERCAPS_FOGRANGE, "Device supports range-based fog."},
    {D3DPRASTERCAPS_FOGTABLE, "Device calculates the fog value by referring to a lookup table."},
    {D3DPRASTERCAPS_FOGVERTEX, "Device calculates the fog value during lighting."},
    {D3DPRASTERCAPS_MIPMAPLODBIAS, "Device supports level-of-detail bias adjustments."},
    {D3DPRASTERCAPS_PAT, "The driver can perform patterned drawing for lines and fills."},
    {D3DPRASTERCAPS_STRETCHBLTMULTISAMPLE,
     "Device provides discrete multisampling through a stretch blit."},
    {D3DPRASTERCAPS_WBUFFER, "Device supports depth buffering using w."},
    {D3DPRASTERCAPS_WFOG, "Device supports w-based fog."},
    {D3DPRASTERCAPS_ZBIAS, "Device supports z-bias values."},
    {D3DPRASTERCAPS_ZBUFFERLESSHSR,
     "Device can perform hidden-surface removal without a depth buffer."},
    {D3DPRASTERCAPS_ZBUFFERLESSHSR,
     "Such hardware needs no depth buffer allocated by the application."},
    {D3DPRASTERCAPS_ZFOG, "Device supports z-based fog."},
    {D3DPRASTERCAPS_ZTEST, "Device can perform z-test operations."},
};

// One table serves two fields: ReportCaps runs it once against SrcBlendCaps and once against
// DestBlendCaps, because Direct3D uses the same D3DPBLENDCAPS bits for both. The texts must
// therefore read properly for a source and for a destination factor, and a row changed here
// changes both sections.
const CapsFlag kBlendFactors[] = {
    {D3DPBLENDCAPS_BOTHINVSRCALPHA,
     "Source is one minus source alpha and destination source alpha, in one setting."},
    {D3DPBLENDCAPS_BOTHSRCALPHA, "The D3DBLEND_BOTHSRCALPHA blend factor is supported."},
    {D3DPBLENDCAPS_DESTALPHA, "Blend factor is the destination alpha."},
    {D3DPBLENDCAPS_DESTCOLOR, "Blend factor is the destination colour."},
    {D3DPBLENDCAPS_INVDESTALPHA, "Blend factor is one minus the destination alpha."},
    {D3DPBLENDCAPS_INVDESTCOLOR, "Blend factor is one minus the destination colour."},
    {D3DPBLENDCAPS_INVSRCALPHA, "Blend factor is one minus the source alpha."},
    {D3DPBLENDCAPS_INVSRCCOLOR, "Blend factor is one minus the source colour."},
    {D3DPBLENDCAPS_ONE, "Blend factor is (1, 1, 1, 1)."},
    {D3DPBLENDCAPS_SRCALPHA, "Blend factor is the source alpha."},
    {D3DPBLENDCAPS_SRCALPHASAT,
     "Blend factor is the source alpha saturated against one minus the destination alpha."},
    {D3DPBLENDCAPS_SRCCOLOR, "Blend factor is the source colour."},
    {D3DPBLENDCAPS_ZERO, "Blend factor is (0, 0, 0, 0)."},
};

// Not every YES here is good news: POW2, SQUAREONLY, CUBEMAP_POW2 and VOLUMEMAP_POW2 are
// restrictions, so NO is the freer answer. Read POW2 together with NONPOW2CONDITIONAL: both YES
// means other sizes work under the listed conditions, while POW2 alone means they do not. Those
// conditions are one sentence spread over four rows with the same mask, so the rows must stay
// together and in order.
const CapsFlag kTextureCaps[] = {
    {D3DPTEXTURECAPS_ALPHA, "Alpha in texture pixels is supported."},
    {D3DPTEXTURECAPS_ALPHAPALETTE, "Device can draw alpha from texture palettes."},
    {D3DPTEXTURECAPS_CUBEMAP, "Supports cube textures."},
    {D3DPTEXTURECAPS_CUBEMAP_POW2, "Device requires that cube texture maps have dimensions specified as powers of two."},
    {D3DPTEXTURECAPS_MIPCUBEMAP, "Device supports mipmapped cube textures."},
    {D3DPTEXTURECAPS_MIPMAP, "Device supports mipmapped textures."},
    {D3DPTEXTURECAPS_MIPVOLUMEMAP, "Device supports mipmapped volume textures."},
    {D3DPTEXTURECAPS_NONPOW2CONDITIONAL,
     "Textures whose sides are not powers of two are supported, but only when:"},
    {D3DPTEXTURECAPS_NONPOW2CONDITIONAL, "the texture addressing mode is clamp,"},
    {D3DPTEXTURECAPS_NONPOW2CONDITIONAL, "texture wrapping for the stage is off,"},
    {D3DPTEXTURECAPS_NONPOW2CONDITIONAL, "and mipmapping is not in use."},
    {D3DPTEXTURECAPS_PERSPECTIVE, "Perspective correction texturing is supported."},
    {D3DPTEXTURECAPS_POW2, "All textures must have widths and heights specified as powers of two."},
    {D3DPTEXTURECAPS_PROJECTED, "Supports the projected texture transformation flag."},
    {D3DPTEXTURECAPS_SQUAREONLY, "All textures must be square."},
    {D3DPTEXTURECAPS_TEXREPEATNOTSCALEDBYSIZE,
     "Texture indices are not scaled by the texture size before interpolation."},
    {D3DPTEXTURECAPS_VOLUMEMAP, "Device supports volume textures."},
    {D3DPTEXTURECAPS_VOLUMEMAP_POW2,
     "Device requires that volume texture maps have dimensions specified as powers of two."},
};

// Tested against TextureFilterCaps, which covers ordinary textures; D3DCAPS8 keeps cube and volume
// filters in fields of their own that use the same bits. The names fall into three groups, MAGF
// for magnifying, MINF for minifying and MIPF for blending between mipmap levels, and a filter
// present in one group says nothing about the others.
const CapsFlag kTextureFilters[] = {
    {D3DPTFILTERCAPS_MAGFAFLATCUBIC, "Device supports per-stage flat-cubic filtering for magnifying textures."},
    {D3DPTFILTERCAPS_MAGFANISOTROPIC, "Device supports per-stage anisotropic filtering for magnifying textures."},
    {D3DPTFILTERCAPS_MAGFGAUSSIANCUBIC, "Device supports per-stage Gaussian cubic filtering for magnifying textures."},
    {D3DPTFILTERCAPS_MAGFLINEAR, "Device supports per-stage bilinear interpolation filtering for magnifying textures."},
    {D3DPTFILTERCAPS_MAGFPOINT, "Device supports per-stage point-sample filtering for magnifying textures."},
    {D3DPTFILTERCAPS_MINFANISOTROPIC, "Device supports per-stage anisotropic filtering for minifying textures."},
    {D3DPTFILTERCAPS_MINFLINEAR, "Device supports per-stage linear filtering for minifying textures."},
    {D3DPTFILTERCAPS_MINFPOINT, "Device supports per-stage point-sample filtering for minifying textures."},
    {D3DPTFILTERCAPS_MIPFLINEAR, "Device supports per-stage trilinear interpolation between mipmaps."},
    {D3DPTFILTERCAPS_MIPFPOINT, "Device supports per-stage point-sample filtering between mipmaps."},
};

// Tested against TextureAddressCaps. INDEPENDENTUV is not a mode like its neighbours: it tells
// whether u and v may have different modes, for example wrap on u with clamp on v.
const CapsFlag kTextureAddress[] = {
    {D3DPTADDRESSCAPS_BORDER, "Device supports setting coordinates outside the range 0.0 to 1.0 to the border colour."},
    {D3DPTADDRESSCAPS_CLAMP, "Device can clamp textures to addresses."},
    {D3DPTADDRESSCAPS_INDEPENDENTUV, "Device can separate the texture-addressing modes of the u and v coordinates."},
    {D3DPTADDRESSCAPS_MIRROR, "Device can mirror textures to addresses."},
    {D3DPTADDRESSCAPS_MIRRORONCE, "Device can take the absolute value of the texture coordinate and then clamp."},
    {D3DPTADDRESSCAPS_WRAP, "Device can wrap textures to addresses."},
};

// Tested against StencilCaps; a field of zero prints NO on every row. The SAT operations differ
// from the plain ones at the ends of the range: with an 8-bit stencil, INCRSAT leaves 255 at 255
// while INCR wraps it to 0, and DECRSAT leaves 0 at 0 while DECR wraps it to 255.
const CapsFlag kStencil[] = {
    {D3DSTENCILCAPS_DECR, "The D3DSTENCILOP_DECR operation is supported."},
    {D3DSTENCILCAPS_DECRSAT, "The D3DSTENCILOP_DECRSAT operation is supported."},
    {D3DSTENCILCAPS_INCR, "The D3DSTENCILOP_INCR operation is supported."},
    {D3DSTENCILCAPS_INCRSAT, "The D3DSTENCILOP_INCRSAT operation is supported."},
    {D3DSTENCILCAPS_INVERT, "The D3DSTENCILOP_INVERT operation is supported."},
    {D3DSTENCILCAPS_KEEP, "The D3DSTENCILOP_KEEP operation is supported."},
    {D3DSTENCILCAPS_REPLACE, "The D3DSTENCILOP_REPLACE operation is supported."},
    {D3DSTENCILCAPS_ZERO, "The D3DSTENCILOP_ZERO operation is supported."},
};

// Tested against FVFCaps, where the low 16 bits hold a number and not flags. TEXCOORDCOUNTMASK
// covers those bits, so its row says YES for any count above zero: a field of 8 gives 8 & 0xFFFF =
// 8 and prints YES, without the 8 itself. The three PSIZE rows are one explanation of a single
// bit, and the word before each reports that bit, not whether the sentence applies.
const CapsFlag kFVF[] = {
    {D3DFVFCAPS_DONOTSTRIPELEMENTS, "It is preferable that vertex elements not be stripped."},
    {D3DFVFCAPS_PSIZE, "Device can receive the point size in the vertex data."},
    {D3DFVFCAPS_PSIZE, "Without it the point size is taken from the render state alone,"},
    {D3DFVFCAPS_PSIZE, "for transformed and untransformed vertices alike."},
    {D3DFVFCAPS_TEXCOORDCOUNTMASK, "The device gives the number of texture coordinate sets it takes."},
};

// Tested against VertexProcessingCaps. The last row is turned round: its bit is set when the
// vertex type is lacking, so YES there means D3DVSDT_UBYTE4 must not be used, while YES on the
// other rows means a feature is present.
const CapsFlag kVertexProcessing[] = {
    {D3DVTXPCAPS_DIRECTIONALLIGHTS, "Device supports directional lights."},
    {D3DVTXPCAPS_LOCALVIEWER, "Device supports local viewer."},
    {D3DVTXPCAPS_MATERIALSOURCE7, "Device supports selectable vertex colour sources."},
    {D3DVTXPCAPS_POSITIONALLIGHTS, "Device supports positional lights (including point lights and spotlights)."},
    {D3DVTXPCAPS_TEXGEN, "Device can generate texture coordinates."},
    {D3DVTXPCAPS_TWEENING, "Device supports vertex tweening."},
    {D3DVTXPCAPS_NO_VSDT_UBYTE4, "Device does not support the D3DVSDT_UBYTE4 vertex declaration type."},
};

// One line per flag: "YES" or "NO", a colon and what the flag means.
template <size_t N>
void LogFlags(DWORD field, const CapsFlag (&flags)[N])
{
    // N comes from the array passed by reference, so a row added to a table is printed with no
    // count to update. A plain pointer would not match the parameter.
    for (const CapsFlag& flag : flags) {
        // Room for the prefix and one table text. A longer text would be cut to 999 characters and
        // still be terminated, because snprintf is given the size of the buffer.
        char line[1000];
        std::snprintf(line, sizeof line, "%s: %s", (field & flag.mask) ? "YES" : "NO", flag.text);
        // The finished line is handed over as an argument, so a percent sign in a table text would
        // be printed and not read as a conversion.
        LogRaport("%s", line);
    }
}

// Writes one section, its divider first and none at its end: the next section, or the caller after
// the last one, draws the line that closes it. Nothing in the types ties a field to its table,
// since each field is a DWORD and each table a CapsFlag array. Bit 1 is KEEP among the stencil
// flags but DISABLE among the texture operations, so a wrong pairing would compile and print
// plausible nonsense.
template <size_t N>
void LogSection(const char* heading, const char* introduction, DWORD field,
                const CapsFlag (&flags)[N])
{
    LogRaport("%s", kDivider);
    LogRaport("%s", heading);
    LogRaport("%s", introduction);
    LogFlags(field, flags);
}

} // namespace

// Writes the whole report in one pass, from the BEGIN line to the END line. It asks Direct3D
// nothing and changes no member, so records must exist and its caps must already have been filled
// when this is called; otherwise the report describes whatever the structure happens to hold.
void GRendDX::ReportCaps()
{
    // A reference, since D3DCAPS8 is a large structure and is only read here.
    const D3DCAPS8& c = records->caps;
    LogRaport("%s", kDivider);
    LogRaport("CAPS RAPORT BEGIN");
    LogRaport("%s", kDivider);
    // This first section is written out by hand because the divider under the BEGIN line is
    // already there; LogSection would draw a second one straight after it.
    LogRaport("--TextureOpCaps");
    LogRaport("Texture operations the device can combine in its texture stages.");
    LogFlags(c.TextureOpCaps, kTextureOps);
    LogSection("DevCaps ", "Flags identifying the capabilities of the device. ", c.DevCaps, kDevCaps);
    LogSection("-- PrimitiveMiscCaps", "General capabilities for drawing primitives.",
               c.PrimitiveMiscCaps, kPrimitiveMisc);
    LogSection("-- RasterCaps", "What the device can do while it rasterizes primitives.",
               c.RasterCaps, kRaster);
    // The source and destination sections print the same sentences, so only the heading tells them
    // apart in the log.
    LogSection("-- SrcBlendCaps", "Source blend factors the device supports.", c.SrcBlendCaps,
               kBlendFactors);
    LogSection("-- DestBlendCaps", "Destination blend factors the device supports.",
               c.DestBlendCaps, kBlendFactors);
    LogSection("-- TextureCaps", "Miscellaneous texture-mapping capabilities.", c.TextureCaps,
               kTextureCaps);
    LogSection("-- TextureFilterCaps", "Texture filters the device supports on its stages.",
               c.TextureFilterCaps, kTextureFilters);
    LogSection("-- TextureAddressCaps", "Texture-addressing modes the device supports.",
               c.TextureAddressCaps, kTextureAddress);
    LogSection("-- StencilCaps", "Stencil-buffer operations the device supports.", c.StencilCaps,
               kStencil);
    LogSection("-- FVFCaps", "-- Flexible vertex format capabilities.", c.FVFCaps, kFVF);
    LogSection("-- VertexProcessingCaps", "Vertex processing the device does in hardware.",
               c.VertexProcessingCaps, kVertexProcessing);
    // Closes the last flag section, as LogSection leaves its end open. From here on the report
    // gives plain numbers.
    LogRaport("%s", kDivider);
    // The limits are DWORDs, and the cast makes each match the int that %d expects. Values above
    // 2147483647 come out negative: a field of 0xFFFFFFFF is logged as -1, which stands for a very
    // large limit and not for an error.
    LogRaport("MaxTextureWidth %d", static_cast<int>(c.MaxTextureWidth));
    LogRaport("MaxTextureHeight %d", static_cast<int>(c.MaxTextureHeight));
    LogRaport("MaxTextureRepeat %d", static_cast<int>(c.MaxTextureRepeat));
    LogRaport("MaxTextureAspectRatio %d", static_cast<int>(c.MaxTextureAspectRatio));
    LogRaport("MaxAnisotropy %d", static_cast<int>(c.MaxAnisotropy));
    // Stages and textures are separate limits: a device can offer 8 blend stages and yet accept
    // textures on only 2 of them at a time.
    LogRaport("MaxTextureBlendStages %d", static_cast<int>(c.MaxTextureBlendStages));
    LogRaport("MaxSimultaneousTextures  %d", static_cast<int>(c.MaxSimultaneousTextures));
    LogRaport("MaxActiveLights %d", static_cast<int>(c.MaxActiveLights));
    LogRaport("MaxUserClipPlanes %d", static_cast<int>(c.MaxUserClipPlanes));
    LogRaport("MaxVertexBlendMatrices  %d", static_cast<int>(c.MaxVertexBlendMatrices));
    LogRaport("MaxVertexBlendMatrixIndex %d", static_cast<int>(c.MaxVertexBlendMatrixIndex));
    LogRaport("Maximum number of primitives for each DrawPrimitive call. %d",
              static_cast<int>(c.MaxPrimitiveCount));
    // Shows whether 32-bit indices can be used: a device limited to 16-bit indices reports 65535
    // here or less, and a larger number means wider ones are accepted.
    LogRaport("MaxVertexIndex  %d", static_cast<int>(c.MaxVertexIndex));
    LogRaport("MaxStreams  %d", static_cast<int>(c.MaxStreams));
    LogRaport("MaxStreamStride  %d", static_cast<int>(c.MaxStreamStride));
    // Logged as a signed decimal although Direct3D packs a marker into the high word and major and
    // minor into the two low bytes. Vertex shader 1.1 is 0xFFFE0101 and appears as -130815; adding
    // 131072 gives 257, that is 1 * 256 + 1.
    LogRaport("VertexShaderVersion  %d", static_cast<int>(c.VertexShaderVersion));
    LogRaport("MaxVertexShaderConst  %d", static_cast<int>(c.MaxVertexShaderConst));
    // Packed in the same way with 0xFFFF in the high word, so pixel shader 1.1 is 0xFFFF0101 and
    // appears as -65279, and 1.4 appears as -65276.
    LogRaport("PixelShaderVersion  %d", static_cast<int>(c.PixelShaderVersion));
    // This limit is a float, unlike the ones above, and casting it to int would turn 1.5 into 1.
    // It is therefore made into text in a local buffer first and logged as a string.
    char value[64];
    FormatFloat(c.MaxPixelShaderValue, value, sizeof value);
    LogRaport("MaxPixelShaderValue %s", value);
    LogRaport("%s", kDivider);
    LogRaport("CAPS RAPORT END");
    LogRaport("%s", kDivider);
}
