/*
 * Edits which key or controller button drives each car action, for five control sets. All sets are
 * held in m_bindings, read from the configuration by key name and written back when the set
 * changes and when the screen is destroyed. To bind, a row is selected, StartCapture begins
 * polling, Capture finds a code, ResolveConflict asks if another set uses it, and BindCandidate
 * writes it. Deselect stops a capture and clears the selection. CheckDevices changes the current
 * set and acquires its controller, and has to run between storing and loading the bindings.
 */
#include "menu/CPlaneControls.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GInput.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CRaceServices.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

namespace {

constexpr const char* kScreen = "controls plane";
// Index of the wheel in kSets. The sets from here on use a controller, and several tests rely on
// that order.
constexpr int kWheel = 2;
// Controller button n is stored as 224 + n, so button 0 is 224 and button 31 is 255, the largest
// value a one-byte binding can hold.
constexpr int kFirstButtonCode = 224;
constexpr int kButtonCodes = 32;    // 224..255
constexpr int kEscCode = 1;
constexpr uint32_t kCaptureMs = 25;
constexpr int kLeftColumn = 157;
constexpr int kRightColumn = 446;
constexpr int kLabelLeft = 28;
constexpr int kRowPitch = 22;

// One control set. A null deviceKey also marks a set that needs no controller, which CheckDevices
// tests.
struct SetDesc {
    const char* name;        // as the texts name it
    const char* deviceKey;   // subsection of "joy", null for the keyboards
};
// The order is fixed: a position is the set number in m_bindings, the offset from
// kMsgDeviceKeyboard1 and the number given to the shell.
constexpr SetDesc kSets[CPlaneControls::kSetCount] = {
    {"Keyboard 1", nullptr}, {"Keyboard 2", nullptr}, {"Wheel", "wheel"}, {"Gamepad 1", "gamepad1"}, {"Gamepad 2", "gamepad2"},
};

// Ties a line on the screen to an action number, so the rows can be shown in another order than
// the actions are stored.
struct RowDesc {
    const char* label;
    int action;
};
// The labels are lookup keys as well as English text, so changing a spelling detaches its
// translations. Actions 6 and 7 have no row, yet they are loaded, stored and searched for
// conflicts like the others.
constexpr RowDesc kRows[CPlaneControls::kRowCount] = {
    {"Accelerate", 2}, {"Decelerate", 3}, {"Steer Left", 0}, {"Steer Right", 1}, {"HandBrake", 4}, {"Rescue", 5},
    {"Next Camera", 13}, {"Prev Camere", 12}, {"Manual Gear Up", 8}, {"Manual Gear Down", 9},
    {"Back Steer Left", 10}, {"Back Steer Right", 11},
};

// The position, 0 to 4, is the number saved as scaleX or scaleY.
constexpr const char* kScales[] = {"Slowest", "Slow", "Neutral", "Fast", "Fastest"};

GLabel* MakeLabel(GApp* app, const GRect& rect, const char* english)
{
    auto* label = new GLabel(app, rect, MenuText(kScreen, english).c_str(), kAlignLeft | kAlignTop);
    label->SetFont(kMenuFontLarge, -1);
    return label;
}

// The list may be empty, as for the controller names, which CheckDevices fills in later.
GSelector* MakeSelector(GApp* app, int x, int y, int message, const std::vector<std::string>& values)
{
    auto* selector = new GSelector(app, 0, 1, kAlignLeft | kAlignTop, message, 0);
    std::vector<const char*> items;
    for (const std::string& v : values) items.push_back(v.c_str());
    selector->SetItems(x, y, static_cast<int>(items.size()), items.data());
    return selector;
}

} // namespace

// Gives -1 for a row outside the table.
int CPlaneControls::RowAction(int row)
{
    return row >= 0 && row < kRowCount ? kRows[row].action : -1;
}

