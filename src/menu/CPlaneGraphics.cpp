/*
 * Provides the frame shared by the options tabs and, on top of it, the graphics tab. AddRow stacks
 * labelled selectors and records their message ids; when a selector reports a change, OnMessage
 * finds its row through RowOf and stores the new index in the configuration, or in the driver
 * database for the view distance. Most changes are only stored at that point. The destructor makes
 * the renderer settings be read again, reloads the level description if a race is running, and
 * saves the configuration.
 */
#include "menu/CPlaneGraphics.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GNumText.h"
#include "gfx2d/GApp.h"
#include "gfx2d/CPlaneMessageBox.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CMenuText.h"
#include "race/CDriverDatabase.h"
#include "race/CLevelDesc.h"
#include "race/CRaceServices.h"
#include "render/GRend.h"
#include "world/GWorld.h"
#include "world/GWorldServices.h"

namespace {

constexpr int kLabelLeft = 28;
constexpr int kLabelTop = 42;
constexpr int kLabelRight = 276;
constexpr int kRowPitch = 22;
constexpr int kSelectorLeft = 302;

struct Resolution {
    int width, height;
};
// The index is shared with the texts of the Resolution row and stored as display/res, so a new
// size must be added at the same place in both lists.
constexpr Resolution kResolutions[] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
constexpr int kResolutionCount = static_cast<int>(sizeof kResolutions / sizeof kResolutions[0]);

std::vector<std::string> Texts(std::initializer_list<const char*> english)
{
    std::vector<std::string> out;
    for (const char* e : english) out.push_back(MenuText("graphics plane", e));
    return out;
}

// The switches of the effects rows: message, label, section of the "active"-style key, key.
struct SwitchRow {
    int message;
    const char* label;
    const char* section;
    const char* key;
};
// The constructor makes a row from each entry and OnMessage searches the same table, so a new
// switch needs only a line here.
constexpr SwitchRow kSwitches[] = {
    {kMsgShadows, "Shadows", "shadow", "active"},
    {kMsgEnvironmentMapping, "Environment Mapping", "text", "env"},
    {kMsgParticles, "Sand and Dust Effects", "particles", "active"},
    {kMsgTreadmarks, "Treadmark Effects", "tracks", "active"},
    {kMsgWeatherEffects, "Weather Effects", "meteo", "active"},
};

CRaceServices* Race(GApp* app)
{
    return dynamic_cast<CRaceServices*>(app);
}

// The mode the game runs its races in: display/width x display/height (what the last start wrote
// back) when the table has it, else the stored choice display/res.
int ResolutionIndex()
{
    GConfig& config = gc->config;
    const int width = config.GetInt("display", "width", 800);
    const int height = config.GetInt("display", "height", 600);
    for (int i = 0; i < kResolutionCount; ++i)
        if (kResolutions[i].width == width && kResolutions[i].height == height) return i;
    // A size outside the table, such as 1920 x 1080, ends here, and a stored choice out of range
    // is pulled back to 0..4.
    return std::clamp(config.GetInt("display", "res", 0), 0, kResolutionCount - 1);
}

// The texture sharpness index of the configured bias: 2 - bias, the bias truncated after it is
// clamped into the range the five values cover.
int SharpnessIndex()
{
    const float bias = std::clamp(CPlaneOptionsTab::ConfigReal("text", "LODBias", 0.0f), -2.0f, 2.0f);
    // A bias of -1.5 is truncated to -1 and gives index 3, "Sharp"; 0.5 becomes 0 and gives 2,
    // "Normal".
    return std::clamp(2 - static_cast<int>(bias), 0, 4);
}

} // namespace

// ---- the options panel ----

CPlaneOptionsTab::CPlaneOptionsTab(GApp* application, int panelKind, int tab) : CPlaneNavBar(application, panelKind)
{
    m_tabs = new GTextRow(app, 300, -1, kAlignTop);
    m_tabs->SetCount(3);
    m_tabs->SetItem(0, MenuText("options plane", "Graphics").c_str(), kMsgGraphicsTab);
    m_tabs->SetItem(1, MenuText("options plane", "Sound").c_str(), kMsgSoundTab);
    m_tabs->SetItem(2, MenuText("options plane", "Controls").c_str(), kMsgControlsTab);
    m_tabs->Select(tab);
    m_tabs->Layout();
    AddWidget(m_tabs, 0);
    BackButton()->Show();
}

