/*
 * Collects the geometry of a view into queues that keep their blocks between frames, and puts it
 * in drawing order. Patches are chained by index into lists headed in their material, particles
 * into lists headed in a key of material and style. SortMaterials picks and orders the materials
 * that have patches; CollectBlendedPatches walks its result and so must run after it. SortByDepth
 * then orders one of the two depth lists that the Collect functions fill. ResetQueues forgets the
 * records but leaves registered materials and their indices alone.
 */
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"

namespace {

// Kinds with a second texture: told apart and sorted by it as well.
constexpr bool kSortsBySubKey[kRendMaterialKinds] = {
    false, false, false, false, false, true,  true,  true,  false, false, false,
    false, false, false, false, false, false, false, false, false, false, false,
    false, true,  true,  false, false, true,  true,  true,  true,  false, true};

// Depth list of the kinds drawn back to front in the blended pass; -1 for the main pass.
constexpr int kDepthList[kRendMaterialKinds] = {
    -1, -1, -1, -1, 0,  -1, -1, -1, -1, -1, 1,  -1, -1, -1, 0,  0, 0,
    0,  0,  0,  0,  -1, -1, -1, -1, 0,  0,  -1, -1, -1, -1, -1, -1};

// Both tables are indexed directly by kind, so a lookup has to pass this check first.
bool KindInTable(int kind) { return kind >= 0 && kind < kRendMaterialKinds; }

// Strict weak order for std::sort. Texture comes first, so materials that share one end up side by
// side.
bool MaterialLess(const GRendMaterial* a, const GRendMaterial* b)
{
    if (a->Texture() != b->Texture()) return a->Texture() < b->Texture();
    if (a->Kind() != b->Kind()) return a->Kind() < b->Kind();
    // The second texture is compared only once the kinds are known to be equal, so both sides
    // agree on whether it counts.
    if (MaterialKindSortsBySubKey(a->Kind()) && a->SubKey() != b->SubKey())
        return a->SubKey() < b->SubKey();
    return a->Id() < b->Id();
}

// Depth order, farthest (most negative camera z) first; a depth that is not a number sorts
// first rather than breaking the order.
float DepthKey(float depth) { return std::isnan(depth) ? -INFINITY : depth; }

} // namespace

bool MaterialKindSortsBySubKey(int kind) { return KindInTable(kind) && kSortsBySubKey[kind]; }

// Kinds 4, 14 to 20, 25 and 26 give list 0, kind 10 gives list 1, and the rest give -1, which
// CollectBlendedPatches skips.
int MaterialKindDepthList(int kind) { return KindInTable(kind) ? kDepthList[kind] : -1; }

// Steps a kind down to a simpler one when a setting is off or the patch's flags rule it out. The
// steps feed each other, so their order matters: with damage and env both off, kind 27 first
// becomes 0 and then 3.
int GRend::PassKind(int kind, uint32_t patchFlags) const
{
    if (!settings.damage) {
        static const int kFrom[5] = {27, 28, 29, 30, 32};
        static const int kTo[5] = {0, 1, 2, 21, 3};
        for (int i = 0; i < 5; ++i)
            if (kind == kFrom[i]) {
                kind = kTo[i];
                break;
            }
    }
    // Flag 0x8 does for a single patch what switching env off does for all of them; 0x4 does the
    // same for micro below.
    if ((!settings.env || (patchFlags & 0x8)) && kind >= 0 && kind <= 2) kind = 3;
    if ((!settings.micro || (patchFlags & 0x4)) && (kind == 5 || kind == 6)) kind = 3;
    return kind;
}

