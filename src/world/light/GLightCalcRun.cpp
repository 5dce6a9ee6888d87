// The static light calculation: intensity bytes per light and mesh, the shadow factors that
// darken them, and the typed commands that run it.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "world/GNode.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightMath.h"
#include "world/light/GLightParams.h"
#include "world/light/GLightShape.h"
#include "world/mesh/GMesh.h"

using namespace lightmath;

namespace {

constexpr int kLinesPerRedraw = 16;
constexpr int kLogLine = 300;

const char* NameOf(const GNode* node) { return node && node->Name() ? node->Name() : "NoName"; }

// The light parameters of an entry that has them.
const GLightParams* ParamsOf(const GLightEntry& entry) { return entry.source ? entry.source->Params() : nullptr; }

bool CastsShadows(const GLightEntry& entry, int shadows)
{
    const GLightParams* p = ParamsOf(entry);
    return shadows && p && (p->flags & GLightParams::kShadows);
}

GMesh* MeshOf(const GNode* node) { return node ? dynamic_cast<GMesh*>(node->GetObject()) : nullptr; }

// Where a mesh node's vertices and normals go in world space: the node's world matrix, and its
// rotation with unit rows for the normals (a row of length 0 stays as it is).
struct MeshPlacement {
    explicit MeshPlacement(const GNode& node) : world(node.world), normals(node.world.R)
    {
        // Each row is divided by its own length, so a scaled node does not stretch its normals: a
        // row (0, 2, 0) becomes (0, 1, 0).
        for (int r = 0; r < 3; ++r) {
            const float length = std::sqrt(Dot(Row(normals, r), Row(normals, r)));
            if (length == 0.0f) continue;
            for (int c = 0; c < 3; ++c) normals.m[3 * r + c] /= length;
        }
    }
    GVector Point(const GVector& p) const { return ToWorldPoint(world, p); }
    GVector Normal(const GMesh& mesh, int i) const
    {
        // A mesh with too few normals yields a zero vector, which SampleMesh treats as facing away
        // from the light, so that vertex gets the value 0 there.
        if (static_cast<size_t>(i) >= mesh.normals.size()) return {0, 0, 0};
        const GVector& n = mesh.normals[static_cast<size_t>(i)];
        return Add(Add(Mul(Row(normals, 0), n.x), Mul(Row(normals, 1), n.y)), Mul(Row(normals, 2), n.z));
    }
    Matrix34 world;
    Matrix33 normals;
};

} // namespace

int64_t ResyncTick(uint64_t nowMs, uint64_t& startMs, int ticksPerSecond)
{
    if (nowMs < startMs) {
        startMs = nowMs;
        return 0;
    }
    // Multiplying before dividing keeps parts of a second: 2500 ms at 100 ticks per second gives
    // 250. A negative rate counts as 0.
    return static_cast<int64_t>((nowMs - startMs) * static_cast<uint64_t>(std::max(ticksPerSecond, 0)) / 1000u);
}

void GLightCalc::Log(const char* format, ...)
{
    if (!hooks.log) return;
    char line[kLogLine];
    va_list args;
    va_start(args, format);
    // Longer lines are cut to 299 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    hooks.log(line);
}

int GLightCalc::RunCommand(const char* command)
{
    if (!command) return 0;
    static const struct {
        const char* name;
        int all, shadows;
    } kCommands[] = {{"CL", 0, 0}, {"CLALL", 1, 0}, {"CLSH", 0, 1}, {"CLSHALL", 1, 1}};
    // Whole strings are compared, case included, so "CL" does not also catch "CLALL". The result 1
    // means the command was recognised, not that any mesh could be computed.
    for (const auto& c : kCommands)
        if (std::strcmp(command, c.name) == 0) {
            Calc(c.all, c.shadows);
            return 1;
        }
    if (std::strcmp(command, "PACKLI") == 0) {
        Pack();
        return 1;
    }
    return 0;
}

// Order matters: the mesh lists are regathered before any light is computed, and the colours are
// uploaded and the cache written only when all lights have their final bytes. The finished hook
// comes last so that the time it reports includes the upload and the write.
void GLightCalc::Calc(int all, int shadows)
{
    if (!CollectPackedMeshes().empty()) all = 1;
    if (hooks.showLog) hooks.showLog(1);
    // A full run discards the baked records first; RebuildLinks then makes new ones for the nodes
    // it finds lit.
    if (all)
        for (GLightEntry& e : lights)
            for (GLitMesh* lit = e.meshes; lit; lit = lit->next) {
                if (lit->node) lit->node->RemoveDataOfKind(GNodeData::kBakedColours);
                lit->lightPos = {0, 0, 0};
            }
    RebuildLinks();
    for (GLightEntry& e : lights) CalcLight(e, all, shadows);
    UploadColors();
    if (!cacheName.empty()) WriteCache();
    shadowGraph.Free();
    if (hooks.showLog) hooks.showLog(0);
    if (hooks.finished) hooks.finished(app ? app->NowMs() : 0);
}

