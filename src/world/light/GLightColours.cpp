// Vertex colours of the static lights: each lit node's colours are its ambient colour, its packed
// colours and, per light, the light's colour scaled by its intensity, its level and the vertex's
// intensity byte. The light's colour c0 is red on every path: the first real of a float colour,
// the red byte of a byte colour (memory order blue, green, red, or red, green, blue on a renderer
// that asks for it).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightParams.h"
#include "world/mesh/GMesh.h"
#include "world/mesh/GMeshTarget.h"

namespace {

constexpr float kInv255 = 1.0f / 255.0f;

using lightmath::ColourByte;

// A lit node's colours, locked or in its render record; closed by the destructor.
class Colours {
public:
    Colours(GWorldContext* app, GNode* node) : rend(app ? app->rend : nullptr)
    {
        data = node ? static_cast<GMeshRenderData*>(node->FindData(GNodeData::kMeshRender)) : nullptr;
        mesh = node ? dynamic_cast<GMesh*>(node->GetObject()) : nullptr;
        // Without a render record or a renderer, count stays 0 and the callers' vertex loops do
        // nothing.
        if (!data || !rend) return;
        count = mesh ? mesh->vertexCount : data->vertexCount;
        floats = rend->UsesFloatColours() != 0;
        rgb = rend->UsesRgbByteOrder() != 0;
        if (data->colourBuffer != -1 && mesh) {
            void* p = nullptr;
            int s = 0;
            if (rend->LockVertexArray(mesh->geometryBuffer, data->colourBuffer, kMeshStreamColour, 0, 0, &p, &s) && p) {
                bytes = static_cast<uint8_t*>(p);
                stride = s;
                locked = true;
                floats = false;   // device buffers hold bytes
            }
        } else if (data->colours) {
            bytes = data->colours.get();
            // Float colours take four reals per vertex and byte colours four bytes; the code here
            // changes only the first three and leaves the fourth alone.
            stride = floats ? 16 : 4;
        }
        // A failed lock or missing colours end here too, so a positive count guarantees that bytes
        // can be read.
        if (!bytes) count = 0;
    }
    ~Colours()
    {
        if (locked) rend->UnlockVertexArray(mesh->geometryBuffer, data->colourBuffer, kMeshStreamColour, nullptr);
    }
    // A copy would unlock the same vertex array a second time.
    Colours(const Colours&) = delete;
    Colours& operator=(const Colours&) = delete;

    bool Ok() const { return count > 0; }
    float* Reals(int v) const { return reinterpret_cast<float*>(bytes + static_cast<size_t>(v) * stride); }
    uint8_t* Bytes(int v) const { return bytes + static_cast<size_t>(v) * stride; }
    // Memory position of the red byte; blue sits opposite.
    int RedByte() const { return rgb ? 0 : 2; }

    GRend* rend;
    GMeshRenderData* data = nullptr;
    GMesh* mesh = nullptr;
    uint8_t* bytes = nullptr;
    int stride = 0;
    int count = 0;
    bool floats = false;
    bool rgb = false;
    bool locked = false;
};

bool Wanted(const std::vector<GNode*>* only, const GNode* node)
{
    return !only || std::find(only->begin(), only->end(), node) != only->end();
}

} // namespace

