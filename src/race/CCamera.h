#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "core/GMath.h"
#include "core/GParamDesc.h"
#include "gfx2d/GKeyframeImage.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "race/GRadar.h"
#include "world/CControl.h"
#include "world/GView.h"

class CCar;
class CCarEntry;
class CRaceServices;
class GApp;
class GConfigBase;
class GameParams;

// ---------------------------------------------------------------------------------------------
// Camera parameters: 27 rows per set, two sets (front, back) per mode, six modes. One array for
// the whole program, shared by every camera and edited by the parameter editor.

enum CameraParamIndex : int {
    CAM_RIGID = 0,   // nonzero: the set rides rigidly on the car
    CAM_PDX,         // elevation (degrees): hard lower limit
    CAM_PD,          //   soft lower limit
    CAM_PU,          //   soft upper limit
    CAM_PUX,         //   hard upper limit
    CAM_PUDI0,       //   proportional pull back into [PD, PU]
    CAM_PUDI1,       //   constant pull back
    CAM_P,           // pan behind the car (degrees, both sides): soft limit
    CAM_PX,          //   outer edge of the soft zone
    CAM_PI0,         //   proportional pull back within P
    CAM_PI1,         //   constant pull back
    CAM_DMINX,       // distance (metres): hard minimum
    CAM_DMIN,        //   soft minimum
    CAM_DMAX,        //   soft maximum
    CAM_DMAXX,       //   hard maximum
    CAM_DI0,         //   proportional pull back into [DMIN, DMAX]
    CAM_DI1,         //   constant pull back
    CAM_DIR,         // look-ahead distance along the car's axis
    CAM_DIRT,        // height of the look-at point above the car
    CAM_DS,          // kept and edited; the step does not read it
    CAM_DAS,         // angular speed at which the look-ahead vanishes
    CAM_DASI,        // rate at which the look-ahead factor follows
    CAM_CI,          // how fast the look direction turns
    CAM_ZOOM,        // field of view (degrees)
    CAM_TILT,        // roll into turns
    CAM_I,           // inertia of the final orientation and position
    CAM_CS,          // 0 world-space solution .. 1 car-space solution
    kCameraParamCount
};

constexpr int kCameraModes = 6;
constexpr int kCameraSets = 2;

extern const GParamDesc kCameraParamTable[kCameraParamCount];
// [mode 0..5][set 0 front, 1 back][row].
extern float CameraParams[kCameraModes][kCameraSets][kCameraParamCount];

// The configuration subsection of a mode's set: "normal", "top-down", "camera 0".."camera 3",
// with "back" appended for the back set ("camera 2back"). Bounded into out.
void CameraSubsection(int mode, int set, char* out, size_t size);
// Both sets of the mode: every row's default, then "cam"/subsection/KEY (a missing key written
// back), clamped to the row's range.
void LoadCameraMode(GConfigBase& config, int mode);
// Modes 0 to 5: at start-up and when a level loads.
void LoadAllCameraModes(GConfigBase& config);
// Every row of both sets of the mode to "cam"/subsection/KEY.
void SaveCameraMode(GConfigBase& config, int mode);

// b - a taken the short way round, t of the way from a; the result within [-pi, pi].
float LerpAngle(float t, float a, float b);

// The HUD's colours: red, green, blue and alpha from 0 to 1.
struct CHudColor {
    float red = 1.0f, green = 1.0f, blue = 1.0f, alpha = 1.0f;
};
// A packed 0xRRGGBB as a colour, each byte / 255, alpha 1.
CHudColor ColorFromRGB(uint32_t packed);

// ---------------------------------------------------------------------------------------------
// The camera of one human player in a race: a control the simulation world steps with the cars.
// It drives one scene view, follows one car with a soft inertial chase (or rides rigidly on it)
// and carries that player's head-up display. Modes: 0 the developer's free camera, 1 straight
// above the car, 2..5 the player cameras 0..3. Both parameter sets are stepped every tick; the
// back flag chooses which pose the view shows.
class CCamera : public CCameraBase, public GViewOwner {
public:
    enum Mode { kModeFree = 0, kModeTopDown = 1, kModePlayer0 = 2, kModePlayer3 = 5 };
    // SwitchMode operations.
    enum Switch { kFirstPlayer = 0, kLastPlayer = 1, kNext = 2, kPrevious = 3, kFree = 4, kTopDown = 5 };
    static constexpr int kRecordType = 196;        // the free camera's record in the record stream
    static constexpr int kRecordPayload = 108;
    static constexpr int kOwnStateSize = 132;      // after the base's flags word
    static constexpr int kHudItems = 19;

    // How the player's view shares the screen, which gives the HUD its area: 800 x 600 on the
    // whole screen, 400 x 600 beside another view, 800 x 300 above or below one.
    enum class HudArea { kFullScreen, kSideBySide, kStacked };

