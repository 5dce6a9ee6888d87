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
        KPixmapDesc picture;
        picture.format = 32;
        picture.width = 16;
        picture.height = 16;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.argb.push_back(0xFF000000u | static_cast<uint32_t>(x * 16) << 16 |
                                       static_cast<uint32_t>(y * 16) << 8 | static_cast<uint32_t>(a.id32 & 0xFF));
        set.AddPixmap(picture);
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
