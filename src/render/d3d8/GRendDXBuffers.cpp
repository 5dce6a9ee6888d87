// Vertex declarations, the dynamic buffers behind immediate mode, and the mesh buffers of the
// world with their two handle pools.
#include <algorithm>

#include "core/GAppBase.h"
#include "core/GLog.h"
#include "render/d3d8/GRendDXDevice.h"
#include "render/d3d8/LogHResult.h"
#include "sys/SysMessageBox.h"

namespace {

// Where a declaration keeps each component: in the vertex array's buffer (V), in the index
// array's buffer (I) or nowhere, and at which byte of the vertex.
enum Holder { kNone = 0, kInVertexArray, kInIndexArray };
struct Place {
    Holder holder;
    // Counted from the start of the vertex in its own stream, so both halves of a two-stream
    // layout begin at 0: in declVT_C the position is at I(0) and the colour at V(0).
    int offset;
};

// The data types fix the sizes that kBytes and the place offsets rely on: FLOAT3 is 12 bytes,
// D3DCOLOR 4 and FLOAT2 8. Changing a type here means changing both of those too.
constexpr DWORD kPos = D3DVSD_REG(D3DVSDE_POSITION, D3DVSDT_FLOAT3);
constexpr DWORD kNormal = D3DVSD_REG(D3DVSDE_NORMAL, D3DVSDT_FLOAT3);
constexpr DWORD kDiffuse = D3DVSD_REG(D3DVSDE_DIFFUSE, D3DVSDT_D3DCOLOR);
constexpr DWORD kTex0 = D3DVSD_REG(D3DVSDE_TEXCOORD0, D3DVSDT_FLOAT2);
constexpr DWORD kTex1 = D3DVSD_REG(D3DVSDE_TEXCOORD1, D3DVSDT_FLOAT2);
constexpr DWORD kTex2 = D3DVSD_REG(D3DVSDE_TEXCOORD2, D3DVSDT_FLOAT2);
// A stream token makes the registers after it read from that stream, with offsets starting again
// at 0. BindVertexArrays puts a shared buffer on stream 0 and the instance's own on stream 1; a
// one-stream layout uses stream 0 alone.
constexpr DWORD kStream0 = D3DVSD_STREAM(0);
constexpr DWORD kStream1 = D3DVSD_STREAM(1);
constexpr DWORD kEnd = D3DVSD_END();

// One layout described twice: the tokens tell Direct3D how to read a vertex, the places tell
// FindComponent where the processor finds a component. The two have to agree byte for byte.
struct Declaration {
    const char* name;
    DWORD tokens[10];
    Place places[6];   // position, normal, colour, first, second, extra coordinates
};

constexpr Place V(int offset) { return {kInVertexArray, offset}; }
constexpr Place I(int offset) { return {kInIndexArray, offset}; }
constexpr Place N{kNone, 0};

// The position in this table is the declaration number: DeclarationFor returns it as a literal and
// kDXDeclVCT names entry 2, so reordering breaks both. declVCTT and declVCTE have identical
// tokens; they differ in whether the pair at byte 24 counts as the second or the extra
// coordinates.
const Declaration kDeclarations[kDXDeclarations] = {
    {"declVT", {kStream0, kPos, kTex0, kEnd}, {V(0), N, N, V(12), N, N}},
    {"declVC", {kStream0, kPos, kDiffuse, kEnd}, {V(0), N, V(12), N, N, N}},
    {"declVCT", {kStream0, kPos, kDiffuse, kTex0, kEnd}, {V(0), N, V(12), V(16), N, N}},
    {"declVCTT", {kStream0, kPos, kDiffuse, kTex0, kTex1, kEnd}, {V(0), N, V(12), V(16), V(24), N}},
    {"declVCTE", {kStream0, kPos, kDiffuse, kTex0, kTex1, kEnd}, {V(0), N, V(12), V(16), N, V(24)}},
    {"declVCTTE",
     {kStream0, kPos, kDiffuse, kTex0, kTex1, kTex2, kEnd},
     {V(0), N, V(12), V(16), V(24), V(32)}},
    {"declVT_C", {kStream0, kPos, kTex0, kStream1, kDiffuse, kEnd}, {I(0), N, V(0), I(12), N, N}},
    {"declVTT_C",
     {kStream0, kPos, kTex0, kTex1, kStream1, kDiffuse, kEnd},
     {I(0), N, V(0), I(12), I(20), N}},
    {"declVT_CE",
     {kStream0, kPos, kTex0, kStream1, kDiffuse, kTex1, kEnd},
     {I(0), N, V(0), I(12), N, V(4)}},
    {"declVTT_CE",
     {kStream0, kPos, kTex0, kTex1, kStream1, kDiffuse, kTex2, kEnd},
     {I(0), N, V(0), I(12), I(20), V(4)}},
    {"declVNT", {kStream0, kPos, kNormal, kTex0, kEnd}, {V(0), V(12), N, V(24), N, N}},
    {"declVNTT", {kStream0, kPos, kNormal, kTex0, kTex1, kEnd}, {V(0), V(12), N, V(24), V(32), N}},
};

// Bytes of a vertex of a component mask, components in their fixed order.
int Stride(int mask)
{
    // Indexed by bit number of the mask. Position, colour and first coordinates (1 + 4 + 8 = 13)
    // give 12 + 4 + 8 = 24 bytes. All six together give 52, which still fits the 8-bit stride
    // fields of the array entries.
    static const int kBytes[6] = {12, 12, 4, 8, 8, 8};
    int stride = 0;
    for (int c = 0; c < 6; ++c)
        if (mask & (1 << c)) stride += kBytes[c];
    return stride;
}

// The declaration of a layout: the vertex array's mask and, for two streams, the index
// array's. -1 when no declaration fits.
int DeclarationFor(int vertexMask, int indexMask)
{
    const int pt = kDXPosition | kDXUV0;
    const int ptt = pt | kDXUV1;
    // A nonzero index mask means two streams. The shared half must hold the position and one or
    // two coordinate sets; a position without coordinates yields -1, and CreateMeshBuffers then
    // tries one stream.
    if (indexMask) {
        if (vertexMask == kDXColour) return indexMask == pt ? 6 : indexMask == ptt ? 7 : -1;
        if (vertexMask == (kDXColour | kDXExtra)) return indexMask == pt ? 8 : indexMask == ptt ? 9 : -1;
        return -1;
    }
    // One stream: the vertex array's mask describes the whole vertex. For example 1 + 4 + 8 + 32 =
    // 45, with colour, first and extra coordinates, selects declaration 4.
    const int pc = kDXPosition | kDXColour;
    switch (vertexMask) {
    case pc: return 1;
    case pc | kDXUV0: return 2;
    case pc | kDXUV0 | kDXUV1: return 3;
    case pc | kDXUV0 | kDXExtra: return 4;
    case pc | kDXUV0 | kDXUV1 | kDXExtra: return 5;
    case kDXPosition | kDXNormal | kDXUV0: return 10;
    case kDXPosition | kDXNormal | kDXUV0 | kDXUV1: return 11;
    default: return -1;
    }
}

// Fills a locked mesh buffer of the mask's layout. In a colour stream (the per-instance buffer
// of a two-stream layout) colours start opaque white and the extra coordinates at (1, 1); in a
// one-stream vertex the extra coordinates copy the first ones and the colours are left for the
// world's lighting to write.
void FillVertices(uint8_t* out, int mask, int count, bool colourStream, const GVector* positions,
                  const float* uv, const float* uv2)
{
    const int stride = Stride(mask);
    // Components are written in the order of their mask bits, the same order Stride adds them up
    // in, so after the last one p stands at the start of the next vertex.
    for (int i = 0; i < count; ++i, out += stride) {
        uint8_t* p = out;
        // A null source still moves p forward: the bytes keep whatever the locked memory held, but
        // the components behind them stay at their offsets.
        auto put = [&p](const void* data, size_t bytes) {
            if (data) std::memcpy(p, data, bytes);
            p += bytes;
        };
        if (mask & kDXPosition) put(positions ? &positions[i] : nullptr, 12);
        if (mask & kDXNormal) put(nullptr, 12);
        if (mask & kDXColour) {
            static const uint8_t kWhite[4] = {255, 255, 255, 255};
            put(colourStream ? kWhite : nullptr, 4);
        }
        if (mask & kDXUV0) put(uv ? uv + 2 * i : nullptr, 8);
        if (mask & kDXUV1) put(uv2 ? uv2 + 2 * i : nullptr, 8);
        if (mask & kDXExtra) {
            static const float kOne[2] = {1.0f, 1.0f};
            put(colourStream ? kOne : (uv ? uv + 2 * i : nullptr), 8);
        }
    }
}

D3DPRIMITIVETYPE MapPrimitive(int primitive)
{
    // Direct3D 8 has neither line loops nor quads. Both are drawn through indices: a loop as a
    // strip that returns to vertex 0, a quad as two triangles of a list.
    switch (primitive) {
    case kPrimLineStrip:
    case kPrimLineLoop: return D3DPT_LINESTRIP;
    case kPrimLines: return D3DPT_LINELIST;
    case kPrimTriangleStrip: return D3DPT_TRIANGLESTRIP;
    case kPrimTriangleFan: return D3DPT_TRIANGLEFAN;
    default: return D3DPT_TRIANGLELIST;   // triangles and quads
    }
}

} // namespace

