// Particle pool, emitters, emission and motion: a fixed seed and a stepped simulation clock, so
// every run repeats.
#include <cmath>
#include <cstring>

#include "ParticleFixture.h"
#include "core/GStream.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KEmitterWriter.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "support/TestSupport.h"
#include "world/CControl.h"
#include "world/GChunkFactory.h"
#include "world/GChunkStream.h"
#include "world/GOccluderVolume.h"
#include "world/mesh/GMesh.h"

using P = GParticleParams;

namespace {

float Length(const GVector& v) { return std::sqrt(v.LengthSq()); }

} // namespace

// ---- the pool ----

TEST(ParticlePool, FreedRecordsComeBackLastFirstAndBlocksGrowByOne)
{
    GParticlePool pool;
    // The two records are freed in the order a, b, and the free list works as a stack, so the next
    // Alloc returns b's index 1 and the one after it a's index 0.
    const int a = pool.Alloc(), b = pool.Alloc();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(pool.BlockCount(), 1);
    pool.Free(pool.Get(a));
    pool.Free(pool.Get(b));
    EXPECT_EQ(pool.FreeCount(), 2);
    EXPECT_EQ(pool.Alloc(), b);
    EXPECT_EQ(pool.Alloc(), a);
    EXPECT_EQ(pool.FreeCount(), 0);

    // The 1025th record opens a second block; a record of that block keeps its index.
    for (int i = 2; i <= GParticlePool::kBlockSize; ++i) pool.Alloc();
    // The loop makes 1023 allocations on top of the two records already held, so 1025 are in use.
    // Index 1024, one past the end of the first block, is the record that forces the second block.
    EXPECT_EQ(pool.BlockCount(), 2);
    EXPECT_EQ(pool.Capacity(), 2 * GParticlePool::kBlockSize);
    GParticle* late = pool.Get(GParticlePool::kBlockSize);
    ASSERT_NE(late, nullptr);
    // Freeing a record of the second block and getting 1024 back shows that Free works out the
    // index across blocks, not just within one. Get then answers null for an index equal to Used()
    // and for a negative one, so callers can test the pointer instead of the range.
    pool.Free(late);
    EXPECT_EQ(pool.Alloc(), GParticlePool::kBlockSize);
    EXPECT_EQ(pool.Get(pool.Used()), nullptr);
    EXPECT_EQ(pool.Get(-1), nullptr);
}

// ---- the emitter base ----

using EmitterBase = ParticleFixture;

TEST_F(EmitterBase, PlacedTwiceIsListedOnceAtTheHeadAndDestructionUnlinksAndReturnsParticles)
{
    auto a = Emitter(kEmitSmoke), b = Emitter(kEmitSmoke);
    a->Place();
    b->Place();
    // At this point a is the tail, behind b. Place has to unlink it before putting it at the head;
    // otherwise a would point to b and b still to a, and a walk of the list would not end.
    a->Place();
    EXPECT_EQ(app.liveEmitters, a.get());
    EXPECT_EQ(a->nextLive, b.get());
    EXPECT_EQ(b->nextLive, nullptr);

    // These two records belong to a. Its destructor has to hand both back to the pool, which is
    // why the free count is 2 after the reset.
    AddParticle(*a, &a->block, {0, 0, 1});
    AddParticle(*a, &a->block, {0, 0, 2});
    a.reset();
    EXPECT_EQ(app.liveEmitters, b.get());
    EXPECT_EQ(pool.FreeCount(), 2);
}

TEST_F(EmitterBase, ALongPauseSimulatesAQuarterSecond)
{
    auto e = Emitter(kEmitSmoke);
    // With the flags cleared the emitter adds no particles of its own, so the one placed by hand
    // is the only one that Update moves.
    e->params.flags = 0;
    GParticle* p = AddParticle(*e, &e->block, {0, 0, 1}, {1, 0, 0});
    // The fade is per second, so a quarter second takes just 0.005 off the alpha. The particle
    // therefore outlives the update and p can still be read after it.
    e->block[P::OPAC_CHANGE] = 0.02f;
    e->block[P::SIZE_CHANGE] = 0.0f;
    now = 5.0f;
    e->Update();
    // At 1 unit per second the particle moves 0.25, although the clock jumped much further.
    // lastTime still takes the full 5.0, so the time cut off is dropped and not made up in later
    // updates.
    EXPECT_FLOAT_EQ(p->position.x, 0.25f);
    EXPECT_FLOAT_EQ(e->lastTime, 5.0f);
}

TEST_F(EmitterBase, NoSparkStopsSparksAlone)
{
    switches[kSwitchNoSpark] = 1.0f;
    auto smoke = Emitter(kEmitSmoke, 40.0f), stones = Emitter(kEmitStone, 40.0f), sparks = Emitter(kEmitSpark);
    groundZ = -100.0f;
    // Each step of 0.05 s is below the quarter-second limit, so the whole half second is
    // simulated. With the ground at -100 the stones are still in the air at the end.
    for (int i = 0; i < 10; ++i) {
        now += 0.05f;
        for (GEmitter* e : {(GEmitter*)smoke.get(), (GEmitter*)stones.get(), (GEmitter*)sparks.get()}) e->Update();
    }
    EXPECT_GT(smoke->ParticleCount(), 0);
    EXPECT_GT(stones->ParticleCount(), 0);
    EXPECT_EQ(sparks->ParticleCount(), 0);

    // A spark emitter holding particles still draws none of them.
    AddParticle(*sparks, &sparks->block, {0, 10, 2});
    rend.queued.clear();
    sparks->DrawParticles(view);
    EXPECT_TRUE(rend.queued.empty());
    stones->DrawParticles(view);
    EXPECT_FALSE(rend.queued.empty());
}

