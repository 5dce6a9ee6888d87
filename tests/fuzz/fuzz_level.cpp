// A level hierarchy file loaded into a world that holds the demo's object library: whatever the
// bytes, the load ends (either way) without a fault, and clearing the world frees it all.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/GSearchPaths.h"
#include "kdata/KDemoWorld.h"
#include "kdata/KSetArchiveWriter.h"
#include "sys/SysMessageBox.h"
#include "world/GWorld.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string library = [] {
        const std::string path = fuzzsupport::ProcessFile("demo.g");
        kdata::WriteBytes(path, kdata::BuildObjectLibrary(kdata::DemoObjectLibrary()));
        // A placed object of a huge radius asks the user; the fuzzer answers.
        sys::SetMessageBoxSink([](const sys::MessageBoxRequest&) { return sys::kIdOk; });
        return path;
    }();
    const std::string level = fuzzsupport::ProcessFile("level.hi");
    if (!fuzzsupport::WriteFile(level, data, size)) return 0;

    GNodeRegistry registry;
    GWorld world;
    world.context.registry = &registry;
    world.context.walkObjectFolders = [](GSearchVisitor& visitor) {
        visitor.Visit(library.c_str(), "demo", ".g", sys::DirEntry{"demo.g", false});
    };
    world.context.firstWorldFolder = [] { return std::string("/tmp/"); };
    world.OpenLibraries();
    world.CreateGlobalLight();
    const std::string name = level.substr(5, level.size() - 5 - 3);   // after "/tmp/", without ".hi"
    world.LoadLevel(name.c_str());
    world.FinishLoading();
    world.Clear();
    return 0;
}
