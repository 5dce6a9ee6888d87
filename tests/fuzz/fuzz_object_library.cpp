// An object library as the world indexes it at start-up: every entry it lists is then loaded,
// placed and deleted, and the world cleared, without a read beyond the file or a chunk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/GSearchPaths.h"
#include "world/GOccluderVolume.h"
#include "world/GTriggerZone.h"
#include "world/GWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzzsupport::ProcessFile("library.g");
    if (!fuzzsupport::WriteFile(path, data, size)) return 0;
    GNodeRegistry registry;
    GWorld world;
    world.context.registry = &registry;
    world.context.walkObjectFolders = [&path](GSearchVisitor& visitor) {
        visitor.Visit(path.c_str(), "library", ".g", sys::DirEntry{"library.g", false});
    };
    world.OpenLibraries();
    std::vector<std::string> names;
    world.ForEachEntry([&names](const GLibraryEntry& e) { names.push_back(e.name); });
    for (const std::string& name : names)
        if (GNode* node = world.Instantiate(name.c_str(), 0, 0)) {
            node->PlaceObjects(nullptr, nullptr);
            if (GNode* copy = world.Instantiate(name.c_str(), 1, 1)) delete copy;
        }
    // The placed occluders build their volumes for a camera, and the zones see a truck pass.
    GView view;
    view.SetPosition(1.0f, -20.0f, 2.0f);
    world.GatherOccluders(&view);
    for (GOccluderVolume* v : world.context.occluderVolumes) {
        v->UpdateSelectors();
        v->TestBox({{-1.0f, 5.0f, -1.0f}, {1.0f, 6.0f, 1.0f}});
    }
    for (GTriggerZone* z = world.context.triggerZones; z; z = z->nextZone)
        z->Update({0.0f, -10.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 2.0f);
    world.Clear();
    return 0;
}