// Returns the index of an equal material if there is one, otherwise appends a copy; -1 means
// refused. Bytes of the description outside the compared fields do not make a material different,
// so the description registered first is the one that stays.
int GRend::RegisterMaterial(const void* description)
{
    if (!description) {
        LogWarning("Renderer: a material without description is not registered");
        return -1;
    }
    const int texture = GRendMaterial::FieldOf(description, kRendMaterialTextureOffset);
    const int subKey = GRendMaterial::FieldOf(description, kRendMaterialSubKeyOffset);
    const int id = GRendMaterial::FieldOf(description, kRendMaterialIdOffset);
    const int kind = GRendMaterial::FieldOf(description, kRendMaterialKindOffset);
    // Refusing here means that each material this function stores has a kind from 0 to 32.
    if (!KindInTable(kind)) {
        LogWarning("Renderer: material kind %d does not exist; the material is not registered",
                   kind);
        return -1;
    }
    const bool bySubKey = kind >= 5 && kind <= 7;
    for (int i = 0; i < materials.Count(); ++i) {
        const GRendMaterial& m = materials[i];
        if (m.Texture() == texture && m.Id() == id && m.Kind() == kind &&
            (!bySubKey || m.SubKey() == subKey))
            return i;
    }
    const int index = materials.Append();
    GRendMaterial& m = materials[index];
    std::memcpy(m.description, description, kRendMaterialDescSize);
    // New blocks are zero-filled and 0 is a valid queue index, so the heads need an explicit -1 or
    // the lists would seem to hold record 0.
    m.patchHead = -1;
    m.vbPatchHead = -1;
    return index;
}

// The common queueing of the three patch operations. A patch's material is the remap table's
// entry at its slot; `slotZeroOutside` chooses what a slot beyond the table means (slot 0, or
// the patch is skipped), and with no table at all the slot is the material index itself.
struct GRend::PatchSource {
    int remapCount;
    bool slotZeroOutside;
    const int* remap;
    const void* groups;
    const uint16_t* indices;
    const GVector* positions;
    const float* uv;
    const float* uv2;
    // May be null; the patches are then queued without per-node arrays.
    const GRendNodeBuffers* buffers;
    // Chooses the queue: true uses the two handles below, false the index and vertex pointers
    // above.
    bool vertexBuffers;
    int vertexArray;
    int indexArray;
};

// Appends one record for each visible patch. A patch with a bad slot or material is logged and
// skipped on its own, while a full queue ends the call. The records keep pointers to the
// descriptors, groups and vertex arrays, so these must outlive the drawing; the remap table is
// read only here.
void GRend::QueuePatches(const PatchSource& src, int patchCount, const uint8_t* descs,
                         const GRendNode& node, const uint32_t* visible)
{
    if (patchCount <= 0) return;
    if (!descs) {
        LogWarning("Renderer: patches queued without descriptors; ignored");
        return;
    }
    // The colour current at the time of queueing is frozen into the records, in blue, green, red,
    // alpha order; later changes of modulateColour do not reach them.
    uint8_t colourBytes[4];
    colourBytes[0] = ColourByte(modulateColour[2]);
    colourBytes[1] = ColourByte(modulateColour[1]);
    colourBytes[2] = ColourByte(modulateColour[0]);
    colourBytes[3] = ColourByte(modulateColour[3]);

    for (int i = 0; i < patchCount; ++i) {
        // One bit per patch, 32 to a word: patch 37 is bit 5 of word 1. A null mask means that all
        // patches are visible.
        if (visible && !((visible[i >> 5] >> (i & 31)) & 1)) continue;
        const uint8_t* desc = descs + GRendPatchDesc::kSize * static_cast<size_t>(i);
        int slot = GRendPatchDesc::MaterialSlot(desc);
        int material;
        if (src.slotZeroOutside) {
            // The limit is at least 1. With remapCount 0 any slot becomes 0 and names material 0;
            // with a count of 3 but a null table, slot 2 names material 2 and slot 5 falls back to
            // 0.
            if (slot >= std::max(src.remapCount, 1)) slot = 0;
            material = (src.remapCount > 0 && src.remap) ? src.remap[slot] : slot;
        } else {
            if (!src.remap || slot >= src.remapCount) {
                LogWarning("Renderer: patch %d names material slot %d of %d; not drawn", i, slot,
                           src.remapCount);
                continue;
            }
            material = src.remap[slot];
        }
        // Remap entries come from the caller and are signed, so both ends are checked before the
        // index reaches the material array.
        if (material < 0 || material >= materials.Count()) {
            LogWarning("Renderer: patch %d names material %d, which is not registered", i,
                       material);
            continue;
        }
        // Depth-list codes tell the two patch kinds apart by range, so each queue stays below it.
        if ((src.vertexBuffers ? vbPatches.Count() : patches.Count()) >= kRendVBPatchCode) {
            LogWarning("Renderer: more than %d patches in one view; the rest is not drawn",
                       kRendVBPatchCode);
            // Returns instead of continuing, because the queue cannot shrink during this call and
            // no later patch would fit.
            return;
        }
        // Fields both kinds of record share; the record goes in front of its material's list.
        GRendMaterial& m = materials[material];
        // Serves both record types, which share these field names. Lists run from newest to
        // oldest: if a material gets records 4 and then 9, its head is 9, record 9 points to 4 and
        // record 4 holds -1. The returned reference stays good because records never move.
        auto link = [&](auto& queue, int& head) -> auto& {
            const int index = queue.Append();
            auto& p = queue[index];
            p.matrixItem = node.matrixItem;
            p.patch = desc;
            p.groups = src.groups;
            p.material = material;
            std::memcpy(p.colour, colourBytes, 4);
            p.nodeFlags = node.flags;
            p.nodeValue = node.value;
            p.next = head;
            head = index;
            return p;
        };
        if (src.vertexBuffers) {
            GRendVBPatch& p = link(vbPatches, m.vbPatchHead);
            p.indexArray = src.indexArray;
            p.vertexArray = src.vertexArray;
        } else {
            GRendPatch& p = link(patches, m.patchHead);
            p.indices = src.indices;
            p.positions = src.positions;
            p.uv = src.uv;
            p.uv2 = src.uv2;
            // Written even when null, since a reused record still holds the pointers of an earlier
            // frame.
            p.nodeGenerated = src.buffers ? src.buffers->generated : nullptr;
            p.nodeColours = src.buffers ? src.buffers->colours : nullptr;
        }
    }
}

