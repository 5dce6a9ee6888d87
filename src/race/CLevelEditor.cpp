// The race's parameter editor: pages through the parameter tables during a race (follow camera,
// truck, level, game, network, ground materials and their particles, developer switches) and
// changes, resets, reloads and saves their values with the numeric keypad or by typing them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/GClass.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GNumText.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GEditField.h"
#include "net/GNetServices.h"
#include "net/GNetSession.h"
#include "race/CCamera.h"
#include "race/CCarList.h"
#include "race/CLevel.h"
#include "race/CLevelDesc.h"
#include "race/CRaceServices.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"
#include "sim/GroundMaterials.h"

namespace {

// DrawEditor tries this font first and draws nothing when it cannot be selected.
constexpr uint32_t kEditorFont = 5000;
constexpr uint32_t kDescriptionFont = 1100;
constexpr int kLineStep = 16;
constexpr uint32_t kCursorColour = 0xFFFF00, kRowColour = 0xFF0000;

// For a key message arg1 holds the virtual key code, for a character message the character itself;
// OnEditorMessage depends on that difference.
constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
constexpr int kVkF1 = 0x70;
constexpr int kCharEnter = 13;

// The keyboard's scan codes of the keypad.
enum : int {
    // These codes also index editor.held in PollEditorKeys, so a key added to the table there must
    // have a code that fits that array.
    kScanNumLock = 69, kScanNum7 = 71, kScanNum8 = 72, kScanNum9 = 73, kScanNumMinus = 74, kScanNum4 = 75,
    kScanNum6 = 77, kScanNumPlus = 78, kScanNum1 = 79, kScanNum2 = 80, kScanNum3 = 81, kScanNum0 = 82,
    kScanNumStar = 55, kScanNumEnter = 156, kScanNumSlash = 181, kScanLeftCtrl = 29, kScanRightCtrl = 157,
};

// The values index editor.cursor and editor.firstRow, so each page remembers its own cursor and
// scroll position. Renumbering them must keep them below EditorState::kCategories, where
// OpenEditor clamps.
enum Category : int {
    kMain = 0, kCameraPage = 1, kTruckPage = 2, kLevelPage = 3, kGamePage = 4, kNetworkPage = 5,
    kMaterialChoice = 6, kMaterialPage = 7, kParticlePage = 8, kSwitchPage = 9,
};

// Row for row in step with kMainTargets. The count 8 is repeated as a literal in HeaderCount and
// HeaderLabel, so a new page means changing all four places.
const char* const kMainRows[] = {"exit", "camera", "car", "level", "game", "network", "mat", "cheats"};
// The -1 of "exit" does not reach OpenEditor, because EditorCommand handles row 0 before it looks
// here.
const int kMainTargets[] = {-1, kCameraPage, kTruckPage, kLevelPage, kGamePage, kNetworkPage, kMaterialChoice,
                            kSwitchPage};
// Pages other than the main menu show the first rows of this one list: the switch page two, the
// material page all six, the rest four. EditorCommand acts on the row number, so the order here is
// part of the behaviour.
const char* const kCommandRows[] = {"exit", "reset", "load", "save", "smoke", "stone"};
// Four command rows, then one row per ground material, so row 4 + i stands for material i.
constexpr int kMaterialChoiceHeader = 4 + kGroundMaterialCount;
const char* const kQualityWords[] = {"low", "normal", "high"};
const char* const kParticleNames[] = {"smoke", "stone"};

// The header rows of a category: its labels and their count.
int HeaderCount(int category)
{
    // Cursor rows below this count are commands or choices; the parameter rows follow, and
    // parameter i sits at cursor row count + i.
    switch (category) {
    case kMain: return 8;
    case kMaterialChoice: return kMaterialChoiceHeader;
    case kMaterialPage: return 6;
    case kSwitchPage: return 2;
    default: return 4;
    }
}

const char* HeaderLabel(int category, int row)
{
    // A row outside the lists gives an empty string and not null, so the result can go straight to
    // the text drawing.
    if (category == kMain) return row >= 0 && row < 8 ? kMainRows[row] : "";
    if (category == kMaterialChoice && row >= 4 && row < kMaterialChoiceHeader) return kGroundMaterialNames[row - 4];
    return row >= 0 && row < 6 ? kCommandRows[row] : "";
}

// The value a real row moves to by one of the operations: a share of the value's distance to
// the minimum and a smaller share of the whole range, so steps grow with the value yet never
// vanish at the minimum.
float RealStep(float v, float lo, float hi, int operation)
{
    // The column is the operation: 0 and 3 are the coarse steps, 1 and 2 the fine ones, 7 and 8 a
    // tenth of the fine ones; 4 to 6 round and have no step. For 50 in a range of 0 to 100,
    // operation 3 adds 0.075 * 50 + 0.025 * 100 = 6.25, and operation 2 adds 0.625. Stepping back
    // from 56.25 with operation 0 takes off 6.71875, so up and down do not cancel exactly.
    static const double kOfValue[] = {-0.075, -0.0075, 0.0075, 0.075, 0, 0, 0, -0.00075, 0.00075};
    static const double kOfRange[] = {-0.025, -0.0025, 0.0025, 0.025, 0, 0, 0, -0.00025, 0.00025};
    switch (operation) {
    // Operations 4, 5 and 6 round to a whole number, to tenths and to hundredths. Halves go up,
    // also below zero: -2.5 becomes -2.
    case 4: return std::floor(v + 0.5f);
    case 5: return std::floor(10.0f * v + 0.5f) * 0.1f;
    case 6: return std::floor(100.0f * v + 0.5f) * 0.01f;
    default:
        // The sum may pass either limit, as any upward step does from the maximum;
        // ChangeEditorValue clamps the result.
        return static_cast<float>(v + kOfValue[operation] * (static_cast<double>(v) - lo) +
                                  kOfRange[operation] * (static_cast<double>(hi) - lo));
    }
}

// The step of an integer or enumeration row, 0 for none.
int WholeStep(uint32_t type, int operation)
{
    // Integers have a coarse step of 10 and a fine one of 1. Enumerations move by one entry
    // whichever key is used, since a jump of 10 would mean little in a list of names.
    if (type == GParamDesc::kInteger) {
        static const int kSteps[] = {-10, -1, 1, 10, 0, 0, 0, -1, 1};
        return kSteps[operation];
    }
    static const int kEnumSteps[] = {-1, -1, 1, 1, 0, 0, 0, -1, 1};
    return kEnumSteps[operation];
}

// "%.Nf" without the locale.
void Fixed(float v, int decimals, char* out, size_t size)
{
    FormatFixed(static_cast<double>(v), decimals, out, size);
}

} // namespace

