// The truck's controls: the 28-byte snapshot, sampling it from the player's bindings, merging it
// with its latches, the controller assignment and the per-tick control processing.
#include <algorithm>
#include <cstring>

#include "core/GConfig.h"
#include "core/GDevSwitches.h"
#include "core/GInput.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"
#include "sim/GameParams.h"

namespace {

// The axes go out as little-endian IEEE floats whatever the host.
void PutAxis(uint8_t* p, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetAxis(const uint8_t* p)
{
    const uint32_t bits = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                          static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

} // namespace

bool CarControls::IsLatched(int control)
{
    return control == kCtlRescueA || control == kCtlRescueB || control == kCtlGearUp || control == kCtlGearDown ||
           control == kCtlPrevCamera || control == kCtlNextCamera;
}

void CarControls::Write(uint8_t* out) const
{
    for (int c = 0; c < kCarControlCount; ++c) out[c] = button[c] ? 1 : 0;
    out[14] = byItself & kByItselfBits;
    out[15] = 0;
    for (int a = 0; a < 3; ++a) PutAxis(out + 16 + 4 * a, axis[a]);
}

void CarControls::Read(const uint8_t* in)
{
    for (int c = 0; c < kCarControlCount; ++c) button[c] = in[c] ? 1 : 0;
    byItself = in[14] & kByItselfBits;
    padding = 0;
    for (int a = 0; a < 3; ++a) axis[a] = GetAxis(in + 16 + 4 * a);
    HoldToRange();
}

void CarControls::HoldToRange()
{
    for (int a = 0; a < 3; ++a) {
        const float low = a == 0 ? -1.0f : 0.0f;
        const float v = axis[a];
        axis[a] = v != v ? 0.0f : std::clamp(v, low, 1.0f);
    }
}

namespace {

// The configuration section ("joy"/<section>) and GInput class (1 wheels and joysticks, 0 gamepads)
// of a controller kind that needs a device; null for the keyboard sets and none.
const char* DeviceSection(int kind, int& inputClass)
{
    switch (kind) {
    case kControllerWheel: inputClass = 1; return "wheel";
    case kControllerPad1: inputClass = 0; return "gamepad1";
    case kControllerPad2: inputClass = 0; return "gamepad2";
    default: return nullptr;
    }
}

} // namespace

bool CarControls::SameAs(const CarControls& other) const
{
    if (std::memcmp(button, other.button, kCarControlCount) != 0) return false;
    if ((byItself & kByItselfBits) != (other.byItself & kByItselfBits)) return false;
    for (int i = 0; i < 3; ++i)
        if (axis[i] != other.axis[i]) return false;
    return true;
}

CarControls CarControls::Away()
{
    CarControls away;
    away.button[kCtlHandBrake] = 1;
    away.axis[2] = 1.0f;
    return away;
}

bool CCar::StandsHeld() const
{
    if (raceState == kLeft) return true;
    // The snapshot last merged, which the control processing below leaves as it came.
    CRigidBodyWorld* w = World();
    return w && w->race && w->race->IsNetworkRace() && lastSample.SameAs(CarControls::Away());
}

int CCar::ReadControls(CarControls& out)
{
    CRigidBodyWorld* w = World();
    CCarBindings* bindings = w ? w->bindings : nullptr;
    GInput* input = w ? w->input : nullptr;
    if (bindings && bindings->IsTypingCommand()) return 0;

    int set = controllerKind;
    if (w && w->Switch(kSwitchEMode)) set = w->race && w->race->IsCurrentCamera(*this) ? 0 : -1;

    CarControls sample;
    if (input && device >= 0) input->PollController(device);
    for (int c = 0; c < kCarControlCount; ++c)
        sample.button[c] = bindings && bindings->IsControlActive(set, device, c) ? 1 : 0;
    if (input && device >= 0)
        for (int a = 0; a < 3; ++a) sample.axis[a] = input->Axis(device, a);
    // A player whose control set cannot press both of a pair that a Manual choice needs could
    // never leave neutral or turn its back wheels: the truck does it by itself, from the tick the
    // bindings lose the pair (the Controls page during the race) to the tick they have it again.
    if (bindings && !bindings->CanShift(controllerKind)) sample.byItself |= CarControls::kGearsByThemselves;
    if (bindings && !bindings->CanSteerBackWheels(controllerKind))
        sample.byItself |= CarControls::kBackWheelsByThemselves;
    out = sample;

    // A restored state (a restart) leaves the truck's controls without what the keys decided:
    // the snapshot goes in again even when the keys held are the same.
    if (sample.SameAs(lastSample) && controls.byItself == sample.byItself) return 0;
    MergeControls(sample);
    return 1;
}

void CCar::MergeControls(const CarControls& snapshot)
{
    for (int c = 0; c < kCarControlCount; ++c) {
        const uint8_t pressed = snapshot.button[c] ? 1 : 0;
        if (pressed == controls.button[c]) continue;
        if (CarControls::IsLatched(c))
            controls.button[c] = controls.button[c] | (pressed && !lastSample.button[c] ? 1 : 0);
        else
            controls.button[c] = pressed;
    }
    for (int a = 0; a < 3; ++a) controls.axis[a] = snapshot.axis[a];
    controls.byItself = snapshot.byItself & CarControls::kByItselfBits;
    controls.padding = 0;
    // The merged snapshot is the last sample whoever merged it: a server merging a remote player's
    // repeated snapshot must not latch a held Rescue or gear again.
    std::memcpy(lastSample.button, snapshot.button, kCarControlCount);
    for (int c = 0; c < kCarControlCount; ++c) lastSample.button[c] = lastSample.button[c] ? 1 : 0;
    lastSample.byItself = controls.byItself;
    lastSample.padding = 0;
    for (int a = 0; a < 3; ++a) lastSample.axis[a] = snapshot.axis[a];
}

void CCar::MergeControls(const CarControls& snapshot, int tick)
{
    if (tick < remoteTick) return;
    remoteTick = tick;
    MergeControls(snapshot);
}

void CCar::SetController(int type, int playerIndex, int kind, int gears, int steer4x4)
{
    remoteTick = -1;
    controlType = type;
    player = playerIndex;
    gearsAuto = gears;
    steer4x4Auto = steer4x4;
    // The same kind again keeps the device it has opened.
    if (kind == controllerKind) return;
    controllerKind = kind;
    device = -1;

    int inputClass = 0;
    const char* section = DeviceSection(kind, inputClass);
    if (!section) return;
    CRigidBodyWorld* w = World();
    GInput* input = w ? w->input : nullptr;
    GConfigBase* config = w ? w->config : nullptr;
    int found = -1;
    if (input) {
        char name[GConfigBase::kValueSize] = "";
        if (config) config->GetString2("joy", section, "name", name, sizeof name, "");
        found = input->FindController(inputClass, name);
    }
    if (found < 0 || !input->IsControllerAttached(found)) {
        // Without its device the truck samples nothing, axes included.
        controllerKind = kControllerNone;
        return;
    }
    device = found;
    input->AcquireController(device);
    int x = 4, y = 4;
    if (config) {
        x = config->GetInt2("joy", section, "scaleX", 4);
        y = config->GetInt2("joy", section, "scaleY", 4);
    }
    input->SetAxisScale(device, std::clamp(x, 0, 4), std::clamp(y, 0, 4));
}

int CCar::BackWheelsSteerThemselves() const
{
    return steer4x4Auto || (controls.byItself & CarControls::kBackWheelsByThemselves) ? 1 : 0;
}

int CCar::IsAnalog() const
{
    if (controllerKind == kControllerWheel || controlType == kDriverComputer) return 1;
    // A player on another computer steers by the axes its snapshots carry (a wheel, or the
    // computer driving its truck there); keys alone send none.
    if (controlType == kDriverRemote && (controls.axis[0] != 0.0f || controls.axis[1] != 0.0f || controls.axis[2] != 0.0f))
        return 1;
    const CRigidBodyWorld* w = World();
    CCarRace* race = w ? w->race : nullptr;
    if ((w && w->aiGraph.IsOptimizing()) || SwitchedToComputer()) return 1;
    return race && race->IsOptimizing() ? 1 : 0;
}

void CCar::UpdateDriver(int tick)
{
    // A network client's rescues are its server's: they come with the server's states.
    CRigidBodyWorld* w = World();
    if (!w || !w->race || !w->race->IsNetworkClient()) CheckAutoRescue();
    if (RunsComputerDriver()) ProcessAI();
    ProcessControls();
}

void CCar::ProcessControls()
{
    CRigidBodyWorld* w = World();
    CCarRace* race = w ? w->race : nullptr;
    uint8_t* b = controls.button;

    if (b[kCtlNextCamera]) {
        if (race) race->ChangeCamera(*this, 2);
        b[kCtlNextCamera] = 0;
    }
    if (b[kCtlPrevCamera]) {
        if (race) race->ChangeCamera(*this, 3);
        b[kCtlPrevCamera] = 0;
    }

    if (raceState != kRacing) {
        b[kCtlRescueA] = b[kCtlRescueB] = 0;
        requestA = requestB = 0;
    }
    // A finished or wrecked truck keeps its controls for a while, then stands on its hand brake;
    // nobody drives a truck whose computer left or whose player is away.
    if (((raceState == kFinished || raceState == kWrecked) && w &&
         w->SimClock() - finishTime > w->Params()[GP_PLAYER_END_DELAY]) ||
        StandsHeld()) {
        for (int c : {kCtlLeft, kCtlRight, kCtlAccelerate, kCtlBrake, kCtlTurbo, kCtlGearUp, kCtlGearDown,
                      kCtlBackLeft, kCtlBackRight})
            b[c] = 0;
        for (float& a : controls.axis) a = 0.0f;
    }

    const int analog = IsAnalog();
    Steer(analog);
    UpdateDriveTrain(analog, b[kCtlAccelerate], b[kCtlBrake], b[kCtlGearUp], b[kCtlGearDown], controls.axis[1],
                     controls.axis[2]);
    UseTurbo(b[kCtlTurbo]);

    if (rescueInProgress || (race && race->IsNetworkClient())) {
        b[kCtlRescueA] = b[kCtlRescueB] = 0;
        if (!rescueInProgress) requestA = requestB = 0;
    } else if (requestB || b[kCtlRescueB]) {
        FindRescuePoint();
    } else if (requestA || b[kCtlRescueA]) {
        StartRescue();
    }
}
