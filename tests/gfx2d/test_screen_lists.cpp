// Dirty rectangles, the on-screen message list and the graphic-resource list.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GApp.h"
#include "core/GLanguage.h"
#include "gfx2d/GDirtyRects.h"
#include "gfx2d/GMessageList.h"
#include "gfx2d/GResourceList.h"
#include "gfx2d/GfxFixture.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"

using namespace kdata;

// Found by argument lookup for the rectangle type in the global namespace.
static bool operator==(const GRect& a, const GRect& b)
{
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}

namespace {

// Copies the list out in its own order, so the comparisons below also fix the order in which
// rectangles are kept.
std::vector<GRect> Rects(const GDirtyRectList& list)
{
    std::vector<GRect> out;
    for (int i = 0; i < list.Count(); ++i) out.push_back(list.At(i));
    return out;
}

TEST(DirtyRects, RectanglesAreClippedToTheBoundsAndTheStorageGrows)
{
    GDirtyRects rects;
    rects.Current().Add(0, 0, 50, 50);   // before the first reset the bounds are empty
    EXPECT_EQ(rects.Current().Count(), 0);
    rects.SetScreenSize(800, 600);
    rects.Reset();
    GDirtyRectList& list = rects.Current();
    // Left and right edge are both 10: a rectangle without width is dropped, not stored.
    list.Add(10, 10, 10, 50);
    EXPECT_EQ(list.Count(), 0);
    list.Add(-5, -5, 20, 20);
    // Clipped at the far corner: 900 becomes 800 and 700 becomes 600, just as -5 became 0 in the
    // rectangle before.
    list.Add(790, 590, 900, 700);
    EXPECT_EQ(Rects(list), (std::vector<GRect>{{0, 0, 20, 20}, {790, 590, 800, 600}}));
    EXPECT_EQ(list.Capacity(), 100);
    // Two rectangles are in the list already, so i from 2 to 98 adds 97 more and makes 99, one
    // short of the capacity.
    for (int i = 2; i < 99; ++i) list.Add(i, 0, i + 1, 1);
    EXPECT_EQ(list.Capacity(), 100);
    list.Add(0, 5, 1, 6);   // the 100th
    // The storage grows as soon as the count reaches the capacity, not when it would pass it: 100
    // rectangles already have 150 places.
    EXPECT_EQ(list.Count(), 100);
    EXPECT_EQ(list.Capacity(), 150);
}

// Two rectangles become their bounding box when four times their overlap is at least the area of
// that box. One held inside another goes away whatever the sizes: in the fourth case 4 x 100 is
// far below 10000. In the last case the third rectangle overlaps each of the others by 70, and 4 x
// 70 = 280 reaches the box of 270, so both grow to 27 wide and then merge with each other.
TEST(DirtyRects, OverlappingRectanglesMergeWhenTheyMostlyCoverEachOther)
{
    struct Case {
        std::vector<GRect> in;
        std::vector<GRect> out;
    };
    const Case cases[] = {
        {{{0, 0, 10, 10}, {10, 0, 20, 10}}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},    // touching
        {{{0, 0, 10, 10}, {5, 0, 15, 10}}, {{0, 0, 15, 10}}},                     // 4 x 50 >= 150
        {{{0, 0, 10, 10}, {9, 9, 20, 20}}, {{0, 0, 10, 10}, {9, 9, 20, 20}}},      // 4 x 1 < 400
        {{{0, 0, 100, 100}, {10, 10, 20, 20}}, {{0, 0, 100, 100}}},               // held inside
        // The later rectangle grows every earlier one it merges with; the grown ones merge on.
        {{{0, 0, 10, 10}, {20, 0, 30, 10}, {3, 0, 27, 10}}, {{0, 0, 30, 10}}},
    };
    for (const Case& c : cases) {
        GDirtyRects rects;
        rects.SetScreenSize(800, 600);
        rects.Reset();
        for (const GRect& r : c.in) rects.Current().Add(r.x0, r.y0, r.x1, r.y1);
        // Merge returns the number of rectangles left. Add on its own merges nothing, so the list
        // holds the input until this call.
        EXPECT_EQ(rects.Current().Merge(), static_cast<int>(c.out.size()));
        EXPECT_EQ(Rects(rects.Current()), c.out);
    }
}

TEST(DirtyRects, FramesRotateThroughTheListsOfTheBackBuffers)
{
    // The indices are read after NextFrame, so the first one seen is already the second list.
    // Three buffers turn through four lists and two through three, while a single buffer stays on
    // list 0.
    const struct {
        int buffers;
        std::vector<int> indices;
    } cases[] = {{3, {1, 2, 3, 0, 1}}, {2, {1, 2, 0, 1, 2}}, {1, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        GDirtyRects rects;
        rects.SetBufferCount(c.buffers);
        std::vector<int> seen;
        for (int i = 0; i < 5; ++i) {
            rects.NextFrame();
            seen.push_back(rects.CurrentIndex());
        }
        EXPECT_EQ(seen, c.indices) << c.buffers;
    }

    // With two back buffers a frame redraws what changed in the lists still in rotation.
    GDirtyRects rects;
    rects.SetBufferCount(2);
    rects.SetScreenSize(640, 480);
    rects.Reset();
    rects.Current().Add(0, 0, 10, 10);
    // The first rectangle stays behind in list 0; the next two go to list 1.
    rects.NextFrame();
    rects.Current().Add(100, 100, 120, 120);
    rects.Current().Add(105, 100, 125, 120);
    // The last two rectangles overlap by 15 x 20 = 300 and their box has 25 x 20 = 500, so they
    // merge. The frame list gets the current list alone, the union list also what list 0 still
    // holds.
    rects.BuildDrawList();
    EXPECT_EQ(Rects(rects.List(GDirtyRects::kFrameList)), (std::vector<GRect>{{100, 100, 125, 120}}));
    EXPECT_EQ(Rects(rects.List(GDirtyRects::kUnionList)), (std::vector<GRect>{{0, 0, 10, 10}, {100, 100, 125, 120}}));
    rects.NextFrame();
    rects.NextFrame();   // list 0 again, emptied
    EXPECT_EQ(rects.Current().Count(), 0);

    // Both result lists hold the whole screen right away, with no BuildDrawList in between.
    rects.InvalidateAll();
    EXPECT_EQ(rects.CurrentIndex(), 0);
    EXPECT_EQ(Rects(rects.List(GDirtyRects::kUnionList)), (std::vector<GRect>{{0, 0, 640, 480}}));
    EXPECT_EQ(Rects(rects.List(GDirtyRects::kFrameList)), (std::vector<GRect>{{0, 0, 640, 480}}));
}

// The time that TestClock reports. The tests move it by hand, so expiry depends on no real
// waiting; it is shared by the lists in a test and has to be set before lines are added.
uint64_t g_now = 0;
uint64_t TestClock()
{
    return g_now;
}

TEST(MessageList, LinesExpireUnlessStickyAndTheOldestGoFirst)
{
    g_now = 1000;
    GMessageList list(-1);
    list.SetClock(TestClock);
    // Add returns the id of the new line. Ids count up from 0, so the ten lines added below take 2
    // to 11.
    EXPECT_EQ(list.Add("first", false), 0);
    EXPECT_EQ(list.Add("sticky", true), 1);
    for (int i = 0; i < 10; ++i) list.Add("more", false);
    EXPECT_EQ(list.Count(), 12);   // no limit on the number
    g_now = 6000;                  // exactly the lifetime: still there
    list.RemoveExpired();
    EXPECT_EQ(list.Count(), 12);
    g_now = 6001;
    // The lines from time 1000 are now 5001 old and gone without a call to RemoveExpired. The
    // sticky line stays, and ids go on from 12 although two lines are left.
    EXPECT_EQ(list.Add("late", false), 12);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_STREQ(list.GetText(0), "sticky");
    EXPECT_STREQ(list.GetText(1), "late");
    list.Remove(1);
    EXPECT_EQ(list.Count(), 1);
    // A number that matches no line changes nothing.
    list.Remove(77);
    EXPECT_EQ(list.Count(), 1);

    GMessageList race(5);
    race.SetClock(TestClock);
    // Ids continue after the given one, so the first line gets 51.
    race.SetLastId(50);
    EXPECT_EQ(race.Add("a", false), 51);
    // The sixth line exceeds the limit of 5 and pushes out the oldest, "a"; "b" with id 52 moves
    // to the front.
    for (const char* t : {"b", "c", "d", "e", "f"}) race.Add(t, false);
    EXPECT_EQ(race.Count(), 5);
    EXPECT_STREQ(race.GetText(0), "b");
    EXPECT_EQ(race.GetId(0), 52);
    // A lower limit takes effect at once and removes from the old end: of b to f, "e" and "f"
    // remain.
    race.SetMaxCount(2);
    EXPECT_EQ(race.Count(), 2);
    EXPECT_STREQ(race.GetText(0), "e");
    race.SetMaxCount(0);
    EXPECT_EQ(race.Count(), 0);
    race.Add("x", true);
    race.Clear();
    EXPECT_EQ(race.Count(), 0);
}

class MessageTextTest : public GfxTest {};

TEST_F(MessageTextTest, LanguageMessagesAreFormattedWithTheirArguments)
{
    GMessageList list(-1);
    const int id = list.AddMessage(31, "Rosa");   // "Client %s exited the game"
    EXPECT_EQ(list.GetId(0), id);
    EXPECT_STREQ(list.GetText(0), "Client Rosa exited the game");
    std::string longName(3000, 'n');
    list.AddMessage(31, longName.c_str());
    // The formatted text is cut at 1999 characters, the words around the name included.
    EXPECT_EQ(std::string(list.GetText(1)).size(), 1999u);
}

class ResourceListTest : public GfxTest {};

TEST_F(ResourceListTest, SetsAndFontsAreAcquiredAndReleasedInPairs)
{
    KSetArchiveWriter w;
    KMetaset m;
    m.depth = 32;
    KSet set;
    set.firstPixmapId = 10;
    KPixmapDesc p;
    p.width = p.height = 2;
    p.argb.assign(4, 0xFFFFFFFF);
    set.AddPixmap(p);
    m.sets = {set};
    w.metasets = {m};
    // Comes after the metaset is in place, since the font's glyphs are added to the archive as a
    // further set, sets[1] below. Assigning the metasets later would throw that set away.
    const uint32_t font = AddFont(w, BoxFont("Box", 8), 100);
    const std::string path = Path("res.bmb");
    ASSERT_TRUE(w.Write(path));

    GApp app;
    GraphicServer& gs = app.graphics;
    ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
    GResourceList list(&app);
    EXPECT_EQ(list.AddSet(w.SetId(0)), 0);
    EXPECT_EQ(list.AddSet(4040), 1);   // missing
    EXPECT_EQ(list.AddFont(font, true), 2);
    // The missing set makes the result false but does not stop the walk: the font, listed after
    // it, is acquired all the same.
    EXPECT_FALSE(list.AcquireAll());
    EXPECT_EQ(gs.GetCurrentFont(), font);
    EXPECT_EQ(gs.SetFileAt(0)->sets[0].refCount, 1);
    EXPECT_EQ(gs.SetFileAt(0)->fonts[0].refCount, 1);
    EXPECT_EQ(gs.SetFileAt(0)->sets[1].refCount, 1);   // the glyph set, through the font
    // Gives back what AcquireAll took and empties the list too, so the entries have to be added
    // again before another round.
    list.ReleaseAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(gs.SetFileAt(0)->sets[0].refCount, 0);
    EXPECT_EQ(gs.SetFileAt(0)->fonts[0].refCount, 0);
    EXPECT_EQ(gs.SetFileAt(0)->sets[1].refCount, 0);
}

} // namespace
