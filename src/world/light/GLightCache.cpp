// The light cache: the intensity bytes of the static lights and the packed colours, kept beside
// the level so that a level loads its lighting instead of computing it.
//
// Little-endian throughout. A 24-byte header ("light", a zero, two padding bytes, then u32
// packedFlag, lightCount, meshCount, dataSize); lightCount records of 80 bytes (the 68-byte
// light parameters, the light's world position); meshCount records of 56 bytes (node name in 32
// bytes, the light's position in the node's space, u32 light index, offset and size in the data
// block); the data block; then always a u32 count of packed records, each a 48-byte head (name,
// the node's world position, u32 vertex count n) and 3 n colour bytes.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/GFile.h"
#include "core/GLog.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorldContext.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightParams.h"
#include "world/light/GLightRecordBytes.h"
#include "world/mesh/GMeshContext.h"

namespace {

// Puts append at the end, so bytes.size() is the offset of the next field. BuildCache uses this to
// remember where a value has to be filled in later.
class Writer {
public:
    void U32(uint32_t v)
    {
        uint8_t b[4];
        lightbytes::PutU32(b, v);
        Bytes(b, 4);
    }
    void F32(float f)
    {
        uint8_t b[4];
        lightbytes::PutF32(b, f);
        Bytes(b, 4);
    }
    void Vec(const GVector& v)
    {
        F32(v.x);
        F32(v.y);
        F32(v.z);
    }
    void Bytes(const uint8_t* p, size_t n) { bytes.insert(bytes.end(), p, p + n); }
    // A node name in 32 bytes: cut to 31 characters so the terminator always fits; unnamed nodes
    // are written empty.
    void Name(const char* name)
    {
        uint8_t field[GLightCalc::kCacheName] = {};
        if (name) std::memcpy(field, name, std::min<size_t>(std::strlen(name), GLightCalc::kCacheName - 1));
        Bytes(field, sizeof field);
    }
    std::vector<uint8_t> bytes;
};

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p(data), left(size) {}
    bool Has(size_t n) const { return n <= left; }
    // Does no check of its own: the caller must have compared n with Has or Left first, or the
    // unsigned count of bytes left would wrap round to a huge number.
    const uint8_t* Take(size_t n)
    {
        const uint8_t* at = p;
        p += n;
        left -= n;
        return at;
    }
    size_t Left() const { return left; }

private:
    const uint8_t* p;
    size_t left;
};

uint32_t U32At(const uint8_t* p) { return lightbytes::U32(p); }
float F32At(const uint8_t* p) { return lightbytes::F32(p); }

GVector VecAt(const uint8_t* p) { return {F32At(p), F32At(p + 4), F32At(p + 8)}; }

