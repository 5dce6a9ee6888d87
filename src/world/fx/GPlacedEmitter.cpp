/*
 * An emitter that carries its own particle block instead of borrowing a ground material's. Load
 * fills the emitter record and the block, BindResources then turns the sprite's name into a
 * texture and a renderer material and puts the emitter at its node, and Update runs the common
 * emitter step on the block.
 */
#include "world/fx/GPlacedEmitter.h"

#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"
#include "world/GWorldContext.h"

GPlacedEmitter::GPlacedEmitter(GWorldContext* application) : GEmitter(application)
{
    block.desc = GMaterialDesc{};
    block.SetDefaults();
    contact = GWheelContact{};
    params.SetDefaults();
    particleParams = &block;
}

GObject* GPlacedEmitter::Clone() const
{
    auto* copy = new GPlacedEmitter(app);
    copy->CopyFrom(*this);
    // The block belongs to this class, so the base's CopyFrom cannot reach it.
    copy->block = block;
    return copy;
}

int GPlacedEmitter::Load(GStream& stream)
{
    // Both records are read before either is decoded, so a failed read leaves params and block as
    // they were.
    GObjectRecord emitter(GEmitterParams::kSize);
    if (!emitter.Read(stream, "Placed emitter")) return 0;
    GObjectRecord particles(GParticleParams::kSize);
    if (!particles.Read(stream, "Placed emitter's particles")) return 0;
    params.Read(emitter.At(0));
    block.Read(particles.At(0));
    return 1;
}

const char* GPlacedEmitter::DefaultSprite(int kind)
{
    static const char* const kSprites[] = {"smoke", "stone#30", "spark", "ww_fire", "booble"};
    // An unknown kind gets an empty name instead of an index outside the table.
    return kind >= kEmitSmoke && kind <= kEmitBubble ? kSprites[kind] : "";
}

int GPlacedEmitter::BindResources(GNode* node)
{
    GMaterialDesc& d = block.desc;
    if (GMaterialDesc::Name(d.texture1).empty()) GMaterialDesc::SetName(d.texture1, DefaultSprite(params.kind));
    const int textureKind = d.kind == 4 || d.kind == 14 ? 5 : d.kind == 21 ? 7 : 0;
    if (TextManager* textures = app ? app->mesh.textures : nullptr)
        d.textureId1 = textures->GetTextureId(GMaterialDesc::Name(d.texture1).c_str(), textureKind, d.materialFlags);
    d.textureId2 = 0;
    // Registered only after the texture ids are set, as the renderer is given the whole
    // description.
    if (GRend* rend = app ? app->rend : nullptr) block.material = rend->RegisterMaterial(&d);
    if (node) {
        // Standing where it is placed: with the construction's identity kept as the previous
        // transform, its first particles would be spread along a line from the world's origin.
        SetMatrix(node->world);
        previousWorld = world;
    }
    return 1;
}

void GPlacedEmitter::Update()
{
    // Set again before each step, so the base works from this object's own block whatever the
    // pointer held.
    particleParams = &block;
    GEmitter::Update();
}