CPlaneOptionsTab::~CPlaneOptionsTab() = default;

GSelector* CPlaneOptionsTab::AddRow(const char* label, int message, int rightMessage,
                                    const std::vector<std::string>& values, int index)
{
    // The new row is not counted yet, so the first one sits at 42 and the fourth at 42 + 22 * 3 =
    // 108.
    const int y = kLabelTop + kRowPitch * RowCount();
    auto* text = new GLabel(app, {kLabelLeft, y, kLabelRight, y + kRowPitch}, MenuText("graphics plane", label).c_str(),
                            kAlignLeft | kAlignTop);
    text->SetFont(kMenuFontLarge, -1);
    AddWidget(text, 0);
    auto* selector = new GSelector(app, rightMessage ? 1 : 0, rightMessage ? 0 : 1, kAlignLeft | kAlignTop, message,
                                   rightMessage);
    std::vector<const char*> items;
    for (const std::string& v : values) items.push_back(v.c_str());
    selector->SetItems(kSelectorLeft, y, static_cast<int>(items.size()), items.data());
    selector->SetIndex(index);
    AddWidget(selector, 0);
    // Added last, because RowCount() places the next row. Both ids are kept so that RowOf finds
    // the row from either.
    m_rows.push_back({text, selector, message, rightMessage});
    return selector;
}

int CPlaneOptionsTab::RowOf(int messageId) const
{
    for (int i = 0; i < RowCount(); ++i)
        if (m_rows[static_cast<size_t>(i)].message == messageId || m_rows[static_cast<size_t>(i)].rightMessage == messageId)
            return i;
    return -1;
}

float CPlaneOptionsTab::ConfigReal(const char* section, const char* key, float def)
{
    const float v = gc->config.GetFloat(section, key, def);
    // A NaN would pass through std::clamp unchanged, and converting it to int is undefined, so the
    // default takes its place.
    return std::isnan(v) ? def : v;
}

void CPlaneOptionsTab::SaveSettings()
{
    gc->config.Save();
}

bool CPlaneOptionsTab::DuringRace() const
{
    return app->liveLevel != nullptr;
}

void CPlaneOptionsTab::Leave()
{
    app->queue.Post(DuringRace() ? kMsgInGameMenu : kMsgSinglePlayerEvent);
}

// ---- graphics ----


CPlaneGraphics::CPlaneGraphics(GApp* application) : CPlaneOptionsTab(application, kPanelKind, 0)
{
    GConfig& config = gc->config;
    // These rows are missing during a race, which shifts the others up; rows are therefore looked
    // up by message and not by a fixed position.
    if (!DuringRace()) {
        AddRow("Driver", kMsgDisplayDriver, 0, Texts({"OpenGL", "DirectX"}),
               std::clamp(config.GetInt("display", "type", 0), 0, 1));
        AddRow("Resolution", kMsgResolutionLeft, kMsgResolutionRight,
               Texts({"640 x 480", "800 x 600", "1024 x 768", "1280 x 1024", "1600 x 1200"}), ResolutionIndex());
        // A stored depth other than 16 is shown as 32-bit.
        AddRow("Colordepth", kMsgColorDepth, 0, Texts({"32-bit", "16-bit"}),
               config.GetInt("display", "BPP", 16) == 16 ? 1 : 0);
    }
    CRaceServices* race = Race(app);
    // Without race services the row stands on "Normal" and OnMessage ignores changes to it.
    AddRow("View distance", kMsgViewDistanceLeft, kMsgViewDistanceRight, Texts({"Low", "Normal", "High"}),
           race ? std::clamp(race->Drivers().quality, 0, 2) : 1);
    for (const SwitchRow& s : kSwitches)
        AddRow(s.label, s.message, 0, Texts({"Disabled", "Enabled"}), std::clamp(config.GetInt(s.section, s.key, 1), 0, 1));
    // The row exists only when there is an active renderer that supports the bias.
    if (app->activeRend && app->activeRend->Settings().lodBiasSupported)
        AddRow("Texture Sharpness", kMsgSharpnessLeft, kMsgSharpnessRight,
               Texts({"Very Blurred", "Blurred", "Normal", "Sharp", "Very Sharp"}), SharpnessIndex());
}

