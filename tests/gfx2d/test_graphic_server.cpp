/*
 * Checks the drawing state of GraphicServer and the named-colour table with its lookup. The state
 * tests set a target first and a colour second, because the depth of the target decides which
 * stored form of the colour is written. They then read the forms back and check that a reset
 * restores white, drops the target and restores the shade level. The colour tests look names up by
 * text and length, then compare the entries with the GColors constants and with expected numbers.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "gfx2d/GColorNames.h"
#include "gfx2d/GraphicServer.h"

namespace {

TEST(GraphicServerState, ResetGivesWhiteInEveryFormAndColoursFollowTheTarget)
{
    GraphicServer gs(nullptr);
    EXPECT_EQ(gs.GetColor().c555, 0x7FFF);
    EXPECT_EQ(gs.GetColor().c565, 0xFFFF);
    EXPECT_EQ(gs.GetColor().index, 255);
    EXPECT_EQ(gs.GetDrawMode(), 1);
    EXPECT_EQ(GraphicServer::GetShadeLevel(), 0xFF00);

    // Without a target only the blue, green, red form changes.
    gs.SetColor(0x123456);
    EXPECT_EQ(gs.GetColor().bgr.r, 0x12);
    EXPECT_EQ(gs.GetColor().bgr.b, 0x56);
    EXPECT_EQ(gs.GetColor().c565, 0xFFFF);

    // Only the depth is filled in, as that is what picks the form. The surfaces are declared after
    // gs and so die before it; the Reset below leaves gs with no pointer to them.
    GSurface s16;
    s16.depth = 16;
    gs.SetTarget(&s16);
    gs.SetColor(0x123456);
    // 5-6-5 packing drops the low bits: red 0x12 >> 3 = 2, green 0x34 >> 2 = 13, blue 0x56 >> 3 =
    // 10, and 2 << 11 | 13 << 5 | 10 = 0x11AA.
    EXPECT_EQ(gs.GetColor().c565, 0x11AA);
    EXPECT_EQ(gs.GetColor().c555, 0x7FFF);   // the other forms keep their values

    GSurface s15;
    s15.depth = 15;
    gs.SetTarget(&s15);
    gs.SetColor(0x123456);
    // Green also keeps just five bits here: 0x34 >> 3 = 6, so 2 << 10 | 6 << 5 | 10 = 0x08CA.
    EXPECT_EQ(gs.GetColor().c555, 0x08CA);

    GSurface s32;
    s32.depth = 32;
    gs.SetTarget(&s32);
    gs.SetColor(0x123456);
    // Blue comes first in memory and red third; the fourth byte is 255 though the colour passed in
    // has no such part.
    EXPECT_EQ(gs.GetColor().c32[0], 0x56);
    EXPECT_EQ(gs.GetColor().c32[2], 0x12);
    EXPECT_EQ(gs.GetColor().c32[3], 255);

    GSurface s8;
    s8.depth = 8;
    gs.SetTarget(&s8);
    gs.SetColor(0x123456);
    EXPECT_EQ(gs.GetColor().index, 0);

    gs.Reset();
    EXPECT_EQ(gs.GetTarget(), nullptr);
    EXPECT_EQ(gs.GetColor().c555, 0x7FFF);
    EXPECT_EQ(gs.GetColor().index, 255);

    // The level is static and outlives gs, so the Reset that follows also keeps 128 from leaking
    // into later tests. It is stored times 256: 128 gives 0x8000, and 0xFF00 is 255 * 256.
    GraphicServer::SetShadeLevel(128);
    EXPECT_EQ(GraphicServer::GetShadeLevel(), 128 * 256);
    gs.Reset();
    EXPECT_EQ(GraphicServer::GetShadeLevel(), 0xFF00);
}

TEST(GraphicServerState, NullRendererSelectsTheEmbeddedOne)
{
    GraphicServer gs(nullptr);
    GRend2D* embedded = gs.GetRenderer();
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->GetMaxTextureSize(), 16);
    GRend2D other;
    gs.SetRenderer(&other);
    EXPECT_EQ(gs.GetRenderer(), &other);
    // Null brings back the same embedded object, and gs lets go of the local renderer before that
    // is destroyed.
    gs.SetRenderer(nullptr);
    EXPECT_EQ(gs.GetRenderer(), embedded);
}

TEST(NamedColours, LookupIgnoresCaseButNotLength)
{
    ASSERT_EQ(kNamedColorCount, 139);
    const GNamedColor* darkgrey = FindNamedColor("darkgrey", 8);
    ASSERT_NE(darkgrey, nullptr);
    EXPECT_EQ(darkgrey->color.r, 169);   // lighter than grey
    EXPECT_EQ(FindNamedColor("darkgray", 8), nullptr);
    EXPECT_EQ(FindNamedColor("tan", 3), nullptr);
    EXPECT_EQ(FindNamedColor("lightgoldenrod", 14), nullptr);   // only the start of a name
    // The length counts, not the terminator: this asks for "re".
    EXPECT_EQ(FindNamedColor("red", 2), nullptr);

    const GNamedColor* white = FindNamedColor("WHITE", 5);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(std::string(white->name), "white");
    EXPECT_EQ(white->color.r + white->color.g + white->color.b, 3 * 255);

    // Tokens of the markup are not zero-terminated where the name ends.
    EXPECT_EQ(FindNamedColor("Orange>", 6), FindNamedColor("orange", 6));

    const GNamedColor* aqua = FindNamedColor("aqua", 4);
    const GNamedColor* cyan = FindNamedColor("cyan", 4);
    ASSERT_TRUE(aqua && cyan);
    // Two names may share a colour yet remain separate entries, so the pointers differ while the
    // colour bytes match.
    EXPECT_NE(aqua, cyan);
    EXPECT_EQ(std::memcmp(&aqua->color, &cyan->color, sizeof(GColor24)), 0);
    EXPECT_EQ(aqua->color.b, 255);
    EXPECT_EQ(aqua->color.r, 0);
}

TEST(NamedColours, ConstantsMatchTheTable)
{
    // The expected numbers stand apart from both the constants and the table, so the same mistake
    // in both would still show.
    struct { const GColor24& constant; const char* name; int r, g, b; } checks[] = {
        {GColors::black, "black", 0, 0, 0},        {GColors::white, "white", 255, 255, 255},
        {GColors::grey, "grey", 128, 128, 128},    {GColors::darkgrey, "darkgrey", 169, 169, 169},
        {GColors::lightgrey, "lightgrey", 211, 211, 211}, {GColors::red, "red", 255, 0, 0},
        {GColors::green, "green", 0, 128, 0},      {GColors::lime, "lime", 0, 255, 0},
        {GColors::blue, "blue", 0, 0, 255},        {GColors::yellow, "yellow", 255, 255, 0},
        {GColors::orange, "orange", 255, 165, 0},  {GColors::violet, "violet", 238, 130, 238},
        {GColors::dimgray, "dimgray", 105, 105, 105}, {GColors::fuchsia, "fuchsia", 255, 0, 255},
    };
    for (const auto& c : checks) {
        EXPECT_EQ(c.constant.r, c.r) << c.name;
        EXPECT_EQ(c.constant.g, c.g) << c.name;
        EXPECT_EQ(c.constant.b, c.b) << c.name;
        const GNamedColor* entry = FindNamedColor(c.name, std::strlen(c.name));
        // Stops the test at a missing name, since the next line dereferences the entry.
        ASSERT_NE(entry, nullptr) << c.name;
        EXPECT_EQ(std::memcmp(&entry->color, &c.constant, sizeof(GColor24)), 0) << c.name;
    }
    EXPECT_EQ(std::string(GColorNames[0].name), "aliceblue");
    EXPECT_EQ(std::string(GColorNames[kNamedColorCount - 1].name), "yellowgreen");
    for (const GNamedColor& e : GColorNames) EXPECT_LE(std::strlen(e.name), 20u) << e.name;
}

} // namespace
