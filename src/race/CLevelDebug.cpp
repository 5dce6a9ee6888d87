// The race's developer side: typed commands and the switches they toggle, the debug overlay with
// its pages (help, profiler statistics, info, car telemetry), and what the light calculation asks
// of the race while it runs.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "core/CProfileScope.h"
#include "core/GClass.h"
#include "core/GDevSwitches.h"
#include "core/GLog.h"
#include "core/GTypedCommands.h"
#include "gfx2d/GApp.h"
#include "race/CCamera.h"
#include "race/CLevel.h"
#include "race/CDriverDatabase.h"
#include "race/CRaceRules.h"
#include "race/CRaceServices.h"
#include "render/GRend.h"
#include "render/image/TextManager.h"
#include "sim/CAIGraph.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "world/GLightCalc.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kMsgKeyDown = 105;
constexpr int kMsgChar = 106;
// Windows virtual key codes, compared with arg1 of a key-down message in OnMessage.
constexpr int kVkF4 = 0x73;
constexpr int kVkF6 = 0x75;
constexpr int kVkF9 = 0x78;
// OnDeveloperChar posts these to the application's queue for the reload keys, which work only in a
// fast start.
constexpr int kMsgReloadLevel = 3198, kMsgReloadHierarchy = 3199, kMsgReloadTextures = 3197;
// DrawDebugText selects this font before it draws anything; when that fails, the overlay is
// skipped for the frame.
constexpr uint32_t kDebugFont = 1100;
constexpr uint32_t kCarInfoFont = 5000;
constexpr uint32_t kYellow = 0xFFFF00;
constexpr int kLineStep = 16;

// Command ids of the typed-command table.
enum : int {
    // These ids are the value column of kTypedCommands and the key of the lookups below. The
    // numbering has gaps (12, 13, 19 and 26); an id without a table row ends in RunTypedCommand's
    // warning.
    kCmdPause = 0,
    kCmdDummies = 1,
    kCmdReplay = 2,
    kCmdRecordOn = 3,
    kCmdRecordOff = 4,
    kCmdRecordSave = 5,
    kCmdRecordPlay = 6,
    kCmdMaxQuality = 7,
    kCmdNoHud = 8,
    kCmdNoSmoke = 9,
    kCmdNoObjectLight = 10,
    kCmdNoTexturing = 11,
    kCmdWire = 14,
    kCmdNoMicro = 15,
    kCmdNoEnv = 16,
    kCmdDither = 17,
    kCmdNoFog = 18,
    kCmdDrawAll = 20,
    kCmdOptEnv = 21,
    kCmdAnisotropy = 22,
    kCmdHelp = 23,
    kCmdNoStone = 24,
    kCmdNoSpark = 25,
    kCmdNormals = 27,
    kCmdCalcLight = 28,
    kCmdCalcLightAll = 29,
    kCmdEditCamera = 30,
    kCmdShowLights0 = 31,
    kCmdVersion = 32,
    kCmdBothSides = 33,
    kCmdShowSounds = 34,
    kCmdPackLights = 35,
    kCmdCalcLightShadows = 36,
    kCmdCalcLightShadowsAll = 37,
    kCmdEditCar = 38,
    kCmdUseHi = 39,
    kCmdShowBoxes = 40,
    kCmdShowLights1 = 41,
    kCmdUseHi2 = 42,
    kCmdCarInfo = 43,
    kCmdTextureMin = 44,
    kCmdTextureMag = 45,
    kCmdTextureMip = 46,
    kCmdEditLevel = 47,
    kCmdEditGame = 48,
    kCmdEditNetwork = 49,
    kCmdEditMaterials = 50,
    kCmdEdit = 51,
    kCmdNoGame = 52,
    // The four window ids must stay consecutive, because RunTypedCommand subtracts this one to get
    // the camera index: SELWIN2 has id 55 and selects camera 2.
    kCmdSelectWindow0 = 53,   // .. 56
    kCmdSelectWindow3 = 56,
    kCmdEMode = 57,
    kCmdNewWheels = 58,
    kCmdCameraFree = 59,
    kCmdCameraTop = 60,
    kCmdGraphGenerate = 61,
    kCmdGraphOptimize = 62,
    kCmdGraphUpdate = 63,
    kCmdGraphDelete = 64,
    kCmdGraphStop = 65,
};

