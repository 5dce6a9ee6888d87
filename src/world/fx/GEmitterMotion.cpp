// How emitters decide how many particles to make, where they start, and how each kind moves,
// bounces, fades and expires.
#include <algorithm>

#include "world/GSegment.h"
#include "world/GView.h"
#include "world/GWorld.h"
#include "world/GWorldContext.h"
#include "world/fx/GEmitter.h"
#include "world/fx/GParticlePool.h"

namespace {

using P = GParticleParams;

// R holds three rows of three reals, one axis to a row, so row must be 0, 1 or 2.
GVector Axis(const Matrix34& m, int row) { return {m.R.m[3 * row], m.R.m[3 * row + 1], m.R.m[3 * row + 2]}; }

// a X + b Y + c Z of the emitter's unit axes.
GVector Local(const Matrix34& rotation, float a, float b, float c)
{
    // The unit axes keep a scaled node from changing start speeds. StartPosition goes through the
    // full world matrix instead, so there the scale does stretch the emission area.
    const GVector x = Axis(rotation, 0), y = Axis(rotation, 1), z = Axis(rotation, 2);
    return {a * x.x + b * y.x + c * z.x, a * x.y + b * y.y + c * z.y, a * x.z + b * y.z + c * z.z};
}

} // namespace

// One step of a linear congruential generator; the unsigned product wraps at 32 bits by design.
// Bits 20 to 27 are taken because the low bits of such a generator repeat after short cycles. The
// result is 0 to 255.
int GEmitter::NextByte()
{
    seed = seed * 214013u + 2531011u;
    return static_cast<int>((seed >> 20) & 255);
}

// The mask 510 drops the lowest bit, leaving the even numbers 0 to 510, which map to 256 even
// steps from -1 to 1. Exactly 0 cannot occur: 254 gives about -0.004 and 256 about 0.004.
float GEmitter::NextSigned()
{
    seed = seed * 214013u + 2531011u;
    return static_cast<float>((seed >> 20) & 510) * (1.0f / 255.0f) - 1.0f;
}

void GEmitter::UpdateRate()
{
    if (!app || app->fx.networkClient) return;   // a client keeps the rate it had
    if (params.kind == kEmitSpark)
        rate = params.intensity * 500.0f;
    else
        rate = particleParams ? (*particleParams)[P::INTENSITY] * params.intensity : 0.0f;
    // Written as a negation so that NaN leaves here too. NewParticleCount makes no particles from
    // a NaN or negative rate.
    if (!(rate > 0.0f)) return;

    // The nearest camera decides: full rate within 50 m, fading with the squared distance to
    // nothing at 100 m.
    const GWorld* w = app->world;
    const int views = w ? w->ViewCount() : 0;
    // Without a camera d2 would stay 0 below and count as the nearest possible distance, giving
    // the full rate.
    if (views == 0) {
        rate = 0.0f;
        return;
    }
    float d2 = 0.0f;
    for (int i = 0; i < views; ++i) {
        const GVector c = w->View(i)->GetPosition();
        const GVector d{c.x - world.t.x, c.y - world.t.y, c.z - world.t.z};
        d2 = i == 0 ? d.LengthSq() : std::min(d2, d.LengthSq());
    }
    // Squared distances avoid the root. At 75 m d2 is 5625, so the rate is multiplied by 1 - 3125
    // / 7500, about 0.58.
    if (d2 > 10000.0f)
        rate = 0.0f;
    else if (d2 > 2500.0f)
        rate *= 1.0f - (d2 - 2500.0f) * (1.0f / 7500.0f);
}

// The fraction left over becomes the chance of one more particle, so slow rates still come out
// right on average. With 0.02 s at 120 per second x is 2.4: n is 2, and 0.4 * 256 = 102.4 exceeds
// 103 of the 256 possible bytes, giving a third particle about 40% of the time.
int GEmitter::NewParticleCount(float elapsed, int cap)
{
    const float x = elapsed * rate;
    // Counts this large are capped anyway; the bounds keep the conversion defined (a damaged
    // record can give any rate, NaN included).
    int n = 0;
    if (x >= static_cast<float>(cap))
        n = cap;
    else if (x > 0.0f)
        n = static_cast<int>(x);
    // Drawn even when x is 0, so each call advances the generator by exactly one step.
    const int r = NextByte();
    if ((x - static_cast<float>(n)) * 256.0f > static_cast<float>(r)) ++n;
    // At the cap the leftover fraction may have added one more, which is taken off again here.
    return std::clamp(n, 0, cap);
}