// ---- declarations and dynamic buffers ----

void GRendDX::CreateDeclarations()
{
    for (int i = 0; i < kDXDeclarations; ++i) {
        DWORD handle = 0;
        // A null function selects the fixed-function pipeline, with the declaration supplying just
        // the vertex layout.
        const HRESULT hr =
            device ? device->CreateVertexShader(kDeclarations[i].tokens, nullptr, &handle, 0)
                   : D3DERR_INVALIDCALL;
        // Zero marks a declaration that cannot be used. CreateMeshBuffers tests for it before
        // choosing a layout, so one failure here need not stop the others from working.
        declarations[i] = SUCCEEDED(hr) ? handle : 0;
        LogRaport("Shader %d - %s - %s", i, kDeclarations[i].name,
                  declarations[i] ? "OK" : "FAILED");
    }
}

int GRendDX::CreateDynamicBuffers()
{
    if (!device) return 0;
    // Both buffers lie in the default pool, so they do not survive a device reset and have to be
    // released before it and created again afterwards.
    HRESULT hr = device->CreateVertexBuffer(kDXDynamicVertices * sizeof(GRendDXVertex),
                                            D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, kDXVertexFVF,
                                            D3DPOOL_DEFAULT, &dynamicVertices);
    if (FAILED(hr)) {
        dynamicVertices = nullptr;
        LogHResult(hr);
        return 0;
    }
    hr = device->CreateIndexBuffer(kDXDynamicIndices * 2, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                   D3DFMT_INDEX16, D3DPOOL_DEFAULT, &dynamicIndices);
    if (FAILED(hr)) {
        dynamicIndices = nullptr;
        LogHResult(hr);
        return 0;
    }
    // Fresh buffers hold nothing the card could still be reading, so writing restarts at the
    // front. The written counts must be cleared as well, because the next Begin adds them to the
    // positions.
    immWritten = 0;
    indicesWritten = 0;
    vertexPosition = 0;
    indexPosition = 0;
    return 1;
}

