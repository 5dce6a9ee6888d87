// The widget base and the widget kinds: geometry, state, text editing and the choice widgets.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gfx2d/GButton.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GColorRect.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "gfx2d/WidgetFixture.h"

namespace {

// The plain base, for what every kind inherits.
class PlainWidget : public GWidget {
public:
    using GWidget::GWidget;
    // Draws nothing, since the tests on this class look only at state, geometry, text and dirty
    // rectangles.
    void Draw() override {}
    // Sets all four edges in one call, where SetSize and MoveTo each cover half of the rectangle.
    void Place(const GRect& r) { AssignRect(r); }
};

TEST_F(WidgetTest, TypeCodesSetTheirCategoriesAndAlphaStaysInRange)
{
    PlainWidget w(app);
    // One widget runs through all rows, so their order matters: 999 has no category of its own and
    // shows the 24 that the row before it, 182, left behind. A row added between the two must also
    // end in 24.
    const struct { int type; int category; } cases[] = {
        {10, 1}, {166, 1}, {20, 2}, {179, 2}, {30, 3}, {165, 4}, {50, 5}, {176, 6}, {157, 7}, {80, 10},
        {150, 21}, {151, 20}, {160, 26}, {161, 27}, {164, 28}, {182, 24},
        {999, 24},   // outside the table: the code is stored, the category kept
    };
    for (const auto& c : cases) {
        w.SetType(c.type);
        EXPECT_EQ(w.GetType(), c.type);
        EXPECT_EQ(w.GetCategory(), c.category) << c.type;
    }
    w.SetAlpha(300);
    EXPECT_EQ(w.GetAlpha(), 255);
    w.SetAlpha(-5);
    EXPECT_EQ(w.GetAlpha(), 0);
    GAnimPicture anim(app);
    EXPECT_EQ(anim.GetType(), kWidgetAnimPicture);
    EXPECT_EQ(anim.GetCategory(), 1);
}

TEST_F(WidgetTest, MovesStayInTheBoundsAndHitTestsFollowTheRectangleConvention)
{
    PlainWidget w(app);
    w.SetSize(50, 20);
    w.MoveTo(-20000, 0, 0);
    EXPECT_EQ(w.Rect().x0, -10000);
    // The limit on this side holds for the far edge: at a width of 50 the left edge stops at 9950,
    // and the size is kept.
    w.MoveTo(20000, 0, 0);
    EXPECT_EQ(w.Rect().x1, 10000);
    w.MoveTo(10, 10, 0);
    w.MoveBy(5, -3);
    EXPECT_EQ(w.Rect().x0, 15);
    EXPECT_EQ(w.Rect().y0, 7);
    // Half of what the width leaves over: (200 - 50) / 2 = 75. The left edge of the given
    // rectangle, 100, is not added, so the result counts from that edge.
    w.CentreHorizontally({100, 0, 300, 50}, 0);
    EXPECT_EQ(w.Rect().x0, 75);

    // Left and top edges are inside, right and bottom ones outside, as for drawing.
    w.MoveTo(10, 10, 0);
    // The box is 10..60 by 10..30, so 59, 29 is its last point inside.
    EXPECT_TRUE(w.HitTest({10, 10}));
    EXPECT_TRUE(w.HitTest({59, 29}));
    EXPECT_FALSE(w.HitTest({60, 29}));
    EXPECT_FALSE(w.HitTest({59, 30}));
    EXPECT_FALSE(w.HitTest({9, 10}));
    // One more pixel on each side moves the right and bottom edges to 61 and 31, which takes in
    // 60, 30.
    EXPECT_TRUE(w.HitTestExpanded({60, 30}, 1, 1));
    EXPECT_FALSE(w.HitTestExpanded({10, 10}, -30, 0));   // shrunk past itself: only its left edge
    EXPECT_TRUE(w.HitTestExtent(0, 0, 0, 0, 5, 5));
    EXPECT_FALSE(w.HitTestExtent(10, 0, 0, 0, 5, 5));
}

TEST_F(WidgetTest, OnlyChangesOfVisibilityAddDirtyRectangles)
{
    PlainWidget w(app);
    w.Place({10, 10, 30, 30});
    GDirtyRectList& list = app->dirtyRects.Current();
    // Emptied so that nothing added while the widget was being placed is counted below.
    list.Empty();
    // A new widget is already visible, so this is no change and adds nothing; the first Hide below
    // is one.
    w.Show();
    EXPECT_EQ(list.Count(), 0);
    w.Hide();
    EXPECT_GT(list.Count(), 0);
    list.Empty();
    w.Hide();
    w.SetVisible(0);
    EXPECT_EQ(list.Count(), 0);

    w.SetText("kept");
    // Hiding only makes GetText answer null. The string itself stays stored, as ShowText proves by
    // bringing it back.
    w.HideText();
    EXPECT_EQ(w.GetText(), nullptr);
    w.ShowText();
    EXPECT_STREQ(w.GetText(), "kept");
    w.SetText(nullptr);
    EXPECT_EQ(w.GetText(), nullptr);
}

TEST_F(WidgetTest, PicturesClampTheirFrameAndTakeItsSize)
{
    GPicture picture(app, static_cast<int>(pictureId), 20, 30);
    EXPECT_EQ(picture.GetFrameCount(), 3);
    picture.SetFrame(7);
    // Three frames are numbered 0 to 2, so 7 ends at 2 and -1 below at 0. The rectangle follows
    // the frame while its left edge stays at 20.
    EXPECT_EQ(picture.GetFrame(), 2);
    EXPECT_EQ(picture.Rect().x1 - picture.Rect().x0, 14);
    EXPECT_EQ(picture.Rect().x0, 20);
    picture.SetFrame(-1);
    EXPECT_EQ(picture.GetFrame(), 0);
    EXPECT_EQ(picture.Rect().y1 - picture.Rect().y0, 8);
    picture.Draw();
    EXPECT_EQ(PixelAt(20, 30), 0x101010u);
    // Frame 2, 14 wide, would reach over columns 20 to 33. Column 30 staying dark fits the smaller
    // frame 0 being the one drawn.
    EXPECT_EQ(PixelAt(30, 30), 0u);

    GPicture missing(app, 77777);   // not loaded: reported, one empty frame
    EXPECT_EQ(missing.GetFrameCount(), 1);
    EXPECT_NE(Warnings().find("77777"), std::string::npos);
}

TEST_F(WidgetTest, ButtonsShowTheFrameOfTheirStateAndCheck)
{
    GButton four(app, static_cast<int>(button4Id), 7);
    GButton two(app, static_cast<int>(button2Id), 8);
    EXPECT_EQ(four.Rect().x0, 100);   // placed where its pixmap says
    EXPECT_EQ(four.Rect().y0, 50);
    // The rows for four frames fit state * 2 + checked, held at the last frame: 1 and checked
    // gives 3, and state 2 gives 3 either way. Two frames give the same number held at 1. State 5
    // shows frame 0 on both buttons, even when checked.
    const struct { int state; int checked; int four; int two; } cases[] = {
        {0, 0, 0, 0}, {0, 1, 1, 1}, {1, 0, 2, 1}, {1, 1, 3, 1}, {2, 0, 3, 1}, {2, 1, 3, 1}, {5, 1, 0, 0},
    };
    for (const auto& c : cases) {
        four.SetState(c.state);
        four.SetChecked(c.checked);
        two.SetState(c.state);
        two.SetChecked(c.checked);
        EXPECT_EQ(four.FrameForState(), c.four) << c.state << "/" << c.checked;
        EXPECT_EQ(two.FrameForState(), c.two) << c.state << "/" << c.checked;
    }
    // The table ended on state 5 and checked, so both are set again: state 1 unchecked is frame 2,
    // whose colour is expected below. The mask drops the top byte of that colour, as PixelAt gives
    // only the lower three.
    four.SetState(1);
    four.SetChecked(0);
    four.Draw();
    EXPECT_EQ(PixelAt(110, 60), kButtonColours[2] & 0xFFFFFF);
    four.SetDisabled(1);   // no layout: cannot be disabled
    EXPECT_EQ(four.IsDisabled(), 0);
}

TEST_F(WidgetTest, LabelsKeep255CharactersAndTimesShowSixDigitCells)
{
    GLabel label(app, {0, 0, 200, 20}, "", kAlignLeft);
    const std::string longText(300, 'k');
    EXPECT_EQ(label.SetText(longText.c_str()), 1);
    EXPECT_EQ(std::string(label.GetText()), std::string(255, 'k'));
    // SetText answers 1 for a change and 0 for none. The comparison is with the stored text, which
    // was cut from 300 to 255 characters.
    EXPECT_EQ(label.SetText(std::string(255, 'k').c_str()), 0);   // unchanged

    // Two digits each for minutes, seconds and hundredths: 83.456 is 1 minute 23.45, so "012345",
    // with the rest cut off and not rounded. Negative times and NaN give a blank and five dashes.
    // The huge values would not fit an int, so the range has to be settled before any conversion.
    const struct { float t; const char* shown; } times[] = {
        {0.0f, "000000"}, {83.456f, "012345"}, {-1.0f, " -----"}, {5999.5f, "995950"},
        {6000.0f, "995999"}, {7300.25f, "995999"},   // from 100 minutes on the display stays at its end
        {std::numeric_limits<float>::quiet_NaN(), " -----"}, {-3e9f, " -----"}, {3e38f, "995999"},
    };
    for (const auto& c : times) {
        // Exactly six cells with no terminating zero, hence the explicit length when the string is
        // built.
        char out[6];
        GTimeDisplay::FormatTime(c.t, out);
        EXPECT_EQ(std::string(out, 6), c.shown) << c.t;
    }

    // Digits stay in equal cells: the separators do not move while the time runs.
    GTimeDisplay display(app, {0, 100, 400, 130}, kAlignLeft | kAlignTop);
    display.SetFont(120, -1);
    // Searches from the right, one column at a time. It gives -1 if nothing is lit, so the check
    // that narrow is above 0 keeps two empty drawings from passing as equal.
    auto lastLitColumn = [&] {
        for (int x = 399; x >= 0; --x)
            if (Lit({x, 100, x + 1, 130})) return x;
        return -1;
    };
    display.SetTime(11.11f);
    display.Draw();
    const int narrow = lastLitColumn();
    // Without this the pixels of the first time would still be there and could be taken for the
    // second one's last column.
    ClearImage();
    display.SetTime(88.88f);
    display.Draw();
    EXPECT_GT(narrow, 0);
    EXPECT_EQ(lastLitColumn(), narrow);
}

TEST_F(WidgetTest, EditFieldsInsertOverwriteAndRefuseByTheRules)
{
    // The mode is shared by all fields and outlives them, so the test sets it first and puts it
    // back to 1 after each part that changes it.
    GEditField::SetInsertMode(1);
    GEditField field(app, {0, 0, 200, 20}, "abcd", 4);
    field.SetFont(120, 0, 0, 0);
    EXPECT_EQ(field.OnChar('x'), 0);   // not focused
    field.SetFocused(1);
    field.OnKey(36, 0);   // Home
    field.OnKey(39, 0);   // Right: after a
    // Inserting at 1 makes "axbcd", and the limit of 4 pushes the last character out.
    EXPECT_EQ(field.OnChar('x'), 1);
    EXPECT_STREQ(field.GetText(), "axbc");
    EXPECT_EQ(field.UndoText(), "abcd");
    field.SetText("abcd", 4);
    EXPECT_EQ(field.OnChar('x'), 0);   // caret at the end of a full field: refused, nothing changes
    EXPECT_STREQ(field.GetText(), "abcd");

    // Typed up to the limit, in either mode, the caret stays after the last character and every
    // further key is refused: the text keeps what was typed.
    for (int insert : {1, 0}) {
        SCOPED_TRACE(insert);
        GEditField::SetInsertMode(insert);
        field.SetText("", 4);
        for (char c : std::string("abcdXYZ")) field.OnChar(c);
        EXPECT_STREQ(field.GetText(), "abcd");
        EXPECT_EQ(field.Caret(), 4);
        field.OnKey(37, 0);   // Left: on the last character, which a key then types over or pushes out
        field.OnKey(35, 0);   // End: after it again
        EXPECT_EQ(field.Caret(), 4);
        EXPECT_EQ(field.OnChar('Q'), 0);
        EXPECT_STREQ(field.GetText(), "abcd");
        field.OnKey(37, 0);
        // The caret is at 3 here. Inserting makes "abcQd", cut to four characters, and overwriting
        // replaces the d, so both modes end in "abcQ".
        EXPECT_EQ(field.OnChar('Q'), 1);
        EXPECT_STREQ(field.GetText(), "abcQ");
    }
    GEditField::SetInsertMode(1);

    EXPECT_EQ(field.OnChar(200), 0);   // no glyph: refused, the undo text stays
    // The text is "abcQ" by now, so a refused key that still renewed the undo text would show up
    // here.
    EXPECT_EQ(field.UndoText(), "abcd");

    GEditField other(app, {0, 30, 200, 50}, "", -1);
    other.SetFont(120, 0, 0, 0);
    other.SetFocused(1);
    // A limit of -1 gives the largest one, 128; the last two of the 130 keys below are refused.
    EXPECT_EQ(other.MaxLength(), 128);
    for (int i = 0; i < 130; ++i) other.OnChar('a' + i % 26);
    EXPECT_EQ(other.Length(), 128);

    // Insert toggles the mode of every field.
    field.OnKey(45, 0);
    EXPECT_EQ(GEditField::InsertMode(), 0);
    other.SetText("pq", -1);
    other.OnKey(36, 0);
    other.OnChar('z');
    // Key 45 was pressed in the first field, yet this one overwrites the p; inserting would have
    // given "zpq".
    EXPECT_STREQ(other.GetText(), "zq");
    GEditField::SetInsertMode(1);

    // A 0 fills unused key slots and is skipped. SetText leaves the caret at the end, so in the
    // last row key 33 must have taken it to 0 for two steps right to end at 2.
    const struct { const char* text; int keys[3]; int caret; const char* after; } keys[] = {
        {"abc", {36, 37, 0}, 0, "abc"},   // Left at 0 stays
        {"", {35, 0, 0}, 0, ""},          // End on an empty field
        {"abc", {8, 0, 0}, 2, "ab"},      // Backspace at the end
        {"abc", {36, 46, 0}, 0, "bc"},    // Delete at the start
        {"abc", {33, 39, 39}, 2, "abc"},
    };
    for (const auto& c : keys) {
        other.SetText(c.text, 10);
        for (int k : c.keys)
            if (k) other.OnKey(k, 0);
        EXPECT_EQ(other.Caret(), c.caret) << c.text;
        EXPECT_STREQ(other.GetText(), c.after);
    }

    app->queue.Clear();
    other.SetFocused(0);
    GMessage m;
    bool lost = false;
    // Empties the queue while looking for message 159, which must carry the address of the field
    // that lost the focus.
    while (app->queue.Get(m))
        if (m.id == 159) lost = m.arg1 == reinterpret_cast<intptr_t>(&other);
    EXPECT_TRUE(lost);
}

TEST_F(WidgetTest, ATextRowLaysOutItsItemsAroundTheAnchorAndKeepsItsLimit)
{
    GTextRow row(app, 400, 500, kAlignCentre);
    row.SetCount(3);
    row.SetItem(0, "Back", 901);
    row.SetItem(1, "Options", 902);
    row.SetItem(2, "Go", 903);
    row.Layout();
    const GRect& r = row.Rect();
    EXPECT_EQ(r.x0, row.ItemAt(0).box.x0);
    EXPECT_EQ(r.x1, row.ItemAt(2).box.x1);
    // Halving an odd width in integers can put the middle one pixel off the anchor.
    EXPECT_LE(std::abs((r.x0 + r.x1) / 2 - 400), 1);
    EXPECT_LT(row.ItemAt(0).box.x1, row.ItemAt(1).box.x0);

    // A selected item ignores the pointer; another reacts and posts its id on release.
    row.Select(0);
    const GRect b0 = row.ItemAt(0).box, b1 = row.ItemAt(1).box;
    EXPECT_EQ(row.OnPointerMove(b0.x0 + 1, b0.y0 + 1, 0), 0);
    EXPECT_EQ(row.OnPointerMove(b1.x0, b1.y0, 0), 1);
    EXPECT_EQ(row.ItemAt(1).state, 1);
    EXPECT_EQ(row.OnPointerClick(b1.x0, b1.y0, 0, 1), 1);
    EXPECT_EQ(row.ItemAt(1).state, 2);
    // Cleared between press and release, so the queue then shows what the release alone posts: the
    // item's id, then 109.
    app->queue.Clear();
    row.OnPointerClick(b1.x0, b1.y0, 0, 0);
    EXPECT_EQ(Queued(), "902 109");

    row.SetCount(60);
    EXPECT_EQ(row.Count(), 50);
    // The count was held at 50, so the valid indices are 0 to 49 and this is the first one
    // outside.
    row.SetItem(50, "past the end", 1);
    EXPECT_NE(Warnings().find("Text row"), std::string::npos);
}

TEST_F(WidgetTest, MenuButtonsReactOnlyInTheirTrimmedBox)
{
    GMenuButton button(app, 0, 100, 100, "Start", 777, kAlignLeft | kAlignTop);
    const GRect r = button.Rect();
    EXPECT_EQ(r.x0, 100);
    EXPECT_EQ(r.y1 - r.y0, 16);
    // Of the 16 rows, six at the top and two at the bottom do not react, which leaves rows 6 to
    // 13.
    EXPECT_EQ(button.OnPointerMove(r.x0, r.y0 + 5, 0), 0);
    EXPECT_EQ(button.OnPointerMove(r.x0, r.y0 + 6, 0), 1);
    EXPECT_EQ(button.OnPointerMove(r.x0, r.y1 - 3, 0), 1);
    EXPECT_EQ(button.OnPointerMove(r.x0, r.y1 - 2, 0), 0);
    app->queue.Clear();
    EXPECT_EQ(button.OnPointerClick(r.x0, r.y0 + 8, 0, 1), 0);   // never takes the click
    EXPECT_EQ(button.GetState(), 2);
    button.OnPointerClick(r.x0, r.y0 + 8, 0, 0);
    EXPECT_EQ(Queued(), "3343 3343 777 109");
    button.SetSelected(1);
    // Row 8 lies inside the reacting part, so the 0 comes from the button being selected.
    EXPECT_EQ(button.OnPointerMove(r.x0, r.y0 + 8, 0), 0);
}

TEST_F(WidgetTest, SelectorsStepThroughTheirValues)
{
    const char* values[] = {"Low", "Medium", "High"};
    GSelector single(app, 0, 0, kAlignCentre, 601, 0);
    single.SetItems(400, 300, 3, values);
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        // Asked for anew in each round, because the values differ in length and the rectangle may
        // move with the text.
        const GRect hot = single.HotRect(GSelector::kValue);
        single.OnPointerClick(hot.x0 + 1, hot.y0 + 1, 0, 1);
        single.OnPointerClick(hot.x0 + 1, hot.y0 + 1, 0, 0);
        seen.push_back(single.GetIndex());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 0, 1}));

    // The first number switches the arrows on and the second lets them wrap. Without wrapping, the
    // left arrow at index 0 changes nothing but still posts its messages, so 611 appears twice
    // below.
    GSelector arrows(app, 1, 0, kAlignLeft, 611, 0);   // B = 0: both arrows post A
    arrows.SetItems(100, 300, 3, values);
    app->queue.Clear();
    const GRect left = arrows.HotRect(GSelector::kLeftArrow), right = arrows.HotRect(GSelector::kRightArrow);
    arrows.OnPointerClick(left.x0, left.y0, 0, 0);
    EXPECT_EQ(arrows.GetIndex(), 0);   // no wrap
    arrows.OnPointerClick(right.x0, right.y0, 0, 0);
    EXPECT_EQ(arrows.GetIndex(), 1);
    EXPECT_EQ(Queued(), "611 109 611 109");

    GSelector both(app, 1, 1, kAlignLeft, 621, 622);
    both.SetItems(100, 400, 3, values);
    app->queue.Clear();
    const GRect bl = both.HotRect(GSelector::kLeftArrow);
    // A release alone is enough to step; no press comes before it.
    both.OnPointerClick(bl.x0, bl.y0, 0, 0);
    EXPECT_EQ(both.GetIndex(), 2);   // wraps
    const GRect br = both.HotRect(GSelector::kRightArrow);
    both.OnPointerClick(br.x0, br.y0, 0, 0);
    EXPECT_EQ(Queued(), "621 109 622 109");

    std::vector<const char*> many(60, "v");
    both.SetItemTexts(60, many.data());
    EXPECT_EQ(both.Count(), 50);
}

