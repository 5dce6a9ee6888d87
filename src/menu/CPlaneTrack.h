#pragma once
#include <memory>
#include <string>

#include "menu/CPlaneNavBar.h"

class CDriverDatabase;
class CLevelEntry;
class CLevelList;
class GColorRect;
class GKeyframeImage;
class GLabel;
class GPicture;
class GSelector;
class GTextBox;
class GTextRow;
class GTimeDisplay;

// ---- what the track and ready-to-go screens share ----

// The driver database of the application, null without one.
CDriverDatabase* SetupDrivers(GApp* app);
// In a network session: the track set-up is published once, half a second after the last of a
// run of changes.
void RearmTrackPublish(GApp* app);
// Whether a level serves the game mode: arenas serve only Rudud Adoz Evov, tracks the others.
bool LevelSuitsMode(const CLevelEntry& level, int gameMode);
// The catalogue index of the level whose key equals `key` without regard to case, or -1.
int FindLevelNoCase(const CLevelList& levels, const std::string& key);
// The variant of the stored variant key, or the first one (whose key is then stored); -1 when the
// level has none.
int FixVariant(const CLevelEntry& level, CDriverDatabase& db);
// The race options may be changed in Free Run, when the game parameter allows it, or by the
// driver on top of this level's table for the game mode; otherwise false, with an error box
// under `plane` when asked.
int CanChangeRaceOptions(GApp* app, CPlane* plane, int showMessage);

// The option rows of a race set-up: laps and direction in a Circuit Race, wrecks in Dizoz Erevi,
// and the weather, hidden for a level of fewer than two variants. Rows are stacked from the top
// in steps of 22 pixels, each present only in its game mode. The labels start at labelX; the
// selectors start at selectorX (kAlignLeft) or end there (kAlignRight).
class CRaceOptionRows {
public:
    CRaceOptionRows(CPlane* plane, int labelX, int selectorX, int top, int gameMode, int selectorAlign);
    // Rows not present in the game mode stay null.
    GSelector* laps = nullptr;
    GSelector* direction = nullptr;
    GSelector* wrecks = nullptr;
    GSelector* weather = nullptr;
    GLabel* weatherLabel = nullptr;
    int nextY;   // where a row below the options goes

    // The selectors show the stored choices (clamped to their texts).
    void Follow(const CDriverDatabase& db);
    // The level's variant names with `variant` chosen; the weather row shows from two variants.
    void SetWeather(const CLevelEntry* level, int variant);
    // 3330, 3331, 3333: stores the selector's choice when the options may change, else sets the
    // selector back. 1 when stored.
    int OnOption(GApp* app, CPlane* plane, int messageId);
};

// The track step of a race set-up: the level and its weather from the catalogue, the level's
// picture and description, its champion and the player's rank, and the race options. A level of
// the wrong kind for the game mode can be looked at but not confirmed.
class CPlaneTrack : public CPlaneNavBar {
public:
    explicit CPlaneTrack(GApp* app);
    ~CPlaneTrack() override;

    int OnMessage(const GMessage& message) override;
    // Moves to the previous (-1) or next (+1) level with weathers, or refreshes (0).
    void FillChampions(int step);
    void ChangeWeather();
    int CanChangeOptions(int showMessage);

    int CurrentLevel() const { return m_level; }
    GTextRow* StepRow() const { return m_stepRow; }
    GLabel* TrackName() const { return m_name; }
    GTextBox* Description() const { return m_description; }
    GLabel* ChampionName() const { return m_championName; }
    GTimeDisplay* ChampionTime() const { return m_championTime; }
    GLabel* PlayerRank() const { return m_playerRank; }
    GTimeDisplay* PlayerTime() const { return m_playerTime; }
    GSelector* TrackSelector() const { return m_trackSelector; }
    GPicture* Preview() const { return m_preview; }
    GColorRect* PreviewFrame() const { return m_previewFrame; }
    GKeyframeImage* Notice() const { return m_notice; }
    const CRaceOptionRows& Options() const { return *m_options; }
    // The preview set the screen holds loaded, 0 when none.
    int PreviewSet() const { return m_previewSet; }

private:
    CDriverDatabase* Drivers() const { return SetupDrivers(app); }
    const CLevelList* Levels() const;
    void ChooseLevel();
    void ShowPreview(int pixId);
    void ShowNotice(bool suits);
    void FillResults();
    void ShowError(const char* screen, const char* english, int okMessage);
    // The track selector's position of the current level.
    void FollowTrackSelector();

    int m_level = -1;
    int m_previewSet = 0;
    GTextRow* m_stepRow = nullptr;
    GLabel* m_name = nullptr;
    GTextBox* m_description = nullptr;
    GLabel* m_championName = nullptr;
    GTimeDisplay* m_championTime = nullptr;
    GLabel* m_playerRank = nullptr;
    GTimeDisplay* m_playerTime = nullptr;
    GSelector* m_trackSelector = nullptr;
    GPicture* m_preview = nullptr;
    GColorRect* m_previewFrame = nullptr;
    GKeyframeImage* m_notice = nullptr;
    std::unique_ptr<CRaceOptionRows> m_options;
};
