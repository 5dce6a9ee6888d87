// Per-node render buffers of a mesh: binding its materials, queueing its patches on either of the
// renderer's paths, the ambient reset, settings changes, device release and debug drawing.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorldContext.h"
#include "world/mesh/GMesh.h"
#include "world/mesh/GMeshTarget.h"

namespace {

// Chooses the texture kind that BindResources passes to GetTextureId with a material's first
// texture name. Kinds 4 and 14 ask for 5, kind 21 asks for 7, and the rest fall back to 0.
int FirstTextureKind(int materialKind)
{
    if (materialKind == 4 || materialKind == 14) return 5;
    if (materialKind == 21) return 7;
    return 0;
}

// The counterpart for the second texture name. BindResources may turn a kind 3 material into kind
// 5 just before asking, in which case the lookup uses texture kind 1 instead of 0.
int SecondTextureKind(int materialKind)
{
    switch (materialKind) {
    case 5: return 1;
    case 6: return 2;
    case 23: return 6;
    default: return 0;
    }
}

} // namespace

// Finds the node's render record or makes one and attaches it to the node, so callers need not
// check the result. A record found with a matching vertex count is returned as it stands;
// needsGeneratedUV is worked out here only when a record is created.
GMeshRenderData* GMesh::GetRenderData(GNode* node)
{
    if (auto* found = static_cast<GMeshRenderData*>(node->FindData(GNodeData::kMeshRender))) {
        // A record made before the mesh was loaded again holds arrays of the old size.
        if (found->vertexCount != vertexCount) {
            found->colours.reset();
            found->generatedCoords.reset();
            found->vertexCount = vertexCount;
            // The new arrays start as zeros. Bit 2 makes CalcLights write the colours again, and
            // bit 4 makes it write alpha again, even for a node that is not fading.
            found->flags |= 6;
            if (found->colourBuffer >= 0 && app && app->rend) app->rend->FreeVertexArray(&found->colourBuffer);
            AllocateArrays(*found);
        }
        return found;
    }
    GRend* rend = app ? app->rend : nullptr;
    const int set = ChooseSet(node);
    bool needs = false;
    if (rend && rend->Settings().env)
        for (int m = 0; m < materialsPerSet; ++m)
            if (GMaterialDesc::NeedsNodeCoords(SetMaterials(set)[m].kind)) needs = true;
    // Kept on the mesh, not in the record: CalcLights reads it to decide whether coordinates are
    // wanted at all.
    needsGeneratedUV = needs ? 1 : 0;

    auto* data = new GMeshRenderData;
    // Must be set before AllocateArrays, which makes the coordinate array only for records
    // carrying bit 1.
    if (needs && materialsPerSet != 0) data->flags |= 1;
    // A plain object mesh on readable vertex buffers starts without arrays of its own. If no
    // buffer can be made or locked later, OpenTarget allocates them then.
    if (!(rend && rend->AreVertexBuffersReadable() && GetType() == kObjMesh)) AllocateArrays(*data);
    data->vertexCount = vertexCount;
    node->AddData(data);
    return data;
}

// Fills in only the arrays that are absent, so repeated calls keep existing contents. Coordinates
// take two floats per vertex and colours either four floats or four bytes: 100 vertices need 800
// bytes of coordinates and 1600 or 400 bytes of colours.
void GMesh::AllocateArrays(GMeshRenderData& data) const
{
    const bool floats = app && app->rend && app->rend->UsesFloatColours();
    const size_t n = static_cast<size_t>(vertexCount);
    if ((data.flags & 1) && !data.generatedCoords) data.generatedCoords = std::make_unique<float[]>(2 * n);
    if (!data.colours) data.colours = std::make_unique<uint8_t[]>(n * (floats ? 16 : 4));
}

