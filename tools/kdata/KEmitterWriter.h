#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "KWorldWriter.h"

// Payloads of particle emitters: the 48-byte emitter record and the placed emitter's chunk (the
// record followed by its 224-byte particle block), from descriptions in code.
namespace kdata {

struct KEmitterDesc {
    uint32_t flags = 1;      // bit 0: emission on
    int32_t kind = 0;        // 0 smoke, 1 stone, 2 spark, 3 fire, 4 bubble
    float halfWidth = 1.0f;
    float halfLength = 1.0f;
    uint32_t round = 1;
    float spread = 0.0068539f;
    float startSize = 0.25f;
    float intensity = 1.0f;
    std::array<float, 3> baseVelocity{0.0f, 0.0f, 0.0f};
};

struct KParticleBlockDesc {
    // Colour A (rgba), colour B (rgba), INERTIA, INTENSITY, MASS, OPAC, OPAC_CHANGE, SIZE,
    // SIZE_CHANGE, TIME, TIME2.
    std::array<float, 17> values{1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 1, 0.5f, 0.6f, 10, 0.5f};
    std::string sprite;      // empty: the kind's default sprite; at most 32 bytes are kept
    int32_t materialKind = 3;
    int32_t materialFlags = 0;
};

std::vector<uint8_t> EmitterPayload(const KEmitterDesc& desc);                       // 48 bytes
std::vector<uint8_t> ParticleBlockPayload(const KParticleBlockDesc& desc);          // 224 bytes
std::vector<uint8_t> PlacedEmitterPayload(const KEmitterDesc& emitter, const KParticleBlockDesc& block);  // type 48

// The demo's particle sources: a camp fire and a chimney's smoke as library entries ("campfire",
// "chimney"), and their places in the level.
void AddDemoEmitterEntries(KObjectLibrary& library);
void PlaceDemoEmitters(KLevel& level);

}  // namespace kdata
