/*
 * Draws a round radar in two steps: Update refreshes the plot of car and target offsets from the
 * race, and Draw scales those offsets to screen size and places a marker for each one in range.
 * Draw takes positions from the stored plot, so they stay as they were at the last Update. Without
 * race services Draw shows the background and stops there.
 */
#include "race/GRadar.h"

#include "gfx2d/GApp.h"
#include "gfx2d/GColorNames.h"
#include "gfx2d/GKeyframeAnim.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/CRaceServices.h"
#include "sim/GameParams.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Car colours by index; cars past the fourth take the first.
GColor24 CarColor(int i)
{
    const GColor24 colors[] = {GColors::white, GColors::red, GColors::orange, GColors::violet};
    return colors[i < 4 ? i : 0];
}

} // namespace

GRadar::GRadar(GApp* owner) : GWidget(owner), m_race(dynamic_cast<CRaceServices*>(owner)) {}

void GRadar::SetHeading(float angle) { m_heading = angle + kPi; }

void GRadar::Update(const CCar& player)
{
    if (!m_race) return;
    m_plot.Update(player, m_race->RaceCars(), m_race->Checkpoints(), m_race->Drivers().gameMode,
                  m_race->Params().WRECK_GLOBAL != 0.0f);
}

void GRadar::Draw()
{
    GraphicServer& gs = m_owner->graphics;
    if (gs.PushRotateScale(0.0f, 0.0f, m_heading, 1.0f, 1.0f, 1.0f)) {
        gs.DrawPixmapF(backgroundPixmap, -80.0f * scale, -80.0f * scale, 0, 0);
        gs.PopTransform();
    }
    if (!m_race) return;
    const float range = m_race->Level().COMPASS_MAX_DIST * 100.0f;
    // Written as a negation so that a NaN range is turned away too, before k divides by it.
    if (!(range > 0.0f)) {
        if (!m_warnedRange) LogWarning("[GRadar] the level's radar range %g is not positive; no markers shown", range);
        m_warnedRange = true;
        return;
    }
    // Screen units per world unit: a marker at full range lands 65 * scale from the centre. With
    // scale 1 and a range of 5000, k is 0.013 and an offset of 2500 is drawn 32.5 out.
    const float k = 65.0f * scale / range;
    const int h = markerHalfSize;
    // Marker at (dx, dy) world units, upright on the turned radar.
    auto marker = [&](const GRadarPlot::Offset& o, float alpha, int frame, const GColor24* color, float turn) {
        if (o.dx * o.dx + o.dy * o.dy > range * range) return;
        // Successful pushes are counted so that the pops match them even when one is refused.
        int pushed = gs.PushRotateScale(0.0f, 0.0f, m_heading, 1.0f, 1.0f, 1.0f);
        pushed += gs.PushRotateScale(o.dx * k, o.dy * k, -m_heading, 1.0f, 1.0f, alpha);
        if (color)
            pushed += gs.PushRotateScaleColor(0.0f, 0.0f, turn, 1.0f, 1.0f, color->r / 255.0f, color->g / 255.0f,
                                              color->b / 255.0f, 1.0f, 0.0f, 0.0f);
        gs.DrawPixmap(markerPixmap, -h, -h, frame, 0);
        while (pushed-- > 0) gs.PopTransform();
    };
    const int binary = m_race->Params().BLINK_BIN != 0.0f;
    for (int i = 0; i < m_plot.TargetCount(); ++i) {
        const float b = i == m_plot.Highlight() ? BlinkFactor(m_owner->frameClock, 15.0f, binary) : 1.0f;
        marker(m_plot.Target(i), b, 0, nullptr, 0.0f);
    }
    // Backwards, so that lower indices are drawn later and car 0 ends on top.
    for (int i = m_plot.CarCount() - 1; i >= 0; --i) {
        const GColor24 c = CarColor(i);
        marker(m_plot.Car(i), 1.0f, 1, &c, m_heading - m_plot.CarHeading(i));
    }
}
