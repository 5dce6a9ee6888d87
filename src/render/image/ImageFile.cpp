/*
 * Loads and saves image files by path, leaving the formats themselves to the Read and Write
 * functions. Loading picks a reader from the extension, opens the file, hands it over and closes
 * it again whatever the result. Saving wraps a writer in SaveThroughTemporary, so the target is
 * touched only after the whole image has been written and closed.
 */
#include "render/image/ImageFile.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "sys/SysFile.h"

namespace {

// Folds only A to Z of the first argument, so wanted must be given in lower case. Both strings
// must end together: ".jpe" does not match ".jpeg".
bool ExtensionIs(const char* extension, const char* wanted)
{
    for (; *extension && *wanted; ++extension, ++wanted) {
        char c = *extension;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *wanted) return false;
    }
    return *extension == *wanted;
}

// Writes through "<path>.tmp" and renames it over `path` only when every write succeeded.
template <class Write>
int SaveThroughTemporary(const char* path, Write write)
{
    if (!path || !*path) return 0;
    const std::string target = sys::ResolvePath(path);
    // Next to the target, so the rename stays within one directory.
    const std::string temporary = target + ".tmp";
    FILE* file = sys::OpenFile(temporary.c_str(), "wb");
    if (!file) {
        LogWarning("[Image] cannot create \"%s\"", temporary.c_str());
        return 0;
    }
    int ok = write(file);
    // Closing flushes buffered data, so an error such as a full disk may show only here. It must
    // also come before the rename, as Windows does not rename an open file.
    if (std::fclose(file) != 0) ok = 0;
    if (ok && std::rename(temporary.c_str(), target.c_str()) != 0) {
        // Renaming over an existing file fails on Windows: remove it first.
        sys::RemoveFile(target.c_str());
        if (std::rename(temporary.c_str(), target.c_str()) != 0) ok = 0;
    }
    if (!ok) {
        sys::RemoveFile(temporary.c_str());
        LogWarning("[Image] \"%s\" not written", path);
    }
    return ok;
}

} // namespace

int LoadImageFile(const char* path, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width,
                  int* height, int* bytesPerPixel, int frame)
{
    if (!path || !pixels) return 0;
    const char* dot = std::strrchr(path, '.');
    // A separator after the last dot means the dot belongs to a folder: "maps.v2/wall" has no
    // extension.
    const char* slash = std::strpbrk(dot ? dot : path, "/\\");
    const char* extension = dot && !slash ? dot : "";

    enum class Kind { None, Tga, Pcx, Bmp, Flm, Vtr, Jpeg } kind = Kind::None;
    if (ExtensionIs(extension, ".tga")) kind = Kind::Tga;
    else if (ExtensionIs(extension, ".pcx")) kind = Kind::Pcx;
    else if (ExtensionIs(extension, ".bmp")) kind = Kind::Bmp;
    else if (ExtensionIs(extension, ".flm")) kind = Kind::Flm;
    else if (ExtensionIs(extension, ".vtr")) kind = Kind::Vtr;
    else if (ExtensionIs(extension, ".jpg") || ExtensionIs(extension, ".jpeg")) kind = Kind::Jpeg;
    // Refused before the file is opened, so an unknown type is reported as such even when the file
    // does not exist.
    if (kind == Kind::None) {
        LogWarning("[Image] \"%s\": not an image type the game reads", path);
        return 0;
    }

    FILE* file = sys::OpenFile(path, "rb");
    if (!file) {
        LogWarning("[Image] cannot open \"%s\"", path);
        return 0;
    }
    int result = 0;
    switch (kind) {
    case Kind::Tga: result = ReadTga(file, palette, pixels, capacity, width, height, bytesPerPixel); break;
    case Kind::Pcx: result = ReadPcx(file, palette, pixels, capacity, width, height, bytesPerPixel); break;
    case Kind::Bmp: result = ReadBmp(file, palette, pixels, capacity, width, height, bytesPerPixel); break;
    // Film strips, angle maps and JPEG get no palette argument; the caller's palette stays as it
    // was.
    case Kind::Flm: result = ReadFlm(file, pixels, capacity, width, height, bytesPerPixel, frame); break;
    case Kind::Vtr: result = ReadVtr(file, pixels, capacity, width, height, bytesPerPixel); break;
    case Kind::Jpeg: result = ReadJpeg(file, pixels, capacity, width, height, bytesPerPixel); break;
    case Kind::None: break;
    }
    std::fclose(file);
    // Readers see only the open file, so the path is logged here, after the reason they gave.
    if (!result) LogWarning("[Image] \"%s\" not loaded", path);
    return result;
}

int SaveBmp(const char* path, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
            int x1, int y1, int sourceBits, int outputBits)
{
    // Capturing by reference is enough, since the writer runs before SaveThroughTemporary returns.
    return SaveThroughTemporary(path, [&](FILE* file) {
        return WriteBmp(file, palette, pixels, stride, x0, y0, x1, y1, sourceBits, outputBits);
    });
}

int SaveTga(const char* path, const uint8_t* palette, const uint8_t* pixels, int stride, int x0, int y0,
            int x1, int y1, int sourceBits, int outputBits, int runLength)
{
    return SaveThroughTemporary(path, [&](FILE* file) {
        return WriteTga(file, palette, pixels, stride, x0, y0, x1, y1, sourceBits, outputBits, runLength);
    });
}
