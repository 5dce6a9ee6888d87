/*
 * Builds texture cache files byte by byte and reads or patches single fields in them.
 * BuildTextureCache appends level data straight to the output while the level table, directory and
 * strings grow in separate buffers, then fills in the header and joins the buffers on. Levels may
 * pass through EncodeJpeg or DeflateBytes, whose empty result on failure makes a level fall back
 * to raw storage.
 */
#include "kdata/KTextureCache.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

#include "render/image/ImageFile.h"

namespace kdata {

namespace {

// Overwrites four bytes in place, lowest first; they must already exist, as nothing is resized or
// checked.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i));
}

} // namespace

std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality)
{
    if (!pixels || width <= 0 || height <= 0 || (components != 1 && components != 3)) return {};
    // Room for the worst case: a small picture at the highest quality outgrows its raw bytes.
    std::vector<uint8_t> out(size_t(width) * size_t(height) * size_t(components) * 2 + 4096);
    out.resize(CompressJpeg(pixels, width, height, components, quality, out.data(), out.size()));
    return out;
}

std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes)
{
    // compress2 takes the buffer's room in `size` and leaves the stream's real length there.
    uLongf size = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(size);
    if (compress2(out.data(), &size, bytes.data(), uLong(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    out.resize(size);
    return out;
}

uint32_t CacheField(const std::vector<uint8_t>& cache, size_t offset)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | cache[offset + i];
    return v;
}

void SetCacheField(std::vector<uint8_t>& cache, size_t offset, uint32_t value) { Put32(cache, offset, value); }

std::vector<uint8_t> BuildTextureCache(const std::vector<CachedTextureDesc>& textures, uint32_t time)
{
    // Room for the header, whose offsets are known only once all level data is in.
    std::vector<uint8_t> out(40, 0);
    std::vector<uint8_t> levelTable, directory, strings;
    uint32_t levelCount = 0;
    for (const CachedTextureDesc& t : textures) {
        int w = t.width, h = t.height, count = 0;
        const uint32_t first = levelCount;
        // Each side halves, but not below 1, until both are 1: an 8 x 2 texture gets four levels,
        // 8 x 2, 4 x 1, 2 x 1 and 1 x 1.
        for (;;) {
            std::vector<uint8_t> data;
            if (size_t(count) < t.levels.size()) {
                data = t.levels[size_t(count)];
            } else if (count == 0) {
                data = t.level0;
            } else {
                // level0 must hold at least one whole pixel here.
                for (int i = 0; i < w * h; ++i) data.insert(data.end(), t.level0.begin(), t.level0.begin() + t.bytesPerPixel);
            }
            std::vector<uint8_t> record(12, 0);
            std::vector<uint8_t> coded;
            if (t.coding == kCacheDeflate) coded = DeflateBytes(data);
            else if (t.coding == kCacheJpeg && (t.bytesPerPixel == 1 || t.bytesPerPixel == 3) &&
                     data.size() >= size_t(w) * h * t.bytesPerPixel)
                coded = EncodeJpeg(data.data(), w, h, t.bytesPerPixel, t.jpegQuality);
            // Only a successful coding sets the coding byte; otherwise it stays 0, raw, and the
            // plain data goes in.
            if (!coded.empty()) {
                record[0] = uint8_t(t.coding);
                data.swap(coded);
            }
            // Taken before the data is appended, so it is the level's own start in the file.
            Put32(record, 4, uint32_t(out.size()));
            Put32(record, 8, uint32_t(data.size()));
            levelTable.insert(levelTable.end(), record.begin(), record.end());
            out.insert(out.end(), data.begin(), data.end());
            ++count;
            ++levelCount;
            if (w == 1 && h == 1) break;
            w = std::max(1, w / 2);
            h = std::max(1, h / 2);
        }
        std::vector<uint8_t> entry(24, 0);
        entry[0] = uint8_t(t.bytesPerPixel);
        entry[2] = uint8_t(count);
        Put32(entry, 4, t.time);
        entry[8] = uint8_t(t.width);
        entry[9] = uint8_t(t.width >> 8);
        entry[10] = uint8_t(t.height);
        entry[11] = uint8_t(t.height >> 8);
        Put32(entry, 12, uint32_t(strings.size()));
        Put32(entry, 20, first);
        directory.insert(directory.end(), entry.begin(), entry.end());
        strings.insert(strings.end(), t.name.begin(), t.name.end());
        strings.push_back(0);
    }
    const uint32_t dataEnd = uint32_t(out.size());
    std::memcpy(out.data(), "TEXT", 4);
    Put32(out, 4, 200);
    Put32(out, 8, time);
    Put32(out, 12, dataEnd);
    Put32(out, 16, levelCount);
    Put32(out, 20, uint32_t(textures.size()));
    Put32(out, 24, uint32_t(strings.size()));
    Put32(out, 28, dataEnd);
    // These sums follow the order of the inserts below: with a single 1 x 1 raw texture of 3
    // bytes, data ends at 43, the directory starts at 55 and the strings at 79.
    Put32(out, 32, dataEnd + uint32_t(levelTable.size()));
    Put32(out, 36, dataEnd + uint32_t(levelTable.size() + directory.size()));
    out.insert(out.end(), levelTable.begin(), levelTable.end());
    out.insert(out.end(), directory.begin(), directory.end());
    out.insert(out.end(), strings.begin(), strings.end());
    return out;
}

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write, and its own failure
    // counts too.
    return std::fclose(file) == 0 && ok;
}

} // namespace kdata
