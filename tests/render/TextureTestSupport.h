#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GSearchPaths.h"
#include "kdata/KTextureSet.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "support/EngineTest.h"

// What the texture manager tests share: a renderer that records uploads, an owner that walks one
// folder, and a fixture with a fresh texture folder and its own cache file.
namespace texturetest {

namespace fs = std::filesystem;

// A renderer that hands out texture handles 100, 101, ... and keeps what each upload received.
class TextureRend : public GRend {
public:
    struct Upload {
        int texture;
        GTextureImage image;
        std::vector<uint8_t> level0;
    };
    TextureRend() : GRend(nullptr) {}
    int CreateTextures(int* textures, int, int count) override
    {
        for (int i = 0; i < count; ++i) textures[i] = next++;
        return 1;
    }
    int UploadTextureLevels(int texture, const GTextureRecord*, const GTextureImage* image, uint8_t* pixels) override
    {
        const size_t bytes = size_t(image->width) * image->height * image->pixelType;
        uploads.push_back({texture, *image, std::vector<uint8_t>(pixels, pixels + bytes)});
        return 1;
    }
    void DeleteTextures(const int*, int count) override { deleted += count; }
    const Upload* Find(int texture) const
    {
        for (const Upload& u : uploads)
            if (u.texture == texture) return &u;
        return nullptr;
    }
    int next = 100;
    int deleted = 0;
    std::vector<Upload> uploads;
};

class FolderOwner : public GTextureOwner {
public:
    GRend* ActiveRenderer() override { return rend; }
    float SimulationClock() override { return clock; }
    void WalkTextureFolders(GSearchVisitor& visitor) override
    {
        GSearchPaths paths(nullptr);
        paths.Begin(GSearchPaths::kTextures);
        paths.WalkDir(folder, visitor, 1);
    }
    std::string ExpandPath(const char* path) override { return path; }
    GRend* rend = nullptr;
    float clock = 0.0f;
    std::string folder;
};

class TextManagerTest : public testsupport::WarningLogTest {
protected:
    void SetUp() override
    {
        WarningLogTest::SetUp();
        folder = testsupport::FreshDir("text");
        owner.rend = &rend;
        owner.folder = folder.string();
        cachePath = (testsupport::FreshDir("cache") / "db.gtx").string();
        gc->config.SetString("text", "gtx", cachePath.c_str());
    }
    // Reads the configuration and the folder, as the start-up does.
    void Start()
    {
        textures.ReadConfig();
        textures.ScanTextureFolders();
    }
    std::string Write(const std::string& name, const kdata::TexturePicture& picture, const char* ext = "tga")
    {
        const std::string path = kdata::WriteTexture(folder.string(), name, picture, ext);
        EXPECT_FALSE(path.empty()) << name;
        return path;
    }
    int FrameOf(int handle, int first) const { return handle - first; }
    // The red, green and blue of the first texel of a texture's first frame as uploaded; empty
    // when nothing was uploaded for it.
    std::vector<int> FirstTexel(int id)
    {
        const TextureRend::Upload* u = rend.Find(textures.GetFrameTexture(id, 0.0f, 0.0f));
        if (!u) return {};
        return {u->level0[0], u->level0[1], u->level0[2]};
    }

    fs::path folder;
    std::string cachePath;
    TextureRend rend;
    FolderOwner owner;
    TextManager textures{&owner};
};

} // namespace texturetest