// Returns 1 when the node has a usable colour buffer beside the mesh's shared geometry, and 0 when
// the caller must fall back to the node's arrays. The geometry handle belongs to the mesh, while
// each node's record holds its own colour handle.
int GMesh::EnsureVertexBuffers(GMeshRenderData* data)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend || !data) return 0;
    if (data->colourBuffer >= 0 && geometryBuffer >= 0 && rend->IsVertexArrayValid(&data->colourBuffer, geometryBuffer))
        return 1;
    // A colour buffer whose shared geometry was given back is made again with it.
    if (data->colourBuffer >= 0) rend->FreeVertexArray(&data->colourBuffer);
    // One failure is enough: the node draws from its own arrays until the device is released
    // and made again, instead of asking (and complaining) every frame.
    if (data->buffersFailed) return 0;
    GRendNodeBuffers buffers{-1, nullptr, nullptr, data->flags & 1};
    // Optional streams that are empty go in as null. The geometry handle is passed by address
    // along with the node's buffers, so one call serves both the shared and the per-node part.
    rend->CreateVertexArrays(patchCount, indexCount, vertexCount, primitives.data(), indices.data(),
                             positions.data(), normals.empty() ? nullptr : normals.data(),
                             uv1.empty() ? nullptr : uv1.data(), uv2.empty() ? nullptr : uv2.data(),
                             shareCount == 2 ? 1 : 0, &buffers, &geometryBuffer);
    data->colourBuffer = buffers.vertexArray;
    if (data->colourBuffer < 0) data->buffersFailed = 1;
    return data->colourBuffer >= 0 ? 1 : 0;
}

// Gives the lighting code one place to write, either the locked device streams or the node's own
// arrays. Requires a non-null app. Both ways out return true, and each call must be paired with
// CloseTarget on the same record, since a device stream may be left locked. Coordinates are
// optional: target.coords stays null if they were not asked for, their lock failed or the record
// has no array.
bool GMesh::OpenTarget(GMeshRenderData* data, bool coords, GMeshTarget& target)
{
    GRend* rend = app->rend;
    target = GMeshTarget{};
    target.floats = rend && rend->UsesFloatColours();
    // EnsureVertexBuffers stands last because it may create device buffers; the cheaper tests rule
    // out renderers and mesh types that cannot use them.
    if (rend && rend->SupportsVertexBuffers() && GetType() == kObjMesh && EnsureVertexBuffers(data)) {
        void* colours = nullptr;
        int colourStride = 0;
        if (rend->LockVertexArray(geometryBuffer, data->colourBuffer, kMeshStreamColour, 0, 0, &colours,
                                  &colourStride) &&
            colours) {
            target.colours = static_cast<uint8_t*>(colours);
            target.colourStride = colourStride;
            target.lockedColours = true;
            // A device buffer holds colours as bytes, whatever the renderer's own setting.
            target.floats = false;
            if (coords) {
                void* generated = nullptr;
                int stride = 0;
                if (rend->LockVertexArray(geometryBuffer, data->colourBuffer, kMeshStreamCoords, 0, 0, &generated,
                                          &stride) &&
                    generated) {
                    target.coords = static_cast<uint8_t*>(generated);
                    target.coordStride = stride;
                    target.lockedCoords = true;
                }
            }
            return true;
        }
    }
    // Reached when there is no device buffer or its colour lock gave nothing. The arrays may not
    // exist yet, because GetRenderData can skip them.
    AllocateArrays(*data);
    target.colours = data->colours.get();
    target.colourStride = target.floats ? 16 : 4;
    if (coords && data->generatedCoords) {
        target.coords = reinterpret_cast<uint8_t*>(data->generatedCoords.get());
        target.coordStride = 8;
    }
    return true;
}

// Unlocks in the reverse order of OpenTarget, and only the streams it locked. Clearing the target
// afterwards drops the device pointers, which must not be written once unlocked.
void GMesh::CloseTarget(GMeshRenderData* data, GMeshTarget& target)
{
    GRend* rend = app->rend;
    if (target.lockedCoords) rend->UnlockVertexArray(geometryBuffer, data->colourBuffer, kMeshStreamCoords, nullptr);
    if (target.lockedColours) rend->UnlockVertexArray(geometryBuffer, data->colourBuffer, kMeshStreamColour, nullptr);
    target = GMeshTarget{};
}