TEST_F(EmitterBase, OwnerRadiusIsZeroWithoutParticlesAndReachesTheFarthestCornerWithThem)
{
    GNode owner(&app);
    // The radius starts at a value that is neither expected result, so the zero below can only
    // come from Update writing it.
    owner.radius = 7.0f;
    auto e = Emitter(kEmitSmoke);
    e->params.flags = 0;
    e->owner = &owner;
    now = 0.1f;
    e->Update();
    EXPECT_EQ(owner.radius, 0.0f);

    // Slow fading and no growth keep the particle alive at size 1, which makes the box around it
    // reach exactly 1 to each side. The radius is then the root of 42, about 6.48.
    e->block[P::OPAC_CHANGE] = 0.02f;
    e->block[P::SIZE_CHANGE] = 0.0f;
    AddParticle(*e, &e->block, {3, 4, 0}, {0, 0, 0}, 1.0f);
    now = 0.2f;
    e->Update();
    // The box is 2..4, 3..5, -1..1 around the particle; its farthest corner from the origin.
    EXPECT_NEAR(owner.radius, std::sqrt(16.0f + 25.0f + 1.0f), 1e-4f);
}

TEST_F(EmitterBase, SmokeFartherApartThanAFractionOfItsSizeGetsMidpoints)
{
    struct Case {
        int particles;
        float spacing;   // along x, size 1
        int queued;
    };
    // The limit lies between 0.40 and 0.46 of the size. Each gap wider than that adds one sprite:
    // three particles 1.0 apart have two gaps, so 3 + 2 = 5 are queued.
    const Case cases[] = {{1, 0.0f, 1}, {2, 0.40f, 2}, {2, 0.46f, 3}, {3, 1.0f, 5}};
    for (const Case& c : cases) {
        auto e = Emitter(kEmitSmoke);
        for (int i = 0; i < c.particles; ++i) AddParticle(*e, &e->block, {c.spacing * i, 10, 2});
        // Update is not run here, so the box that DrawParticles tests against the view has to be
        // filled in by hand, wide enough for the particles of every case.
        e->particleBox = {{-1, 9, 1}, {5, 11, 3}};
        rend.queued.clear();
        e->DrawParticles(view);
        ASSERT_EQ(static_cast<int>(rend.queued.size()), c.queued) << c.particles << " at " << c.spacing;
        // This is the case of two particles at 0.46. The extra sprite stands second in the queue,
        // at x = 0.23, so a midpoint is queued between its two neighbours and not after them.
        if (c.queued == 3) {
            EXPECT_NEAR(rend.queued[1].position.x, c.spacing * 0.5f, 1e-5f);
        }
    }
}

TEST_F(EmitterBase, DrawKindsAndTheirValuesByEmitterKind)
{
    struct Case {
        int kind, drawKind;
        bool angleSpin, streak;
    };
    const Case cases[] = {{kEmitSmoke, 2, false, false},
                          {kEmitStone, 3, true, false},
                          {kEmitSpark, 4, false, true},
                          {kEmitFire, 5, false, false},
                          {kEmitBubble, 6, true, false}};
    for (const Case& c : cases) {
        auto e = Emitter(c.kind);
        // Every kind gets the same speed, angle and spin, so a difference in what is queued comes
        // from the kind alone. For the spark, 0.02 times 50 is 1, which puts the end of the streak
        // at z = 2 - 1 = 1; the other kinds end where they start.
        GParticle* p = AddParticle(*e, &e->block, {0, 10, 2}, {0, 0, 50});
        p->angle = 0.25f;
        p->spin = -0.5f;
        e->particleBox = {{-1, 9, 1}, {1, 11, 3}};
        rend.queued.clear();
        e->DrawParticles(view);
        ASSERT_EQ(rend.queued.size(), 1u) << c.kind;
        const auto& q = rend.queued[0];
        EXPECT_EQ(q.kind, c.drawKind);
        EXPECT_EQ(q.a, c.angleSpin ? 0.25f : 0.0f);
        EXPECT_EQ(q.b, c.angleSpin ? -0.5f : 1.0f);
        // A spark streaks 0.02 of its speed back along its path.
        EXPECT_NEAR(q.end.z, c.streak ? 1.0f : 2.0f, 1e-5f);
    }
}