// Immediate-mode patches filtered by a visibility mask. A slot outside the remap table drops the
// patch, unlike in QueueMeshPatches.
void GRend::QueueVisiblePatches(int remapCount, const int* remap, int patchCount,
                                const uint8_t* descs, const void* groups,
                                const uint16_t* indices, const GVector* positions,
                                const float* uv, const float* uv2,
                                const GRendNodeBuffers* buffers, const GRendNode& node,
                                const uint32_t* visible)
{
    const PatchSource src{remapCount, false, remap, groups, indices, positions, uv, uv2,
                          buffers,    false, -1,    -1};
    QueuePatches(src, patchCount, descs, node, visible);
}

void GRend::QueueVertexBufferPatches(int vertexArray, int indexArray, int remapCount,
                                     const int* remap, int patchCount, const uint8_t* descs,
                                     const void* groups, const GRendNode& node,
                                     const uint32_t* visible)
{
    // Done before the patches are looked at, so the arrays are marked even when the mask lets none
    // through.
    MarkVertexArraysUsed(vertexArray, indexArray);
    const PatchSource src{remapCount, false,       remap,      groups, nullptr, nullptr, nullptr,
                          nullptr,    nullptr,     true,       vertexArray, indexArray};
    QueuePatches(src, patchCount, descs, node, visible);
}

// Immediate-mode patches of a whole mesh: there is no mask, and a slot outside the table falls
// back to slot 0 instead of dropping the patch.
void GRend::QueueMeshPatches(int remapCount, const int* remap, int patchCount,
                             const uint8_t* descs, const void* groups, const uint16_t* indices,
                             const GVector* positions, const float* uv, const float* uv2,
                             const GRendNodeBuffers* buffers, const GRendNode& node)
{
    const PatchSource src{remapCount, true, remap, groups, indices, positions, uv, uv2,
                          buffers,    false, -1,   -1};
    QueuePatches(src, patchCount, descs, node, nullptr);
}

// Strips that get past the check have at least one vertex and all three arrays; pass and value are
// stored as given.
void GRend::QueueTrackStrip(int pass, const GVector* positions, const float* uv,
                            const uint8_t* colours, int count, int value)
{
    if (count <= 0 || !positions || !uv || !colours) {
        LogWarning("Renderer: a track strip of %d vertices without its arrays is not drawn",
                   count);
        return;
    }
    const int index = strips.Append();
    GRendStrip& s = strips[index];
    s.pass = pass;
    s.count = count;
    s.positions = positions;
    s.uv = uv;
    s.colours = colours;
    s.value = value;
}

