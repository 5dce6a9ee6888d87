/*
 * Builds the strip geometry of effects, keeps the context's list of live effects, and holds ribbon
 * and flag records as raw bytes. An effect joins the list when it is first bound to a node and
 * leaves it in its destructor, which still reads the context, so the context must outlive its
 * effects.
 */
#include "world/fx/GEffect.h"

#include <cstring>
#include <numbers>

#include "gfx2d/GByteOrder.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

namespace {

void PutF32(uint8_t* p, float value)
{
    // Copying the bits avoids an aliasing pointer cast; 1.0f is stored as the bytes 00 00 80 3F.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLE32(p, bits);
}

void PutU16(uint8_t* p, int value) { WriteLE16(p, static_cast<uint16_t>(value)); }

// A record kept whole, as nothing in it is interpreted; unchanged when the chunk is short.
template <size_t N>
int LoadOpaqueRecord(GStream& stream, const char* what, uint8_t (&record)[N])
{
    GObjectRecord r(N);
    if (!r.Read(stream, what)) return 0;
    std::memcpy(record, r.At(0), N);
    return 1;
}

} // namespace

// ---- strips ----

void GEffectStrip::Build(int vertices)
{
    indices.resize(static_cast<size_t>(vertices));
    for (int i = 0; i < vertices; ++i) indices[static_cast<size_t>(i)] = static_cast<uint16_t>(i);
    positions.assign(static_cast<size_t>(vertices), GVector{0.0f, 0.0f, 0.0f});
    uv.assign(2 * static_cast<size_t>(vertices), 0.0f);
    // First index 0, one strip record, the vertex run, first vertex 0, first record 0, slot 0.
    std::memset(patch, 0, sizeof patch);
    PutU16(patch + 2, 1);
    PutU16(patch + 4, vertices);
    SetDrawnVertices(vertices);
}

// Rewrites the whole record but leaves the arrays alone, so a strip can be shortened without
// rebuilding it. The count must not exceed what Build allocated, as nothing here checks it.
void GEffectStrip::SetDrawnVertices(int vertices)
{
    std::memset(group, 0, sizeof group);
    PutU16(group, 3);   // a triangle strip
    PutU16(group + 2, vertices);
    PutU16(group + 6, vertices);
}

// The fallback name is written into desc itself, so a later call finds it there. Without a texture
// manager textureId1 keeps its value, and without a renderer so does material.
void GEffectStrip::Register(GWorldContext* app, const char* fallback, int textureKind, int materialKind)
{
    if (GMaterialDesc::Name(desc.texture1).empty()) GMaterialDesc::SetName(desc.texture1, fallback);
    if (TextManager* textures = app ? app->mesh.textures : nullptr)
        desc.textureId1 = textures->GetTextureId(GMaterialDesc::Name(desc.texture1).c_str(), textureKind, 0);
    desc.textureId2 = 0;
    desc.materialFlags = 0;
    desc.kind = materialKind;
    if (GRend* rend = app ? app->rend : nullptr) material = rend->RegisterMaterial(&desc);
}

void ReadEffectName(const GObjectRecord& record, size_t offset, char (&name)[GMaterialDesc::kNameSize])
{
    std::memcpy(name, record.At(offset), GMaterialDesc::kNameSize);
}

// ---- the effect base ----

GEffect::~GEffect() { Unlink(); }

// The copy constructor passes on only the base's data, so effectNode and nextLive start null
// instead of sharing the source's links.
GObject* GEffect::Clone() const { return new GEffect(*this); }

void GEffect::UpdateNodeBox()
{
    if (!effectNode) return;
    box.Center(effectNode->boxCentre);
    GVector size;
    box.Size(size);
    effectNode->boxHalf = {size.x * 0.5f, size.y * 0.5f, size.z * 0.5f};
    effectNode->flags |= kNodeBoxValid;
}

void GEffect::BindNode(GNode* node)
{
    if (effectNode || !node) return;
    effectNode = node;
    // Linking an effect twice would tie the list into a loop, hence the IsLive test.
    if (!app || IsLive()) return;
    nextLive = app->liveEffects;
    app->liveEffects = this;
}

bool GEffect::IsLive() const
{
    for (const GEffect* e = app ? app->liveEffects : nullptr; e; e = e->nextLive)
        if (e == this) return true;
    return false;
}

void GEffect::Unlink()
{
    if (!app) return;
    // Walking the links rather than the effects lets the head be removed like any other entry.
    for (GEffect** link = &app->liveEffects; *link; link = &(*link)->nextLive)
        if (*link == this) {
            *link = nextLive;
            break;
        }
    nextLive = nullptr;
}

// ---- ribbons and flags ----

GRibbon::GRibbon(GWorldContext* application) : GEffect(application)
{
    std::memset(record, 0, sizeof record);
    PutF32(record + 0, 3.0f);
    // Thirty degrees in radians, about 0.524.
    PutF32(record + 4, std::numbers::pi_v<float> / 6.0f);
    // Six letters without a terminator; the zero fill above supplies it.
    std::memcpy(record + 8, "ribbon", 6);
    PutF32(record + 40, 1.0f);
}

GRibbon::GRibbon(const GRibbon& other) : GEffect(other) { std::memcpy(record, other.record, sizeof record); }

int GRibbon::Load(GStream& stream) { return LoadOpaqueRecord(stream, "Ribbon", record); }

int GRibbon::Draw(GView*, GNode* node)
{
    // Binding here is what puts the ribbon into the live list, at its first draw.
    BindNode(node);
    return 1;
}

GFlag::GFlag(GWorldContext* application) : GEffect(application)
{
    std::memset(record, 0, sizeof record);
    WriteLE32(record + 0, 4);
    WriteLE32(record + 4, 4);
    PutF32(record + 8, 1.2f);
    PutF32(record + 12, 1.2f);
    std::memcpy(record + 24, "flag", 4);
    // Offsets 56, 60 and 64, the last twelve bytes of the record.
    for (int i = 0; i < 3; ++i) PutF32(record + 56 + 4 * i, 1.0f);
}

GFlag::GFlag(const GFlag& other) : GEffect(other) { std::memcpy(record, other.record, sizeof record); }

int GFlag::Load(GStream& stream) { return LoadOpaqueRecord(stream, "Flag", record); }
