#include "kdata/KGameArchives.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/GDataFiles.h"
#include "kdata/KSetArchiveWriter.h"

namespace kdata {

bool WriteGameArchives(const std::string& folder, std::string* error)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(folder) / "data", ec);
    uint32_t firstSet = 100000;
    for (const GArchiveName& a : kPixmapArchiveNames) {
        KSetArchiveWriter writer;
        // Every archive keeps to ranges of its own: the loader refuses overlapping ones.
        writer.metasetBase = static_cast<uint32_t>(a.id32) - 1;
        writer.setBase = firstSet - 1;
        KMetaset metaset;
        metaset.depth = 32;
        KSet set;
        set.firstPixmapId = firstSet * 10;
        firstSet += 1000;
        set.AddPixmap(OpaquePicture(16, 16, [&](int x, int y) {
            return static_cast<uint32_t>(x * 16) << 16 | static_cast<uint32_t>(y * 16) << 8 |
                   static_cast<uint32_t>(a.id32 & 0xFF);
        }));
        metaset.sets.push_back(set);
        writer.metasets.push_back(metaset);
        std::string file = a.name;
        std::replace(file.begin(), file.end(), '\\', '/');
        const std::string path = (std::filesystem::path(folder) / file).string();
        if (!writer.Write(path)) {
            if (error) *error = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace kdata
