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

// What the on-screen tests of both back ends draw: "stone", 16 x 16 in four quadrants (top left,
// top right, bottom left, bottom right), and "lava#5", four solid frames at five a second.
inline constexpr uint32_t kStoneQuadrants[4] = {0xFFC82828, 0xFF28C828, 0xFF2828C8, 0xFFDCDC3C};
inline constexpr uint32_t kLavaFrames[4] = {0xFFFA7800, 0xFF0078FA, 0xFF78FA00, 0xFF5A1EA0};

struct StoneAndLava {
    int stone = 0;
    int lava = 0;
};

// Writes both into `folder`, which the owner then walks, and registers them in one loading pass
// with the cache off. Ids 0 when something failed.
inline StoneAndLava LoadStoneAndLava(FolderOwner& owner, TextManager& textures, const fs::path& folder)
{
    gc->config.SetInt("text", "useGTX", 0);
    const kdata::TexturePicture picture = kdata::DrawTexture(16, 16, 3, [](int x, int y) {
        return kStoneQuadrants[(y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)];
    });
    StoneAndLava ids;
    if (kdata::WriteTexture(folder.string(), "stone", picture).empty() ||
        !kdata::WriteTextureFrames(folder.string(), "lava", {kLavaFrames[0], kLavaFrames[1], kLavaFrames[2], kLavaFrames[3]}))
        return ids;
    owner.folder = folder.string();
    textures.ReadConfig();
    textures.ScanTextureFolders();
    textures.BeginRegistration();
    ids.stone = textures.GetTextureId("stone", 0, 0);
    ids.lava = textures.GetTextureId("lava#5", 0, 0);
    if (textures.EndRegistration(1) != 1) ids = StoneAndLava{};
    return ids;
}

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
