/*
 * Flattens a graph description into one byte vector: format, node count, then each node's fields
 * followed directly by its links. Records carry no offsets, so a reader reaches the next node only
 * by trusting the link count before it.
 */
#include "KAIGraphWriter.h"

#include "KSetArchiveWriter.h"

namespace kdata {

std::vector<uint8_t> AIGraphFile(const KAIGraphDesc& desc)
{
    std::vector<uint8_t> out;
    PutU32(out, static_cast<uint32_t>(desc.format));
    // With forceCount set and the override left at -1, 0xFFFFFFFF is written. The loop still
    // writes every node in the list, whatever the count says.
    const int64_t count = desc.forceCount || desc.nodeCountOverride >= 0 ? desc.nodeCountOverride
                                                                         : static_cast<int64_t>(desc.nodes.size());
    PutU32(out, static_cast<uint32_t>(count));
    for (const KAINodeDesc& node : desc.nodes) {
        if (desc.format != 0) {
            PutU32(out, static_cast<uint32_t>(node.flags));
            for (float v : node.rotation) PutF32(out, v);
        }
        for (float v : node.position) PutF32(out, v);
        PutU16(out, static_cast<uint16_t>(node.linkCountOverride >= 0 ? node.linkCountOverride
                                                                      : static_cast<int32_t>(node.links.size())));
        for (const KAILinkDesc& link : node.links) {
            // Only the low 16 bits survive: -1 becomes 65535.
            PutU16(out, static_cast<uint16_t>(link.target));
            PutF32(out, link.length);
            PutF32(out, link.timeSum);
            PutF32(out, link.damageSum);
            PutU16(out, link.successes);
            PutU16(out, link.attempts);
        }
    }
    return out;
}

}  // namespace kdata
