#pragma once
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "WorldFixture.h"
#include "world/GSegment.h"
#include "world/GWorld.h"
#include "world/fx/GEmitter.h"
#include "world/fx/GParticlePool.h"
#include "world/fx/GPlacedEmitter.h"
#include "world/fx/GWheelEmitter.h"

// A renderer that draws particles and records what the emitters queue.
class ParticleRend : public WorldRend {
public:
    ParticleRend() { settings.particlesActive = 1; }
    void SetParticlesActive(int on) { settings.particlesActive = on; }

    struct Queued {
        int material, kind;
        float colour[4];
        float size;
        GVector position, end;
        float a, b;
    };
    void QueueParticle(int material, const float* colour, int kind, float size, const GVector& position,
                       const GVector& end, float a, float b) override
    {
        Queued q{material, kind, {colour[0], colour[1], colour[2], colour[3]}, size, position, end, a, b};
        queued.push_back(q);
        GRend::QueueParticle(material, colour, kind, size, position, end, a, b);
    }
    std::vector<Queued> queued;
};

// The ground materials' particle blocks as the simulation would give them.
class TestGround : public GGroundParticles {
public:
    GParticleParams* ParticleBlock(int material, int block) override { return &blocks[material][block]; }
    GParticleParams blocks[kMaterialCount][3];
};

// A world with one view, a particle pool, a stepped simulation clock, a fixed seed source, a
// renderer with one particle material and flat ground at z = groundZ that stones bounce on.
struct ParticleFixture : ::testing::Test {
    ParticleFixture()
    {
        app.rend = &rend;
        app.switches = switches;
        app.fx.pool = &pool;
        app.fx.simClock = [this] { return now; };
        app.fx.timeSeed = [] { return 777u; };
        app.fx.ground = &ground;
        worldQuery = app.fx.collideQuery;
        app.fx.collideQuery = [this](GCollisionQuery& q) { FlatGround(q); };
        GMaterialDesc sprite;
        material = rend.RegisterMaterial(&sprite);
        view = world.AddView(nullptr);
        LookAlongY(0.0f, -20.0f, 2.0f);
        for (auto& m : ground.blocks)
            for (auto& b : m) b.material = material;
    }

    // The camera at (x, y, z) looking along +y with z up.
    void LookAlongY(float x, float y, float z)
    {
        Matrix34 pose;
        pose.R.m[0] = 1, pose.R.m[1] = 0, pose.R.m[2] = 0;
        pose.R.m[3] = 0, pose.R.m[4] = 0, pose.R.m[5] = 1;
        pose.R.m[6] = 0, pose.R.m[7] = -1, pose.R.m[8] = 0;
        pose.t = {x, y, z};
        view->SetPose(pose);
        view->Update(0.0f, 1000.0f);
    }

    // The segment's crossing of the plane z = groundZ from above.
    void FlatGround(GCollisionQuery& q) const
    {
        const GSegment& s = q.segment;
        if (!(s.start.z >= groundZ && s.end.z < groundZ)) return;
        const float num = s.start.z - groundZ, den = s.start.z - s.end.z;
        if (num * q.bestDenominator >= q.bestNumerator * den) return;
        q.hit = 1;
        q.normal = {0.0f, 0.0f, 1.0f};
        q.planeDistance = groundZ;
        q.bestNumerator = num;
        q.bestDenominator = den;
    }

    // A placed emitter of a kind whose block has the material and the given rate.
    std::unique_ptr<GPlacedEmitter> Emitter(int kind, float perSecond = 0.0f)
    {
        auto e = std::make_unique<GPlacedEmitter>(&app);
        e->params.kind = kind;
        e->block.material = material;
        e->block[GParticleParams::INTENSITY] = perSecond;
        return e;
    }
    // A particle put at the head of the emitter's list by hand.
    GParticle* AddParticle(GEmitter& e, const GParticleParams* block, GVector position, GVector velocity = {0, 0, 0},
                           float size = 1.0f, float alpha = 1.0f)
    {
        GParticle* p = pool.Get(pool.Alloc());
        *p = GParticle{};
        p->next = e.firstParticle;
        e.firstParticle = p;
        p->params = block;
        p->position = position;
        p->velocity = velocity;
        p->size = size;
        p->colour[0] = p->colour[1] = p->colour[2] = 1.0f;
        p->colour[3] = alpha;
        return p;
    }
    // Updates the emitter at every step of the clock up to `until`.
    void Run(GEmitter& e, float until, float step = 0.02f)
    {
        while (now + step <= until + 1e-6f) {
            now += step;
            e.Update();
        }
    }

    float now = 0.0f;
    float groundZ = 0.0f;
    float switches[kSwitchCount] = {};
    ParticleRend rend;
    GParticlePool pool;
    TestGround ground;
    GWorld world;
    GWorldContext& app = world.context;
    // The query the world itself gave the particles (its collidable roots) before the flat
    // ground took its place.
    std::function<void(GCollisionQuery&)> worldQuery;
    GView* view = nullptr;
    int material = -1;
};