TEST_F(WidgetTest, AListHighlightSelectsOnceAClickAndClampsToItsRows)
{
    GListHighlight list(app, 100, 100, 300, 120);
    list.SetRowCount(4);
    EXPECT_EQ(list.OnPointerMove(150, 100 + 22 * 2, 0), 1);
    EXPECT_EQ(list.HoverRow(), 2);
    // Rows are 22 high, so four of them cover 100 to 187 and 188 is the first position below the
    // list.
    EXPECT_EQ(list.OnPointerMove(150, 100 + 22 * 4, 0), 0);
    app->queue.Clear();
    EXPECT_EQ(list.OnPointerClick(150, 122, 0, 1), 1);
    EXPECT_EQ(list.OnPointerClick(150, 122, 0, 0), 1);
    // Press and release are both taken, but together they post the selection a single time.
    // Position 122 is the first of row 1.
    EXPECT_EQ(Queued(), "3410 109");
    EXPECT_EQ(list.SelectedRow(), 1);
    list.SetEnabled(9);
    // With four rows, 9 is held to the last one, 3. With no rows there is nothing to hold it to,
    // and the selection becomes -1.
    EXPECT_EQ(list.SelectedRow(), 3);
    list.SetRowCount(0);
    list.SetEnabled(2);
    EXPECT_EQ(list.SelectedRow(), -1);
}