// Keywords match without regard to case; a "+" or "-" behind one chooses id 0 (the pause).
const GTypedCommandRow kTypedCommands[] = {
    {"PAUSE", "Pause", 0, kCmdPause, 0, 0, 0},
    {"DUMMIES", "Show Dummies", 0, kCmdDummies, 0, 0, 0},
    {"REPLAY", "Replay Mode", 0, kCmdReplay, 0, 0, 0},
    {"RON", "Record On", 0, kCmdRecordOn, 0, 0, 0},
    {"ROFF", "Record Off", 0, kCmdRecordOff, 0, 0, 0},
    {"RSAVE", "Record Save", 0, kCmdRecordSave, 0, 0, 0},
    {"RECORD", "Record Play", 0, kCmdRecordPlay, 0, 0, 0},
    {"MAXQUALITY", "Max Quality", 0, kCmdMaxQuality, 0, 0, 0},
    {"NOHUD", "No HUD", 0, kCmdNoHud, 0, 0, 0},
    {"NOSMOKE", "No Smoke", 0, kCmdNoSmoke, 0, 0, 0},
    {"NOSTONE", "No Stone", 0, kCmdNoStone, 0, 0, 0},
    {"NOSPARK", "No Spark", 0, kCmdNoSpark, 0, 0, 0},
    {"NOOL", "No Object Light", 0, kCmdNoObjectLight, 0, 0, 0},
    {"NOTEX", "No Texturing", 0, kCmdNoTexturing, 0, 0, 0},
    {"WIRE", "Wire", 0, kCmdWire, 0, 0, 0},
    {"NOMICRO", "No Micro", 0, kCmdNoMicro, 0, 0, 0},
    {"NOENV", "No Env", 0, kCmdNoEnv, 0, 0, 0},
    {"DITHER", "No Dither", 0, kCmdDither, 0, 0, 0},
    {"NOFOG", "No Fog", 0, kCmdNoFog, 0, 0, 0},
    {"DRAWALL", "Draw All", 0, kCmdDrawAll, 0, 0, 0},
    {"OPTENV", "optEnvAndMicro", 0, kCmdOptEnv, 0, 0, 0},
    {"HELP", "help", 0, kCmdHelp, 0, 0, 0},
    {"NORMALS", "show normals", 0, kCmdNormals, 0, 0, 0},
    {"CL", "calc light", 0, kCmdCalcLight, 0, 0, 0},
    {"CLALL", "calc light all", 0, kCmdCalcLightAll, 0, 0, 0},
    {"CLSH", "calc light", 0, kCmdCalcLightShadows, 0, 0, 0},
    {"CLSHALL", "calc light all", 0, kCmdCalcLightShadowsAll, 0, 0, 0},
    {"VERSION", "show version", 0, kCmdVersion, 0, 0, 0},
    {"BS", "show both sides", 0, kCmdBothSides, 0, 0, 0},
    {"SHSO", "show sound gizmos", 0, kCmdShowSounds, 0, 0, 0},
    {"PACKLI", "pack lights", 0, kCmdPackLights, 0, 0, 0},
    {"ANI", "Anisotropic filtering", 0, kCmdAnisotropy, 0, 0, 0},
    {"USEHI", "Use hierarchy culling", 0, kCmdUseHi, 0, 0, 0},
    {"USEHI2", "Use hierarchy culling2", 0, kCmdUseHi2, 0, 0, 0},
    {"CARINFO", "Show car info", 0, kCmdCarInfo, 0, 0, 0},
    {"SHBOX", "Show culling boxes", 0, kCmdShowBoxes, 0, 0, 0},
    {"SHLI0", "show light gizmos for positive lights", 0, kCmdShowLights0, 0, 0, 0},
    {"SHLI1", "show light gizmos for negative lights", 0, kCmdShowLights1, 0, 0, 0},
    {"TEXTMIN", "change texture minification mode", 0, kCmdTextureMin, 0, 0, 0},
    {"TEXTMAG", "change texture magnification mode", 0, kCmdTextureMag, 0, 0, 0},
    {"TEXTMIP", "change texture mipmaping mode", 0, kCmdTextureMip, 0, 0, 0},
    {"CAMEDIT", "edit camera", 0, kCmdEditCamera, 0, 0, 0},
    {"CAREDIT", "edit current car", 0, kCmdEditCar, 0, 0, 0},
    {"GAMEEDIT", "edit game params", 0, kCmdEditGame, 0, 0, 0},
    {"LEVELEDIT", "edit level params", 0, kCmdEditLevel, 0, 0, 0},
    {"NETEDIT", "edit network interpolation params", 0, kCmdEditNetwork, 0, 0, 0},
    {"MATEDIT", "edit materials params", 0, kCmdEditMaterials, 0, 0, 0},
    {"EDIT", "edit params", 0, kCmdEdit, 0, 0, 0},
    {"NOGAME", "switch on/off mode where logci does not work", 0, kCmdNoGame, 0, 0, 0},
    {"SELWIN0", "Select 1st window as active", 0, kCmdSelectWindow0, 0, 0, 0},
    {"SELWIN1", "Select 2nd window as active", 0, kCmdSelectWindow0 + 1, 0, 0, 0},
    {"SELWIN2", "Select 3rd window as active", 0, kCmdSelectWindow0 + 2, 0, 0, 0},
    {"SELWIN3", "Select 4th window as active", 0, kCmdSelectWindow3, 0, 0, 0},
    {"EMODE", "In that mode you control with first car controls car connected with current window", 0, kCmdEMode, 0, 0, 0},
    {"NEWWHEELS", "New wheels mode", 0, kCmdNewWheels, 0, 0, 0},
    {"N", "Camera Normal", 0, kCmdCameraFree, 0, 0, 0},
    {"CAMTOP", "Camera Top", 0, kCmdCameraTop, 0, 0, 0},
    {"AIGEN", "Generate AI", 0, kCmdGraphGenerate, 0, 0, 0},
    {"AIOPT", "Optimize AI", 0, kCmdGraphOptimize, 0, 0, 0},
    {"AIUPD", "Update AI", 0, kCmdGraphUpdate, 0, 0, 0},
    {"AIDEL", "Delete AI", 0, kCmdGraphDelete, 0, 0, 0},
    {"AISTOP", "Stop AI", 0, kCmdGraphStop, 0, 0, 0},
};
// The row count goes to the matcher together with the table in InstallDeveloperHooks. The
// assertion after it makes adding or dropping a row a deliberate change.
constexpr int kTypedCommandCount = static_cast<int>(sizeof kTypedCommands / sizeof kTypedCommands[0]);
static_assert(kTypedCommandCount == 62);

