/*
 * Turns 2D and sky drawing requests into Begin/vertex/End runs. Textured quads and polygons gather
 * in one open batch, which stays open between calls; batchTexture holds its texture, or -1 while
 * none is open. Lines, filled shapes, sprites, the fade and the sky box each flush that batch
 * first, so drawing order is kept and no run starts inside another. The state presets flush
 * nothing and leave their settings in force for what is drawn next.
 */
#include <algorithm>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/GRendSkyBox.h"

namespace {

constexpr float kBatchZ = -1.1f;   // batched 2D quads and polygons
// Indexed by the alpha mode of FillRect2D, which must reject anything outside 0 to 2 before the
// lookup.
constexpr uint8_t kAlphaOfMode[3] = {255, 128, 64};

} // namespace

// ---- batched textured 2D ----

// A batch holds one texture and one primitive kind and never more vertices than it announced:
// a different texture or primitive, or a full batch, closes it and opens the next. The sizes
// the caller sets only choose how many primitives one batch may hold.
void GRend::ReserveBatch(int texture, int primitive, int vertices)
{
    // With a quad batch size of 2 the capacity is 8 vertices: the second quad brings batchUsed to
    // 8, and the third fails this test (8 + 4 > 8) and opens a new batch.
    if (batchTexture == texture && batchPrimitive == primitive &&
        batchUsed + vertices <= batchCapacity)
        return;
    Flush2D();
    const int size = primitive == kPrimQuads ? quadBatchSize : triangleBatchSize;
    // Capacity is a whole number of primitives, so none is split between batches. The floor of 1
    // leaves room for one primitive even when the size set is zero or negative.
    batchCapacity = vertices * std::max(size, 1);
    batchPrimitive = primitive;
    batchUsed = 0;
    SetTextureStageCount(1);
    SetTexture(texture);
    Begin(primitive, batchCapacity);
    batchTexture = texture;
}

// Call only after ReserveBatch has made room, since nothing here checks the capacity. The vertex
// carries no colour and so takes the current one, which is why the untextured shapes put white
// back when done.
void GRend::BatchVertex(float x, float y, float tu, float tv)
{
    TexVertex(tu, tv, x + pixelOffsetX, y + pixelOffsetY, kBatchZ);
    ++batchUsed;
}

void GRend::DrawQuad2D(int texture, float x0, float y0, float x1, float y1, float u0, float v0,
                       float u1, float v1)
{
    // Negative textures are dropped silently; -1 would also be mistaken for the mark of a closed
    // batch.
    if (texture < 0) return;
    ReserveBatch(texture, kPrimQuads, 4);
    BatchVertex(x0, y0, u0, v0);
    BatchVertex(x1, y0, u1, v0);
    BatchVertex(x1, y1, u1, v1);
    BatchVertex(x0, y1, u0, v1);
}

void GRend::DrawTriangles2D(int texture, int count, const float* xy, const float* uv)
{
    if (texture < 0 || count <= 2) return;
    if (!xy || !uv) {
        LogWarning("Renderer: a polygon of %d vertices without coordinates is not drawn", count);
        return;
    }
    // Splits the fan into count - 2 triangles around vertex 0: five vertices give 0-1-2, 0-2-3 and
    // 0-3-4. Room is reserved per triangle, so a large polygon may run over several batches.
    for (int k = 1; k + 1 < count; ++k) {
        ReserveBatch(texture, kPrimTriangles, 3);
        for (const int i : {0, k, k + 1}) BatchVertex(xy[2 * i], xy[2 * i + 1], uv[2 * i], uv[2 * i + 1]);
    }
}

void GRend::Flush2D()
{
    if (batchTexture == -1) return;
    End();
    batchTexture = -1;
    batchUsed = 0;
}

// The old setting is read from the state table, so a change made through SetState by other drawing
// code is seen too. Queued vertices must be drawn before the switch, or they would take the new
// blending.
int GRend::SetBlend2D(int blend)
{
    const int before = states[kStateBlend] ? 1 : 0;
    blend = blend ? 1 : 0;
    if (before == blend) return before;
    Flush2D();
    SetState(kStateBlend, blend);
    return before;
}