TEST_F(EmitterBase, BoxOutsideTheFrustumOrBehindAnOccluderDrawsNothing)
{
    auto e = Emitter(kEmitSmoke);
    AddParticle(*e, &e->block, {0, -40, 2});   // behind the camera
    e->particleBox = {{-1, -41, 1}, {1, -39, 3}};
    e->DrawParticles(view);
    EXPECT_TRUE(rend.queued.empty());

    // A wall across the view at y = 5 hides everything beyond it.
    GOccluderVolume wall;
    wall.planeCount = 1;
    // A single plane is enough for a volume here: what lies at y greater than 5 is hidden. The box
    // from y = 9 to 11 is wholly on that side, so the emitter is skipped before any particle is
    // looked at.
    wall.SetPlane(0, {0, 1, 0}, 5.0f);
    app.occluderVolumes = {&wall};
    app.activeOccluderCount = 1;
    auto hidden = Emitter(kEmitStone);
    AddParticle(*hidden, &hidden->block, {0, 10, 2});
    hidden->particleBox = {{-1, 9, 1}, {1, 11, 3}};
    hidden->DrawParticles(view);
    EXPECT_TRUE(rend.queued.empty());

    // Partly hidden: each particle is tested against the frustum, not against the wall.
    AddParticle(*hidden, &hidden->block, {0, 0, 2});
    AddParticle(*hidden, &hidden->block, {0, -40, 2});
    // The box now runs from y = -41 to 11 and crosses the plane at 5, so it is not wholly hidden.
    // The particles at y = 10 and y = 0 are drawn, the first even though it is beyond the wall,
    // and the one behind the camera is dropped: two in all.
    hidden->particleBox = {{-1, -41, 1}, {1, 11, 3}};
    hidden->DrawParticles(view);
    EXPECT_EQ(rend.queued.size(), 2u);
}

TEST_F(EmitterBase, ReadsItsRecordAndCopiesReleaseOwnParticles)
{
    kdata::KEmitterDesc desc;
    desc.kind = kEmitSpark;
    desc.halfWidth = 2.5f;
    desc.baseVelocity = {1, 2, 3};
    GChunkStream stream(kdata::EmitterPayload(desc));
    GEmitter e(&app);
    ASSERT_EQ(e.Load(stream), 1);
    EXPECT_EQ(e.params.kind, kEmitSpark);
    EXPECT_EQ(e.params.halfWidth, 2.5f);
    EXPECT_EQ(e.params.baseVelocity.z, 3.0f);

    AddParticle(e, nullptr, {0, 0, 0});
    // A clone takes the parameters but starts with an empty particle list. Sharing the list would
    // give each pool record two owners, and both would free it.
    std::unique_ptr<GObject> copy(e.Clone());
    auto& c = static_cast<GEmitter&>(*copy);
    EXPECT_EQ(c.params.halfWidth, 2.5f);
    EXPECT_EQ(c.seed, 777u);
    EXPECT_EQ(c.firstParticle, nullptr);
    c.CopyFrom(e);
    // Copying into an emitter that holds particles returns them to the pool first. That is e's
    // single record here, hence the free count of 1.
    e.CopyFrom(c);
    EXPECT_EQ(e.firstParticle, nullptr);
    EXPECT_EQ(pool.FreeCount(), 1);

    GChunkStream shortStream(std::vector<uint8_t>(40, 0));
    EXPECT_EQ(e.Load(shortStream), 0);
}

// ---- emission ----

using Emission = ParticleFixture;

TEST_F(Emission, FractionalCountsRoundRandomlyToTheRightAverage)
{
    auto e = Emitter(kEmitSmoke);
    e->block[P::OPAC_CHANGE] = 0.02f;
    int total = 0, low = 0, high = 0;
    const int updates = 2000;
    for (int i = 0; i < updates; ++i) {
        // EmitSmoke is called directly, without Update, so the rate and the start of the step are
        // set by hand. A rate of 2.5 over exactly one second asks for 2.5 particles, which has to
        // come out as 2 or 3.
        e->rate = 2.5f;
        e->lastTime = now;
        now += 1.0f;
        e->EmitSmoke(now, &e->block);
        const int n = e->ParticleCount();
        ASSERT_TRUE(n == 2 || n == 3) << n;
        (n == 2 ? low : high) += 1;
        total += n;
        // Emptying the emitter each time makes the next count that of a single update.
        e->ReleaseParticles();
    }
    // One count strays from 2.5 by 0.5, so the average of 2000 has a standard deviation of about
    // 0.011. The tolerance of 0.05 is more than four times that, wide enough for a fair rounding
    // and too narrow for one that favours a side.
    EXPECT_NEAR(static_cast<double>(total) / updates, 2.5, 0.05);
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}

TEST_F(Emission, CountsAreCappedByKind)
{
    struct Case {
        int kind, cap;
    };
    for (const Case& c : {Case{kEmitSmoke, 25}, Case{kEmitStone, 5}, Case{kEmitSpark, 50}}) {
        auto e = Emitter(c.kind);
        // A rate of a million over a quarter second asks for 250000 particles, far above every
        // limit, so the count that comes out is the limit itself.
        e->rate = 1e6f;
        e->lastTime = 0.0f;
        groundZ = -1000.0f;
        if (c.kind == kEmitSmoke) e->EmitSmoke(0.25f, &e->block);
        if (c.kind == kEmitStone) e->EmitStones(0.25f, &e->block);
        if (c.kind == kEmitSpark) e->EmitSparks(0.25f, &e->block);
        EXPECT_EQ(e->ParticleCount(), c.cap) << c.kind;
    }
}

