#pragma once
#include <string>
#include <vector>

#include "gfx2d/GWidget.h"

// Message ids the choice widgets post besides their own.
constexpr int kMsgRedrawRequest = 109;
constexpr int kMsgMenuButtonState = 3343;
constexpr int kMsgListRowSelected = 3410;

// Menu fonts and the most texts a text row or a selector holds.
constexpr int kMenuFontLarge = 120;
constexpr int kMenuFontSmall = 121;
constexpr int kMaxChoiceItems = 50;

// Plays the menu click (sound 1 at the origin, full volume).
void PlayMenuClick(GApp* app);

// The text-based choices of the menu screens. Screens call their pointer handlers by type code:
// a move with whether the primary button is held, and a click on every primary button change
// with whether an earlier widget already took it. Hot areas include their left and top edges and
// exclude the right and bottom ones.
class GChoiceWidget : public GWidget {
public:
    using GWidget::GWidget;
    // 1 when the pointer is over something of the widget.
    virtual int OnPointerMove(int x, int y, int held) = 0;
    // The taken flag after this widget: whether the click is used up.
    virtual int OnPointerClick(int x, int y, int taken, int pressed) = 0;
};

// A row of clickable words separated by "|", such as the bottom navigation of a screen.
class GTextRow : public GChoiceWidget {
public:
    GTextRow(GApp* owner, int x, int y, int alignment);

    void Draw() override;
    // Stores whether the row reacts to the pointer.
    void SetEnabled(int enabled) override { m_mouseEnabled = enabled; }
    int OnPointerMove(int x, int y, int held) override;
    int OnPointerClick(int x, int y, int taken, int pressed) override;

    // At most 50 items; a larger count is reported and cut.
    void SetCount(int count);
    void SetItem(int index, const char* text, int messageId);
    void Select(int index);
    void Layout();

    struct Item {
        std::string text;
        int messageId = 0;
        int state = 0;   // 0 normal, 1 mouse over, 2 pressed
        GRect box = {0, 0, 0, 0};
        int selected = 0;
    };
    int Count() const { return m_count; }
    const Item& ItemAt(int index) const { return m_items[static_cast<size_t>(index)]; }

private:
    std::vector<Item> m_items;   // kMaxChoiceItems slots
    int m_count = 0;
    int m_align;
    int m_laidOut = 0;
    int m_mouseEnabled = 1;
    int m_gap = 0;
    GPoint m_anchor;
};

// One clickable line of text, such as an entry of an option list.
class GMenuButton : public GChoiceWidget {
public:
    GMenuButton(GApp* owner, int smallFont, int x, int y, const char* text, int messageId, int alignment);

    void Draw() override;
    // Measures the text and places the rectangle around the anchor; keeps a copy.
    int SetText(const char* text) override;
    const char* GetText() override { return m_label.c_str(); }
    virtual void SetDescriptions(const char* first, const char* second);
    int OnPointerMove(int x, int y, int held) override;
    int OnPointerClick(int x, int y, int taken, int pressed) override;

    // A selected button ignores the pointer.
    void SetSelected(int selected);
    int IsSelected() const { return m_selected; }
    int GetState() const { return m_state; }
    int GetMessageId() const { return m_messageId; }
    const std::string& Description(int which) const { return m_descriptions[which ? 1 : 0]; }

private:
    using GWidget::GetText;
    void SetState(int state);
    bool InActiveBox(int x, int y) const;
    int Font() const { return m_smallFont ? kMenuFontSmall : kMenuFontLarge; }

    int m_smallFont;
    std::string m_descriptions[2];
    int m_align;
    int m_state = 0;
    int m_messageId;
    std::string m_label;
    GPoint m_anchor;
    int m_selected = 0;
};

// A value chooser: "< value >" stepping forward on a click, or "<<" value ">>" with two arrows.
class GSelector : public GChoiceWidget {
public:
    GSelector(GApp* owner, int arrows, int wrap, int alignment, int messageA, int messageB);

    void Draw() override;
    int OnPointerMove(int x, int y, int held) override;
    int OnPointerClick(int x, int y, int taken, int pressed) override;

    // At most 50 texts; more are reported and dropped.
    void SetItems(int x, int y, int count, const char* const* texts);
    void SetItemTexts(int count, const char* const* texts);
    void SetIndex(int index);
    int GetIndex() const { return m_index; }
    int Count() const { return static_cast<int>(m_texts.size()); }
    void Layout();

    enum Hotspot { kValue = 0, kLeftArrow = 1, kRightArrow = 2 };
    const GRect& HotRect(int which) const { return m_hot[which]; }
    int HotState(int which) const { return m_hotState[which]; }

private:
    // The current value, empty when the index names none.
    const char* CurrentText() const;
    int HotspotUnder(int which, int x, int y) const;
    void Click(int which, int pressed, int message, int step);

    std::vector<std::string> m_texts;
    int m_messageA;
    int m_messageB;
    int m_index = 0;
    int m_arrows;
    int m_wrap;
    GRect m_hot[3] = {};
    int m_hotState[3] = {};
    int m_align;
    GPoint m_anchor = {0, 0};
};

// The selection and mouse-over bars over a list of rows 22 pixels apart.
class GListHighlight : public GChoiceWidget {
public:
    static constexpr int kRowPitch = 22;

    GListHighlight(GApp* owner, int left, int top, int right, int bottom);

    void Draw() override;
    // Selects a row, clamped to the rows there are (-1 when there are none).
    void SetEnabled(int row) override;
    int OnPointerMove(int x, int y, int held) override;
    int OnPointerClick(int x, int y, int taken, int pressed) override;

    void SetRowCount(int count) { m_rowCount = count < 0 ? 0 : count; }
    int RowCount() const { return m_rowCount; }
    int HoverRow() const { return m_hover; }
    int SelectedRow() const { return m_selected; }
    GRect RowRect(int row) const;

private:
    int RowAt(int x, int y) const;

    int m_hover = -1;
    int m_selected = -1;
    int m_rowCount = 0;
};