// Resolves textures and registers materials for the one set the node uses, returning 1 in every
// case. Textures come first because the renderer is handed the whole description, texture ids
// included. Without a renderer the texture ids are still resolved, but the material ids stay as
// they were.
int GMesh::BindResources(GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!node || !app || materialsPerSet == 0) return 1;
    const int set = ChooseSet(node);
    const size_t first = static_cast<size_t>(set) * materialsPerSet;
    for (int m = 0; m < materialsPerSet; ++m) {
        GMaterialDesc& d = materials[first + m];
        // This rewrites the mesh's own description, so the change lasts and applies to every node
        // using the set. A second bind finds kind 5 and leaves it alone.
        if (app->mesh.autoMicro && d.kind == 3) {
            d.kind = 5;
            d.detailScale = 0.0f;
            GMaterialDesc::SetName(d.texture2, "micro3");
        }
        if (TextManager* textures = app->mesh.textures) {
            d.textureId1 = textures->GetTextureId(GMaterialDesc::Name(d.texture1).c_str(), FirstTextureKind(d.kind),
                                                  d.materialFlags);
            // The second texture's flags sit two bits higher in the same word: with materialFlags
            // 13 (binary 1101) this call gets 3.
            d.textureId2 = textures->GetTextureId(GMaterialDesc::Name(d.texture2).c_str(), SecondTextureKind(d.kind),
                                                  d.materialFlags >> 2);
        }
    }
    if (!rend) return 1;
    for (int m = 0; m < materialsPerSet; ++m) {
        const int id = rend->RegisterMaterial(&materials[first + m]);
        // Told once here: the patches of a refused material are left out of every frame's queue.
        if (id < 0 && materialIds[first + m] != id)
            LogWarning("Mesh: material %d of set %d (texture \"%s\", kind %d) was refused; its patches are not drawn",
                       m, set, GMaterialDesc::Name(materials[first + m].texture1).c_str(), materials[first + m].kind);
        // Stored even when negative: Draw takes a negative id as the sign to leave the patch out,
        // and the test above compares with it so that a repeated refusal is not logged again.
        materialIds[first + m] = id;
    }
    return 1;
}

// Queues the node's patches with whatever colours its record already holds; no lighting happens
// here. Returns 0 if the node, the renderer or the render record is absent, so GetRenderData must
// have run for the node first, for instance through CalcLights or ApplyAmbient.
int GMesh::Draw(GView* view, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!node || !rend) return 0;
    auto* data = static_cast<GMeshRenderData*>(node->FindData(GNodeData::kMeshRender));
    if (!data) return 0;
    const int set = ChooseSet(node);
    const int32_t* ids = materialsPerSet ? SetMaterialIds(set) : nullptr;

    // One bit per patch, and null means that all patches are drawn. The part tree's mask is taken
    // only if it has a bit for each patch, since the loops below index it by patch number.
    const uint32_t* mask = nullptr;
    if (app->Switch(kSwitchHi) && (meshFlags & kMeshPartTree) && (node->flags & kNodeBoxValid))
        if (auto* parts = static_cast<GPartTree*>(node->FindData(GNodeData::kPartTree)))
            if (parts->patchMask && parts->bitCount >= patchCount) {
                // A node this view's walk did not cull lies below a parent wholly in view and in
                // front of every occluder: each patch shows, whatever an earlier walk left.
                if (!(node->flags & kNodeSeen))
                    std::fill_n(parts->patchMask.get(), (static_cast<size_t>(parts->bitCount) + 31) / 32, ~0u);
                mask = parts->patchMask.get();
            }

    // Patches of unbound or refused materials, and those naming no material of the set, stay out.
    bool skip = false;
    for (int p = 0; p < patchCount && !skip; ++p) {
        const int m = Patch(p)[5];
        // The range test must come first: it keeps ids from being read past the set, or at all
        // when the mesh has no materials and ids is null.
        skip = m >= materialsPerSet || ids[m] < 0;
    }
    if (skip) {
        const size_t words = (static_cast<size_t>(patchCount) + 31) / 32;
        // A separate mask is built so that the part tree's own bits stay untouched. Patch 37 lands
        // in word 1, bit 5, and 40 patches need two words.
        drawMask.assign(words, 0);
        for (int p = 0; p < patchCount; ++p) {
            const int m = Patch(p)[5];
            const bool shown = !mask || ((mask[p >> 5] >> (p & 31)) & 1);
            if (shown && m < materialsPerSet && ids[m] >= 0) drawMask[p >> 5] |= 1u << (p & 31);
        }
        mask = drawMask.data();
    }

    uint32_t opacityBits;
    // The renderer takes the opacity as the raw bits of the float; copying the bytes avoids
    // reading a float through an integer pointer.
    std::memcpy(&opacityBits, &node->opacity, sizeof opacityBits);
    const GRendNode rendNode{node->matrixIndex, node->flags, opacityBits};
    // OpenTarget fills the buffer or the arrays, and the colour handle decides here which of them
    // is drawn. Both queues receive the same mask and material ids.
    if (data->colourBuffer != -1) {
        rend->QueueVertexBufferPatches(data->colourBuffer, geometryBuffer, materialsPerSet, ids, patchCount,
                                       PatchBytes(), primitives.data(), rendNode, mask);
    } else {
        const GRendNodeBuffers buffers{data->colourBuffer, data->generatedCoords.get(), data->colours.get(),
                                       data->flags & 1};
        rend->QueueVisiblePatches(materialsPerSet, ids, patchCount, PatchBytes(), primitives.data(), indices.data(),
                                  positions.data(), uv1.empty() ? nullptr : uv1.data(),
                                  uv2.empty() ? nullptr : uv2.data(), &buffers, rendNode, mask);
    }
    return 1;
}

