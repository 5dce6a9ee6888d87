#pragma once
#include <vector>

#include "WorldFixture.h"
#include "support/EngineTest.h"
#include "world/GNodeData.h"
#include "world/GWorld.h"
#include "world/light/GLightCalc.h"
#include "world/light/GLightSource.h"
#include "world/mesh/GMesh.h"

// The recording renderer with float or byte colours, the latter in either byte order.
class ColourRend : public WorldRend {
public:
    void Configure(int floats, int rgbOrder)
    {
        settings.floatColour = floats;
        rgb = rgbOrder;
    }
    int UsesRgbByteOrder() override { return rgb; }
    int rgb = 0;
};

// A world whose light calculator serves it, with a recording renderer and the warning log. The
// calculator is declared before the world so that the world's nodes leave it while it stands.
struct LightTest : testsupport::WarningLogTest {
    LightTest()
    {
        Ctx().rend = &rend;
        Ctx().switches = switches;
        Ctx().lightCalc = &calc;
        calc.SetApp(&Ctx());
    }
    GWorldContext& Ctx() { return world.context; }
    static Matrix34 At(const GVector& p)
    {
        Matrix34 m = IdentityMatrix34();
        m.t = p;
        return m;
    }
    GNode* Root(const char* name, const GVector& at = {0, 0, 0})
    {
        auto* n = new GNode(&Ctx());
        n->SetName(name);
        n->SetLocalMatrix(At(at));
        world.AddRoot(n);
        return n;
    }
    GNode* Mesh(const char* name, const GVector& at, int vertices)
    {
        GNode* n = Root(name, at);
        auto* mesh = new GMesh(&Ctx());
        mesh->vertexCount = vertices;
        n->SetObject(mesh);
        return n;
    }
    GLightSource* Point(float far, float intensity = 1.0f)
    {
        auto* s = new GLightSource(&Ctx());
        s->params.flags = kLightPoint;
        s->params.near = 1.0f;
        s->params.far = far;
        s->params.intensity = intensity;
        s->Prepare();
        return s;
    }
    // A light source on a root node, placed (and so registered).
    GNode* PlaceLight(GLightSource* source, const GVector& at, const char* name = "light")
    {
        GNode* n = Root(name, at);
        n->SetObject(source);
        n->PlaceObjects(nullptr, nullptr);
        return n;
    }
    static std::vector<GLitMesh*> LitMeshes(const GLightEntry& e)
    {
        std::vector<GLitMesh*> out;
        for (GLitMesh* m = e.meshes; m; m = m->next) out.push_back(m);
        return out;
    }
    GLitMesh* Find(int light, const GNode* node)
    {
        for (GLitMesh* m : LitMeshes(calc.Light(light)))
            if (m->node == node) return m;
        return nullptr;
    }

    float switches[kSwitchCount] = {};
    ColourRend rend;
    GLightCalc calc;
    GWorld world;
};
