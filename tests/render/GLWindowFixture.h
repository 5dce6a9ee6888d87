#pragma once
// One OpenGL back end on a 320 x 240 window for a whole test suite: Mesa under Xvfb, or Wine's
// opengl32 over Mesa in the Windows build.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GLog.h"
#include "render/gl/GLApi.h"
#include "render/gl/GRendGL.h"
#include "support/GLDriverWarmUp.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

// 0xRRGGBB of red, green, blue bytes, and one channel of it (shift 16 red, 8 green, 0 blue).
constexpr uint32_t Rgb(int r, int g, int b)
{
    return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
}
inline int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// The back end with a look at its caches.
class WindowedRendGL : public GRendGL {
public:
    WindowedRendGL() : GRendGL(nullptr) {}
    int BoundOnUnit(int unit) const { return stageTexture[unit]; }
    int CurrentUnit() const { return currentStage; }
    GRendSettings& MutableSettings() { return settings; }
    GRendGLExtensions& MutableExtensions() { return extensions; }
    int& MutableVoodoo() { return voodoo; }
    // An immediate-mode vertex with its texture coordinates.
    void TexturedVertex(float tu, float tv, float x, float y)
    {
        u = tu;
        v = tv;
        Vertex3f(x, y, 0.0f);
    }
    // One frame grab; false when it failed.
    bool Grab(uint32_t* buffer)
    {
        grabFailed = 0;
        GrabFrame(buffer);
        return !grabFailed;
    }
};

class GLWindowTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    static intptr_t PlainProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
    {
        return sys::DefaultWindowProcedure(window, message, wParam, lParam);
    }

    static void SetUpTestSuite()
    {
        s_engine = new GClass;
        s_log = testsupport::FreshDir("gl") / "raport.txt";
        std::snprintf(s_engine->raportPath, sizeof s_engine->raportPath, "%s", s_log.string().c_str());
        s_engine->raportEnabled = 1;
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "Kestrundo", 108, &PlainProcedure));
        s_rend = new WindowedRendGL;
        s_rend->ReadConfig(0);
        // A window on the desktop through the standard driver.
        ASSERT_EQ(s_rend->Select(nullptr, 0, 0, kWidth, kHeight, 32, 0, 1), 1);
        ASSERT_NE(s_rend->Window(), nullptr);
        LogCloseFiles();
        s_real = gl;
        testsupport::WarmUpGLDriver(*s_rend);
    }
    static void TearDownTestSuite()
    {
        gl = s_real;
        if (s_rend) s_rend->Stop(1);
        delete s_rend;
        s_rend = nullptr;
        LogCloseFiles();
        delete s_engine;
        s_engine = nullptr;
        gc = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NE(s_rend, nullptr);
        gl = s_real;
        while (gl.GetError() != GL_NO_ERROR) {}
    }
    void TearDown() override { gl = s_real; }

    // The frame drawn so far, top row first, each pixel 0xRRGGBB; the frame is then shown.
    static std::vector<uint32_t> ReadFrame()
    {
        // The grab writes errors left over from drawing to the error stream: they are checked here.
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR)) << "drawing the frame";
        std::vector<uint32_t> bottomUp(static_cast<size_t>(kWidth) * kHeight, 0);
        EXPECT_TRUE(s_rend->Grab(bottomUp.data()));
        s_rend->EndFrame(1);
        std::vector<uint32_t> frame(bottomUp.size());
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame[static_cast<size_t>(y) * kWidth + x] =
                    bottomUp[static_cast<size_t>(kHeight - 1 - y) * kWidth + x] & 0xFFFFFFu;
        return frame;
    }

    static uint32_t At(const std::vector<uint32_t>& frame, int x, int y)
    {
        return frame[static_cast<size_t>(y) * kWidth + x];
    }

    // Whether every channel of the pixel is within `tolerance` of `want`.
    static ::testing::AssertionResult Near(const std::vector<uint32_t>& frame, int x, int y, uint32_t want,
                                           int tolerance = 2)
    {
        const uint32_t got = At(frame, x, y);
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(Channel(got, shift) - Channel(want, shift)) > tolerance) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", x, y, got, want);
                return ::testing::AssertionFailure() << text;
            }
        return ::testing::AssertionSuccess();
    }

    static inline GClass* s_engine = nullptr;
    static inline std::filesystem::path s_log;
    static inline WindowedRendGL* s_rend = nullptr;
    static inline GLApi s_real{};
};