void GRendDX::UnbindAll()
{
    if (!device) return;
    // Clears at least as many stages as the renderer tracks in stageTexture, and more when the
    // card reports more.
    const DWORD stages = std::max<DWORD>(records->caps.MaxTextureBlendStages, kRendTextureStages);
    for (DWORD stage = 0; stage < stages; ++stage) device->SetTexture(stage, nullptr);
    // Keeps the record of bound textures in step with the device; a stale id would describe a
    // texture that is no longer set.
    for (int& bound : stageTexture) bound = -1;
    device->SetIndices(nullptr, 0);
    // Direct3D 8 holds a reference to a bound buffer, so one released while still bound would stay
    // alive. Stream 1 is cleared too because the two-stream layouts use it.
    device->SetStreamSource(0, nullptr, sizeof(GRendDXVertex));
    device->SetStreamSource(1, nullptr, sizeof(GRendDXVertex));
}

// ---- immediate mode ----

void GRendDX::Begin(int primitive, int count)
{
    // The previous batch is stepped over here rather than in End, which still needs its start for
    // the draw call. If 4 vertices were written at position 100, this batch starts at 104.
    vertexPosition += immWritten;
    indexPosition += indicesWritten;
    immWritten = 0;
    indicesWritten = 0;
    immPrimitive = primitive;
    immAnnounced = 0;
    // With these null, Vertex3f and End do nothing, so the caller may go through the whole
    // sequence even when one of the returns below is taken.
    lockedVertices = nullptr;
    lockedIndices = nullptr;
    if (!device || !dynamicVertices || count <= 0) return;

    // The other primitives exist in Direct3D and are drawn straight from the vertices. A loop
    // needs one extra index to close it; a quad needs 6 indices for its 4 vertices, hence 4 * 3 /
    // 2.
    const bool indexed = primitive == kPrimLineLoop || primitive == kPrimQuads;
    const int reserve = primitive == kPrimLineLoop ? count + 1
                        : primitive == kPrimQuads  ? count * 3 / 2
                                                   : count;
    // A batch larger than a whole buffer could not fit even after starting over at the front, so
    // it is refused before anything is locked.
    if (count > kDXDynamicVertices || (indexed && reserve > kDXDynamicIndices)) {
        LogWarning("GRendDX: a primitive of %d vertices does not fit the dynamic buffers; "
                   "not drawn",
                   count);
        return;
    }

    // NOOVERWRITE promises not to touch vertices that earlier draws may still be reading, which
    // holds because writing continues behind them. When the batch would run past the end, DISCARD
    // asks for fresh memory and writing starts again at 0.
    DWORD flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
    if (discardNext || vertexPosition + count > kDXDynamicVertices) {
        vertexPosition = 0;
        flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
    }
    BYTE* data = nullptr;
    HRESULT hr = dynamicVertices->Lock(vertexPosition * sizeof(GRendDXVertex),
                                       count * sizeof(GRendDXVertex), &data, flags);
    if (FAILED(hr)) {
        LogHResult(hr);
        return;
    }
    lockedVertices = data;

    if (indexed && dynamicIndices) {
        // The index buffer has its own position and starts over independently of the vertex
        // buffer. Indices count from the first vertex of the batch, so they stay valid wherever
        // the vertices landed.
        flags = D3DLOCK_NOOVERWRITE | D3DLOCK_NOSYSLOCK;
        if (discardNext || indexPosition + reserve > kDXDynamicIndices) {
            indexPosition = 0;
            flags = D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK;
        }
        hr = dynamicIndices->Lock(indexPosition * 2, reserve * 2, &data, flags);
        // Without an index lock the vertices are still accepted, but End draws nothing: no indices
        // were written, so its primitive count for a loop or quads comes out at zero or below.
        if (FAILED(hr)) LogHResult(hr);
        else lockedIndices = reinterpret_cast<uint16_t*>(data);
    }
    indexReserve = reserve;
    // Set only once the vertices are locked, so it is also the limit Vertex3f may write up to.
    immAnnounced = count;
    // Reached only after a successful vertex lock; if that lock fails, the request to discard
    // stays in force for the next Begin.
    discardNext = 0;
}

