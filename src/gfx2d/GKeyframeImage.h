#pragma once
#include <memory>

#include "gfx2d/GKeyframeAnim.h"
#include "gfx2d/GPicture.h"

// Animates another widget, its content, along timed keyframes: moves, rotates, scales, tints,
// fades, clips and blinks it, and posts a message when the last play ends. The keyframe image
// owns its content: replacing or resetting it deletes the previous one.
class GKeyframeImage : public GAnimPicture {
public:
    explicit GKeyframeImage(GApp* owner);
    GKeyframeImage(GApp* owner, GWidget* content);
    ~GKeyframeImage() override;

    void Animate(float seconds) override;
    // Stops at the default record and deletes the content.
    virtual void Reset();
    // Takes ownership; the previous content is deleted unless it is the same widget.
    virtual void SetContent(GWidget* content);
    virtual void SetKeyframes(int count, float duration, int plays, int mode);
    virtual GKeyframe& Keyframe(int index);
    virtual void SetFinishMessage(int id, intptr_t arg1, intptr_t arg2);
    void FadeIn(float seconds);
    void FadeOut(float seconds);
    size_t GetStateSize() const { return m_anim.GetStateSize(); }
    void SaveState(uint8_t*& cursor) const { m_anim.SaveState(cursor); }
    // 1 when a state was read; a bad one is reported and changes nothing.
    int LoadState(const uint8_t*& cursor, size_t available);

    GWidget* GetContent() override;
    GPoint& ToWidgetPoint(GPoint& out, int x, int y) override;
    void GetRectInto(GRect& out) override;
    void Draw() override;

    const GKeyframeAnim& Animation() const { return m_anim; }
    const GKeyframe& Evaluate() { return m_anim.Evaluate(); }

private:
    GKeyframeAnim m_anim;
    std::unique_ptr<GWidget> m_content;
};
