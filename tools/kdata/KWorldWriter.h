#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Writers of object libraries (".g") and level hierarchy files (".hi") from descriptions in code.
namespace kdata {

// One chunk of an object slot: its type and a callback that appends the payload (the writer adds
// the 8-byte header). A `size` of 0 or more replaces the true chunk size, so tests can write
// damaged chunks.
struct KChunk {
    uint32_t type = 5;
    std::function<void(std::vector<uint8_t>&)> payload;
    int64_t size = -1;
};

KChunk BytesChunk(uint32_t type, std::vector<uint8_t> bytes);
// The closing chunk of a slot without object.
KChunk NoObjectChunk();
// Prefix chunks: the 100-byte animation record (25 words: kind, amplitude, speed, phase, floor,
// then the rest), body parameters (12 words over the defaults, the last the vertical speed a hit
// body wakes with), a shadow model of a subdivision level with `records` 16-byte records.
KChunk AnimChunk(int32_t kind, float amplitude, float speed, float phase, float floor);
KChunk BodyParamsChunk(uint32_t flags, float mass = 500.0f, float wakeSpeed = 0.0f);
KChunk ShadowModelChunk(uint32_t level, uint32_t records);

// A slot: prefix chunks, then exactly one closing chunk (the last).
using KSlot = std::vector<KChunk>;

std::array<float, 12> IdentityPlacement(float x = 0.0f, float y = 0.0f, float z = 0.0f);

struct KLibraryNode {
    std::string name;
    int32_t slot = -1;
    int32_t parent = -1;
    std::array<float, 12> matrix = IdentityPlacement();
    float radius = 1.0f;
    uint32_t flags = 0;   // 0x1 level-of-detail (levels follow), 0x2 value follows, 0x10, 0x20, 0x40
    struct Level {
        int32_t record;
        float minimum, maximum;
    };
    std::vector<Level> levels;
    uint32_t value = 0;
};

struct KLibraryEntry {
    std::vector<KLibraryNode> nodes;   // node 0 is the root and names the entry
    std::vector<KSlot> slots;
    bool skip = false;                 // written with the directory's skip flag set
};

struct KObjectLibrary {
    uint32_t userValue = 0;
    std::vector<KLibraryEntry> entries;
};

// The library file's bytes: header, entries (header, slots, node block), directory last.
std::vector<uint8_t> BuildObjectLibrary(const KObjectLibrary& library);
// An entry of one node carrying one object slot.
KLibraryEntry SingleObjectEntry(const std::string& name, KSlot slot, float radius = 1.0f);

struct KLevelObject {
    std::string name;
    std::array<float, 12> matrix = IdentityPlacement();
    int32_t materialSet = 0;
};

struct KLevelHelper {
    std::string name;
    std::array<float, 12> matrix = IdentityPlacement();
    int32_t parent = -1;
    KSlot slot;
};

struct KLevel {
    uint32_t version = 300;   // 200 writes an empty level: the header alone
    std::string terrain;
    std::array<float, 3> ambient{0.4f, 0.4f, 0.4f};
    std::array<float, 3> lightDirection{0.0f, 0.0f, -1.0f};
    float lightIntensity = 1.0f;
    std::vector<KLevelObject> objects;
    std::vector<KLevelHelper> helpers;
};

std::vector<uint8_t> BuildLevel(const KLevel& level);

}  // namespace kdata
