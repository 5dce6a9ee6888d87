#pragma once
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/GDevSwitches.h"
#include "render/GRend.h"
#include "world/GNode.h"
#include "world/GNodeRegistry.h"
#include "world/GObject.h"
#include "world/GShadow.h"
#include "world/GWorldContext.h"

// A renderer that draws nothing and records the calls the world makes of it.
class WorldRend : public GRend {
public:
    WorldRend() : GRend(nullptr) {}

    struct Camera {
        GRect viewport;
        float fov, nearPlane;
        Matrix34 camera;
    };
    int SetCamera(const GRect& viewport, float fov, float nearPlane, const Matrix34& camera, int, int) override
    {
        cameras.push_back({viewport, fov, nearPlane, camera});
        return 0;
    }
    void DrawFade(const float* colour, float strength) override { fades.push_back(strength); }
    void FreeIndexArray(int* handle) override
    {
        freed.push_back(*handle);
        *handle = -1;
    }
    void FreeVertexArray(int* handle) override
    {
        freedVertexArrays.push_back(*handle);
        *handle = -1;
    }

    void Begin(int primitive, int count) override
    {
        primitives.push_back(primitive);
        counts.push_back(count);
        // The immediate-mode colour the primitive takes, as 0xAARRGGBB.
        colours.push_back(static_cast<uint32_t>(colour[3]) << 24 | static_cast<uint32_t>(colour[2]) << 16 |
                          static_cast<uint32_t>(colour[1]) << 8 | colour[0]);
    }
    void Vertex3f(float x, float y, float z) override { vertices.push_back({x, y, z}); }
    void End() override {}

    std::vector<Camera> cameras;
    std::vector<int> primitives;
    std::vector<int> counts;
    std::vector<uint32_t> colours;
    std::vector<GVector> vertices;
    std::vector<float> fades;
    std::vector<int> freed;               // index-array handles
    std::vector<int> freedVertexArrays;
};

// Where the renderer puts a queued point: the point through the patch's matrix item, in the
// camera's own space.
inline GVector DrawnPoint(const GRend& rend, int item, const GVector& p)
{
    const float* m = rend.GetMatrix(item)->m;
    return {m[0] * p.x + m[1] * p.y + m[2] * p.z + m[3], m[4] * p.x + m[5] * p.y + m[6] * p.z + m[7],
            m[8] * p.x + m[9] * p.y + m[10] * p.z + m[11]};
}

// The matrix items a view's walk gives a node: the camera's inverse pose, then the node's world
// matrix on top of it; the node takes the stored item.
inline void StoreNodeMatrix(GRend& rend, const Matrix34& inversePose, GNode& node)
{
    rend.ClearMatrixStack();
    rend.PushMatrix(inversePose, 0);
    rend.PushMatrix(node.world, 0);
    node.matrixIndex = static_cast<uint16_t>(rend.StoreMatrix());
}

// A box-shaped object of a given type, counting its walks' calls.
class TestObject : public GObject {
public:
    TestObject(GWorldContext* app, int objectType = kObjBase, Box3 b = {{-1, -1, -1}, {1, 1, 1}})
        : GObject(app), type(objectType)
    {
        box = b;
    }
    TestObject(const TestObject& o) : GObject(o), type(o.type), blocks(o.blocks) { box = o.box; }
    int GetType() const override { return type; }
    int IsKindOf(int t) const override { return t == type || t == kObjBase; }
    GObject* Clone() const override { return new TestObject(*this); }
    int Draw(GView*, GNode*) override
    {
        ++draws;
        return 1;
    }
    void CalcLights(GView*, GNode*) override { ++lit; }
    void Animate(GView*, GNode*) override { ++animated; }
    int TestSegment(GNode*, const GSegment&) override
    {
        ++segmentTests;
        return blocks ? 0 : 1;
    }

    int type;
    int blocks = 0;
    int draws = 0;
    int lit = 0;
    int animated = 0;
    int segmentTests = 0;
};

// Services with a recording renderer, a registry, a shadow system and the developer switches.
struct WorldFixture : ::testing::Test {
    WorldFixture()
    {
        app.rend = &rend;
        app.registry = &registry;
        app.shadow = &shadow;
        app.switches = switches;
    }
    // A new node, owned by the fixture when it is a root (children are owned by their parents).
    GNode* Node(const char* name = nullptr, GNode* parent = nullptr)
    {
        GNode* n = new GNode(&app);
        n->SetName(name);
        if (parent)
            parent->AttachChild(n, 0);
        else
            roots.emplace_back(n);
        return n;
    }
    // A node standing at the centre of a valid world box.
    GNode* BoxNode(const GVector& centre, const GVector& half, GNode* parent = nullptr)
    {
        GNode* n = Node(nullptr, parent);
        n->SetLocalMatrix(Translation(centre.x, centre.y, centre.z));
        n->boxCentre = centre;
        n->boxHalf = half;
        n->radius = std::sqrt(half.LengthSq());
        n->flags |= kNodeBoxValid;
        return n;
    }
    static Matrix34 Translation(float x, float y, float z)
    {
        Matrix34 m = IdentityMatrix34();
        m.t = {x, y, z};
        return m;
    }

    float switches[kSwitchCount] = {};
    WorldRend rend;
    GNodeRegistry registry;
    GShadow shadow;
    GWorldContext app;
    std::vector<std::unique_ptr<GNode>> roots;
};