// Cuts the step into n equal slots and picks a random moment in slot i, so births are irregular
// but never bunch up in one part of the step. For n = 4, i = 1 lies between 0.25 and 0.5. n must
// be above 0; the callers ask only inside their loop over n.
float GEmitter::TimeFraction(int i, int n)
{
    const float step = 1.0f / static_cast<float>(n);
    return static_cast<float>(i) * step + NextFraction() * step;
}

// Draws pairs from the square until one falls in the ring. The ring covers about 63% of the
// square, so it takes about 1.6 tries on average.
void GEmitter::RingOffset(float& u, float& v)
{
    float q;
    do {
        u = NextSigned();
        v = NextSigned();
        q = u * u + v * v;
    } while (q < 0.2f || q > 1.0f);
}

// The random byte is drawn only in contact, so the contact state also changes the numbers every
// later draw yields.
void GEmitter::KickOffGround(GVector& velocity, float upTo)
{
    if (!contact.inContact) return;
    const float up = static_cast<float>(NextByte()) * upTo * (1.0f / 255.0f);
    velocity = {velocity.x + up * contact.normal.x, velocity.y + up * contact.normal.y,
                velocity.z + up * contact.normal.z};
}

// The record is in the emitter's list as soon as this returns, but pool records are not cleared:
// position, velocity, size and colour still hold old contents and the caller must set them all.
GParticle* GEmitter::NewParticle(const GParticleParams* block)
{
    GParticlePool* pool = app ? app->fx.pool : nullptr;
    if (!pool) return nullptr;
    GParticle* p = pool->Get(pool->Alloc());
    if (!p) return nullptr;
    p->next = firstParticle;
    firstParticle = p;
    p->params = block;
    p->time = 0.0f;
    p->angle = 0.0f;
    p->spin = 0.0f;
    p->resting = 0;
    return p;
}

// Places the offset under both transforms and blends the two, with t = 1 at the previous one. If
// the emitter went from x = 0 to x = 10, t = 0.25 starts the particle at x = 7.5.
GVector GEmitter::StartPosition(float u, float v, float t) const
{
    const GVector o{u * params.halfWidth, v * params.halfLength, 0.0f};
    const GVector a = TransformPoint(previousWorld, o);
    const GVector b = TransformPoint(world, o);
    return {t * a.x + (1.0f - t) * b.x, t * a.y + (1.0f - t) * b.y, t * a.z + (1.0f - t) * b.z};
}

// The same (u, v) sets both the place in the emission area and the sideways velocity, so smoke
// born off centre drifts outwards. block must not be null, and lastTime must still hold the
// previous update's time.
void GEmitter::EmitSmoke(float now, const GParticleParams* block)
{
    const float elapsed = std::max(now - lastTime, 0.0f);
    const int n = NewParticleCount(elapsed, kMaxNewSmoke);
    const P& b = *block;
    for (int i = 0; i < n; ++i) {
        const float t = TimeFraction(i, n);
        float u = NextSigned(), v = NextSigned();
        // Points outside the unit circle are drawn again, not pulled in, which keeps the density
        // even.
        if (params.round)
            while (u * u + v * v > 1.0f) {
                u = NextSigned();
                v = NextSigned();
            }
        const float k = NextFraction() * params.spread * b[P::SIZE_CHANGE];
        const GVector& base = params.baseVelocity;
        GVector velocity = Local(rotation, base.x + k * u, base.y + k * v, base.z);
        velocity.z = 0.0f;   // MASS alone lifts or sinks smoke

        GParticle* p = NewParticle(block);
        if (!p) return;
        p->velocity = velocity;
        p->position = StartPosition(u, v, t);
        p->size = params.startSize;
        // One c serves all three channels, so mix lies on the line between colours A and B. The
        // running average outlives the loop and makes successive particles differ gently: from 0
        // towards a steady 1 it goes 0.4, 0.64, 0.784.
        const float c = NextFraction();
        for (int ch = 0; ch < 3; ++ch) {
            const float mix = c * b.values[P::COLOR_A_R + ch] + (1.0f - c) * b.values[P::COLOR_B_R + ch];
            smoothColour[ch] = 0.6f * smoothColour[ch] + 0.4f * mix;
        }
        smoothColour[3] *= smoothColour[3];
        p->colour[0] = smoothColour[0];
        p->colour[1] = smoothColour[1];
        p->colour[2] = smoothColour[2];
        p->colour[3] = smoothColour[3] * b[P::OPAC];
        // As if born at its own moment within the step; one faded out there goes next update.
        StepSmoke(t * elapsed, now, *p);
    }
}