int GRend::SetNearest2D(int nearest)
{
    const int before = nearest2D;
    nearest = nearest ? 1 : 0;
    if (before == nearest) return before;
    // Closing the batch also makes the next textured primitive go through SetTexture again, even
    // with the same texture.
    Flush2D();
    nearest2D = nearest;
    return before;
}

// ---- untextured shapes ----

int GRend::DrawLine2D(float x0, float y0, float x1, float y1, uint32_t packed)
{
    Flush2D();
    SetTextureStageCount(0);
    // SetColourBytes takes blue first: 0xFF8000 is passed as 0, 128, 255, an orange. The top byte
    // of the packed value is ignored and the line is opaque.
    SetColourBytes(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF, 255);
    Begin(kPrimLines, 2);
    Vertex3f(x0, y0, 0.0f);
    Vertex3f(x1, y1, 0.0f);
    End();
    SetColourBytes(255, 255, 255, 255);
    return 1;
}

int GRend::FillPolygon2D(int count, int alphaMode, const float* xy, const uint32_t* colours)
{
    // Modes 0 to 2 read only colours[0], while mode 3 reads one entry per vertex, so the array
    // must be that long.
    const bool needsColours = alphaMode >= 0 && alphaMode <= 3;
    if (count < 1 || !xy || (needsColours && !colours)) {
        LogWarning("Renderer: a filled polygon of %d vertices without its arrays is not drawn",
                   count);
        return 0;
    }
    Flush2D();
    SetTextureStageCount(0);
    if (alphaMode >= 0 && alphaMode <= 2) {
        const uint32_t c = colours[0];
        // The mode shifts the colour's own alpha: 255 becomes 127 in mode 1 and 63 in mode 2. An
        // alpha of zero stays zero, even in mode 0.
        SetColourBytes(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, (c >> 24) >> alphaMode);
    }
    Begin(kPrimTriangleFan, count);
    for (int i = 0; i < count; ++i) {
        if (alphaMode == 3) SetColour(colours[i]);
        Vertex3f(xy[2 * i], xy[2 * i + 1], 0.0f);
    }
    End();
    SetColourBytes(255, 255, 255, 255);
    return 1;
}

int GRend::FillRect2D(float x0, float y0, float x1, float y1, int alphaMode, uint32_t packed)
{
    if (alphaMode < 0 || alphaMode > 2) {
        LogWarning("Renderer: a rectangle with alpha mode %d is not drawn", alphaMode);
        return 0;
    }
    Flush2D();
    SetTextureStageCount(0);
    SetColourBytes(packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                   kAlphaOfMode[alphaMode]);
    Begin(kPrimQuads, 4);
    Vertex3f(x0, y0, 0.0f);
    Vertex3f(x0, y1, 0.0f);
    Vertex3f(x1, y1, 0.0f);
    Vertex3f(x1, y0, 0.0f);
    End();
    SetColourBytes(255, 255, 255, 255);
    return 1;
}

// ---- sprites ----

void GRend::EmitSquare(const GVector& c, float s, const uint8_t (*colours)[4])
{
    static const float kCorner[4][4] = {
        // x sign, y sign, u, v
        {1, 1, 0, 0}, {-1, 1, 1, 0}, {-1, -1, 1, 1}, {1, -1, 0, 1}};
    for (int i = 0; i < 4; ++i) {
        if (colours) SetColourBytes(colours[i][0], colours[i][1], colours[i][2], colours[i][3]);
        TexVertex(kCorner[i][2], kCorner[i][3], c.x + kCorner[i][0] * s, c.y + kCorner[i][1] * s,
                  c.z);
    }
}

// Sets neither texture nor blending: both must be in place before the call, for instance through
// one of the sprite presets.
void GRend::DrawSprite(const GVector& colourRgb, float alpha, const GVector& centre,
                       float halfSize)
{
    Flush2D();
    SetColourBytes(ColourByte(colourRgb.z), ColourByte(colourRgb.y), ColourByte(colourRgb.x),
                   ColourByte(alpha));
    Begin(kPrimQuads, 4);
    EmitSquare(centre, halfSize, nullptr);
    End();
}

