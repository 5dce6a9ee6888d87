/*
 * Turns a library record into a mesh whose arrays agree with each other, and converts material
 * records to and from their byte form. Load reads the sections in stored order into one byte
 * buffer, decodes each, and checks counts and indices before later code uses them to address
 * arrays. Damage in the main record empties the mesh, while damage in the collision block costs
 * only the collision data. The height grid is built once the fate of that block is known, and
 * PrepareMaterials finally adapts materials and second texture coordinates to the renderer and the
 * settings.
 */
#include "world/mesh/GMesh.h"

#include <algorithm>
#include <cstring>

#include "core/GLog.h"
#include "core/GStream.h"
#include "gfx2d/GByteOrder.h"
#include "render/GRend.h"
#include "sys/SysMessageBox.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorldContext.h"

namespace {

// Goes through an integer and memcpy, so p needs no alignment and the host's byte order does not
// matter.
float F32(const uint8_t* p)
{
    const uint32_t bits = ReadLE32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The inverse of F32, lowest byte first: 1.0 has the bits 0x3F800000 and is written as 00 00 80
// 3F.
void PutF32(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

void PutI32(uint8_t* p, int32_t v)
{
    // Shifting the unsigned form avoids depending on how negative numbers shift; -1 becomes four
    // FF bytes.
    const auto bits = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Reads `total` bytes, growing the buffer as the data arrives: a count larger than what the
// chunk holds fails at the chunk's end instead of allocating what the count asks for.
bool ReadBytes(GStream& stream, std::vector<uint8_t>& out, uint64_t total)
{
    constexpr uint64_t kStep = 1 << 16;
    out.clear();
    while (out.size() < total) {
        const size_t at = out.size();
        // A total of 150000 arrives in steps of 65536, 65536 and 18928 bytes. After a failed step
        // the buffer still has the size of that step, so its contents must not be used.
        const auto n = static_cast<size_t>(std::min(kStep, total - at));
        out.resize(at + n);
        if (!stream.Serialize(out.data() + at, n)) return false;
    }
    return true;
}

void DecodeVectors(const std::vector<uint8_t>& bytes, std::vector<GVector>& out)
{
    // The element count follows from the bytes that were read, not from a header field; a
    // remainder shorter than one element is dropped. The two decoders below work the same way.
    out.resize(bytes.size() / 12);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = bytes.data() + 12 * i;
        out[i] = {F32(p), F32(p + 4), F32(p + 8)};
    }
}

void DecodeReals(const std::vector<uint8_t>& bytes, std::vector<float>& out)
{
    out.resize(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = F32(bytes.data() + 4 * i);
}

void DecodeWords(const std::vector<uint8_t>& bytes, std::vector<uint16_t>& out)
{
    out.resize(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = ReadLE16(bytes.data() + 2 * i);
}

// The first byte decides, since a name that fills the field has no terminating zero to look for.
bool EmptyName(const char (&name)[GMaterialDesc::kNameSize]) { return name[0] == '\0'; }

} // namespace

// ---- material descriptions ----

void GMaterialDesc::Read(const uint8_t* b)
{
    // The offsets are the record's layout and have to match Write: colours from 0, names from 48,
    // texture ids from 112, reals from 120, then the single fields from 136 to 148. The caller
    // provides kSize bytes.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 3; ++i) colours[c][i] = F32(b + 12 * c + 4 * i);
    // The names are copied raw and may lack a terminating zero; use Name to get them as text.
    std::memcpy(texture1, b + 48, kNameSize);
    std::memcpy(texture2, b + 80, kNameSize);
    textureId1 = static_cast<int32_t>(ReadLE32(b + 112));
    textureId2 = static_cast<int32_t>(ReadLE32(b + 116));
    for (int i = 0; i < 4; ++i) reals[i] = F32(b + 120 + 4 * i);
    detailScale = F32(b + 136);
    materialFlags = static_cast<int32_t>(ReadLE32(b + 140));
    reserved = static_cast<int32_t>(ReadLE32(b + 144));
    kind = static_cast<int32_t>(ReadLE32(b + 148));
}

// Mirrors Read offset by offset and fills all kSize bytes, including the reserved field, so a
// record that is read and written again keeps it.
void GMaterialDesc::Write(uint8_t* b) const
{
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 3; ++i) PutF32(b + 12 * c + 4 * i, colours[c][i]);
    std::memcpy(b + 48, texture1, kNameSize);
    std::memcpy(b + 80, texture2, kNameSize);
    PutI32(b + 112, textureId1);
    PutI32(b + 116, textureId2);
    for (int i = 0; i < 4; ++i) PutF32(b + 120 + 4 * i, reals[i]);
    PutF32(b + 136, detailScale);
    PutI32(b + 140, materialFlags);
    PutI32(b + 144, reserved);
    PutI32(b + 148, kind);
}

std::string GMaterialDesc::Name(const char (&field)[kNameSize])
{
    // The bounded length stops at the field's end when a name uses all 32 characters.
    return std::string(field, strnlen(field, kNameSize));
}

void GMaterialDesc::SetName(char (&field)[kNameSize], const std::string& text)
{
    // Clearing first pads a short name with zeros and removes what a longer old name would leave
    // behind. Longer text is cut at 32 characters, and then no terminator is stored.
    std::memset(field, 0, kNameSize);
    std::memcpy(field, text.data(), std::min<size_t>(text.size(), kNameSize));
}

// PrepareMaterials demands two texture names for these kinds. The damage kinds 27 to 30 are among
// them and also in the NeedsNodeCoords list.
bool GMaterialDesc::IsTwoTextureKind(int kind)
{
    switch (kind) {
    case 5: case 6: case 7: case 23: case 24: case 27: case 28: case 29: case 30: case 32:
        return true;
    default:
        return false;
    }
}

// Independent of the two-texture list: a kind may be in both, in one or in neither. Numbers not
// listed answer false.
bool GMaterialDesc::NeedsNodeCoords(int kind)
{
    switch (kind) {
    case 0: case 1: case 2: case 11: case 12: case 13: case 15: case 16: case 17: case 18:
    case 19: case 20: case 21: case 22: case 27: case 28: case 29: case 30:
        return true;
    default:
        return false;
    }
}

const GMaterialDesc& DefaultMeshMaterial()
{
    // Made on the first call from the field defaults and kept until the program ends, so
    // PatchMaterial can hand out a reference to it.
    static const GMaterialDesc material;
    return material;
}

// ---- the mesh context ----

void GMeshContext::SetFadeDistance(float alpha, float view)
{
    alphaDistance = alpha;
    viewDistance = view;
    // The reciprocal of the fade band's width, the part of the view distance beyond alpha * view.
    // With alpha 0.75 and view 400 the band is 100 and the scale 0.01. The lower bound avoids a
    // division by zero when alpha is 1 or view is 0.
    fadeScale = 1.0f / std::max((1.0f - alpha) * view, 0.0001f);
}

void GMeshContext::Ambient(const float levelAmbient[3], float out[3]) const
{
    // An object value of 0.5 is neutral and leaves the level's ambient as it is. 0.7 with 0.6
    // gives 0.8, while 0.9 with 0.8 would give 1.2 and is held at 1.
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(objectAmbient[i] + levelAmbient[i] - 0.5f, 0.0f, 1.0f);
}

// ---- the mesh ----

GMesh::GMesh(GWorldContext* application) : GObject(application) {}

GMesh::~GMesh()
{
    // The renderer keeps the shared geometry in its index-array pool.
    if (geometryBuffer >= 0 && app && app->rend) app->rend->FreeIndexArray(&geometryBuffer);
}

int GMesh::ChooseSet(const GNode* node) const
{
    // An empty or refused mesh has a set count of 0, which must not reach the remainder below.
    if (setCount <= 0) return 0;
    const int n = node ? node->materialSet : 0;
    const int s = n % setCount;
    // The remainder keeps the sign of n: with 3 sets, -1 gives -1 and becomes 2, while 7 gives 1.
    return s < 0 ? s + setCount : s;
}

const GMaterialDesc& GMesh::PatchMaterial(int set, int patch) const
{
    // The set is not checked here and must already be in range, as ChooseSet delivers it. With 4
    // materials per set, material 1 of set 2 is entry 9.
    const int m = Patch(patch)[5];
    if (m >= materialsPerSet) return DefaultMeshMaterial();
    return materials[static_cast<size_t>(set) * materialsPerSet + m];
}

// The reads follow the record's layout: header, patches, index words, positions, box, the optional
// arrays named by the flags, materials and the collision block. Moving one would shift all that
// follow.
int GMesh::Load(GStream& stream)
{
    if (!GObject::Load(stream)) return 0;
    // A refused record leaves an empty mesh behind, never one whose counts and arrays disagree.
    auto refuse = [this]() {
        patches.clear(); primitives.clear(); indices.clear(); positions.clear();
        colourBytes.clear(); colourFloats.clear(); uv1.clear(); uv2.clear(); normals.clear();
        materials.clear(); materialIds.clear();
        triangleFlags.clear(); triangleNormals.clear(); triangleVertices.clear(); tree.clear();
        heightGrid = HeightGrid{};
        patchCount = indexCount = vertexCount = materialsPerSet = setCount = 0;
        meshFlags = 0;
        box.SetEmpty();
        return 0;
    };

    uint8_t h[kHeaderSize];
    if (!stream.IsLoading() || !stream.Serialize(h, sizeof h)) {
        LogWarning("Mesh: the library chunk ends before the mesh header");
        return refuse();
    }
    // The fields are packed, with the two-byte flags at 16 pushing the set count to 18, so they
    // are picked out by offset instead of through a struct.
    patchCount = static_cast<int32_t>(ReadLE32(h));
    indexCount = static_cast<int32_t>(ReadLE32(h + 4));
    vertexCount = static_cast<int32_t>(ReadLE32(h + 8));
    materialsPerSet = static_cast<int32_t>(ReadLE32(h + 12));
    meshFlags = ReadLE16(h + 16);
    setCount = static_cast<int32_t>(ReadLE32(h + 18));
    // Patch words and material numbers are 16-bit, so are vertex indices; the set choice divides
    // by the set count.
    if (patchCount < 0 || patchCount > 65535 || indexCount < 0 || vertexCount < 0 ||
        vertexCount > kMaxVertices || materialsPerSet < 0 || materialsPerSet > 65535 || setCount <= 0 ||
        setCount > kMaxSets) {
        LogWarning("Mesh: header counts out of range (patches %d, index words %d, vertices %d, materials %d x %d "
                   "sets); the mesh is refused",
                   patchCount, indexCount, vertexCount, materialsPerSet, setCount);
        return refuse();
    }
    const auto vcount = static_cast<uint64_t>(vertexCount);

    // One buffer serves all sections, and each read replaces its contents, so a section must be
    // decoded before the next is read.
    std::vector<uint8_t> bytes;
    auto read = [&](uint64_t total, const char* what) {
        if (ReadBytes(stream, bytes, total)) return true;
        LogWarning("Mesh: the library chunk ends inside the %s (%llu bytes expected)", what,
                   static_cast<unsigned long long>(total));
        return false;
    };

    if (!read(12ull * patchCount, "patches")) return refuse();
    DecodeWords(bytes, patches);
    // The size is formed in 64 bits because twice a large index count would not fit in an int.
    if (!read(2ull * indexCount, "index stream")) return refuse();
    std::vector<uint16_t> words;
    DecodeWords(bytes, words);
    std::vector<uint16_t> decodedIndices;
    const int decoded = DecodeStrips(patches.data(), patchCount, words.data(), indexCount, primitives, decodedIndices);
    if (decoded < 0) return refuse();
    indices = std::move(decodedIndices);
    // Until here indexCount counts the words of the stored stream; from here on it counts decoded
    // indices.
    indexCount = decoded;
    for (int p = 0; p < patchCount; ++p) {
        const uint16_t* w = Patch(p);
        // The range may end exactly at the vertex count: of 100 vertices, first 80 with count 20
        // passes, while first 90 with count 20 reaches 110 and is refused.
        if (w[3] + w[2] > vertexCount) {
            LogWarning("Mesh: patch %d uses vertices %d..%d of %d; the mesh is refused", p, w[3], w[3] + w[2] - 1,
                       vertexCount);
            return refuse();
        }
    }
    for (const GStripRecord& r : primitives)
        if (r.type > 4) {
            LogWarning("Mesh: primitive type %d does not exist; the mesh is refused", r.type);
            return refuse();
        }
    // PrepareMaterials uses these indices on positions and texture coordinates without another
    // check, so a bad one has to stop the load here.
    for (uint16_t i : indices)
        if (i >= vertexCount) {
            LogWarning("Mesh: index %d names no vertex (%d vertices); the mesh is refused", i, vertexCount);
            return refuse();
        }

    if (!read(12 * vcount, "positions")) return refuse();
    DecodeVectors(bytes, positions);
    // The stored box is read only to move the stream past it; the mesh's box is computed from the
    // positions.
    uint8_t recordBox[24];
    if (!stream.Serialize(recordBox, sizeof recordBox)) {
        LogWarning("Mesh: the library chunk ends inside the box");
        return refuse();
    }
    SetBoxFromPoints(positions.data(), vertexCount);

    // Optional arrays are emptied before their flag is tested, so that loading again cannot keep
    // data from the previous record. An empty array means the attribute is absent.
    normals.clear();
    if (meshFlags & kMeshNormals) {
        if (!read(12 * vcount, "normals")) return refuse();
        DecodeVectors(bytes, normals);
    }
    colourBytes.clear();
    colourFloats.clear();
    if (meshFlags & kMeshColours) {
        if (!read(3 * vcount, "vertex colours")) return refuse();
        // Stored c0 c1 c2 per vertex; kept in the reverse order.
        if (app && app->rend && app->rend->UsesFloatColours()) {
            // The index 2 - c reverses the order while scaling: stored 0, 51, 255 becomes 1.0,
            // 0.2, 0.0. The byte branch gets the same order by swapping the outer two.
            colourFloats.resize(3 * vcount);
            for (size_t v = 0; v < vcount; ++v)
                for (int c = 0; c < 3; ++c)
                    colourFloats[3 * v + c] = std::clamp(bytes[3 * v + 2 - c] / 255.0f, 0.0f, 1.0f);
        } else {
            colourBytes = bytes;
            for (size_t v = 0; v < vcount; ++v) std::swap(colourBytes[3 * v], colourBytes[3 * v + 2]);
        }
    }
    uv1.clear();
    if (meshFlags & kMeshUV1) {
        if (!read(8 * vcount, "first texture coordinates")) return refuse();
        DecodeReals(bytes, uv1);
    }
    uv2.clear();
    if (meshFlags & kMeshUV2) {
        if (!read(8 * vcount, "second texture coordinates")) return refuse();
        DecodeReals(bytes, uv2);
    }
    // The records are read before anything is allocated for them: the count alone may ask for
    // far more than the chunk holds.
    const uint64_t materialCount = static_cast<uint64_t>(materialsPerSet) * static_cast<uint64_t>(setCount);
    if (!read(GMaterialDesc::kSize * materialCount, "materials")) return refuse();
    materials.assign(materialCount, GMaterialDesc{});
    for (size_t m = 0; m < materialCount; ++m) materials[m].Read(bytes.data() + GMaterialDesc::kSize * m);
    // Unbound: nothing is queued for a patch until its set was bound.
    materialIds.assign(materialCount, -1);

    // This flag refuses the whole mesh and also shows a message box, unlike a bad collision block,
    // which is merely dropped.
    if (meshFlags & kMeshObsoleteTree) {
        static const char kText[] = "E_SUBTREE no longer suported";
        LogWarning("%s", kText);
        sys::ShowMessageBox(nullptr, kText, "ERROR", sys::kMbOk);
        return refuse();
    }
    // ReadCollision may fail with some arrays already filled. Clearing the flag and everything it
    // filled keeps HasCollision in agreement with the data.
    if ((meshFlags & kMeshCollision) && !ReadCollision(stream)) {
        meshFlags &= ~kMeshCollision;
        collisionHead.fill(0);
        treeSize = triangleCount = 0;
        triangleFlags.clear();
        triangleNormals.clear();
        triangleVertices.clear();
        tree.clear();
    }
    // Has to follow the collision decision, because the grid is made from the collision triangles.
    BuildHeightGrid();
    // Generated coordinates are copied or scaled from the first set, so a mesh without one keeps
    // its materials as they were read.
    if (meshFlags & kMeshUV1) PrepareMaterials();
    return 1;
}

int GMesh::ReadCollision(GStream& stream)
{
    // The full head is kept, but only its first eight bytes are interpreted. After it come 19
    // bytes per triangle (flag 1, normal 12, vertex numbers 6) and then the tree: 100 triangles
    // and a tree of 500 bytes take 2400.
    if (!stream.Serialize(collisionHead.data(), collisionHead.size())) {
        LogWarning("Mesh: the collision block is cut short; the mesh has no collision data");
        return 0;
    }
    treeSize = static_cast<int32_t>(ReadLE32(collisionHead.data()));
    triangleCount = static_cast<int32_t>(ReadLE32(collisionHead.data() + 4));
    // Checked before the conversion to unsigned, where -1 would turn into an enormous byte count.
    if (treeSize < 0 || triangleCount < 0) {
        LogWarning("Mesh: collision block with %d triangles and a tree of %d bytes; the mesh has no collision data",
                   triangleCount, treeSize);
        return 0;
    }
    const auto n = static_cast<uint64_t>(triangleCount);
    std::vector<uint8_t> bytes;
    if (!ReadBytes(stream, triangleFlags, n) || !ReadBytes(stream, bytes, 12 * n)) {
        LogWarning("Mesh: the collision block is cut short; the mesh has no collision data");
        return 0;
    }
    DecodeVectors(bytes, triangleNormals);
    if (!ReadBytes(stream, bytes, 6 * n)) {
        LogWarning("Mesh: the collision block is cut short; the mesh has no collision data");
        return 0;
    }
    DecodeWords(bytes, triangleVertices);
    if (!ReadBytes(stream, tree, static_cast<uint64_t>(treeSize))) {
        LogWarning("Mesh: the collision block is cut short; the mesh has no collision data");
        return 0;
    }
    // TriangleVertex indexes the positions with these numbers directly, so one out of range costs
    // the mesh its collision data.
    for (uint16_t v : triangleVertices)
        if (v >= vertexCount) {
            LogWarning("Mesh: a collision triangle names vertex %d of %d; the mesh has no collision data", v,
                       vertexCount);
            return 0;
        }
    if (!TreeIsSound()) return 0;
    return 1;
}

// Walks the box tree once: every node inside the block, leaves naming triangles that exist, no
// deeper than kMaxTreeDepth, and no more nodes than the block has room for (so links that
// share subtrees cannot make a later walk run away).
bool GMesh::TreeIsSound() const
{
    // A block without a tree is accepted.
    if (tree.empty()) return true;
    struct Item {
        uint64_t offset;
        int depth;
    };
    std::vector<Item> stack{{0, 0}};
    uint64_t visits = 0;
    const uint64_t size = tree.size();
    while (!stack.empty()) {
        const Item it = stack.back();
        stack.pop_back();
        // The root has depth 0, so depth 64 still passes. A leaf takes 4 bytes, which sets the
        // visit limit: a block of 36 bytes allows 36 / 4 + 1 = 10. The offset is 64-bit, so adding
        // a link cannot wrap it past the size check.
        if (++visits > size / 4 + 1 || it.depth > kMaxTreeDepth || it.offset + 4 > size) {
            LogWarning("Mesh: the collision tree runs outside its %llu bytes or too deep; the mesh has no collision "
                       "data",
                       static_cast<unsigned long long>(size));
            return false;
        }
        const uint32_t w = ReadLE32(tree.data() + it.offset);
        // The top bit marks a leaf, whose other 31 bits are the triangle number. Without it the
        // word is the distance to the second child.
        if (w & 0x80000000u) {
            if ((w & 0x7FFFFFFFu) >= static_cast<uint32_t>(triangleCount)) {
                LogWarning("Mesh: the collision tree names triangle %u of %d; the mesh has no collision data",
                           w & 0x7FFFFFFFu, triangleCount);
                return false;
            }
            continue;
        }
        // An inner node takes 28 bytes, and its first child follows directly. With the node at 0
        // and w = 4, the children are at 28 and 32.
        const uint64_t end = it.offset + 28;
        if (end > size) {
            LogWarning("Mesh: a collision tree node runs past the block; the mesh has no collision data");
            return false;
        }
        // Pushed first so that the adjacent child is taken off the stack first.
        stack.push_back({end + w, it.depth + 1});
        stack.push_back({end, it.depth + 1});
    }
    return true;
}

// Changes the materials in place and is meant to run once per load: where colours are swapped, a
// second run would swap them back. It also works without an application or renderer.
void GMesh::PrepareMaterials()
{
    GRend* rend = app ? app->rend : nullptr;
    const int autoMicro = app ? app->mesh.autoMicro : 0;
    bool generate = false;
    for (GMaterialDesc& m : materials) {
        if (GMaterialDesc::IsTwoTextureKind(m.kind)) {
            // A two-texture kind missing either name falls back to kind 3, which is not on the
            // two-texture list.
            if (EmptyName(m.texture1)) {
                m.kind = 3;
                LogWarning("Lack of texture!!");
            } else if (EmptyName(m.texture2)) {
                m.kind = 3;
                LogWarning("Lack of second texture for texture %s", GMaterialDesc::Name(m.texture1).c_str());
            }
        }
        // Tests a two-bit field for exactly 1: flags of 0x100 ask for generation, 0x300 do not.
        if (m.RequestsGeneratedUV()) generate = true;
        // Comes after the fallback above, so a material that has just become kind 3 is included. A
        // scale of 0 selects the planar branch further down.
        if (autoMicro && m.kind == 3) {
            generate = true;
            m.detailScale = 0.0f;
        }
        // Having no renderer counts as having one with byte colours: first and third components
        // change places.
        if (!(rend && rend->UsesFloatColours()))
            for (auto& c : m.colours) std::swap(c[0], c[2]);
    }
    // One asking material is enough: the loop then writes coordinates for the patches of the other
    // materials too, using their own scales.
    if (generate) {
        meshFlags |= kMeshGeneratedUV2;
        // Gives the array its full size and a sensible start for vertices that the loop does not
        // reach. Coordinates from the record are kept as that start instead.
        if (uv2.empty()) uv2 = uv1;
        const float planar = app ? app->mesh.autoMicroScale : 1.0f;
        for (int p = 0; p < patchCount; ++p) {
            const uint16_t* w = Patch(p);
            // Such a patch draws with the shared default material, which has no entry here to take
            // a scale from.
            if (w[5] >= materialsPerSet) continue;
            // The number is below materialsPerSet, so the scale comes from set 0, whichever set a
            // node shows later.
            const float s = materials[w[5]].detailScale;
            size_t at = w[0];
            for (int k = 0; k < w[1]; ++k) {
                const GStripRecord& prim = primitives[w[4] + k];
                for (int q = 0; q < prim.count; ++q) {
                    const int v = indices[at + q];
                    // The sources are uv1 and positions, never uv2, so a vertex visited twice is
                    // not scaled twice; if patches with different scales share it, the later patch
                    // wins. A u of 0.5 at scale 30 becomes 15; in the planar case an x of 40 at
                    // 0.1 becomes 4.
                    if (s != 0.0f) {
                        uv2[2 * v] = uv1[2 * v] * s;
                        uv2[2 * v + 1] = uv1[2 * v + 1] * s;
                    } else {
                        uv2[2 * v] = positions[v].x * planar;
                        uv2[2 * v + 1] = positions[v].y * planar;
                    }
                }
                // The primitives of a patch lie one after another in the index array, so the start
                // moves on by each count.
                at += prim.count;
            }
        }
    }
    // The hook is optional and receives this mesh's vertex count whether or not coordinates were
    // generated.
    if (app && app->mesh.reserveScratch) app->mesh.reserveScratch(vertexCount);
}
