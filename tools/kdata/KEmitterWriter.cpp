#include "KEmitterWriter.h"

#include <algorithm>

#include "KSetArchiveWriter.h"

namespace kdata {

std::vector<uint8_t> EmitterPayload(const KEmitterDesc& d)
{
    std::vector<uint8_t> out;
    PutU32(out, d.flags);
    PutU32(out, static_cast<uint32_t>(d.kind));
    PutF32(out, d.halfWidth);
    PutF32(out, d.halfLength);
    PutU32(out, d.round);
    PutF32(out, d.spread);
    PutF32(out, d.startSize);
    PutF32(out, d.intensity);
    PutU32(out, 0);   // reserved
    for (float f : d.baseVelocity) PutF32(out, f);
    return out;
}

std::vector<uint8_t> ParticleBlockPayload(const KParticleBlockDesc& d)
{
    std::vector<uint8_t> out;
    for (float f : d.values) PutF32(out, f);
    // The sprite's material description: colour triples (diffuse 255, specular 50, emissive 0,
    // colour 1), the two texture names, their ids, four reals, the detail scale, the flags, a
    // reserved word and the material kind.
    const float colours[12] = {255, 255, 255, 50, 50, 50, 0, 0, 0, 1, 1, 1};
    for (float f : colours) PutF32(out, f);
    const size_t n = std::min<size_t>(d.sprite.size(), 32);
    out.insert(out.end(), d.sprite.begin(), d.sprite.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), 32 - n, 0);
    out.insert(out.end(), 32, 0);
    PutU32(out, 0);
    PutU32(out, 0);
    for (float f : {1.0f, 0.0f, 0.1f, 1.0f}) PutF32(out, f);
    PutF32(out, 30.0f);
    PutU32(out, static_cast<uint32_t>(d.materialFlags));
    PutU32(out, 0);
    PutU32(out, static_cast<uint32_t>(d.materialKind));
    PutU32(out, 0xFFFFFFFFu);   // the renderer material index, replaced when bound
    return out;
}

std::vector<uint8_t> PlacedEmitterPayload(const KEmitterDesc& emitter, const KParticleBlockDesc& block)
{
    std::vector<uint8_t> out = EmitterPayload(emitter);
    const std::vector<uint8_t> tail = ParticleBlockPayload(block);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

void AddDemoEmitterEntries(KObjectLibrary& library)
{
    // A camp fire: small flames rising fast and fading within a second.
    KEmitterDesc fire;
    fire.kind = 3;
    fire.halfWidth = 0.6f;
    fire.halfLength = 0.6f;
    fire.spread = 0.4f;
    fire.startSize = 0.35f;
    KParticleBlockDesc flames;
    flames.values = {1.0f, 0.8f, 0.3f, 1.0f, 1.0f, 0.35f, 0.05f, 1.0f,
                     0.2f, 30.0f, -0.15f, 0.9f, 1.2f, 0.5f, 0.25f, 10.0f, 0.5f};
    flames.materialKind = 4;
    library.entries.push_back(SingleObjectEntry("campfire", {BytesChunk(48, PlacedEmitterPayload(fire, flames))}, 3.0f));

    // Chimney smoke: grey puffs drifting up and growing.
    KEmitterDesc chimney;
    chimney.kind = 0;
    chimney.halfWidth = 0.3f;
    chimney.halfLength = 0.3f;
    chimney.spread = 0.5f;
    chimney.startSize = 0.4f;
    chimney.baseVelocity = {0.4f, 0.0f, 0.0f};
    KParticleBlockDesc puffs;
    puffs.values = {0.55f, 0.55f, 0.55f, 1.0f, 0.3f, 0.3f, 0.32f, 1.0f,
                    0.05f, 8.0f, -0.08f, 0.6f, 0.15f, 0.5f, 0.5f, 10.0f, 0.5f};
    library.entries.push_back(SingleObjectEntry("chimney", {BytesChunk(48, PlacedEmitterPayload(chimney, puffs))}, 6.0f));
}

void PlaceDemoEmitters(KLevel& level)
{
    // Both a short way ahead of the start positions, the fire to the right and the chimney to
    // the left, so the first view of the race shows flames and smoke.
    level.objects.push_back({"campfire", IdentityPlacement(5.0f, -25.0f, 0.2f), 0});
    level.objects.push_back({"chimney", IdentityPlacement(-12.0f, -18.0f, 8.0f), 0});
}

}  // namespace kdata
