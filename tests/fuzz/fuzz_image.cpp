// Image files, one reader per target (FUZZ_IMAGE_<format>): the reader gets the input as an open
// file, once into a buffer of its own making and once into a small one of the caller's.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/image/ImageFile.h"

namespace {

int Read(FILE* file, uint8_t* palette, uint8_t** pixels, size_t capacity, int* width, int* height, int* bpp, int frame)
{
#if defined(FUZZ_IMAGE_tga)
    return ReadTga(file, palette, pixels, capacity, width, height, bpp);
#elif defined(FUZZ_IMAGE_pcx)
    return ReadPcx(file, palette, pixels, capacity, width, height, bpp);
#elif defined(FUZZ_IMAGE_bmp)
    return ReadBmp(file, palette, pixels, capacity, width, height, bpp);
#elif defined(FUZZ_IMAGE_jpeg)
    (void)palette;
    return ReadJpeg(file, pixels, capacity, width, height, bpp);
#elif defined(FUZZ_IMAGE_flm)
    (void)palette;
    return ReadFlm(file, pixels, capacity, width, height, bpp, frame);
#elif defined(FUZZ_IMAGE_vtr)
    (void)palette;
    return ReadVtr(file, pixels, capacity, width, height, bpp);
#else
#error "FUZZ_IMAGE_<format> names the reader"
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static uint8_t small[256];
    for (int round = 0; round < 2; ++round) {
        FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
        if (!file) return 0;
        uint8_t palette[kImagePaletteBytes];
        uint8_t* pixels = round == 0 ? nullptr : small;
        const size_t capacity = round == 0 ? 0 : sizeof small;
        int w = 0, h = 0, bpp = 0;
        const int ok = Read(file, palette, &pixels, capacity, &w, &h, &bpp, round);
        std::fclose(file);
        if (ok) {
            // Touch every byte the reader says it delivered.
            const size_t bytes = static_cast<size_t>(w) * h * bpp;
            if (w <= 0 || h <= 0 || bpp < 1 || bpp > 4 || (round == 1 && bytes > sizeof small)) std::abort();
            volatile uint8_t sum = 0;
            for (size_t i = 0; i < bytes; ++i) sum = sum + pixels[i];
        }
        if (round == 0) delete[] pixels;
    }
    return 0;
}