void GRendDX::Vertex(const GVector& p) { Vertex3f(p.x, p.y, p.z); }

void GRendDX::Vertex3f(float x, float y, float z)
{
    // Past what Begin announced nothing more fits the locked range.
    if (!lockedVertices || immWritten >= immAnnounced) return;
    if (lockedIndices) {
        // The fourth corner completes the second triangle. Vertices 0 to 3 give the indices 0, 1,
        // 2 and then 0, 2, 3, which splits the quad along the diagonal from 0 to 2 and keeps its
        // winding.
        if (immPrimitive == kPrimQuads && immWritten % 4 == 3) {
            lockedIndices[indicesWritten++] = static_cast<uint16_t>(immWritten - 3);
            lockedIndices[indicesWritten++] = static_cast<uint16_t>(immWritten - 1);
        }
        lockedIndices[indicesWritten++] = static_cast<uint16_t>(immWritten);
    }
    // Coordinates and colour are taken from the current state at this moment, so they have to be
    // set before the vertex they belong to.
    GRendDXVertex vertex{x, y, z, 0, u, v};
    std::memcpy(&vertex.colour, colour, 4);
    std::memcpy(lockedVertices + immWritten * sizeof(GRendDXVertex), &vertex, sizeof vertex);
    ++immWritten;
}

