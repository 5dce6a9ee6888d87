#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "gfx2d/CMode.h"
#include "gfx2d/CPlane.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GSurface.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/WidgetFixture.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"

// A mode as the menu builds on the base: the screens first, the rest to the base handler.
using MenuTestMode = WidgetTestMode;

// An application with a menu mode as the live menu, the menu fonts (120 of 16 pixels, 121 of 32)
// and the menu pictures the screens use: the panel 1124 (600 x 400), the watermarks 1125..1130
// (each of its own size), the arrows 1132 and 1133 and a pointer, drawn into an 800 x 600 image.
class MenuTest : public GfxTest {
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
        mode = new MenuTestMode(app);
        app->liveMenu = mode;

        using namespace kdata;
        KSetArchiveWriter writer;
        writer.fontBase = 119;
        KMetaset meta;
        meta.depth = 32;
        KSet set;
        set.firstPixmapId = 1124;
        auto add = [&](int w, int h) {
            KPixmapDesc d;
            d.format = 32;
            d.width = w;
            d.height = h;
            d.argb.assign(static_cast<size_t>(w) * h, 0xFF808080);
            return set.AddPixmap(d);
        };
        add(600, 400);                                          // 1124 panel
        for (int i = 0; i < 6; ++i) add(100 + 10 * i, 50 + 4 * i);   // 1125..1130 watermarks
        add(1, 1);                                              // 1131 (unused here)
        add(40, 30);                                            // 1132 continue arrow
        add(44, 30);                                            // 1133 ready-to-go arrow
        add(4, 4);                                              // 1134 pointer
        meta.sets.push_back(set);
        writer.metasets.push_back(meta);
        ASSERT_EQ(AddFont(writer, Font(120), 2000), 120u);
        ASSERT_EQ(AddFont(writer, Font(121), 3000), 121u);
        ASSERT_NO_FATAL_FAILURE(LoadArchive(app->graphics, writer, Path("menu.bmb"), kWidth, kHeight, pixels, surface));

        mode->InitPointer();
        mode->pointer.SetHotspot(0, 0);
    }
    // The fonts the screens measure with: boxes whose widths the tests can foresee.
    virtual kdata::KFontDesc Font(int id) const { return id == 120 ? kdata::BoxFont("Menu", 16) : kdata::BoxFont("Menu Large", 32); }
    void TearDown() override
    {
        app->liveMenu = nullptr;
        delete mode;
        delete app;
        GfxTest::TearDown();
    }

    // Moves the pointer's hotspot to (x, y) and delivers what that posts.
    void PointTo(int x, int y)
    {
        GPoint at = mode->pointer.GetHotspotPosition();
        mode->Handle(110, x - at.x, y - at.y);
        mode->Handle(110, 0, 0);
        mode->Pump();
    }
    // Posts a message and delivers everything that follows from it.
    std::string Post(int id, intptr_t arg1 = 0)
    {
        app->queue.Post(id, arg1, 0);
        return mode->Pump();
    }
    // The queued messages, taken from the queue, as "id" words.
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
    // The message box under the screens of `plane`, or null.
    static CPlaneMessageBox* BoxUnder(CPlane* plane)
    {
        for (CPlane* p = plane; p; p = p->firstChild)
            if (auto* box = dynamic_cast<CPlaneMessageBox*>(p)) return box;
        return nullptr;
    }
    int CountInWarnings(const std::string& text) const
    {
        const std::string log = Warnings();
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }

    CGameApp* app = nullptr;
    MenuTestMode* mode = nullptr;
    uint64_t now = 1000;
    std::vector<uint8_t> pixels;
    GSurface surface;
};
