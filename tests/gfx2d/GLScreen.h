#pragma once
#include <cstdint>
#include <string>
#include <vector>

class GRend2D;

// The OpenGL back end on a real window (Mesa under Xvfb; Wine's opengl32 in the Windows build),
// opened once for the whole test program and shared by every test that draws through it. Its
// frame's top-left width x height pixels stand for an image of that size in memory.
class GLScreen {
public:
    // The screen, opened at the first call. Null when no window or context could be had; `why`
    // then says what failed (every later call gives the same answer).
    static GLScreen* Get(int width, int height, std::string* why);

    GRend2D& Rend();
    // Ends the frame drawn so far and starts one that shows `background` (blue, green, red,
    // alpha, top row first) pixel for pixel.
    void Begin(const std::vector<uint8_t>& background);
    // The frame as drawn so far, read back in the layout of the background.
    const std::vector<uint8_t>& Read();

private:
    GLScreen(int width, int height) : m_width(width), m_height(height) {}
    bool Open(std::string* why);

    int m_width, m_height;
    int m_background = -1;   // the texture that shows the background
    bool m_inFrame = false;
    std::vector<uint8_t> m_pixels;
};
