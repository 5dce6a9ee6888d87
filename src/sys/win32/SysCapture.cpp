/*
 * Captures a window's client area as 32-bit pixels and records frames to an AVI file through Video
 * for Windows. OpenAviWriter builds the file, the plain stream and the compressed stream, then
 * hands all three to a VfwAviWriter, which appends frames and releases everything in Close.
 * Recording goes to a temporary name, and Close renames it to the requested path, so a
 * half-written file does not appear there. Failures come back as false or null with a message in
 * the caller's error string.
 */
#include "sys/SysCapture.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include <windows.h>
#include <mmsystem.h>
#include <vfw.h>

namespace sys {
namespace {

// The cast to unsigned long makes a negative HRESULT print as its usual hex code: -2147467259
// gives 0x80004005.
std::string Failed(const char* call, HRESULT hr)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", call, static_cast<unsigned long>(hr));
    return text;
}

// Video for Windows: the file, the plain stream and the compressed stream frames go through.
class VfwAviWriter : public AviWriter {
public:
    // Takes over the three handles and the one AVIFileInit call that OpenAviWriter made; Close
    // gives them all back.
    VfwAviWriter(PAVIFILE f, PAVISTREAM s, PAVISTREAM c, std::string target, std::string temporaryName)
        : file(f), stream(s), compressed(c), path(std::move(target)), temporary(std::move(temporaryName))
    {
    }
    ~VfwAviWriter() override
    {
        // A destructor cannot report an error, so a caller that needs to know whether the file was
        // finished calls Close itself first.
        std::string ignored;
        Close(ignored);
    }

    bool AppendFrame(int index, const void* pixels, size_t bytes, std::string& error) override
    {
        if (!file) {
            error = "the file is closed";
            return false;
        }
        // AVIStreamWrite takes the size as a LONG, so a larger size_t would be cut by the cast
        // below.
        if (bytes > LONG_MAX) {
            error = "the frame is too large";
            return false;
        }
        // Writes one sample at position index. The frame goes into the compressed stream, which
        // encodes it on the way to the plain one. The key frame flag matches dwKeyFrameEvery = 1
        // in OpenAviWriter.
        const HRESULT hr = AVIStreamWrite(compressed, index, 1, const_cast<void*>(pixels),
                                          LONG(bytes), AVIIF_KEYFRAME, nullptr, nullptr);
        if (hr != 0) {
            error = Failed("AVIStreamWrite", hr);
            return false;
        }
        return true;
    }

    bool Close(std::string& error) override
    {
        // A second call does nothing and reports success, even if the first one failed; this lets
        // the destructor run after an explicit Close.
        if (!file) return true;
        // The streams go before the file they belong to, and AVIFileExit comes last because it
        // ends the library use that the releases still need.
        AVIStreamRelease(compressed);
        AVIStreamRelease(stream);
        AVIFileRelease(file);   // writes the index and the sizes
        AVIFileExit();
        // Marks the writer closed before the rename, so a failed rename does not lead to a second
        // release of the handles.
        file = nullptr;
        // Only the finished file takes the name asked for.
        if (!RenameOver(temporary.c_str(), path.c_str())) {
            RemoveFile(temporary.c_str());
            error = "finishing the file " + path + " failed";
            return false;
        }
        return true;
    }

private:
    PAVIFILE file;
    PAVISTREAM stream;
    PAVISTREAM compressed;
    std::string path;
    std::string temporary;   // the file's name until it is finished
};

} // namespace

// Copies the top left part of the client area by way of a memory bitmap, then reads that bitmap
// back as bottom-up 32-bit rows. The width and height in grab are set only on success, but its
// pixels may already be overwritten when the call fails.
bool GrabWindow(void* window, int maxWidth, int maxHeight, WindowGrab& grab, std::string& error)
{
    HWND hwnd = static_cast<HWND>(window);
    RECT client;
    if (!hwnd || !IsWindow(hwnd) || !GetClientRect(hwnd, &client)) {
        error = "there is no window";
        return false;
    }
    // The limits crop and do not scale: a 1920 wide client area with maxWidth 640 yields its left
    // 640 columns.
    const int width = std::min<int>(client.right - client.left, maxWidth);
    const int height = std::min<int>(client.bottom - client.top, maxHeight);
    // A minimized window has an empty client area and ends here, as does a limit below 1.
    if (width < 1 || height < 1) {
        error = "the window shows nothing";
        return false;
    }

    HDC windowDc = GetDC(hwnd);
    if (!windowDc) {
        error = "the window has no device context";
        return false;
    }
    HDC memoryDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = memoryDc ? CreateCompatibleBitmap(windowDc, width, height) : nullptr;
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memoryDc, bitmap);
        const BOOL copied = BitBlt(memoryDc, 0, 0, width, height, windowDc, 0, 0, SRCCOPY);
        SelectObject(memoryDc, old);   // GetDIBits wants the bitmap out of the context

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;   // positive: rows bottom to top
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // At 32 bits per pixel the rows need no padding, so width * height elements hold the
        // image.
        grab.pixels.assign(size_t(width) * height, 0);
        // GetDIBits returns the number of rows it copied, so anything short of the full height
        // counts as failure.
        ok = copied && GetDIBits(memoryDc, bitmap, 0, UINT(height), grab.pixels.data(), &info,
                                 DIB_RGB_COLORS) == height;
    }
    // Reached on success and failure alike, so each object is freed only if it was created.
    if (memoryDc) DeleteDC(memoryDc);
    if (bitmap) DeleteObject(bitmap);
    ReleaseDC(hwnd, windowDc);
    if (!ok) {
        error = "the window's pixels could not be copied";
        return false;
    }
    grab.width = width;
    grab.height = height;
    return true;
}