// Commands that toggle a developer switch.
const struct {
    // A command listed here needs no code of its own: RunTypedCommand finds the id, flips the
    // entry of app->switches that the second field indexes, and shows the new state.
    int id;
    DevSwitch which;
} kSwitchCommands[] = {
    {kCmdDummies, kSwitchDummies},     {kCmdMaxQuality, kSwitchMaxQuality}, {kCmdNoHud, kSwitchNoHud},
    {kCmdNoSmoke, kSwitchNoSmoke},     {kCmdNoStone, kSwitchNoStone},       {kCmdNoSpark, kSwitchNoSpark},
    {kCmdWire, kSwitchWire},           {kCmdNoFog, kSwitchNoFog},           {kCmdDrawAll, kSwitchDrawAll},
    {kCmdOptEnv, kSwitchOptEnvAndMicro}, {kCmdHelp, kSwitchHelp},           {kCmdNormals, kSwitchNormals},
    {kCmdVersion, kSwitchVersion},     {kCmdBothSides, kSwitchBothSides},   {kCmdShowSounds, kSwitchSounds},
    {kCmdUseHi, kSwitchHi},            {kCmdUseHi2, kSwitchHi2},            {kCmdCarInfo, kSwitchShowCarInfo},
    {kCmdShowBoxes, kSwitchBoxes},     {kCmdShowLights0, kSwitchLights0},   {kCmdShowLights1, kSwitchLights1},
    {kCmdNoGame, kSwitchEdit},         {kCmdEMode, kSwitchEMode},           {kCmdNewWheels, kSwitchNewWheels},
};
static_assert(sizeof kSwitchCommands / sizeof kSwitchCommands[0] == 24);

// Commands that open the parameter editor, with the category they open.
const struct {
    // The category is the number OpenEditor takes, 0 being the main page. These commands show
    // their plain description first and then open the page.
    int id;
    int category;
} kEditorCommands[] = {{kCmdEdit, 0},        {kCmdEditCamera, 1},  {kCmdEditCar, 2},      {kCmdEditLevel, 3},
                       {kCmdEditGame, 4},    {kCmdEditNetwork, 5}, {kCmdEditMaterials, 6}};

// The help page: typed keywords and what they do, in sections.
const struct {
    const char* key;
    const char* description;
} kHelpRows[] = {
    {"-----LIGHT-------", ""},
    {"CL", "calc lights (update)"},
    {"CLALL", "calc all lights once again"},
    {"CLSH", "calc lights with shadows (update)"},
    {"CLSHALL", "calc all lights with shadows once again"},
    {"PACKLI", "pack lights to smaller size"},
    {"-----EDIT-------", ""},
    {"EDIT", "edit params"},
    {"CAMEDIT", "edit camera"},
    {"CAREDIT", "edit current car"},
    {"GAMEEDIT", "edit game params"},
    {"LEVELEDIT", "edit level params"},
    {"NETEDIT", "edit network interpolation params"},
    {"MATEDIT", "edit materials params"},
    {"-----VIS-------", ""},
    {"MAXQUALITY", "Max Quality"},
    {"NOHUD", "No HUD"},
    {"NOSMOKE", "No Smoke"},
    {"NOSTONE", "No Stone"},
    {"NOSPARK", "No Spark"},
    {"NOMICRO", "No Micro"},
    {"NOENV", "No Env"},
    {"DITHER", "No Dither"},
    {"NOFOG", "No Fog"},
    {"-----TEXTURES-------", ""},
    {"TEXTMIN", "change texture minification mode"},
    {"TEXTMAG", "change texture magnification mode"},
    {"TEXTMIP", "change texture mipmaping mode"},
    {"ANI", "Anisotropic filtering"},
    {"-----HELPERS-------", ""},
    {"DUMMIES", "Show Dummies"},
    {"BS", "show both sides"},
    {"NORMALS", "show normals"},
    {"WIRE", "Wire"},
    {"DRAWALL", "switch on/off - display all (even hidden) object"},
    {"NOOL", "No Object Light"},
    {"NOTEX", "No Texturing"},
    {"SHSO", "show sound gizmos"},
    {"SHLI0", "show light gizmos for positive lights"},
    {"SHLI1", "show light gizmos for negative lights"},
    {"SHBOX", "Show culling boxes"},
    {"VERSION", "show version"},
    {"-----RECORDING-------", ""},
    {"REPLAY", "replay recorded game"},
    {"RON", "mark on part of the game that should be recorded"},
    {"ROFF", "mark off part of the game that should be recorded"},
    {"RSAVE", "save recorded game to file"},
    {"RECORD", "replay recorded game and create *tga file from each frame"},
    {"-----WINDOWS-------", ""},
    {"SELWIN0", "Select 1st window as active"},
    {"SELWIN1", "Select 2nd window as active"},
    {"SELWIN2", "Select 3rd window as active"},
    {"SELWIN3", "Select 4th window as active"},
    {"-----MISC-------", ""},
    {"PAUSE", "Pause"},
    {"OPTENV", "optEnvAndMicro"},
    {"TER2", "second terrain drawing"},
    {"HELP", "help"},
    {"USEHI", "Use hierarchy culling"},
    {"USEHI2", "Use hierarchy culling2"},
    {"MWHEEL", "mouse wheel"},
    {"NOGAME", "switch on/off mode where logic does not work"},
    {"EMODE", "In that mode you control with first car controls car connected with current window"},
    {"CAMNORMAL", "Free camera"},
    {"CAMTOP", "Top camera"},
};
// The row count also sets the scroll range in HelpListTop, so a longer list slides further without
// other changes.
constexpr int kHelpRowCount = static_cast<int>(sizeof kHelpRows / sizeof kHelpRows[0]);
static_assert(kHelpRowCount == 65);