CCamera* CLevel::EditorCamera()
{
    // Null without a race, and also when the current camera is not a CCamera, so each caller has
    // to test the result.
    if (!m_race) return nullptr;
    return dynamic_cast<CCamera*>(m_race->Bodies().GetCurrentCamera());
}

// Points the editor at the live values of the current page, not at a copy, so a change lands
// directly in the object being edited. The camera, its truck or the current material may differ
// from one call to the next, which is why the methods that use table, values or the row counts
// call this first.
void CLevel::BindEditor()
{
    EditorState& e = editor;
    e.headerRows = HeaderCount(e.category);
    e.paramRows = 0;
    e.values = nullptr;
    e.table = nullptr;
    // Without a race no page gets a table, not even the switches, and just the header rows are
    // left.
    if (!m_race) return;
    GroundMaterialStore& materials = m_race->GroundMaterials();
    auto bind = [&e](const GParamDesc* table, int count, float* values) {
        e.table = table;
        e.paramRows = count;
        e.values = values;
    };
    switch (e.category) {
    // The page shows one parameter set of the camera's mode: set 1 when `back` is set, otherwise
    // set 0.
    case kCameraPage:
        if (CCamera* camera = EditorCamera())
            bind(kCameraParamTable, kCameraParamCount, CameraParams[camera->mode][camera->back ? 1 : 0]);
        break;
    case kTruckPage: {
        CCamera* camera = EditorCamera();
        // The catalogue's entries are the application's to change; the camera only looks at its own.
        if (camera && camera->truckEntry)
            bind(kCarParamTable, kCarParamCount, const_cast<CCarEntry*>(camera->truckEntry)->params.v);
        break;
    }
    case kLevelPage: bind(kLevelParamTable, kLevelParamCount, m_race->Level().values); break;
    case kGamePage: bind(kGameParamTable, kGameParamCount, m_race->Params().values); break;
    case kNetworkPage:
        // The application offers network parameters only if it also implements GNetServices;
        // otherwise the page has no parameter rows.
        if (auto* net = dynamic_cast<GNetServices*>(app)) bind(kNetParamTable, kNetParamCount, net->Net().params.values);
        break;
    case kMaterialPage:
        bind(kWheelTerrainTable, kWheelTerrainParamCount, materials[materials.currentMaterial].wheel);
        break;
    case kParticlePage: {
        // Whatever is not kStone counts as smoke, so the index into `particles` is one of two
        // known blocks.
        const int block = materials.currentParticles == MaterialParams::kStone ? MaterialParams::kStone
                                                                                : MaterialParams::kSmoke;
        bind(kParticleTable, kParticleParamCount, materials[materials.currentMaterial].particles[block].values);
        break;
    }
    case kSwitchPage: bind(kDevSwitchTable, kSwitchCount, app->switches); break;
    default: break;
    }
    // A category whose rows shrank (no camera any more) keeps its cursor on a row.
    const int rows = e.headerRows + e.paramRows;
    // There are at least two header rows on every page, so rows - 1 cannot fall below the lower
    // limit, which std::clamp requires.
    e.cursor[e.category] = std::clamp(e.cursor[e.category], 0, rows - 1);
    e.firstRow[e.category] = std::clamp(e.firstRow[e.category], 0, std::max(0, rows - 1));
}

