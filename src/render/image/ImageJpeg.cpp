// JPEG images through libjpeg, delivered as blue, green, red.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "render/image/ImageFile.h"
#include "render/image/ImagePixels.h"

namespace {

constexpr const char* kFormat = "JPEG";

// libjpeg's error manager with a way back: a decoding error must not unwind through the library's
// C frames, so error_exit jumps back to DecodeJpeg, which cleans up and fails.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
    bool cutShort;
};

[[noreturn]] void ExitOnError(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->back, 1);
}

void NoteWarning(j_common_ptr info, int level)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    // The library pads a file that ends early with an end marker and goes on; we want the failure.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) errors->cutShort = true;
}

// Only plain data lives in this frame: longjmp skips destructors.
int DecodeJpeg(FILE* file, ImagePixels* target)
{
    jpeg_decompress_struct info;
    JpegErrors errors;
    std::memset(&errors, 0, sizeof errors);
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = ExitOnError;
    errors.manager.emit_message = NoteWarning;
    if (setjmp(errors.back)) {
        jpeg_destroy_decompress(&info);
        return ImageFail(kFormat, "%s", errors.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
#ifdef JCS_EXTENSIONS
    info.out_color_space = JCS_EXT_BGR;
#else
    info.out_color_space = JCS_RGB;
#endif
    if (!ImageSizeAllowed(kFormat, info.image_width, info.image_height, 3)) {
        jpeg_destroy_decompress(&info);
        return 0;
    }
    jpeg_start_decompress(&info);
    uint8_t* out = nullptr;
    if (info.output_components == 3) out = target->Prepare(kFormat, info.output_width, info.output_height, 3);
    if (!out) {
        jpeg_destroy_decompress(&info);
        return info.output_components == 3 ? 0 : ImageFail(kFormat, "%d colour components", info.output_components);
    }
    const size_t rowBytes = size_t(info.output_width) * 3;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
#ifndef JCS_EXTENSIONS
    for (size_t i = 0; i < rowBytes * info.output_height; i += 3) std::swap(out[i], out[i + 2]);
#endif
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (errors.cutShort) return ImageFail(kFormat, "file cut short");
    return 1;
}

} // namespace

int ReadJpeg(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel)
{
    ImagePixels target(pixels, capacity);
    if (!DecodeJpeg(file, &target)) return 0;
    return target.Keep(width, height, bytesPerPixel);
}