// Particles of the same material and style share a key, which lets DrawParticles set the texture
// once per key. The colour is copied, so the caller's array may go away after the call.
void GRend::QueueParticle(int material, const float* colour, int style, float size,
                          const GVector& position, const GVector& end, float phase, float rate)
{
    if (!colour || material < 0 || material >= materials.Count() || style < 0 ||
        style >= kRendParticleStyles) {
        LogWarning("Renderer: particle of material %d and style %d is not drawn", material,
                   style);
        return;
    }
    int key = 0;
    while (key < particleKeyCount &&
           (particleKeys[key].material != material || particleKeys[key].style != style))
        ++key;
    // The search ran off the end, so this pair is new. The limit applies only here: particles of a
    // known pair are still accepted when the key table is full.
    if (key == particleKeyCount) {
        if (particleKeyCount == kRendParticleKeys) {
            LogWarning("Renderer: more than %d particle kinds in one view; refused",
                       kRendParticleKeys);
            return;
        }
        // Head -1 makes the first particle's next field the end of the list.
        particleKeys[key] = {material, style, -1};
        ++particleKeyCount;
    }
    const int index = particles.Append();
    GRendParticle& p = particles[index];
    p.key = key;
    std::memcpy(p.colour, colour, sizeof p.colour);
    p.position = position;
    p.end = end;
    p.size = size;
    p.phase = phase;
    p.rate = rate;
    p.next = particleKeys[key].head;
    particleKeys[key].head = index;
}

// Empties the queues for another round. Materials stay registered, but their heads must be cleared
// together with the patch queues, or they would index forgotten records.
void GRend::ResetQueues()
{
    for (int i = 0; i < materials.Count(); ++i) {
        materials[i].patchHead = -1;
        materials[i].vbPatchHead = -1;
    }
    patches.Reset();
    vbPatches.Reset();
    depthLists[0].Reset();
    depthLists[1].Reset();
    particles.Reset();
    particleKeyCount = 0;
    strips.Reset();
    // Both vectors hold pointers, and those in sortedDepth point at depth entries that have just
    // been forgotten.
    sortedMaterials.clear();
    sortedDepth.clear();

    // The matrix of GetMatrix(-1) goes in first, straight after the reset, because DrawParticles
    // selects item 0 for its particles.
    matrixTable.Reset();
    const int identity = matrixTable.Append();
    matrixTable[identity] = *GetMatrix(-1);
    selectedMatrix = -1;
}

// Takes only materials with something queued. Pointers to them stay valid, as the block array
// never moves its records.
void GRend::SortMaterials()
{
    sortedMaterials.clear();
    for (int i = 0; i < materials.Count(); ++i) {
        GRendMaterial& m = materials[i];
        if (m.patchHead >= 0 || m.vbPatchHead >= 0) sortedMaterials.push_back(&m);
    }
    std::sort(sortedMaterials.begin(), sortedMaterials.end(), MaterialLess);
}

// The list must be 0 or 1; callers filter out -1 beforehand.
void GRend::AppendDepth(int list, int32_t code, float depth)
{
    const int index = depthLists[list].Append();
    depthLists[list][index] = {code, depth};
}

// The depth comes from the node's matrix, so patches of one node tie, and std::sort does not
// promise an order among ties. A vertex-buffer patch is coded by offset: index 3 becomes 0xFFFFF +
// 3 = 0x100002, while immediate patch 3 stays 3.
void GRend::CollectBlendedPatches()
{
    for (GRendMaterial* m : sortedMaterials) {
        const int list = MaterialKindDepthList(m->Kind());
        if (list < 0) continue;
        for (int i = m->patchHead; i >= 0; i = patches[i].next)
            AppendDepth(list, i, GetMatrix(patches[i].matrixItem)->m[11]);
        for (int i = m->vbPatchHead; i >= 0; i = vbPatches[i].next)
            AppendDepth(list, i + kRendVBPatchCode, GetMatrix(vbPatches[i].matrixItem)->m[11]);
    }
}