CPlaneControls::CPlaneControls(GApp* application) : CPlaneOptionsTab(application, kControlsPanelKind, 2)
{
    AddWidget(MakeLabel(app, {kLabelLeft, 36, kLeftColumn, 36 + kRowPitch}, "InputDevice"), 0);
    m_devices = new GTextRow(app, kLeftColumn, 36, kAlignLeft | kAlignTop);
    m_devices->SetCount(kSetCount);
    for (int set = 0; set < kSetCount; ++set)
        m_devices->SetItem(set, MenuText(kScreen, kSets[set].name).c_str(), kMsgDeviceKeyboard1 + set);
    m_devices->Layout();
    AddWidget(m_devices, 0);

    m_nameLabel = MakeLabel(app, {kLabelLeft, 70, kLeftColumn, 70 + kRowPitch}, "Name");
    AddWidget(m_nameLabel, 0);
    // Starts without items; CheckDevices supplies them once a controller has been found.
    m_name = MakeSelector(app, kLeftColumn, 70, kMsgControllerName, {});
    AddWidget(m_name, 0);

    std::vector<std::string> scales;
    for (const char* s : kScales) scales.push_back(MenuText(kScreen, s));
    m_scaleLabels[0] = MakeLabel(app, {kLabelLeft, 92, kLeftColumn, 92 + kRowPitch}, "Left/right scale");
    m_scaleLabels[1] = MakeLabel(app, {300, 92, kRightColumn, 92 + kRowPitch}, "Acc/decelerate scale");
    m_scaleX = MakeSelector(app, kLeftColumn, 92, kMsgWheelScaleX, scales);
    m_scaleY = MakeSelector(app, kRightColumn, 92, kMsgWheelScaleY, scales);
    for (GWidget* w : {static_cast<GWidget*>(m_scaleLabels[0]), static_cast<GWidget*>(m_scaleLabels[1]),
                       static_cast<GWidget*>(m_scaleX), static_cast<GWidget*>(m_scaleY)})
        AddWidget(w, 0);

    for (int row = 0; row < kRowCount; ++row) {
        // Six rows to a column. Row 7 is the second on the right: 127 + 22 * 1 = 149.
        const int y = 127 + kRowPitch * (row % 6);
        const bool left = row < 6;
        AddWidget(MakeLabel(app, {left ? kLabelLeft : 300, y, left ? kLeftColumn : kRightColumn, y + kRowPitch},
                            kRows[row].label),
                  0);
        // The message carries the row as an offset, which OnMessage subtracts again.
        m_buttons[row] = new GMenuButton(app, 0, left ? kLeftColumn : kRightColumn, y, "<---->", kMsgBindingRow0 + row,
                                         kAlignLeft | kAlignTop);
        AddWidget(m_buttons[row], 0);
    }

    m_prompt = new GLabel(app, {kLeftColumn, 291, kRightColumn, 321}, "", kAlignCentre | kAlignTop);
    m_prompt->SetFont(kMenuFontLarge, -1);
    m_prompt->Hide();
    AddWidget(m_prompt, 0);
    m_actions = new GTextRow(app, 300, 291, kAlignTop);
    m_actions->SetCount(4);
    const char* actions[] = {"Set", "Remove", "Default", "Continue"};
    // Needs the four messages from kMsgBindingSet to kMsgBindingContinue to stay consecutive and
    // in the order of these texts.
    for (int i = 0; i < 4; ++i) m_actions->SetItem(i, MenuText(kScreen, actions[i]).c_str(), kMsgBindingSet + i);
    m_actions->Layout();
    m_actions->Hide();
    AddWidget(m_actions, 0);

    // Refresh shows what m_bindings holds, so the bindings have to be loaded first.
    LoadBindings();
    Refresh();
}

CPlaneControls::~CPlaneControls()
{
    StopCapture();
    // The bindings go into the configuration before the shell is told to read them again and
    // before the settings are saved. During a race the controllers are listed anew after being
    // freed, as the race goes on using them.
    StoreBindings();
    Input().FreeControllers();
    if (DuringRace()) {
        if (CCarBindings* shell = Shell()) shell->ReadBindings();
        Input().EnumControllers();
    }
    SaveSettings();
}

// Null without race services or when the race has no bindings object. Loading and storing then do
// nothing.
CCarBindings* CPlaneControls::Shell() const
{
    auto* race = dynamic_cast<CRaceServices*>(app);
    return race ? race->Bodies().bindings : nullptr;
}

GInput& CPlaneControls::Input() const
{
    return app->input;
}

void CPlaneControls::LoadBindings()
{
    CCarBindings* shell = Shell();
    if (!shell) return;
    for (int set = 0; set < kSetCount; ++set)
        for (int action = 0; action < kActionCount; ++action) {
            // Bindings are kept as key names, not numbers. The default key's name serves as the
            // default text, so an action without an entry gets its default key.
            const char* text = gc->config.GetText2("car controls", shell->BindingSetName(set), shell->ControlName(action),
                                                   shell->NameOfKey(shell->DefaultKey(set, action)));
            m_bindings[set][action] = static_cast<uint8_t>(shell->CodeOfKey(text));
        }
}

