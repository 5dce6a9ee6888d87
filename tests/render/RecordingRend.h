#pragma once
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "render/GRend.h"

// A back end that draws nothing and records what reaches it: the device calls of the cached
// setters, the texture stages, world matrices and every immediate-mode primitive with its
// vertices. It also holds the base to the immediate-mode contract: no vertex outside a
// primitive, and never more vertices than a primitive announced.
class RecordingRend : public GRend {
public:
    struct Vtx {
        float x, y, z;
        uint8_t b, g, r, a;
        float u, v;
    };
    struct Prim {
        int type;
        int announced;
        int texture;   // bound on stage 0 when the primitive was opened
        std::vector<Vtx> vertices;
    };

    RecordingRend() : GRend(nullptr) {}

    std::vector<std::string> calls;   // device calls, in order
    std::vector<Prim> prims;          // closed primitives
    std::vector<Matrix44> worlds;     // matrices given as world matrix
    std::vector<std::pair<int, int>> marked;
    bool open = false;

    void Reset()
    {
        calls.clear();
        prims.clear();
        worlds.clear();
    }
    // All vertices of all closed primitives, in order.
    std::vector<Vtx> AllVertices() const
    {
        std::vector<Vtx> all;
        for (const Prim& p : prims) all.insert(all.end(), p.vertices.begin(), p.vertices.end());
        return all;
    }

    void Begin(int primitive, int count) override
    {
        EXPECT_FALSE(open) << "Begin inside an open primitive";
        open = true;
        current = Prim{primitive, count, stageTexture[0], {}};
        Log("Begin %d %d", primitive, count);
    }
    void Vertex3f(float x, float y, float z) override
    {
        EXPECT_TRUE(open) << "vertex outside a primitive";
        EXPECT_LT(static_cast<int>(current.vertices.size()), current.announced)
            << "more vertices than announced";
        current.vertices.push_back(Vtx{x, y, z, colour[0], colour[1], colour[2], colour[3], u, v});
    }
    void Vertex(const GVector& p) override { Vertex3f(p.x, p.y, p.z); }
    void End() override
    {
        EXPECT_TRUE(open) << "End without Begin";
        open = false;
        prims.push_back(current);
        Log("End");
    }
    void SetTextureStageCount(int n) override { Log("Stages %d", n); }
    void SetWorldMatrix(const Matrix44& m) override
    {
        worlds.push_back(m);
        Log("World");
    }
    // Keeps the image it is given, as far as the test says it reaches.
    int CreateTexture(uint8_t* pixels, int width, int height, int mipmaps, int type) override
    {
        uploaded.assign(pixels, pixels + uploadBytes);
        Log("CreateTexture %d %d %d %d", width, height, mipmaps, type);
        return 42;
    }
    size_t uploadBytes = 0;
    std::vector<uint8_t> uploaded;
    void MarkVertexArraysUsed(int vertexArray, int indexArray) override
    {
        marked.emplace_back(vertexArray, indexArray);
    }
    // Like both real back ends: a scene begins with the texture stages forgotten and the cached
    // switches sent again.
    int BeginScene() override
    {
        ResetTextureStages();
        ReapplyCachedStates();
        return 1;
    }

    using GRend::alphaRef;
    using GRend::batchTexture;
    using GRend::blendMode;
    using GRend::colour;
    using GRend::currentStage;
    using GRend::lightFactors;
    using GRend::pixelOffsetX;
    using GRend::pixelOffsetY;
    using GRend::settings;
    using GRend::stageTexture;
    using GRend::started;
    using GRend::states;
    using GRend::textureBytesUsed;
    using GRend::viewport;
    using GRend::SetTextureUnitCount;

protected:
    void DeviceSetState(int kind, int value) override { Log("State %d %d", kind, value); }
    void DeviceSetBlendMode(int mode) override { Log("Blend %d", mode); }
    void DeviceSetAlphaRef(float reference) override { Log("AlphaRef %g", reference); }
    void DeviceSetTextureEnvMode(int stage, int mode) override
    {
        Log("Combine %d %d", stage, mode);
    }
    void DeviceSetTexture(int stage, int texture) override
    {
        Log("Texture %d %d", stage, texture);
    }

private:
    void Log(const char* format, ...)
    {
        char line[128];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        calls.emplace_back(line);
    }

    Prim current{};
};

// The neighbours as the renderer sees them: managed texture m shows renderer texture 1000 + m.
class FakeScene : public GRendScene {
public:
    int active = 1;
    GVector ambient{0.0f, 0.0f, 0.0f};
    GVector light{0.0f, 0.0f, 0.0f};
    int hasSky = 1;
    GRendSky sky{{11, 12, 13, 14, 15}, 0.5f};

    int TexturesActive() override { return active; }
    int FrameTexture(int managed, float phase, float rate) override { return 1000 + managed; }
    void GetLighting(GVector& a, GVector& l) override
    {
        a = ambient;
        l = light;
    }
    int GetSky(GRendSky& out) override
    {
        out = sky;
        return hasSky;
    }
};

inline Matrix34 Translation34(float x, float y, float z)
{
    Matrix34 m;
    m.R.SetIdentity();
    m.t = GVector{x, y, z};
    return m;
}
