// The rich text, keyframe image, radar and model view widgets, drawn through the reference
// rasteriser of the application's GraphicServer and read back.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <limits>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GMathUtil.h"
#include "gfx2d/GKeyframeImage.h"
#include "world/GModelView.h"
#include "race/GRadar.h"
#include "gfx2d/GRichText.h"
#include "gfx2d/GfxFixture.h"
#include "gfx2d/RefRend.h"
#include "gfx2d/SolidFont.h"
#include "kdata/KFontBuilder.h"
#include "kdata/KSetArchiveWriter.h"
#include "world/GNode.h"
#include "world/GObject.h"
#include "world/GView.h"

using namespace kdata;

namespace {

constexpr float kPi = 3.14159265f;
constexpr int kW = 160, kH = 120;

KPixmapDesc Solid(int w, int h, uint32_t argb)
{
    KPixmapDesc d;
    d.format = 32;
    d.alpha = true;
    d.width = w;
    d.height = h;
    d.argb.assign(static_cast<size_t>(w) * h, argb);
    return d;
}

// A picture that says when it is deleted.
class Tracked : public GPicture {
public:
    Tracked(CGameApp* owner, int pixmap, bool* deleted) : GPicture(owner, pixmap), m_deleted(deleted) {}
    ~Tracked() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

class WidgetDrawTest : public GfxTest {
protected:
    void SetUp() override
    {
        GfxTest::SetUp();
        app = std::make_unique<CGameApp>();
        ref = std::make_unique<RefRend>(kW, kH, 256);
        GraphicServer& gs = app->graphics;
        gs.SetRenderer(ref.get());
        gs.SetDrawMode(2);
        surface = ref->Surface();
        gs.SetTarget(&surface);

        KSetArchiveWriter w;
        KMetaset m;
        m.depth = 32;
        KSet set;
        set.firstPixmapId = 1100;
        background = set.PixmapId(set.AddPixmap(Solid(30, 30, 0xFF0000FFu)));
        yellow = set.PixmapId(set.AddPixmap(Solid(10, 10, 0xFFFFFF00u)));
        const int target = set.AddPixmap(Solid(12, 12, 0xFF00FF00u));
        const int car = set.AddPixmap(Solid(12, 12, 0xFFFFFFFFu));
        marker = set.AnimationId(set.AddAnimation({static_cast<uint16_t>(target), static_cast<uint16_t>(car)}));
        m.sets = {set};
        w.metasets = {m};
        font = AddFont(w, SolidFont("Mono", 10, 8, 4), 2000);
        const std::string path = Path("widgets.bmb");
        ASSERT_TRUE(w.Write(path));
        ASSERT_TRUE(gs.LoadSetFile(1, path.c_str(), false));
        for (size_t s = 0; s < w.metasets[0].sets.size(); ++s) ASSERT_TRUE(gs.InitSet(w.SetId(static_cast<int>(s))));
        ASSERT_TRUE(gs.AcquireFont(font));
        Clear();
    }
    void TearDown() override
    {
        app.reset();
        GfxTest::TearDown();
    }
    void Clear() { std::fill(ref->pixels.begin(), ref->pixels.end(), 0); }
    uint32_t At(int x, int y) const
    {
        const uint8_t* p = &ref->pixels[(static_cast<size_t>(y) * kW + x) * 4];
        return (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
    }
    // The centre of the pixels of one colour; false when there are none.
    bool Centre(uint32_t rgb, float* x, float* y) const
    {
        double sx = 0, sy = 0;
        int n = 0;
        for (int j = 0; j < kH; ++j)
            for (int i = 0; i < kW; ++i)
                if (At(i, j) == rgb) {
                    sx += i;
                    sy += j;
                    ++n;
                }
        if (n == 0) return false;
        *x = static_cast<float>(sx / n);
        *y = static_cast<float>(sy / n);
        return true;
    }
    int Posted(int id)
    {
        int n = 0;
        GMessage msg;
        while (app->queue.Get(msg))
            if (msg.id == id) ++n;
        return n;
    }

    std::unique_ptr<CGameApp> app;
    std::unique_ptr<RefRend> ref;
    GSurface surface;
    uint32_t background = 0, yellow = 0, marker = 0, font = 0;
};

TEST_F(WidgetDrawTest, RichTextLaysOutWhenDrawnAndMeasuresItsLines)
{
    GRichText text(app.get());
    GTextBox box(app.get());
    EXPECT_EQ(text.GetType(), 60);
    EXPECT_EQ(box.GetType(), 176);
    EXPECT_EQ(box.GetCategory(), 6);
    text.SetRect({9, 9, 71, 100});   // a 60-pixel text area inside the margin
    text.SetFont(font);
    text.SetText("one /b(color,red)two/e(color) three four");
    GColor24 white;
    text.SetColor(white.Set(255, 255, 255));
    EXPECT_EQ(text.OnKey(34, 0), 0);   // not laid out yet
    text.Draw();
    ASSERT_TRUE(text.Lines().IsLaidOut());
    EXPECT_EQ(text.OnKey(34, 0), 1);
    EXPECT_EQ(text.OnKey(65, 0), 0);
    ASSERT_EQ(text.Lines().LineCount(), 3);   // "one two", "three", "four"
    EXPECT_EQ(At(12, 14), 0xFFFFFFu);              // "one" in the widget's colour
    EXPECT_EQ(At(10 + 24 + 4 + 2, 14), 0xFF0000u);   // "two" in red
    GRect r;
    text.Measure(r);
    EXPECT_EQ(r.x0, 10);
    EXPECT_EQ(r.y0, 10);
    EXPECT_EQ(r.x1, 10 + 52);   // "one two"
    EXPECT_EQ(r.y1, 10 + 30);
    // Spacing drops the layout; colour and margin keep it.
    text.SetColor(white.Set(0, 0, 255));
    EXPECT_TRUE(text.Lines().IsLaidOut());
    text.SetTextSpacing(1.0f);
    EXPECT_FALSE(text.Lines().IsLaidOut());
    EXPECT_EQ(text.GetTextSpacingInt(), 2);
    text.Hide();
    EXPECT_EQ(text.OnKey(34, 0), 0);
}

TEST_F(WidgetDrawTest, AKeyframeImageFadesItsContentInAndMovesIt)
{
    bool deleted = false;
    auto* content = new Tracked(app.get(), static_cast<int>(yellow), &deleted);
    GKeyframeImage image(app.get(), content);
    EXPECT_EQ(image.GetType(), 182);
    EXPECT_EQ(image.GetContent(), content);
    image.FadeIn(0.5f);
    for (int i = 0; i < 2; ++i) image.Keyframe(i).offsetX = 50.0f;
    for (int i = 0; i < 2; ++i) image.Keyframe(i).offsetY = 40.0f;
    image.Draw();
    EXPECT_EQ(At(55, 45), 0u);   // alpha 0: nothing drawn
    image.Update(0.25f);
    image.Draw();
    const uint32_t half = At(55, 45);
    EXPECT_NEAR(static_cast<int>(half >> 16), 128, 3);
    EXPECT_EQ(half & 0xFF, 0u);
    EXPECT_EQ(At(45, 45), 0u);
    image.Update(0.3f);
    Clear();
    image.Draw();
    EXPECT_EQ(At(55, 45), 0xFFFF00u);
    EXPECT_EQ(At(60, 45), 0u);

    // Blinking at rate pi with BLINK_BIN set: off after half a second of the frame clock.
    image.Keyframe(1).blinkRate = kPi;
    app->gameParams.BLINK_BIN = 1.0f;
    app->frameClock = 0.6f;
    Clear();
    image.Draw();
    EXPECT_EQ(At(55, 45), 0u);
    app->frameClock = 2.0f;
    image.Draw();
    EXPECT_EQ(At(55, 45), 0xFFFF00u);

    // The content is owned: the same one again stays, a new one replaces and deletes the old.
    image.SetContent(content);
    EXPECT_FALSE(deleted);
    bool secondDeleted = false;
    image.SetContent(new Tracked(app.get(), static_cast<int>(yellow), &secondDeleted));
    EXPECT_TRUE(deleted);
    image.Reset();
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(image.GetContent(), &image);
}

TEST_F(WidgetDrawTest, AKeyframeImagePostsItsFinishMessageOnceAndRestoresASavedState)
{
    auto image = std::make_unique<GKeyframeImage>(app.get(), new GPicture(app.get(), static_cast<int>(yellow)));
    image->SetKeyframes(2, 1.0f, 3, GKeyframeAnim::kLinear);
    image->Keyframe(1).time = 1.0f;
    image->Keyframe(1).offsetX = 100.0f;
    image->SetFinishMessage(4321, 7, 8);
    std::vector<uint8_t> saved(image->GetStateSize());
    uint8_t* w = saved.data();
    image->SaveState(w);
    int finished = 0;
    for (int i = 0; i < 40; ++i) {
        image->Update(0.125f);
        finished += Posted(4321);
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FLOAT_EQ(image->Evaluate().offsetX, 100.0f);

    GKeyframeImage copy(app.get());
    const uint8_t* r = saved.data();
    ASSERT_EQ(copy.LoadState(r, saved.size()), 1);
    copy.Update(0.5f);
    EXPECT_FLOAT_EQ(copy.Evaluate().offsetX, 50.0f);
    EXPECT_EQ(copy.Animation().FinishMessage(), 4321);
    // A picture inside is mapped back through the scale about the centre.
    copy.SetContent(new GPicture(app.get()));
    copy.SetKeyframes(1, 1.0f, 1, 0);
    copy.Keyframe(0).scaleX = copy.Keyframe(0).scaleY = 2.0f;
    copy.Keyframe(0).centreX = 10.0f;
    GPoint p;
    copy.ToWidgetPoint(p, 30, 40);
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, 20);
}

TEST_F(WidgetDrawTest, AKeyframeImageOfHugeScalesAndClipsKeepsItsRectangleOnTheIntegers)
{
    // A saved state may hold any float: the content's rectangle, a point mapped back and the
    // clip end at the far coordinates instead of overflowing an int.
    GKeyframeImage image(app.get(), new GPicture(app.get(), static_cast<int>(yellow)));
    image.MoveTo(2, 3, 0);
    image.SetSize(38, 27);
    image.SetKeyframes(1, 1.0f, 1, 0);
    GKeyframe& k = image.Keyframe(0);
    k.scaleX = 1e30f;
    k.scaleY = -1e30f;
    k.clipX0 = -1e20f;
    k.clipY0 = -3e9f;
    k.clipX1 = 1e20f;
    k.clipY1 = std::numeric_limits<float>::infinity();
    GRect r;
    image.GetRectInto(r);
    EXPECT_EQ(r.x0, kMaxCoord);
    EXPECT_EQ(r.x1, kMaxCoord);
    EXPECT_EQ(r.y0, -kMaxCoord);
    k.scaleX = k.scaleY = 1e-30f;
    GPoint p;
    image.ToWidgetPoint(p, 30, 40);
    EXPECT_EQ(p.x, kMaxCoord);
    EXPECT_EQ(p.y, kMaxCoord);
    k.scaleX = k.scaleY = 1.0f;
    Clear();
    image.Draw();   // the clip spans the whole target
    EXPECT_EQ(At(5, 5), 0xFFFF00u);
}

class RadarDrawTest : public WidgetDrawTest {
protected:
    void SetUp() override
    {
        WidgetDrawTest::SetUp();
        for (int i = 0; i < 4; ++i) {
            cars.push_back(std::make_unique<CCar>());
            app->raceCars.push_back(cars.back().get());
        }
        app->levelDesc.COMPASS_MAX_DIST = 0.5f;   // 50 m
        radar = std::make_unique<GRadar>(app.get());
        radar->backgroundPixmap = background;
        radar->markerPixmap = marker;
    }
    void TearDown() override
    {
        radar.reset();   // widgets go before their application
        WidgetDrawTest::TearDown();
    }
    void DrawAt(float heading)
    {
        Clear();
        radar->SetHeading(heading - kPi);
        radar->Update(*cars[0]);
        GraphicServer& gs = app->graphics;
        ASSERT_TRUE(gs.PushRotateScale(80, 60, 0, 1, 1, 1));
        radar->Draw();
        gs.PopTransform();
    }