    // Built for the application whose race services (world, record stream, parameters, drivers)
    // it reaches; the HUD items are built here too, all hidden, laid out for the view's share of
    // the screen as the race lays the views (not as the set-up's play type says: a fast start
    // after a split set-up races one player on the whole screen).
    explicit CCamera(GApp* application, HudArea area = HudArea::kFullScreen);
    // Writes the mode to "cam"/"mode", lets go of car and view; the HUD items go with it.
    ~CCamera() override;

    // ---- the control's operations ----
    int GetType() const override { return kCamera; }
    // One tick: the top-down or follow/rigid step of both sets.
    void Simulate(int tick, int first, int last, int unused) override;
    // The shown set's pose (shake-displaced with SHAKE_CAMERA) and ZOOM to the view.
    void UpdateVisual() override;
    // 1 with both a view and a car.
    int IsValid() const override { return view && car ? 1 : 0; }
    // The shown set's pose out / in (in: the view's pose too).
    void GetMatrix(Matrix34& out) const override;
    void SetMatrix(const Matrix34& m) override;
    // Base flags word, both sets' pose and lead, the target, then the HUD's keyframe images.
    int GetStateSize() const override;
    void SaveState(uint8_t** cursor) const override;
    // The same back; the shake spring comes to rest.
    void LoadState(const uint8_t** cursor) override;

    // ---- what the world asks ----
    // Keypad keys, pointer moves (modes 0, 1) and the camera record while recording.
    void ProcessFreeCamera() override;
    GView* View() const override { return view; }
    GNode* FollowedNode() const override;
    void SetListIndex(int index) override { listIndex = index; }

    // ---- the view's overlay ----
    // The target vector: the direction arrow follows it.
    GVector ArrowDirection() const override { return target; }

    // ---- the camera's own ----
    // Follows the car (null: none); the mode becomes the car's player's preferred camera + 2.
    void SetCar(CCar* followed);
    // Drives the view (null: none) in its mode 7.
    void SetView(GView* driven);
    // Operation per Switch; remembers the player camera in the driver record. 1.
    int SwitchMode(int operation);
    // The velocity change of the followed car feeds the shake spring (with a view only).
    void AddShake(const GVector& change);
    // "normal", "top-down", "camera N", with "back" for the back set: a shared static buffer.
    const char* GetModeName() const;

    // The clamps of the follow step, for the current mode and the given set.
    float ClampDistance(int set, float distance) const;
    void ClampAngles(int set, float& pan, float& elevation) const;
    // The field of view across (degrees) a view of width x height pixels is given for ZOOM:
    // ZOOM itself up to the 4:3 shape, wider for a wider view so that it shows as much height.
    static float ViewFov(float zoom, int width, int height);
    // The parameter of the current mode and the set.
    float Param(int set, int row) const { return CameraParams[mode][set][row]; }

    // ---- the HUD (defined with the HUD) ----
    // Builds the 19 items for the play type, split arrangement and game mode, all hidden; once.
    void BuildHud(HudArea area);
    // Once a frame: health, speedometer, gear, target, readouts, distance, warning light, radar,
    // race time, then every item's animation by dt seconds.
    void UpdateHud(float dt);
    // Draws the items into the view (with the shake offset when SHAKE_HUD is on) and gives the
    // 2D offset used (x, y); (0, 0) and nothing drawn without a view.
    void DrawHud(float offset[2]);
    // Items 3 to 19 fade in (show) or out over `seconds`; the messages are left alone.
    void ShowHud(int show, float seconds);
    // A centre message: style 0..2, colour 0 white or 1 red, title and optional subtitle.
    void ShowMessage(int style, int colour, const char* title, const char* subtitle, float size);
    // The keyframe images' state, in the order the camera's state keeps them.
    int HudStateSize() const;
    void SaveHudState(uint8_t** cursor) const;
    void LoadHudState(const uint8_t** cursor);
    // What the update shows, for a car's values: the needle's angle (radians, -0.75 pi at rest to
    // 0.75 pi at 180 km/h or 120 mph) for a speed in metres per second; the gear letter; the
    // radar's heading from the view's backward axis on the ground (r20, r21).
    static float NeedleAngle(float metresPerSecond, bool american);
    static const char* GearLetter(int gear, int forward);
    static float RadarHeading(float r20, float r21);
    // The vector from the car to its target in the game mode; found is false when it has none.
    static GVector HudTarget(const CCar& car, const struct GCheckpointGroups& groups, int gameMode,
                             bool wreckGlobal, const int32_t* sharedTaken, bool& found);
    // The top-level item of drawing order 1..19 (null when not present).
    GKeyframeImage* HudItem(int order) const
    {
        GKeyframeImage* const items[kHudItems] = {
            messageTitle.get(), messageSubtitle.get(), health.get(), distance.get(), positionCaption.get(),
            positionValue.get(), secondCaption.get(), secondValue.get(), thirdCaption.get(), thirdValue.get(),
            raceTime.get(), healthBar.get(), healthBarFrame.get(), gaugePanel.get(), warningLight.get(),
            speedDial.get(), speedNeedle.get(), radar.get(), gear.get()};
        return order >= 1 && order <= kHudItems ? items[order - 1] : nullptr;
    }