// The profiler's sections by statistics page: page p holds sections kPageFirst[p] ..
// kPageFirst[p + 1] - 1.
constexpr int kPageFirst[] = {0, 4, 29, 34, kProfileSections};
// Must stay one less than the entries of kPageFirst, since DrawStatistics reads entry page + 1.
// The selector statsPage is one higher than the page: 1 to 4 choose pages 0 to 3.
constexpr int kStatisticsPages = 4;

// Indexed by a car's aiState, so the order of the names must follow the numbers of the states.
const char* const kDrivingStates[] = {"AI_NOTHING",         "AI_FRONT_ACCELERATE", "AI_FRONT_CHANGE_DIR",
                                      "AI_FRONT_DECELARATE", "AI_BACK_CHANGE_DIR", "AI_BACK_DECELERATE",
                                      "AI_RESOLVE_COLLISION"};

// Linear search by command id rather than by row number; the two differ, since the table is not
// sorted by id. Null means the race has no such command.
const GTypedCommandRow* RowOf(int id)
{
    for (const GTypedCommandRow& row : kTypedCommands)
        if (row.value == id) return &row;
    return nullptr;
}

// Turns a wheel's slip velocity vector into a single speed for the car telemetry.
float Length(const GVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

} // namespace

// Gives a message to the race first, then to the developer keys, then to the mode base. Only the
// race's own handling can stop it on the way; a key or character used by the developer part still
// reaches the base.
int CLevel::OnMessage(const GMessage& message)
{
    if (OnRaceMessage(message)) return 1;
    // With devVer at zero no characters are fed to the matcher here, and a typed-command message
    // that arrives anyway is not run.
    if (devVer) {
        GTypedCommands& typed = app->typedCommands;
        if (message.id == kMsgKeyDown) {
            switch (message.arg1) {
            case kVkF4: typed.Reset(); break;
            case kVkF6:
                // Rules exist only while a level is loaded, hence the null test. In Free Run the
                // key has no effect and useAI keeps its value.
                if (Rules() && Rules()->GameMode() != kFreeRun) useAI = !useAI;
                break;
            case kVkF9: SavePosition(); break;
            default: break;
            }
        } else if (message.id == kMsgChar) {
            // The matcher must get the character before OnDeveloperChar runs, because that method
            // asks it whether a keyword is being matched and the answer has to take this character
            // into account.
            typed.FeedChar(static_cast<int>(message.arg1));
            OnDeveloperChar(static_cast<int>(message.arg1));
        } else if (message.id == kMsgTypedCommand) {
            // The message carries a row of the matcher's table, not a command id. Both id and
            // description are asked of the matcher, because a keyword typed with "+" or "-" yields
            // id 0 with a description that differs from the pause row's.
            const int row = static_cast<int>(message.arg1);
            RunTypedCommand(typed.GetValue(row), typed.GetDescription(row));
        }
    }
    return CMode::OnMessage(message);
}

// Handles the single-letter developer keys: statistics page, info page, free camera and, in a fast
// start, the reloads. It stands back while the matcher is in the middle of a keyword, so that
// letters of a command do not also act as keys.
void CLevel::OnDeveloperChar(int c)
{
    GTypedCommands& typed = app->typedCommands;
    if (typed.IsMatching()) return;
    int cameras = 0;
    // Counts the trucks driven from this computer. Without race services the loop runs over an
    // empty list and the count stays 0.
    for (CControl* control : m_race ? m_race->Bodies().Cars() : std::vector<CControl*>{})
        if (static_cast<CCar*>(control)->GetControlType() == kDriverLocal) ++cameras;
    // The letters work only with exactly one locally driven truck, or with the NOGAME switch on.
    // Otherwise any letter that gets this far closes both overlay pages: on a split screen with
    // two local trucks, pressing g clears the pages instead of turning them.
    if (app->switches[kSwitchEdit] == 0.0f && cameras != 1) {
        statsPage = 0;
        infoPage = 0;
        return;
    }
    struct Reload {
        char key;
        int message;
        const char* text;
    };
    // The comparison below is exact, so only the lower-case letters reload; the page keys above
    // treat the two cases separately.
    static const Reload kReloads[] = {{'l', kMsgReloadLevel, "Reload level"},
                                      {'o', kMsgReloadHierarchy, "Reload hierarchy"},
                                      {'t', kMsgReloadTextures, "Reload textures"}};
    switch (c) {
    // The selector goes round 0 to 5, G backwards and g forwards: G on 0 gives 5, g on 5 gives 0.
    // At 0 no statistics are shown, and at 5 only their headings.
    case 'G': statsPage = statsPage == 0 ? 5 : statsPage - 1; return;
    case 'g': statsPage = statsPage == 5 ? 0 : statsPage + 1; return;
    case 'I':
    case 'i': infoPage = !infoPage; return;
    case 'f':
        // The cast relies on the world's current camera being a CCamera. With no race or no
        // current camera the key does nothing.
        if (CControl* current = m_race ? m_race->Bodies().GetCurrentCamera() : nullptr)
            static_cast<CCamera*>(current)->SwitchMode(CCamera::kFree);
        return;
    default: break;
    }
    if (!fastStart) return;
    for (const Reload& r : kReloads)
        if (c == r.key) {
            // The reload is only queued here and is carried out when the message is dispatched, so
            // the level is not replaced from within the handling of the key.
            app->queue.Post(r.message);
            app->messageList.Add(r.text, false);
        }
}