TEST_F(Emission, RateFadesWithTheNearestCameraBetween50And100Metres)
{
    struct Case {
        float distance;
        float factor;
    };
    // The fade is linear in the squared distance, not in the distance: (10000 - d * d) / 7500,
    // held between 0 and 1. At 75 m that is 4375 / 7500 = 7/12, and the halfway point is at the
    // root of 6250, about 79 m.
    const Case cases[] = {{40.0f, 1.0f}, {75.0f, 7.0f / 12.0f}, {std::sqrt(6250.0f), 0.5f}, {120.0f, 0.0f}};
    for (const Case& c : cases) {
        auto e = Emitter(kEmitSmoke, 12.0f);
        e->particleParams = &e->block;
        LookAlongY(0.0f, -c.distance, 0.0f);
        e->UpdateRate();
        EXPECT_NEAR(e->rate, 12.0f * c.factor, 1e-3f) << c.distance;
    }
    // A second camera nearer by decides.
    GView* near = world.AddView(nullptr);
    near->SetPosition(0.0f, 10.0f, 0.0f);
    auto e = Emitter(kEmitSpark);
    e->params.intensity = 0.5f;
    e->UpdateRate();
    EXPECT_FLOAT_EQ(e->rate, 250.0f);
}

TEST_F(Emission, ANetworkClientKeepsItsRateAndNewEmittersThereEmitNothing)
{
    app.fx.networkClient = 1;
    auto kept = Emitter(kEmitSmoke, 50.0f);
    // The rate of 3 differs from what the intensity of 50 would give, so finding it unchanged
    // shows that UpdateRate left it alone. An emitter made on a client has had no rate worked out
    // for it, and so emits nothing.
    kept->rate = 3.0f;
    kept->particleParams = &kept->block;
    kept->UpdateRate();
    EXPECT_EQ(kept->rate, 3.0f);

    auto fresh = Emitter(kEmitSmoke, 50.0f);
    Run(*fresh, 1.0f);
    EXPECT_EQ(fresh->ParticleCount(), 0);
}

TEST_F(Emission, LifetimesOfSmokeAndSparks)
{
    // OPAC 0.5 and OPAC_CHANGE 1: from alpha 0.5 to below 0.05 takes 0.45 s.
    auto smoke = Emitter(kEmitSmoke);
    smoke->params.flags = 0;
    AddParticle(*smoke, &smoke->block, {0, 0, 1}, {0, 0, 0}, 0.25f, 0.5f);
    // The second argument of Run is the clock time to run to, not a duration. The two calls stop
    // at 0.44 and 0.47, either side of the 0.45 s at which the smoke is due to go.
    Run(*smoke, 0.44f, 0.01f);
    EXPECT_EQ(smoke->ParticleCount(), 1);
    Run(*smoke, 0.47f, 0.01f);
    EXPECT_EQ(smoke->ParticleCount(), 0);

    // A spark lives 0.025 s after its birth; a larger step draws it once, then it goes.
    now = 10.0f;
    auto sparks = Emitter(kEmitSpark);
    sparks->lastTime = now;
    sparks->rate = 1000.0f;
    // 1000 per second over 0.01 s gives 10 sparks. Their time field holds the moment they end, not
    // an age: birth at 10.01 plus 0.025 is 10.035.
    sparks->EmitSparks(now + 0.01f, &sparks->block);
    // Cleared only after the sparks are out, so that the updates below age these ten and add no
    // more.
    sparks->params.flags = 0;
    ASSERT_EQ(sparks->ParticleCount(), 10);
    for (const GParticle* p = sparks->firstParticle; p; p = p->next) EXPECT_FLOAT_EQ(p->time, 10.035f);
    now += 0.01f;
    sparks->lastTime = now;
    now += 0.02f;
    sparks->Update();
    // The clock stands at 10.03, just short of 10.035, so all ten are still there. The next step
    // takes it to 10.13 and they go.
    EXPECT_EQ(sparks->ParticleCount(), 10);
    now += 0.1f;
    sparks->Update();
    EXPECT_EQ(sparks->ParticleCount(), 0);
}

TEST_F(Emission, DragThatWouldReverseAParticleStopsItDead)
{
    auto e = Emitter(kEmitSmoke);
    // The velocity is scaled by 1 - speed squared * INERTIA * step. For the fast particle that is
    // 1 - 100 * 10 * 0.1 = -99, which would throw it backwards, so it is held at 0. For the slow
    // one it is 1 - 0.25 = 0.75, leaving 0.375.
    e->block[P::INERTIA] = 10.0f;
    GParticle* fast = AddParticle(*e, &e->block, {0, 0, 0}, {10, 0, 0});
    GParticle* slow = AddParticle(*e, &e->block, {0, 0, 0}, {0.5f, 0, 0});
    EXPECT_EQ(e->StepSmoke(0.1f, 0.0f, *fast), 1);
    EXPECT_EQ(fast->velocity.x, 0.0f);
    EXPECT_EQ(e->StepSmoke(0.1f, 0.0f, *slow), 1);
    EXPECT_NEAR(slow->velocity.x, 0.5f * (1.0f - 0.25f * 10.0f * 0.1f), 1e-6f);
}

TEST_F(Emission, FireAndBubblesStartWithoutAngleOrSpin)
{
    for (int kind : {kEmitFire, kEmitBubble}) {
        auto e = Emitter(kind, 200.0f);
        // Records that held a stone's values before.
        for (int i = 0; i < 8; ++i) {
            // The pool hands out the record freed last, so emission starts with one that carries
            // this angle and spin. Emitting fire or a bubble has to write both fields and cannot
            // count on finding them zero.
            GParticle* p = pool.Get(pool.Alloc());
            p->angle = 0.7f;
            p->spin = -0.9f;
            pool.Free(p);
        }
        Run(*e, now + 0.1f);
        ASSERT_GT(e->ParticleCount(), 0);
        for (const GParticle* p = e->firstParticle; p; p = p->next) {
            EXPECT_EQ(p->angle, 0.0f);
            EXPECT_EQ(p->spin, 0.0f);
        }
    }
}

