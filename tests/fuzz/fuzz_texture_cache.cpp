// Texture cache files of any content: the reader must reject or accept them without reading
// outside its buffers, and a frame of an accepted cache must load or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "render/image/TextManager.h"

namespace {

class CacheOnlyOwner : public GTextureOwner {
public:
    GRend* ActiveRenderer() override { return nullptr; }
    float SimulationClock() override { return 0.0f; }
    void WalkTextureFolders(GSearchVisitor&) override {}
    std::string ExpandPath(const char* path) override { return path; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static GClass engine;
    static const std::string path = (std::filesystem::temp_directory_path() / "fuzz_texture_cache.gtx").string();
    engine.config.SetString("text", "gtx", path.c_str());
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    CacheOnlyOwner owner;
    TextManager manager(&owner);
    manager.ReadConfig();
    manager.ScanTextureFolders();
    manager.BeginRegistration();
    manager.GetTextureId("ab", 0, 0);
    manager.GetTextureId("a#5", 0, 0);
    manager.EndRegistration(1);
    return 0;
}