void CLevel::OpenEditor(int category)
{
    // Text still being typed is thrown away. CloseEditor also clears `open`, so this has to come
    // before `open` is set below.
    if (editor.typing) CloseEditor();
    // The category indexes the cursor arrays in BindEditor, so it is brought into range first.
    editor.category = std::clamp(category, 0, EditorState::kCategories - 1);
    editor.open = 1;
    BindEditor();
}

// Drops any typed text without storing it. The category and cursors stay, so F1 comes back to the
// same page and row.
void CLevel::CloseEditor()
{
    editor.open = 0;
    editor.typing = 0;
    if (m_editField) {
        m_editField->SetText("");
        m_editField->Hide();
        m_editField->SetFocused(0);
    }
}

void CLevel::MoveEditorCursor(int delta)
{
    BindEditor();
    const int c = editor.category;
    const int rows = editor.headerRows + editor.paramRows;
    int& cursor = editor.cursor[c];
    int& first = editor.firstRow[c];
    cursor = std::clamp(cursor + delta, 0, rows - 1);
    // Scrolls just far enough to keep the cursor visible. If kVisibleRows were 20, moving to row
    // 25 from a first row of 0 would give a first row of 6, showing rows 6 to 25.
    if (cursor < first) first = cursor;
    if (cursor >= first + EditorState::kVisibleRows) first = cursor - EditorState::kVisibleRows + 1;
}

// Changes the value under the cursor by one of the operations 0 to 8, the columns of the step
// tables above. On a header row it does nothing.
void CLevel::ChangeEditorValue(int operation)
{
    if (operation < 0 || operation > 8) return;
    BindEditor();
    const int row = editor.cursor[editor.category] - editor.headerRows;
    if (!editor.table || row < 0 || row >= editor.paramRows) return;
    const GParamDesc& d = editor.table[row];
    // A row's value sits at d.index, which need not equal the row number. The reference is kept so
    // that the stored result can be compared with `old` below.
    float& value = editor.values[d.index];
    const float old = value;
    if (d.type == GParamDesc::kReal) {
        // Clamping comes before the comparison, so a step against a limit counts as no change and
        // nothing is applied to the race.
        const float v = ClampParam(d, RealStep(old, d.minimum, d.maximum, operation));
        if (v == old) return;
        SetRealParam(editor.table, editor.paramRows, editor.values, row, v);
    } else {
        // Whole values have nothing to round.
        const int step = WholeStep(d.type, operation);
        // With the rounding operations, 4 to 6, the step is 0 and integers and enumerations stop
        // here. A switch goes on to StepParam whatever the step.
        if (d.type != GParamDesc::kSwitch && step == 0) return;
        StepParam(editor.table, editor.paramRows, editor.values, row, step);
        if (value == old) return;
    }
    ApplyEditorChange();
}

