/*
 * Builds the framed panel in the constructor: the panel picture, a faint picture for the kinds
 * that have one, and two hidden buttons; the finished plane is then centred and lifted a little.
 * The buttons send the back and continue messages, but the handler here only reports them as
 * taken, so a screen derived from this class has to act on them in its own handler.
 */
#include "menu/CPlaneNavBar.h"

#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"

namespace {

constexpr int kPanelPixmap = 1124;
constexpr int kRaiseAboveCentre = 20;   // pixels the panel stands above the middle of the layout

struct WatermarkDesc {
    int pixmap;
    float alpha;
    float scale;
    bool centred;   // else at the fixed position
    float x, y;
};

// Panel kinds 1..6.
const WatermarkDesc kWatermarks[] = {
    {1125, 0.1f, 2.0f, true, 0.0f, 0.0f},
    {1126, 0.5f, 2.0f, true, 0.0f, 0.0f},
    {1127, 0.1f, 2.0f, true, 0.0f, 0.0f},
    {1128, 0.1f, 1.5f, false, 40.0f, 150.0f},
    {1129, 0.1f, 2.0f, true, 0.0f, 0.0f},
    {1130, 0.1f, 2.0f, true, 0.0f, 0.0f},
};

float Width(const GWidget* w) { return static_cast<float>(w->Rect().x1 - w->Rect().x0); }
float Height(const GWidget* w) { return static_cast<float>(w->Rect().y1 - w->Rect().y0); }

} // namespace

CPlaneNavBar::CPlaneNavBar(GApp* application, int panelKind) : CPlane(application), m_kind(panelKind)
{
    auto* panel = new GPicture(app, kPanelPixmap, 0, 0);
    AddWidget(panel, 0);

    // Kinds count from 1 and the table from 0, so kind 4 reads row 3, the one with a fixed
    // position. For kind 0, or a number outside the table, m_watermark stays null and users of
    // Watermark() must expect that.
    if (m_kind >= 1 && m_kind <= 6) {
        const WatermarkDesc& w = kWatermarks[m_kind - 1];
        auto* picture = new GPicture(app, w.pixmap, 0, 0);
        m_watermark = new GKeyframeImage(app, picture);
        m_watermark->SetKeyframes(1, 1.0f, 1, GKeyframeAnim::kLinear);
        GKeyframe& key = m_watermark->Keyframe(0);
        key.alpha = w.alpha;
        key.scaleX = key.scaleY = w.scale;
        if (w.centred) {
            // Half of the room the scaled picture leaves: a picture 200 wide at scale 2 in a panel
            // 600 wide gives (600 - 400) / 2 = 100.
            key.centreX = (Width(panel) - w.scale * Width(picture)) / 2.0f;
            key.centreY = (Height(panel) - w.scale * Height(picture)) / 2.0f;
        } else {
            key.centreX = w.x;
            key.centreY = w.y;
        }
        AddWidget(m_watermark, 1);
    }

    m_back = new GMenuButton(app, 0, 43, 321, MenuText("misc", "<<< back").c_str(), kMsgNavBack, kAlignLeft | kAlignTop);
    m_continue = new GMenuButton(app, 0, 526, 321, MenuText("misc", "continue >>>").c_str(), kMsgNavContinue,
                                 kAlignRight | kAlignTop);
    for (GMenuButton* button : {m_back, m_continue}) {
        button->Hide();
        AddWidget(button, 0);
    }

    ComputeBounds();
    CenterOnScreen(0.0f);
    // Position, target and bounds move by the same amount, after the centring, so that they keep
    // describing one place.
    posY -= kRaiseAboveCentre;
    targetY -= kRaiseAboveCentre;
    bounds.y0 -= kRaiseAboveCentre;
    bounds.y1 -= kRaiseAboveCentre;
    InvalidateAll();
}

CPlaneNavBar::~CPlaneNavBar() = default;

int CPlaneNavBar::OnMessage(const GMessage& message)
{
    return message.id == kMsgNavBack || message.id == kMsgNavContinue;
}
