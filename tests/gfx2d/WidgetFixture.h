#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/GSurface.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KMessageBoxPicture.h"
#include "kdata/KSetArchiveWriter.h"

// Writes the archive, loads it as set file 1 with every set of its first metaset and the fonts 120
// and 121, and makes a cleared image of w x h pixels of 32 bits the drawing target.
inline void LoadArchive(GraphicServer& gs, kdata::KSetArchiveWriter& writer, const std::string& path, int w, int h,
                        std::vector<uint8_t>& pixels, GSurface& surface)
{
    ASSERT_TRUE(writer.Write(path));
    ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
    for (size_t s = 0; s < writer.metasets[0].sets.size(); ++s)
        ASSERT_TRUE(gs.InitSet(writer.SetId(static_cast<int>(s))));
    ASSERT_TRUE(gs.AcquireFont(120));
    ASSERT_TRUE(gs.AcquireFont(121));
    pixels.assign(static_cast<size_t>(w) * h * 4, 0);
    surface = {pixels.data(), w, h, 32, w * 4, {0, 0, w, h}};
    gs.SetTarget(&surface);
}

// A mode as the menu builds on the base: input handling first, the rest to the base handler.
class WidgetTestMode : public CMode {
public:
    using CMode::CMode;
    int OnCommand(int command) override { return TranslateCommand(command); }
    void Handle(int id, intptr_t arg1 = 0, intptr_t arg2 = 0)
    {
        GMessage m;
        m.id = id;
        m.arg1 = arg1;
        m.arg2 = arg2;
        if (!HandleInput(m)) OnMessage(m);
    }
    // Delivers every queued message that is deliverable now; returns their ids in order.
    std::string Pump()
    {
        std::string out;
        GMessage m;
        while (app->queue.Get(m)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(m.id);
            if (!HandleInput(m)) OnMessage(m);
        }
        return out;
    }
};

// An application with a mode, the menu fonts 120 and 121 (box glyphs), the message-box panel, a
// picture of three frames of growing size, a four-frame and a two-frame button and a three-frame pointer, all drawn in
// software into an 800 x 600 image of 32 bits.
class WidgetTest : public GfxTest {
protected:
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 600;

    void SetUp() override
    {
        GfxTest::SetUp();
        app = new CGameApp;
        app->queue.SetClock([this] { return now; });
        app->game.screenRect = {0, 0, kWidth, kHeight};
        app->dirtyRects.SetScreenSize(kWidth, kHeight);
        app->dirtyRects.List(app->dirtyRects.CurrentIndex()).SetBounds(0, 0, kWidth, kHeight);
        app->colorButtonNormal.Set(0, 0, 255);
        app->colorButtonMouseUnder.Set(0, 255, 0);
        app->colorButtonClicked.Set(255, 0, 0);
        app->colorButtonSelected.Set(255, 0, 255);
        app->colorYellow.Set(255, 255, 0);
        mode = new WidgetTestMode(app);

        using namespace kdata;
        KSetArchiveWriter writer;
        writer.fontBase = 119;
        KMetaset m;
        m.depth = 32;
        KSet set;
        set.firstPixmapId = 500;
        auto add = [&](int w, int h, uint32_t argb, int layoutX = 0, int layoutY = 0) {
            KPixmapDesc d;
            d.format = 32;
            d.width = w;
            d.height = h;
            d.layoutX = static_cast<uint16_t>(layoutX);
            d.layoutY = static_cast<uint16_t>(layoutY);
            d.argb.assign(static_cast<size_t>(w) * h, argb);
            return static_cast<uint16_t>(set.AddPixmap(d));
        };
        std::vector<uint16_t> picture = {add(10, 8, 0xFF101010), add(12, 9, 0xFF202020), add(14, 10, 0xFF303030)};
        std::vector<uint16_t> button4, button2, pointerFrames;
        for (uint32_t c : kButtonColours) button4.push_back(add(40, 20, c, 100, 50));
        for (int i = 0; i < 2; ++i) button2.push_back(add(30, 16, kButtonColours[i], 300, 50));
        for (int i = 0; i < 3; ++i) pointerFrames.push_back(add(4, 4, 0xFFFFFFFF));
        set.AddAnimation(picture);
        set.AddAnimation(button4);
        set.AddAnimation(button2);
        set.AddAnimation(pointerFrames);
        pictureId = set.AnimationId(0);
        button4Id = set.AnimationId(1);
        button2Id = set.AnimationId(2);
        pointerId = set.AnimationId(3);
        m.sets.push_back(set);
        KSet panel;
        panel.firstPixmapId = kMessageBoxPixmap;
        ASSERT_TRUE(AddMessageBoxPicture(panel));
        m.sets.push_back(panel);
        writer.metasets.push_back(m);
        ASSERT_EQ(AddFont(writer, BoxFont("Menu Large", 16), 2000), 120u);
        ASSERT_EQ(AddFont(writer, BoxFont("Menu Small", 12), 3000), 121u);
        ASSERT_NO_FATAL_FAILURE(LoadArchive(app->graphics, writer, Path("widgets.bmb"), kWidth, kHeight, pixels, surface));
    }
    void TearDown() override
    {
        delete mode;
        delete app;
        GfxTest::TearDown();
    }

    // The mode's pointer with the fixture's frames, its hotspot at the top-left corner.
    void UseTestPointer()
    {
        mode->InitPointer();
        mode->pointer.SetPixmap(static_cast<int>(pointerId));
        mode->pointer.SetHotspot(0, 0);
    }
    // Moves the pointer's hotspot to (x, y) with a 110 message. The mode hands the screens the
    // position before each move, so a still move follows to show them where it ended.
    void PointTo(int x, int y)
    {
        GPoint at = mode->pointer.GetHotspotPosition();
        mode->Handle(110, x - at.x, y - at.y);
        mode->Handle(110, 0, 0);
    }
    void Click(int x, int y)
    {
        PointTo(x, y);
        mode->Handle(111, 1);
        mode->Handle(111, 0);
    }

    // The queued messages deliverable now, taken from the queue, as "id" words.
    std::string Queued()
    {
        std::string out;
        GMessage m;
        while (app->queue.Get(m)) {
            if (!out.empty()) out += ' ';
            out += std::to_string(m.id);
        }
        return out;
    }
    // Blue, green, red of one pixel as 0xRRGGBB.
    uint32_t PixelAt(int x, int y) const
    {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    // Pixels of a rectangle that are not black.
    int Lit(const GRect& r) const
    {
        int n = 0;
        for (int y = r.y0; y < r.y1; ++y)
            for (int x = r.x0; x < r.x1; ++x)
                if (PixelAt(x, y)) ++n;
        return n;
    }
    void ClearImage() { std::fill(pixels.begin(), pixels.end(), 0); }

    static constexpr uint32_t kButtonColours[4] = {0xFF400000, 0xFF004000, 0xFF000040, 0xFF404000};

    CGameApp* app = nullptr;
    WidgetTestMode* mode = nullptr;
    uint64_t now = 1000;
    uint32_t pictureId = 0, button4Id = 0, button2Id = 0, pointerId = 0;
    std::vector<uint8_t> pixels;
    GSurface surface;
};