// Mirrors LoadBindings with the same section, set names and control names. It writes every set,
// not just the one shown.
void CPlaneControls::StoreBindings()
{
    CCarBindings* shell = Shell();
    if (!shell) return;
    for (int set = 0; set < kSetCount; ++set)
        for (int action = 0; action < kActionCount; ++action)
            gc->config.SetString2("car controls", shell->BindingSetName(set), shell->ControlName(action),
                                  shell->NameOfKey(m_bindings[set][action]));
}

void CPlaneControls::Refresh()
{
    m_devices->Select(m_set);
    CCarBindings* shell = Shell();
    for (int row = 0; row < kRowCount; ++row) {
        // Code 0 means unbound and keeps the empty arrow text.
        const int code = m_bindings[m_set][kRows[row].action];
        std::string text = "<---->";
        if (code && shell) {
            char buffer[128];
            std::snprintf(buffer, sizeof buffer, "< %s >", shell->NameOfKey(code));
            text = buffer;
        }
        if (m_buttons[row]->SetText(text.c_str())) m_buttons[row]->Invalidate();
    }
    // The scales belong to the wheel alone; the device name is shown for every set that uses a
    // controller.
    const bool wheel = m_set == kWheel;
    for (GWidget* w : {static_cast<GWidget*>(m_scaleLabels[0]), static_cast<GWidget*>(m_scaleLabels[1]),
                       static_cast<GWidget*>(m_scaleX), static_cast<GWidget*>(m_scaleY)})
        w->SetVisible(wheel ? 1 : 0);
    m_nameLabel->SetVisible(m_set >= kWheel ? 1 : 0);
    m_name->SetVisible(m_set >= kWheel ? 1 : 0);
    InvalidateAll();
}

