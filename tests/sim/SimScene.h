#pragma once
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GStream.h"
#include "kdata/KDemoMeshes.h"
#include "kdata/KMeshWriter.h"
#include "kdata/KSetArchiveWriter.h"
#include "sim/CRigidBodyWorld.h"
#include "support/EngineTest.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"
#include "world/mesh/GMesh.h"

// A headless scene for the simulation: a world with a flat ground and boxes that are rigid
// bodies, stepped by a rigid-body world. No window, renderer or sound.
class SimWorld {
public:
    // Mesh files go into `dir`.
    void Init(const std::filesystem::path& dir)
    {
        meshDir = dir;
        std::filesystem::create_directories(dir);
        world = std::make_unique<GWorld>();
        bodies = std::make_unique<CRigidBodyWorld>();
        world->context.physics = bodies.get();
        world->context.registry = &registry;
        bodies->SetScene(world.get());
        bodies->Reset();
        bodies->SetGravity(1.0f);
    }
    void Shutdown()
    {
        bodies.reset();
        if (world) world->context.physics = nullptr;
        world.reset();
        for (GMesh* m : meshes) m->Release();
        meshes.clear();
    }

    GMesh* Mesh(const kdata::KMeshDesc& desc)
    {
        const std::string path = (meshDir / ("mesh" + std::to_string(meshes.size()) + ".bin")).string();
        EXPECT_TRUE(kdata::WriteBytes(path, kdata::MeshPayload(desc)));
        auto* mesh = new GMesh(&world->context);
        mesh->Retain();
        meshes.push_back(mesh);
        GFileStream stream;
        stream.Open(path.c_str(), 1);
        EXPECT_EQ(mesh->Load(stream), 1);
        return mesh;
    }

    // A square of 2 x half about the origin at height z, facing up, as a static collidable root;
    // its triangles carry the flag byte `material`.
    GNode* Ground(float half = 100.0f, float z = 0.0f, uint8_t material = 1)
    {
        kdata::KMeshDesc d;
        d.positions = {{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}};
        d.normals.assign(4, {0, 0, 1});
        d.patches.push_back({0, 4, 0, {{2, {0, 1, 2, 0, 2, 3}}}});
        d.withCollision = true;
        d.collision.triangles = {{0, 1, 2}, {0, 2, 3}};
        d.collision.flags = {material, material};
        auto* n = new GNode(&world->context);
        n->SetObject(Mesh(d));
        n->radius = half * 1.5f + std::fabs(z);
        n->flags |= kNodeCollidable;
        world->AddRoot(n);
        return n;
    }

    // A box body of the given half sizes, its base at `base` (its centre above it), filed asleep.
    CRigidBody* Box(const GVector& base, const GVector& half = {0.5f, 0.5f, 0.5f}, GRBodyState state = {},
                    const char* name = "box")
    {
        if (!boxMesh || half.x != boxHalf.x || half.y != boxHalf.y || half.z != boxHalf.z) {
            boxMesh = Mesh(kdata::DemoCrateMesh({-half.x, -half.y, -half.z}, {half.x, half.y, half.z}, "crate"));
            boxHalf = half;
        }
        auto* n = new GNode(&world->context);
        n->SetName(name);
        n->SetObject(boxMesh);
        n->radius = std::sqrt(half.LengthSq());
        n->flags |= kNodeCollidable | kNodePhysics;
        Matrix34 m = IdentityMatrix34();
        m.t = {base.x, base.y, base.z + half.z};
        n->local = m;
        n->UpdateWorldMatrix(nullptr);
        world->AddRoot(n);
        state.flags |= GRBodyState::kPhysicsNode;
        auto* body = static_cast<CRigidBody*>(bodies->NewRigidBody());
        body->SetBodyState(state);
        body->Attach(n);
        bodies->AddControl(body);
        return body;
    }

    // Wakes a filed body the way a hit does (one step), then hands it a velocity.
    void Throw(CRigidBody* body, const GVector& velocity)
    {
        body->record.contactCount = 1;
        Steps(1);
        body->dynamic.velocity = velocity;
        body->smoothedLinear = velocity;
    }

    void Steps(int steps)
    {
        for (int i = 0; i < steps; ++i) {
            ++tick;
            bodies->Simulate(tick, i == 0, i == steps - 1, 0);
        }
    }

    bool Asleep(const CRigidBody* body) const
    {
        for (CControl* c : bodies->Sleeping())
            if (c == body) return true;
        return false;
    }

    std::filesystem::path meshDir;
    GNodeRegistry registry;
    std::unique_ptr<GWorld> world;
    std::unique_ptr<CRigidBodyWorld> bodies;
    std::vector<GMesh*> meshes;
    GMesh* boxMesh = nullptr;
    GVector boxHalf{0, 0, 0};
    int tick = 0;
};

class SimScene : public testsupport::WarningLogTest, public SimWorld {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        Init(logDir / "scene");
    }
    void TearDown() override
    {
        Shutdown();
        WarningLogTest::TearDown();
    }
};