// Paints each vertex with the level's ambient colour, ignoring lights and leaving generated
// coordinates alone.
void GMesh::ApplyAmbient(GNode* node)
{
    if (vertexCount == 0 || !node || !app) return;
    float ambient[3];
    app->mesh.Ambient(app->ambient, ambient);
    GMeshRenderData* data = GetRenderData(node);
    GMeshTarget target;
    OpenTarget(data, false, target);
    for (int v = 0; v < vertexCount; ++v) target.SetColour(v, ambient);
    CloseTarget(data, target);
    // Marks the colours as current. CalcLights then keeps them until the bit is set again, the
    // node moves or its lights change.
    data->flags &= ~2u;
}

// Brings the coordinate arrays of a node in line with the environment setting after it changes.
// Meshes whose chosen set needs no coordinates return early and keep their lighting.
void GMesh::RefreshRenderSettings(GNode* node)
{
    if (materialsPerSet == 0 || setCount == 0 || !node) return;
    const int set = ChooseSet(node);
    bool needs = false;
    for (int m = 0; m < materialsPerSet; ++m)
        if (GMaterialDesc::NeedsNodeCoords(SetMaterials(set)[m].kind)) needs = true;
    // Set here without regard to the environment setting, which CalcLights tests for itself.
    needsGeneratedUV = needs ? 1 : 0;
    if (!needs) return;
    const bool env = app && app->rend && app->rend->Settings().env;
    // Walks the whole chain, so more than one render record on the node would be handled.
    for (GNodeData* d = node->DataChain(); d; d = d->next) {
        if (d->GetKind() != GNodeData::kMeshRender) continue;
        auto* data = static_cast<GMeshRenderData*>(d);
        if (env) {
            if (!data->generatedCoords)
                data->generatedCoords = std::make_unique<float[]>(2 * static_cast<size_t>(vertexCount));
        } else {
            data->generatedCoords.reset();
        }
    }
    // Makes the next CalcLights recompute, which also fills a newly made coordinate array.
    node->flags |= kNodeWorldChanged;
}