// Shows the new state on the players' cameras as a centre message, for example "No HUD  On". A
// description that fills the buffer is cut, and the state behind it is then lost.
void CLevel::ShowCommandState(const char* description, int on)
{
    char text[CDebugLog::kLineLength + 1];
    std::snprintf(text, sizeof text, "%s  %s", description, on ? "On" : "Off");
    ShowMessageAll(0, text, nullptr, 1.0f);
}

// Tries the kinds of command in turn: developer switches, renderer flags, the mipmap mode and
// texturing each show their own On or Off and return. What is left shows its plain description
// first and then acts, so that message appears even when the action turns out to be impossible and
// 0 is returned.
int CLevel::RunTypedCommand(int id, const char* description)
{
    // The row is looked up even when a description is passed in, so an id outside the table is
    // turned away before anything changes.
    const GTypedCommandRow* row = RowOf(id);
    if (!row) {
        LogWarning("Typed command %d does nothing in the race", id);
        return 0;
    }
    // The row typed names the command; a keyword typed with "+" or "-" runs id 0 under its own
    // description.
    if (!description || !*description) description = row->description;
    for (const auto& s : kSwitchCommands)
        if (s.id == id) {
            // Switches are floats used as flags. The old value is cut to an integer before the
            // test, so 0.5 counts as off and becomes 1, while 1 or 2 becomes 0.
            float& value = app->switches[s.which];
            value = static_cast<int>(value) != 0 ? 0.0f : 1.0f;
            ShowCommandState(description, value != 0.0f);
            return 1;
        }
    // There may be no active renderer; its flags are then left out of the search, and the mipmap
    // command further down gives up with 0.
    GRend* rend = app->activeRend;
    if (int* flag = rend ? RendererFlag(*rend, id) : nullptr) {
        *flag = !*flag;
        // The "no ..." commands name the opposite of what the renderer keeps.
        const bool inverted = id == kCmdNoObjectLight || id == kCmdNoMicro || id == kCmdNoEnv;
        // For an inverted command the message tells whether the "no" is in force: with micro at 1,
        // NOMICRO sets it to 0 and shows "No Micro  On".
        ShowCommandState(description, inverted ? !*flag : *flag);
        return 1;
    }
    if (id == kCmdTextureMip) {
        if (!rend) return 0;
        int& mode = rend->EditSettings().mipMode;
        // Steps through 0, 1, 2 and back to 0. A value outside that range, such as -1 or 7, also
        // goes to 0, so a bad setting is put right by the first use. Modes 1 and 2 are both shown
        // as On.
        mode = mode >= 0 && mode < 2 ? mode + 1 : 0;
        ShowCommandState(description, mode != 0);
        return 1;
    }
    if (id == kCmdNoTexturing) {
        if (!m_worldServices) return 0;
        TextManager& textures = m_worldServices->Textures();
        textures.SetActive(!textures.Active());
        // The command is worded as "No Texturing", so On is shown when the textures have just
        // become inactive.
        ShowCommandState(description, !textures.Active());
        return 1;
    }
    // From here on the commands have no On or Off state to report. Those handled above have
    // returned by now, so no command shows two messages.
    ShowMessageAll(0, description, nullptr, 1.0f);
    for (const auto& e : kEditorCommands)
        if (e.id == id) return OpenEditorCategory(e.category);
    switch (id) {
    // SetPaused returns 0 when the race cannot be paused now, and that becomes the command's
    // result. Keywords typed with "+" or "-" end up here too, since they carry id 0.
    case kCmdPause: return SetPaused(!paused);
    case kCmdReplay:
    case kCmdRecordOn:
    case kCmdRecordOff:
    case kCmdRecordSave:
    case kCmdRecordPlay: return 1;   // the description is all they give
    case kCmdCalcLight:
    case kCmdCalcLightAll:
    case kCmdCalcLightShadows:
    case kCmdCalcLightShadowsAll:
    case kCmdPackLights: return RunLightJob(id);
    default: break;
    }
    // Everything below works on the simulation world, which is reached through the race services.
    if (!m_race) return 0;
    CRigidBodyWorld& bodies = m_race->Bodies();
    if (id >= kCmdSelectWindow0 && id <= kCmdSelectWindow3) {
        // A window the race does not have leaves the current one.
        bodies.SetCurrentCamera(id - kCmdSelectWindow0);
        return 1;
    }
    if (id == kCmdCameraFree || id == kCmdCameraTop) {
        CControl* current = bodies.GetCurrentCamera();
        if (!current) return 0;
        // Only the camera of the currently selected window changes its mode, so on a split screen
        // the SELWIN commands decide which view is meant.
        static_cast<CCamera*>(current)->SwitchMode(id == kCmdCameraFree ? CCamera::kFree : CCamera::kTopDown);
        return 1;
    }
    CAIGraph& graph = bodies.aiGraph;
    // Every graph command first ends a running optimisation, which saves what it learnt.
    const bool wasRunning = graph.IsOptimizing();
    // The running state is remembered before this call, because the cases below must tell a run
    // that was just ended from none at all.
    if (wasRunning) graph.FinishOptimize(1);
    switch (id) {
    case kCmdGraphGenerate: graph.Generate(); break;
    case kCmdGraphOptimize:
        // Typed during a run, the command only ends it, so AIOPT works as a start and stop toggle.
        // AIUPD does the same and differs in the argument it starts with.
        if (!wasRunning) graph.StartOptimize(0);
        break;
    case kCmdGraphUpdate:
        if (!wasRunning) graph.StartOptimize(1);
        break;
    case kCmdGraphDelete: graph.Clear(); break;
    // Nothing remains to be done: a running optimisation was ended above. The case exists so that
    // the command returns 1 instead of falling to the default.
    case kCmdGraphStop: break;
    default: return 0;
    }
    return 1;
}