void GRendDX::End()
{
    if (!lockedVertices) return;
    // Returns to the first vertex of the batch, using the extra index Begin reserved. A loop of 4
    // vertices ends with 5 indices and is drawn as 4 lines.
    if (lockedIndices && immPrimitive == kPrimLineLoop) lockedIndices[indicesWritten++] = 0;
    // The buffers must be unlocked before the draw call can use them, and also when nothing will
    // be drawn. Clearing the pointers makes a second End harmless.
    dynamicVertices->Unlock();
    lockedVertices = nullptr;
    const bool indexed = lockedIndices != nullptr;
    if (indexed) dynamicIndices->Unlock();
    lockedIndices = nullptr;

    device->SetStreamSource(0, dynamicVertices, sizeof(GRendDXVertex));
    device->SetVertexShader(kDXVertexFVF);
    // Counts come from what was really written, not from what Begin announced. Leftover vertices
    // are dropped in the list types: 7 vertices make 2 triangles, while a strip of 7 makes 5.
    const int n = immWritten;
    int primitives = 0;
    switch (immPrimitive) {
    case kPrimLineStrip: primitives = n - 1; break;
    case kPrimLines: primitives = n / 2; break;
    case kPrimLineLoop: primitives = indicesWritten - 1; break;
    case kPrimTriangles: primitives = n / 3; break;
    case kPrimTriangleStrip:
    case kPrimTriangleFan: primitives = n - 2; break;
    case kPrimQuads: primitives = indicesWritten / 3; break;
    default: break;
    }
    // Covers a batch too short for one primitive, such as a strip of two vertices, where n - 2 is
    // 0.
    if (n == 0 || primitives <= 0) return;
    HRESULT hr;
    if (indexed) {
        // The base vertex is added to each index by Direct3D, which is what lets the batch number
        // its vertices from 0 although it lies at vertexPosition.
        device->SetIndices(dynamicIndices, vertexPosition);
        hr = device->DrawIndexedPrimitive(MapPrimitive(immPrimitive), 0, n, indexPosition,
                                          primitives);
    } else {
        hr = device->DrawPrimitive(MapPrimitive(immPrimitive), vertexPosition, primitives);
    }
    if (FAILED(hr)) LogHResult(hr);
}

// ---- mesh buffers ----

int GRendDX::SupportsVertexBuffers() { return 1; }
// Vertex colours are four bytes (D3DCOLOR), blue first in memory, which is also why the RGB byte
// order is denied below.
int GRendDX::UsesFloatColours() { return 0; }
int GRendDX::UsesRgbByteOrder() { return 0; }
int GRendDX::AreVertexBuffersReadable() { return writeOnly ? 0 : 1; }

int GRendDX::CreateVertexArrays(int patchCount, int indexCount, int vertexCount,
                                const void* groups, const uint16_t* indices,
                                const GVector* positions, const GVector* normals, const float* uv,
                                const float* uv2, int shared, GRendNodeBuffers* buffers,
                                int* indexArray)
{
    // A nonzero shared is passed on as oneStream and forces the one-stream layout. A failure is
    // shown to the user as well as returned.
    if (CreateMeshBuffers(indexCount, vertexCount, indices, positions, normals, uv, uv2, shared,
                          buffers, indexArray))
        return 1;
    sys::ShowMessageBox(app ? app->window : window, "Cannot create vertex arrays", "Error",
                        sys::kMbOk);
    return 0;
}