// Passes an edited value on to the parts of the race that have to be told. For the pages not
// listed here, writing the value is all that is done.
void CLevel::ApplyEditorChange()
{
    if (!m_race) return;
    switch (editor.category) {
    case kTruckPage: {
        CCamera* camera = EditorCamera();
        // Only the car the camera is following receives the entry's parameters here.
        if (camera && camera->car && camera->truckEntry) camera->car->SetParams(camera->truckEntry->params);
        break;
    }
    case kGamePage: m_race->Bodies().RefreshCars(); break;
    case kLevelPage:
        // Any change on the level page, not just one to gravity or a sound row, sets the gravity
        // and starts the ambience again.
        m_race->Bodies().SetGravity(m_race->Level()[LP_GRAVITY]);
        StartAmbience();
        break;
    default: break;
    }
}

void CLevel::StartEditValue()
{
    BindEditor();
    const int row = editor.cursor[editor.category] - editor.headerRows;
    if (!editor.table || row < 0 || row >= editor.paramRows || !m_editField) return;
    const GParamDesc& d = editor.table[row];
    // Switches and enumerations cannot be typed; they are changed with the step keys.
    if (d.type != GParamDesc::kReal && d.type != GParamDesc::kInteger) return;
    char text[64];
    // Integers get three decimals as well, so 12 opens as "12.000".
    Fixed(editor.values[d.index], 3, text, sizeof text);
    m_editField->SetText(text);
    m_editField->Show();
    m_editField->SetFocused(1);
    // From now on PollEditorKeys performs no keypad actions and OnEditorMessage sends keys and
    // characters to the field.
    editor.typing = 1;
}

void CLevel::CommitEditValue()
{
    if (!editor.typing || !m_editField) return;
    float typed = 0.0f;
    if (!ParseFloat(m_editField->GetText(), &typed)) return;   // left open for correcting
    // The page is bound again because the camera or truck may have changed during typing. If the
    // row is gone, the text is dropped and the field closes all the same.
    BindEditor();
    const int row = editor.cursor[editor.category] - editor.headerRows;
    if (editor.table && row >= 0 && row < editor.paramRows) {
        const GParamDesc& d = editor.table[row];
        // Typed input passes through the same clamp as a stepped real value.
        editor.values[d.index] = ClampParam(d, typed);
        ApplyEditorChange();
    }
    m_editField->SetText("");
    m_editField->Hide();
    m_editField->SetFocused(0);
    editor.typing = 0;
}

