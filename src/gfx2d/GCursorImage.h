#pragma once
#include "gfx2d/GWidget.h"

// A pixmap placed by its hotspot, with the button states of the pointer it shows.
class GCursorImage : public GWidget {
public:
    explicit GCursorImage(GApp* owner);

    void Draw() override;
    // (x, y) is where the hotspot goes; no movement bounds apply.
    void MoveTo(int x, int y, int invalidate) override;
    void MoveBy(int dx, int dy) override;
    // Enabling a cursor image shows it: for a pointer, enabled and visible are one flag.
    int IsEnabled() override { return IsVisible(); }
    void SetEnabled(int enabled) override;

    virtual void SetPrimaryButton(int state);
    virtual void SetSecondaryButton(int state);
    virtual void SetButtonWordC(int word);
    virtual void SetButtonWordD(int word);
    virtual int GetPrimaryButton() { return m_primary; }
    virtual int GetSecondaryButton() { return m_secondary; }
    virtual int GetButtonWordC() { return m_wordC; }
    virtual int GetButtonWordD() { return m_wordD; }
    virtual void SavePosition() { m_saved = {m_rect.x0, m_rect.y0}; }
    virtual void SetMark();
    virtual void ClearMark();
    virtual void SetMarkTime(int time) { m_markTime = time; }

    void SetPixmap(int pixmap);
    // Clamped to the pixmap's frames; the size stays.
    void SetFrame(int frame);
    void SetHotspot(int dx, int dy) { m_hotspot = {dx, dy}; }
    GPoint GetHotspot() const { return m_hotspot; }
    // Saved position plus hotspot: the pointed-at point.
    GPoint GetHotspotPosition() const { return {m_saved.x + m_hotspot.x, m_saved.y + m_hotspot.y}; }
    GPoint LastMove() const { return m_lastMove; }

protected:
    int32_t m_secondary = 0;
    int32_t m_primary = 0;
    int32_t m_wordD = 0;
    int32_t m_wordC = 0;
    GPoint m_hotspot = {0, 0};
    GPoint m_lastMove = {0, 0};
    int32_t m_mark = 0;
    int32_t m_markWords[2] = {0, 0};
    int32_t m_markTime = 300;
};