// Runs in stages: open the shadow graph, compute the bytes of the considered meshes, darken them
// by the shadow samples, and finally drop black buffers. The last stage must follow the shadows,
// since they can turn a lit mesh black.
void GLightCalc::CalcLight(GLightEntry& entry, int all, int shadows)
{
    const bool casts = CastsShadows(entry, shadows);
    // Slot numbers hold for one light's run only; -1 keeps CalcShadows from using an old one on a
    // mesh that is not sampled this time.
    for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) lit->firstSlot = -1;
    if (casts) {
        Box3 box;
        box.SetEmpty();
        for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) {
            const GNode* n = lit->node;
            if (!(all || !lit->computed) || !n || !(n->flags & kNodeBoxValid)) continue;
            // The box is stored as centre and half size, so its two corners suffice: centre 10 and
            // half size 3 extend the range from 7 to 13.
            box.Extend(n->boxCentre.x - n->boxHalf.x, n->boxCentre.y - n->boxHalf.y, n->boxCentre.z - n->boxHalf.z);
            box.Extend(n->boxCentre.x + n->boxHalf.x, n->boxCentre.y + n->boxHalf.y, n->boxCentre.z + n->boxHalf.z);
        }
        shadowGraph.Begin(box);
    }

    int lines = 0;
    for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) {
        // When nothing could be computed the mark is left as it was, so a mesh still at 0 is tried
        // again by the next run, even without all.
        if (all || !lit->computed) {
            // Shadowed meshes are marked computed once their factors are applied.
            if (CalcMeshLight(entry, *lit, shadows) && !casts) lit->computed = 1;
        }
        Log("Calc lights casted by %s on object %s", NameOf(entry.node), NameOf(lit->node));
        // With 40 meshes the screen is redrawn after the 16th and the 32nd, then once more after
        // the loop.
        if (++lines % kLinesPerRedraw == 0) Redraw();
    }
    Redraw();

    if (casts && entry.meshes) CalcShadows(entry, all);

    const GLightParams* params = ParamsOf(entry);
    if (!params) return;
    // A buffer is kept if a single byte exceeds the threshold: at a threshold of 3, the bytes 0,
    // 2, 3 are dropped and 0, 2, 4 are kept. A dropped mesh stays marked computed, so a partial
    // run does not recompute it just because its buffer is null.
    const int threshold = BlackThreshold(*params, entry.level);
    for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) {
        if (!lit->buffer) continue;
        // A recycled buffer may be larger than the mesh; the bytes past the vertex count do not
        // belong to it and must not decide.
        const int n = std::min(lit->buffer->size, MeshVertexCount(lit->node));
        const uint8_t* bytes = lit->buffer->data.get();
        if (std::any_of(bytes, bytes + std::max(n, 0), [threshold](uint8_t b) { return b > threshold; })) continue;
        FreeBuffer(lit->buffer);
        lit->buffer = nullptr;
    }
}

int GLightCalc::CalcMeshLight(GLightEntry& entry, GLitMesh& lit, int shadows)
{
    GWorld* world = app ? app->world : nullptr;
    if (!world || world->ViewCount() == 0) return 0;
    const GLightParams* params = ParamsOf(entry);
    const GMesh* mesh = MeshOf(lit.node);
    if (!params || !entry.node || !mesh || mesh->vertexCount <= 0 ||
        mesh->positions.size() < static_cast<size_t>(mesh->vertexCount))
        return 0;
    const int n = mesh->vertexCount;
    // A buffer too small for the mesh, say 40 bytes for 50 vertices, is exchanged; one that is
    // large enough is overwritten in place.
    if (lit.buffer && lit.buffer->size < n) {
        FreeBuffer(lit.buffer);
        lit.buffer = nullptr;
    }
    if (!lit.buffer) lit.buffer = GetBuffer(n);

    const MeshPlacement place(*lit.node);
    const GLightFrame frame = GLightFrame::Of(entry.node->world);
    uint8_t* bytes = lit.buffer->data.get();
    // Vertices outside every patch are never drawn and keep their bytes.
    for (int p = 0; p < mesh->patchCount && static_cast<size_t>(6 * p + 6) <= mesh->patches.size(); ++p) {
        const uint16_t* w = mesh->Patch(p);
        // Word 3 of a patch is its first vertex and word 2 its vertex count: 10 and 5 cover
        // vertices 10 to 14. The limit n keeps a patch from running past the positions and the
        // buffer.
        const int last = std::min(w[3] + w[2], n);
        for (int i = w[3]; i < last; ++i) {
            const GVector P = place.Point(mesh->positions[static_cast<size_t>(i)]);
            bytes[i] = IntensityByte(LightShapeTerm(*params, frame, P, place.Normal(*mesh, i)));
        }
    }

    // Taken before sampling appends anything. SampleMesh pushes exactly one slot per vertex, so
    // vertex i is found at firstSlot + i; after a first mesh of 30 vertices the second starts at
    // slot 30.
    lit.firstSlot = static_cast<int>(shadowGraph.slots.size());
    if (CastsShadows(entry, shadows)) SampleMesh(entry, lit, *mesh);
    return 1;
}