int GRendDX::CreateMeshBuffers(int indexCount, int vertexCount, const uint16_t* indices,
                               const GVector* positions, const GVector* normals, const float* uv,
                               const float* uv2, int oneStream, GRendNodeBuffers* mesh,
                               int* indexArray)
{
    // Indices are 16 bits wide and reach vertices 0 to 65535, hence the limit of 65536. Texture
    // coordinates may be null; positions and indices may not.
    if (!device || !mesh || !indexArray || !positions || !indices || indexCount <= 0 ||
        vertexCount <= 0 || vertexCount > 65536) {
        LogWarning("GRendDX: mesh buffers of %d indices and %d vertices cannot be made",
                   indexCount, vertexCount);
        return 0;
    }
    const float clock = app ? app->frameClock : 0.0f;
    // A handle already in use means another instance of the same mesh: its index buffer and shared
    // vertices are kept, and just the instance's own buffer is made.
    const bool newIndexArray = !indexArrays.InUse(*indexArray);
    const int ia = newIndexArray ? indexArrays.Allocate() : *indexArray;
    const int va = vertexArrays.Allocate();
    GRendDXIndexArray& shared = indexArrays[ia];
    GRendDXVertexArray& own = vertexArrays[va];
    shared.lastUse = clock;
    own.lastUse = clock;

    // What a failure leaves behind is given back: only the caller's shared array stays.
    auto fail = [&](HRESULT hr) {
        // The layout search fails with D3D_OK, which has no Direct3D error to log; the result is 0
        // all the same.
        if (FAILED(hr)) LogHResult(hr);
        DXRelease(own.vertexBuffer);
        vertexArrays.Release(va);
        if (newIndexArray) {
            DXRelease(shared.vertexBuffer);
            DXRelease(shared.indexBuffer);
            indexArrays.Release(ia);
        }
        return 0;
    };

    bool single = oneStream || singleStream;
    if (!shared.indexBuffer) {
        HRESULT hr = device->CreateIndexBuffer(indexCount * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                               D3DPOOL_DEFAULT, &shared.indexBuffer);
        if (FAILED(hr)) {
            shared.indexBuffer = nullptr;
            return fail(hr);
        }
        BYTE* data = nullptr;
        hr = shared.indexBuffer->Lock(0, indexCount * 2, &data, D3DLOCK_NOSYSLOCK);
        if (FAILED(hr)) return fail(hr);
        std::memcpy(data, indices, static_cast<size_t>(indexCount) * 2);
        shared.indexBuffer->Unlock();
    }

    int indexMask = 0, vertexMask = 0, declaration = -1;
    // Runs at most twice. The first try keeps two streams if they are allowed; when no declaration
    // fits or its creation failed, the second puts everything into one stream, and a failure there
    // is final. A mesh without coordinates goes this way: colour with position alone fits no
    // two-stream layout, but one stream gives declVC.
    for (;;) {
        // The masks come from this call's arguments, not from the mask stored in a reused index
        // array, so instances that share one have to pass the same coordinate sets.
        indexMask = kDXPosition | (uv ? kDXUV0 : 0) | (uv2 ? kDXUV1 : 0);
        vertexMask = kDXColour | ((mesh->flags & 1) ? kDXExtra : 0);
        if (single) {
            vertexMask |= indexMask;
            indexMask = 0;
            if (forceVCTT) vertexMask |= kDXUV1;
        }
        declaration = DeclarationFor(vertexMask, indexMask);
        if (declaration >= 0 && declarations[declaration]) break;
        if (single) return fail(D3D_OK);
        single = true;
    }
    // In a one-stream layout the index mask is 0 and the entry gets no vertex buffer, the sign by
    // which BindVertexArrays tells the layouts apart.
    if (newIndexArray) {
        shared.mask = static_cast<uint8_t>(indexMask);
        shared.stride = static_cast<uint8_t>(Stride(indexMask));
    }
    own.mask = static_cast<uint8_t>(vertexMask);
    own.stride = static_cast<uint8_t>(Stride(vertexMask));
    own.declaration = declaration;

    auto makeBuffer = [&](IDirect3DVertexBuffer8*& buffer, int mask, bool colourStream) {
        const UINT bytes = static_cast<UINT>(Stride(mask)) * vertexCount;
        // The vertex format is 0 because the layout comes from the declaration bound at draw time.
        HRESULT hr = device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                                &buffer);
        if (FAILED(hr)) {
            buffer = nullptr;
            return hr;
        }
        BYTE* data = nullptr;
        // Offset and size 0 lock the whole buffer. If the lock fails, the buffer stays in its
        // entry, from where fail releases it.
        hr = buffer->Lock(0, 0, &data, D3DLOCK_NOSYSLOCK);
        if (FAILED(hr)) return hr;
        FillVertices(data, mask, vertexCount, colourStream, positions, uv, uv2);
        buffer->Unlock();
        return D3D_OK;
    };
    HRESULT hr = D3D_OK;
    if (newIndexArray && indexMask) {
        hr = makeBuffer(shared.vertexBuffer, indexMask, false);
        if (FAILED(hr)) return fail(hr);
    }
    // A nonzero index mask means this buffer holds only the per-instance half, so its colours
    // start white instead of being left unwritten.
    hr = makeBuffer(own.vertexBuffer, vertexMask, indexMask != 0);
    if (FAILED(hr)) return fail(hr);

    // The caller's handles change only on success; after a failure they still hold what they held
    // before.
    mesh->vertexArray = va;
    if (newIndexArray) *indexArray = ia;
    return 1;
}

