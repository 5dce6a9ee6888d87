// Sound archives: opened, every sample's format asked and the sample read whole and in pieces,
// every sound set asked for its range and registered by the sound system (on a device that mixes
// into memory), as the game does at start-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/GClass.h"
#include "core/GDataFiles.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GSoundFile.h"
#include "gfx2d/GraphicServer.h"
#include "sound/GSound.h"
#include "sys/SysSound.h"

namespace {

// The sets' ranges as the sound system takes them: registering must neither hang nor read outside.
void RegisterSets(const std::string& path, uint32_t setBase)
{
    static GClass engine;   // the archive entry reads its folder from the configuration
    static const bool device = sys::SetSoundTestDevice(sys::kSoundTestLoopback, 22050);
    if (!device) return;
    GApp app;
    auto* entry = new GDataFile(&app, "dir", "sounds.wmw", 0, 0, 0);
    std::snprintf(entry->path, sizeof entry->path, "%s", path.c_str());
    app.dataFiles.AddSoundArchive(entry);
    GSound sound(&app);
    if (!sound.Init(0, 22050)) return;
    for (uint32_t s = 0; s < 8; ++s) sound.RegisterSoundSet(static_cast<int>(setBase + s));
    sound.Shutdown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::ProcessFile("sounds.wmw");
    if (!fuzzsupport::WriteFile(path, data, size)) return 0;
    GraphicServer gs(nullptr);
    if (!gs.OpenSoundFile(path.c_str()) || size < kSoundArchiveHeaderSize) return 0;
    const GSoundArchiveHeader h = GSoundArchiveHeader::Read(data);
    for (uint32_t s = 0; s < 8; ++s) {
        uint32_t first = 0, end = 0;
        gs.GetSoundSetInfo(h.setBase + s, &first, &end);
    }
    RegisterSets(path, h.setBase);
    std::vector<uint8_t> buffer;
    for (uint32_t k = 0; k < 8; ++k) {
        const uint32_t id = h.sampleBase + k;
        GSampleFormat format;
        int bytes = 0;
        if (!gs.GetSampleInfo(id, &format, &bytes)) continue;
        if (bytes < 0) std::abort();
        if (bytes > (1 << 24)) continue;   // reading that much proves nothing more
        buffer.assign(static_cast<size_t>(bytes) + 16, 0);
        if (gs.ReadSample(id, buffer.data(), -1) > bytes) std::abort();
        // Pieces: from the start, the middle, the end and past it, of sizes around the rest.
        for (int offset : {0, bytes / 2, bytes - 1, bytes, bytes + 7, -3})
            for (int max : {1, 7, bytes / 3, bytes, -1})
                if (gs.ReadSampleData(id, buffer.data(), offset, max) > bytes) std::abort();
    }
    return 0;
}
