// The truck's controls: the snapshot's bytes, sampling and merging with latches, the controller
// assignment with its devices and axis scales, and the per-tick processing after the finish.
#include <cstring>

#include "CarControlWorld.h"

namespace {

using CarControlsTest = CarControlWorld;

TEST(CarControlsBytes, LittleEndianWithThePaddingAlwaysZero)
{
    CarControls c;
    c.button[kCtlLeft] = 1;
    c.button[kCtlNextCamera] = 1;
    c.byItself = 0xA8 | CarControls::kBackWheelsByThemselves;   // and bits that mean nothing
    c.padding = 0x55;   // whatever memory held
    c.axis[0] = -1.0f;
    c.axis[1] = 0.5f;
    c.axis[2] = 0.25f;
    uint8_t out[CarControls::kSize];
    std::memset(out, 0xEE, sizeof out);
    c.Write(out);
    const uint8_t expected[CarControls::kSize] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0,
                                                  0x00, 0x00, 0x80, 0xBF, 0x00, 0x00, 0x00, 0x3F, 0x00, 0x00, 0x80, 0x3E};
    EXPECT_EQ(std::memcmp(out, expected, sizeof out), 0);

    // Garbage in: the padding reads as 0, byItself as its two bits, a control byte as pressed or
    // not, the axes as they stand.
    uint8_t in[CarControls::kSize];
    std::memset(in, 0xC3, sizeof in);
    std::memcpy(in + 16, expected + 16, 12);
    CarControls r;
    r.Read(in);
    EXPECT_EQ(r.padding, 0);
    EXPECT_EQ(r.byItself, CarControls::kGearsByThemselves | CarControls::kBackWheelsByThemselves);
    for (uint8_t b : r.button) EXPECT_EQ(b, 1);
    EXPECT_EQ(r.axis[0], -1.0f);
    EXPECT_EQ(r.axis[1], 0.5f);
    EXPECT_EQ(r.axis[2], 0.25f);
}

TEST_F(CarControlsTest, HeldGearUpLatchesOnceAndALatchSurvivesAnEqualSnapshot)
{
    // Each row is one tick's keys; the drive train consumes the gear latch after the tick.
    struct Tick {
        std::initializer_list<int> held;
        int changed;     // ReadControls' answer
        int gearUp;      // latched on this tick
        int rescueA;     // still latched (never consumed here)
    } ticks[] = {
        {{kCtlGearUp}, 1, 1, 0},
        {{kCtlGearUp}, 0, 0, 0},                          // held: nothing new
        {{kCtlGearUp, kCtlLeft}, 1, 0, 0},                // held through another change
        {{kCtlLeft}, 1, 0, 0},                            // released
        {{kCtlLeft, kCtlGearUp}, 1, 1, 0},                // pressed again
        {{kCtlRescueA}, 1, 0, 1},
        {{}, 1, 0, 1},                                    // a release does not clear a latch
        {{}, 0, 0, 1},                                    // an equal snapshot leaves it
    };
    int row = 0;
    for (const Tick& t : ticks) {
        bindings.Press(t.held);
        CarControls sampled;
        EXPECT_EQ(car->ReadControls(sampled), t.changed) << row;
        for (int c = 0; c < kCarControlCount; ++c) EXPECT_EQ(sampled.button[c], bindings.pressed[c]) << row;
        EXPECT_EQ(car->controls.button[kCtlGearUp], t.gearUp) << row;
        EXPECT_EQ(car->controls.button[kCtlRescueA], t.rescueA) << row;
        EXPECT_EQ(car->controls.button[kCtlLeft], bindings.pressed[kCtlLeft]) << row;
        EXPECT_EQ(std::memcmp(car->lastSample.button, bindings.pressed, kCarControlCount), 0) << row;
        car->controls.button[kCtlGearUp] = 0;
        ++row;
    }
    EXPECT_EQ(bindings.lastSet, kControllerKeys0);
    EXPECT_EQ(bindings.lastDevice, -1);
}

