// Texture cache files of any content: the reader must reject or accept them without reading
// outside its buffers, and a frame of an accepted cache must load or fail cleanly. The texture
// folder holds images of some of the cache's names, so a pass also replaces cached entries and
// stores new ones (the update path), and builds every kind of mip chain: a fading grey chain
// from a colour image (kind 1) and from a palette image (kind 3), a fading alpha chain (kind 2).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GSearchPaths.h"
#include "render/image/ImageFile.h"
#include "render/image/TextManager.h"

namespace {

class FolderOwner : public GTextureOwner {
public:
    explicit FolderOwner(std::string folder) : folder_(std::move(folder)) {}
    GRend* ActiveRenderer() override { return nullptr; }
    float SimulationClock() override { return 0.0f; }
    void WalkTextureFolders(GSearchVisitor& visitor) override
    {
        GSearchPaths paths(nullptr);
        paths.Begin(GSearchPaths::kTextures);
        paths.WalkDir(folder_, visitor, 1);
    }
    std::string ExpandPath(const char* path) override { return path; }

private:
    std::string folder_;
};

// The images, written once per process: "ab" (colour, also a name of the seed caches), "k1"
// (colour), "k2" (colour with alpha), "k3" (8-bit palette).
std::string ImageFolder()
{
    const std::string folder = fuzzsupport::ProcessFile("textures");
    std::filesystem::create_directories(folder);
    std::vector<uint8_t> rgb(8 * 8 * 3), rgba(8 * 8 * 4), indices(8 * 8);
    uint8_t palette[kImagePaletteBytes] = {};
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7);
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t(i * 5);
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(i * 3);
    for (size_t i = 0; i < sizeof palette; ++i) palette[i] = uint8_t(i);
    SaveTga((folder + "/ab.tga").c_str(), nullptr, rgb.data(), 8 * 3, 0, 0, 8, 8, 24, 24, 0);
    SaveTga((folder + "/k1.tga").c_str(), nullptr, rgb.data(), 8 * 3, 0, 0, 8, 8, 24, 24, 0);
    SaveTga((folder + "/k2.tga").c_str(), nullptr, rgba.data(), 8 * 4, 0, 0, 8, 8, 32, 32, 0);
    SaveBmp((folder + "/k3.bmp").c_str(), palette, indices.data(), 8, 0, 0, 8, 8, 8, 8);
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GClass engine;
    static const std::string path = fuzzsupport::ProcessFile("db.gtx");
    static const std::string folder = ImageFolder();
    engine.config.SetString("text", "gtx", path.c_str());
    if (!fuzzsupport::WriteFile(path, data, size)) return 0;
    FolderOwner owner(folder);
    TextManager manager(&owner);
    manager.ReadConfig();
    manager.ScanTextureFolders();
    manager.BeginRegistration();
    manager.GetTextureId("ab", 0, 0);
    manager.GetTextureId("a#5", 0, 0);
    manager.GetTextureId("k1", 1, 0);
    manager.GetTextureId("k2", 2, 0);
    manager.GetTextureId("k3", 3, 0);
    manager.EndRegistration(1);
    // A second pass of the same run updates the file the first one wrote.
    manager.ReleaseTextures();
    manager.BeginRegistration();
    manager.GetTextureId("ab", 0, 0);
    manager.GetTextureId("k2", 2, 0);
    manager.EndRegistration(1);
    return 0;
}
