// Rich-text markup: the input is laid out in an area and drawn, in software and through a
// renderer, with two fonts that markup can select ("Mono" and "Big").
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "SolidFont.h"
#include "RefRend.h"
#include "gfx2d/GRichTextLayout.h"
#include "gfx2d/GraphicServer.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"

namespace {

constexpr int kW = 160, kH = 120;

struct Screens {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kW * kH * 4, 0);
    GSurface software = Surface32(pixels.data(), kW, kH);
    RefRend ref{kW, kH};
    GSurface rendered = ref.Surface();
    GraphicServer soft{nullptr};
    GraphicServer rend{nullptr};
    uint32_t mono = 0;

    Screens()
    {
        kdata::KSetArchiveWriter writer;
        kdata::KMetaset m;
        m.depth = 32;
        writer.metasets.push_back(m);
        mono = kdata::AddFont(writer, SolidFont("Mono", 10, 8, 4), 1000);
        const uint32_t big = kdata::AddFont(writer, SolidFont("Big", 20, 12, 6), 2000);
        const std::string path = fuzzsupport::ProcessFile("fonts.bmb");
        if (!writer.Write(path)) std::abort();
        rend.SetRenderer(&ref);
        rend.SetDrawMode(2);
        for (GraphicServer* gs : {&soft, &rend}) {
            if (!gs->LoadSetFile(writer.MetasetId(0), path.c_str(), false) || !gs->AcquireFont(mono) ||
                !gs->AcquireFont(big))
                std::abort();
        }
        soft.SetTarget(&software);
        rend.SetTarget(&rendered);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Screens* screens = new Screens;
    // The first byte picks the area's width and the default alignment; the rest is the text.
    const int first = size > 0 ? data[0] : 0;
    const std::string text(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0), size > 0 ? size - 1 : 0);
    const GRect area{-5 + first % 7, 10, 20 + first * 2, kH + 40};
    for (GraphicServer* gs : {&screens->soft, &screens->rend}) {
        GRichTextLayout rich;
        rich.defaults.font = screens->mono;
        rich.defaults.align = first % 4;
        rich.Layout(*gs, text.c_str(), area);
        rich.Draw(*gs, text.c_str(), area);
        if (rich.LineCount() < 0 || rich.LineCount() >= GRichTextLayout::kMaxLines) std::abort();
    }
    return 0;
}