void GLightCalc::ApplyLightPass(int pass, const std::vector<GNode*>* only)
{
    for (GLightEntry& e : lights) {
        const GLightParams* p = e.source ? e.source->Params() : nullptr;
        if (!p) continue;
        const bool animated = e.source->Animated() != 0;
        // An intensity of exactly 0 counts as not positive: unanimated, it falls into pass 1 and
        // subtracts nothing; animated, it belongs to no pass.
        const bool positive = p->intensity > 0.0f;
        const bool member = (pass == 0 && !animated && positive) || (pass == 1 && !animated && !positive) ||
                            (pass == 2 && animated && positive);
        if (!member) continue;
        float table[256][3];
        int byteTable[256][3];
        // An intensity byte has only 256 values, so each one's colour is worked out once and
        // looked up per vertex. Example: byte 51, intensity 2 and level 0.5 give f = 0.2, and a
        // channel of 0.6 then adds 0.12.
        for (int L = 0; L < 256; ++L) {
            const float f = static_cast<float>(L) * kInv255 * std::fabs(p->intensity) * e.level;
            for (int k = 0; k < 3; ++k) {
                // A channel that is not a number (a damaged library's colour) adds nothing.
                const float c = p->colour[k] * f;
                table[L][k] = std::isnan(c) ? 0.0f : c;
                byteTable[L][k] = (pass == 1 ? -1 : 1) * ColourByte(table[L][k]);
            }
        }
        // The table is built from the absolute intensity; the subtraction of pass 1 comes from
        // this sign for reals and from the negated byteTable for bytes.
        const float sign = pass == 1 ? -1.0f : 1.0f;
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            if (!lit->buffer || !Wanted(only, lit->node)) continue;
            Colours c(app, lit->node);
            const int n = std::min(c.count, lit->buffer->size);
            // Maps red, green and blue to their places in memory: 2, 1, 0 when red is the third
            // byte, 0, 1, 2 when it is the first.
            const int at[3] = {c.RedByte(), 1, 2 - c.RedByte()};
            for (int v = 0; v < n; ++v) {
                const int L = lit->buffer->data[v];
                if (c.floats) {
                    float* r = c.Reals(v);
                    for (int k = 0; k < 3; ++k) r[k] += sign * table[L][k];
                } else {
                    // Bytes are limited after each light, so the order of lights shows: 200 + 100
                    // stops at 255, and subtracting 50 then leaves 205, not 250. Adding the
                    // positive lights in pass 0 before subtracting in pass 1 keeps that order
                    // fixed.
                    uint8_t* b = c.Bytes(v);
                    for (int k = 0; k < 3; ++k)
                        b[at[k]] = static_cast<uint8_t>(std::clamp(b[at[k]] + byteTable[L][k], 0, 255));
                }
            }
        }
    }
    // Pass 2 runs after the limiting below and does none for reals, so an animated light's share
    // stays whole in the sum and UpdateLightColors can take it out again.
    if (pass != 1) return;
    // A subtracted light may leave reals below 0: float colours are limited afterwards.
    for (GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            if (!Wanted(only, lit->node)) continue;
            Colours c(app, lit->node);
            if (!c.floats) continue;
            for (int v = 0; v < c.count; ++v)
                for (int k = 0; k < 3; ++k) c.Reals(v)[k] = std::clamp(c.Reals(v)[k], 0.0f, 1.0f);
        }
}

// The order is fixed: ambient first, then packed colours over it, then the lights on top. Each
// call starts from the ambient colour again, so repeating it does not add a light twice.
void GLightCalc::RebuildColours(const std::vector<GNode*>* only)
{
    if (only) {
        for (GNode* node : *only)
            if (GObject* obj = node->GetObject()) obj->ApplyAmbient(node);
    } else if (app && app->world) {
        GWorld::ForEach(app->world->Roots(), [](GNode* root) { root->ApplyAmbient(); });
    }
    // Packed colours replace the ambient colour instead of adding to it, because Pack baked the
    // ambient colour into them. The unanimated lights are in them as well; their buffers are gone
    // after packing, so passes 0 and 1 skip those meshes.
    for (GBakedColours* baked : CollectPackedMeshes()) {
        if (!Wanted(only, baked->node)) continue;
        Colours c(app, baked->node);
        const int n = std::min(c.count, baked->packedCount);
        for (int v = 0; v < n; ++v) {
            const uint8_t* p = baked->packed.get() + 3 * static_cast<size_t>(v);
            if (c.floats) {
                float* r = c.Reals(v);
                // For float colours the packed triple is read as blue, green, red, the order in
                // which Pack writes reals: a p[2] of 128 gives a red of about 0.502.
                r[0] = p[2] * kInv255;
                r[1] = p[1] * kInv255;
                r[2] = p[0] * kInv255;
            } else {
                std::memcpy(c.Bytes(v), p, 3);
            }
        }
    }
    for (int pass = 0; pass < 4; ++pass) ApplyLightPass(pass, only);
}

void GLightCalc::UploadColors()
{
    if (!app || !app->world || app->world->ViewCount() == 0) return;
    RebuildColours(nullptr);
    // The rebuild used the current levels. An entry left on the list would make the next
    // difference subtract a prevLevel that is no longer in the colours.
    ClearChanged();
}