// Runs the header row under the cursor. The pages with special rows are dealt with first and
// return, so that the last switch sees only reset, load and save, rows 1 to 3, of the remaining
// pages.
void CLevel::EditorCommand()
{
    BindEditor();
    const int c = editor.category;
    const int cursor = editor.cursor[c];
    if (cursor >= editor.headerRows) return;   // a parameter row has no command
    // Row 0 is "exit" on every page and closes the editor; it does not lead back to the main menu.
    if (cursor == 0) {
        CloseEditor();
        return;
    }
    if (c == kMain) {
        OpenEditor(kMainTargets[cursor]);
        return;
    }
    // The switch page has just "exit" and "reset", so any row that gets here is the reset.
    if (c == kSwitchPage) {
        // "reset": the switches' defaults, as at the program's start.
        ResetParams(kDevSwitchTable, kSwitchCount, app->switches);
        return;
    }
    if (!m_race) return;
    GConfig& config = gc->config;
    GroundMaterialStore& materials = m_race->GroundMaterials();
    enum { kReset = 1, kLoad = 2, kSave = 3 };
    // Must come before the shared command handling: rows from 4 on are materials here, and picking
    // one makes it the current material that the next page binds.
    if (c == kMaterialChoice && cursor >= 4) {
        materials.currentMaterial = cursor - 4;
        OpenEditor(kMaterialPage);
        return;
    }
    if (c == kMaterialPage && cursor >= 4) {
        // Row 4 is smoke and row 5 stone, as in kCommandRows.
        materials.currentParticles = cursor == 4 ? MaterialParams::kSmoke : MaterialParams::kStone;
        OpenEditor(kParticlePage);
        return;
    }
    // On both pages the commands work on the current material, even on the choice page where no
    // parameters are shown. They return here, so ApplyEditorChange is not called for them.
    if (c == kMaterialChoice || c == kMaterialPage) {
        switch (cursor) {
        case kReset: materials.SetMaterialDefaults(materials.currentMaterial); break;
        case kLoad: materials.ReloadCurrentMaterial(config); break;
        case kSave:
            materials.SaveCurrentMaterial(config);
            config.Save();
            break;
        default: break;
        }
        return;
    }
    // The configuration is reloaded before any page reads from it, so the load branches below take
    // their values from the new sections.
    if (cursor == kLoad) config.Reload();
    CCamera* camera = EditorCamera();
    CCarEntry* entry = camera ? const_cast<CCarEntry*>(camera->truckEntry) : nullptr;
    auto* net = dynamic_cast<GNetServices*>(app);
    switch (c) {
    case kCameraPage:
        if (!camera) break;
        // Reset covers every set of the mode, although the page shows the values of one set at a
        // time.
        if (cursor == kReset)
            for (int set = 0; set < kCameraSets; ++set)
                ResetParams(kCameraParamTable, kCameraParamCount, CameraParams[camera->mode][set]);
        else if (cursor == kLoad) LoadCameraMode(config, camera->mode);
        else SaveCameraMode(config, camera->mode);
        break;
    case kTruckPage: {
        if (!entry) break;
        if (cursor == kReset) {
            entry->ResetParams();
        } else {
            // A fresh handle: a reload has replaced the sections the entry was read from.
            GConfigHandle section = config.Open("car", entry->key.c_str());
            if (!section) break;
            if (cursor == kLoad) entry->Read(config, section);
            else entry->WriteParams(config, section);
            // Closed after a load and after a save alike; when the section could not be opened,
            // the break above leaves nothing to close.
            config.CloseSection(section);
        }
        break;
    }
    case kLevelPage: {
        CLevelDesc& level = m_race->Level();
        // Only the values: the level's keys, sky and textures stay, so that a save after a
        // reset still goes to this level's sections.
        if (cursor == kReset) ResetParams(kLevelParamTable, kLevelParamCount, level.values);
        else if (cursor == kLoad) level.ReadConfig(config);
        else level.WriteConfig(config);
        break;
    }
    case kGamePage:
        if (cursor == kReset) m_race->Params().SetDefaults();
        else if (cursor == kLoad) m_race->Params().Load(config);
        else m_race->Params().Save(config);
        break;
    case kNetworkPage:
        if (!net) break;
        if (cursor == kReset) net->Net().DefaultParams();
        else if (cursor == kLoad) net->Net().ReadParams();
        else net->Net().WriteParams();
        break;
    case kParticlePage:
        if (cursor == kReset) materials.ResetCurrentMaterialParticles();
        else if (cursor == kLoad) materials.ReloadCurrentMaterialParticles(config);
        else materials.SaveCurrentMaterialParticles(config);
        break;
    default: break;
    }
    // The save branches above only put values into the configuration; this call saves the
    // configuration itself. After a reset or load the new values are handed to the race instead.
    if (cursor == kSave) config.Save();
    else ApplyEditorChange();
}

// Turns the polled key states into single presses: an action runs when a key goes down and does
// not repeat while it is held.
void CLevel::PollEditorKeys()
{
    CCarBindings* keys = m_race ? m_race->Bodies().bindings : nullptr;
    if (!editor.open || !keys) return;
    struct KeyAction {
        int code;
        int kind;   // 0 cursor, 1 value operation, 2 typing, 3 command
        int arg;
    };
    // For kind 1, `arg` is an operation: 7 and 9 step coarsely, 4 and 6 finely, 1 and 3 most
    // finely, while star, minus and plus round to whole numbers, tenths and hundredths. For kind 0
    // it is the number of rows to move.
    static const KeyAction kKeys[] = {
        {kScanNum8, 0, -1},   {kScanNum2, 0, 1},    {kScanNumSlash, 0, -10}, {kScanNum0, 0, 10},
        {kScanNum7, 1, 0},    {kScanNum9, 1, 3},    {kScanNum4, 1, 1},       {kScanNum6, 1, 2},
        {kScanNum1, 1, 7},    {kScanNum3, 1, 8},    {kScanNumStar, 1, 4},    {kScanNumMinus, 1, 5},
        {kScanNumPlus, 1, 6}, {kScanNumLock, 2, 0}, {kScanNumEnter, 3, 0},
    };
    const bool ctrl = keys->IsKeyDown(kScanLeftCtrl) || keys->IsKeyDown(kScanRightCtrl);
    for (const KeyAction& k : kKeys) {
        const bool down = keys->IsKeyDown(k.code) != 0;
        const bool pressed = down && !editor.held[k.code];
        // Recorded even when the action is skipped below. A key already seen down while Ctrl was
        // held or a value was typed therefore does not fire once that ends; it has to be released
        // and pressed again.
        editor.held[k.code] = down ? 1 : 0;
        // With Ctrl held the keypad belongs to the free camera; while typing, to nobody here.
        if (!pressed || ctrl || editor.typing || !editor.open) continue;
        switch (k.kind) {
        case 0: MoveEditorCursor(k.arg); break;
        case 1: ChangeEditorValue(k.arg); break;
        case 2: StartEditValue(); break;
        default: EditorCommand(); break;
        }
    }
}

