/*
 * Supplies the shared parts of the screens shown over a race. The functions keep no state, and the
 * two that create objects keep no pointer to them.
 */
#include "menu/CInRaceCanvas.h"

#include "gfx2d/CPlane.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"

namespace {

constexpr int kTitlePixmap = 1123;
constexpr int kLargeMenuFont = 121;
constexpr float kCanvasWidth = 800.0f;
constexpr float kCanvasHeight = 600.0f;

} // namespace

// A variant outside 0 to 2 falls back to 0: variant 2 gives 1137, variant 7 gives 1135.
int InRaceBackground(const GApp* app)
{
    const int variant = app->randomVariant < 0 || app->randomVariant > 2 ? 0 : app->randomVariant;
    return kInRaceBackgrounds + variant;
}

void ScaleToDisplay(CPlane* plane)
{
    const GRect screen = plane->app->ScreenRect();
    plane->scaleX = static_cast<float>(screen.Width()) / kCanvasWidth;
    plane->scaleY = static_cast<float>(screen.Height()) / kCanvasHeight;
}

GKeyframeImage* NewTitleFrame(GApp* app)
{
    auto* frame = new GKeyframeImage(app, new GPicture(app, kTitlePixmap));
    frame->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
    GKeyframe& key = frame->Keyframe(0);
    key.offsetX = 106.0f;
    key.offsetY = 72.0f;
    key.alpha = 1.0f;
    return frame;
}

GLabel* NewStepTitle(GApp* app, const char* text)
{
    auto* label = new GLabel(app, {11, 487, 601, 559}, text, kAlignLeft | kAlignTop);
    label->SetFont(kLargeMenuFont, -1);
    label->SetColor(app->colorYellow);
    return label;
}
