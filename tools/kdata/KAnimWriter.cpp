/*
 * Turns an animation description into bytes, nested as header, animations, tracks and key sets.
 * Lists are preceded by their count, while the key set tree has no count and is steered by flag
 * bytes. The order of the Put calls is the file layout, so moving one changes the format.
 */
#include "KAnimWriter.h"

#include <cstring>

#include "KSetArchiveWriter.h"

namespace kdata {
namespace {

void PutName(std::vector<uint8_t>& out, const std::string& name)
{
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void PutFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutU32(out, bits);
}

// The count is of keys, not floats: two position keys give a 2 and then eight floats.
template <size_t N>
void PutKeys(std::vector<uint8_t>& out, const std::vector<std::array<float, N>>& keys)
{
    PutU32(out, static_cast<uint32_t>(keys.size()));
    for (const auto& key : keys)
        for (float f : key) PutFloat(out, f);
}

// keys[i] and its subtree, then its siblings keys[i+1..].
void PutKeySets(std::vector<uint8_t>& out, const std::vector<KAnimKeysDesc>& keys, size_t i)
{
    for (; i < keys.size(); ++i) {
        const KAnimKeysDesc& k = keys[i];
        PutName(out, k.name);
        PutKeys(out, k.position);
        PutKeys(out, k.scale);
        PutKeys(out, k.rotation);
        PutKeys(out, k.fourth);
        PutU8(out, k.children.empty() ? 0 : 1);
        if (!k.children.empty()) PutKeySets(out, k.children, 0);
        // Written after the whole subtree. Root A with child B and sibling C gives: A 1, B 0 0, 1,
        // C 0 0.
        PutU8(out, i + 1 < keys.size() ? 1 : 0);
    }
}

}  // namespace

std::vector<uint8_t> AnimFileBytes(const KAnimFileDesc& desc)
{
    std::vector<uint8_t> out;
    for (char c : std::string("gmove")) PutU8(out, static_cast<uint8_t>(c));
    // Pads the five letters to eight bytes.
    for (int i = 0; i < 3; ++i) PutU8(out, 0);
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(desc.animations.size()));
    PutU32(out, desc.headerValueA);
    PutU32(out, desc.headerValueB);
    for (const KAnimationDesc& anim : desc.animations) {
        PutName(out, anim.name);
        PutU32(out, static_cast<uint32_t>(anim.tracks.size()));
        for (const KAnimTrackDesc& track : anim.tracks) {
            PutName(out, track.name);
            // The block's size is fixed, so no length precedes it.
            out.insert(out.end(), track.block.begin(), track.block.end());
            PutU32(out, track.valueA);
            PutU32(out, track.valueB);
            PutU8(out, track.keys.empty() ? 0 : 1);
            if (!track.keys.empty()) PutKeySets(out, track.keys, 0);
        }
    }
    return out;
}

bool WriteAnimFile(const std::string& path, const KAnimFileDesc& desc)
{
    return WriteBytes(path, AnimFileBytes(desc));
}

}  // namespace kdata