// Takes styles 3, 5 and 6; the other four are left to DrawParticles. The complement makes even
// particle 0 negative: 0 is coded as -1 and 4 as -5. Particles carry no matrix item, so their own
// z serves as depth.
void GRend::CollectParticles()
{
    for (int k = 0; k < particleKeyCount; ++k) {
        const int style = particleKeys[k].style;
        const int list = style == 3 ? 0 : (style == 5 || style == 6) ? 1 : -1;
        if (list < 0) continue;
        for (int i = particleKeys[k].head; i >= 0; i = particles[i].next)
            AppendDepth(list, ~i, particles[i].position.z);
    }
}

// Fills sortedDepth with pointers into one list, so its result must be used before the other list
// is sorted. An entry at -50 comes before one at -10. A list number other than 0 or 1 leaves the
// previous result in place.
void GRend::SortByDepth(int list)
{
    if (list != 0 && list != 1) {
        LogWarning("Renderer: depth list %d does not exist", list);
        return;
    }
    sortedDepth.clear();
    for (int i = 0; i < depthLists[list].Count(); ++i) sortedDepth.push_back(&depthLists[list][i]);
    std::sort(sortedDepth.begin(), sortedDepth.end(),
              [](const GRendDepthEntry* a, const GRendDepthEntry* b) {
                  return DepthKey(a->depth) < DepthKey(b->depth);
              });
}

// Works out the four corner brightnesses that EmitParticle applies to style 2, so it has to run
// for the view before those particles are emitted. Without a scene both light vectors stay zero
// and the factors are 0, which makes such particles black.
void GRend::ComputeLightFactors(const GRendView& view)
{
    GVector ambient{0.0f, 0.0f, 0.0f};
    GVector light{0.0f, 0.0f, 0.0f};
    if (scene) scene->GetLighting(ambient, light);
    // Ambient components of 0.5 each give 0.45; with components of up to 1 the result stays at or
    // below 0.9.
    const float amb = 0.3f * (ambient.x + ambient.y + ambient.z);
    const float* r = view.camera.R.m;
    float l[3];
    // Each component is the dot product of the light with a column of R. The corners have no z
    // part, so only the first two count.
    for (int j = 0; j < 3; ++j) l[j] = light.x * r[j] + light.y * r[3 + j] + light.z * r[6 + j];
    // Corner directions (1, 1, 0), (-1, 1, 0), (-1, -1, 0), (1, -1, 0) of a facing square.
    static const float corners[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        const float s = std::clamp(l[0] * corners[i][0] + l[1] * corners[i][1], 0.0f, 1.0f);
        // Light fills what ambient leaves: with amb 0.4 and s 0.5 the factor is 0.4 + 0.6 * 0.5 =
        // 0.7.
        lightFactors[i] = amb + (1.0f - amb) * s;
    }
}

// Without a scene, or while its textures are inactive, the call does nothing and the texture set
// before stays in use.
void GRend::SetManagedTexture(int managedTexture, float phase, float rate)
{
    if (scene && scene->TexturesActive())
        SetTexture(scene->FrameTexture(managedTexture, phase, rate));
}