void GEmitter::EmitStones(float now, const GParticleParams* block)
{
    const float elapsed = std::max(now - lastTime, 0.0f);
    const int n = NewParticleCount(elapsed, kMaxNewStones);
    const P& b = *block;
    for (int i = 0; i < n; ++i) {
        const float t = TimeFraction(i, n);
        float u, v;
        RingOffset(u, v);
        const float k = NextFraction() * params.spread;
        const GVector& base = params.baseVelocity;
        const GVector dir = Local(rotation, base.x + k * u, base.y + k * v, base.z);

        GParticle* p = NewParticle(block);
        if (!p) return;
        p->position = StartPosition(u, v, t);
        // A speed factor between 2.7 and 3.3.
        const float f = (NextFraction() * 0.2f + 0.9f) * 3.0f;
        p->velocity = {f * dir.x, f * dir.y, f * dir.z};
        // Added after the scaling, so the push keeps its limit of 5 m/s.
        KickOffGround(p->velocity, 5.0f);
        p->size = b[P::SIZE];
        const float c = NextFraction();
        for (int ch = 0; ch < 3; ++ch)
            p->colour[ch] = c * b.values[P::COLOR_A_R + ch] + (1.0f - c) * b.values[P::COLOR_B_R + ch];
        p->colour[3] = 1.0f;
        // Must be set before StepStone, which takes the age from it.
        p->time = now;
        p->angle = NextFraction();
        p->spin = static_cast<float>(2 * NextByte()) * (1.0f / 255.0f) - 1.0f;
        p->resting = 0;
        // The first partial step includes the collision query, so a stone can bounce or come to
        // rest in the update that makes it.
        StepStone(t * elapsed, now, *p);
    }
}

void GEmitter::EmitSparks(float now, const GParticleParams* block)
{
    const float elapsed = std::max(now - lastTime, 0.0f);
    const int n = NewParticleCount(elapsed, kMaxNewSparks);
    const float g = app->GravityZ();
    for (int i = 0; i < n; ++i) {
        const float t = TimeFraction(i, n);
        float u, v;
        RingOffset(u, v);
        const float k = NextFraction() * params.spread;
        // No base velocity and no z part: sparks leave in the emitter's own xy plane.
        const GVector dir = Local(rotation, k * u, k * v, 0.0f);

        GParticle* p = NewParticle(block);
        if (!p) return;
        p->position = StartPosition(u, v, t);
        const float f = (NextFraction() * 0.2f + 0.9f) * 40.0f;
        p->velocity = {f * dir.x, f * dir.y, f * dir.z};
        KickOffGround(p->velocity, 10.0f);
        p->size = 0.015f;
        p->colour[0] = p->colour[1] = p->colour[2] = p->colour[3] = 1.0f;
        // A spark lives 25 ms past its update. At 60 updates per second it is moved once, at 16.7
        // ms, and expires at 33 ms; at 30 per second the next update already removes it.
        p->time = now + 0.025f;
        const float dt = t * elapsed;
        p->position = {p->position.x + dt * p->velocity.x, p->position.y + dt * p->velocity.y,
                       p->position.z + dt * p->velocity.z};
        p->velocity.z += dt * g;
    }
}

// Has to run before the emission of the same update, because new particles have already been
// advanced by their share of the step and would move twice. Both read lastTime, so it may change
// only after them.
void GEmitter::MoveParticles(float now)
{
    const float dt = now - lastTime;
    // With the clock standing still nothing moves, fades or expires.
    if (!(dt > 0.0f)) return;
    GParticlePool* pool = app ? app->fx.pool : nullptr;
    const int kind = params.kind;
    // link points at whichever pointer leads to the current particle, so removing the first needs
    // no special case.
    GParticle** link = &firstParticle;
    while (GParticle* p = *link) {
        // The list wanders through the pool: the next record is fetched while this one moves
        // (a stone's collision query takes long enough to hide the wait).
        __builtin_prefetch(p->next);
        int alive = 0;
        switch (kind) {
        case kEmitSmoke:
        case kEmitFire:
        case kEmitBubble: alive = StepSmoke(dt, now, *p); break;
        case kEmitStone: alive = StepStone(dt, now, *p); break;
        case kEmitSpark: alive = StepSpark(dt, now, *p); break;
        default: break;
        }
        if (alive) {
            link = &p->next;
        } else {
            *link = p->next;
            // Free overwrites next, so the particle must be unhooked first.
            if (pool) pool->Free(p);
        }
    }
}

