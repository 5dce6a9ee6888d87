/*
 * Serialises object libraries and levels into byte vectors in memory. Output is only appended; an
 * offset or size not yet known goes in as zero and is patched once the data it describes has been
 * laid down. The chunk makers merely store a closure, and its bytes appear when PutSlot runs it,
 * for a library entry's slots and a level helper's alike. Positions inside a library entry count
 * from that entry's start, while the library's directory and a level's string block are located
 * from the start of the vector.
 */
#include "KWorldWriter.h"

#include <cstring>

#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

void PutF(std::vector<uint8_t>& out, float f)
{
    // Copies the bit pattern, since a cast to an integer would convert the value instead.
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    PutU32(out, bits);
}

// Writes the chunks back to back in their given order, adding neither a count nor an end mark. The
// payload is built in its own vector first because its size precedes it.
void PutSlot(std::vector<uint8_t>& out, const KSlot& slot)
{
    for (const KChunk& chunk : slot) {
        std::vector<uint8_t> payload;
        if (chunk.payload) chunk.payload(payload);
        PutU32(out, chunk.type);
        // The size counts the 8 bytes of type and size as well, so a 48-byte payload is declared
        // as 56. A chunk size of 0 or more replaces the computed one, yet the whole payload still
        // follows.
        PutU32(out, static_cast<uint32_t>(chunk.size >= 0 ? chunk.size : static_cast<int64_t>(payload.size() + 8)));
        out.insert(out.end(), payload.begin(), payload.end());
    }
}

// Fills exactly `field` bytes: shorter text is padded with zeros, longer text is cut and then has
// no closing zero.
void PutText(std::vector<uint8_t>& out, const char* text, size_t field)
{
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < field; ++i) out.push_back(i < length ? static_cast<uint8_t>(text[i]) : 0);
}

} // namespace

KChunk BytesChunk(uint32_t type, std::vector<uint8_t> bytes)
{
    // The closure owns its copy of the bytes, so the chunk outlives the caller's vector and can be
    // written more than once.
    return {type, [bytes](std::vector<uint8_t>& out) { out.insert(out.end(), bytes.begin(), bytes.end()); }};
}

// PutSlot skips the null payload, so this chunk is written as a bare type and size.
KChunk NoObjectChunk() { return {5, nullptr}; }

KChunk AnimChunk(int32_t kind, float amplitude, float speed, float phase, float floor)
{
    return {39, [=](std::vector<uint8_t>& out) {
                PutU32(out, static_cast<uint32_t>(kind));
                PutF(out, amplitude);
                PutF(out, speed);
                PutF(out, phase);
                PutF(out, floor);
                PutU32(out, 0);
                for (int i = 0; i < 3; ++i) PutF(out, 1.0f);
                // Eight pairs in even steps, from (1.0, 0) to (4.5, 0.875).
                for (int i = 0; i < 8; ++i) {
                    PutF(out, 1.0f + static_cast<float>(i) * 0.5f);
                    PutF(out, 0.125f * static_cast<float>(i));
                }
            }};
}

KChunk BodyParamsChunk(uint32_t flags, float mass, float wakeSpeed)
{
    return {2, [=](std::vector<uint8_t>& out) {
                const float reals[8] = {mass, 1.0f, 1.0f, 1.0f, 1.0f, 0.8f, 0.0f, 1.0f};
                for (float r : reals) PutF(out, r);
                PutU32(out, flags);
                PutF(out, 1000.0f);
                PutF(out, 1.0f);
                PutF(out, wakeSpeed);
            }};
}

KChunk ShadowModelChunk(uint32_t level, uint32_t records)
{
    return {1, [=](std::vector<uint8_t>& out) {
                // Twelve words, all zero but for the level at index 9 and the record count at
                // index 11. The count must match the loop below, which adds 16 bytes per record;
                // record 2 holds 2, 3, 4, 5.
                for (int i = 0; i < 12; ++i) PutU32(out, i == 9 ? level : i == 11 ? records : 0);
                for (uint32_t r = 0; r < records; ++r)
                    for (int i = 0; i < 4; ++i) PutF(out, static_cast<float>(r + i));
            }};
}

std::array<float, 12> IdentityPlacement(float x, float y, float z)
{
    // Nine numbers of an unrotated, unscaled 3 x 3 matrix, then the position in elements 9 to 11.
    return {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, x, y, z};
}

KLibraryEntry SingleObjectEntry(const std::string& name, KSlot slot, float radius)
{
    KLibraryEntry entry;
    KLibraryNode node;
    node.name = name;
    // An index into the entry's slots, where the only slot is pushed below.
    node.slot = 0;
    node.radius = radius;
    entry.nodes.push_back(node);
    entry.slots.push_back(std::move(slot));
    return entry;
}