TEST_F(Emission, AFixedSeedRepeatsARun)
{
    auto a = Emitter(kEmitSmoke, 30.0f), b = Emitter(kEmitSmoke, 30.0f);
    b->block = a->block;
    Run(*a, 0.5f);
    // The second run has to start from the same clock time and with the same block as the first; a
    // difference in either would change the steps or the values drawn from the random sequence.
    now = 0.0f;
    Run(*b, 0.5f);
    ASSERT_EQ(a->ParticleCount(), b->ParticleCount());
    // The two lists are walked together and only p is tested for the end. The ASSERT on equal
    // counts above is what keeps q from running out first.
    for (const GParticle *p = a->firstParticle, *q = b->firstParticle; p; p = p->next, q = q->next) {
        EXPECT_EQ(p->position.x, q->position.x);
        EXPECT_EQ(p->colour[0], q->colour[0]);
    }
}

// ---- stones ----

using Stones = ParticleFixture;

TEST_F(Stones, SlowOnesRestOnTheGroundAndFastOnesBounceWithAThirdOfTheirSpeed)
{
    auto e = Emitter(kEmitStone);
    e->params.flags = 0;
    // Squared speed 4 after the step: at rest where it met the ground.
    GParticle* slow = AddParticle(*e, &e->block, {0, 0, 0.05f}, {0, 0, -2.0f + 9.81f * 0.1f});
    slow->spin = 0.8f;
    ASSERT_EQ(e->StepStone(0.1f, 0.0f, *slow), 1);
    EXPECT_EQ(slow->resting, 1);
    EXPECT_EQ(slow->spin, 0.0f);
    EXPECT_NEAR(slow->position.z, 0.0f, 1e-6f);
    const GVector rest = slow->position;
    // A stone at rest is left out of the motion: a further step adds no gravity and does not move
    // it.
    e->StepStone(0.1f, 0.0f, *slow);
    EXPECT_EQ(slow->position.z, rest.z);

    // The crossing lies in the first tenth of the step: the bounce starts there, above ground.
    GParticle* fast = AddParticle(*e, &e->block, {0, 0, 0.1f}, {3, 0, -10});
    fast->spin = 0.8f;
    ASSERT_EQ(e->StepStone(0.1f, 0.0f, *fast), 1);
    // Gravity is added before the bounce, so the speed at impact comes from (3, 0, -10.981), about
    // 11.38, and 0.3 of it is about 3.41. The squared speed of about 130 is well over the limit
    // for coming to rest, where the slow stone's 4 was under it.
    const float before = std::sqrt(9.0f + (10.0f + 0.981f) * (10.0f + 0.981f));
    EXPECT_EQ(fast->resting, 0);
    EXPECT_NEAR(Length(fast->velocity), 0.3f * before, 1e-4f);
    EXPECT_GT(fast->velocity.z, 0.0f);
    EXPECT_GT(fast->velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(fast->spin, 0.2f);
    EXPECT_GE(fast->position.z, 0.0f);
}

// ---- stones on the demo terrain ----

// The demo terrain placed as the level places it, collidable at the origin, with the stones
// asking the world's own collision query again.
struct TerrainStones : ParticleFixture {
    TerrainStones()
    {
        app.fx.collideQuery = worldQuery;
        const std::string path = (testsupport::FreshDir("terrain") / "terrain.bin").string();
        EXPECT_TRUE(kdata::WriteBytes(path, kdata::MeshPayload(kdata::DemoTerrainMesh())));
        auto* mesh = new GMesh(&app);
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        // The result is kept and not asserted, because ASSERT macros cannot be used in a
        // constructor. Each test on this fixture checks loaded first, since without the terrain
        // every ground query would miss.
        loaded = mesh->Load(stream);
        auto* node = new GNode(&app);
        node->SetObject(mesh);
        node->flags |= kNodeCollidable;
        node->UpdateWorldBox();
        world.AddRoot(node);
    }

    // Where a vertical line through (x, y) meets the terrain: its height there and the normal of
    // the triangle met.
    struct Surface {
        float z;
        GVector normal;
    };
    Surface Ground(float x, float y)
    {
        GCollisionQuery q;
        q.segment.Set({x, y, 400.0f}, {x, y, -100.0f});
        // The query keeps the nearest hit as a fraction of the segment, numerator over
        // denominator. Starting at a huge fraction lets the first real hit replace it. The segment
        // is 500 long, so a fraction of 0.8 means a height of 400 - 400 = 0.
        q.bestNumerator = 1e11f;
        q.bestDenominator = 1.0f;
        world.CollideQuery(q);
        EXPECT_EQ(q.hit, 1) << x << ", " << y;
        return {400.0f - 500.0f * q.bestNumerator / q.bestDenominator, q.normal};
    }

    int loaded = 0;
};

// Places on the flat floor, on the slopes and on a seam between two of the terrain's patches.
struct TerrainPlace {
    const char* name;
    float x, y;
    bool sloped;
};
// The order matters: the test with thrown stones takes the steep slope by its index, 2. New places
// belong at the end.
const TerrainPlace kTerrainPlaces[] = {
    {"floor", 10.0f, -20.0f, false},
    {"gentle slope", 200.0f, 40.0f, true},
    {"steep slope", -230.0f, -120.0f, true},
    {"patch seam", 180.0f, 97.5f, true},
};

TEST_F(TerrainStones, SlowOnesRestOnTheSurfaceAndFastOnesBounceWithAThirdOfTheirSpeedAndAQuarterOfTheirSpin)
{
    ASSERT_EQ(loaded, 1);
    auto e = Emitter(kEmitStone);
    e->params.flags = 0;
    for (const TerrainPlace& at : kTerrainPlaces) {
        SCOPED_TRACE(at.name);
        const Surface ground = Ground(at.x, at.y);
        // The surface the query finds is the one the terrain is built from: at a grid vertex
        // the two agree.
        const float vx = std::round(at.x / 15.0f) * 15.0f, vy = std::round(at.y / 15.0f) * 15.0f;
        EXPECT_NEAR(Ground(vx, vy).z, kdata::DemoValleyHeight(vx, vy), 1e-3f);
        EXPECT_EQ(ground.normal.z < 0.999f, at.sloped);

        // Squared speed 4.34 when it meets the ground: it stays where it met it, on the surface.
        GParticle* slow = AddParticle(*e, &e->block, {at.x, at.y, ground.z + 0.05f}, {0.5f, 0.3f, -2.0f + 0.981f});
        slow->spin = 0.8f;
        ASSERT_EQ(e->StepStone(0.1f, 0.0f, *slow), 1);
        EXPECT_EQ(slow->resting, 1);
        EXPECT_EQ(slow->spin, 0.0f);
        // The stone has moved sideways before it lands, so the ground is asked for again at the
        // point where it lies; on a slope the height at the starting place would be wrong.
        EXPECT_NEAR(slow->position.z, Ground(slow->position.x, slow->position.y).z, 1e-3f);
        const GVector rest = slow->position;
        e->StepStone(0.1f, 0.0f, *slow);
        EXPECT_EQ(slow->position.z, rest.z);

        // The triangle the fast stone's step crosses, as the world answers for that segment.
        const GVector from{at.x, at.y, ground.z + 0.1f}, v0{3.0f, 1.0f, -10.0f};
        // The step is slanted, so on a slope or at the seam it can meet another triangle than the
        // one straight below the start. The normal has to come from this segment and not from
        // Ground.
        GCollisionQuery crossing;
        crossing.segment.Set(from, {from.x + 0.1f * v0.x, from.y + 0.1f * v0.y, from.z + 0.1f * v0.z});
        crossing.bestNumerator = 1e11f;
        world.CollideQuery(crossing);
        ASSERT_EQ(crossing.hit, 1);
        const GVector& n = crossing.normal;
        GParticle* fast = AddParticle(*e, &e->block, from, v0);
        fast->spin = 0.8f;
        ASSERT_EQ(e->StepStone(0.1f, 0.0f, *fast), 1);
        // Mirrored about the triangle met and slowed to 0.3: the normal part turns round, the
        // part along the ground keeps its direction.
        const GVector before{v0.x, v0.y, v0.z - 0.981f};
        // The velocity is split along the normal. On the flat floor the normal part goes from
        // -10.981 to 3.294, while the part along the ground, 3 in x, becomes 0.9. Subtracting the
        // normal part leaves the part along the ground to compare.
        const float inBefore = before.x * n.x + before.y * n.y + before.z * n.z;
        const float inAfter = fast->velocity.x * n.x + fast->velocity.y * n.y + fast->velocity.z * n.z;
        EXPECT_EQ(fast->resting, 0);
        EXPECT_NEAR(Length(fast->velocity), 0.3f * Length(before), 1e-4f);
        EXPECT_NEAR(inAfter, -0.3f * inBefore, 1e-4f);
        EXPECT_NEAR(fast->velocity.x - inAfter * n.x, 0.3f * (before.x - inBefore * n.x), 1e-4f);
        EXPECT_FLOAT_EQ(fast->spin, 0.2f);
        EXPECT_GE(fast->position.z, Ground(fast->position.x, fast->position.y).z);
    }
}

TEST_F(TerrainStones, ThrownStonesNeverEndBelowTheSlopeRestOnItAndFadeOutAfterTheirTime)
{
    ASSERT_EQ(loaded, 1);
    const TerrainPlace& at = kTerrainPlaces[2];
    const float base = Ground(at.x, at.y).z;
    LookAlongY(at.x, at.y - 20.0f, base + 2.0f);
    auto e = Emitter(kEmitStone, 40.0f);
    // A stone lasts these two times together, 3.5 s. The 100 frames cover only 2 s, so none fades
    // out while the loop is checking, and the run of 3.6 s after emission stops outlasts the
    // youngest.
    e->block[P::TIME] = 3.0f;
    e->block[P::TIME2] = 0.5f;
    e->params.spread = 1.5f;
    e->params.baseVelocity = {0, 0, 1};
    // A small emission area, all of it above the slope.
    e->params.halfWidth = e->params.halfLength = 0.25f;
    Matrix34 m = IdentityMatrix34();
    m.t = {at.x, at.y, base + 0.3f};
    // SetMatrix keeps the matrix it replaces as the previous one. The second call makes both
    // equal, so the emitter counts as standing still and does not spread its first stones along
    // the way from its old place.
    e->SetMatrix(m);
    e->SetMatrix(m);
    int resting = 0;
    for (int frame = 0; frame < 100; ++frame) {
        now += 0.02f;
        e->Update();
        for (const GParticle* p = e->firstParticle; p; p = p->next) {
            const float ground = Ground(p->position.x, p->position.y).z;
            ASSERT_GE(p->position.z, ground - 1e-4f) << "frame " << frame;
            if (p->resting) {
                ASSERT_NEAR(p->position.z, ground, 1e-3f) << "frame " << frame;
                // This counts a resting stone again in every frame. It only has to end above zero,
                // to show that the check of resting stones was reached at all.
                ++resting;
            }
        }
    }
    EXPECT_GT(resting, 0);
    e->params.flags = 0;
    Run(*e, now + 3.6f);
    EXPECT_EQ(e->ParticleCount(), 0);
}

// ---- wheel emitters ----

using WheelEmitters = ParticleFixture;

TEST_F(WheelEmitters, LeavingTheGroundStopsStonesAndSparksButNotSmoke)
{
    groundZ = -100.0f;
    for (auto& m : ground.blocks) m[GGroundParticles::kSmoke][P::INTENSITY] = m[GGroundParticles::kStone][P::INTENSITY] = 30.0f;
    GWheelEmitter smoke(&app), stones(&app), sparks(&app);
    smoke.params.kind = kEmitSmoke;
    stones.params.kind = kEmitStone;
    sparks.params.kind = kEmitSpark;
    GWheelEmitter* all[] = {&smoke, &stones, &sparks};
    for (GWheelEmitter* e : all) {
        // No wheel is simulated, so the contact is filled in by hand: touching, with the normal
        // straight up.
        e->contact.inContact = 1;
        e->contact.normal = {0, 0, 1};
    }
    for (int i = 0; i < 5; ++i) {
        now += 0.02f;
        for (GWheelEmitter* e : all) e->Update();
    }
    for (GWheelEmitter* e : all) EXPECT_GT(e->ParticleCount(), 0) << e->params.kind;

    for (GWheelEmitter* e : all) {
        e->contact.inContact = 0;
        // The particles emitted on the ground are thrown away, so the counts after the second loop
        // show only what was emitted in the air.
        e->ReleaseParticles();
    }
    for (int i = 0; i < 5; ++i) {
        now += 0.02f;
        for (GWheelEmitter* e : all) e->Update();
    }
    EXPECT_GT(smoke.ParticleCount(), 0);
    EXPECT_EQ(stones.ParticleCount(), 0);
    EXPECT_EQ(sparks.ParticleCount(), 0);
    // Emission is stopped through the lowest bit of the flags, which Update clears once the wheel
    // has no contact.
    EXPECT_EQ(stones.params.flags & 1u, 0u);
}

TEST_F(WheelEmitters, TheGroundMaterialPicksTheBlocksAndConfiguredValuesStay)
{
    // This has to be set before the first wheel emitter is made, so that the constructors and the
    // clone below get the chance to overwrite it with built-in values and are seen not to.
    ground.blocks[0][GGroundParticles::kSmoke][P::MASS] = -3.0f;   // configured, not built in
    GWheelEmitter smoke(&app), stones(&app), sparks(&app);
    EXPECT_EQ(smoke.particleParams, &ground.blocks[0][GGroundParticles::kSmoke]);
    smoke.params.kind = kEmitSmoke;
    stones.params.kind = kEmitStone;
    sparks.params.kind = kEmitSpark;
    std::unique_ptr<GObject> clone(stones.Clone());
    EXPECT_EQ(ground.blocks[0][GGroundParticles::kSmoke][P::MASS], -3.0f);
    EXPECT_EQ(clone->GetType(), GWheelEmitter::kObjWheelEmitter);
    EXPECT_TRUE(clone->IsKindOf(kObjEmitter));

    struct Case {
        GWheelEmitter* emitter;
        int block;
    };
    for (int material : {3, 5, 30}) {
        for (const Case& c : {Case{&smoke, 0}, Case{&stones, 1}, Case{&sparks, 2}}) {
            c.emitter->contact.material = static_cast<uint8_t>(material);
            now += 0.02f;
            c.emitter->Update();
            // Materials below 25 pick the row of their own number; 30 is beyond the rows and falls
            // back to row 0. Within the row the emitter's kind picks the block.
            EXPECT_EQ(c.emitter->particleParams, &ground.blocks[material < 25 ? material : 0][c.block]);
        }
    }
}

// ---- placed emitters ----

using PlacedEmitters = ParticleFixture;

TEST_F(PlacedEmitters, ReadFromTheirChunkAndRefusedWhenTheBlockIsMissing)
{
    kdata::KEmitterDesc desc;
    desc.kind = kEmitFire;
    kdata::KParticleBlockDesc block;
    block.values[P::OPAC] = 0.75f;
    block.sprite = "embers";
    GChunkStream stream(kdata::PlacedEmitterPayload(desc, block));
    std::unique_ptr<GObject> made(chunkfactory::Create(GPlacedEmitter::kChunkType, &app));
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Load(stream), 1);
    auto& e = static_cast<GPlacedEmitter&>(*made);
    EXPECT_EQ(e.GetType(), kObjEmitter);
    EXPECT_TRUE(e.IsKindOf(kObjPlacedEmitter));
    EXPECT_EQ(e.params.kind, kEmitFire);
    EXPECT_EQ(e.block[P::OPAC], 0.75f);
    EXPECT_EQ(GMaterialDesc::Name(e.block.desc.texture1), "embers");
    // Loading only reads the sprite's name. The material stays at -1 until BindResources looks it
    // up.
    EXPECT_EQ(e.block.material, -1);

    // This payload holds the emitter record without the particle block that should follow, so Load
    // has to refuse it and not leave a block half read.
    GChunkStream truncated(kdata::EmitterPayload(desc));
    GPlacedEmitter cut(&app);
    EXPECT_EQ(cut.Load(truncated), 0);

    std::unique_ptr<GObject> copy(e.Clone());
    EXPECT_EQ(static_cast<GPlacedEmitter&>(*copy).block[P::OPAC], 0.75f);
    // The pointer has to lead to the copy's own block. Copied as it stands, it would point into
    // the original and dangle once that is destroyed.
    EXPECT_EQ(static_cast<GPlacedEmitter&>(*copy).particleParams, &static_cast<GPlacedEmitter&>(*copy).block);
}

