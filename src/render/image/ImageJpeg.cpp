// JPEG images through libjpeg, delivered as blue, green, red.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <utility>

#include <jpeglib.h>
#include <jerror.h>

#include "core/GLog.h"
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
    bool endReached;     // the file ended before an end-of-image marker
    bool dataMissing;    // ... and the scan data then lacked bits it needed
};

[[noreturn]] void ExitOnError(j_common_ptr info)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    info->err->format_message(info, errors->message);
    std::longjmp(errors->back, 1);
}

// The library supplies an end marker when the file ends and goes on. When only the marker was
// missing every scan is whole and the picture is good; when the file ended inside scan data the
// entropy decoder also reports running into that marker, and the picture is damaged.
void NoteWarning(j_common_ptr info, int level)
{
    JpegErrors* errors = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_JPEG_EOF) errors->endReached = true;
    if (info->err->msg_code == JWRN_HIT_MARKER && errors->endReached) errors->dataMissing = true;
}

// A progressive file that ends between two scans decodes without running short of bits, yet lacks
// the later scans: some coefficient has then not been sent down to its last bit.
bool EveryCoefficientSent(const jpeg_decompress_struct& info)
{
    if (!info.progressive_mode || !info.coef_bits) return true;
    for (int c = 0; c < info.num_components; ++c)
        for (int k = 0; k < DCTSIZE2; ++k)
            if (info.coef_bits[c][k] != 0) return false;
    return true;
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
    // A progressive file was read whole before its first row came out; its coefficient table
    // goes with the image at the finish.
    const bool everyCoefficient = EveryCoefficientSent(info);
    jpeg_finish_decompress(&info);
    const bool whole = !errors.dataMissing && everyCoefficient;
    jpeg_destroy_decompress(&info);
    if (errors.endReached && !whole) return ImageFail(kFormat, "file cut short inside its scan data");
    if (errors.endReached) LogWarning("[Image] %s: end-of-image marker missing; every row decoded", kFormat);
    return 1;
}

} // namespace

int ReadJpeg(FILE* file, uint8_t** pixels, size_t capacity, int* width, int* height, int* bytesPerPixel)
{
    ImagePixels target(pixels, capacity);
    if (!DecodeJpeg(file, &target)) return 0;
    return target.Keep(width, height, bytesPerPixel);
}