// Returns the address of the setting inside the renderer, so that the caller can flip it in place
// and read it back for the message. Null tells the caller that the command belongs to another
// group. The address is good only as long as the renderer lives, so it must not be kept.
int* CLevel::RendererFlag(GRend& rend, int id)
{
    GRendSettings& settings = rend.EditSettings();
    switch (id) {
    case kCmdNoObjectLight: return &settings.objectsLighted;
    case kCmdNoMicro: return &settings.micro;
    case kCmdNoEnv: return &settings.env;
    case kCmdDither: return &settings.dither;
    case kCmdAnisotropy: return &rend.anisotropicFiltering;
    case kCmdTextureMin: return &settings.minMode;
    case kCmdTextureMag: return &settings.magMode;
    default: return nullptr;
    }
}

// Runs one light job on the world's calculator. While it works, the calculator reaches the race
// through the hooks set in InstallDeveloperHooks, which show its log, redraw the screen and put
// the race clock right at the end.
int CLevel::RunLightJob(int id)
{
    GLightCalc* calc = m_worldServices ? m_worldServices->World().context.lightCalc : nullptr;
    if (!calc) {
        // RunTypedCommand has already found the row for this id, so the lookup is used without a
        // null test; another caller would have to pass an id from the table.
        LogWarning("Typed command %s: the race has no light calculation", RowOf(id)->keyword);
        return 0;
    }
    switch (id) {
    // The first argument asks for all lights instead of an update, the second for shadows: CLSH
    // passes (0, 1) and CLALL passes (1, 0).
    case kCmdCalcLight: calc->Calc(0, 0); break;
    case kCmdCalcLightAll: calc->Calc(1, 0); break;
    case kCmdCalcLightShadows: calc->Calc(0, 1); break;
    case kCmdCalcLightShadowsAll: calc->Calc(1, 1); break;
    // Stands for kCmdPackLights, the only other id that RunTypedCommand passes on to this method.
    default: calc->Pack(); break;
    }
    return 1;
}

// The line waits in debugLines until DrawDebugText draws and then empties the list, so a line
// meant for this frame has to be added before that call.
int CLevel::DebugPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int count = debugLines.PrintV(format, args);
    va_end(args);
    return count;
}

// Adds the frame rate figures over the stored rates, at most the last 100. The average is the
// plain mean of the rates, so rates of 20 and 60 give 40, whatever time each frame took.
void CLevel::AddFrameLines()
{
    // Until a first rate has been stored there is nothing to divide by, and the line is left out.
    if (frameRateCount > 0) {
        float sum = 0.0f, low = frameRates[0], high = frameRates[0];
        for (int i = 0; i < frameRateCount; ++i) {
            sum += frameRates[i];
            low = std::min(low, frameRates[i]);
            high = std::max(high, frameRates[i]);
        }
        // frameRateIndex is the slot written next, so the newest rate lies one before it. Adding
        // kFrameRates - 1 before the remainder avoids a negative index: 0 leads to slot 99, and 5
        // to slot 4.
        const float last = frameRates[(frameRateIndex + kFrameRates - 1) % kFrameRates];
        DebugPrint("FPS: %.2f AV_FPS %.2f Min %.2f Max %.2f", last, sum / static_cast<float>(frameRateCount), low, high);
    }
    if (useAI) DebugPrint("USE AI");
}

void CLevel::AddDrivingStateLine()
{
    if (!m_race || m_race->Bodies().Cars().empty()) return;
    const CCar& first = *static_cast<const CCar*>(m_race->Bodies().Cars().front());
    // Keeps the index within the seven names, so an unexpected state shows the nearest one instead
    // of reading past the table: 9 is shown as state 6, and -2 as state 0.
    const int state = std::clamp<int>(first.aiState, 0, static_cast<int>(std::size(kDrivingStates)) - 1);
    DebugPrint("%s", kDrivingStates[state]);
}

