#pragma once
#include <string>

#include "core/GSearchPaths.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"

// What tests, benchmarks and fuzz targets give a texture manager to find the pictures the
// writers put into one folder, and a renderer that hands out texture handles and draws nothing.
namespace kdata {

class KFolderTextures : public GTextureOwner {
public:
    GRend* ActiveRenderer() override { return nullptr; }
    float SimulationClock() override { return 0.0f; }
    void WalkTextureFolders(GSearchVisitor& visitor) override
    {
        GSearchPaths paths(nullptr);
        paths.Begin(GSearchPaths::kTextures);
        paths.WalkDir(folder, visitor, 1);
    }
    std::string ExpandPath(const char* path) override { return path; }
    std::string folder;
};

// Texture handles `next`, `next` + 1, ...
class KHandleRend : public GRend {
public:
    KHandleRend() : GRend(nullptr) {}
    int CreateTextures(int* textures, int, int count) override
    {
        for (int i = 0; i < count; ++i) textures[i] = next++;
        return 1;
    }
    int next = 1;
};

}  // namespace kdata
