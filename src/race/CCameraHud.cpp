// The follow camera's head-up display: its items, their per-frame update from the followed
// truck and the race, drawing into the camera's view, and the big centre messages.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GMathUtil.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "net/GNetSession.h"
#include "race/CCamera.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "race/GCheckpoint.h"
#include "race/GRadar.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "world/GCheckpoint.h"
#include "world/GNode.h"
#include "world/GView.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kHudFont = 120, kMessageFont = 121;
constexpr int kAlignTopCentre = kAlignTop | kAlignCentre, kAlignTopLeft = kAlignTop | kAlignLeft,
              kAlignTopRight = kAlignTop | kAlignRight;
// Pictures of the HUD.
constexpr int kHealthBar = 1111, kHealthFrame = 1112, kGaugePanel = 1114, kWarningLight = 1115, kNeedle = 1116,
              kDialMph = 1118, kDialKmh = 1119;
// The most a HUD image's saved state can hold: no image here has more than five keys.
constexpr size_t kHudStateBound = 33 + GKeyframe::kBytes * 16;

// A keyframe image around `content` with one keyframe at (x, y), hidden.
GKeyframeImage* Wrap(GApp* app, GWidget* content, float x, float y, float alpha)
{
    auto* image = new GKeyframeImage(app, content);
    image->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
    GKeyframe& k = image->Keyframe(0);
    k = GKeyframe{};
    k.centreX = x;
    k.centreY = y;
    k.alpha = alpha;
    return image;
}

// A picture of the race's sets. Without them (a race without a display) it stays empty rather
// than warn for every truck, and it takes its pixmap once the sets are there.
class HudPicture : public GPicture {
public:
    HudPicture(GApp* app, int pixmap) : GPicture(app), m_wanted(pixmap) { Take(); }
    void Want(int pixmap)
    {
        m_wanted = pixmap;
        Take();
    }
    int Wanted() const { return m_wanted; }
    void Draw() override
    {
        Take();
        GPicture::Draw();
    }

private:
    void Take()
    {
        if (GetPixmap() != m_wanted && m_owner->graphics.GetFrameCount(static_cast<uint32_t>(m_wanted)) > 0)
            SetPixmap(m_wanted);
    }
    int m_wanted;
};

GAlignedLabel* HudLabel(GApp* app, const GRect& rect, const char* text, int alignment, int font)
{
    auto* label = new GAlignedLabel(app, rect, text, alignment);
    label->SetFont(font, -1);
    return label;
}

const char* Caption(const char* key)
{
    return gc->config.GetText2("menu", "hud", key, key);
}