// One particle as a quad of four vertices with texture coordinates (0, 0), (1, 0), (1, 1),
// (0, 1).
void GRend::EmitParticle(const GRendParticle& p, int style)
{
    const uint8_t red = ColourByte(p.colour[0]);
    const uint8_t green = ColourByte(p.colour[1]);
    const uint8_t blue = ColourByte(p.colour[2]);
    const uint8_t alpha = ColourByte(p.colour[3]);
    if (style == 0 || style == 2) {
        uint8_t lit[4][4];
        for (int i = 0; i < 4; ++i) {
            // Only the colour is lit; alpha stays the same at all four corners.
            const float f = style == 2 ? lightFactors[i] : 1.0f;
            lit[i][0] = style == 2 ? ColourByte(p.colour[2] * f) : blue;
            lit[i][1] = style == 2 ? ColourByte(p.colour[1] * f) : green;
            lit[i][2] = style == 2 ? ColourByte(p.colour[0] * f) : red;
            lit[i][3] = alpha;
        }
        EmitSquare(p.position, p.size, lit);
        return;
    }

    // Streaks from the end position to the position, fading out toward the end.
    float dx = (p.position.x - p.end.x) * p.size;
    float dy = (p.position.y - p.end.y) * p.size;
    // In the other styles the offset grows with the streak's length, so longer streaks are also
    // wider; here the width depends on size alone.
    if (style == 4) {
        // Normalised direction through the quick reciprocal square root the streaks were tuned
        // with; a zero length gives (0, 0) and the quad collapses.
        const float ex = p.position.x - p.end.x;
        const float ey = p.position.y - p.end.y;
        const float n = ex * ex + ey * ey;
        // Subtracting and halving the bit pattern gives a first guess at 1 / sqrt(n), which the
        // next line refines once. For n = 4 the guess is 0.5, and the refinement leaves it at 0.5.
        // For n = 0 the guess is large but finite, so multiplying it by the zero direction still
        // gives 0.
        const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(n)) >> 1);
        const float y = y0 * (1.47f - 0.47f * y0 * y0 * n);
        dx = ex * y * p.size;
        dy = ey * y * p.size;
    }
    SetColourBytes(blue, green, red, alpha);
    // The quad reaches past both ends by (dx, dy) and as far to each side. With dx = 1 and dy = 0
    // the corners are the position plus (1, -1) and (1, 1), then the end plus (-1, 1) and (-1,
    // -1).
    TexVertex(0, 0, p.position.x + dx + dy, p.position.y + dy - dx, p.position.z);
    TexVertex(1, 0, p.position.x + dx - dy, p.position.y + dy + dx, p.position.z);
    SetColourBytes(blue, green, red, 0);
    TexVertex(1, 1, p.end.x - dx - dy, p.end.y - dy + dx, p.end.z);
    TexVertex(0, 1, p.end.x - dx + dy, p.end.y - dy - dx, p.end.z);
}

// Draws styles 4, 2, 0 and 1 in that order, without depth sorting. Depth testing is on but depth
// writing is off, so particles are hidden by the scene and not by each other. The states are left
// as set here, so whatever draws next must choose its own.
void GRend::DrawParticles()
{
    if (particles.Count() == 0) return;
    Flush2D();
    SetState(kStateBlend, 1);
    SetState(kStateDepthWrite, 0);
    SetState(kStateDepthTest, 1);
    SelectMatrix(0);
    SetAlphaRef(0.03f);
    SetState(kStateAlphaTest, 1);
    SetTextureEnvMode(0);

    // Style 5 is drawn depth sorted by the blended pass, so these four are all drawn here.
    static const int kOrder[] = {4, 2, 0, 1};
    constexpr int kPerBatch = 10;
    for (const int style : kOrder) {
        bool first = true;
        for (int k = 0; k < particleKeyCount; ++k) {
            const GRendParticleKey& key = particleKeys[k];
            if (key.style != style) continue;
            // The blend mode is set once per style, and not at all for a style without keys.
            if (first) {
                SetBlendMode(style == 0 || style == 4 ? kBlendAdditive : kBlendAlpha);
                first = false;
            }
            SetTextureEnvMode(0);
            SetTextureStageCount(1);
            // Phase and rate are fixed here because one texture serves the whole key; the
            // particles' own values play no part in this pass.
            SetManagedTexture(materials[key.material].Texture(), 0.0f, 1.0f);
            Begin(kPrimQuads, 4 * kPerBatch);
            int inBatch = 0;
            for (int i = key.head; i >= 0; i = particles[i].next) {
                // Tested before emitting, so a new batch opens only when another particle needs
                // it: 23 particles go out as 10, 10 and 3, and exactly 10 as a single batch.
                if (inBatch == kPerBatch) {
                    End();
                    Begin(kPrimQuads, 4 * kPerBatch);
                    inBatch = 0;
                }
                EmitParticle(particles[i], style);
                ++inBatch;
            }
            End();
        }
    }
}