CPlaneGraphics::~CPlaneGraphics()
{
    CRaceServices* race = Race(app);
    if (DuringRace() && race) {
        GRend* rend = app->activeRend;
        // Taken before the settings are read again, so that the world is refreshed only if the
        // environment mapping really changed.
        const int envBefore = rend ? rend->Settings().env : 0;
        race->ReadRenderSettings();
        auto* world = dynamic_cast<GWorldServices*>(app);
        if (world && rend && rend->Settings().env != envBefore) world->World().RefreshRenderSettings();
        // The setting is a percentage: 75 becomes a factor of 0.75. It is separate from the view
        // distance, which is the 0..2 quality passed to Load below.
        race->SetQualityFactor(static_cast<float>(gc->config.GetInt("rend", "quality", 100)) * 0.01f);
        CLevelDesc& desc = race->Level();
        desc.ReleaseSkyObject();
        if (world) {
            // Load takes the keys it is given, so they are copied out of the description first.
            const std::string level = desc.levelKey, variant = desc.variantKey;
            desc.Load(level.c_str(), variant.c_str(), race->Drivers().quality, gc->config, world->Textures(),
                      &world->World());
        }
    } else if (race) {
        // With no race running there is no level to reload, so reading the settings again is
        // enough.
        race->ReadRenderSettings();
    }
    SaveSettings();
}

int CPlaneGraphics::OnMessage(const GMessage& message)
{
    GConfig& config = gc->config;
    const int row = RowOf(message.id);
    // Messages that belong to no row, such as Back, get index 0, which their cases do not use.
    const int index = row >= 0 ? RowSelector(row)->GetIndex() : 0;
    switch (message.id) {
    case kMsgDisplayDriver: {
        config.SetInt("display", "type", std::clamp(index, 0, 1));
        const std::string title = MenuText("message box", "Warning");
        const std::string text = MenuText(
            "graphics plane", "The driver will be changed when the level will be started or when all the game will be restarted.");
        ShowMessageBox(app, this, 1, kBoxButtonsOk, title.c_str(), "%s", text.c_str());
        return 1;
    }
    case kMsgResolutionLeft:
    case kMsgResolutionRight: {
        const int res = std::clamp(index, 0, kResolutionCount - 1);
        config.SetInt("display", "res", res);
        // Width and height must change along with the index: ResolutionIndex looks at them first
        // and would otherwise go on showing the old size.
        config.SetInt("display", "width", kResolutions[res].width);
        config.SetInt("display", "height", kResolutions[res].height);
        return 1;
    }
    case kMsgColorDepth:
        config.SetInt("display", "BPP", index == 1 ? 16 : 32);
        return 1;
    case kMsgViewDistanceLeft:
    case kMsgViewDistanceRight:
        if (CRaceServices* race = Race(app)) {
            race->Drivers().quality = std::clamp(index, 0, 2);
            // A running level takes the new distance at once; outside a race the value is just
            // stored.
            if (DuringRace()) race->Level().ReadConfig(config);
        }
        return 1;
    case kMsgSharpnessLeft:
    case kMsgSharpnessRight:
        // The reverse of SharpnessIndex: "Very Blurred", index 0, is stored as 2 and "Very Sharp",
        // index 4, as -2.
        config.SetInt("text", "LODBias", 2 - std::clamp(index, 0, 4));
        return 1;
    case kMsgMenuBack:
    case kMsgNavBack:
        Leave();
        return 1;
    default:
        // The switches have no case labels of their own, so they are tried here before the message
        // goes on to the navigation bar.
        for (const SwitchRow& s : kSwitches)
            if (s.message == message.id) {
                config.SetInt(s.section, s.key, std::clamp(index, 0, 1));
                return 1;
            }
        return CPlaneNavBar::OnMessage(message);
    }
}