// Returns 1 when the editor has used the message and 0 when it has not. It does nothing unless
// devVer is set.
int CLevel::OnEditorMessage(const GMessage& message)
{
    if (!devVer) return 0;
    // Outside typing F1 is the one key taken; it opens the last page again and does not close an
    // open one. During typing F1 goes to the field like any other key.
    if (message.id == kMsgKeyDown && !(editor.open && editor.typing)) {
        if (message.arg1 != kVkF1) return 0;
        OpenEditor(editor.category);
        return 1;
    }
    if (!editor.open || !editor.typing || !m_editField) return 0;
    if (message.id == kMsgKeyDown) {
        m_editField->OnKey(static_cast<int>(message.arg1), message.arg2);
        return 1;
    }
    if (message.id == kMsgChar) {
        // Enter ends the typing and is not passed to the field. The message counts as used even
        // when the text is not a number and the field stays open.
        if (message.arg1 == kCharEnter) CommitEditValue();
        else m_editField->OnChar(static_cast<int>(message.arg1));
        return 1;
    }
    return 0;
}

void CLevel::EditorTitle(char* out, size_t size)
{
    if (size == 0) return;
    out[0] = 0;
    BindEditor();
    CCamera* camera = EditorCamera();
    GroundMaterialStore* materials = m_race ? &m_race->GroundMaterials() : nullptr;
    // The material number goes through Index before it selects a name, here and for the wheel
    // below.
    const char* material = materials ? kGroundMaterialNames[GroundMaterialStore::Index(materials->currentMaterial)] : "";
    switch (editor.category) {
    case kMain: std::snprintf(out, size, "Choose what you want to edit"); break;
    case kCameraPage: std::snprintf(out, size, "%s", camera ? camera->GetModeName() : "No camera to edit"); break;
    case kTruckPage:
        // A truck without a display name is shown by its configuration key.
        if (camera && camera->truckEntry)
            std::snprintf(out, size, "%s", camera->truckEntry->name.empty() ? camera->truckEntry->key.c_str()
                                                                             : camera->truckEntry->name.c_str());
        else std::snprintf(out, size, "No truck to edit");
        break;
    case kLevelPage: {
        if (!m_race) break;
        const CLevelDesc& level = m_race->Level();
        std::snprintf(out, size, "Level:%s Var:%s Quality:%s", level.levelKey.c_str(), level.variantKey.c_str(),
                      kQualityWords[std::clamp(level.quality, 0, 2)]);
        break;
    }
    case kGamePage: std::snprintf(out, size, "Editing game parameters"); break;
    case kNetworkPage: std::snprintf(out, size, "Editing network interpolation parameters"); break;
    case kMaterialChoice: {
        const std::vector<CCar*>* cars = m_race ? &m_race->RaceCars() : nullptr;
        // The material shown is that of wheel 0 of the first car in the race's list, which need
        // not be the car the camera follows.
        if (cars && !cars->empty() && cars->front())
            std::snprintf(out, size, "Current mat for LF wheel: %s",
                          kGroundMaterialNames[GroundMaterialStore::Index(cars->front()->wheels[0].material)]);
        else std::snprintf(out, size, "Current mat for LF wheel: no car");
        break;
    }
    case kMaterialPage: std::snprintf(out, size, "Editing material %s", material); break;
    case kParticlePage:
        std::snprintf(out, size, "Editing material %s - %s", material,
                      kParticleNames[materials && materials->currentParticles == MaterialParams::kStone ? 1 : 0]);
        break;
    case kSwitchPage: std::snprintf(out, size, "Modifing cheatcodes"); break;
    default: break;
    }
}