TEST_F(CarControlsTest, AMergedSnapshotIsTheLastSampleSoARepeatedRemoteSnapshotDoesNotLatchAgain)
{
    CarControls remote;
    remote.button[kCtlRescueA] = 1;
    remote.button[kCtlGearDown] = 1;
    remote.axis[0] = 0.3f;
    remote.padding = 7;   // whatever the packet's memory held
    remote.byItself = 0x80 | CarControls::kGearsByThemselves;
    car->MergeControls(remote);
    EXPECT_EQ(car->controls.button[kCtlRescueA], 1);
    EXPECT_EQ(car->controls.button[kCtlGearDown], 1);
    EXPECT_EQ(car->controls.axis[0], 0.3f);
    EXPECT_EQ(car->controls.padding, 0);
    EXPECT_EQ(car->lastSample.padding, 0);
    EXPECT_EQ(car->controls.byItself, CarControls::kGearsByThemselves);
    EXPECT_EQ(car->lastSample.byItself, CarControls::kGearsByThemselves);
    EXPECT_EQ(car->lastSample.button[kCtlRescueA], 1);

    // The truck consumes both; the client sends the same held snapshot again.
    car->controls.button[kCtlRescueA] = 0;
    car->controls.button[kCtlGearDown] = 0;
    car->MergeControls(remote);
    EXPECT_EQ(car->controls.button[kCtlRescueA], 0);
    EXPECT_EQ(car->controls.button[kCtlGearDown], 0);

    // Released and pressed again, it latches.
    CarControls released;
    car->MergeControls(released);
    car->MergeControls(remote);
    EXPECT_EQ(car->controls.button[kCtlRescueA], 1);
}

// A remote player's snapshots come by datagram: one that arrives after a newer one (an older
// tick) does not take the truck back to it.
TEST_F(CarControlsTest, ARemoteSnapshotOlderThanTheNewestMergedIsDropped)
{
    car->SetController(kDriverRemote, 77, kControllerNone);
    CarControls pressed, released;
    pressed.button[kCtlAccelerate] = 1;
    car->MergeControls(released, 120);
    car->MergeControls(pressed, 100);   // sent before the release, arrived after it
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 0);
    car->MergeControls(pressed, 120);   // the same tick again is taken
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
    car->MergeControls(released, 121);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 0);
    // A new controller (a new race) starts counting again.
    car->SetController(kDriverRemote, 78, kControllerNone);
    car->MergeControls(pressed, 3);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
}

TEST_F(CarControlsTest, NothingIsSampledWhileACommandIsTypedAndUnderEModeOnlyTheCurrentCamerasTruck)
{
    bindings.Press({kCtlAccelerate});
    bindings.typing = 1;
    CarControls sampled;
    EXPECT_EQ(car->ReadControls(sampled), 0);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 0);
    bindings.typing = 0;

    switches[kSwitchEMode] = 1.0f;
    car->controllerKind = kControllerKeys1;
    EXPECT_EQ(car->ReadControls(sampled), 0);   // not the current camera's truck: set -1
    EXPECT_EQ(bindings.lastSet, -1);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 0);
    race.currentCamera = 1;
    EXPECT_EQ(car->ReadControls(sampled), 1);   // set 0 whatever its own kind
    EXPECT_EQ(bindings.lastSet, 0);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
}

// Game controllers as enumeration makes them, without a device behind them.
class CarControllers : public CarControlsTest {
protected:
    void SetUp() override
    {
        CarControlsTest::SetUp();
        app->input.mode = INPUT_DIRECTX8;
    }
    GGameController* Add(uint32_t type, const char* name, int attached = 1)
    {
        auto* c = new GGameController(app.get());
        c->info.deviceType = type;
        c->info.axes = 3;
        c->info.buttons = 8;
        c->info.flags = static_cast<uint32_t>(attached);
        c->info.instanceName = name;
        app->input.controllers.Push(c);
        return c;
    }
};

