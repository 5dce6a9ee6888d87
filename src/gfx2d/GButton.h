#pragma once
#include "gfx2d/GWidget.h"

// A clickable picture: the screen sets its state from the pointer and posts its message id when
// it is clicked. Its pixmap holds normal and highlighted frames (two), or normal, checked, mouse
// over and pressed (four).
class GButton : public GWidget {
public:
    GButton(GApp* owner, int pixmap, int messageId);

    void Draw() override;
    virtual void SetState(int state);   // 0 normal, 1 mouse over, 2 pressed
    virtual int GetState() { return m_state; }
    // Only a laid-out button can be disabled, and no layout of this game sets that.
    virtual void SetDisabled(int disabled);
    virtual int IsDisabled() { return m_disabled; }
    virtual void SetChecked(int checked);
    virtual int IsChecked() { return m_checked; }
    virtual void ToggleChecked() { SetChecked(!m_checked); }
    virtual int GetMessageId() { return m_messageId; }

    // As the constructor without the move: state 0, not checked; no invalidation.
    void SetPixmap(int pixmap, int messageId);
    // The frame the current state and check show.
    int FrameForState() const;

private:
    int32_t m_messageId = 0;
    int32_t m_state = 0;
    int32_t m_checked = 0;
    int32_t m_disabled = 0;
    int32_t m_words[2] = {0, 0};
    int32_t m_layout = 0;
};