    std::vector<std::unique_ptr<CCar>> cars;
    std::vector<std::unique_ptr<GCheckpoint>> items;
    std::unique_ptr<GRadar> radar;
};

TEST_F(RadarDrawTest, CarsAndCheckpointsAreDrawnAroundThePlayerTurnedWithItsHeading)
{
    EXPECT_EQ(radar->GetType(), 0);
    cars[0]->dynamic.position.x = 100.0f;
    cars[0]->dynamic.position.y = 200.0f;
    cars[1]->dynamic.position.x = 120.0f;          // 20 m east: 26 pixels right
    cars[1]->dynamic.position.y = 200.0f;
    cars[2]->dynamic.position.x = 100.0f;          // exactly at the range: 65 pixels up
    cars[2]->dynamic.position.y = 250.0f;
    cars[3]->dynamic.position.x = 151.0f;          // beyond it
    cars[3]->dynamic.position.y = 200.0f;
    items.push_back(std::make_unique<GCheckpoint>(GCheckpoint{100.0f, 170.0f}));   // 30 m south
    app->checkpoints.active[GCheckpointGroups::kCheckpoints].push_back(items.back().get());
    app->drivers.gameMode = 0;

    DrawAt(0.0f);
    EXPECT_EQ(At(5, 5), 0x0000FFu);   // the background's visible corner
    float x = 0, y = 0;
    ASSERT_TRUE(Centre(0xFFFFFFu, &x, &y));   // the player, on top in the middle
    EXPECT_NEAR(x, 79.5f, 1.0f);
    EXPECT_NEAR(y, 59.5f, 1.0f);
    ASSERT_TRUE(Centre(0xFF0000u, &x, &y));   // car 1 in red
    EXPECT_NEAR(x, 80 + 26 - 0.5f, 1.0f);
    EXPECT_NEAR(y, 59.5f, 1.0f);
    ASSERT_TRUE(Centre(0x00FF00u, &x, &y));   // the checkpoint, 39 pixels down
    EXPECT_NEAR(x, 79.5f, 1.0f);
    EXPECT_NEAR(y, 60 + 39 - 0.5f, 1.0f);
    // Car 2 (orange) stands at the range and lies half outside the image; car 3 is not drawn.
    const uint32_t orange = 0xFFA500u, violet = 0xEE82EEu;
    EXPECT_TRUE(Centre(orange, &x, &y));
    EXPECT_FALSE(Centre(violet, &x, &y));

    // A quarter turn of the heading turns every offset with it.
    DrawAt(kPi / 2);
    ASSERT_TRUE(Centre(0xFF0000u, &x, &y));
    EXPECT_NEAR(x, 79.5f, 1.0f);
    EXPECT_NEAR(y, 60 - 26 - 0.5f, 1.0f);
}

TEST_F(RadarDrawTest, TheNextCheckpointBlinksAndWrecksLeaveOnceTaken)
{
    for (int i = 1; i < 4; ++i) cars[i]->dynamic.position.x = 1000.0f;   // out of range
    for (float dx : {-20.0f, 20.0f}) {
        items.push_back(std::make_unique<GCheckpoint>(GCheckpoint{dx, 0.0f}));
        app->checkpoints.active[GCheckpointGroups::kCheckpoints].push_back(items.back().get());
        app->checkpoints.active[GCheckpointGroups::kWrecks].push_back(items.back().get());
    }
    app->drivers.gameMode = 0;
    cars[0]->raceState = CCar::kRacing;
    cars[0]->nextCheckpoint = 1;
    app->gameParams.BLINK_BIN = 1.0f;
    float x = 0, y = 0;
    // Rate 15: off a tenth of a second after each whole period of 2 pi / 15 s.
    app->frameClock = 0.15f;
    DrawAt(0.0f);
    ASSERT_TRUE(Centre(0x00FF00u, &x, &y));
    EXPECT_NEAR(x, 80 - 26 - 0.5f, 1.0f);   // only the other checkpoint
    app->frameClock = 2.0f * kPi / 15.0f;
    DrawAt(0.0f);
    ASSERT_TRUE(Centre(0x00FF00u, &x, &y));
    EXPECT_NEAR(x, 79.5f, 1.0f);            // both

    // Wreck race: the wreck the player took is gone; with WRECK_GLOBAL the shared table counts.
    app->drivers.gameMode = 1;
    app->gameParams.WRECK_GLOBAL = 0.0f;   // the game's default shares the wrecks
    cars[0]->wreckTaken[0] = 1;
    DrawAt(0.0f);
    ASSERT_TRUE(Centre(0x00FF00u, &x, &y));
    EXPECT_NEAR(x, 80 + 26 - 0.5f, 1.0f);
    app->gameParams.WRECK_GLOBAL = 1.0f;
    app->checkpoints.wreckTaken = {0, 1};
    DrawAt(0.0f);
    ASSERT_TRUE(Centre(0x00FF00u, &x, &y));
    EXPECT_NEAR(x, 80 - 26 - 0.5f, 1.0f);
}

TEST_F(WidgetDrawTest, TheModelViewOrbitsZoomsAndTurnsByItselfWithinItsLimits)
{
    {
        GModelView view(app.get(), {100, 100, 300, 250});
        EXPECT_EQ(view.GetType(), 150);
        ASSERT_NE(view.View(), nullptr);
        EXPECT_EQ(view.View()->viewport.x1, 300);
        // Dragging acts only while its flag is set; pitch stops at 0.9 x pi / 2 and at 0.
        view.MoveBy(100, 100);
        EXPECT_FLOAT_EQ(view.Yaw(), 0.0f);
        view.SetDragFlag(0, 1);
        view.MoveBy(50, 1000);
        EXPECT_FLOAT_EQ(view.Yaw(), 0.5f);
        EXPECT_FLOAT_EQ(view.Pitch(), 1.4137167f);
        view.MoveBy(0, -1000);
        EXPECT_FLOAT_EQ(view.Pitch(), 0.0f);
        // The camera stands at distance 5 from the point 1 m above the ground, looking at it.
        const Matrix34& pose = view.View()->pose;
        EXPECT_NEAR(pose.t.x, 5.0f * std::sin(0.5f), 1e-4f);
        EXPECT_NEAR(pose.t.y, 5.0f * std::cos(0.5f), 1e-4f);
        EXPECT_NEAR(pose.t.z, 1.0f, 1e-4f);
        EXPECT_NEAR(pose.R.m[6], std::sin(0.5f), 1e-4f);    // back row: the view looks along its negative
        EXPECT_NEAR(pose.R.m[5], 1.0f, 1e-4f);              // up row, level at pitch 0
        // Zooming stays within 4..7.
        view.SetDragFlag(0, 0);
        view.SetDragFlag(1, 1);
        view.Zoom(1000);
        EXPECT_FLOAT_EQ(view.Distance(), 7.0f);
        view.Zoom(-90);
        EXPECT_FLOAT_EQ(view.Distance(), 4.0f);
        // One second after letting go the yaw goes on from where the drag left it.
        app->frameClock = 10.0f;
        view.SetDragFlag(1, 0);
        app->frameClock = 10.5f;
        view.Animate(0.5f);
        EXPECT_FLOAT_EQ(view.Yaw(), 0.5f);
        app->frameClock = 13.0f;
        view.Animate(0.5f);
        EXPECT_NEAR(view.Yaw(), 0.5f + 0.3f * 2.0f, 1e-5f);

        // A model the library does not hold shows nothing and says so.
        view.SetModel("no such truck", 0, -1.0f);
        EXPECT_EQ(view.Model(), nullptr);
        EXPECT_EQ(view.FadeState(), GModelView::kShown);
        EXPECT_NE(Warnings().find("no such truck"), std::string::npos);
        // The viewport follows the 2D transform and is clamped to the 800 x 600 layout.
        GraphicServer& gs = app->graphics;
        ASSERT_TRUE(gs.PushRotateScale(600, -50, 0, 1, 1, 1));
        view.Draw();
        gs.PopTransform();
        EXPECT_EQ(view.View()->viewport.x0, 700);
        EXPECT_EQ(view.View()->viewport.x1, 800);
        EXPECT_EQ(view.View()->viewport.y0, 50);
        EXPECT_EQ(view.View()->viewport.y1, 200);
    }
    EXPECT_EQ(app->lodCrossFade, 0);
}

TEST(ModelViewHeight, AModelStandsOnItsWheelsOrAtOneMetre)
{
    GNode model;
    model.SetName("truck");
    EXPECT_FLOAT_EQ(GModelView::StandingHeight(&model), 1.0f);
    GNode* wheels[2] = {};
    for (const char* name : {"lf", "LB"}) {
        GNode* wheel = new GNode;
        wheel->SetName(name);
        GObject* shape = new GObject(nullptr);
        shape->box = {{-0.5f, -0.5f, -0.6f}, {0.5f, 0.5f, 0.6f}};
        wheel->SetObject(shape);
        Matrix34 m = IdentityMatrix34();
        m.t = {0.0f, 0.0f, name[0] == 'l' ? -0.2f : 0.0f};
        wheel->SetLocalMatrix(m);
        model.AttachChild(wheel, 0);
        wheels[name[0] == 'l' ? 0 : 1] = wheel;
    }
    EXPECT_FLOAT_EQ(GModelView::StandingHeight(&model), ((0.6f + 0.2f) + 0.6f) / 2.0f);
    wheels[1]->SetObject(nullptr);
    EXPECT_FLOAT_EQ(GModelView::StandingHeight(&model), 1.0f);
}

} // namespace
