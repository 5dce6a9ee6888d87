#pragma once
#include "core/CGameApp.h"

// Stand-in for the widget base until the widget toolkit arrives: the operations the mode base
// and the screens call on a widget.
class GWidget {
public:
    explicit GWidget(CGameApp* owner) : m_owner(owner) {}
    // A queued message that names this widget must never reach it after it is gone.
    virtual ~GWidget()
    {
        if (m_owner) m_owner->queue.PurgeObject(this);
    }
    GWidget(const GWidget&) = delete;
    GWidget& operator=(const GWidget&) = delete;

    virtual void SetType(int type) { m_type = type; }
    virtual int IsType(int type) const { return type == m_type; }
    virtual void SetFocused(int focused) { m_focused = focused; }
    virtual int IsFocused() const { return m_focused; }
    virtual void Invalidate() {}
    virtual int IsVisible() const { return m_visible; }
    virtual void Show() { m_visible = 1; }
    virtual void Hide() { m_visible = 0; }
    virtual void OnKey(int key, int modifiers) {}
    virtual void OnChar(int character) {}

protected:
    CGameApp* m_owner;
    int m_type = 0;
    int m_focused = 0;
    int m_visible = 1;
};
