#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A writer of texture cache files from descriptions, for tests and tools. Levels are stored raw,
// deflated or JPEG-coded as each description asks.
namespace kdata {

enum CacheCoding { kCacheRaw = 0, kCacheDeflate = 1, kCacheJpeg = 2 };

struct CachedTextureDesc {
    std::string name;
    int bytesPerPixel = 3;
    int width = 1, height = 1;
    uint32_t time = 0;
    // Level 0 pixels (R, G, B(, A)); the smaller levels are the top-left pixel of level 0 repeated
    // unless given in `levels`.
    std::vector<uint8_t> level0;
    std::vector<std::vector<uint8_t>> levels;
    // How every level is stored; JPEG only for 1 or 3 bytes per pixel (others stay raw).
    int coding = kCacheRaw;
    int jpegQuality = 90;
};

// The bytes of a cache holding the textures: header, level data, level table, directory, strings.
std::vector<uint8_t> BuildTextureCache(const std::vector<CachedTextureDesc>& textures, uint32_t time = 0);

// Header fields by offset, for tests that damage a cache on purpose.
uint32_t CacheField(const std::vector<uint8_t>& cache, size_t offset);
void SetCacheField(std::vector<uint8_t>& cache, size_t offset, uint32_t value);

bool WriteBytesFile(const std::string& path, const std::vector<uint8_t>& bytes);

// A baseline JPEG of `components` (1 grey, 3 red, green, blue) bytes a pixel, rows from the top;
// empty when the encoder fails.
std::vector<uint8_t> EncodeJpeg(const uint8_t* pixels, int width, int height, int components, int quality);
// A zlib stream of the bytes at the best compression.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes);

} // namespace kdata
