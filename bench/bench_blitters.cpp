// The software blitters against a plain memcpy of the bytes they write: a 256 x 256 pixmap
// drawn into an 800 x 600 target of 32 bits (and one of 16 bits), whole and cut by the clip.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "gfx2d/GraphicServer.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

namespace {

constexpr int kSide = 256;
constexpr int kTargetW = 800;
constexpr int kTargetH = 600;

enum Pixmap {
    kPlainOpaque = 1,    // converted for 32 bits: four bytes per pixel, copied row by row
    kPlainAlpha,         // four bytes with alpha, half of them blended
    kRunsOpaque,         // one long opaque run after another
    kRunsBlended,        // stretches of clear, opaque and blended pixels
    kRunsIndex,          // palette indices in 7-bit runs
    kPlainIndex,         // palette indices, plain
};

KPixmapDesc Picture(int format, bool alpha, bool runLength, bool mixed)
{
    KPixmapDesc d;
    d.format = format;
    d.alpha = alpha;
    d.runLength = runLength;
    d.width = d.height = kSide;
    d.paletteId = format == 8 ? 1 : 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint32_t a = 255;
            if (mixed) a = (x / 16 + y / 8) % 3 == 0 ? 0 : ((x / 16 + y / 8) % 3 == 1 ? 255 : 100 + (x % 100));
            else if (alpha) a = x % 2 ? 255 : 128;
            d.argb.push_back((a << 24) | static_cast<uint32_t>((x * 3) << 16 | (y * 5) << 8 | (x ^ y)));
            d.index.push_back(static_cast<uint8_t>((x / 5 + y) & 0xFF));
            d.opacity.push_back(static_cast<uint8_t>(a));
        }
    return d;
}

// One server per target depth, its set loaded from an archive written for that depth.
struct Scene {
    explicit Scene(int depth) : graphics(nullptr)
    {
        KSetArchiveWriter w;
        KPalette p{};
        for (int i = 0; i < 768; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        w.palettes = {p};
        KMetaset m;
        m.depth = static_cast<uint32_t>(depth);
        KSet s;
        s.AddPixmap(Picture(24, false, false, false));
        s.AddPixmap(Picture(24, true, false, false));
        s.AddPixmap(Picture(24, false, true, false));
        s.AddPixmap(Picture(24, false, true, true));
        s.AddPixmap(Picture(8, false, true, false));
        s.AddPixmap(Picture(8, false, false, false));
        m.sets = {s};
        w.metasets = {m};
        const auto dir = std::filesystem::temp_directory_path() / "kestrundo-bench";
        std::filesystem::create_directories(dir);
        const std::string path = (dir / ("blit" + std::to_string(depth) + ".bmb")).string();
        ok = w.Write(path) && graphics.LoadSetFile(1, path.c_str(), false) && graphics.InitSet(1);
        const int bytes = depth == 32 ? 4 : 2;
        pixels.assign(static_cast<size_t>(kTargetW) * kTargetH * bytes, 0x40);
        surface = {pixels.data(), kTargetW, kTargetH, depth, kTargetW * bytes, {0, 0, kTargetW, kTargetH}};
        graphics.SetTarget(&surface);
    }
    GraphicServer graphics;
    std::vector<uint8_t> pixels;
    GSurface surface;
    bool ok = false;
};

Scene& Scene32()
{
    static Scene scene(32);
    return scene;
}

Scene& Scene16()
{
    static Scene scene(16);
    return scene;
}

// The bytes one whole pixmap covers in the target, copied row by row.
void Memcpy(benchmark::State& state, int bytesPerPixel)
{
    const size_t row = static_cast<size_t>(kSide) * bytesPerPixel;
    std::vector<uint8_t> source(row * kSide, 0x5A);
    std::vector<uint8_t> target(static_cast<size_t>(kTargetW) * bytesPerPixel * kTargetH);
    const size_t pitch = static_cast<size_t>(kTargetW) * bytesPerPixel;
    for (auto _ : state) {
        for (int y = 0; y < kSide; ++y) std::memcpy(&target[(y + 100) * pitch + 100 * bytesPerPixel], &source[y * row], row);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(row) * kSide);
}

void Draw(benchmark::State& state, Scene& scene, Pixmap pixmap, int bytesPerPixel, bool clipped)
{
    if (!scene.ok) {
        state.SkipWithError("the benchmark's archive did not load");
        return;
    }
    // Cut by the clip on both sides and at the top: a quarter of the rows and half the columns hidden.
    scene.surface.clip = clipped ? GRect{164, 164, 292, kTargetH} : GRect{0, 0, kTargetW, kTargetH};
    const int64_t visible = clipped ? 128LL * 192 : static_cast<int64_t>(kSide) * kSide;
    for (auto _ : state) {
        benchmark::DoNotOptimize(scene.graphics.DrawPixmap(pixmap, 100, 100, 0, 0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * visible * bytesPerPixel);
    scene.surface.clip = {0, 0, kTargetW, kTargetH};
}

void BM_Memcpy32(benchmark::State& s) { Memcpy(s, 4); }
void BM_Memcpy16(benchmark::State& s) { Memcpy(s, 2); }
void BM_PlainCopy32(benchmark::State& s) { Draw(s, Scene32(), kPlainOpaque, 4, false); }
void BM_PlainAlpha32(benchmark::State& s) { Draw(s, Scene32(), kPlainAlpha, 4, false); }
void BM_PlainIndex32(benchmark::State& s) { Draw(s, Scene32(), kPlainIndex, 4, false); }
void BM_RunsOpaque32(benchmark::State& s) { Draw(s, Scene32(), kRunsOpaque, 4, false); }
void BM_RunsOpaqueClipped32(benchmark::State& s) { Draw(s, Scene32(), kRunsOpaque, 4, true); }
void BM_RunsBlended32(benchmark::State& s) { Draw(s, Scene32(), kRunsBlended, 4, false); }
void BM_RunsIndex32(benchmark::State& s) { Draw(s, Scene32(), kRunsIndex, 4, false); }
void BM_PlainCopy16(benchmark::State& s) { Draw(s, Scene16(), kPlainOpaque, 2, false); }
void BM_RunsOpaque16(benchmark::State& s) { Draw(s, Scene16(), kRunsOpaque, 2, false); }
void BM_RunsBlended16(benchmark::State& s) { Draw(s, Scene16(), kRunsBlended, 2, false); }

} // namespace

BENCHMARK(BM_Memcpy32);
BENCHMARK(BM_PlainCopy32);
BENCHMARK(BM_PlainAlpha32);
BENCHMARK(BM_PlainIndex32);
BENCHMARK(BM_RunsOpaque32);
BENCHMARK(BM_RunsOpaqueClipped32);
BENCHMARK(BM_RunsBlended32);
BENCHMARK(BM_RunsIndex32);
BENCHMARK(BM_Memcpy16);
BENCHMARK(BM_PlainCopy16);
BENCHMARK(BM_RunsOpaque16);
BENCHMARK(BM_RunsBlended16);

BENCHMARK_MAIN();