void GLightCalc::SampleMesh(const GLightEntry& entry, const GLitMesh& lit, const GMesh& mesh)
{
    GWorld* world = app->world;
    const GLightParams& params = *ParamsOf(entry);
    const MeshPlacement place(*lit.node);
    const GLightFrame frame = GLightFrame::Of(entry.node->world);
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const GVector P = place.Point(mesh.positions[static_cast<size_t>(i)]);
        // A vertex whose point already has a sample shares it and casts no rays of its own; its
        // normal is not consulted, so the vertex sampled first settles the value.
        const int known = shadowGraph.FindSample(P);
        if (known >= 0) {
            shadowGraph.slots.push_back(known);
            continue;
        }
        GVector target = frame.position;
        if (params.Shape() == kLightDirectional) {
            // The target lies at a fixed distance along the light's axis from the vertex itself,
            // not from the light, which makes the rays of a directional light parallel.
            target = Add(P, Mul(frame.axis, 5000.0f));
        } else if (params.Shape() == kLightTube) {
            // A tube is aimed at through the point of its axis level with the vertex, limited to
            // its length: with outer at 10, a z of 14 gives 10 and a z of -2 gives 0.
            const float t = std::clamp(frame.ToLight(P).z, 0.0f, std::max(params.outer, 0.0f));
            target = Add(frame.position, Mul(frame.axis, t));
        }
        float length = 0.0f;
        GVector d = Sub(target, P);
        length = std::sqrt(Dot(d, d));
        // A vertex lying exactly on the target keeps a zero direction, fails the facing test below
        // and counts as dark.
        if (length != 0.0f) d = Mul(d, 1.0f / length);
        float value = 0.0f;
        if (Dot(d, place.Normal(mesh, i)) > 0.0f) {
            // Both ends step 0.2 towards each other so the vertex's own surface and the light's
            // fixture do not block; a blocker met in either direction shadows.
            const GVector from = Add(P, Mul(d, 0.2f));
            const GVector to = Sub(target, Mul(d, 0.2f));
            value = world->IsSegmentClear(from, to, nullptr, 1) && world->IsSegmentClear(to, from, nullptr, 1) ? 1.0f
                                                                                                                : 0.0f;
        }
        shadowGraph.slots.push_back(shadowGraph.AddSample(P, value));
    }
    // The edges refer to the mesh's slots, so they can be added only once all its vertices have
    // one.
    shadowGraph.AddMeshEdges(mesh, lit.firstSlot);
}

void GLightCalc::CalcShadows(GLightEntry& entry, int all)
{
    Log("Calc shadows casted by %s ", NameOf(entry.node));
    Redraw();
    // Done once per light, after all its considered meshes are sampled, so samples shared between
    // meshes are complete before they are spread.
    shadowGraph.SpreadAndSmooth();
    const auto& slots = shadowGraph.slots;
    for (GLitMesh* lit = entry.meshes; lit; lit = lit->next) {
        // Meshes left without a buffer (no view) were never sampled.
        if (!(all || !lit->computed) || !lit->buffer || lit->firstSlot < 0) continue;
        const int n = std::min(lit->buffer->size, MeshVertexCount(lit->node));
        uint8_t* bytes = lit->buffer->data.get();
        for (int i = 0; i < n && static_cast<size_t>(lit->firstSlot) + i < slots.size(); ++i) {
            // The factor is multiplied into the stored byte, so it may be applied only to bytes
            // computed in this run; a finished mesh skipped above would otherwise darken twice.
            // The cast drops the fraction: 201 at a factor of 0.5 gives 100.
            const float v = bytes[i] * shadowGraph.samples[static_cast<size_t>(slots[lit->firstSlot + i])].value;
            bytes[i] = static_cast<uint8_t>(std::clamp(static_cast<int>(v), 0, 255));
        }
        lit->computed = 1;
    }
}