// Gives back the mesh's shared geometry and, if a node is passed, that node's colour buffer. Other
// nodes keep their colour handles until EnsureVertexBuffers finds them unusable and frees them.
void GMesh::ReleaseDeviceResources(GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    // The renderer keeps the shared geometry among its index arrays and a node's colour stream
    // among its vertex arrays: each handle goes back to the pool it came from.
    rend->FreeIndexArray(&geometryBuffer);
    if (node) {
        GMeshRenderData* data = GetRenderData(node);
        rend->FreeVertexArray(&data->colourBuffer);
        data->buffersFailed = 0;
        // A recreated colour stream holds none of the lit colours, so bit 2 has CalcLights write
        // them again.
        data->flags |= 2;
    }
}

void GMesh::DrawHelper(GView* view, GNode* node)
{
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    // The item is remembered because drawing the boxes selects matrix 1; the normals select it
    // again before they are drawn.
    const int item = rend->StoreMatrix();
    if (node && app->Switch(kSwitchBoxes))
        if (auto* parts = static_cast<GPartTree*>(node->FindData(GNodeData::kPartTree)))
            if (parts->nodes && parts->nodeCount > 0) {
                rend->SelectMatrix(1);
                DrawPartBoxes(*parts, 0, 0);
            }
    if (app->Switch(kSwitchNormals) && !normals.empty()) {
        rend->SelectMatrix(item);
        // Two vertices per line: red at the mesh vertex, green at the tip a quarter of a unit
        // along the normal.
        rend->Begin(kPrimLines, 2 * vertexCount);
        for (int v = 0; v < vertexCount; ++v) {
            const GVector& p = positions[v];
            const GVector& n = normals[v];
            rend->SetColour(0xFFFF0000u);
            rend->Vertex3f(p.x, p.y, p.z);
            rend->SetColour(0xFF00FF00u);
            rend->Vertex3f(p.x + 0.25f * n.x, p.y + 0.25f * n.y, p.z + 0.25f * n.z);
        }
        rend->End();
    }
}

// Draws the box at index after those of its children, recursing through the packed tree. The
// caller starts at index 0 and depth 0.
void GMesh::DrawPartBoxes(const GPartTree& parts, int index, int depth)
{
    // Colours follow depth and repeat after six levels, so depth 7 looks like depth 1.
    static constexpr uint32_t kDepthColours[6] = {0xFFFFFFFFu, 0xFFFFFF00u, 0xFFFFA500u,
                                                  0xFFFF0000u, 0xFFEE82EEu, 0xFF0000FFu};
    // Corner numbers are bit sets: 1 picks the high x, 2 the high y and 4 the high z, so corner 5
    // is high x, low y, high z. Neighbours in a face differ by one bit, which keeps the line loop
    // on the box's edges.
    static constexpr int kFaces[6][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4},
                                         {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    // The tree is built in pre-order, so a child always lies after its parent; anything else, or a
    // tree deeper than any real one, is not followed.
    if (index < 0 || index >= parts.nodeCount || depth > kMaxTreeDepth) return;
    // A record holds six floats, the box centre and then its half sizes, followed by a 16-bit link
    // at byte 24. The fields are copied out because the byte array promises no alignment.
    const uint8_t* rec = parts.nodes.get() + static_cast<size_t>(index) * GPartTree::kPartNodeSize;
    float f[6];
    std::memcpy(f, rec, sizeof f);
    uint16_t link;
    std::memcpy(&link, rec + 24, sizeof link);
    // A set top bit marks a leaf. Otherwise the first child is the next record and the link is the
    // index of the second.
    if (!(link & 0x8000)) {
        if (index + 1 < parts.nodeCount) DrawPartBoxes(parts, index + 1, depth + 1);
        if (link > index) DrawPartBoxes(parts, link, depth + 1);
    }
    GRend* rend = app->rend;
    const GVector lo{f[0] - f[3], f[1] - f[4], f[2] - f[5]};
    const GVector hi{f[0] + f[3], f[1] + f[4], f[2] + f[5]};
    rend->SetColour(kDepthColours[depth % 6]);
    for (const auto& face : kFaces) {
        rend->Begin(kPrimLineLoop, 4);
        for (int c : face)
            rend->Vertex3f(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z);
        rend->End();
    }
}
