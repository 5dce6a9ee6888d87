/*
 * Draws another widget under the transform, colour and clip of a keyframe animation. Animate moves
 * the animation's clock and asks for a redraw; Draw, ToWidgetPoint and GetRectInto each evaluate
 * the state afresh, so they agree on the current time without depending on call order. The content
 * may be null, and each method that uses it handles that case.
 */
#include "gfx2d/GKeyframeImage.h"

#include "gfx2d/GApp.h"
#include "core/GMathUtil.h"

GKeyframeImage::GKeyframeImage(GApp* owner) : GAnimPicture(owner)
{
    SetType(kWidgetKeyframeImage);
}

GKeyframeImage::GKeyframeImage(GApp* owner, GWidget* content) : GAnimPicture(owner), m_content(content)
{
    SetType(kWidgetKeyframeImage);
}

GKeyframeImage::~GKeyframeImage() = default;

void GKeyframeImage::Reset()
{
    m_anim.Reset();
    m_content.reset();
}

void GKeyframeImage::SetContent(GWidget* content)
{
    // Resetting a unique_ptr to the pointer it already holds would delete the widget and keep the
    // dead pointer, hence the comparison.
    if (content != m_content.get()) m_content.reset(content);
}

void GKeyframeImage::SetKeyframes(int count, float duration, int plays, int mode)
{
    m_anim.SetKeyframes(count, duration, plays, mode);
}

GKeyframe& GKeyframeImage::Keyframe(int index) { return m_anim.Keyframe(index); }

void GKeyframeImage::SetFinishMessage(int id, intptr_t arg1, intptr_t arg2) { m_anim.SetFinishMessage(id, arg1, arg2); }

void GKeyframeImage::FadeIn(float seconds) { m_anim.FadeIn(seconds); }

void GKeyframeImage::FadeOut(float seconds) { m_anim.FadeOut(seconds); }

int GKeyframeImage::LoadState(const uint8_t*& cursor, size_t available) { return m_anim.LoadState(cursor, available); }

void GKeyframeImage::Animate(float seconds)
{
    const GKeyframeAnim::Step step = m_anim.Advance(seconds);
    // With no plays left nothing moves, so a finished animation stops asking for redraws.
    if (!step.moved) return;
    const int id = step.finishId;
    const intptr_t arg1 = step.arg1, arg2 = step.arg2;
    // The finish message is queued ahead of the redraw request.
    if (id != -1) m_owner->queue.Post(id, arg1, arg2);
    Invalidate();
    m_owner->queue.Post(109, 0, 0);
}

// Without content the image answers for itself, so the caller does not get null.
GWidget* GKeyframeImage::GetContent() { return m_content ? m_content.get() : this; }

// Undoes the rotation and scale; the offset stays, as the screens expect.
GPoint& GKeyframeImage::ToWidgetPoint(GPoint& out, int x, int y)
{
    const GKeyframe& s = m_anim.Evaluate();
    Matrix44 m, inverse;
    GraphicServer::BuildRotateScale(m, s.centreX, s.centreY, s.angle, s.scaleX, s.scaleY);
    inverse.Invert(m);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    // The point is taken as (x, y, 0, 1), so the z entries 2 and 6 of the matrix drop out and
    // entries 3 and 7 add the translation.
    out.x = CoordInt(inverse.m[0] * fx + inverse.m[1] * fy + inverse.m[3]);
    out.y = CoordInt(inverse.m[4] * fx + inverse.m[5] * fy + inverse.m[7]);
    return out;
}

void GKeyframeImage::GetRectInto(GRect& out)
{
    if (!m_content) {
        out = {0, 0, 0, 0};
        return;
    }
    // Scales the image's own rectangle and shifts it by the centre; angle and offset do not enter.
    // An edge at -50 with scale 2 and centre 400 lands on 300.
    const GKeyframe& s = m_anim.Evaluate();
    // Keys come from code and from saved states: any float may stand in them.
    out = {CoordInt(static_cast<float>(m_rect.x0) * s.scaleX + s.centreX),
           CoordInt(static_cast<float>(m_rect.y0) * s.scaleY + s.centreY),
           CoordInt(static_cast<float>(m_rect.x1) * s.scaleX + s.centreX),
           CoordInt(static_cast<float>(m_rect.y1) * s.scaleY + s.centreY)};
}

void GKeyframeImage::Draw()
{
    if (!IsVisible() || !m_content) return;
    const GKeyframe& s = m_anim.Evaluate();
    // Blinking multiplies the key's alpha, so a binary blink in its off phase gives 0 and the next
    // line skips the drawing before anything is pushed.
    const float alpha = s.alpha * BlinkFactor(m_owner->frameClock, s.blinkRate, m_owner->BlinkBinary());
    if (alpha <= 0.01f) return;
    GraphicServer& gs = m_owner->graphics;
    // The offset moves the rotated and scaled content; the level's spacing and slant stay.
    const int pushed = gs.PushRotateScaleColor(s.centreX + s.offsetX, s.centreY + s.offsetY, s.angle, s.scaleX,
                                               s.scaleY, s.red, s.green, s.blue, alpha, 0.0f, 0.0f);
    // The clip goes on after the transform and comes off before it. Each is popped only if its
    // push reported success, which keeps the graphics stacks balanced.
    const int clipped = gs.PushClip({CoordInt(s.clipX0), CoordInt(s.clipY0), CoordInt(s.clipX1), CoordInt(s.clipY1)}, true);
    m_content->Draw();
    if (clipped) gs.PopClip();
    if (pushed) gs.PopTransform();
}
