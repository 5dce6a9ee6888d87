#pragma once
#include <string>
#include <vector>

#include "menu/CPlaneNavBar.h"

class GLabel;
class GSelector;
class GTextRow;

// What the three options screens share: the panel with its back button, the tab row that
// switches between them, and the column of labelled selectors, one row every 22 pixels.
class CPlaneOptionsTab : public CPlaneNavBar {
public:
    static constexpr int kPanelKind = 5;

    // The tab: 0 graphics, 1 sound, 2 controls.
    CPlaneOptionsTab(GApp* app, int panelKind, int tab);
    ~CPlaneOptionsTab() override;

    GTextRow* Tabs() const { return m_tabs; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    GLabel* RowLabel(int row) const { return m_rows[static_cast<size_t>(row)].label; }
    GSelector* RowSelector(int row) const { return m_rows[static_cast<size_t>(row)].selector; }
    // The row whose selector posts that message, or -1.
    int RowOf(int messageId) const;
    // The configuration's real, or the default when the text is no number (callers clamp it
    // before they truncate it).
    static float ConfigReal(const char* section, const char* key, float def);

protected:
    // Adds the next row: its label (subsection "graphics plane"), a cycling selector posting
    // `message` or, with a right message, one with two arrows; the values as given.
    GSelector* AddRow(const char* label, int message, int rightMessage, const std::vector<std::string>& values,
                      int index);
    // Writes the configuration to its storage, so a setting kept on leaving survives a crash.
    static void SaveSettings();
    bool DuringRace() const;
    // Back to the in-race menu during a race, else to the main menu's first step.
    void Leave();

private:
    struct Row {
        GLabel* label;
        GSelector* selector;
        int message;
        int rightMessage;
    };
    GTextRow* m_tabs = nullptr;
    std::vector<Row> m_rows;
};

// The graphics options: display back end, resolution and colour depth (menu only), view distance,
// effects switches and, where the renderer can bias texture detail, the texture sharpness. Every
// choice is written at once; the renderer and the world take them when the screen closes.
class CPlaneGraphics : public CPlaneOptionsTab {
public:
    explicit CPlaneGraphics(GApp* app);
    // Applies the settings: the renderer, shadows, weather and tyre tracks read them again; in a
    // race the world, the quality factor and the level's sky follow.
    ~CPlaneGraphics() override;
    int OnMessage(const GMessage& message) override;
};