// Sets up the chain in the order the library needs: file, plain stream, compressed stream, then
// the frame format. Each failure undoes the earlier steps and returns null; on success the writer
// owns everything.
std::unique_ptr<AviWriter> OpenAviWriter(const char* path, const AviVideoFormat& format,
                                         std::string& error)
{
    // The high word holds the version, major number in the upper byte and minor in the lower:
    // 0x010A is 1 and 10.
    if (HIWORD(VideoForWindowsVersion()) < 0x010A) {
        error = "Video for Windows 1.10 or later is needed";
        return nullptr;
    }
    if (!path || !*path || format.width < 1 || format.height < 1 || format.framesPerSecond < 1) {
        error = "no file or no frame size";
        return nullptr;
    }
    const std::string temporary = AviTemporaryName(path);
    AVIFileInit();
    PAVIFILE file = nullptr;
    HRESULT hr = AVIFileOpenA(&file, temporary.c_str(), OF_WRITE | OF_CREATE, nullptr);
    if (hr != 0) {
        // Balances AVIFileInit; abandon is not usable yet because there is no file to release.
        AVIFileExit();
        error = Failed("AVIFileOpen", hr);
        return nullptr;
    }

    // Four bytes per pixel, so 640 x 480 gives 1228800 bytes.
    const DWORD frameBytes = DWORD(format.width) * DWORD(format.height) * 4;
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    // The frame rate is dwRate / dwScale, so a scale of 1 leaves the rate in whole frames per
    // second.
    info.dwScale = 1;
    info.dwRate = DWORD(format.framesPerSecond);
    info.dwSuggestedBufferSize = frameBytes;
    SetRect(&info.rcFrame, 0, 0, format.width, format.height);
    PAVISTREAM stream = nullptr;
    PAVISTREAM compressed = nullptr;
    // A failure after the file exists releases what was made and takes the unfinished file away.
    auto abandon = [&](const char* call, HRESULT result) -> std::unique_ptr<AviWriter> {
        if (compressed) AVIStreamRelease(compressed);
        if (stream) AVIStreamRelease(stream);
        AVIFileRelease(file);
        AVIFileExit();
        DeleteFileA(temporary.c_str());
        error = Failed(call, result);
        return nullptr;
    };
    hr = AVIFileCreateStreamA(file, &stream, &info);
    if (hr != 0) return abandon("AVIFileCreateStream", hr);

    AVICOMPRESSOPTIONS options{};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = format.compressor;
    options.dwKeyFrameEvery = 1;
    options.dwQuality = 7400;
    options.dwFlags = AVICOMPRESSF_VALID;
    // With a rate of 0 or less the flag stays off and the compressor gets no data rate to aim for.
    if (format.dataRate > 0) {
        options.dwFlags |= AVICOMPRESSF_DATARATE;
        options.dwBytesPerSecond = DWORD(format.dataRate);
    }
    hr = AVIMakeCompressedStream(&compressed, stream, &options, nullptr);
    if (hr != 0) {
        // Keeps abandon from releasing whatever the failed call may have left in the pointer.
        compressed = nullptr;
        return abandon("AVIMakeCompressedStream", hr);
    }

    // Describes the uncompressed frames that AppendFrame will pass in. The positive height means
    // bottom-up rows, the same layout GrabWindow produces.
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = format.width;
    header.biHeight = format.height;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    header.biSizeImage = frameBytes;
    header.biXPelsPerMeter = 1000;
    header.biYPelsPerMeter = 1000;
    // The format must be set before the first frame is written, since the compressor is set up
    // from it.
    hr = AVIStreamSetFormat(compressed, 0, &header, sizeof header);
    if (hr != 0) return abandon("AVIStreamSetFormat", hr);
    return std::make_unique<VfwAviWriter>(file, stream, compressed, path, temporary);
}

} // namespace sys
