#include "KDemoLight.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "KDemoWorld.h"
#include "world/GNodeRegistry.h"
#include "world/GWorld.h"
#include "world/light/GLightCalc.h"

namespace kdata {

bool BakeLevelLight(const std::string& folder, const std::string& level, KBakeResult* result, std::string* error)
{
    const auto start = std::chrono::steady_clock::now();
    auto fail = [&](const std::string& text) {
        if (error) *error = text;
        return false;
    };
    // The calculator outlives the world, so the nodes leave it while it stands.
    GNodeRegistry registry;
    GLightCalc calc;
    GWorld world;
    world.context.registry = &registry;
    world.context.lightCalc = &calc;
    calc.SetApp(&world.context);
    const std::string levelFolder = folder + "/";
    PointWorldAt(world.context, folder, levelFolder);
    world.context.loadMotionFile = [](const char*) {};

    world.OpenLibraries();
    world.ResetLightList();
    world.CreateGlobalLight();
    if (!world.LoadLevel(level.c_str())) return fail("cannot load " + levelFolder + level + ".hi to light it");
    // The calculation makes intensity bytes only for a world that has a view.
    world.AddView(nullptr);
    world.FinishLoading();

    const std::string cache = (std::filesystem::path(folder) / (level + ".lt")).string();
    // A cache left from an earlier run is replaced: every light is computed afresh.
    std::error_code ec;
    std::filesystem::remove(cache, ec);
    calc.LoadCache(cache.c_str());
    if (!calc.RunCommand("CLSHALL")) return fail("the light calculation did not run");
    if (!std::filesystem::exists(cache, ec)) return fail("cannot write the light cache " + cache);

    if (result) {
        result->lights = calc.LightCount();
        result->litMeshes = 0;
        for (int i = 0; i < calc.LightCount(); ++i)
            for (const GLitMesh* lit = calc.Light(i).meshes; lit; lit = lit->next) ++result->litMeshes;
        result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return true;
}

}  // namespace kdata