TEST_F(PlacedEmitters, BindingGivesUnnamedSpritesTheKindsDefaultAndTakesTheNodesMatrix)
{
    const char* const expected[] = {"smoke", "stone#30", "spark", "ww_fire", "booble", ""};
    for (int kind = 0; kind <= 5; ++kind) {
        GPlacedEmitter e(&app);
        e.params.kind = kind;
        GNode node(&app);
        node.world = IdentityMatrix34();
        node.world.t = {1, 2, 3};
        EXPECT_EQ(e.BindResources(&node), 1);
        EXPECT_EQ(GMaterialDesc::Name(e.block.desc.texture1), expected[kind]);
        EXPECT_GE(e.block.material, 0);
        EXPECT_LT(e.block.material, rend.MaterialCount());
        EXPECT_EQ(e.world.t.z, 3.0f);
        EXPECT_EQ(e.previousWorld.t.z, 3.0f);   // its first particles start where it stands
    }
    GPlacedEmitter named(&app);
    named.params.kind = kEmitFire;
    GMaterialDesc::SetName(named.block.desc.texture1, "torch");
    // A sprite that is already named keeps its name, and binding accepts a null node, in which
    // case there is no matrix to take.
    named.BindResources(nullptr);
    EXPECT_EQ(GMaterialDesc::Name(named.block.desc.texture1), "torch");
}

