#pragma once
#include "gfx2d/CPlane.h"
#include "menu/CGoOnOnce.h"

class GKeyframeImage;
class GMenuButton;

// The framed panel that the set-up, network, scoreboard, options and results screens are built
// on: the panel picture, for most kinds a large faint picture behind the content, and the
// "<<< back" and "continue >>>" buttons, hidden until a screen shows the ones it needs. The panel
// stands centred on the screen, a little above the middle.
class CPlaneNavBar : public CPlane {
public:
    // Kinds 0..6: 0 none, else the watermark of that kind.
    CPlaneNavBar(GApp* app, int panelKind);
    ~CPlaneNavBar() override;

    // Consumes the back and continue messages; screens built on the panel answer them.
    int OnMessage(const GMessage& message) override;

    int PanelKind() const { return m_kind; }
    GKeyframeImage* Watermark() const { return m_watermark; }
    GMenuButton* BackButton() const { return m_back; }
    GMenuButton* ContinueButton() const { return m_continue; }

protected:
    // The set-up screens on the panel go on to their next step once.
    CGoOnOnce m_goOn;

private:
    int m_kind;
    GKeyframeImage* m_watermark = nullptr;
    GMenuButton* m_back = nullptr;
    GMenuButton* m_continue = nullptr;
};
