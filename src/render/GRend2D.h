#pragma once
#include <cstdint>

struct GRect;
struct Matrix44;

// The 2D face of the renderer: everything the GraphicServer needs to put pixmaps, glyphs, lines
// and filled shapes on the screen. GRend implements it for the real back ends; a plain GRend2D
// does nothing at all and serves as the GraphicServer's target while no renderer runs.
//
// Coordinates are pixels of the current render target, origin at the top left.
// Packed colours hold blue in the low byte, then green, red and (where used) alpha, so their
// bytes in memory read blue, green, red, alpha.
class GRend2D {
public:
    GRend2D() = default;
    virtual ~GRend2D() = default;
    GRend2D(const GRend2D&) = delete;
    GRend2D& operator=(const GRend2D&) = delete;

    // Creates a texture from an image whose buffer has room for its whole mip chain.
    // Pixel types: 0 alpha, 1 and 2 grey (1 byte), 3 blue-green-red, 4 blue-green-red-alpha.
    virtual int CreateTextureFromImage(uint8_t* pixels, int width, int height, int mipmaps,
                                       int pixelType)
    {
        return 0;
    }
    virtual void DeleteTexture(int texture) {}
    virtual int GetMaxTextureSize() { return 16; }
    // Quads DrawQuad2D may add to one batch.
    virtual void SetQuadBatchSize(int quads) {}
    // A textured convex polygon of count (x, y) and count (u, v) pairs, drawn as a fan.
    virtual void DrawTriangles2D(int texture, int count, const float* xy, const float* uv) {}
    virtual void DrawQuad2D(int texture, float x0, float y0, float x1, float y1, float u0,
                            float v0, float u1, float v1)
    {
    }
    // Draws and closes the open batch.
    virtual void Flush2D() {}
    // Whether textured 2D drawing blends with what lies beneath by the texels' alpha (1, as the
    // 2D pass starts) or replaces it (0); the open batch is drawn first when it changes. Returns
    // the setting before.
    virtual int SetBlend2D(int blend) { return 1; }
    // Whether textured 2D drawing takes the nearest texel (1) or filters (0, as the 2D pass
    // starts). A caller that puts each texel on exactly one pixel gets the same picture either way
    // and saves the filtering; the open batch is drawn first when it changes. Returns the setting
    // before.
    virtual int SetNearest2D(int nearest) { return 0; }
    // Triangles DrawTriangles2D may add to one batch.
    virtual void SetTriangleBatchSize(int triangles) {}
    // Untextured opaque line; colour 0xRRGGBB. Returns 1 when drawn.
    virtual int DrawLine2D(float x0, float y0, float x1, float y1, uint32_t colour) { return 0; }
    // Untextured convex polygon; alpha mode 0 opaque, 1 half, 2 quarter, 3 one colour per vertex.
    // colours holds count packed 0xAARRGGBB values. Returns 1 when drawn.
    virtual int FillPolygon2D(int count, int alphaMode, const float* xy, const uint32_t* colours)
    {
        return 0;
    }
    // Untextured rectangle; alpha mode 0 opaque, 1 half, 2 quarter; colour 0xRRGGBB.
    virtual int FillRect2D(float x0, float y0, float x1, float y1, int alphaMode, uint32_t colour)
    {
        return 0;
    }
    // The immediate-mode colour, 0xAARRGGBB.
    virtual int SetColour(uint32_t colour) { return 0; }
    virtual void SetViewport(const GRect& rect) {}
    virtual void RestoreViewport() {}
    virtual void SetWorldMatrix(const Matrix44& matrix) {}
    // Bytes of texture uploaded since the renderer last started.
    virtual int GetTextureMemoryUsed() { return 0; }
};

// The do-nothing renderer the GraphicServer draws into until a real one has started.
GRend2D& DefaultRend2D();