// The record is eight floats: half size, centre x, y, z, then red, green, blue and alpha.
void GRend::DrawSpritePacked(const float* record, float ignored)
{
    if (!record) return;
    DrawSprite(GVector{record[4], record[5], record[6]}, record[7],
               GVector{record[1], record[2], record[3]}, record[0]);
}

// ---- state presets ----

void GRend::BeginOverlaySprites()
{
    SelectMatrix(0);
    SetTextureStageCount(1);
    SetState(kStateDepthTest, 0);
    SetState(kStateBlend, 1);
    SetBlendMode(kBlendAdditive);
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(0.0f);
    SetTextureEnvMode(0);
}

void GRend::BeginWorldSprites()
{
    SelectMatrix(0);
    SetTextureStageCount(1);
    SetState(kStateDepthTest, 1);
    // Sprites are still hidden by nearer geometry, but without depth writes they cannot hide one
    // another, whatever order they come in.
    SetState(kStateDepthWrite, 0);
    SetState(kStateBlend, 1);
    SetBlendMode(kBlendAdditive);
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(0.01f);
    SetState(kStateFog, 0);
    SetTextureEnvMode(0);
}

void GRend::BeginAdditiveOverlay()
{
    SetTextureStageCount(1);
    SetState(kStateDepthTest, 0);
    SetState(kStateBlend, 1);
    // Blends by alpha, where the two sprite presets above add.
    SetBlendMode(kBlendAlpha);
    SetState(kStateAlphaTest, 1);
    SetAlphaRef(0.0f);
    SetColourBytes(255, 255, 255, 255);
    SetState(kStateCull, 0);
    SetTextureEnvMode(0);
}

// ---- full-screen fade ----

void GRend::DrawFade(const float* rgba, float strength)
{
    if (!rgba) return;
    Flush2D();
    // Strength scales only the alpha: 0.5 at strength 0.5 fades with 0.25, and the colour itself
    // is unchanged.
    SetColourBytes(ColourByte(rgba[2]), ColourByte(rgba[1]), ColourByte(rgba[0]),
                   ColourByte(rgba[3] * strength));
    SetState(kStateDepthTest, 0);
    SetState(kStateCull, 0);
    SetTextureStageCount(0);
    SetState(kStateBlend, 1);
    SetState(kStateAlphaTest, 0);
    SetBlendMode(kBlendAlpha);
    SetTextureEnvMode(3);
    const float x1 = static_cast<float>(viewport.x1);
    const float y1 = static_cast<float>(viewport.y1);
    Begin(kPrimQuads, 4);
    Vertex3f(0.0f, 0.0f, 0.0f);
    Vertex3f(x1, 0.0f, 0.0f);
    Vertex3f(x1, y1, 0.0f);
    Vertex3f(0.0f, y1, 0.0f);
    End();
}

// ---- sky box ----

namespace {

// Corners at the far-plane distance 4096; z is up, the lower border set by the level.
constexpr float kSkyHalf = 2364.8267f;
// Texture coordinates inset by half a texel of a 256 texture, so edges never bleed.
constexpr float kSkyLo = 0.001953125f;
constexpr float kSkyHi = 0.998046875f;

struct SkyCorner {
    int index;
    float u, v;
};
// Each row holds one face in drawing order, and its index also picks the sky texture. Corners 0 to
// 3 are the upper ones, 4 to 7 the lower. Every row must contain all four low/high coordinate
// pairs, because SkyBoxPoint sorts the corners by them.
const SkyCorner kSkyFaces[5][4] = {
    {{2, kSkyLo, kSkyLo}, {3, kSkyLo, kSkyHi}, {0, kSkyHi, kSkyHi}, {1, kSkyHi, kSkyLo}},   // top
    {{2, kSkyLo, kSkyLo}, {6, kSkyLo, kSkyHi}, {5, kSkyHi, kSkyHi}, {3, kSkyHi, kSkyLo}},   // +y
    {{1, kSkyHi, kSkyLo}, {0, kSkyLo, kSkyLo}, {4, kSkyLo, kSkyHi}, {7, kSkyHi, kSkyHi}},   // -y
    {{5, kSkyLo, kSkyHi}, {4, kSkyHi, kSkyHi}, {0, kSkyHi, kSkyLo}, {3, kSkyLo, kSkyLo}},   // +x
    {{6, kSkyHi, kSkyHi}, {2, kSkyHi, kSkyLo}, {1, kSkyLo, kSkyLo}, {7, kSkyLo, kSkyHi}}};  // -x

void SkyCorners(float lowerBorder, GVector c[8])
{
    const float h = kSkyHalf;
    // Maps the border from 0..1 to -h..h: 0 gives a full cube, 0.5 ends the walls at eye level and
    // 1 shrinks them to nothing.
    const float b = (2.0f * lowerBorder - 1.0f) * h;
    const GVector corners[8] = {{h, -h, h}, {-h, -h, h}, {-h, h, h}, {h, h, h},
                                {h, -h, b}, {h, h, b},   {-h, h, b}, {-h, -h, b}};
    for (int i = 0; i < 8; ++i) c[i] = corners[i];
}

} // namespace