TEST_F(CarControllers, AMissingOrDetachedWheelLeavesNoControllerAndNothingPressed)
{
    bindings.Press({kCtlAccelerate, kCtlRescueA});
    Add(0x15, "Pad");   // a gamepad is no wheel
    car->SetController(kDriverLocal, 0, kControllerWheel);
    EXPECT_EQ(car->controllerKind, kControllerNone);
    EXPECT_EQ(car->device, -1);
    CarControls sampled;
    EXPECT_EQ(car->ReadControls(sampled), 0);
    EXPECT_EQ(bindings.lastSet, -1);
    for (uint8_t b : car->controls.button) EXPECT_EQ(b, 0);

    Add(0x16, "Wheel", 0);   // there, but not attached
    car->SetController(kDriverLocal, 0, kControllerKeys0);
    car->SetController(kDriverLocal, 0, kControllerWheel);
    EXPECT_EQ(car->controllerKind, kControllerNone);
    EXPECT_EQ(car->device, -1);
}

TEST_F(CarControllers, EachGamepadReadsItsOwnAxisScalesWrittenBackAs4AndClamped)
{
    GGameController* pad1 = Add(0x15, "Pad one");
    GGameController* pad2 = Add(0x15, "Pad two");
    config.SetString2("joy", "gamepad2", "name", "Pad two");
    struct Case {
        const char* scaleX;   // null: missing
        const char* scaleY;
        float xFactor, yFactor;
        const char* storedX;
        const char* storedY;
    } cases[] = {
        {nullptr, nullptr, 2.0f, 2.0f, "4", "4"},
        {"1", "0", 0.75f, 0.5f, "1", "0"},
        {"9", "-2", 2.0f, 0.5f, "9", "-2"},   // clamped to 4 and 0, the texts left as they are
    };
    for (const Case& c : cases) {
        GConfigHandle joy = config.Open("joy");
        config.DeleteSubsection(joy, "gamepad1");
        config.CloseSection(joy);
        config.SetString2("joy", "gamepad2", "scaleX", "3");
        config.SetString2("joy", "gamepad2", "scaleY", "3");
        if (c.scaleX) config.SetString2("joy", "gamepad1", "scaleX", c.scaleX);
        if (c.scaleY) config.SetString2("joy", "gamepad1", "scaleY", c.scaleY);
        car->SetController(kDriverLocal, 0, kControllerKeys0);
        car->SetController(kDriverLocal, 0, kControllerPad1);
        EXPECT_EQ(car->controllerKind, kControllerPad1);
        EXPECT_EQ(car->device, 0);
        EXPECT_EQ(pad1->xFactor, c.xFactor) << c.storedX;
        EXPECT_EQ(pad1->yFactor, c.yFactor) << c.storedY;
        EXPECT_EQ(Joy("gamepad1", "scaleX"), c.storedX);
        EXPECT_EQ(Joy("gamepad1", "scaleY"), c.storedY);
        EXPECT_EQ(Joy("gamepad1", "name"), "");   // written back empty: the first gamepad
    }
    // The second gamepad by its configured name, with its own section's scales.
    CCar other(&world);
    other.SetController(kDriverLocal, 1, kControllerPad2);
    EXPECT_EQ(other.device, 1);
    EXPECT_EQ(pad2->xFactor, 1.3333334f);
    EXPECT_EQ(pad2->yFactor, 1.3333334f);
}