void CPlaneControls::Warn(const char* english)
{
    const std::string title = MenuText("message box", "Warning");
    const std::string text = MenuText(kScreen, english);
    ShowMessageBox(app, this, 1, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
}

// Makes the given set current. A keyboard set is taken at once; a controller set only if a
// matching device is found. Otherwise m_set keeps its old value, and the caller's Refresh selects
// the old entry again.
void CPlaneControls::CheckDevices(int set)
{
    if (set < 0 || set >= kSetCount) return;
    const int previous = m_set;
    GInput& input = Input();
    // The old controller is let go and m_controller reset before anything else, so Capture cannot
    // poll a stale index.
    input.FreeControllers();
    m_controller = -1;
    if (!kSets[set].deviceKey) {
        m_set = set;
    } else {
        const bool wheel = set == kWheel;
        const char* key = kSets[set].deviceKey;
        input.EnumControllers();
        const std::string wanted = gc->config.GetText2("joy", key, "name", "");
        const int kind = wheel ? 1 : 0;
        const int found = input.FindController(kind, wanted.c_str());
        if (found < 0) {
            Warn(wheel ? "There are no wheel device installed on that computer!"
                       : "There are no gamepad device installed on that computer!");
        } else {
            // An unattached device only brings a warning; the set is still selected.
            if (!input.IsControllerAttached(found))
                Warn(wheel ? "Installed wheel devices are not attached to system"
                           : "Installed gamepad devices are not attached to system");
            m_set = set;
            input.AcquireController(found);
            m_controller = found;
            const char* name = input.ControllerName(found);
            // A std::string must not be built from a null pointer, so a missing name becomes an
            // empty one.
            const std::string chosen = name ? name : "";
            // Saves the device actually found, which need not be the one asked for.
            gc->config.SetString2("joy", key, "name", chosen.c_str());
            if (wheel) {
                // The file may hold any number: 9 becomes 4, -1 becomes 0.
                m_scaleX->SetIndex(std::clamp(gc->config.GetInt2("joy", "wheel", "scaleX", 4), 0, 4));
                m_scaleY->SetIndex(std::clamp(gc->config.GetInt2("joy", "wheel", "scaleY", 4), 0, 4));
            }
            const char* names[kMaxChoiceItems] = {};
            const int count = input.ListControllers(kind, names, kMaxChoiceItems);
            // Stays at the first entry if the chosen name is not listed; among equal names the
            // last one wins.
            int index = 0;
            for (int i = 0; i < count; ++i)
                if (chosen == names[i]) index = i;
            m_name->SetItemTexts(count, names);
            m_name->SetIndex(index);
        }
    }
    // Compares with the set before the call, so the scales are written only when the wheel has
    // really been left, not after a failed switch.
    if (previous == kWheel && m_set != kWheel) {
        gc->config.SetInt2("joy", "wheel", "scaleX", m_scaleX->GetIndex());
        gc->config.SetInt2("joy", "wheel", "scaleY", m_scaleY->GetIndex());
    }
}

// The capture message can be waiting in two ways, posted directly by StartCapture or delayed by
// Capture, so both have to be cleared.
void CPlaneControls::StopCapture()
{
    app->queue.RemoveAll(kMsgCaptureKey);
    app->queue.CancelDelayed(kMsgCaptureKey);
}

// Works with no row selected too, so callers need not check first.
void CPlaneControls::Deselect()
{
    StopCapture();
    if (m_selected >= 0) m_buttons[m_selected]->SetSelected(0);
    m_selected = -1;
    m_actions->Hide();
    m_prompt->Hide();
    InvalidateAll();
}

void CPlaneControls::StartCapture()
{
    app->queue.Post(kMsgCaptureKey);
    // Forgets keys that are already down, so the Enter that can start a capture is not itself
    // taken as the new binding.
    if (CCarBindings* shell = Shell()) shell->ClearHeldKeys();
    m_actions->Hide();
    m_prompt->SetText(MenuText(kScreen, m_set >= kWheel ? "Press Button or Key" : "Press a Key").c_str());
    // The visible prompt doubles as the sign that a capture is running; Capture and the Enter
    // handling both test it.
    m_prompt->Show();
    InvalidateAll();
}

// One poll. It posts itself again until something is pressed, then hands the code over and stops.
void CPlaneControls::Capture()
{
    if (m_selected < 0 || !m_prompt->IsVisible()) return;
    CCarBindings* shell = Shell();
    // The keyboard has priority: the controller is polled only if no key is held and a controller
    // was acquired.
    int code = shell ? shell->FirstHeldKey() : 0;
    if (!code && m_controller >= 0) {
        Input().PollController(m_controller);
        const int button = Input().FirstPressedButton(m_controller);
        // Only the buttons that have a code of their own can be bound.
        if (button >= 0 && button < kButtonCodes) code = kFirstButtonCode + button;
    }
    if (!code) {
        app->queue.PostDelayed(kMsgCaptureKey, kCaptureMs);
        return;
    }
    ResolveConflict(code);
}

void CPlaneControls::ResolveConflict(int code)
{
    // Esc leaves the capture (its own message deselects); it is never a binding.
    if (code == kEscCode || code <= 0 || code > 255) return;
    std::string text = MenuText(kScreen, "That key/button is currently used in");
    int hits = 0;
    for (int set = 0; set < kSetCount; ++set) {
        // The current set is left out because BindCandidate settles a repeated key there without
        // asking.
        if (set == m_set) continue;
        for (int action = 0; action < kActionCount; ++action) {
            if (m_bindings[set][action] != code) continue;
            const std::string name = MenuText(kScreen, kSets[set].name);
            // The first hit is joined with a space, later ones with "and": a key used in Keyboard
            // 2 and Gamepad 1 ends the sentence with " Keyboard 2 and Gamepad 1".
            text += hits ? MenuFormat(kScreen, " and %s", name.c_str()) : MenuFormat(kScreen, " %s", name.c_str());
            ++hits;
        }
    }
    // Kept in a member because the box is answered later, by a message that carries no key code.
    m_candidate = code;
    if (!hits) {
        BindCandidate();
        return;
    }
    text += MenuText(kScreen, ". Do you want to use that key in current setting ?");
    const std::string question = MenuText(kScreen, text.c_str());
    const std::string title = MenuText("message box", "Warning");
    // The composed question is data, never a format: a key name may hold a percent sign.
    CPlaneMessageBox* box = ShowMessageBox(app, this, 1, kBoxButtonsYesNo, title.c_str(), "%s", question.c_str());
    if (box) {
        // The first answer leads to BindCandidate, the second to Deselect, which leaves the
        // bindings as they were.
        box->SetAnswer(0, kMsgUseTakenKey, 0);
        box->SetAnswer(1, kMsgKeepTakenKey, 0);
    }
}

void CPlaneControls::BindCandidate()
{
    if (m_selected < 0 || m_candidate <= 0) return;
    uint8_t* set = m_bindings[m_set];
    // Within a set a code serves one action. If code 30 sits on action 2 and is now bound to
    // action 4, action 2 becomes 0 first and action 4 then gets 30. Clearing afterwards would wipe
    // the new binding as well.
    for (int action = 0; action < kActionCount; ++action)
        if (set[action] == m_candidate) set[action] = 0;
    set[kRows[m_selected].action] = static_cast<uint8_t>(m_candidate);
    Refresh();
    // Comes after the write, since it resets m_selected, which the write needs.
    Deselect();
}

int CPlaneControls::OnMessage(const GMessage& message)
{
    const int id = message.id;
    if (id >= kMsgBindingRow0 && id < kMsgBindingRow0 + kRowCount) {
        const int row = id - kMsgBindingRow0;
        // Any row press ends a running capture, whichever row it was for.
        m_prompt->Hide();
        StopCapture();
        if (row == m_selected) {
            // Pressing the selected row a second time acts like the Set button.
            app->queue.Post(kMsgBindingSet);
        } else {
            if (m_selected >= 0) m_buttons[m_selected]->SetSelected(0);
            m_selected = row;
            m_buttons[row]->SetSelected(1);
            m_actions->Show();
        }
        InvalidateAll();
        return 1;
    }
    if (id >= kMsgDeviceKeyboard1 && id < kMsgDeviceKeyboard1 + kSetCount) {
        Deselect();
        // Must come before LoadBindings, which overwrites m_bindings from the configuration and
        // would lose the latest edits.
        StoreBindings();
        CheckDevices(id - kMsgDeviceKeyboard1);
        LoadBindings();
        Refresh();
        return 1;
    }
    switch (id) {
    case kMsgBindingSet:
        if (m_selected >= 0) StartCapture();
        return 1;
    case kMsgMenuEnter:
        // Enter starts a capture only with a row selected and none running; otherwise the base
        // class gets it.
        if (m_selected < 0 || m_prompt->IsVisible()) return CPlaneNavBar::OnMessage(message);
        StartCapture();
        return 1;
    case kMsgCaptureKey:
        Capture();
        return 1;
    case kMsgUseTakenKey:
        BindCandidate();
        return 1;
    case kMsgControllerName:
        if (m_controller >= 0 && kSets[m_set].deviceKey) {
            const int index = m_name->GetIndex();
            const char* names[kMaxChoiceItems] = {};
            const int count = Input().ListControllers(m_set == kWheel ? 1 : 0, names, kMaxChoiceItems);
            const char* current = Input().ControllerName(m_controller);
            // Choosing the controller already in use changes nothing, so it is not released and
            // acquired again.
            if (index >= 0 && index < count && (!current || std::string(names[index]) != current)) {
                // Written first because CheckDevices reads this name to decide which controller to
                // acquire.
                gc->config.SetString2("joy", kSets[m_set].deviceKey, "name", names[index]);
                CheckDevices(m_set);
            }
        }
        return 1;
    case kMsgBindingRemove:
        if (m_selected >= 0) m_bindings[m_set][kRows[m_selected].action] = 0;
        Refresh();
        Deselect();
        return 1;
    case kMsgBindingDefault:
        if (m_selected >= 0) {
            CCarBindings* shell = Shell();
            const int action = kRows[m_selected].action;
            // Without the shell there is no default to ask for, and the action becomes unbound.
            m_bindings[m_set][action] = static_cast<uint8_t>(shell ? shell->DefaultKey(m_set, action) : 0);
        }
        Refresh();
        Deselect();
        return 1;
    case kMsgBindingContinue:
    case kMsgKeepTakenKey:
        Deselect();
        return 1;
    case kMsgMenuBack:
        // Esc works in two stages: the first press drops the selection and any capture, the next
        // one leaves for the options screen. The Back button below leaves at once.
        if (m_selected >= 0) {
            Deselect();
            return 1;
        }
        app->queue.Post(kMsgOptionsItem);
        return 1;
    case kMsgNavBack:
        app->queue.Post(kMsgOptionsItem);
        return 1;
    case kMsgWheelScaleX:
    case kMsgWheelScaleY:
        return 1;   // the scales are kept by their selectors until the set changes
    default:
        return CPlaneNavBar::OnMessage(message);
    }
}
