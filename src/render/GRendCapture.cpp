#include <algorithm>
#include <cstring>
#include <string>

#include "core/GLog.h"
#include "render/GRend.h"
#include "render/image/ImageFile.h"
#include "sys/SysCapture.h"

// Frame grabs, screenshots and AVI capture.

namespace {

// The grab buffer has this much slack beyond the viewport in each direction.
constexpr int kCaptureMargin = 100;

int ViewportWidth(const GRect& r) { return std::max(0, r.x1 - r.x0); }
int ViewportHeight(const GRect& r) { return std::max(0, r.y1 - r.y0); }

// Finishes the stream's file and lets it go.
void FinishStream(std::unique_ptr<sys::AviWriter>& stream)
{
    std::string error;
    if (stream && !stream->Close(error))
        LogWarning("Renderer: the AVI file was not finished: %s", error.c_str());
    stream.reset();
}

} // namespace

int HalveFrame(const uint32_t* source, int width, int height, uint32_t* target)
{
    const int halfWidth = width / 2;
    const int halfHeight = height / 2;
    if (halfWidth < 1 || halfHeight < 1) return 0;
    // 16.16 fixed-point steps through the source; 64 bits so that wide frames do not overflow.
    const int64_t stepX = (int64_t(width) << 16) / halfWidth;
    const int64_t stepY = (int64_t(height) << 16) / halfHeight;
    int64_t sy = 0;
    for (int y = 0; y < halfHeight; ++y, sy += stepY) {
        const uint32_t* row0 = source + size_t(sy >> 16) * size_t(width);
        const uint32_t* row1 = row0 + width;
        uint32_t carry[4] = {};
        int64_t sx = 0;
        for (int x = 0; x < halfWidth; ++x, sx += stepX) {
            const size_t col = size_t(sx >> 16);
            const uint32_t block[4] = {row0[col], row0[col + 1], row1[col], row1[col + 1]};
            uint32_t out = 0;
            for (int channel = 0; channel < 4; ++channel) {
                const int shift = channel * 8;
                uint32_t sum = carry[channel];
                for (uint32_t p : block) sum += (p >> shift) & 0xFF;
                out |= (sum / 4) << shift;   // at most (4 x 255 + 3) / 4 = 255
                carry[channel] = sum % 4;
            }
            target[size_t(y) * halfWidth + x] = out;
        }
    }
    return 1;
}

void GRend::AllocCaptureBuffers(int halfSize)
{
    // An open stream is given up here; its file is finished rather than left open.
    FinishStream(captureStream);
    const size_t pixels = size_t(ViewportWidth(viewport) + kCaptureMargin) *
                          size_t(ViewportHeight(viewport) + kCaptureMargin);
    captureBuffer.assign(pixels, 0);
    if (halfSize)
        captureHalf.assign(pixels / 4, 0);
    else
        std::vector<uint32_t>().swap(captureHalf);
}

int GRend::OpenCapture(int halfSize, const char* fileName, int ignored, int framesPerSecond,
                       uint32_t compressor, int dataRate)
{
    AllocCaptureBuffers(halfSize);
    const int w = ViewportWidth(viewport);
    const int h = ViewportHeight(viewport);
    // The stream is declared with the size of the frames it will receive.
    sys::AviVideoFormat format;
    format.width = halfSize ? w / 2 : w;
    format.height = halfSize ? h / 2 : h;
    format.framesPerSecond = framesPerSecond;
    format.compressor = (compressor & 0xFF) ? compressor : sys::kAviUncompressed;
    format.dataRate = std::max(0, dataRate);
    if (!fileName || !*fileName || format.width < 1 || format.height < 1 || framesPerSecond < 1) {
        LogWarning("Renderer: no AVI capture of %dx%d frames at %d frames per second to \"%s\"",
                   format.width, format.height, framesPerSecond, fileName ? fileName : "");
        return 0;
    }
    std::string error;
    captureStream = sys::OpenAviWriter(fileName, format, error);
    if (!captureStream) {
        LogWarning("Renderer: cannot open the AVI file %s: %s", fileName, error.c_str());
        return 0;
    }
    captureWidth = format.width;
    captureHeight = format.height;
    captureFrame = 0;
    return 1;
}