namespace {

// The buffer, offset and stride that hold one component of a mesh instance; false when its
// layout has none.
bool FindComponent(int component, GRendDXPool<GRendDXIndexArray>& shared, int ia,
                   GRendDXPool<GRendDXVertexArray>& own, int va, IDirect3DVertexBuffer8** buffer,
                   int* offset, int* stride)
{
    // The component is a number from 0 to 5 in the order of places, not a mask bit: colour is 2,
    // although kDXColour is 4.
    if (component < 0 || component > 5 || !own.InUse(va)) return false;
    const GRendDXVertexArray& v = own[va];
    if (v.declaration < 0 || v.declaration >= kDXDeclarations) return false;
    const Place place = kDeclarations[v.declaration].places[component];
    if (place.holder == kInVertexArray) {
        *buffer = v.vertexBuffer;
        *stride = v.stride;
    } else if (place.holder == kInIndexArray && shared.InUse(ia)) {
        *buffer = shared[ia].vertexBuffer;
        *stride = shared[ia].stride;
    } else {
        return false;
    }
    *offset = place.offset;
    return *buffer != nullptr;
}

} // namespace

int GRendDX::LockVertexArray(int indexArray, int vertexArray, int component, int flags,
                             int bytes, void** data, int* stride)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    int offset = 0, step = 0;
    // Cleared first, so a caller that ignores the result finds a null pointer and not an old
    // address.
    if (data) *data = nullptr;
    if (stride) *stride = 0;
    if (!data || !stride ||
        !FindComponent(component, indexArrays, indexArray, vertexArrays, vertexArray, &buffer,
                       &offset, &step))
        return 0;
    BYTE* locked = nullptr;
    const DWORD lockFlags = D3DLOCK_NOSYSLOCK | ((flags & 1) ? D3DLOCK_READONLY : 0);
    // The lock starts at the beginning of the buffer, not at the component, so bytes has to
    // include the offset. Zero or a negative count locks everything. For colours in declVCT the
    // caller gets locked + 12 and steps 24 bytes per vertex; in declVT_C it gets locked + 0 and
    // steps 4.
    const HRESULT hr = buffer->Lock(0, std::max(bytes, 0), &locked, lockFlags);
    if (FAILED(hr)) {
        LogHResult(hr);
        return 0;
    }
    *data = locked + offset;
    *stride = step;
    return 1;
}