// Chooses one page by priority: editor, help, statistics, and only then the messages with the log
// or the info page beneath them. y moves down with each line drawn, so the parts stack without
// gaps whichever of them are present.
void CLevel::DrawDebugText(int x, int y)
{
    // These lines join the frame's other debug lines and so become visible only when the info page
    // is drawn at the end.
    if (m_race && m_race->Bodies().aiGraph.IsOptimizing()) {
        const CAIGraph& graph = m_race->Bodies().aiGraph;
        GVector source, target;
        graph.GetCurrentNodePos(source);
        graph.GetTargetNodePos(target);
        DebugPrint("Source %f %f %f", source.x, source.y, source.z);
        DebugPrint("Target %f %f %f", target.x, target.y, target.z);
    }
    GMessageList& messages = app->messageList;
    // Done ahead of the early returns, so messages run out even while another page hides them.
    messages.RemoveExpired();
    GraphicServer& gs = app->graphics;
    // Whatever is drawn, the lines of this frame are not shown again in the next.
    struct EndOfFrame {
        CDebugLog& lines;
        // As a destructor this also covers the early returns below. Without it the list would fill
        // up to its 15 lines while the info page is closed, and DebugPrint would then turn away
        // the newer ones.
        ~EndOfFrame() { lines.Clear(); }
    } endOfFrame{debugLines};
    if (!gs.SelectFont(kDebugFont)) return;   // the race's fonts are not loaded
    if (DrawEditorPage(x, y)) return;
    if (app->switches[kSwitchHelp] != 0.0f) {
        DrawHelp(x, y);
        return;
    }
    if (statsPage != 0) {
        DrawStatistics(x, y);
        return;
    }
    // y is advanced in the loop header and kept afterwards: three messages push whatever follows
    // down by 48 pixels.
    for (int i = 0; i < messages.Count(); ++i, y += kLineStep) gs.DrawTextXY(messages.GetText(i), x, y);
    if (debugLogShown) {
        // While a light calculation runs its log takes the info page's place.
        for (int i = 0; i < debugLog.Count(); ++i, y += kLineStep) gs.DrawTextXY(debugLog.Line(i), x, y);
        return;
    }
    if (!infoPage) return;
    char line[CDebugLog::kLineLength + 1];
    if (m_race) {
        if (CControl* current = m_race->Bodies().GetCurrentCamera()) {
            std::snprintf(line, sizeof line, "Camera View Mode: %s", static_cast<CCamera*>(current)->GetModeName());
            gs.DrawTextXY(line, x, y);
            y += kLineStep;
        }
    }
    std::snprintf(line, sizeof line, "Sim Count: %u", currentTick);
    gs.DrawTextXY(line, x, y);
    y += kLineStep;
    if (GRend* rend = app->activeRend) {
        // A reference, not a copy, so that the assignment below clears the renderer's own
        // counters. The text has to be formatted before that, and the next figures shown count
        // from this point on.
        GRendStatistics& counters = rend->statistics;
        std::snprintf(line, sizeof line, "Pathes: %d SubPatches %d: Faces: %d ", counters.patches, counters.subPatches,
                      counters.faces);
        counters = GRendStatistics{};
        gs.DrawTextXY(line, x, y);
        y += kLineStep;
    }
    for (int i = 0; i < debugLines.Count(); ++i, y += kLineStep) gs.DrawTextXY(debugLines.Line(i), x, y);
}

// Draws one line per profiler section. The first figures are averages over the profiler's window,
// taken as the difference between two snapshots in its history; the columns at 450 and 500 are
// plain differences against the last counts and ticks.
void CLevel::DrawStatistics(int x, int y)
{
    GraphicServer& gs = app->graphics;
    const GProfilerData& p = gProfiler;
    char line[CDebugLog::kLineLength + 1];
    std::snprintf(line, sizeof line, "Statistick (%.3f):", p.windowLength);
    gs.DrawTextXY(line, x, y);
    y += kLineStep;
    gs.DrawTextXY("Name", x, y);
    gs.DrawTextXY("AvCount", x + 300, y);
    gs.DrawTextXY("AvTicks", x + 350, y);
    gs.DrawTextXY("Ticks/count", x + 400, y);
    // Selectors 1 to 4 become pages 0 to 3. Selector 5 becomes page 4, which has no sections and
    // is stopped by the next test.
    const int page = statsPage - 1;
    if (page < 0 || page >= kStatisticsPages) return;   // the last selector shows the headings only
    const double perSecond = p.windowReciprocal;
    for (int s = kPageFirst[page]; s < kPageFirst[page + 1]; ++s) {
        y += kLineStep;
        // Difference between the newest and oldest snapshot, scaled by windowReciprocal: 120 calls
        // with a reciprocal of 0.5 give 60.
        const double calls = static_cast<double>(p.historyCounts[p.writeIndex][s] - p.historyCounts[p.readIndex][s]) * perSecond;
        const double ticks = static_cast<double>(p.historyTicks[p.writeIndex][s] - p.historyTicks[p.readIndex][s]) * perSecond;
        gs.DrawTextXY(ProfilerSectionName(s), x, y);
        std::snprintf(line, sizeof line, "%.2f", calls);
        gs.DrawTextXY(line, x + 300, y);
        // Shown in millions of ticks, while the cost per call is in thousands. With 3,000,000
        // ticks and 60 calls the columns read 3.00 and 50.00.
        std::snprintf(line, sizeof line, "%.2f", ticks * 1e-6);
        gs.DrawTextXY(line, x + 350, y);
        // A section not called in the window has no cost per call.
        std::snprintf(line, sizeof line, "%.2f", calls > 0.0 ? ticks * 0.001 / calls : 0.0);
        gs.DrawTextXY(line, x + 400, y);
        // These two columns are not scaled by the window: they give the calls, and the thousands
        // of ticks, counted since lastCounts and lastTicks were taken.
        std::snprintf(line, sizeof line, "%d", static_cast<int>(p.counts[s] - p.lastCounts[s]));
        gs.DrawTextXY(line, x + 450, y);
        std::snprintf(line, sizeof line, "%.2f", static_cast<double>(p.ticks[s] - p.lastTicks[s]) * 0.001);
        gs.DrawTextXY(line, x + 500, y);
    }
}

// Gives the y of the first help row. A list that fits stays at 26; a taller one swings on a cosine
// between that and a position where its end is on the screen. One swing there and back takes about
// 25.1 units of the frame clock.
int CLevel::HelpListTop(float frameClock, int screenHeight)
{
    // The table's stored row count is one more than its rows.
    const int overflow = std::max((kHelpRowCount + 1) * kLineStep + kHelpRowCount + 1 - screenHeight, 0);
    // The 65 rows count as 1122 pixels, so a screen 600 high has an overflow of 522. At clock 0
    // the cosine is 1, the slide is 10 - 522 = -512 and the list starts at -496; when the cosine
    // is -1 the slide is 10 and the list starts at 26.
    const double slide = 10.0 - (std::cos(static_cast<double>(frameClock) * 0.25) + 1.0) * overflow * 0.5;
    return kLineStep + static_cast<int>(slide);
}

