// A truck on a real game controller: found through the platform's input, its axes sampled into
// the truck's controls, and its loss in the middle of a race.
#include "CarControlWorld.h"
#include "sys/SysWindow.h"

#ifndef _WIN32
#include <SDL.h>
#endif

namespace {

intptr_t PlainProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return sys::DefaultWindowProcedure(window, message, wParam, lParam);
}

// The application's input started as the game starts it, on a window of the test's own.
class CarDevices : public CarControlWorld {
protected:
    void SetUp() override
    {
        CarControlWorld::SetUp();
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "KestrundoCarDevices", 108, &PlainProcedure));
        window = sys::CreateMainWindow(nullptr, "KestrundoCarDevices", "devices", true, sys::Rect{0, 0, 64, 64},
                                       nullptr);
        ASSERT_NE(window, nullptr);
        app->window = window;
    }
    void TearDown() override
    {
        app->input.Stop();
        if (window) sys::DestroyMainWindow(window);
        app->window = nullptr;
        CarControlWorld::TearDown();
    }
    CarControls Sample()
    {
        CarControls sampled;
        car->ReadControls(sampled);
        return sampled;
    }
    void* window = nullptr;
};

#ifndef _WIN32

TEST_F(CarDevices, AVirtualWheelSteersAndBrakesTheTruckAndItsLossLeavesTheKeys)
{
    // The test's window need not have the focus under the virtual display.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    ASSERT_EQ(app->input.Start(INPUT_DIRECTX8), 1);
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 4, 0);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* handle = SDL_JoystickOpen(index);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(app->input.EnumControllers(), 1);

    config.SetString2("joy", "wheel", "scaleX", "1");
    car->SetController(kDriverLocal, 0, kControllerWheel);
    ASSERT_EQ(car->controllerKind, kControllerWheel);
    ASSERT_GE(car->device, 0);
    GGameController* wheel = app->input.Controller(car->device);
    ASSERT_NE(wheel, nullptr);
    EXPECT_NE(wheel->device, nullptr);   // acquired
    EXPECT_EQ(wheel->xFactor, 0.75f);
    EXPECT_EQ(wheel->yFactor, 2.0f);
    EXPECT_EQ(Joy("wheel", "scaleY"), "4");
    EXPECT_EQ(car->IsAnalog(), 1);

    // Half right and the pedal axis pushed fully one way, then the other. The response factors
    // are stored for the device; the axes reach the truck as the input reads them (dead zone 1%,
    // pedals with a dead band of 0.1).
    struct Step {
        Sint16 x, y;
        float steer, throttle, brake;
    } steps[] = {
        {16384, 32767, 0.495f, 0.0f, 0.9f},
        {-32767, -32767, -1.0f, 0.9f, 0.0f},
        {0, 0, 0.0f, 0.0f, 0.0f},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 0, s.x), 0);
        ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 1, s.y), 0);
        const CarControls sampled = Sample();
        EXPECT_NEAR(sampled.axis[0], s.steer, 0.002f) << s.x;
        EXPECT_NEAR(car->controls.axis[0], s.steer, 0.002f) << s.x;
        EXPECT_NEAR(car->controls.axis[1], s.throttle, 0.002f) << s.y;
        EXPECT_NEAR(car->controls.axis[2], s.brake, 0.002f) << s.y;
    }

    // Unplugged in the middle of the race: the axes fall to rest and the set's keys still drive.
    ASSERT_EQ(SDL_JoystickSetVirtualAxis(handle, 0, 20000), 0);
    Sample();
    ASSERT_GT(car->controls.axis[0], 0.5f);
    SDL_JoystickClose(handle);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0);
    bindings.Press({kCtlAccelerate});
    for (int tick = 0; tick < 3; ++tick) Sample();
    EXPECT_EQ(car->controls.axis[0], 0.0f);
    EXPECT_EQ(car->controls.button[kCtlAccelerate], 1);
    EXPECT_EQ(bindings.lastSet, kControllerWheel);
    car->ProcessControls();

    // Choosing the wheel again finds none now.
    app->input.EnumControllers();
    car->SetController(kDriverLocal, 0, kControllerKeys0);
    car->SetController(kDriverLocal, 0, kControllerWheel);
    EXPECT_EQ(car->controllerKind, kControllerNone);
    EXPECT_EQ(car->device, -1);
}

#else

TEST_F(CarDevices, WithoutAControllerTheWheelAndGamepadsAreNoneAndSamplingGoesOn)
{
    ASSERT_EQ(app->input.StartWithFallback(), 1);
    app->input.EnumControllers();
    if (app->input.controllers.Count() > 0) GTEST_SKIP() << "this machine has a game controller";
    for (int kind : {kControllerWheel, kControllerPad1, kControllerPad2}) {
        car->SetController(kDriverLocal, 0, kControllerKeys0);
        car->SetController(kDriverLocal, 0, kind);
        EXPECT_EQ(car->controllerKind, kControllerNone) << kind;
        EXPECT_EQ(car->device, -1) << kind;
        bindings.Press({kCtlAccelerate});
        Sample();
        EXPECT_EQ(car->controls.button[kCtlAccelerate], 0) << kind;
        for (float a : car->controls.axis) EXPECT_EQ(a, 0.0f);
    }
}

#endif

} // namespace
