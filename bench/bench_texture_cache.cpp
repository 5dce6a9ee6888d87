// Loading 64 textures of 256 x 256 from their image files against loading them from the texture
// cache, raw and deflated. The cache must be at least five times faster than the images.
#include <cstdio>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GSearchPaths.h"
#include "kdata/KTextureSet.h"
#include "render/image/TextManager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kTextures = 64;
constexpr int kSide = 256;

class BenchOwner : public GTextureOwner {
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

struct Set {
    fs::path root;
    BenchOwner owner;
};

// The texture set, written once: photographs-like noise so that deflate has work to do.
Set& Textures()
{
    static Set set = [] {
        Set s;
        s.root = fs::temp_directory_path() / "kestrundo-bench-textures";
        fs::remove_all(s.root);
        fs::create_directories(s.root / "text");
        s.owner.folder = (s.root / "text").string();
        for (int t = 0; t < kTextures; ++t) {
            const kdata::TexturePicture picture = kdata::DrawTexture(kSide, kSide, 3, [t](int x, int y) {
                const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(t) * 83492791u);
                return 0xFF000000u | ((x + t) & 255) << 16 | ((y * 2) & 255) << 8 | (h >> 28) * 8;
            });
            kdata::WriteTexture(s.owner.folder, "tex" + std::to_string(t), picture);
        }
        return s;
    }();
    return set;
}

void LoadAll(BenchOwner& owner)
{
    TextManager manager(&owner);
    manager.ReadConfig();
    manager.ScanTextureFolders();
    manager.BeginRegistration();
    for (int t = 0; t < kTextures; ++t) manager.GetTextureId(("tex" + std::to_string(t)).c_str(), 0, 0);
    manager.EndRegistration(1);
}

void Configure(const std::string& cache, int useGTX, int compress)
{
    gc->config.SetString("text", "gtx", cache.c_str());
    gc->config.SetInt("text", "useGTX", useGTX);
    gc->config.SetInt("text", "compressGTX", compress);
}

void BM_LoadFromImages(benchmark::State& state)
{
    GClass engine;
    Set& set = Textures();
    Configure((set.root / "none.gtx").string(), 0, 0);
    for (auto _ : state) LoadAll(set.owner);
}
BENCHMARK(BM_LoadFromImages)->Unit(benchmark::kMillisecond);

void BM_LoadFromCache(benchmark::State& state)
{
    GClass engine;
    Set& set = Textures();
    const std::string cache = (set.root / ("db" + std::to_string(state.range(0)) + ".gtx")).string();
    fs::remove(cache);
    Configure(cache, 1, int(state.range(0)));
    LoadAll(set.owner);   // fills the cache
    for (auto _ : state) LoadAll(set.owner);
}
BENCHMARK(BM_LoadFromCache)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
