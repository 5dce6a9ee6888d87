#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Frame grabs of a window and AVI video files.
namespace sys {

// A copy of a window's client area: 32-bit pixels (bytes blue, green, red and an unused fourth),
// rows bottom to top, `width` pixels each.
struct WindowGrab {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Copies what is visible of `window` (the renderer's window handle: an HWND on Windows, an
// SDL_Window on Linux, whose OpenGL context must be current there, since its pixels are read
// from the frame buffer), at most maxWidth x maxHeight pixels from its top left corner. False
// with the reason in `error` when there is no window or the copy failed.
bool GrabWindow(void* window, int maxWidth, int maxHeight, WindowGrab& grab, std::string& error);

// The one video stream of an AVI file. Frames are width x height 32-bit pixels, an uncompressed
// device-independent bitmap each (rows bottom to top).
struct AviVideoFormat {
    int width = 0;
    int height = 0;
    int framesPerSecond = 0;
    uint32_t compressor = 0;   // four characters, the first in the low byte; "DIB " is none
    int dataRate = 0;          // bytes per second the compressor aims at; 0 leaves it free
};

// The four characters of a chunk or stream code, the first in the low byte.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}
constexpr uint32_t kAviUncompressed = FourCC('D', 'I', 'B', ' ');

class AviWriter {
public:
    virtual ~AviWriter() = default;
    // Appends frame `index` (frames come in order from 0) of `bytes` bytes as a key frame.
    virtual bool AppendFrame(int index, const void* pixels, size_t bytes, std::string& error) = 0;
    // Finishes the file and releases it; true when everything reached the file. Later calls and
    // the destructor do nothing more.
    virtual bool Close(std::string& error) = 0;
};

// The platform's AVI writer: Video for Windows on Windows (null when its version is below 1.10),
// our own writer on Linux. Null with the reason in `error` when the file or its stream cannot be
// made; then no file handle or stream stays open. Both write under AviTemporaryName(path) and
// rename the file to `path` when it is closed whole.
std::unique_ptr<AviWriter> OpenAviWriter(const char* path, const AviVideoFormat& format,
                                         std::string& error);
std::string AviTemporaryName(const char* path);

// Our own writer, in both builds: plain RIFF with uncompressed frames ('00db' chunks) and an
// 'idx1' index written when the file is closed. Any other compressor code is written
// uncompressed as well. A file that would outgrow kRiffAviMaxBytes takes no further frames.
constexpr uint64_t kRiffAviMaxBytes = 0x7FFFFFFF;
std::unique_ptr<AviWriter> OpenRiffAviWriter(const char* path, const AviVideoFormat& format,
                                             std::string& error);

} // namespace sys
