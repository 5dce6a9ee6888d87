#pragma once
#include <cstdint>

#include "menu/CPlaneGraphics.h"

class CCarBindings;
class GInput;
class GLabel;
class GMenuButton;
class GSelector;
class GTextRow;

// The controls options: the player picks one of the five control sets (two keyboards, the wheel,
// two gamepads), rebinds its twelve editable driving actions by pressing a key or a controller
// button, chooses the installed wheel or gamepad a set uses and the wheel's scales. The screen
// edits a copy of the bindings and writes it to "car controls" when it closes or the set changes.
class CPlaneControls : public CPlaneOptionsTab {
public:
    static constexpr int kSetCount = 5;
    static constexpr int kActionCount = 14;
    static constexpr int kRowCount = 12;
    static constexpr int kControlsPanelKind = 6;

    explicit CPlaneControls(GApp* app);
    // Stores the bindings, releases the controllers and, in a race, has the shell read the
    // bindings and find the controllers again.
    ~CPlaneControls() override;
    int OnMessage(const GMessage& message) override;

    void LoadBindings();
    void Refresh();
    // Makes the set current, finding and acquiring its controller; a set without an installed
    // device is refused with a warning.
    void CheckDevices(int set);
    // A captured key code: bound at once, or after the player agrees to take it from other sets.
    void ResolveConflict(int code);

    // The action a row edits.
    static int RowAction(int row);

    int CurrentSet() const { return m_set; }
    int Controller() const { return m_controller; }
    int SelectedRow() const { return m_selected; }
    int Binding(int set, int action) const { return m_bindings[set][action]; }
    GTextRow* DeviceRow() const { return m_devices; }
    GSelector* NameRow() const { return m_name; }
    GSelector* ScaleX() const { return m_scaleX; }
    GSelector* ScaleY() const { return m_scaleY; }
    GMenuButton* BindingButton(int row) const { return m_buttons[row]; }
    GLabel* Prompt() const { return m_prompt; }
    GTextRow* Actions() const { return m_actions; }

private:
    void StoreBindings();
    void Deselect();
    void StopCapture();
    void StartCapture();
    void Capture();
    void BindCandidate();
    void Warn(const char* english);
    CCarBindings* Shell() const;
    GInput& Input() const;

    GTextRow* m_devices = nullptr;
    GLabel* m_nameLabel = nullptr;
    GSelector* m_name = nullptr;
    GLabel* m_scaleLabels[2] = {};
    GSelector* m_scaleX = nullptr;
    GSelector* m_scaleY = nullptr;
    GMenuButton* m_buttons[kRowCount] = {};
    GLabel* m_prompt = nullptr;
    GTextRow* m_actions = nullptr;
    uint8_t m_bindings[kSetCount][kActionCount] = {};
    int m_set = 0;
    int m_controller = -1;
    int m_selected = -1;
    int m_candidate = 0;
};