TEST_F(PlacedEmitters, TheDemoFireAndChimneyLoadAndEmit)
{
    kdata::KObjectLibrary library;
    kdata::AddDemoEmitterEntries(library);
    kdata::KLevel level;
    kdata::PlaceDemoEmitters(level);
    ASSERT_EQ(library.entries.size(), 2u);
    ASSERT_EQ(level.objects.size(), 2u);
    const int kinds[] = {kEmitFire, kEmitSmoke};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(level.objects[i].name, library.entries[i].nodes[0].name);
        const kdata::KChunk& chunk = library.entries[i].slots[0].back();
        ASSERT_EQ(chunk.type, static_cast<uint32_t>(GPlacedEmitter::kChunkType));
        std::vector<uint8_t> bytes;
        chunk.payload(bytes);
        GChunkStream stream(bytes);
        GPlacedEmitter e(&app);
        ASSERT_EQ(e.Load(stream), 1);
        EXPECT_EQ(e.params.kind, kinds[i]);
        e.BindResources(nullptr);
        e.Place();
        // Run goes up to an absolute time, so without this reset the second emitter would start at
        // 1.0 and have nothing left to simulate.
        now = 0.0f;
        Run(e, 1.0f);
        EXPECT_GT(e.ParticleCount(), 5) << library.entries[i].nodes[0].name;
    }
}