TEST_F(CarControllers, TheSameKindAgainKeepsTheDeviceAndTakesTheNewPlayerAndOptions)
{
    Add(0x15, "Pad one");
    Add(0x15, "Pad two");
    config.SetString2("joy", "gamepad1", "name", "Pad two");
    car->SetController(kDriverLocal, 0, kControllerPad1, 1, 1);
    ASSERT_EQ(car->device, 1);
    car->SetController(kDriverLocal, 1, kControllerPad1, 0, 0);
    EXPECT_EQ(car->controllerKind, kControllerPad1);
    EXPECT_EQ(car->device, 1);
    EXPECT_EQ(car->player, 1);
    EXPECT_EQ(car->gearsAuto, 0);
    EXPECT_EQ(car->steer4x4Auto, 0);
    // A keyboard set has no device.
    car->SetController(kDriverLocal, 1, kControllerKeys1);
    EXPECT_EQ(car->device, -1);
}

TEST_F(CarControlsTest, AfterTheFinishAllButTheHandBrakeIsReleasedOncePlayerEndDelayHasPassedOnTheSimulationClock)
{
    params[GP_PLAYER_END_DELAY] = 2.0f;
    car->raceState = CCar::kFinished;
    car->finishTime = 1.0f;
    auto pressAll = [&] {
        for (int c = 0; c < kCarControlCount; ++c)
            if (c != kCtlPrevCamera && c != kCtlNextCamera) car->controls.button[c] = 1;
        car->controls.axis[0] = -0.5f;
        car->controls.axis[1] = 0.7f;
        car->controls.axis[2] = 0.2f;
    };
    pressAll();
    Clock(600);   // 3.0 s: exactly the delay after the finish
    car->ProcessControls();
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
    EXPECT_EQ(car->controls.button[kCtlLeft], 1);
    EXPECT_EQ(car->controls.axis[1], 0.7f);
    // Not racing: the rescue controls go at once and no rescue starts.
    EXPECT_EQ(car->controls.button[kCtlRescueA], 0);
    EXPECT_EQ(car->controls.button[kCtlRescueB], 0);
    EXPECT_EQ(car->rescueInProgress, 0);

    for (int state : {CCar::kFinished, CCar::kWrecked}) {
        car->raceState = state;
        pressAll();
        Clock(601);
        car->ProcessControls();
        for (int c = 0; c < kCarControlCount; ++c)
            EXPECT_EQ(car->controls.button[c], c == kCtlHandBrake ? 1 : 0) << state << " " << c;
        for (float a : car->controls.axis) EXPECT_EQ(a, 0.0f);
    }
    // Still waiting at the start: the controls stay live whatever the clock.
    car->raceState = CCar::kWaiting;
    pressAll();
    car->ProcessControls();
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
}

TEST_F(CarControlsTest, CameraLatchesGoToTheRaceOnceAndTheAnalogChoice)
{
    car->controls.button[kCtlNextCamera] = 1;
    car->controls.button[kCtlPrevCamera] = 1;
    car->ProcessControls();
    car->ProcessControls();
    EXPECT_EQ(race.cameraOps, (std::vector<int>{2, 3}));
    EXPECT_EQ(car->controls.button[kCtlNextCamera], 0);

    struct Case {
        int kind, type, allByComputer;
        int analog;
    } cases[] = {
        {kControllerKeys0, kDriverLocal, 0, 0}, {kControllerPad1, kDriverLocal, 0, 0},
        {kControllerWheel, kDriverLocal, 0, 1}, {kControllerKeys0, kDriverComputer, 0, 1},
        {kControllerNone, kDriverRemote, 0, 0}, {kControllerKeys0, kDriverLocal, 1, 1},
        {kControllerNone, kDriverRemote, 1, 0},   // the switch drives only this computer's trucks
    };
    for (const Case& c : cases) {
        car->controllerKind = c.kind;
        car->controlType = c.type;
        race.allByComputer = c.allByComputer;
        EXPECT_EQ(car->IsAnalog(), c.analog) << c.kind << " " << c.type;
    }
    car->controllerKind = kControllerKeys0;
    car->controlType = kDriverLocal;
    race.allByComputer = 0;
    race.optimizing = 1;
    EXPECT_EQ(car->IsAnalog(), 1);
}

} // namespace
