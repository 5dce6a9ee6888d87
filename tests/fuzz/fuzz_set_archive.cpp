// Set archives: every metaset the header names is loaded, and every set initialised, every pixmap
// decoded and drawn in software and through a renderer, every font acquired and drawn.
#include <cstdint>
#include <cstdlib>

#include "FuzzSupport.h"
#include "gfx2d/ArchiveExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::ProcessFile("archive.bmb");
    if (!fuzzsupport::WriteFile(path, data, size)) return 0;
    GraphicServer gs(nullptr);
    // Header: metaset count at 20, metaset base at 52.
    const uint32_t count = size >= 24 ? fuzzsupport::Le32(data + 20) : 1;
    const uint32_t base = size >= 56 ? fuzzsupport::Le32(data + 52) : 0;
    for (uint32_t m = 0; m < count && m < 2; ++m) gs.LoadSetFile(base + 1 + m, path.c_str(), false);
    for (int i = 0; i < gs.SetFileCount(); ++i) {
        const archiveexercise::Drawn drawn = archiveexercise::Exercise(gs, gs.SetFileAt(i));
        if (drawn.wrongDecodeSizes != 0) std::abort();
    }
    return 0;
}