float Length(const GVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

CHudColor ColorFromRGB(uint32_t packed)
{
    CHudColor c;
    c.red = static_cast<float>((packed >> 16) & 0xFF) / 255.0f;
    c.green = static_cast<float>((packed >> 8) & 0xFF) / 255.0f;
    c.blue = static_cast<float>(packed & 0xFF) / 255.0f;
    c.alpha = 1.0f;
    return c;
}

void CCamera::BuildHud(HudArea area)
{
    if (messageTitle) return;   // built once, with the camera
    const CDriverDatabase* drivers = race ? &race->Drivers() : nullptr;
    const int mode = drivers ? drivers->gameMode : kFreeRun;
    const bool sideBySide = area == HudArea::kSideBySide;
    const bool stacked = area == HudArea::kStacked;
    hudWidth = sideBySide ? 400 : 800;
    hudHeight = stacked ? 300 : 600;
    const float W = static_cast<float>(hudWidth), H = static_cast<float>(hudHeight);
    const float cx = W / 2.0f, cy = stacked ? 150.0f : 300.0f;
    const bool american = race && race->Params()[GP_AMERICAN] != 0.0f;
    const bool laps = mode == kCircuitRace, wrecks = mode == kDizozErevi;
    const GRect small{-50, 0, 50, 40};

    // An item of two images: the outer at the anchor, hidden; the inner at its origin, shown.
    auto twice = [&](GWidget* content, float x, float y, GKeyframeImage** inner) {
        GKeyframeImage* in = Wrap(app, content, 0.0f, 0.0f, 1.0f);
        if (inner) *inner = in;
        return std::unique_ptr<GKeyframeImage>(Wrap(app, in, x, y, 0.0f));
    };
    auto once = [&](GWidget* content, float x, float y) {
        return std::unique_ptr<GKeyframeImage>(Wrap(app, content, x, y, 0.0f));
    };
    auto label = [&](const char* text, int alignment) { return HudLabel(app, small, text, alignment, kHudFont); };

    const GRect message{-400, -50, 400, 50};
    messageTitleLabel = HudLabel(app, message, "", kAlignTopCentre, kMessageFont);
    messageTitle = twice(messageTitleLabel, cx, cy, &messageTitleInner);
    messageSubtitleLabel = HudLabel(app, message, "", kAlignTopCentre, kMessageFont);
    messageSubtitle = twice(messageSubtitleLabel, cx, cy, &messageSubtitleInner);
    healthLabel = label("100 %", kAlignTopCentre);
    health = once(healthLabel, 40.0f, 100.0f);
    if (mode != kFreeRun && mode != kRududAdozEvov) {
        distanceLabel = label("500 ft", kAlignTopCentre);
        distance = twice(distanceLabel, cx, 100.0f, &distanceInner);
    }
    if (mode != kFreeRun) {
        positionCaption = once(label(Caption("Pos"), kAlignTopLeft), W - 60.0f, 5.0f);
        positionLabel = label("1/4", kAlignTopRight);
        positionValue = once(positionLabel, W - 60.0f, 5.0f);
    }
    if (laps || wrecks) {
        secondCaption = once(label(laps ? Caption("Lap") : Caption("Wrk"), kAlignTopLeft), W - 60.0f, 30.0f);
        secondLabel = label(laps ? "2/3" : "0", kAlignTopRight);
        secondValue = once(secondLabel, W - 60.0f, 30.0f);
        thirdCaption = once(label(laps ? Caption("Chk") : Caption("Rmd"), kAlignTopLeft), W - 60.0f, 55.0f);
        thirdLabel = label(laps ? "1/9" : "0", kAlignTopRight);
        thirdValue = once(thirdLabel, W - 60.0f, 55.0f);
    }
    if (mode != kFreeRun) {
        raceTimeDisplay = new GTimeDisplay(app, small, kAlignTopCentre);
        raceTimeDisplay->SetFont(kHudFont, -1);
        raceTime = twice(raceTimeDisplay, W - 60.0f, 100.0f, &raceTimeInner);
    }
    healthBar = twice(new HudPicture(app, kHealthBar), 10.0f, 30.0f, &healthBarInner);
    healthBarFrame = once(new HudPicture(app, kHealthFrame), 10.0f, 30.0f);
    // The instruments of the lower corners: a view half as high as the screen (one above the
    // other) draws them smaller, toward their corners, so that the speedometer and the radar each
    // keep under half of its height, as they keep under half of its width side by side.
    const float k = stacked ? kStackedGaugeScale : 1.0f;
    gaugeScale = k;
    auto shrunk = [k](std::unique_ptr<GKeyframeImage> item) {
        item->Keyframe(0).scaleX = item->Keyframe(0).scaleY = k;
        return item;
    };
    gaugePanel = shrunk(once(new HudPicture(app, kGaugePanel), W - 230.0f * k, H - 83.0f * k));
    warningLight = shrunk(twice(new HudPicture(app, kWarningLight), W - 230.0f * k, H - 83.0f * k, &warningLightInner));
    speedDialPicture = new HudPicture(app, american ? kDialMph : kDialKmh);
    speedDial = shrunk(once(speedDialPicture, W - 175.0f * k, H - 175.0f * k));
    // The needle: the picture's pivot on the middle image's origin, which turns.
    speedNeedleInner = Wrap(app, new HudPicture(app, kNeedle), -6.0f, -60.0f, 1.0f);
    speedNeedle = shrunk(twice(speedNeedleInner, W - 92.0f * k, H - 92.0f * k, &speedNeedleMiddle));
    if (laps || wrecks) {
        radarWidget = new GRadar(app);
        radar = shrunk(once(radarWidget, 92.0f * k, H - 92.0f * k));
    }
    gearLabel = HudLabel(app, GRect{-20, 0, 20, 30}, "-", kAlignTopCentre, kHudFont);
    gear = shrunk(once(gearLabel, W - 94.0f * k, H - 52.0f * k));
}

// ---- the per-frame update ----

void CCamera::UpdateHud(float dt)
{
    if (!view || !car || !race) return;
    const GameParams& params = race->Params();
    const CDriverDatabase& drivers = race->Drivers();
    const int mode = drivers.gameMode;
    CCarRace* rules = race->Bodies().race;
    const int state = rules ? rules->GameState() : GNetSession::kStateRacing;
    const float clock = app->frameClock;
    const bool american = params[GP_AMERICAN] != 0.0f;
    char text[64];

    // 1. Health: a truck not quite wrecked never shows 0.
    const float damage = car->damage.GetDamage();
    const float d = std::clamp(damage, 0.0f, 1.0f);
    int percent = static_cast<int>((1.0f - d) * 100.0f);
    if (percent == 0 && d != 1.0f) percent = 1;
    if (state == GNetSession::kStateLoaded) percent = 100;
    std::snprintf(text, sizeof text, "%d%%", percent);
    if (healthLabel) healthLabel->SetText(text);

    // 2. The health bar empties from the top as damage grows, and blinks when low.
    float a = 1.0f;
    if (d >= 0.75f) {
        a = (std::cos(2.0f * kPi * params[GP_BLINK_HEALTH] * clock) + 1.0f) * 0.5f;
        if (params[GP_BLINK_BIN] != 0.0f) a = a > 0.5f ? 1.0f : 0.0f;
    }
    if (healthBarInner) {
        GKeyframe& k = healthBarInner->Keyframe(0);
        k.clipX0 = 0.0f;
        k.clipY0 = d * 76.0f;
        k.clipX1 = 100.0f;
        k.clipY1 = 90.0f;
        k.alpha = a;
    }

    // 3. Speedometer.
    const float v = std::fabs(car->speedGauge) * params[GP_SPEED_SCALE];
    const int dial = american ? kDialMph : kDialKmh;
    if (auto* picture = dynamic_cast<HudPicture*>(speedDialPicture))
        if (picture->Wanted() != dial) picture->Want(dial);
    if (speedNeedleMiddle) speedNeedleMiddle->Keyframe(0).angle = -NeedleAngle(v, american);

    // 4. Gear letter.
    if (gearLabel) gearLabel->SetText(GearLetter(car->gear, car->forward));

    // 5. Target.
    bool found = false;
    target = HudTarget(*car, race->Checkpoints(), mode, params[GP_WRECK_GLOBAL] != 0.0f, drivers.sharedWreckFlags,
                       found);

    // 6. Readouts.
    const int laps = drivers.lapsOption == 0 ? 1 : drivers.lapsOption == 2 ? 3 : 2;
    const CRaceRules* raceRules = dynamic_cast<const CRaceRules*>(rules);
    const int pos = raceRules ? raceRules->GetRacePosition(*car) : -1;
    // Of the trucks still in the race: one whose computer left counts no more.
    const int cars = raceRules ? raceRules->TrucksInRace() : static_cast<int>(race->Bodies().Cars().size());
    const int checkpoints = static_cast<int>(race->Checkpoints().active[GCheckpointGroups::kCheckpoints].size());
    const int wreckCount = static_cast<int>(race->Checkpoints().active[GCheckpointGroups::kWrecks].size());
    char first[32] = "", second[32] = "", third[32] = "";
    if (state == GNetSession::kStateLoaded) {
        std::snprintf(first, sizeof first, "--/%d", cars);
        if (mode == kCircuitRace) {
            std::snprintf(second, sizeof second, "--/%d", laps);
            std::snprintf(third, sizeof third, "--/%d", checkpoints);
        } else if (mode == kDizozErevi) {
            std::snprintf(second, sizeof second, "0");
            std::snprintf(third, sizeof third, "%d", wreckCount);
        }
    } else if (mode == kCircuitRace) {
        if (pos == -1) std::snprintf(first, sizeof first, "--/--");
        else std::snprintf(first, sizeof first, "%d/%d", pos + 1, cars);
        std::snprintf(second, sizeof second, "%d/%d", car->lap, laps);
        std::snprintf(third, sizeof third, "%d/%d", car->nextCheckpoint + 1, checkpoints);
    } else if (mode == kDizozErevi) {
        std::snprintf(first, sizeof first, "%d/%d", pos + 1, cars);
        std::snprintf(second, sizeof second, "%d", car->wrecksTaken);
        std::snprintf(third, sizeof third, "%d (%d)", wreckCount - drivers.wrecksTakenByAll, wreckCount);
    } else if (mode == kRududAdozEvov) {
        std::snprintf(first, sizeof first, "%d/%d", pos + 1, cars);
    }
    if (mode != kFreeRun) {
        if (positionLabel) positionLabel->SetText(first);
        if (secondLabel) secondLabel->SetText(second);
        if (thirdLabel) thirdLabel->SetText(third);
    }

    // 7. Distance to the target.
    if (distanceLabel) {
        text[0] = 0;
        if (found) {
            const float length = Length(target);
            if (american) std::snprintf(text, sizeof text, "%d ft", SaturateInt(length * 3.28084f));
            else std::snprintf(text, sizeof text, "%d m", SaturateInt(length));
        }
        distanceLabel->SetText(text);
    }

    // 8. Damage warning light.
    if (warningLightInner) {
        const bool on = mode != kFreeRun && damage > 0.8f;
        warningLightInner->Keyframe(0).alpha =
            on ? (std::cos(2.0f * kPi * params[GP_BLINK_TURBO] * clock) + 1.0f) * 0.5f : 0.0f;
    }

    // 9. Radar heading.
    float heading = 0.0f;
    if (params[GP_COMPASS_ROTATING] != 0.0f) {
        const Matrix34 pose = view->GetPose();
        heading = RadarHeading(pose.R.m[6], pose.R.m[7]);
    }
    if (radarWidget) {
        radarWidget->SetHeading(heading);
        radarWidget->Update(*car);
    }

    // 10. Race time.
    if (mode != kFreeRun && raceTimeDisplay) raceTimeDisplay->SetTime(car->raceTime);

    // 11. Distance and time show while the truck races.
    if (distance) {
        const float shown = car->raceState == CCar::kRacing ? 1.0f : 0.0f;
        if (distanceInner) distanceInner->Keyframe(0).alpha = shown;
        if (raceTimeInner) raceTimeInner->Keyframe(0).alpha = shown;
    }

    // 12. Animations.
    for (int i = 1; i <= kHudItems; ++i)
        if (GKeyframeImage* item = HudItem(i)) item->Animate(dt);
}

float CCamera::NeedleAngle(float metresPerSecond, bool american)
{
    const float angle = american ? (metresPerSecond * 2.237f * 0.0125f - 0.75f) * kPi
                                 : (metresPerSecond * 3.6f / 120.0f - 0.75f) * kPi;
    return std::clamp(angle, -0.75f * kPi, 0.75f * kPi);
}

const char* CCamera::GearLetter(int gear, int forward)
{
    if (forward) return gear == 1 ? "L" : gear >= 2 ? "H" : "-";
    return gear == 1 ? "B" : "-";
}

float CCamera::RadarHeading(float r20, float r21)
{
    if (std::fabs(r20) < 1e-6f && std::fabs(r21) < 1e-6f) r20 = 1.0f;
    return std::atan2(r20, r21);
}

GVector CCamera::HudTarget(const CCar& car, const GCheckpointGroups& groups, int mode, bool wreckGlobal,
                           const int32_t* sharedTaken, bool& found)
{
    found = false;
    const GVector& at = car.dynamic.position;
    auto from = [&](const GCheckpoint* c) {
        const GVector p = c->node ? c->node->WorldPosition() : c->worldMatrix.t;
        return GVector{p.x - at.x, p.y - at.y, p.z - at.z};
    };
    const std::vector<GCheckpoint*>& lap = groups.active[GCheckpointGroups::kCheckpoints];
    const int n = static_cast<int>(lap.size());
    if (mode == kDizozErevi) {
        const std::vector<GCheckpoint*>& wrecks = groups.active[GCheckpointGroups::kWrecks];
        const int32_t* taken = wreckGlobal && sharedTaken ? sharedTaken : car.wreckTaken;
        const int count = std::min(static_cast<int>(wrecks.size()), static_cast<int>(CCar::kMaxWrecks));
        float best = 0.0f;
        GVector out{0, 0, 0};
        for (int i = 0; i < count; ++i) {
            if (taken[i] || !wrecks[static_cast<size_t>(i)]) continue;
            const GVector v = from(wrecks[static_cast<size_t>(i)]);
            const float q = v.x * v.x + v.y * v.y + v.z * v.z;
            if (!found || q < best) {
                best = q;
                out = v;
                found = true;
            }
        }
        return out;
    }
    if (mode == kCircuitRace) {
        if (car.nextCheckpoint < 0 || n == 0) return GVector{0, 0, 0};
        const GCheckpoint* next = lap[static_cast<size_t>(std::min(car.nextCheckpoint, n - 1))];
        if (!next) return GVector{0, 0, 0};
        found = true;
        return from(next);
    }
    if (mode == kRududAdozEvov) {
        if (n == 0) return GVector{0, 0, 0};
        const int next = std::clamp(car.nextCheckpoint, 0, n - 1);
        if (!lap[static_cast<size_t>(next)]) return GVector{0, 0, 0};
        const GVector a = from(lap[static_cast<size_t>(next)]);
        GVector b;
        if (next < n - 1 && lap[static_cast<size_t>(next + 1)]) {
            b = from(lap[static_cast<size_t>(next + 1)]);
        } else {
            const GCheckpoint* previous = lap[static_cast<size_t>(next == 0 ? 0 : next - 1)];
            const GVector p = previous ? from(previous) : a;
            b = GVector{2.0f * a.x - p.x, 2.0f * a.y - p.y, 2.0f * a.z - p.z};
        }
        const float la = FastSqrt(a.x * a.x + a.y * a.y + a.z * a.z);
        const float lb = FastSqrt(b.x * b.x + b.y * b.y + b.z * b.z);
        found = true;
        // Standing on both checkpoints leaves no weight to share: the next one is the target.
        if (!(la + lb > 0.0f)) return a;
        return GVector{(a.x * la + b.x * lb) / (la + lb), (a.y * la + b.y * lb) / (la + lb),
                       (a.z * la + b.z * lb) / (la + lb)};
    }
    return GVector{0, 0, 0};
}

// ---- drawing ----

void CCamera::DrawHud(float offset[2])
{
    offset[0] = offset[1] = 0.0f;
    if (!view || !app) return;
    float ox = 0.0f, oy = 0.0f;
    if (race && race->Params()[GP_SHAKE_HUD] != 0.0f) {
        // The shake in the view's own axes: right and up move the HUD, the view keeps all three.
        const Matrix34 pose = view->GetPose();
        const float* r = pose.R.m;
        const GVector s = shakeOffset;
        const GVector inView{s.x * r[0] + s.y * r[1] + s.z * r[2], s.x * r[3] + s.y * r[4] + s.z * r[5],
                             s.x * r[6] + s.y * r[7] + s.z * r[8]};
        view->SetShakeOffset(inView);
        const float k = race->Params()[GP_SHAKE_PARAM3];
        ox = inView.x * k;
        oy = inView.y * k;
    }
    ox += static_cast<float>(view->viewport.x0);
    oy += static_cast<float>(view->viewport.y0);
    offset[0] = ox;
    offset[1] = oy;

    GraphicServer& gs = app->graphics;
    const GRect screen = app->ScreenRect();
    const float sx = static_cast<float>(screen.x1 - screen.x0) / 800.0f;
    const float sy = static_cast<float>(screen.y1 - screen.y0) / 600.0f;
    const int clipped = gs.PushClip(view->viewport, true);
    Matrix44 m;
    GraphicServer::BuildRotateScale(m, ox, oy, 0.0f, sx, sy);
    const int pushed = gs.PushTransform(m);
    for (int i = 1; i <= kHudItems; ++i)
        if (GKeyframeImage* item = HudItem(i)) item->Draw();
    if (pushed) gs.PopTransform();
    if (clipped) gs.PopClip();
}

void CCamera::ShowHud(int show, float seconds)
{
    for (int i = 3; i <= kHudItems; ++i)
        if (GKeyframeImage* item = HudItem(i)) {
            if (show) item->FadeIn(seconds);
            else item->FadeOut(seconds);
        }
}

// ---- centre messages ----

void CCamera::ShowMessage(int style, int colour, const char* title, const char* subtitle, float size)
{
    if (!messageTitle || !messageSubtitle || !app) return;
    if (!title) title = "";
    const bool hasSubtitle = subtitle && subtitle[0];

    // The size, shrunk so that the widest text fits the view.
    float c = (race ? race->Params()[GP_MESSAGE_SCALE] : 1.0f) * size;
    float limit = 780.0f;
    if (hudWidth == 400) {
        c *= 0.5f;
        limit = 390.0f;
    }
    GraphicServer& gs = app->graphics;
    float widest = 0.0f;
    if (gs.SelectFont(kMessageFont)) {
        float w = 0.0f, h = 0.0f;
        gs.MeasureText(title, &w, &h, -1);
        widest = w;
        if (hasSubtitle) {
            gs.MeasureText(subtitle, &w, &h, -1);
            widest = std::max(widest, w);
        }
    }

    struct Key {
        float time, alpha, scale;
        bool blinks;
    };
    static const Key kStyle0[] = {{0.0f, 0.0f, 0.5f, false}, {0.3f, 1.0f, 0.8f, false}, {1.0f, 1.0f, 1.0f, false},
                                  {1.3f, 0.0f, 1.2f, false}};
    static const Key kStyle1[] = {{0.0f, 0.0f, 0.5f, false}, {0.3f, 1.0f, 1.0f, false}, {0.3f, 1.0f, 1.0f, true},
                                  {1.0f, 1.0f, 1.0f, true}, {1.0f, 0.0f, 1.0f, false}};
    static const Key kStyle2[] = {{0.0f, 0.0f, 0.5f, false}, {0.3f, 1.0f, 1.0f, false}, {1.0f, 1.0f, 1.0f, false}};
    const Key* keys = style == 1 ? kStyle1 : style == 2 ? kStyle2 : kStyle0;
    const int count = style == 1 ? 5 : style == 2 ? 3 : 4;
    // The text fits the view at the largest it grows to, not only at its resting size: the
    // first style swells to 1.2 as it fades, which would carry a fitted title past both edges.
    float largest = 0.0f;
    for (int i = 0; i < count; ++i) largest = std::max(largest, keys[i].scale);
    if (widest > 0.0f && c * largest * widest > limit) c = limit / (largest * widest);
    // Nor may it rise past the top of the view: the title hangs from the top of its box, half a
    // box above the centre (and the box's quarter higher over a subtitle). A view half as high
    // as the screen (one above the other) takes half the size the screen takes.
    const float above = (hasSubtitle ? 75.0f : 50.0f) * largest;
    const float cy = static_cast<float>(hudHeight) * 0.5f;
    if (c * above > cy) c = cy / above;
    const float total = style == 1 || style == 2 ? 1.0f : 1.3f;
    const CHudColor tint = ColorFromRGB(colour == 1 ? 0xFF0000u : 0xFFFFFFu);
    const float blink = (race ? race->Params()[GP_BLINK_CHECKPOINT] : 0.0f) * 2.0f * kPi;

    auto animate = [&](GKeyframeImage& item) {
        const GKeyframe anchor = item.Keyframe(0);
        item.SetKeyframes(count, total, 1, GKeyframeAnim::kLinear);
        for (int i = 0; i < count; ++i) {
            GKeyframe& k = item.Keyframe(i);
            k = GKeyframe{};
            k.centreX = anchor.centreX;
            k.centreY = anchor.centreY;
            k.red = tint.red;
            k.green = tint.green;
            k.blue = tint.blue;
            k.alpha = keys[i].alpha;
            k.time = keys[i].time;
            k.scaleX = k.scaleY = keys[i].scale * c;
            k.blinkRate = keys[i].blinks ? blink : 0.0f;
        }
        // The lasting message opens out sideways under its subtitle.
        if (style == 2 && hasSubtitle) item.Keyframe(0).scaleY = c;
    };
    auto place = [](GKeyframeImage* inner, float y) {
        if (!inner) return;
        GKeyframe& k = inner->Keyframe(0);
        k.centreX = 0.0f;
        k.centreY = y;
    };

    if (messageTitleLabel) messageTitleLabel->SetText(title);
    if (hasSubtitle) {
        if (messageSubtitleLabel) messageSubtitleLabel->SetText(subtitle);
        place(messageTitleInner, -25.0f);
        place(messageSubtitleInner, 25.0f);
        animate(*messageTitle);
        animate(*messageSubtitle);
    } else {
        place(messageTitleInner, 0.0f);
        animate(*messageTitle);
        const GKeyframe anchor = messageSubtitle->Keyframe(0);
        messageSubtitle->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
        GKeyframe& k = messageSubtitle->Keyframe(0);
        k = GKeyframe{};
        k.centreX = anchor.centreX;
        k.centreY = anchor.centreY;
        k.alpha = 0.0f;
    }
}

// ---- state ----

namespace {

// The keyframe images the camera's state keeps, in its order: the top-level items present, the
// messages' inner images, the needle's middle and innermost, then the inner images of the
// distance, the race time and the health bar where they exist.
std::vector<GKeyframeImage*> StateImages(const CCamera& c)
{
    std::vector<GKeyframeImage*> images;
    for (int i = 1; i <= CCamera::kHudItems; ++i)
        if (GKeyframeImage* item = c.HudItem(i)) images.push_back(item);
    for (GKeyframeImage* inner : {c.messageTitleInner, c.messageSubtitleInner, c.speedNeedleMiddle, c.speedNeedleInner})
        if (inner) images.push_back(inner);
    if (c.distance && c.distanceInner) images.push_back(c.distanceInner);
    if (c.raceTime && c.raceTimeInner) images.push_back(c.raceTimeInner);
    if (c.healthBar && c.healthBarInner) images.push_back(c.healthBarInner);
    return images;
}

} // namespace

int CCamera::HudStateSize() const
{
    size_t size = 0;
    for (GKeyframeImage* image : StateImages(*this)) size += image->GetStateSize();
    return static_cast<int>(size);
}

void CCamera::SaveHudState(uint8_t** cursor) const
{
    for (GKeyframeImage* image : StateImages(*this)) image->SaveState(*cursor);
}

void CCamera::LoadHudState(const uint8_t** cursor)
{
    // The state comes from this camera's own save in memory; each image reads its own length
    // back and stops, reporting it, at one that does not read.
    for (GKeyframeImage* image : StateImages(*this))
        if (!image->LoadState(*cursor, kHudStateBound)) return;
}