void CLevel::DrawHelp(int x, int y)
{
    (void)y;   // the list places itself by the screen's height
    GraphicServer& gs = app->graphics;
    // Without race services the clock stands at 0, and a tall list then rests at the end of its
    // slide.
    const float t = m_race ? m_race->Bodies().FrameClock() : 0.0f;
    int b = HelpListTop(t, app->ScreenRect().y1);
    // The title is placed relative to the first row, so it slides off the screen together with the
    // list.
    gs.DrawTextXY("Help", x, b - kLineStep);
    for (const auto& row : kHelpRows) {
        gs.DrawTextXY(row.key, x, b);
        gs.DrawTextXY(row.description, x + 150, b);
        b += kLineStep;
    }
}

// Reports in two ways: the wheel line joins the overlay and is seen only with the info page, while
// the drive train is drawn straight away at fixed places. With a single truck both describe the
// same one.
void CLevel::DrawCarInfo()
{
    if (!m_race || m_race->Bodies().Cars().empty()) return;
    const std::vector<CControl*>& cars = m_race->Bodies().Cars();
    const CCar& first = *static_cast<const CCar*>(cars.front());
    DebugPrint("Car wheels %.3f %.3f %.3f %.3f", first.wheels[0].displacement, first.wheels[1].displacement,
               first.wheels[2].displacement, first.wheels[3].displacement);
    // The world steps its trucks in list order: the last one is the most recently simulated.
    const CCar& car = *static_cast<const CCar*>(cars.back());
    GraphicServer& gs = app->graphics;
    gs.PrintTextFont(10, 10, kCarInfoFont, kYellow, "clutch %f", car.clutch);
    gs.PrintTextFont(10, 25, kCarInfoFont, kYellow, "gear %d", car.gear);
    gs.PrintTextFont(10, 40, kCarInfoFont, kYellow, "rpm %f", car.engineSpeed);
    gs.PrintTextFont(10, 55, kCarInfoFont, kYellow, "torque %f", car.engineTorque);
    gs.PrintTextFont(10, 70, kCarInfoFont, kYellow, "rotSpeed %f", car.driveWheelSpeed);
    gs.PrintTextFont(10, 85, kCarInfoFont, kYellow, "wheelSpeed %.1f %.1f %.1f %.1f", Length(car.wheels[0].slipVelocity),
                     Length(car.wheels[1].slipVelocity), Length(car.wheels[2].slipVelocity),
                     Length(car.wheels[3].slipVelocity));
    gs.PrintTextFont(10, 100, kCarInfoFont, kYellow, "brakes %f %f %f", car.frontBrake, car.backBrake, car.handBrake);
}

// Connects the typed commands, the world's debug lines and the light calculation to this race. The
// callbacks hold a pointer to the race, so RemoveDeveloperHooks has to run before the race goes,
// and while the hooked calculation still exists.
void CLevel::InstallDeveloperHooks()
{
    // Set before the test for world services, so keywords are recognised even when there is no
    // world to hook into.
    app->typedCommands.SetTable(kTypedCommandCount, kTypedCommands);
    if (!m_worldServices) return;
    GWorldContext& context = m_worldServices->World().context;
    // What the world reports of its drawing joins the overlay's lines of the frame.
    context.debugLine = [this](const char* line) { DebugPrint("%s", line); };
    GLightCalc* calc = context.lightCalc;
    if (!calc) return;
    // Remembered so that the removal clears the hooks of this very object and need not ask the
    // world for its calculation again.
    m_hookedCalc = calc;
    // Switching the log on empties what an earlier calculation left. Switching it off keeps the
    // lines, but DrawDebugText no longer shows them.
    calc->hooks.showLog = [this](int on) {
        debugLogShown = on;
        if (on) debugLog.Clear();
    };
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it stands.
    calc->hooks.log = [this](const char* line) { debugLog.Add("%s", line); };
    calc->hooks.redraw = [this] {
        // A quit asked for meanwhile must not be lost: the race ends once the calculation has.
        uint64_t paused = 0;
        if (!app->PumpMessages(&paused)) app->appState.Set(kAppStateQuit);
        // Only draws and takes no simulation steps, so the picture and the log stay current while
        // the trucks stand still.
        Draw();
    };
    // The time the calculation took is not simulated: the race goes on from now.
    calc->hooks.finished = [this](uint64_t nowMs) {
        const int64_t tick = ResyncTick(nowMs, raceStartMs, CRigidBodyWorld::kTicksPerSecond);
        // Limited before the conversion, because a tick beyond 32 bits would wrap round:
        // 4294967296 would become 0.
        currentTick = static_cast<uint32_t>(std::min<int64_t>(tick, UINT32_MAX));
    };
}

// Undoes InstallDeveloperHooks. It may be called again or without an earlier install, since the
// pointer is tested and then cleared.
void CLevel::RemoveDeveloperHooks()
{
    // Assigning an empty value drops all the hooks at once, so one added later in
    // InstallDeveloperHooks is taken off here as well.
    if (m_hookedCalc) m_hookedCalc->hooks = {};
    m_hookedCalc = nullptr;
    if (m_worldServices) m_worldServices->World().context.debugLine = nullptr;
    app->typedCommands.SetTable(0, nullptr);
}

// Wraps OpenEditor to give the result of a command that was carried out, which RunTypedCommand
// returns directly.
int CLevel::OpenEditorCategory(int category)
{
    OpenEditor(category);
    return 1;
}

// True tells DrawDebugText that the editor has taken the overlay for this frame, so help,
// statistics and messages are not drawn over it.
bool CLevel::DrawEditorPage(int x, int y)
{
    if (!EditorOpen()) return false;
    DrawEditor(x, y);
    return true;
}