int GRendDX::UnlockVertexArray(int indexArray, int vertexArray, int component, void** data)
{
    IDirect3DVertexBuffer8* buffer = nullptr;
    int offset = 0, step = 0;
    // Finds the buffer again from the handles, so it needs the same ones, and a component of the
    // same buffer, as the lock had. If nothing is found it still clears the pointer and returns 1.
    if (FindComponent(component, indexArrays, indexArray, vertexArrays, vertexArray, &buffer,
                      &offset, &step)) {
        const HRESULT hr = buffer->Unlock();
        if (FAILED(hr)) LogHResult(hr);
    }
    if (data) *data = nullptr;
    return 1;
}

void GRendDX::FreeIndexArray(int* handle)
{
    // A negative handle means no array and is passed over silently. The handle is set to -1 at the
    // end, so freeing it twice does no harm.
    if (!handle || *handle < 0) return;
    if (indexArrays.InUse(*handle)) {
        GRendDXIndexArray& a = indexArrays[*handle];
        // Instances that share the array are not looked for. BindVertexArrays refuses a pair whose
        // index array is not in use.
        DXRelease(a.indexBuffer);
        DXRelease(a.vertexBuffer);
        indexArrays.Release(*handle);
    } else {
        LogWarning("GRendDX: index array %d is not in use; not freed", *handle);
    }
    *handle = -1;
}

void GRendDX::FreeVertexArray(int* handle)
{
    if (!handle || *handle < 0) return;
    if (vertexArrays.InUse(*handle)) {
        DXRelease(vertexArrays[*handle].vertexBuffer);
        vertexArrays.Release(*handle);
    } else {
        LogWarning("GRendDX: vertex array %d is not in use; not freed", *handle);
    }
    *handle = -1;
}

// A handle of the pools that a stop has emptied is not valid either, so the world makes its
// buffers again.
int GRendDX::IsVertexArrayValid(const int* handle, int ignored)
{
    return handle && vertexArrays.InUse(*handle) ? 1 : 0;
}

void GRendDX::MarkVertexArraysUsed(int vertexArray, int indexArray)
{
    // The vertex array comes first in this method, whereas locking and binding take the index
    // array first. Handles not in use are skipped.
    const float clock = app ? app->frameClock : 0.0f;
    if (vertexArrays.InUse(vertexArray)) vertexArrays[vertexArray].lastUse = clock;
    if (indexArrays.InUse(indexArray)) indexArrays[indexArray].lastUse = clock;
}

int GRendDX::BindVertexArrays(int indexArray, int vertexArray)
{
    if (!device || !indexArrays.InUse(indexArray) || !vertexArrays.InUse(vertexArray)) return 0;
    const GRendDXIndexArray& shared = indexArrays[indexArray];
    const GRendDXVertexArray& own = vertexArrays[vertexArray];
    HRESULT hr;
    // The buffer's presence picks the layout. With one stream, whatever is still set on stream 1
    // does not matter, because those declarations read stream 0 alone.
    if (shared.vertexBuffer) {
        hr = device->SetStreamSource(0, shared.vertexBuffer, shared.stride);
        if (SUCCEEDED(hr)) hr = device->SetStreamSource(1, own.vertexBuffer, own.stride);
    } else {
        hr = device->SetStreamSource(0, own.vertexBuffer, own.stride);
    }
    // Base vertex 0, since mesh indices count from the start of the buffer. Immediate mode sets
    // another base, so it has to be set again here.
    if (SUCCEEDED(hr)) hr = device->SetIndices(shared.indexBuffer, 0);
    // The handle is nonzero for arrays made by CreateMeshBuffers, which accepts no declaration
    // that failed to be created.
    if (SUCCEEDED(hr)) hr = device->SetVertexShader(declarations[own.declaration]);
    if (FAILED(hr)) {
        LogHResult(hr);
        return 0;
    }
    return 1;
}