// Exact equality without tolerance: a node moved by the smallest step no longer matches its
// record.
bool SameVec(const GVector& a, const GVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// A record's name (32 bytes, perhaps without a terminator) against a node's name, ignoring case.
// Names of 32 characters or more were written cut to 31 and match on those; unnamed nodes never
// match.
bool NameMatches(const uint8_t* field, const char* name)
{
    if (!name || !*name) return false;
    // The search for the terminator stops at 32 bytes, so a full field cannot be read past its
    // end. Such a field counts as 32 characters and matches nothing, since the node's name is cut
    // to 31 at most.
    const size_t recorded = strnlen(reinterpret_cast<const char*>(field), GLightCalc::kCacheName);
    const size_t length = std::min<size_t>(std::strlen(name), GLightCalc::kCacheName - 1);
    if (recorded != length) return false;
    // The casts keep characters above 127 from reaching tolower as negative values, for which it
    // is undefined.
    for (size_t i = 0; i < length; ++i)
        if (std::tolower(static_cast<unsigned char>(field[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

// Lights without a link or node get the origin. BuildCache and ReadCache both ask here, so such a
// light still finds its own record.
GVector LightPosition(const GLightEntry& e)
{
    return e.link && e.link->node ? e.link->node->world.t : GVector{0, 0, 0};
}

// A light without parameters is written as zeros; ReadCache fills its comparison bytes the same
// way, so the two sides stay comparable.
void WriteParams(Writer& w, const GLightEntry& e)
{
    uint8_t bytes[GLightParams::kSize] = {};
    if (const GLightParams* p = e.source ? e.source->Params() : nullptr) p->Write(bytes);
    w.Bytes(bytes, sizeof bytes);
}

} // namespace

// Walks the lights and their mesh lists three times, for the count, the records and the data
// bytes. The walks must keep the same order and the same size rule, because a record finds its
// bytes only through the running offset.
std::vector<uint8_t> GLightCalc::BuildCache() const
{
    const std::vector<GBakedColours*> packed = CollectPackedMeshes();
    uint32_t meshCount = 0;
    for (const GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) ++meshCount;

    Writer w;
    const uint8_t magic[8] = {'l', 'i', 'g', 'h', 't', 0, 0, 0};
    w.Bytes(magic, sizeof magic);
    w.U32(packed.empty() ? 0 : 1);
    w.U32(static_cast<uint32_t>(lights.size()));
    w.U32(meshCount);
    // The data size is known only after the mesh records are written, so its place (byte 20) is
    // remembered and a zero holds it until then.
    const size_t dataSizeAt = w.bytes.size();
    w.U32(0);
    for (const GLightEntry& e : lights) {
        WriteParams(w, e);
        w.Vec(LightPosition(e));
    }
    // The size of each record's bytes: the vertex count when there is a buffer that holds them.
    auto recordSize = [](const GLitMesh* lit) {
        // A buffer may be larger than the mesh needs; only one byte per vertex is stored. A mesh
        // whose bytes cannot be taken still gets a record, with size 0, so that meshCount stays
        // true.
        const int vertices = MeshVertexCount(lit->node);
        return lit->buffer && lit->node && lit->node->GetObject() && lit->buffer->size >= vertices ? vertices : 0;
    };
    // Sizes of 120, 0 and 80 give the offsets 0, 120 and 120 and a data size of 200.
    uint32_t offset = 0;
    for (size_t i = 0; i < lights.size(); ++i)
        for (GLitMesh* lit = lights[i].meshes; lit; lit = lit->next) {
            const uint32_t size = static_cast<uint32_t>(recordSize(lit));
            w.Name(lit->node ? lit->node->Name() : nullptr);
            w.Vec(lit->lightPos);
            w.U32(static_cast<uint32_t>(i));
            w.U32(offset);
            w.U32(size);
            offset += size;
        }
    // Fills in the data size, low byte first: 300 becomes 44, 1, 0, 0.
    for (size_t k = 0; k < 4; ++k) w.bytes[dataSizeAt + k] = static_cast<uint8_t>(offset >> (8 * k));
    for (const GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next)
            if (const int size = recordSize(lit)) w.Bytes(lit->buffer->data.get(), static_cast<size_t>(size));
    w.U32(static_cast<uint32_t>(packed.size()));
    for (const GBakedColours* baked : packed) {
        w.Name(baked->node ? baked->node->Name() : nullptr);
        w.Vec(baked->node ? baked->node->world.t : GVector{0, 0, 0});
        w.U32(static_cast<uint32_t>(baked->packedCount));
        w.Bytes(baked->packed.get(), static_cast<size_t>(baked->packedCount) * 3);
    }
    return w.bytes;
}

// The whole cache is built in memory before the file is touched. Gives 0 for an empty name or a
// failed write.
int GLightCalc::WriteCache(const char* fileName) const
{
    if (!fileName || !*fileName) return 0;
    const std::vector<uint8_t> bytes = BuildCache();
    if (!WriteWholeFile(fileName, std::string(bytes.begin(), bytes.end()))) {
        LogWarning("Light cache %s could not be written; the old one stays", fileName);
        return 0;
    }
    return 1;
}

int GLightCalc::LoadCache(const char* fileName)
{
    // The name is kept even when the file turns out to be missing. A missing file gives 0 without
    // a warning; only a file that was read and then rejected is logged.
    cacheName = fileName ? fileName : "";
    std::string bytes;
    if (cacheName.empty() || !ReadWholeFile(cacheName.c_str(), bytes)) return 0;
    const int ok = ReadCache(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (!ok) LogWarning("Light cache %s is damaged; what was read before the damage is kept", cacheName.c_str());
    return ok;
}

// Matches records to the level by content, not by position in the file: lights by place and
// parameters, meshes by name and the light's position in their space. What fits nothing is
// skipped, while data that ends too early gives 0 and leaves what was already applied.
int GLightCalc::ReadCache(const uint8_t* data, size_t size)
{
    RebuildLinks();
    Reader in(data, size);
    if (!in.Has(kCacheHeader)) return 0;
    const uint8_t* header = in.Take(kCacheHeader);
    const uint32_t packedFlag = U32At(header + 8);
    const uint32_t lightCount = U32At(header + 12);
    const uint32_t meshCount = U32At(header + 16);
    const uint32_t dataSize = U32At(header + 20);
    // Counts against the bytes really there, before anything is taken.
    const uint64_t records = uint64_t{lightCount} * kCacheLight + uint64_t{meshCount} * kCacheMesh;
    if (records > in.Left()) return 0;
    const uint8_t* lightRecords = in.Take(static_cast<size_t>(lightCount) * kCacheLight);
    const uint8_t* meshRecords = in.Take(static_cast<size_t>(meshCount) * kCacheMesh);

    // With an empty data block no light or mesh record is looked at, and reading goes on with the
    // packed colours.
    if (dataSize != 0) {
        if (!in.Has(dataSize)) return 0;
        const uint8_t* block = in.Take(dataSize);
        for (GLightEntry& e : lights) {
            const GVector p = LightPosition(e);
            uint8_t params[GLightParams::kSize] = {};
            if (const GLightParams* lp = e.source ? e.source->Params() : nullptr) lp->Write(params);
            uint32_t j = 0;
            for (; j < lightCount; ++j) {
                const uint8_t* r = lightRecords + static_cast<size_t>(j) * kCacheLight;
                const GVector q = VecAt(r + GLightParams::kSize);
                const float dx = q.x - p.x, dy = q.y - p.y, dz = q.z - p.z;
                // The position may be off by up to 0.01 units, compared as squares to save the
                // root, but the parameter bytes must be identical. The first fit wins.
                if (dx * dx + dy * dy + dz * dz <= 0.01f * 0.01f && std::memcmp(r, params, sizeof params) == 0) break;
            }
            // A light that was changed or added since the cache was written finds no record, and
            // its meshes are left alone.
            if (j == lightCount) continue;
            for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
                if (!lit->node || !lit->node->GetObject()) continue;
                for (uint32_t m = 0; m < meshCount; ++m) {
                    const uint8_t* r = meshRecords + static_cast<size_t>(m) * kCacheMesh;
                    const uint32_t offset = U32At(r + 48), bytes = U32At(r + 52);
                    // Records whose bytes pass the block name nothing usable.
                    if (U32At(r + 44) != j || uint64_t{offset} + bytes > dataSize) continue;
                    if (!NameMatches(r, lit->node->Name()) || !SameVec(VecAt(r + 32), lit->lightPos)) continue;
                    const int vertices = MeshVertexCount(lit->node);
                    if (bytes == static_cast<uint32_t>(vertices) && vertices > 0) {
                        // A buffer that is large enough is reused; otherwise it is exchanged
                        // before the copy. FreeBuffer can be called with null here.
                        if (!lit->buffer || lit->buffer->size < vertices) {
                            FreeBuffer(lit->buffer);
                            lit->buffer = GetBuffer(vertices);
                        }
                        std::memcpy(lit->buffer->data.get(), block + offset, bytes);
                    }
                    // A record of size 0 copies nothing but still marks the mesh as computed.
                    lit->computed = 1;
                    GObject* obj = lit->node->GetObject();
                    if (app && app->mesh.pickLights) {
                        GPickedLight picked[8];
                        // The count is held to the eight slots. With three picked lights slots 0
                        // to 2 are set, 3 to 7 are cleared and extra becomes 3, so no reference
                        // from an earlier pick remains.
                        const int n = std::clamp(app->mesh.pickLights(lit->node, picked, 8), 0, 8);
                        for (int k = 0; k < 8; ++k) obj->lightRefs[k] = k < n ? picked[k].node : nullptr;
                        obj->extra = n;
                    }
                    break;
                }
            }
        }
    }

    // The count of packed records is in the file even when it is 0, but it is read only when the
    // flag is 1; any other flag ends the read as a success.
    if (packedFlag != 1) return 1;
    if (!in.Has(4)) return 0;
    const uint32_t packedCount = U32At(in.Take(4));
    // The count is not tested up front. Each record checks its head and then its colours, so a
    // file cut short keeps the records before the cut.
    for (uint32_t k = 0; k < packedCount; ++k) {
        if (!in.Has(kCachePackedHead)) return 0;
        const uint8_t* head = in.Take(kCachePackedHead);
        const GVector position = VecAt(head + 32);
        const uint32_t n = U32At(head + 44);
        if (uint64_t{n} * 3 > in.Left()) return 0;
        const uint8_t* colours = in.Take(static_cast<size_t>(n) * 3);
        // The node must agree in name, vertex count and exact world position, and only nodes in
        // some light's mesh list are searched.
        GNode* found = nullptr;
        for (GLightEntry& e : lights) {
            for (GLitMesh* lit = e.meshes; lit && !found; lit = lit->next)
                if (lit->node && lit->node->GetObject() && NameMatches(head, lit->node->Name()) &&
                    MeshVertexCount(lit->node) == static_cast<int>(n) && SameVec(lit->node->world.t, position))
                    found = lit->node;
            if (found) break;
        }
        // The cast relies on data of this kind being GBakedColours. Skipping a record is harmless
        // to the ones after it, because its colour bytes have already been taken.
        auto* baked = found ? static_cast<GBakedColours*>(found->FindData(GNodeData::kBakedColours)) : nullptr;
        if (!baked) continue;
        baked->packedCount = static_cast<int>(n);
        // One byte more than the colours need, so even a record of 0 vertices gets a real
        // allocation.
        baked->packed = std::make_unique<uint8_t[]>(static_cast<size_t>(n) * 3 + 1);
        std::memcpy(baked->packed.get(), colours, static_cast<size_t>(n) * 3);
    }
    return 1;
}
