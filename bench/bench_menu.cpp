// One frame of the main menu at 800 x 600 through OpenGL (background, title, the screens of the
// main menu, pointer) against one frame that only clears and presents, on the same window in the
// same run. The figure of the target is their ratio: a menu frame may take at most three times
// the empty one. Needs a display (make bench runs it under Xvfb).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchRatio.h"

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GDataFiles.h"
#include "kdata/KGameArchives.h"
#include "kdata/KGameSounds.h"
#include "menu/CMenu.h"
#include "render/GRend.h"
#include "sys/SysWindow.h"

namespace {

// The application with its display and the demo data, and a menu run on its main menu.
struct MenuBench {
    std::unique_ptr<GClass> engine;
    std::unique_ptr<CGameApp> app;
    std::unique_ptr<CMenu> menu;
    std::string why;

    bool Start()
    {
        namespace fs = std::filesystem;
        const fs::path dir = fs::temp_directory_path() / "kestrundo-bench-menu";
        std::string error;
        if (!kdata::WriteGameArchives(dir.string(), &error) || !kdata::WriteGameSounds(dir.string(), &error)) {
            why = error;
            return false;
        }
        engine = std::make_unique<GClass>();
        gc->config.SetString("Path", "dir", (dir.string() + "/").c_str());
        gc->config.SetInt("display", "inWindow", 1);
        app = std::make_unique<CGameApp>();
        app->mainMenuShown = 1;
        app->showVersion = 1;
        app->colorButtonNormal.Set(105, 110, 118);
        if (!sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &CGameApp::StaticWindowProc)) {
            why = "no window class";
            return false;
        }
        app->dataFiles.SetFolders("dir");
        for (const char* name : {"data\\r_global.wmw", "data\\r_game.wmw", "data\\kz_tracks.wmw"})
            app->dataFiles.AddSoundArchive(new GDataFile(app.get(), "dir", name, 0, 0, 0));
        for (const GArchiveName& a : kPixmapArchiveNames)
            app->dataFiles.AddPixmapArchive(new GDataFile(app.get(), "dir", a.name, a.id15, a.id16, a.id32));
        if (!app->game.StartMenu()) {
            why = "the display or the archives did not start";
            return false;
        }
        menu = std::make_unique<CMenu>(app.get());
        menu->CMode::Run();
        if (!menu->Init()) {
            why = "the menu did not start";
            return false;
        }
        for (int i = 0; i < 5; ++i) menu->Frame();   // the screens settle, textures are made
        return true;
    }
    void Stop()
    {
        if (menu) menu->Shutdown();
        menu.reset();
        if (app) {
            app->game.StopMenu();
            app->game.Destroy();
        }
        app.reset();
        if (engine) gc->config.Close();
        gc = nullptr;
        engine.reset();
    }
};

MenuBench* g_bench = nullptr;

void BM_MenuFrame(benchmark::State& state)
{
    for (auto _ : state) g_bench->menu->Draw();
}
BENCHMARK(BM_MenuFrame)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_ClearAndPresent(benchmark::State& state)
{
    GRend& rend = *g_bench->app->activeRend;
    for (auto _ : state) benchsupport::ClearAndPresent(rend);
}
BENCHMARK(BM_ClearAndPresent)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv)
{
    setenv("ALSOFT_DRIVERS", "null", 0);   // the menu's music plays into nothing
    setenv("KESTRUNDO_MSGBOX_ANSWERS", "", 0);
    benchmark::Initialize(&argc, argv);
    MenuBench bench;
    g_bench = &bench;
    if (!bench.Start()) {
        std::fprintf(stderr, "bench_menu: %s\n", bench.why.c_str());
        bench.Stop();
        return 1;
    }
    benchsupport::RatioReporter<benchmark::ConsoleReporter> reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double menu = reporter.Time("BM_MenuFrame"), empty = reporter.Time("BM_ClearAndPresent");
    if (menu > 0.0 && empty > 0.0)
        std::printf("menu frame %.1f us, clear and present %.1f us: ratio %.2f (target at most 3)\n", menu, empty,
                    menu / empty);
    bench.Stop();
    benchmark::Shutdown();
    return 0;
}
