// Loading 64 textures of 256 x 256 from their image files (TGA and JPEG) against loading them
// from the texture cache, per coding of its levels. The cache, raw and deflated, must load at
// least five times faster than either kind of image file; the closing lines print the ratios.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GSearchPaths.h"
#include "kdata/KTextureCache.h"
#include "kdata/KTextureFolder.h"
#include "kdata/KTextureSet.h"
#include "render/image/TextManager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kTextures = 64;
constexpr int kSide = 256;

using BenchOwner = kdata::KFolderTextures;

struct Set {
    fs::path root;
    BenchOwner tga;
    BenchOwner jpeg;
};

uint8_t Clamp(int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// A picture as the game's are: colour gradients, tiles with dark joints, soft ripples and a faint
// grain; texture t shifts the colours and the pattern.
kdata::TexturePicture GamePicture(int t)
{
    return kdata::DrawTexture(kSide, kSide, 3, [t](int x, int y) {
        const float ripple = 12.0f * std::sin(float(x + 3 * t) * 0.07f) * std::cos(float(y) * 0.05f);
        const bool joint = (x + 5 * t) % 64 < 2 || (y + 7 * t) % 32 < 2;
        const uint32_t h = (uint32_t(x) * 73856093u) ^ (uint32_t(y) * 19349663u) ^ (uint32_t(t) * 83492791u);
        const int grain = int(h >> 29) - 4;
        const int shade = joint ? -60 : 0;
        const int r = 90 + (x * 100) / kSide + 2 * t + int(ripple) + shade + grain;
        const int g = 70 + (y * 80) / kSide + int(ripple) + shade + grain;
        const int b = 50 + ((x + y) * 40) / kSide + 3 * t + shade + grain;
        return 0xFF000000u | uint32_t(Clamp(r)) << 16 | uint32_t(Clamp(g)) << 8 | Clamp(b);
    });
}

// The texture set, written once: each picture as a TGA file and as a JPEG file.
Set& Textures()
{
    static Set set = [] {
        Set s;
        s.root = fs::temp_directory_path() / "kestrundo-bench-textures";
        fs::remove_all(s.root);
        fs::create_directories(s.root / "tga");
        fs::create_directories(s.root / "jpeg");
        s.tga.folder = (s.root / "tga").string();
        s.jpeg.folder = (s.root / "jpeg").string();
        for (int t = 0; t < kTextures; ++t) {
            const kdata::TexturePicture picture = GamePicture(t);
            const std::string name = "tex" + std::to_string(t);
            kdata::WriteTexture(s.tga.folder, name, picture);
            std::vector<uint8_t> rgb(picture.pixels.size());
            for (size_t i = 0; i < rgb.size(); i += 3) {
                rgb[i] = picture.pixels[i + 2];
                rgb[i + 1] = picture.pixels[i + 1];
                rgb[i + 2] = picture.pixels[i];
            }
            kdata::WriteBytesFile(s.jpeg.folder + "/" + name + ".jpg", kdata::EncodeJpeg(rgb.data(), kSide, kSide, 3, 85));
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

// Arg 0: TGA files, 1: JPEG files.
void BM_LoadFromImages(benchmark::State& state)
{
    GClass engine;
    Set& set = Textures();
    Configure((set.root / "none.gtx").string(), 0, 0);
    BenchOwner& owner = state.range(0) ? set.jpeg : set.tga;
    for (auto _ : state) LoadAll(owner);
}
BENCHMARK(BM_LoadFromImages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Arg: the coding of the cache's levels, 0 raw, 1 deflate, 2 JPEG.
void BM_LoadFromCache(benchmark::State& state)
{
    GClass engine;
    Set& set = Textures();
    const std::string cache = (set.root / ("db" + std::to_string(state.range(0)) + ".gtx")).string();
    fs::remove(cache);
    Configure(cache, 1, int(state.range(0)));
    LoadAll(set.tga);   // fills the cache
    state.counters["cacheMB"] = double(fs::file_size(cache)) / (1 << 20);
    for (auto _ : state) LoadAll(set.tga);
}
BENCHMARK(BM_LoadFromCache)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The console report, keeping each run's real and processor times for the closing ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (run.run_type == Run::RT_Iteration) {
                real[run.benchmark_name()] = run.GetAdjustedRealTime();
                cpu[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(reports);
    }
    std::map<std::string, double> real, cpu;
};

// One line per cache coding: its time and how many times faster it loads than the TGA and the
// JPEG files; raw and deflate carry the target.
void PrintRatios(const char* clock, std::map<std::string, double>& times)
{
    static const char* const kCodings[3] = {"raw", "deflate", "JPEG"};
    const double tga = times["BM_LoadFromImages/0"], jpeg = times["BM_LoadFromImages/1"];
    for (int c = 0; c < 3; ++c) {
        const double cache = times["BM_LoadFromCache/" + std::to_string(c)];
        if (cache <= 0.0 || tga <= 0.0 || jpeg <= 0.0) continue;
        const double worst = std::min(tga, jpeg) / cache;
        std::printf("%s time, cache %-7s %8.2f ms: %5.1fx faster than TGA files (%.2f ms), %5.1fx than JPEG files "
                    "(%.2f ms)%s\n",
                    clock, kCodings[c], cache, tga / cache, tga, jpeg / cache, jpeg,
                    c == 2 ? "" : worst >= 5.0 ? "; target 5x met" : "; target 5x MISSED");
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Processor time as well: on a busy machine the real time counts the waits for a core.
    PrintRatios("real", reporter.real);
    PrintRatios("processor", reporter.cpu);
    benchmark::Shutdown();
    return 0;
}
