/*
 * Moves a race camera round its car tick by tick and hands the resulting pose and field of view to
 * a scene view. Simulate picks a top-down, soft-following or rigid step from the mode and its
 * parameters; the steps store their results in poses, and UpdateVisual shows one of them with the
 * shake added to a copy. The limits and rates come from the program-wide CameraParams table,
 * filled with defaults at start-up and reloaded from the configuration. Stored poses keep their
 * axes in rows, while the angle arithmetic uses column-form matrices, hence the many
 * transpositions. SetCar and SetView attach what the steps and the display need.
 */
#include "race/CCamera.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GByteOrder.h"
#include "race/CDriverDatabase.h"
#include "race/CLevel.h"
#include "race/CRaceServices.h"
#include "race/CRecordBuffer.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"

namespace {

constexpr float kPiF = 3.14159265358979f;
constexpr float kDegToRad = kPiF / 180.0f;
constexpr float kRadToDeg = 180.0f / kPiF;
// How much of its angle round the truck a swinging camera gives up each tick: at 5 a second it
// stands behind the truck about a second after it swung out by a quarter turn.
constexpr float kSwingPerTick = 5.0f / static_cast<float>(CRigidBodyWorld::kTicksPerSecond);

constexpr int kMsgRedraw = 109;
constexpr int kMsgPointerMoved = 110;

// DirectInput scan codes of the numeric keypad and the two Ctrl keys.
enum : int {
    kKeypad7 = 71, kKeypad8 = 72, kKeypad9 = 73, kKeypadMinus = 74, kKeypad4 = 75, kKeypad5 = 76,
    kKeypad6 = 77, kKeypadPlus = 78, kKeypad2 = 80, kKeypad0 = 82, kScanLeftControl = 29, kScanRightControl = 157,
};

// Row takes an axis from a stored pose, Column takes one from a column-form matrix. Using the
// wrong one yields an axis of the inverse rotation.
GVector Row(const Matrix33& m, int i) { return {m.m[3 * i], m.m[3 * i + 1], m.m[3 * i + 2]}; }
GVector Column(const Matrix33& m, int j) { return {m.m[j], m.m[3 + j], m.m[6 + j]}; }
void SetColumn(Matrix33& m, int j, const GVector& v)
{
    m.m[j] = v.x;
    m.m[3 + j] = v.y;
    m.m[6 + j] = v.z;
}
GVector Plus(const GVector& a, const GVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
GVector Minus(const GVector& a, const GVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
GVector Times(const GVector& a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float Dot(const GVector& a, const GVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
GVector CrossProduct(const GVector& a, const GVector& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(const GVector& v) { return std::sqrt(v.LengthSq()); }
Matrix33 Identity33()
{
    Matrix33 m;
    m.SetIdentity();
    return m;
}
Matrix33 Transposed33(Matrix33 m) { return m.Transpose(); }
// A row vector through a pose: p * R + t.
GVector ToWorld(const Matrix34& m, const GVector& p)
{
    return {p.x * m.R.m[0] + p.y * m.R.m[3] + p.z * m.R.m[6] + m.t.x,
            p.x * m.R.m[1] + p.y * m.R.m[4] + p.z * m.R.m[7] + m.t.y,
            p.x * m.R.m[2] + p.y * m.R.m[5] + p.z * m.R.m[8] + m.t.z};
}
// The steps test a new pose with this before storing it: each step starts from the previous pose,
// so one NaN let in would spread to the following ticks.
bool Finite(const GVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const Matrix34& m)
{
    for (float e : m.R.m)
        if (!std::isfinite(e)) return false;
    return Finite(m.t);
}
// Rotation (column form) about a unit axis.
Matrix33 AxisRotation(const GVector& axis, float angle)
{
    // The axis must have length one, or the result is no longer a pure rotation. A positive angle
    // about z turns x toward y.
    const float c = std::cos(angle), s = std::sin(angle), k = 1.0f - c;
    const float x = axis.x, y = axis.y, z = axis.z;
    Matrix33 m;
    m.m[0] = c + x * x * k;
    m.m[1] = x * y * k - z * s;
    m.m[2] = x * z * k + y * s;
    m.m[3] = y * x * k + z * s;
    m.m[4] = c + y * y * k;
    m.m[5] = y * z * k - x * s;
    m.m[6] = z * x * k - y * s;
    m.m[7] = z * y * k + x * s;
    m.m[8] = c + z * z * k;
    return m;
}
// Corrects by one full turn at most, which is enough for the difference of two angles that each
// lie within [-pi, pi]: 3.5 becomes about -2.78.
float WrapOnce(float a)
{
    if (a > kPiF) return a - 2.0f * kPiF;
    if (a < -kPiF) return a + 2.0f * kPiF;
    return a;
}

// Pitch, yaw and roll of a column-form orientation, and back.
struct Angles {
    float pitch, yaw, roll;
};
// Reads the angles back out of the product Compose builds: element 5 is -sin(pitch), and the
// cosine of the pitch cancels in both atan2 ratios. The clamp keeps asin defined when rounding
// pushes the element slightly past 1. At a pitch of 90 degrees either way both ratios lose their
// meaning, so yaw and roll cannot be told apart there.
Angles Decompose(const Matrix33& m)
{
    return {std::asin(std::clamp(-m.m[5], -1.0f, 1.0f)), std::atan2(m.m[2], m.m[8]), std::atan2(m.m[3], m.m[4])};
}
// The product yaw about y, times pitch about x, times roll about z. Decompose depends on this
// order, so the two must change together.
Matrix33 Compose(const Angles& angles)
{
    const float sa = std::sin(angles.pitch), ca = std::cos(angles.pitch);
    const float sb = std::sin(angles.yaw), cb = std::cos(angles.yaw);
    const float sc = std::sin(angles.roll), cc = std::cos(angles.roll);
    Matrix33 m;
    m.m[0] = cb * cc + sa * sb * sc;
    m.m[1] = sa * sb * cc - cb * sc;
    m.m[2] = sb * ca;
    m.m[3] = ca * sc;
    m.m[4] = ca * cc;
    m.m[5] = -sa;
    m.m[6] = sa * cb * sc - sb * cc;
    m.m[7] = sa * cb * cc + sb * sc;
    m.m[8] = cb * ca;
    return m;
}

// Little-endian fields at a moving cursor.
void PutU32(uint8_t*& at, uint32_t v)
{
    WriteLE32(at, v);
    // The cursor is passed by reference, so the caller's own pointer moves on and successive calls
    // lay fields end to end.
    at += 4;
}
// Stores the bit pattern, so GetF32 restores the same float without rounding.
void PutF32(uint8_t*& at, float v) { PutU32(at, std::bit_cast<uint32_t>(v)); }
float GetF32(const uint8_t*& at)
{
    const float v = std::bit_cast<float>(ReadLE32(at));
    at += 4;
    return v;
}

const GameParams& DefaultGameParams()
{
    static const GameParams defaults;
    return defaults;
}

// One band of a soft limit: inside [soft, ...] nothing; past it the value is pulled back toward
// soft by a share of how far into the band it lies plus a constant, never past soft. A band of
// at most 0.01 snaps to soft at once.
float PullUp(float value, float hard, float soft, float proportional, float constant, float constantScale)
{
    // With a hard limit of 10, a soft one of 20, shares 0.5 and 1 and a scale of 0.2, a value of
    // 15 gains 0.3 / 10 * 5 * 0.5 + 0.2 = 0.275 and becomes 15.275.
    if (value >= soft) return value;
    const float band = soft - hard;
    // Also catches a hard limit set beyond the soft one, where the division below would give a
    // zero or negative share.
    if (band <= 0.01f) return soft;
    value += (0.3f / band) * (soft - value) * proportional + constantScale * constant;
    return std::min(value, soft);
}
float PullDown(float value, float hard, float soft, float proportional, float constant, float constantScale)
{
    // An upper band is a lower band seen through a change of sign. With soft 30, hard 40 and the
    // same shares, 35 becomes 34.725.
    return -PullUp(-value, -hard, -soft, proportional, constant, constantScale);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The camera parameter table

const GParamDesc kCameraParamTable[kCameraParamCount] = {
    {GParamDesc::kSwitch, CAM_RIGID, "RIGID", "Switch pn/off rigid camera", 0, 1, 0, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_PDX, "PDX", "Pan Down Ext", 0, 90, 10, -1, CAM_PD, nullptr, 0},
    {GParamDesc::kReal, CAM_PD, "PD", "Pan Down", 0, 90, 20, CAM_PDX, CAM_PU, nullptr, 0},
    {GParamDesc::kReal, CAM_PU, "PU", "Pan Up", 0, 90, 30, CAM_PD, CAM_PUX, nullptr, 0},
    {GParamDesc::kReal, CAM_PUX, "PUX", "Pan Up Ext", 0, 90, 40, CAM_PU, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_PUDI0, "PUDI0", "Pan Up/Down Inertia 0", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_PUDI1, "PUDI1", "Pan Up/Down Inertia 1", 0, 1, 0, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_P, "P", "Pan ", 0, 180, 30, -1, CAM_PX, nullptr, 0},
    {GParamDesc::kReal, CAM_PX, "PX", "Pan Ext", 0, 180, 90, CAM_P, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_PI0, "PI0", "Pan Inertia 0", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_PI1, "PI1", "Pan Inertia 1", 0, 1, 0, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DMINX, "DMINX", "Dist Min Ext", 0, 100, 10, -1, CAM_DMIN, nullptr, 0},
    {GParamDesc::kReal, CAM_DMIN, "DMIN", "Dist Min ", 0, 100, 20, CAM_DMINX, CAM_DMAX, nullptr, 0},
    {GParamDesc::kReal, CAM_DMAX, "DMAX", "Dist Max ", 0, 100, 30, CAM_DMIN, CAM_DMAXX, nullptr, 0},
    {GParamDesc::kReal, CAM_DMAXX, "DMAXX", "Dist Max Ext", 0, 100, 40, CAM_DMAX, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DI0, "DI0", "Distance Inertia 0", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DI1, "DI1", "Distance Inertia 1", 0, 1, 1, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DIR, "DIR", "Dir ", 0, 100, 10, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DIRT, "DIRT", "Dir Top", 0, 100, 1, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DS, "DS", "Dir Space (0 global and 1 local)", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DAS, "DAS", "Dir Angle Scale", 1, 10, 2, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_DASI, "DASI", "Dir Angle Scale Inertia", 0, 1, 0.2f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_CI, "CI", "Camera Inertia", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_ZOOM, "ZOOM", "View angle", 10, 170, 60, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_TILT, "TILT", "Camera Tilt", -1, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_I, "I", "Camera Inertia", 0, 1, 0.5f, -1, -1, nullptr, 0},
    {GParamDesc::kReal, CAM_CS, "CS", "Car space", 0, 1, 0, -1, -1, nullptr, 0},
};

namespace {
struct CameraParamDefaults {
    CameraParamDefaults()
    {
        for (auto& mode : CameraParams)
            for (auto& set : mode) ResetParams(kCameraParamTable, kCameraParamCount, set);
    }
};
}  // namespace

float CameraParams[kCameraModes][kCameraSets][kCameraParamCount];
// Its constructor fills the whole array before main runs. It has to stay below the table in this
// source, because objects of one translation unit are initialised in the order of their
// definitions.
static CameraParamDefaults s_cameraParamDefaults;

void CameraSubsection(int mode, int set, char* out, size_t size)
{
    // With no room even for the terminator nothing is written; otherwise snprintf cuts a long name
    // to fit and still terminates it.
    if (!out || size == 0) return;
    const char* back = set ? "back" : "";
    if (mode == CCamera::kModeFree)
        std::snprintf(out, size, "normal%s", back);
    else if (mode == CCamera::kModeTopDown)
        std::snprintf(out, size, "top-down%s", back);
    else
        std::snprintf(out, size, "camera %d%s", mode - CCamera::kModePlayer0, back);
}

void LoadCameraMode(GConfigBase& config, int mode)
{
    if (mode < 0 || mode >= kCameraModes) return;
    for (int set = 0; set < kCameraSets; ++set) {
        char name[32];
        CameraSubsection(mode, set, name, sizeof name);
        float* values = CameraParams[mode][set];
        // Resetting first means the load starts from the defaults and not from values an earlier
        // load or an edit left in the shared array.
        ResetParams(kCameraParamTable, kCameraParamCount, values);
        LoadParams(config, kCameraParamTable, kCameraParamCount, values, GParamRead{false, true}, "cam", name);
    }
}

void LoadAllCameraModes(GConfigBase& config)
{
    for (int mode = 0; mode < kCameraModes; ++mode) LoadCameraMode(config, mode);
}

void SaveCameraMode(GConfigBase& config, int mode)
{
    if (mode < 0 || mode >= kCameraModes) return;
    for (int set = 0; set < kCameraSets; ++set) {
        char name[32];
        CameraSubsection(mode, set, name, sizeof name);
        SaveParams(config, kCameraParamTable, kCameraParamCount, CameraParams[mode][set], "cam", name);
    }
}

float LerpAngle(float t, float a, float b)
{
    // Example: from 3.0 to -3.0 the plain difference is -6, wrapped to about 0.283, so the blend
    // crosses pi instead of sweeping back through zero. At t = 1 the sum 3.283 is then wrapped to
    // -3.0.
    const float delta = WrapOnce(b - a);
    float r = a + delta * t;
    // Infinity minus a full turn is still infinity, so the loops below would not end; callers get
    // the value back and must test it themselves.
    if (!std::isfinite(r)) return r;
    while (r > kPiF) r -= 2.0f * kPiF;
    while (r < -kPiF) r += 2.0f * kPiF;
    return r;
}

// ---------------------------------------------------------------------------------------------
// The camera

CCamera::CCamera(GApp* application, HudArea area)
    : app(application), race(dynamic_cast<CRaceServices*>(application))
{
    // The poses start as identity at the origin, so the first step already has a proper
    // orientation to blend from and moves the camera out from there. A null application, or one
    // that offers no race services, leaves race null.
    flags = kActivate;
    for (auto& p : poses) {
        p.R.SetIdentity();
        p.t = {0, 0, 0};
    }
    for (auto& l : lead) l = {0, 0, 0};
    // The HUD's items are widgets of the application; a camera without one draws no HUD.
    if (app) BuildHud(area);
}

CCamera::~CCamera()
{
    if (gc) gc->config.SetInt("cam", "mode", mode);
    // The HUD's top-level items (and with them their contents) go with their owners.
}

const GameParams& CCamera::GameParameters() const { return race ? race->Params() : DefaultGameParams(); }

GNode* CCamera::FollowedNode() const { return car ? car->node : nullptr; }

void CCamera::SetCar(CCar* followed)
{
    // The old car is released only while it still points here, so a camera that has since taken it
    // over keeps it.
    if (car && car->camera == this) car->camera = nullptr;
    car = followed;
    swingBehind = 0;
    if (!car) return;
    car->camera = this;
    // Takes over the car's present rescue time, so a rescue that ended before the camera was
    // attached does not set off a swing in Simulate.
    seenRescueStart = car->rescueStartTime;
    if (!race) return;
    // The stored preference is clamped before use because mode indexes CameraParams: a stored 7
    // becomes 3, hence mode 5. Without a race or a driver record the mode stays as it was.
    if (const CDriverRecord* driver = race->Drivers().GetPlayerDriver(car->player))
        mode = std::clamp(driver->camera, 0, 3) + kModePlayer0;
}

void CCamera::SetView(GView* driven)
{
    // Same rule as for the car: the old view's link is cleared only if it still names this camera.
    if (view && view->ownerCamera == this) view->ownerCamera = nullptr;
    view = driven;
    if (!view) return;
    view->SetMode(7);
    view->ownerCamera = this;
}

int CCamera::SwitchMode(int operation)
{
    changed = 1;
    switch (operation) {
    case kFirstPlayer: mode = kModePlayer0; break;
    case kLastPlayer: mode = kModePlayer3; break;
    // Stepping forward wraps at the last player camera, so mode 5 goes to 2, while free goes to
    // top-down and top-down to the first player camera.
    case kNext: mode = mode + 1 > kModePlayer3 ? kModePlayer0 : mode + 1; break;
    // Stepping back from free or top-down lands below the first player camera and so wraps to the
    // last one.
    case kPrevious: mode = mode - 1 < kModePlayer0 ? kModePlayer3 : mode - 1; break;
    case kFree: mode = kModeFree; break;
    case kTopDown: mode = kModeTopDown; break;
    default: break;
    }
    // Free and top-down are not stored, so the driver record keeps the last player camera, counted
    // from 0.
    if (car && mode >= kModePlayer0 && race)
        if (CDriverRecord* driver = race->Drivers().GetPlayerDriver(car->player)) driver->camera = mode - kModePlayer0;
    return 1;
}

const char* CCamera::GetModeName() const
{
    static char name[32];
    CameraSubsection(mode, back ? 1 : 0, name, sizeof name);
    // The next call, from whichever camera, overwrites this text, so a caller that keeps the name
    // has to copy it.
    return name;
}

void CCamera::GetMatrix(Matrix34& out) const { out = poses[back ? 1 : 0]; }

void CCamera::SetMatrix(const Matrix34& m)
{
    // Replaces the shown set's pose alone; the other set and both leads keep their values, and the
    // next step goes on from here.
    poses[back ? 1 : 0] = m;
    if (view) view->SetPose(m);
}

// ---- the step ----

float CCamera::ClampDistance(int set, float value) const
{
    // std::clamp would let a NaN through, so it becomes 1 and is then raised to the hard minimum
    // if that is larger.
    if (std::isnan(value)) value = 1.0f;
    const float hardMin = Param(set, CAM_DMINX), softMin = Param(set, CAM_DMIN);
    const float softMax = Param(set, CAM_DMAX), hardMax = Param(set, CAM_DMAXX);
    const float di0 = Param(set, CAM_DI0), di1 = Param(set, CAM_DI1);
    // The upper bound is never below the lower one, which std::clamp requires even if the limits
    // were configured crosswise. With the table's defaults 50 is first cut to 40, then pulled to
    // 39.65.
    value = std::clamp(value, hardMin, std::max(hardMin, hardMax));
    if (value < softMin) return PullUp(value, hardMin, softMin, di0, di1, 0.2f);
    if (value > softMax) return PullDown(value, hardMax, softMax, di0, di1, 0.2f);
    return value;
}

// Both angles are in degrees and changed in place. Elevation has hard limits like the distance.
// Pan has none: past the outer edge the pull simply goes on growing, so a camera far round the car
// is drawn back and not snapped.
void CCamera::ClampAngles(int set, float& pan, float& elevation) const
{
    const float pdx = Param(set, CAM_PDX), pd = Param(set, CAM_PD), pu = Param(set, CAM_PU), pux = Param(set, CAM_PUX);
    const float pudi0 = Param(set, CAM_PUDI0), pudi1 = Param(set, CAM_PUDI1);
    elevation = std::clamp(elevation, pdx, std::max(pdx, pux));
    if (elevation < pd)
        elevation = PullUp(elevation, pdx, pd, pudi0, pudi1, 0.01f);
    else if (elevation > pu)
        elevation = PullDown(elevation, pux, pu, pudi0, pudi1, 0.01f);

    const float p = Param(set, CAM_P), px = Param(set, CAM_PX), pi0 = Param(set, CAM_PI0), pi1 = Param(set, CAM_PI1);
    // With the defaults P 30, PX 90 and PI0 0.5, a pan of 120 loses 0.3 / 60 * 90 * 0.5 = 0.225
    // degrees in one call. The next line does the same for the other side by mirroring the sign.
    if (pan > p) pan = PullDown(pan, px, p, pi0, pi1, 0.01f);
    if (-pan > p) pan = -PullDown(-pan, px, p, pi0, pi1, 0.01f);
}

void CCamera::Simulate(int, int, int, int)
{
    // Everything after the top-down branch uses car without a test, so a player mode that has lost
    // its car has to be left here first.
    if (!car && mode >= kModePlayer0) mode = kModeFree;
    if (mode == kModeFree) return;
    if (mode == kModeTopDown) {
        TopDownStep();
        return;
    }
    // The start time is compared as well as the flag, since a rescue may begin and end between two
    // ticks without the flag being seen.
    if (car->rescueInProgress || car->rescueStartTime != seenRescueStart) swingBehind = 1;
    seenRescueStart = car->rescueStartTime;
    for (int set = 0; set < kCameraSets; ++set) {
        if (Param(set, CAM_RIGID) == 0.0f) {
            // A false result ends the tick for the remaining set too: the car's upright axis is
            // the same for both.
            if (!FollowStep(set)) return;
        } else {
            RigidStep(set);
        }
    }
}

void CCamera::TopDownStep()
{
    if (!car) return;
    Matrix34 m;
    car->GetMatrix(m);
    Matrix34& pose = poses[0];
    // Starts from the present height above or below the car, so the soft limits move the camera
    // gradually. At the car's own height the defaults give 10 raised to 10.35, and later ticks
    // climb on toward 20.
    const float h = ClampDistance(0, std::fabs(pose.t.z - m.t.z));
    // With identity the backward axis is world z, so the view looks straight down and does not
    // turn with the car.
    pose.R.SetIdentity();
    pose.t = {m.t.x, m.t.y, m.t.z + h};
}

// Solves the chase twice, once in world axes and once in the car's own, then blends the two by CS
// and eases the old pose toward the blend. It writes the pose last, after each test that may
// abandon the tick.
bool CCamera::FollowStep(int set)
{
    Matrix34 M;
    car->GetMatrix(M);
    Matrix34 inverse;
    inverse.Invert(M);
    const Matrix34& pose = poses[set];

    struct Candidate {
        GVector position;
        Matrix33 orientation;   // columns right, up, backward
    } candidates[2];

    float clampedPanRadians[2] = {0.0f, 0.0f};
    for (int j = 0; j < 2; ++j) {
        GVector O{0, 0, 0}, d{0, 1, 0};
        Matrix34 Q = pose;
        if (j == 0) {
            // World pass: the origin is the car's position and the forward direction its second
            // axis.
            O = M.t;
            d = Row(M.R, 1);
        } else {
            // Car pass: the camera is expressed relative to the car, so the origin and the forward
            // axis keep the constants set above.
            Q.Compose(inverse, pose);
        }
        // Reversing the direction makes the same steps place the back camera in front of the car,
        // looking at it from ahead.
        if (set == 1) d = Times(d, -1.0f);
        if (d.x == 0.0f && d.y == 0.0f) return false;
        d.z = 0.0f;
        float h0 = 0.0f;
        // A nearly upright axis gives no dependable heading. The pan is then measured from zero
        // and the position below keeps its present bearing, with just its distance adjusted.
        const bool hasDirection = std::fabs(d.x) > 0.01f || std::fabs(d.y) > 0.01f;
        if (hasDirection) {
            d.Normalize();
            // The heading pointing away from the car's front, measured from +y toward +x. For a
            // car facing +y and a camera straight behind it, both headings are pi in size, so the
            // pan comes out as 0 after wrapping.
            h0 = std::atan2(-d.x, -d.y);
        }
        const GVector E = Plus(Q.t, lead[set]);

        // The look-ahead shrinks while the car turns fast and comes back ten times slower.
        const float w = std::clamp(Length(car->derived.omega) / Param(set, CAM_DAS), 0.0f, 1.0f);
        const float u = 1.0f - w;
        // A reference, so the factor is advanced in both passes, twice a tick for each set. With
        // DASI 0.2 it closes 2 percent of the gap per pass when shrinking and 0.2 percent when
        // recovering.
        float& s = lookAhead[set];
        s += (u - s) * Param(set, CAM_DASI) * (u < s ? 0.1f : 0.01f);

        GVector G = Plus(O, Times(d, s * Param(set, CAM_DIR)));
        G.z += Param(set, CAM_DIRT);

        GVector V = Minus(E, G);
        float dist = Length(V);
        // A camera at its look-at point has no direction to measure angles from: the set keeps
        // its pose this tick rather than taking angles that are not numbers for ever.
        if (!(dist > 0.0f) || !std::isfinite(dist)) return true;
        // Measured before V is flattened: the elevation needs the height, the pan just the ground
        // direction.
        float elev = std::asin(std::clamp(V.z / dist, -1.0f, 1.0f));
        V.z = 0.0f;
        V.Normalize();
        float pan = WrapOnce(std::atan2(V.x, V.y) - h0);
        elev *= kRadToDeg;
        pan *= kRadToDeg;

        dist = ClampDistance(set, dist);
        ClampAngles(set, pan, elev);
        // Runs after ClampAngles because the soft limit leaves a pan inside P alone, while the
        // swing must carry it on to the middle. The hidden set swings along and stops when the
        // shown one has arrived.
        if (swingBehind) {
            // Back behind the truck within about a second, however far round it the camera stood.
            pan -= pan * kSwingPerTick;
            // The shown set's swing ends once it stands behind and the rescue is over.
            if (set == (back ? 1 : 0) && j == 0 && std::fabs(pan) < 1.0f && !car->rescueInProgress) swingBehind = 0;
        }

        const float panRadians = pan * kDegToRad;
        clampedPanRadians[j] = panRadians;
        const float heading = panRadians + h0;
        const float elevRadians = elev * kDegToRad;
        const GVector N{std::sin(heading) * std::cos(elevRadians), std::cos(heading) * std::cos(elevRadians),
                        std::sin(elevRadians)};
        // Taken afresh from E and G because V has been flattened by now.
        const GVector toCamera = Minus(E, G);
        const GVector Enew = hasDirection ? Plus(G, Times(N, dist))
                                          : Plus(G, Times(toCamera, dist / Length(toCamera)));

        Matrix33 R = Identity33();
        GVector L = Minus(G, Enew);
        L.Normalize();
        if (L.z != 0.0f) {
            // The present look direction is turned part of the way to the look-at point. The share
            // is 0.6 for CI 0.5, and still 0.2 for CI 0, so the view keeps turning at the lowest
            // setting.
            const GVector F = Times(Row(Q.R, 2), -1.0f);
            const float k = 0.2f + 0.8f * Param(set, CAM_CI);
            L = Plus(F, Times(Minus(L, F), k));
            L.Normalize();
            // A horizontal right axis keeps the horizon level. When L slopes, right and up are
            // both shorter than one by the same factor; Decompose uses them merely as a ratio, so
            // the factor cancels and needs no normalising.
            const GVector right{L.y, -L.x, 0.0f};
            const GVector up = CrossProduct(right, L);
            SetColumn(R, 0, right);
            SetColumn(R, 1, up);
            SetColumn(R, 2, Times(L, -1.0f));
        }

        // Roll into the turn, by how far the camera swings out, once it moves.
        float t = std::min(1.0f, 10.0f * Length(lead[set])) * clampedPanRadians[j];
        // After a follow step lead is a quarter of the camera's last move, so the roll reaches
        // full strength at 0.4 units a tick. With TILT 0.5 a pan of 30 degrees then rolls the view
        // by 15.
        t = std::min(t, kPiF / 2.0f) * Param(set, CAM_TILT);
        if (t != 0.0f) {
            // Turning about the view's own backward axis tilts the picture without changing where
            // it looks.
            GVector axis = Column(R, 2);
            if (axis.Normalize() > 0.0f) {
                Matrix33 turned;
                turned.Multiply(AxisRotation(axis, t), R);
                R = turned;
            }
        }
        candidates[j] = {Enew, R};
    }

    // The car-space candidate into the world.
    candidates[1].position = ToWorld(M, candidates[1].position);
    Matrix33 world;
    // The transposed car rotation is its column form, as the candidate's orientation is, so the
    // product carries the view from car axes to world axes.
    world.Multiply(Transposed33(M.R), candidates[1].orientation);
    candidates[1].orientation = world;

    // Blending goes by angles, since a weighted sum of two rotation matrices is generally not a
    // rotation.
    const Angles previous = Decompose(Transposed33(pose.R));
    const Angles inWorld = Decompose(candidates[0].orientation);
    const Angles inCar = Decompose(candidates[1].orientation);
    const float cs = Param(set, CAM_CS), inertia = Param(set, CAM_I);
    const Angles blended{LerpAngle(cs, inWorld.pitch, inCar.pitch), LerpAngle(cs, inWorld.yaw, inCar.yaw),
                         LerpAngle(cs, inWorld.roll, inCar.roll)};
    const Angles final{LerpAngle(1.0f - inertia, previous.pitch, blended.pitch),
                       LerpAngle(1.0f - inertia, previous.yaw, blended.yaw),
                       LerpAngle(1.0f - inertia, previous.roll, blended.roll)};

    Matrix34 next;
    next.R = Transposed33(Compose(final));
    const GVector B = Plus(Times(candidates[0].position, 1.0f - cs), Times(candidates[1].position, cs));
    next.t = Plus(Times(B, inertia), Times(pose.t, 1.0f - inertia));
    if (!Finite(next)) return true;   // nothing that is not a number reaches the pose
    // pose refers to the stored element, so the movement has to be taken before the next line
    // overwrites it.
    lead[set] = Times(Minus(next.t, pose.t), 0.25f);
    poses[set] = next;
    return true;
}

void CCamera::RigidStep(int set)
{
    Matrix34 M;
    car->GetMatrix(M);
    const CarParams& p = car->Params();
    const float along = p[CP_RIGID_LONG], height = p[CP_RIGID_HEIGHT];
    Matrix34& pose = poses[set];

    // The camera relative to the car, in the car's axes, relaxed toward the mount point.
    const GVector rel = Minus(pose.t, M.t);
    // Dot products with the car's unit axes give the offset in car coordinates; the sum at the end
    // of this block turns it back into world space.
    GVector l{Dot(Row(M.R, 0), rel), Dot(Row(M.R, 1), rel), Dot(Row(M.R, 2), rel)};
    l.x = l.x * p[CP_RIGID_INERTIA_X];
    // Each factor is the share of the offset from the mount that survives a tick. With the mount
    // at 2, the camera at 3 and a factor of 0.5 it moves to 2.5; a factor of 0 holds it at the
    // mount.
    l.y = (l.y - along) * p[CP_RIGID_INERTIA_Y] + along;
    l.z = (l.z - height) * p[CP_RIGID_INERTIA_Z] + height;
    const GVector position = Plus(M.t, Plus(Times(Row(M.R, 0), l.x), Plus(Times(Row(M.R, 1), l.y), Times(Row(M.R, 2), l.z))));

    // The view on the car: pitched up from looking down, turned round for the back set.
    Matrix33 V = AxisRotation({1, 0, 0}, (p[CP_RIGID_ANGLE] / 180.0f + 0.5f) * kPiF);
    // A rigid angle of 0 gives a quarter turn about x, which looks level along the car's forward
    // axis, and larger angles look up. The half turn about the car's z then faces the back set the
    // other way.
    if (set == 1) {
        Matrix33 turned;
        turned.Multiply(AxisRotation({0, 0, 1}, kPiF), V);
        V = turned;
    }

    // The car's tilt, partly taken out so the view does not lurch with every bump.
    const Matrix33 car33 = Transposed33(M.R);   // columns: the car's axes
    const GVector x = Column(car33, 0), y = Column(car33, 1), z = Column(car33, 2);
    float side = 0.0f, frontBack = 0.0f;
    // How far the car's up axis leans sideways, measured against a level direction at right angles
    // to its forward axis.
    const float sideDot = Dot({y.y, -y.x, 0.0f}, z);
    // With both components near zero atan2 would return an arbitrary angle, so the correction
    // stays 0.
    if (std::fabs(sideDot) > 0.01f || std::fabs(z.z) > 0.01f) {
        const float limit = p[CP_RIGID_ANGLE_LEFT_RIGHT] * kDegToRad;
        // The absolute values keep the clamp's bounds in order even for a negative configured
        // limit.
        side = std::clamp(std::atan2(sideDot, z.z), -std::fabs(limit), std::fabs(limit));
    }
    const float frontDot = Dot({-x.y, x.x, 0.0f}, z);
    if (std::fabs(frontDot) > 0.01f || std::fabs(z.z) > 0.01f) {
        const float limit = p[CP_RIGID_ANGLE_FRONT_BACK] * kDegToRad;
        frontBack = std::clamp(std::atan2(frontDot, z.z), -std::fabs(limit), std::fabs(limit));
    }
    Matrix33 corrected;
    // Turns back the clamped lean times its scale. A roll of 30 degrees with a limit of 20 and a
    // scale of 0.5 has 10 taken out and 20 left; the front-to-back lean on the next line works
    // alike.
    corrected.Multiply(car33, AxisRotation({0, 1, 0}, -(side * p[CP_RIGID_ANGLE_LEFT_RIGHT_SCALE])));
    corrected.Multiply(corrected, AxisRotation({1, 0, 0}, frontBack * p[CP_RIGID_ANGLE_FRONT_BACK_SCALE]));

    Matrix33 orientation;
    orientation.Multiply(corrected, V);
    Matrix34 next;
    next.R = Transposed33(orientation);
    next.t = position;
    if (!Finite(next)) return;
    pose = next;
    // This step does not read lead; it is left for FollowStep, should the set stop being rigid,
    // and for the saved state.
    lead[set] = Times(car->dynamic.velocity, 0.5f);
}

// Advances a damped spring by one step per call, so it also settles through calls, even with a
// zero vector. The push grows as the 1.5th power of the change: four times the change pushes eight
// times as hard.
void CCamera::AddShake(const GVector& v)
{
    if (!view) return;
    const GameParams& gp = GameParameters();
    const float m = std::sqrt(Length(v));
    const float k1 = 2.0f * gp[GP_SHAKE_PARAM0];
    const float k2 = -20.0f * gp[GP_SHAKE_PARAM1];
    shakeVelocity.x += (v.x * m * 50.0f + k2 * shakeOffset.x - k1 * shakeVelocity.x) * 0.01f;
    shakeVelocity.y += (v.y * m * 50.0f + k2 * shakeOffset.y - k1 * shakeVelocity.y) * 0.01f;
    // The vertical push is twice the horizontal one. From rest, a change of 1 along z gives a
    // velocity of 1 and, on the next line, an offset of 0.1.
    shakeVelocity.z += (v.z * m * 100.0f + k2 * shakeOffset.z - k1 * shakeVelocity.z) * 0.01f;
    shakeOffset = Plus(shakeOffset, Times(shakeVelocity, 0.1f));
}

void CCamera::UpdateVisual()
{
    if (!view) return;
    const int set = back ? 1 : 0;
    // Works on a copy, so the shake does not reach the stored pose from which the next step
    // measures.
    Matrix34 shown = poses[set];
    const GameParams& gp = GameParameters();
    if (gp[GP_SHAKE_CAMERA] != 0.0f) {
        // Only the part across the view axis moves the view: the picture shakes within its plane.
        const GVector w = Times(shakeOffset, gp[GP_SHAKE_PARAM2] * 0.02f);
        const GVector b = Row(shown.R, 2);
        shown.t = Plus(shown.t, Minus(w, Times(b, Dot(w, b))));
    }
    view->SetPose(shown);
    const GRect& r = view->viewport;
    view->SetFov(ViewFov(Param(set, CAM_ZOOM), r.x1 - r.x0, r.y1 - r.y0));
}

float CCamera::ViewFov(float zoom, int width, int height)
{
    // ZOOM frames a 4:3 view across. A wider view (two players one above the other) keeps the
    // height of scene a 4:3 view shows and widens to the sides instead: cut to the 4:3 view's
    // angle across, it would show only the top of the truck below the look-at point.
    constexpr float kFourThirds = 4.0f / 3.0f;
    if (width <= 0 || height <= 0) return zoom;
    // A view of 800 x 300 is twice as wide as 4:3, so a ZOOM of 60 becomes 2 * atan(tan 30 * 2),
    // about 98 degrees.
    const float widening = static_cast<float>(width) / static_cast<float>(height) / kFourThirds;
    if (widening <= 1.0f) return zoom;
    const float half = zoom * kDegToRad * 0.5f;
    const float widened = 2.0f * std::atan(std::tan(half) * widening) * kRadToDeg;
    // Widening approaches 180 degrees for very wide views, so the result is held to the table's
    // upper limit for ZOOM.
    return std::min(widened, kCameraParamTable[CAM_ZOOM].maximum);
}

// ---- the free camera ----

void CCamera::ProcessFreeCamera()
{
    if (!race) return;
    CRigidBodyWorld& world = race->Bodies();
    CRecordBuffer& record = race->Record();
    // During playback neither keys nor pointer moves may turn the camera.
    if (record.playing) return;
    CCarBindings* keys = world.bindings;
    auto down = [keys](int code) { return keys && keys->IsKeyDown(code); };
    // While the race's parameter editor is open the keypad is the editor's, unless Ctrl is held;
    // with Ctrl it turns whichever camera is shown.
    const auto* level = app ? dynamic_cast<const CLevel*>(app->liveLevel) : nullptr;
    const bool editing = level && level->EditorOpen();
    if (editing && !down(kScanLeftControl) && !down(kScanRightControl)) return;

    float step = 0.04f * static_cast<float>(world.FreeCameraUnit());
    // The slow key wins if both are held.
    if (down(kKeypad0))
        step *= 0.03f;
    else if (down(kKeypad5))
        step *= 4.0f;

    bool any = false;
    if (view && (mode == kModeFree || mode == kModeTopDown || editing)) {
        struct KeyTurn {
            int code, viewMode;
            float a, b;
        };
        const KeyTurn turns[] = {
            {kKeypad7, 2, step, 0.0f},        {kKeypad9, 2, -step, 0.0f},       {kKeypad4, 3, -step, 0.0f},
            {kKeypad6, 3, step, 0.0f},        {kKeypadMinus, 4, 0.0f, step},    {kKeypadPlus, 4, 0.0f, -step},
            {kKeypad8, 3, 0.0f, -4.0f * step}, {kKeypad2, 3, 0.0f, 4.0f * step},
        };
        // Both sets are turned, with the view serving as the calculator: it takes a pose, rotates
        // it and gives it back. Several keys held together add up, because each turn starts from
        // the result of the one before.
        for (Matrix34& pose : poses) {
            for (const KeyTurn& turn : turns) {
                if (!down(turn.code)) continue;
                view->SetPose(pose);
                view->SetMode(turn.viewMode);
                view->Rotate(turn.a, turn.b);
                pose = view->GetPose();
                changed = 1;
                any = true;
                if (app) app->queue.Post(kMsgRedraw);
            }
        }
    }
    if (app && (mode == kModeFree || mode == kModeTopDown)) {
        int sumX = 0, sumY = 0;
        GMessage moved{};
        // Takes the waiting pointer moves off the queue and adds them up, so a burst of small
        // moves becomes one rotation. They are removed even when there is no view to turn.
        while (app->queue.TakeFirst(moved, kMsgPointerMoved)) {
            sumX += static_cast<int>(moved.arg1);
            sumY += static_cast<int>(moved.arg2);
        }
        if (view && (sumX != 0 || sumY != 0)) {
            Matrix34& pose = poses[back ? 1 : 0];
            view->SetPose(pose);
            view->SetMode(1);
            view->RotateInt(sumX, sumY);
            pose = view->GetPose();
            changed = 1;
            any = true;
            app->queue.Post(kMsgRedraw);
        }
    }
    // Needs a turn made in this call: a mode switch by itself sets changed but waits for the next
    // turn before it is recorded.
    if (any && changed && record.recording) {
        WriteRecord();
        changed = 0;
    }
    // The loop above leaves the view holding the back set's pose after a key turn, so the shown
    // one is put back.
    if (view) view->SetPose(poses[back ? 1 : 0]);
}

void CCamera::WriteRecord()
{
    // Two poses of 12 floats take 96 bytes and the three integers 12, which makes the 108 of
    // kRecordPayload. A new field needs that constant raised, or the writes run past the buffer.
    uint8_t payload[kRecordPayload];
    uint8_t* at = payload;
    for (const Matrix34& pose : poses) {
        for (float e : pose.R.m) PutF32(at, e);
        PutF32(at, pose.t.x);
        PutF32(at, pose.t.y);
        PutF32(at, pose.t.z);
    }
    PutU32(at, static_cast<uint32_t>(mode));
    PutU32(at, static_cast<uint32_t>(listIndex));
    PutU32(at, static_cast<uint32_t>(back));
    // Uses race untested; ProcessFreeCamera has already returned if there is none.
    race->Record().Append(kRecordType, static_cast<uint32_t>(race->Bodies().CurrentTick()), payload, kRecordPayload);
}

// ---- state ----

int CCamera::GetStateSize() const
{
    // The camera's own part is 2 sets of 15 floats plus 3 for the target: 33 * 4 = 132 bytes. It
    // has to match what SaveState writes.
    return CControl::GetStateSize() + kOwnStateSize + HudStateSize();
}

void CCamera::SaveState(uint8_t** cursor) const
{
    CControl::SaveState(cursor);
    // An alias of the caller's cursor, so SaveHudState goes on exactly where these writes end.
    uint8_t*& at = *cursor;
    for (int set = 0; set < kCameraSets; ++set) {
        for (float e : poses[set].R.m) PutF32(at, e);
        for (float e : {poses[set].t.x, poses[set].t.y, poses[set].t.z}) PutF32(at, e);
        for (float e : {lead[set].x, lead[set].y, lead[set].z}) PutF32(at, e);
    }
    for (float e : {target.x, target.y, target.z}) PutF32(at, e);
    // The HUD's keyframe images follow the camera's own bytes.
    SaveHudState(cursor);
}

void CCamera::LoadState(const uint8_t** cursor)
{
    CControl::LoadState(cursor);
    const uint8_t*& at = *cursor;
    auto read = [&at]() { return GetF32(at); };
    // Must mirror the order in SaveState field by field, since the bytes carry no tags. Mode, back
    // flag, look-ahead and swing are not among them and keep their present values.
    for (int set = 0; set < kCameraSets; ++set) {
        for (float& e : poses[set].R.m) e = read();
        poses[set].t.x = read();
        poses[set].t.y = read();
        poses[set].t.z = read();
        lead[set].x = read();
        lead[set].y = read();
        lead[set].z = read();
    }
    target.x = read();
    target.y = read();
    target.z = read();
    LoadHudState(cursor);
    // The spring is not part of the saved bytes, so it is stilled here and a shake from before the
    // load does not run on.
    shakeOffset = {0, 0, 0};
    shakeVelocity = {0, 0, 0};
}