std::vector<uint8_t> BuildObjectLibrary(const KObjectLibrary& library)
{
    std::vector<uint8_t> out;
    PutText(out, "vellora", 10);
    PutU32(out, library.userValue);
    PutU32(out, 0);
    // This field sits at byte 18, after the 10-byte tag and two words. It receives the directory's
    // position once all entries are written.
    const size_t directoryField = out.size();
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(library.entries.size()));

    std::vector<uint32_t> offsets;
    for (const KLibraryEntry& entry : library.entries) {
        const size_t E = out.size();
        offsets.push_back(static_cast<uint32_t>(E));
        // The entry's five header words: slots offset, slot count, node block size, node block
        // offset and node count. The first is always 20, the header's own length.
        for (int i = 0; i < 5; ++i) PutU32(out, 0);
        PatchU32(out, E, static_cast<uint32_t>(out.size() - E));
        PatchU32(out, E + 4, static_cast<uint32_t>(entry.slots.size()));
        for (const KSlot& slot : entry.slots) PutSlot(out, slot);
        const size_t block = out.size();
        for (const KLibraryNode& node : entry.nodes) {
            // Bit 0x1 announces the level table, so it is set whenever levels exist even if the
            // caller left it out. A caller who sets it without levels gets a table with count 0.
            PutU32(out, node.flags | (node.levels.empty() ? 0u : 0x1u));
            PutU32(out, static_cast<uint32_t>(node.slot));
            PutU32(out, static_cast<uint32_t>(node.parent));
            for (float f : node.matrix) PutF(out, f);
            PutF(out, node.radius);
            PutU32(out, 0);
            // The length is stored in one byte, so a name is cut after 255 characters.
            const size_t length = node.name.size() < 255 ? node.name.size() : 255;
            out.push_back(static_cast<uint8_t>(length));
            out.insert(out.end(), node.name.begin(), node.name.begin() + static_cast<long>(length));
            if ((node.flags & 0x1) || !node.levels.empty()) {
                PutU32(out, static_cast<uint32_t>(node.levels.size()));
                for (const auto& level : node.levels) {
                    PutU32(out, static_cast<uint32_t>(level.record));
                    PutF(out, level.minimum);
                    PutF(out, level.maximum);
                }
            }
            if (node.flags & 0x2) PutU32(out, node.value);
        }
        PatchU32(out, E + 8, static_cast<uint32_t>(out.size() - block));
        PatchU32(out, E + 12, static_cast<uint32_t>(block - E));
        PatchU32(out, E + 16, static_cast<uint32_t>(entry.nodes.size()));
    }
    PatchU32(out, directoryField, static_cast<uint32_t>(out.size()));
    // The directory comes last because it needs every entry's offset. Each record takes 12 bytes,
    // and a skipped entry keeps both its data and its place, with only its first word set to 1.
    for (size_t i = 0; i < library.entries.size(); ++i) {
        PutU32(out, library.entries[i].skip ? 1u : 0u);
        PutU32(out, offsets[i]);
        PutU32(out, 0);
    }
    return out;
}

std::vector<uint8_t> BuildLevel(const KLevel& level)
{
    std::vector<uint8_t> out;
    PutText(out, "gt-h", 10);
    PutU32(out, level.version);
    PutU32(out, 0);
    const size_t stringSizeField = out.size();
    PutU32(out, 0);
    PutU32(out, 0);
    // Any other version yields just the 26-byte header, its string size left at 0.
    if (level.version != 300) return out;

    // The string block: the terrain's name at offset 0, then every other name.
    std::vector<uint8_t> strings(level.terrain.begin(), level.terrain.end());
    strings.push_back(0);
    // Returns the name's offset within the string block. With the terrain "hill" taking 5 bytes,
    // the first object's name lands at 5. Repeated names are stored again.
    auto addName = [&strings](const std::string& name) {
        const uint32_t at = static_cast<uint32_t>(strings.size());
        strings.insert(strings.end(), name.begin(), name.end());
        strings.push_back(0);
        return at;
    };

    PutU32(out, static_cast<uint32_t>(level.objects.size()));
    PutU32(out, static_cast<uint32_t>(level.helpers.size()));
    const size_t stringOffsetField = out.size();
    PutU32(out, 0);
    for (float f : level.ambient) PutF(out, f);
    for (float f : level.lightDirection) PutF(out, f);
    PutF(out, level.lightIntensity);
    for (const KLevelObject& object : level.objects) {
        for (float f : object.matrix) PutF(out, f);
        PutU32(out, 0);
        PutU32(out, addName(object.name));
        PutU32(out, static_cast<uint32_t>(object.materialSet));
    }
    for (const KLevelHelper& helper : level.helpers) {
        for (float f : helper.matrix) PutF(out, f);
        PutU32(out, 0);
        PutU32(out, addName(helper.name));
        PutU32(out, 0);
        PutU32(out, static_cast<uint32_t>(helper.parent));
        PutU32(out, 0);
        PutSlot(out, helper.slot);
    }
    // The block's start is known only after the helpers, whose slots vary in length. Its size
    // includes the closing zeros, and no name may be added after this point.
    PatchU32(out, stringOffsetField, static_cast<uint32_t>(out.size()));
    PatchU32(out, stringSizeField, static_cast<uint32_t>(strings.size()));
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

}  // namespace kdata