int GEmitter::StepSmoke(float dt, float now, GParticle& p)
{
    const P& b = *p.params;
    p.colour[3] -= dt * b[P::OPAC_CHANGE];
    if (p.colour[3] < 0.05f) return 0;
    p.size += dt * b[P::SIZE_CHANGE];
    p.position = {p.position.x + dt * p.velocity.x, p.position.y + dt * p.velocity.y, p.position.z + dt * p.velocity.z};
    // Drag grows with the square of the speed; drag enough to reverse a particle stops it.
    const float q = 1.0f - p.velocity.LengthSq() * b[P::INERTIA] * dt;
    // At 2 m/s with INERTIA 0.5 and dt 0.1, q is 0.8 and 1.6 m/s remain; at 10 m/s q is -4 and the
    // particle stops.
    if (q < 0.0f)
        p.velocity = {0.0f, 0.0f, 0.0f};
    else
        p.velocity = {q * p.velocity.x, q * p.velocity.y, q * p.velocity.z};
    p.velocity.z -= dt * b[P::MASS] * 10.0f;
    return 1;
}

int GEmitter::StepStone(float dt, float now, GParticle& p)
{
    const P& b = *p.params;
    const float age = now - p.time;
    if (age < b[P::TIME]) {
        p.colour[3] = 1.0f;
    } else {
        // With TIME 10 and TIME2 0.5 a stone aged 10.2 s has alpha 0.3 / 0.5 = 0.6.
        const float end = b[P::TIME] + b[P::TIME2];
        if (age > end) return 0;
        p.colour[3] = b[P::TIME2] > 0.0f ? (end - age) / b[P::TIME2] : 0.0f;
    }
    // Tested after the fade, so stones at rest still age and expire.
    if (p.resting) return 1;

    const GVector old = p.position;
    p.position = {old.x + dt * p.velocity.x, old.y + dt * p.velocity.y, old.z + dt * p.velocity.z};
    p.velocity.z += dt * app->GravityZ();
    if (!app->fx.collideQuery) return 1;

    GCollisionQuery query;
    query.kind = 0;
    query.segment.Set(old, p.position);
    query.segment.skip = nullptr;
    query.hit = 0;
    // The hit is a fraction of the segment, kept as numerator and denominator; this start value
    // lies far beyond the segment's end.
    query.bestNumerator = 1e11f;
    query.bestDenominator = 1.0f;
    app->fx.collideQuery(query);
    if (!query.hit || query.bestDenominator == 0.0f) return 1;

    // The crossing point, f measured from the segment's start.
    const float f = std::clamp(query.bestNumerator / query.bestDenominator, 0.0f, 1.0f);
    const GVector hit{(1.0f - f) * old.x + f * p.position.x, (1.0f - f) * old.y + f * p.position.y,
                      (1.0f - f) * old.z + f * p.position.z};
    const GVector& n = query.normal;
    const float l = p.velocity.LengthSq();
    const float s = 0.3f * l;
    // The limit is on 0.3 times the squared speed, so stones slower than about 2.6 m/s stay down.
    // It also ensures that l is not 0 in the divisions below.
    if (s <= 2.0f) {
        // Too slow to bounce: the stone lies where it met the ground, not below it.
        p.position = hit;
        p.spin = 0.0f;
        p.resting = 1;
        return 1;
    }
    // The velocity mirrored about the hit plane, scaled so that the new speed is 0.3 of the old.
    const GVector w{-p.velocity.x / l, -p.velocity.y / l, -p.velocity.z / l};
    const float nw = n.x * w.x + n.y * w.y + n.z * w.z;
    // For velocity (3, 0, -4) and normal (0, 0, 1), l is 25, mirrored is (0.12, 0, 0.16) and the
    // new velocity is (0.9, 0, 1.2): 1.5 m/s after 5.
    const GVector mirrored{2.0f * n.x * nw - w.x, 2.0f * n.y * nw - w.y, 2.0f * n.z * nw - w.z};
    // How far the step's end lies behind the plane. A positive depth moves the stone off the hit
    // point along the bounce, to the outer side.
    const float depth = query.planeDistance - (n.x * p.position.x + n.y * p.position.y + n.z * p.position.z);
    p.position = {hit.x + depth * mirrored.x, hit.y + depth * mirrored.y, hit.z + depth * mirrored.z};
    p.velocity = {s * mirrored.x, s * mirrored.y, s * mirrored.z};
    p.spin *= 0.25f;
    return 1;
}

// Only the clock ends a spark; there is no collision query.
int GEmitter::StepSpark(float dt, float now, GParticle& p)
{
    if (now > p.time) return 0;
    p.position = {p.position.x + dt * p.velocity.x, p.position.y + dt * p.velocity.y, p.position.z + dt * p.velocity.z};
    p.velocity.z += dt * app->GravityZ();
    return 1;
}