// Finds the point of the box that shows a given texel, using the same corners as DrawSkyBox so
// both agree. Face numbers out of range are clamped; u = v = 0.5 on face 0 gives (0, 0, h),
// straight up.
GVector SkyBoxPoint(int face, float u, float v, float lowerBorder)
{
    GVector c[8];
    SkyCorners(lowerBorder, c);
    face = std::clamp(face, 0, 4);
    // The face is a rectangle: its corners at the four (lo or hi, lo or hi) give it bilinearly.
    GVector at[2][2]{};
    for (const SkyCorner& k : kSkyFaces[face]) at[k.u > 0.5f][k.v > 0.5f] = c[k.index];
    // Rescales so that the inset edges, not 0 and 1, fall on the corners; coordinates beyond the
    // inset extrapolate slightly past the face.
    const float s = (u - kSkyLo) / (kSkyHi - kSkyLo), t = (v - kSkyLo) / (kSkyHi - kSkyLo);
    auto mix = [](const GVector& a, const GVector& b, float f) {
        return GVector{a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
    };
    return mix(mix(at[0][0], at[1][0], s), mix(at[0][1], at[1][1], s), t);
}

void GRend::DrawSkyBox(const GRendView* view, int depthTest)
{
    GRendSky sky;
    if (!view || !scene || !scene->GetSky(sky)) return;
    Flush2D();

    // Around the camera: its rotation only, so the box never comes nearer.
    Matrix34 rotation = view->camera;
    rotation.t = GVector{0.0f, 0.0f, 0.0f};
    Matrix44 world;
    world.FromMatrix34(rotation);
    SetWorldMatrix(world);
    selectedMatrix = -1;
    SetState(kStateCull, 0);
    SetTextureEnvMode(1);
    SetColourBytes(255, 255, 255, 255);
    SetState(kStateBlend, 0);
    // The box leaves no depth behind, so anything drawn later covers it however far away it is.
    SetState(kStateDepthWrite, 0);
    SetState(kStateDepthTest, depthTest ? 1 : 0);
    SetState(kStateFog, 0);

    GVector c[8];
    SkyCorners(sky.lowerBorder, c);
    static const int kPlanes[5] = {0, 1, 2, 4, 5};
    const auto& faces = kSkyFaces;

    for (int f = 0; f < 5; ++f) {
        bool outside = false;
        // A face is skipped only when all four corners lie strictly behind one and the same plane.
        // The planes need no distance term because the camera sits at the box's centre. A face
        // outside only by a combination of planes is still drawn, which costs time but leaves no
        // hole.
        for (const int plane : kPlanes) {
            const GVector& n = view->frustumNormals[plane];
            bool allBehind = true;
            for (const SkyCorner& k : faces[f]) {
                const GVector& p = c[k.index];
                if (!(p.x * n.x + p.y * n.y + p.z * n.z < 0.0f)) allBehind = false;
            }
            if (allBehind) outside = true;
        }
        if (outside) continue;
        SetManagedTexture(sky.textures[f], 0.0f, 1.0f);
        Begin(kPrimQuads, 4);
        for (const SkyCorner& k : faces[f]) TexVertex(k.u, k.v, c[k.index].x, c[k.index].y, c[k.index].z);
        End();
    }
}