void CLevel::DrawEditor(int x, int y)
{
    if (!editor.open) return;
    GraphicServer& gs = app->graphics;
    if (!gs.SelectFont(kEditorFont)) return;   // the race's fonts are not loaded
    // The font's colour for one text, as it was after.
    auto text = [&gs](uint32_t font, uint32_t colour, const char* line, int tx, int ty) {
        gs.PushFontColor(font, colour);
        gs.SelectFont(font);
        gs.DrawTextXY(line, tx, ty);
        gs.PopFont();
    };
    char title[256];
    EditorTitle(title, sizeof title);   // binds the category too
    const int c = editor.category;
    y += 80;
    text(kEditorFont, kRowColour, title, x + 100, y);
    y += kLineStep;
    const int rows = editor.headerRows + editor.paramRows;
    for (int i = 0; i < EditorState::kVisibleRows; ++i) {
        // Row numbers run through the header rows first and then the parameters, as the cursor
        // does.
        const int r = editor.firstRow[c] + i;
        if (r >= rows) break;
        const int rowY = y + i * kLineStep;
        const bool atCursor = r == editor.cursor[c];
        const uint32_t colour = atCursor ? kCursorColour : kRowColour;
        if (r < editor.headerRows) {
            text(kEditorFont, colour, HeaderLabel(c, r), x, rowY);
            continue;
        }
        // Reached only if paramRows is above zero, and BindEditor sets that together with the
        // table, so the table is not null here.
        const GParamDesc& d = editor.table[r - editor.headerRows];
        const float v = editor.values[d.index];
        text(kEditorFont, colour, d.key, x, rowY);
        char number[48], lo[48], hi[48], line[200];
        switch (d.type) {
        case GParamDesc::kReal:
            Fixed(v, 3, number, sizeof number);
            std::snprintf(line, sizeof line, "<< %s >>", number);
            break;
        case GParamDesc::kInteger:
            Fixed(v, 0, number, sizeof number);
            std::snprintf(line, sizeof line, "<< %s >>", number);
            break;
        case GParamDesc::kSwitch: std::snprintf(line, sizeof line, "<< %s >>", v != 0.0f ? "YES" : "NO"); break;
        default: {
            // For an enumeration the maximum serves as the number of names: with a maximum of 3,
            // values 0 to 2 have a name and anything else shows "?".
            const int count = static_cast<int>(d.maximum);
            const int n = static_cast<int>(v);
            std::snprintf(line, sizeof line, "<< %s >>", d.names && n >= 0 && n < count ? d.names[n] : "?");
            break;
        }
        }
        // The field is moved on every draw, because its row on the screen depends on the scroll
        // position.
        if (atCursor && editor.typing && m_editField) {
            // The field takes the value's place while it is typed.
            m_editField->MoveTo(x + 400, rowY, 0);
            m_editField->Draw();
        } else {
            text(kEditorFont, colour, line, x + 400, rowY);
        }
        if (d.type == GParamDesc::kReal || d.type == GParamDesc::kInteger) {
            const int decimals = d.type == GParamDesc::kReal ? 2 : 0;
            Fixed(d.minimum, decimals, lo, sizeof lo);
            Fixed(d.maximum, decimals, hi, sizeof hi);
            // A real range of 0 to 1 reads "<0.00;1.00>", an integer range of 0 to 10 "<0;10 >".
            std::snprintf(line, sizeof line, d.type == GParamDesc::kReal ? "<%s;%s>" : "<%s;%s >", lo, hi);
            text(kEditorFont, colour, line, x + 600, rowY);
        }
    }
    const int row = editor.cursor[c] - editor.headerRows;
    // The description stands below the last visible row, at a fixed height however few rows the
    // page has.
    if (c != kMain && c != kMaterialChoice && editor.table && row >= 0 && row < editor.paramRows) {
        const char* description = editor.table[row].description ? editor.table[row].description : "";
        text(kDescriptionFont, kRowColour, description, x, y + EditorState::kVisibleRows * kLineStep);
    }
}

// Until this has run m_editField is null: StartEditValue then refuses to start typing, while
// stepping with the keypad still works. The field starts hidden and is shown only while a value is
// typed.
void CLevel::CreateEditorField()
{
    m_editField = std::make_unique<GEditField>(app, GRect{0, 0, 500, 40}, "", 100);
    GColor24 yellow;
    yellow.Set(255, 255, 0);
    m_editField->SetFont(static_cast<int>(kEditorFont), 0, 0, 0);
    m_editField->SetTextColor(yellow);
    m_editField->SetCaretColors(yellow, yellow);
    m_editField->SetAlignment(9);
    m_editField->Hide();
}
