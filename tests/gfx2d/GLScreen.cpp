/*
 * Opens one OpenGL window for the whole test program and lets tests draw over a background image
 * and read the result back as bytes. Get makes a single attempt and remembers its outcome; a test
 * then calls Begin, draws through Rend and calls Read. The renderer sits in g_rend, outside the
 * class, so that the test environment can stop it after the last test.
 */
#include "gfx2d/GLScreen.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "render/gl/GRendGL.h"
#include "support/GLDriverWarmUp.h"
#include "sys/SysWindow.h"

namespace {

// The smallest windowed mode the back end offers; the images compared use its top-left corner.
constexpr int kWindowWidth = 320;
constexpr int kWindowHeight = 240;

intptr_t PlainProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return sys::DefaultWindowProcedure(window, message, wParam, lParam);
}

GRendGL* g_rend = nullptr;

// Closes the window after the last test, while the platform layer is still up.
class CloseAtEnd : public ::testing::Environment {
public:
    void TearDown() override
    {
        if (!g_rend) return;
        g_rend->Stop(1);
        delete g_rend;
        g_rend = nullptr;
    }
};
// Registered during static initialisation, before the tests run; GoogleTest owns and deletes the
// object.
[[maybe_unused]] ::testing::Environment* const g_closeAtEnd = ::testing::AddGlobalTestEnvironment(new CloseAtEnd);

} // namespace

GLScreen* GLScreen::Get(int width, int height, std::string* why)
{
    static GLScreen* screen = nullptr;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        auto* opened = new GLScreen(width, height);
        if (opened->Open(&failure))
            screen = opened;
        else
            delete opened;
    }
    // The first call fixes the size: after 64 x 64, a request for 100 x 50 gets null although both
    // fit the window.
    if (screen && (screen->m_width != width || screen->m_height != height)) {
        if (why) *why = "the OpenGL screen was opened for another image size";
        return nullptr;
    }
    if (!screen && why) *why = failure;
    return screen;
}

bool GLScreen::Open(std::string* why)
{
    if (m_width > kWindowWidth || m_height > kWindowHeight) {
        *why = "the images are larger than the OpenGL window";
        return false;
    }
    if (!sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &PlainProcedure)) {
        *why = "the window class could not be registered";
        return false;
    }
    g_rend = new GRendGL(nullptr);
    g_rend->ReadConfig(0);
    if (g_rend->Select(nullptr, 0, 0, kWindowWidth, kWindowHeight, 32, 0, 1) != 1 || !g_rend->Window()) {
        *why = "no OpenGL window could be opened (is there a display?)";
        delete g_rend;
        g_rend = nullptr;
        return false;
    }
    testsupport::WarmUpGLDriver(*g_rend);
    const GRect v = g_rend->Viewport();
    // On this failure g_rend stays set, so CloseAtEnd still stops and deletes the renderer.
    if (v.x1 - v.x0 != kWindowWidth || v.y1 - v.y0 != kWindowHeight) {
        *why = "the OpenGL window has another size than asked for";
        return false;
    }
    return true;
}

GRend2D& GLScreen::Rend()
{
    return *g_rend;
}

void GLScreen::Begin(const std::vector<uint8_t>& background)
{
    // The old frame ends before its background texture is deleted, since that frame drew with it.
    // The first call skips both steps.
    if (m_inFrame) g_rend->EndFrame(1);
    if (m_background >= 0) g_rend->DeleteTexture(m_background);
    g_rend->BeginScene();
    g_rend->Begin2D(1);
    // A texture of the background, texel for pixel (no filtering), opaque over the whole image.
    std::vector<uint8_t> copy = background;   // the upload reorders the bytes in place
    m_background = g_rend->CreateTexture(copy.data(), m_width, m_height, 0, 4);
    g_rend->DrawQuad2D(m_background, 0, 0, static_cast<float>(m_width), static_cast<float>(m_height), 0, 0, 1, 1);
    g_rend->Flush2D();
    m_inFrame = true;
}

// The next call overwrites the returned buffer, so copy it to compare two frames.
const std::vector<uint8_t>& GLScreen::Read()
{
    g_rend->Flush2D();
    std::vector<uint32_t> frame(static_cast<size_t>(kWindowWidth) * kWindowHeight);
    g_rend->GrabFrame(frame.data());
    // The grab holds the rows bottom first.
    m_pixels.resize(static_cast<size_t>(m_width) * m_height * 4);
    // Image row 0 comes from grab row 239, which starts at pixel 239 * 320 = 76480; only the first
    // m_width pixels of a row are copied.
    for (int y = 0; y < m_height; ++y)
        std::copy_n(reinterpret_cast<const uint8_t*>(&frame[static_cast<size_t>(kWindowHeight - 1 - y) * kWindowWidth]),
                    static_cast<size_t>(m_width) * 4, &m_pixels[static_cast<size_t>(y) * m_width * 4]);
    return m_pixels;
}
