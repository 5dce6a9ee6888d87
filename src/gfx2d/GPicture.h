#pragma once
#include "gfx2d/GWidget.h"

// A widget that shows one frame of a pixmap, sized to that frame.
class GPicture : public GWidget {
public:
    explicit GPicture(GApp* owner);
    GPicture(GApp* owner, int pixmap);
    GPicture(GApp* owner, int pixmap, int x, int y);

    void Draw() override;
    // Clamped to the pixmap's frames; the rectangle takes that frame's size (top-left kept).
    virtual void SetFrame(int frame);

    // Pixmap, size and frame count from the pixmap, frame 0; no invalidation.
    void SetPixmap(int pixmap) { TakePixmap(pixmap); }
};

// A picture whose kinds animate: Update hands the elapsed time to Animate.
class GAnimPicture : public GPicture {
public:
    explicit GAnimPicture(GApp* owner);

    void SetFrame(int frame) override { GPicture::SetFrame(frame); }
    virtual void Animate(float seconds) {}
    virtual void AnimateHook() {}
    void Update(float seconds) override { Animate(seconds); }
};
