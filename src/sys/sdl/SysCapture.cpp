#include "sys/SysCapture.h"

#include <algorithm>

#include <SDL.h>

namespace sys {
namespace {

// The OpenGL values and entry points a grab needs; the entry points come from the current
// context.
constexpr unsigned kGlBack = 0x0405;
constexpr unsigned kGlReadBuffer = 0x0C02;
constexpr unsigned kGlPackAlignment = 0x0D05;
constexpr unsigned kGlPackRowLength = 0x0D02;
constexpr unsigned kGlPackSkipRows = 0x0D03;
constexpr unsigned kGlPackSkipPixels = 0x0D04;
constexpr unsigned kGlBgra = 0x80E1;
constexpr unsigned kGlUnsignedByte = 0x1401;
constexpr unsigned kGlNoError = 0;

using GlReadPixels = void (*)(int, int, int, int, unsigned, unsigned, void*);
using GlReadBuffer = void (*)(unsigned);
using GlGetIntegerv = void (*)(unsigned, int*);
using GlPixelStorei = void (*)(unsigned, int);
using GlGetError = unsigned (*)();

} // namespace

// The game's window shows what OpenGL draws, so its pixels are read from the frame buffer, the
// way the window system would copy them: bytes blue, green, red, alpha, rows from the bottom up.
// The back buffer is read: between frames it holds the last frame drawn, while reading the front
// buffer is not dependable (virtual displays give black).
bool GrabWindow(void* window, int maxWidth, int maxHeight, WindowGrab& grab, std::string& error)
{
    SDL_Window* w = static_cast<SDL_Window*>(window);
    if (!w) {
        error = "there is no window";
        return false;
    }
    if (SDL_GL_GetCurrentWindow() != w || !SDL_GL_GetCurrentContext()) {
        error = "the window's OpenGL context is not current";
        return false;
    }
    auto readPixels = reinterpret_cast<GlReadPixels>(SDL_GL_GetProcAddress("glReadPixels"));
    auto readBuffer = reinterpret_cast<GlReadBuffer>(SDL_GL_GetProcAddress("glReadBuffer"));
    auto getIntegerv = reinterpret_cast<GlGetIntegerv>(SDL_GL_GetProcAddress("glGetIntegerv"));
    auto pixelStorei = reinterpret_cast<GlPixelStorei>(SDL_GL_GetProcAddress("glPixelStorei"));
    auto getError = reinterpret_cast<GlGetError>(SDL_GL_GetProcAddress("glGetError"));
    if (!readPixels || !readBuffer || !getIntegerv || !pixelStorei || !getError) {
        error = "OpenGL offers no pixel read-back";
        return false;
    }
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(w, &drawableWidth, &drawableHeight);
    const int width = std::min(drawableWidth, maxWidth);
    const int height = std::min(drawableHeight, maxHeight);
    if (width < 1 || height < 1) {
        error = "the window shows nothing";
        return false;
    }

    // The pack state belongs to whoever draws; it is put back as it was.
    const unsigned packNames[4] = {kGlPackAlignment, kGlPackRowLength, kGlPackSkipRows,
                                   kGlPackSkipPixels};
    const int packGrab[4] = {4, 0, 0, 0};
    int packSaved[4] = {};
    int bufferSaved = 0;
    for (int i = 0; i < 32 && getError() != kGlNoError; ++i) {
        // errors of earlier calls are not this grab's
    }
    getIntegerv(kGlReadBuffer, &bufferSaved);
    for (int i = 0; i < 4; ++i) {
        getIntegerv(packNames[i], &packSaved[i]);
        pixelStorei(packNames[i], packGrab[i]);
    }
    grab.width = width;
    grab.height = height;
    grab.pixels.assign(size_t(width) * height, 0);
    readBuffer(kGlBack);
    readPixels(0, drawableHeight - height, width, height, kGlBgra, kGlUnsignedByte,
               grab.pixels.data());
    const bool ok = getError() == kGlNoError;
    readBuffer(unsigned(bufferSaved));
    for (int i = 0; i < 4; ++i) pixelStorei(packNames[i], packSaved[i]);
    if (!ok) error = "OpenGL could not read the window's pixels";
    return ok;
}

std::unique_ptr<AviWriter> OpenAviWriter(const char* path, const AviVideoFormat& format,
                                         std::string& error)
{
    return OpenRiffAviWriter(path, format, error);
}

} // namespace sys