TEST_F(WidgetTest, AColourRectangleNeedsARenderer)
{
    GColorRect rect(app);
    EXPECT_EQ(rect.Rect().x1, 1);
    rect.SetColor({10, 20, 30});
    // Red sits in the lowest byte: 10, 20, 30 are 0x0A, 0x14, 0x1E, under a full alpha byte.
    EXPECT_EQ(rect.Corner(2), 0xFF1E140Au);
    rect.SetRect({0, 0, 50, 50});
    rect.Draw();
    EXPECT_EQ(Lit({0, 0, 50, 50}), 0);
}

TEST_F(WidgetTest, MessagesNamingADestroyedWidgetAreDropped)
{
    auto* field = new GEditField(app, {0, 0, 100, 20}, "x", 10);
    field->SetFocused(1);
    mode->focusedEdit = field;
    app->queue.Clear();
    app->queue.PostObject(151, field);
    field->SetFocused(0);   // 159 with the field
    // A message that names no widget. It has to survive, which shows that the deletion removes
    // only the messages pointing at the field and does not empty the queue.
    app->queue.Post(42);
    delete field;
    // The destructor also clears the mode's pointer to the field, which would otherwise dangle.
    EXPECT_EQ(mode->focusedEdit, nullptr);
    std::string left = Queued();
    EXPECT_EQ(left.find("151"), std::string::npos);
    EXPECT_EQ(left.find("159"), std::string::npos);
    EXPECT_NE(left.find("42"), std::string::npos);
}

} // namespace