void GRend::CloseCapture()
{
    std::vector<uint32_t>().swap(captureBuffer);
    std::vector<uint32_t>().swap(captureHalf);
    FinishStream(captureStream);
}

void GRend::GrabFrame(uint32_t* buffer)
{
    const int w = ViewportWidth(viewport);
    const int h = ViewportHeight(viewport);
    sys::WindowGrab grab;
    std::string error;
    if (!buffer || w < 1 || h < 1) {
        error = "the viewport is empty";
    } else if (sys::GrabWindow(window, w, h, grab, error)) {
        // A window smaller than the viewport fills its top left corner; the rest stays black.
        const int gw = std::min(grab.width, w);
        const int gh = std::min(grab.height, h);
        std::fill(buffer, buffer + size_t(w) * h, 0u);
        for (int row = 0; row < gh; ++row)
            std::memcpy(buffer + size_t(h - gh + row) * w, &grab.pixels[size_t(row) * grab.width],
                        size_t(gw) * 4);
        return;
    }
    FailGrab(error.c_str());
}

void GRend::FailGrab(const char* reason)
{
    LogWarning("Renderer: cannot grab the frame: %s", reason);
    grabFailed = 1;
}

int GRend::SaveCapturedFrame(const char* fileName, int bmp)
{
    const int w = ViewportWidth(viewport);
    const int h = ViewportHeight(viewport);
    if (w < 1 || h < 1 || captureBuffer.size() < size_t(w) * h) {
        // The buffers were made for a smaller viewport, or not at all: a grab would overrun them.
        LogWarning("Renderer: no capture buffer for a %dx%d frame", w, h);
        return 0;
    }
    grabFailed = 0;
    GrabFrame(captureBuffer.data());
    if (grabFailed) return 0;

    uint32_t* pixels = captureBuffer.data();
    if (!captureStream) {
        // Files want the top row first; the stream takes the rows as grabbed.
        for (int r = 0; r < h / 2; ++r)
            std::swap_ranges(pixels + size_t(r) * w, pixels + size_t(r + 1) * w,
                             pixels + size_t(h - 1 - r) * w);
    }
    int outWidth = w;
    int outHeight = h;
    if (!captureHalf.empty()) {
        if (!HalveFrame(pixels, w, h, captureHalf.data())) {
            LogWarning("Renderer: a %dx%d frame is too small to halve", w, h);
            return 0;
        }
        pixels = captureHalf.data();
        outWidth = w / 2;
        outHeight = h / 2;
    }

    // The picture lies at the buffer's start whatever the viewport's origin on the screen.
    if (captureStream) return WriteCaptureFrame(pixels, 0, 0, outWidth, outHeight);
    if (!fileName || !*fileName) {
        LogWarning("Renderer: a captured frame without a file name is not saved");
        return 0;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(pixels);
    if (bmp) return SaveBmp(fileName, nullptr, bytes, 4 * outWidth, 0, 0, outWidth, outHeight, 32, 24);
    return SaveTga(fileName, nullptr, bytes, 4 * outWidth, 0, 0, outWidth, outHeight, 32, 32, 1);
}

int GRend::WriteCaptureFrame(const uint32_t* pixels, int x0, int y0, int x1, int y1)
{
    if (!captureStream) return 0;
    const int w = x1 - x0;
    const int h = y1 - y0;
    if (w != captureWidth || h != captureHeight) {
        // A frame of another size would make the stream unreadable from here on.
        LogWarning("Renderer: a %dx%d frame does not fit the AVI stream of %dx%d frames", w, h,
                   captureWidth, captureHeight);
        return 0;
    }
    std::string error;
    if (!captureStream->AppendFrame(captureFrame, pixels, size_t(w) * h * 4, error)) {
        LogWarning("Renderer: AVI frame %d not written: %s", captureFrame, error.c_str());
        return 0;
    }
    ++captureFrame;
    return 1;
}
