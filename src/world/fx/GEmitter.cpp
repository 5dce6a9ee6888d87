/*
 * Runs particle emitters: each owns a linked list of particles, returned to the context's pool on
 * release, and sits in the context's live list once placed. Update moves the particles, emits new
 * ones and rebuilds their world-space box. DrawParticles culls by that box and queues sprites, so
 * it relies on a preceding Update. DrawHelper records the node whose radius Update then maintains.
 */
#include "world/fx/GEmitter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

#include "core/GStream.h"
#include "render/GRend.h"
#include "world/GGizmo.h"
#include "world/GNode.h"
#include "world/GObjectRecord.h"
#include "world/GOccluderVolume.h"
#include "world/GView.h"
#include "world/GWorldContext.h"
#include "world/fx/GParticlePool.h"

namespace {

float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Point p through a renderer matrix (column vectors, translation in 3, 7, 11).
GVector Apply44(const Matrix44& m, const GVector& p)
{
    return {m.m[0] * p.x + m.m[1] * p.y + m.m[2] * p.z + m.m[3],
            m.m[4] * p.x + m.m[5] * p.y + m.m[6] * p.z + m.m[7],
            m.m[8] * p.x + m.m[9] * p.y + m.m[10] * p.z + m.m[11]};
}

// The renderer's draw kinds of the emitter kinds.
constexpr int kDrawKind[5] = {2, 3, 4, 5, 6};

} // namespace

