#pragma once
#include <memory>
#include <vector>

#include "core/GMath.h"

class GNode;
class GView;

// One mesh node that a light reaches, as the static light calculation keeps it per light.
struct GLitMesh {
    GLitMesh* next = nullptr;
    GNode* node = nullptr;
    GVector lightPos{0, 0, 0};   // the light's position in the node's space
    int computed = 0;
    int used = 0;
    int counters[2] = {};
};

// Static light calculation. Until it is built it keeps the pool of lit-mesh entries that the
// gathering walk draws from.
class GLightCalc {
public:
    GLightCalc() = default;
    ~GLightCalc() = default;
    GLightCalc(const GLightCalc&) = delete;
    GLightCalc& operator=(const GLightCalc&) = delete;

    void RemoveLight(int index) {}
    // Brings the colours of the lights that changed since the last frame into the lit meshes
    // of one view. No light changes colour yet.
    void UpdateLightColors(GView* view) {}

    // A cleared entry from the free list, else from the pool (pages of 16 entries).
    GLitMesh* NewLitMesh()
    {
        GLitMesh* e = litFree;
        if (e) {
            litFree = e->next;
        } else {
            if (poolUsed == 0 || poolUsed == kPoolPage) {
                litPool.push_back(std::make_unique<GLitMesh[]>(kPoolPage));
                poolUsed = 0;
            }
            e = &litPool.back()[poolUsed++];
        }
        *e = GLitMesh{};
        return e;
    }

    static constexpr int kPoolPage = 16;
    GLitMesh* litFree = nullptr;
    std::vector<std::unique_ptr<GLitMesh[]>> litPool;

private:
    int poolUsed = 0;
};

// What the gathering walk asks of a light source: its name filters and its reach.
class GLightFilter {
public:
    virtual ~GLightFilter() = default;
    virtual int ExcludesName(const char* name) const = 0;
    virtual int IncludesName(const char* name) const = 0;
    // Whether the light at lightPos (world space) reaches the node.
    virtual int Reaches(const GNode* node, const GVector& lightPos) const = 0;
};

// One light of the static light calculation: its source, its node and the meshes it lights.
struct GLightEntry {
    GLightFilter* source = nullptr;
    GNode* node = nullptr;
    GLitMesh* meshes = nullptr;
};
