#pragma once
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ObjectRecordTest.h"
#include "kdata/KMeshWriter.h"
#include "sys/SysMessageBox.h"
#include "world/GNodeData.h"
#include "world/mesh/GMesh.h"

// The recording renderer with the settings meshes read (float colours, environment mapping,
// damage textures) under the test's control.
class MeshRend : public WorldRend {
public:
    void Configure(int floatColours, int env = 0, int damage = 0)
    {
        settings.floatColour = floatColours;
        settings.env = env;
        settings.damage = damage;
    }
};

// A renderer with device buffers, as the Direct3D back end has them: each node's colour buffer
// interleaves 4 colour bytes and 2 generated coordinates (12 bytes a vertex) behind a handle of
// the vertex-array pool; the shared geometry takes a handle of the index-array pool.
class BufferRend : public MeshRend {
public:
    static constexpr int kStride = 12;
    int SupportsVertexBuffers() override { return 1; }
    int UsesFloatColours() override { return 0; }
    int AreVertexBuffersReadable() override { return 1; }
    int CreateVertexArrays(int patchCount, int indexCount, int vertexCount, const void*, const uint16_t*,
                           const GVector*, const GVector*, const float*, const float*, int shared,
                           GRendNodeBuffers* buffers, int* indexArray) override
    {
        creations.push_back({vertexCount, shared, static_cast<int>(buffers->flags)});
        if (failCreation) return 0;
        if (*indexArray < 0 || !geometry.count(*indexArray)) {
            *indexArray = nextHandle++;
            geometry[*indexArray] = vertexCount;
        }
        buffers->vertexArray = nextHandle++;
        nodeBuffers[buffers->vertexArray].assign(static_cast<size_t>(vertexCount) * kStride, 0);
        return 1;
    }
    int IsVertexArrayValid(const int* handle, int) override { return nodeBuffers.count(*handle) ? 1 : 0; }
    int LockVertexArray(int indexArray, int vertexArray, int component, int, int, void** data, int* stride) override
    {
        auto it = nodeBuffers.find(vertexArray);
        if (it == nodeBuffers.end() || !geometry.count(indexArray) || (component != 2 && component != 5)) return 0;
        *data = it->second.data() + (component == 2 ? 0 : 4);
        *stride = kStride;
        ++locks;
        return 1;
    }
    int UnlockVertexArray(int, int, int, void** data) override
    {
        ++unlocks;
        return 1;
    }
    void FreeIndexArray(int* handle) override
    {
        if (*handle >= 0) freedGeometry.push_back(*handle);
        geometry.erase(*handle);
        *handle = -1;
    }
    void FreeVertexArray(int* handle) override
    {
        if (*handle >= 0) freedNodeBuffers.push_back(*handle);
        nodeBuffers.erase(*handle);
        *handle = -1;
    }
    const uint8_t* Colour(int handle, int vertex) { return nodeBuffers.at(handle).data() + vertex * kStride; }

    struct Creation {
        int vertexCount, shared, flags;
    };
    std::vector<Creation> creations;
    bool failCreation = false;
    int nextHandle = 10;
    std::map<int, int> geometry;
    std::map<int, std::vector<uint8_t>> nodeBuffers;
    std::vector<int> freedGeometry, freedNodeBuffers;
    int locks = 0, unlocks = 0;
};

// A way to damage a payload and the warning it must bring.
struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* warning;
};

// Meshes loaded from the writer's payloads, with the warning log and a message-box sink.
class MeshTest : public ObjectRecordTest {
protected:
    MeshTest()
    {
        app.rend = &rend;
        sys::SetMessageBoxSink([this](const sys::MessageBoxRequest& r) {
            boxes.push_back(r.title + ": " + r.text);
            return sys::kIdOk;
        });
    }
    ~MeshTest() override
    {
        nodes.clear();
        for (GMesh* m : meshes) m->Release();
        sys::SetMessageBoxSink({});
    }

    // A mesh loaded from the payload, owned by the test; null (and a failed expectation) when
    // loading was expected to succeed and did not.
    GMesh* Load(const std::vector<uint8_t>& payload, int expect = 1)
    {
        auto* mesh = new GMesh(&app);
        mesh->Retain();
        meshes.push_back(mesh);
        EXPECT_EQ(LoadFrom(*mesh, payload), expect);
        return mesh;
    }
    // The payload damaged as the case says, loaded with the expected result and the case's
    // warning.
    GMesh* LoadDamaged(const std::vector<uint8_t>& good, const DamageCase& c, int expect)
    {
        ClearWarnings();
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        GMesh* mesh = Load(bytes, expect);
        EXPECT_NE(Warnings().find(c.warning), std::string::npos) << Warnings();
        return mesh;
    }
    // A root node showing the mesh.
    GNode* NodeWith(GMesh* mesh, int16_t set = 0)
    {
        auto* n = new GNode(&app);
        nodes.emplace_back(n);
        n->SetObject(mesh);
        n->materialSet = set;
        return n;
    }
    static GMeshRenderData* Data(GNode* n)
    {
        return static_cast<GMeshRenderData*>(n->FindData(GNodeData::kMeshRender));
    }
    // Byte colours of the node's own array: blue, green, red, alpha.
    static const uint8_t* Bytes(GNode* n, int v) { return Data(n)->colours.get() + 4 * v; }
    static float Real(GNode* n, int v, int c)
    {
        float f;
        std::memcpy(&f, Data(n)->colours.get() + 16 * v + 4 * c, sizeof f);
        return f;
    }

    MeshRend rend;
    std::vector<std::string> boxes;
    // The test holds each mesh once; the nodes go first.
    std::vector<GMesh*> meshes;
    std::vector<std::unique_ptr<GNode>> nodes;
};