    // ---- members, in order ----
    int32_t playerIndex = -1;     // the player slot whose view this is; set by the race
    CCar* car = nullptr;
    GView* view = nullptr;
    int32_t mode = kModePlayer0;
    int32_t listIndex = -1;       // in the world's camera list
    int32_t back = 0;             // 0 shows the front set's pose; no input of the race sets it
    int32_t changed = 0;          // pose or mode changed since the last camera record
    Matrix34 poses[kCameraSets];  // rows right, up, backward (looks along -third row), position
    GVector lead[kCameraSets];    // added to the position before it is measured
    GVector target{0, 0, 0};      // from the car to the HUD's current target

    // HUD items, in drawing order; the camera owns the top-level images, each image its content.
    // Inner images and contents are kept for the updates. Absent items stay null.
    std::unique_ptr<GKeyframeImage> messageTitle;      // 1
    GKeyframeImage* messageTitleInner = nullptr;
    GAlignedLabel* messageTitleLabel = nullptr;
    std::unique_ptr<GKeyframeImage> messageSubtitle;   // 2
    GKeyframeImage* messageSubtitleInner = nullptr;
    GAlignedLabel* messageSubtitleLabel = nullptr;
    std::unique_ptr<GKeyframeImage> health;            // 3
    GAlignedLabel* healthLabel = nullptr;
    std::unique_ptr<GKeyframeImage> distance;          // 4: not in Free Run nor Rudud Adoz Evov
    GKeyframeImage* distanceInner = nullptr;
    GAlignedLabel* distanceLabel = nullptr;
    std::unique_ptr<GKeyframeImage> positionCaption;   // 5: not in Free Run
    std::unique_ptr<GKeyframeImage> positionValue;     // 6: not in Free Run
    GAlignedLabel* positionLabel = nullptr;
    std::unique_ptr<GKeyframeImage> secondCaption;     // 7: laps or wrecks taken
    std::unique_ptr<GKeyframeImage> secondValue;       // 8
    GAlignedLabel* secondLabel = nullptr;
    std::unique_ptr<GKeyframeImage> thirdCaption;      // 9: checkpoints or wrecks remaining
    std::unique_ptr<GKeyframeImage> thirdValue;        // 10
    GAlignedLabel* thirdLabel = nullptr;
    std::unique_ptr<GKeyframeImage> raceTime;          // 11: not in Free Run
    GKeyframeImage* raceTimeInner = nullptr;
    GTimeDisplay* raceTimeDisplay = nullptr;
    std::unique_ptr<GKeyframeImage> healthBar;         // 12
    GKeyframeImage* healthBarInner = nullptr;
    std::unique_ptr<GKeyframeImage> healthBarFrame;    // 13
    std::unique_ptr<GKeyframeImage> gaugePanel;        // 14
    std::unique_ptr<GKeyframeImage> warningLight;      // 15
    GKeyframeImage* warningLightInner = nullptr;
    std::unique_ptr<GKeyframeImage> speedDial;         // 16: picture 1118 or 1119
    GPicture* speedDialPicture = nullptr;
    std::unique_ptr<GKeyframeImage> speedNeedle;       // 17: outer at the pivot
    GKeyframeImage* speedNeedleMiddle = nullptr;       //     carries the rotation
    GKeyframeImage* speedNeedleInner = nullptr;        //     anchored from the pivot
    std::unique_ptr<GKeyframeImage> radar;             // 18: Circuit Race, Dizoz Erevi
    GRadar* radarWidget = nullptr;
    std::unique_ptr<GKeyframeImage> gear;              // 19
    GAlignedLabel* gearLabel = nullptr;
    // The HUD's virtual area (800 x 600, 400 x 600 side by side, 800 x 300 stacked).
    int32_t hudWidth = 800;
    int32_t hudHeight = 600;
    // The scale of the lower corners' instruments: smaller in a view one above the other.
    static constexpr float kStackedGaugeScale = 0.75f;
    float gaugeScale = 1.0f;

    GVector shakeOffset{0, 0, 0};    // the shake spring; still after construction and loading
    GVector shakeVelocity{0, 0, 0};
    const CCarEntry* truckEntry = nullptr;   // the player's truck in the catalogue (the editor's)
    float lookAhead[kCameraSets] = {1.0f, 1.0f};   // the smoothed look-ahead factor per set
    // A rescued truck stands where it was put, turned as its rescue turned it; the follow step
    // swings the camera back behind it, as it stands behind a truck at the start, instead of
    // leaving it wherever round the truck the soft pan limit lets it rest. The swing starts with
    // a rescue (its start time is how a rescue that took no time is seen) and ends behind.
    int32_t swingBehind = 0;
    float seenRescueStart = 0.0f;

    GApp* app = nullptr;
    CRaceServices* race = nullptr;   // of the application; null leaves out what needs a race

private:
    // The race's game parameters, or their defaults without a race.
    const GameParams& GameParameters() const;
    // false when the car's axis stands upright: the tick ends and both poses stay.
    bool FollowStep(int set);
    void RigidStep(int set);
    void TopDownStep();
    void WriteRecord();
};