uint32_t GParticleContext::TimeSeed() const
{
    // An installed timeSeed decides alone; otherwise the low 32 bits of a running counter serve,
    // so seeds differ between runs.
    if (timeSeed) return timeSeed();
#if defined(__x86_64__) || defined(__i386__)
    return static_cast<uint32_t>(__builtin_ia32_rdtsc());
#else
    return static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

GEmitter::GEmitter(GWorldContext* application) : GAnimObject(application)
{
    // Set here because Init leaves the seed alone.
    seed = kInitialSeed;
    Init();
}

GEmitter::~GEmitter()
{
    // Both steps reach through the context, which must therefore outlive the emitter.
    Unlink();
    ReleaseParticles();
}

// Clears firstParticle and nextLive without freeing or unlinking, so it may run only while the
// emitter holds no particles and is in no list.
void GEmitter::Init()
{
    contact = GWheelContact{};
    rate = 0.0f;
    box.SetEmpty();
    particleBox.SetEmpty();
    nextLive = nullptr;
    params.SetDefaults();
    firstParticle = nullptr;
    lastTime = 0.0f;
    world = IdentityMatrix34();
    rotation = world;
    previousWorld = world;
    smoothColour[0] = smoothColour[1] = smoothColour[2] = 0.0f;
    smoothColour[3] = 1.0f;
    owner = nullptr;
    particleParams = nullptr;
}

// The copy is in no live list and has no owner or particleParams, so it emits nothing until the
// latter is set.
GObject* GEmitter::Clone() const
{
    auto* copy = new GEmitter(app);
    copy->CopyFrom(*this);
    return copy;
}

void GEmitter::SetMatrix(const Matrix34& m)
{
    // The old matrix must be saved before world is overwritten.
    previousWorld = world;
    world = m;
    rotation = m;
    // Scaling each row to unit length takes the scale out of rotation: a row (0, 3, 4) becomes (0,
    // 0.6, 0.8). The translation stays as in m.
    for (int row = 0; row < 3; ++row) {
        GVector axis{m.R.m[3 * row], m.R.m[3 * row + 1], m.R.m[3 * row + 2]};
        axis.Normalize();
        rotation.R.m[3 * row] = axis.x;
        rotation.R.m[3 * row + 1] = axis.y;
        rotation.R.m[3 * row + 2] = axis.z;
    }
}

void GEmitter::Place()
{
    if (!app) return;
    // Unlinking first makes a repeated call move the emitter to the front instead of linking it
    // twice.
    Unlink();
    nextLive = app->liveEmitters;
    app->liveEmitters = this;
}

bool GEmitter::IsLive() const
{
    for (const GEmitter* e = app ? app->liveEmitters : nullptr; e; e = e->nextLive)
        if (e == this) return true;
    return false;
}

void GEmitter::Unlink()
{
    if (!app) return;
    for (GEmitter** link = &app->liveEmitters; *link; link = &(*link)->nextLive)
        if (*link == this) {
            *link = nextLive;
            break;
        }
    nextLive = nullptr;
}

void GEmitter::ReleaseParticles()
{
    GParticlePool* pool = app ? app->fx.pool : nullptr;
    while (firstParticle) {
        GParticle* p = firstParticle;
        // The successor is read before Free, after which the particle belongs to the pool again.
        firstParticle = p->next;
        if (pool) pool->Free(p);
    }
}

int GEmitter::ParticleCount() const
{
    int n = 0;
    for (const GParticle* p = firstParticle; p; p = p->next) ++n;
    return n;
}

void GEmitter::CopyFrom(const GEmitter& other)
{
    CopyAnimFrom(other);
    world = other.world;
    rotation = other.rotation;
    previousWorld = other.previousWorld;
    box = other.box;
    particleBox = other.box;
    params = other.params;
    ReleaseParticles();
    lastTime = other.lastTime;
    // A fresh seed keeps copies from repeating the source's random sequence; without a context the
    // source's seed is taken over.
    seed = app ? app->fx.TimeSeed() : other.seed;
}

int GEmitter::Load(GStream& stream)
{
    GObjectRecord record(GEmitterParams::kSize);
    if (!record.Read(stream, "Emitter")) return 0;
    params.Read(record.At(0));
    return 1;
}

// Dereferences app unchecked, so callers must test it first, as Silenced does. Fire and bubbles
// have no switch of their own.
bool GEmitter::KindOff() const
{
    switch (params.kind) {
    case kEmitSmoke: return app->Switch(kSwitchNoSmoke);
    case kEmitStone: return app->Switch(kSwitchNoStone);
    case kEmitSpark: return app->Switch(kSwitchNoSpark);
    default: return false;
    }
}

bool GEmitter::Silenced() const
{
    return !app || !app->rend || !app->rend->Settings().particlesActive || KindOff();
}

void GEmitter::Update()
{
    if (!app) return;
    const float now = app->fx.Now();
    // After a long stall lastTime is pulled forward, so that no step spans more than kMaxStep.
    if (now - lastTime > kMaxStep) lastTime = now - kMaxStep;
    MoveParticles(now);
    // Tested after MoveParticles, so particles already in flight keep moving while the emitter is
    // silenced.
    if (Silenced()) {
        if (owner) owner->radius = 0.0f;
        return;
    }

    UpdateRate();
    if ((params.flags & GEmitterParams::kFlagEmit) && particleParams) {
        switch (params.kind) {
        case kEmitSmoke:
        case kEmitFire:
        case kEmitBubble: EmitSmoke(now, particleParams); break;
        case kEmitStone: EmitStones(now, particleParams); break;
        case kEmitSpark: EmitSparks(now, particleParams); break;
        default: break;
        }
    }
    // Stamped only now, so lastTime still held the previous frame's time when moving and emitting
    // began.
    lastTime = now;

    // Rebuilt from nothing each frame, as particles move and die. Each one widens the box by its
    // size both ways: at x = 10 with size 2 it covers 8 to 12.
    particleBox.SetEmpty();
    for (const GParticle* p = firstParticle; p; p = p->next) {
        __builtin_prefetch(p->next);
        particleBox.Extend(p->position.x - p->size, p->position.y - p->size, p->position.z - p->size);
        particleBox.Extend(p->position.x + p->size, p->position.y + p->size, p->position.z + p->size);
    }

    if (owner) {
        float radius = 0.0f;
        // With no particles the box stays empty and the radius zero.
        if (particleBox.minimum.x < particleBox.maximum.x) {
            const GVector& c = previousWorld.t;
            for (int k = 0; k < 8; ++k) {
                // The farthest of the eight corners sets the radius: a box reaching 1, 2 and 2 to
                // either side of c gives 3.
                const GVector corner = gizmo::BoxCorner(particleBox.minimum, particleBox.maximum, k);
                const GVector d{corner.x - c.x, corner.y - c.y, corner.z - c.z};
                radius = std::max(radius, std::sqrt(d.LengthSq()));
            }
        }
        owner->radius = radius;
    }

    if (owner && app->Switch(kSwitchDummies)) {
        // The inverse must be current before it carries the world-space box into the owner's space
        // below.
        owner->UpdateInverseWorld();
        if (particleBox.minimum.x <= particleBox.maximum.x) {
            GVector centre, half, c, h;
            particleBox.Center(centre);
            particleBox.Size(half);
            half = {half.x * 0.5f, half.y * 0.5f, half.z * 0.5f};
            TransformBox(owner->inverseWorld, centre, half, c, h);
            box.minimum = {c.x - h.x, c.y - h.y, c.z - h.z};
            box.maximum = {c.x + h.x, c.y + h.y, c.z + h.z};
        } else {
            box.SetEmpty();
        }
    }
}

void GEmitter::DrawParticles(GView* view)
{
    // Silenced also rules out a null app or renderer, which the code below dereferences.
    if (!view || !firstParticle || Silenced()) return;
    // Keeps the later index into kDrawKind within its table.
    if (params.kind < kEmitSmoke || params.kind > kEmitBubble) return;
    GRend& rend = *app->rend;

    // The particles' box against the frustum: the corner lowest along a plane's normal and the
    // one highest.
    bool crosses = false;
    for (int i = 0; i < 6; ++i) {
        const GVector& n = view->planeNormals[i];
        const GVector lo{n.x > 0.0f ? particleBox.minimum.x : particleBox.maximum.x,
                         n.y > 0.0f ? particleBox.minimum.y : particleBox.maximum.y,
                         n.z > 0.0f ? particleBox.minimum.z : particleBox.maximum.z};
        const GVector hi{n.x > 0.0f ? particleBox.maximum.x : particleBox.minimum.x,
                         n.y > 0.0f ? particleBox.maximum.y : particleBox.minimum.y,
                         n.z > 0.0f ? particleBox.maximum.z : particleBox.minimum.z};
        // Inside means a dot product of at least the plane's distance. For normal (1, 0, 0),
        // distance 5 and a box from x = 3 to 8, hi gives 8 and passes while lo gives 3, so the box
        // crosses. Had hi failed, the whole box would be outside.
        if (Dot(n, hi) < view->planeDistances[i]) return;
        if (Dot(n, lo) < view->planeDistances[i]) crosses = true;
    }
    int occluded = 0;
    // The active count and the vector are separate, so the smaller bounds the loop.
    const int volumes = std::min<int>(app->activeOccluderCount, static_cast<int>(app->occluderVolumes.size()));
    for (int v = 0; v < volumes; ++v) {
        if (!app->occluderVolumes[v]) continue;
        const int answer = app->occluderVolumes[v]->TestBox(particleBox);
        // An answer of 2 drops the whole emitter; an answer of 1 only switches on the test of each
        // particle below.
        if (answer == 2) return;
        occluded = std::max(occluded, answer);
    }
    const bool perParticle = crosses || occluded == 1;

    const Matrix44 m = *rend.GetMatrix(rend.StoreMatrix());
    // The view rotation with unit columns, for the sparks' streak direction.
    float rn[9];
    // Dividing by the column's length removes any scale, so that streak length depends on speed
    // alone. A zero column stays zero instead of dividing by zero.
    for (int col = 0; col < 3; ++col) {
        const float len = std::sqrt(m.m[col] * m.m[col] + m.m[4 + col] * m.m[4 + col] + m.m[8 + col] * m.m[8 + col]);
        const float inv = len > 0.0f ? 1.0f / len : 0.0f;
        for (int row = 0; row < 3; ++row) rn[3 * row + col] = m.m[4 * row + col] * inv;
    }

    const int kind = params.kind;
    const int drawKind = kDrawKind[kind];
    const int materials = rend.MaterialCount();
    bool queued = false;
    GVector previous{0.0f, 0.0f, 0.0f};
    for (const GParticle* p = firstParticle; p; p = p->next) {
        __builtin_prefetch(p->next);
        if (perParticle) {
            bool inside = true;
            // The particle counts as a sphere and passes until it lies wholly behind a plane: with
            // distance 5 and size 2, a centre at 3 still passes. Only the first five planes are
            // tested here.
            for (int i = 0; i < 5 && inside; ++i)
                inside = Dot(view->planeNormals[i], p->position) >= view->planeDistances[i] - p->size;
            if (!inside) continue;
        }
        // Skipped particles leave previous untouched, so the gap test below measures from the last
        // one queued.
        const int material = p->params ? p->params->material : -1;
        if (material < 0 || material >= materials) continue;   // the sprite is not bound
        const GVector v = Apply44(m, p->position);
        GVector end = v;
        float a = 0.0f, b = 1.0f;
        if (kind == kEmitStone || kind == kEmitBubble) {
            a = p->angle;
            b = p->spin;
        } else if (kind == kEmitSpark) {
            const GVector back{-p->velocity.x, -p->velocity.y, -p->velocity.z};
            // The streak trails against the velocity for 0.02 of it: a speed of 50 gives a length
            // of 1.
            end = {v.x + 0.02f * (rn[0] * back.x + rn[1] * back.y + rn[2] * back.z),
                   v.y + 0.02f * (rn[3] * back.x + rn[4] * back.y + rn[5] * back.z),
                   v.z + 0.02f * (rn[6] * back.x + rn[7] * back.y + rn[8] * back.z)};
        }
        // Smoke puffs farther apart than about 0.447 of their size get one more between them, so
        // that a trail has no gaps.
        if (kind == kEmitSmoke && queued) {
            const GVector d{v.x - previous.x, v.y - previous.y, v.z - previous.z};
            // Comparing squares saves a root. At size 1, a gap of 0.5 gives 0.25 and gets a
            // filler, while 0.4 gives 0.16 and does not. However wide the gap, only one puff is
            // added.
            if (d.LengthSq() > 0.2f * p->size * p->size) {
                const GVector mid{(v.x + previous.x) * 0.5f, (v.y + previous.y) * 0.5f, (v.z + previous.z) * 0.5f};
                rend.QueueParticle(material, p->colour, drawKind, p->size, mid, mid, 0.0f, 1.0f);
            }
        }
        rend.QueueParticle(material, p->colour, drawKind, p->size, v, end, a, b);
        previous = v;
        queued = true;
    }
}

void GEmitter::DrawHelper(GView* view, GNode* node)
{
    GObject::DrawHelper(view, node);
    // Set before the renderer check, so the owner is known to Update even when nothing is drawn.
    owner = node;
    GRend* rend = app ? app->rend : nullptr;
    if (!rend) return;
    gizmo::Begin(*rend);
    rend->SetColour(gizmo::kGreen);
    const float w = params.halfWidth, l = params.halfLength;
    rend->Begin(kPrimLineLoop, 4);
    rend->Vertex3f(-w, -l, 0.0f);
    rend->Vertex3f(w, -l, 0.0f);
    rend->Vertex3f(w, l, 0.0f);
    rend->Vertex3f(-w, l, 0.0f);
    rend->End();
    // The start velocity as an arrow with a head of four lines.
    const GVector v = params.baseVelocity;
    // The head is a quarter of the arrow's length: velocity (0, 0, 4) puts the tip at z = 4 and
    // the head's ends at (±1, ±1, 3).
    const float head = std::sqrt(v.LengthSq()) * 0.25f;
    // Ten vertices make five lines, the shaft and four for the head.
    rend->Begin(kPrimLines, 10);
    rend->Vertex({0.0f, 0.0f, 0.0f});
    rend->Vertex(v);
    const float signs[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};
    for (const auto& s : signs) {
        rend->Vertex(v);
        rend->Vertex({0.75f * v.x + s[0] * head, 0.75f * v.y + s[1] * head, 0.75f * v.z});
    }
    rend->End();
    gizmo::End(*rend);
    rend->SetColour(gizmo::kWhite);
    // This box is in world space, unlike the outline and arrow, which use the emitter's own
    // coordinates.
    gizmo::BoxEdges(*rend, particleBox.minimum, particleBox.maximum);
}