// Rebuilds the colours with ambient and unanimated lights only, reads them back as three bytes per
// vertex, then frees the buffers they came from. Pass 2 is left out so that pulsing lights are not
// frozen into the packed colours.
void GLightCalc::Pack()
{
    if (app && app->world) GWorld::ForEach(app->world->Roots(), [](GNode* root) { root->ApplyAmbient(); });
    ApplyLightPass(0);
    ApplyLightPass(1);
    // A node reached by several lights is packed once for each; the colours do not change in
    // between, so the later rounds store the same values.
    for (GLightEntry& e : lights)
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            Colours c(app, lit->node);
            if (!c.Ok()) continue;   // a node without render buffers has nothing to pack
            auto* baked = static_cast<GBakedColours*>(lit->node->FindData(GNodeData::kBakedColours));
            if (!baked) baked = static_cast<GBakedColours*>(lit->node->AddData(new GBakedColours(lit->node)));
            baked->packedCount = c.count;
            baked->packed = std::make_unique<uint8_t[]>(static_cast<size_t>(c.count) * 3);
            for (int v = 0; v < c.count; ++v) {
                uint8_t* p = baked->packed.get() + 3 * static_cast<size_t>(v);
                if (c.floats) {
                    const float* r = c.Reals(v);
                    p[0] = ColourByte(r[2]);
                    p[1] = ColourByte(r[1]);
                    p[2] = ColourByte(r[0]);
                } else {
                    std::memcpy(p, c.Bytes(v), 3);
                }
            }
        }
    // Animated lights keep their buffers, since pass 2 and UpdateLightColors still need the bytes.
    // The meshes of the other lights stay marked computed without a buffer, which is why Calc
    // forces a full run while packed colours exist.
    for (GLightEntry& e : lights) {
        if (e.source && e.source->Animated()) continue;
        for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
            FreeBuffer(lit->buffer);
            lit->buffer = nullptr;
        }
    }
    // Must follow the loop above, as only buffers already on the free list give up their bytes.
    ReleaseFreeBuffers();
    WriteCache();
    // The colours still lack the animated lights at this point; the upload starts again from the
    // packed colours and adds them.
    UploadColors();
    // Packing a large level takes a while too; the race need not simulate that time.
    if (hooks.finished) hooks.finished(app ? app->NowMs() : 0);
}

void GLightCalc::UpdateLightColors(GView*)
{
    // The list is emptied at the end, so further calls do nothing until a level changes again.
    if (changedHead == -1) return;
    GRend* rend = app ? app->rend : nullptr;
    // Animated lights of no positive intensity are never applied, so their level changes are
    // not either: on both colour paths.
    auto applied = [](const GLightEntry& e) {
        const GLightParams* p = e.source ? e.source->Params() : nullptr;
        return p && p->intensity > 0.0f;
    };
    if (rend && rend->UsesFloatColours()) {
        for (int i = changedHead; i != -1; i = lights[i].nextChanged) {
            const GLightEntry& e = lights[i];
            if (!applied(e)) continue;
            const GLightParams* p = e.source->Params();
            for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
                if (!lit->buffer) continue;
                Colours c(app, lit->node);
                if (!c.floats) continue;
                const int n = std::min(c.count, lit->buffer->size);
                for (int v = 0; v < n; ++v) {
                    const float g = static_cast<float>(lit->buffer->data[v]) * p->intensity * kInv255;
                    float* r = c.Reals(v);
                    // Takes out the light's share at the old level and adds it at the new one. For
                    // a byte of 255, intensity 1 and colour 0.5, a change from level 1.0 to 0.4
                    // replaces 0.5 by 0.2, and the shares of other lights stay untouched.
                    for (int k = 0; k < 3; ++k) r[k] = r[k] - p->colour[k] * g * e.prevLevel + p->colour[k] * g * e.level;
                }
            }
        }
    } else {
        // Each node is listed once even if several changed lights reach it. The rebuild then
        // applies all lights that reach these nodes, not just the changed ones, because it starts
        // again from the ambient colour.
        std::vector<GNode*> nodes;
        for (int i = changedHead; i != -1; i = lights[i].nextChanged)
            for (GLitMesh* lit = applied(lights[i]) ? lights[i].meshes : nullptr; lit; lit = lit->next)
                if (lit->node && std::find(nodes.begin(), nodes.end(), lit->node) == nodes.end()) nodes.push_back(lit->node);
        RebuildColours(&nodes);
    }
    ClearChanged();
}