// Stones and sparks fall by the rigid-body world's gravity, which the level sets; without a
// rigid-body world, by the earth's.
TEST_F(Stones, StonesAndSparksFallByTheRigidBodyWorldsGravity)
{
    struct MoonWorld : GPhysicsWorld {
        CRigidBodyBase* NewRigidBody() override { return nullptr; }
        void AddControl(CControl*) override {}
        void SetGravity(const GVector& g) override { gravity = g; }
        GVector Gravity() const override { return gravity; }
        GVector gravity;
    } moon;
    for (const float g : {GPhysicsWorld::kEarthGravityZ, -1.62f}) {
        SCOPED_TRACE(g);
        // The earth's value is tested with no rigid-body world at all, which exercises the
        // fallback; the other value can only come from asking moon.
        app.physics = g == GPhysicsWorld::kEarthGravityZ ? nullptr : &moon;
        moon.SetGravity({0.0f, 0.0f, g});
        auto stones = Emitter(kEmitStone), sparks = Emitter(kEmitSpark);
        GParticle* stone = AddParticle(*stones, &stones->block, {0, 0, 10}, {1, 0, 0});
        GParticle* spark = AddParticle(*sparks, &sparks->block, {0, 0, 10}, {1, 0, 0});
        // A spark's time is the moment it ends, so it is set far ahead to keep the step from
        // removing the spark before its velocity is read.
        spark->time = 100.0f;
        ASSERT_EQ(stones->StepStone(0.1f, 0.0f, *stone), 1);
        ASSERT_EQ(sparks->StepSpark(0.1f, 0.0f, *spark), 1);
        EXPECT_FLOAT_EQ(stone->velocity.z, 0.1f * g);
        EXPECT_FLOAT_EQ(spark->velocity.z, 0.1f * g);
    }
    // moon is local to this test and is destroyed before the fixture, so the pointer to it is
    // cleared here.
    app.physics = nullptr;
}
