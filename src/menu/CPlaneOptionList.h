#pragma once
#include "gfx2d/CPlane.h"
#include "menu/CGoOnOnce.h"

class GLabel;
class GMenuButton;

// A vertical list of choices (game modes, multiplayer kind, options, the in-race menu): one text
// button per option, centred on the screen, and two description lines that tell what the option
// under the pointer does. Which options a list shows, and what Enter and Esc do in it, depend on
// the list and on whether a race runs.
class CPlaneOptionList : public CPlane {
public:
    static constexpr int kMaxOptions = 50;

    CPlaneOptionList(GApp* app, int listId);
    ~CPlaneOptionList() override;

    // Places the option at its position in the list; its texts come from the caller.
    void AddOption(int index, int messageId, const char* text, const char* description0, const char* description1);
    int OnMessage(const GMessage& message) override;

    int ListId() const { return m_listId; }
    int OptionCount() const { return m_count; }
    GMenuButton* Option(int index) const { return index >= 0 && index < m_count ? m_options[index] : nullptr; }
    GLabel* Description(int line) const { return m_descriptions[line ? 1 : 0]; }

private:
    void FillOptions();
    void ShowDescriptions();
    // Enter and Esc (or back) of the list: 1 when the list answers the key.
    int OnEnter();
    int OnBack();

    int m_listId;
    CGoOnOnce m_goOn;   // the set-up's lists go on to their next step once
    int m_count = 0;
    GMenuButton* m_options[kMaxOptions] = {};
    GLabel* m_descriptions[2] = {};
};
