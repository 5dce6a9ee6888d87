// Key codes, car-control bindings and the input devices' arithmetic.
#include <string>

#include <gtest/gtest.h>

#include "app/CGameApp.h"
#include "core/GClass.h"
#include "core/GLog.h"
#include "core/ReportLogTest.h"
#include "support/TestSupport.h"
#include "sys/SysKeyTable.h"
#include "sys/SysWindow.h"

namespace {

// The application is created without initialising the game, opening a window or starting input.
// Tests fill in controller records and send key or mouse messages by hand, then read the resulting
// state, the message queue and the log files. A test that starts input must stop it itself,
// because TearDown does not.
class InputTest : public ReportLogTest {
protected:
    void SetUp() override
    {
        ReportLogTest::SetUp();
        // logPath comes from the base fixture, so its SetUp has to run first. The warning file is
        // placed beside the log and switched on before the application is created, so that
        // warnings from its construction are caught too.
        warningPath = logPath.parent_path() / "warning.txt";
        std::snprintf(gc->warningPath, sizeof gc->warningPath, "%s", warningPath.string().c_str());
        gc->warningEnabled = 1;
        app = new CGameApp;
    }
    void TearDown() override
    {
        delete app;
        ReportLogTest::TearDown();
    }
    std::string Warnings() { return testsupport::ReadFile(warningPath); }

    // A controller record as enumeration would make it.
    GGameController* AddController(uint32_t deviceType, int axes, int buttons, const char* name)
    {
        // In deviceType the low byte is the device's type and the next byte its subtype, as
        // DirectInput packs them: 0x0316 is type 0x16 with subtype 3. Controllers are addressed by
        // the order of these calls, starting at 0.
        auto* c = new GGameController(app);
        c->info.deviceType = deviceType;
        c->info.axes = axes;
        c->info.buttons = buttons;
        c->info.flags = 1;
        c->info.instanceName = name;
        app->input.controllers.Push(c);
        return c;
    }

    std::vector<GMessage> Drain()
    {
        // Reading takes the messages out of the queue, so a second call returns just those that
        // arrived in between.
        std::vector<GMessage> out;
        GMessage m;
        while (app->queue.Get(m)) out.push_back(m);
        return out;
    }

    CGameApp* app = nullptr;
    std::filesystem::path warningPath;
};

TEST(KeyCodes, EveryPhysicalKeyGivesItsCodeOnBothBuildsAndEveryNameItsCode)
{
    int count = 0;
    const sys::PhysicalKey* keys = sys::PhysicalKeys(&count);
    // Without this check an empty or shortened table would let the loop pass with little or
    // nothing tested.
    ASSERT_GT(count, 100);
    for (int i = 0; i < count; ++i) {
        const sys::PhysicalKey& k = keys[i];
        EXPECT_EQ(CGame::KeyCodeOfMessage(k.virtualKey, sys::KeyMessageParameter(k, false)), k.keyCode)
            << "usage " << k.usage;
        // Code 0 stands for no key, and such an entry needs no name.
        if (k.keyCode) {
            EXPECT_STRNE(CGame::KeyName(k.keyCode), "") << "usage " << k.usage;
        }
        // With Num Lock off the keypad acts as the navigation keys and still names the keypad key,
        // except the decimal key, which the table gives its own code.
        if (k.virtualKeyNav) {
            int expected = k.virtualKey == 110 ? 179 : k.keyCode;
            EXPECT_EQ(CGame::KeyCodeOfMessage(k.virtualKeyNav, sys::KeyMessageParameter(k, false)), expected)
                << "usage " << k.usage;
        }
    }
    // This checks the way back from name to code. Two codes sharing a name would fail here, since
    // the name can give just one of them. Code 0 is left out because it is also the answer for an
    // unknown name.
    for (int code = 1; code < 256; ++code) {
        const char* name = CGame::KeyName(code);
        if (*name) {
            EXPECT_EQ(CGame::KeyCode(name), code) << name;
        }
    }
    EXPECT_STREQ(CGame::KeyName(0), "");
    EXPECT_STREQ(CGame::KeyName(86), "");
    // The button names end at the top of the code range: button n has code 223 + n, so Button 32
    // is 255 and Button 7 is 230.
    EXPECT_STREQ(CGame::KeyName(255), "Button 32");
    EXPECT_EQ(CGame::KeyCode("space"), 0);   // names match exactly
    EXPECT_EQ(CGame::KeyCode("Space"), 57);
}

TEST(KeyCodes, KeyMessagesAreToldApartByExtendedFlagAndScanCode)
{
    // Rows with the same virtual key differ in scan code or extended flag, so the virtual key
    // alone cannot decide. In the extended rows that give a key, the code is the scan code plus
    // 128: 0x48 is 72, and arrow Up is 200.
    struct Case {
        int vk, scan, extended, code;
    } cases[] = {
        {38, 0x48, 0, 72},  {38, 0x48, 1, 200},   // keypad 8 with Num Lock off, arrow Up
        {18, 0x38, 1, 184}, {18, 0x38, 0, 56},    // right and left Alt
        {16, 0x36, 0, 54},  {16, 0x2A, 0, 42},    // right and left Shift by scan code
        {16, 0x10, 0, 0},                          // Shift with an unknown scan code: no key
        {13, 0x1C, 1, 156}, {91, 0x5B, 1, 0},      // keypad Enter; the Windows key has no code
    };
    for (const Case& c : cases) {
        // This is the layout of a Windows key message parameter: repeat count in the low word,
        // scan code from bit 16, extended flag in bit 24. Arrow Up gives 0x01480001.
        intptr_t lParam = 1 | (c.scan << 16) | (c.extended << 24);
        EXPECT_EQ(CGame::KeyCodeOfMessage(c.vk, lParam), c.code) << c.vk << "/" << c.scan << "/" << c.extended;
    }
}

TEST_F(InputTest, DefaultBindingsRoundTripThroughTheSavedConfigurationByKeyName)
{
    // A fresh folder holds no saved bindings, so LoadControls has to supply the defaults and also
    // enter them into the configuration.
    auto dir = testsupport::FreshDir("qv");
    gc->config.SetStorage(GConfig::kFolder, dir.string().c_str());
    app->game.LoadControls();
    for (int set = 0; set < kControlSetCount; ++set) {
        for (int action = 0; action < kCarActionCount; ++action) {
            int code = CGame::DefaultBinding(set, action);
            EXPECT_EQ(app->game.bindings[set][action], code) << set << "/" << action;
            // The fallback "?" is no key name, so a missing entry cannot pass for an unbound
            // action, whose stored text is empty.
            EXPECT_STREQ(gc->config.GetText2("car controls", CGame::ControlSetName(set), CGame::ActionName(action), "?"),
                         CGame::KeyName(code));
        }
    }
    // The loop compares against DefaultBinding itself, so a few entries are also pinned to fixed
    // codes.
    EXPECT_EQ(CGame::DefaultBinding(0, 4), 57);    // Keyboard 1, HandBrake: Space
    EXPECT_EQ(CGame::DefaultBinding(2, 6), 39);    // Wheel, Rescue B: ;
    EXPECT_EQ(CGame::DefaultBinding(3, 4), 0);     // Gamepad 1, HandBrake: none
    ASSERT_EQ(gc->config.Save(), 1);

    // The files hold every binding by its key name (an empty text for none).
    GConfig reread;
    ASSERT_EQ(reread.OpenDirectory(dir.string().c_str(), 0), 1);
    for (int set = 0; set < kControlSetCount; ++set) {
        GConfigHandle h = reread.Open("car controls", CGame::ControlSetName(set));
        for (int action = 0; action < kCarActionCount; ++action) {
            // A result of 0 means the entry was read. Its text lands in reread.value, which the
            // next read replaces, so it is compared at once.
            ASSERT_EQ(reread.ReadValue(h, CGame::ActionName(action)), 0) << set << "/" << action;
            EXPECT_STREQ(reread.value, CGame::KeyName(CGame::DefaultBinding(set, action)));
        }
        reread.CloseSection(h);
    }
    // An empty text for an unbound action is valid and must not be reported as a bad key name.
    EXPECT_EQ(Warnings(), "");
}

TEST_F(InputTest, AKeyNameThatIsNoKeyIsReportedAndLeavesTheActionUnbound)
{
    // Both entries are set before LoadControls, which turns the names into codes. Set 0 is
    // "Keyboard 1" and action 4 is HandBrake; set 4 is "Gamepad 2" and action 2 is Accelerate.
    gc->config.SetString2("car controls", "Keyboard 1", "HandBrake", "space");   // differs only in case
    gc->config.SetString2("car controls", "Gamepad 2", "Accelerate", "Button 7");
    app->game.LoadControls();
    EXPECT_EQ(app->game.bindings[0][4], 0);
    EXPECT_EQ(app->game.bindings[4][2], 230);
    EXPECT_EQ(app->game.bindings[0][0], 203);   // the rest keep their defaults
    EXPECT_NE(Warnings().find("car controls/Keyboard 1/HandBrake: \"space\" is not a key name"), std::string::npos)
        << Warnings();
    // The binding becomes 0, but the player's text is not overwritten by a default or an empty
    // name.
    EXPECT_STREQ(gc->config.GetText2("car controls", "Keyboard 1", "HandBrake", ""), "space");   // kept as written
}

TEST_F(InputTest, ControlsAreKeysButtonsOrGamepadAxisDirections)
{
    // No device is started: the mode is set directly and the state that polling would deliver is
    // written into the record.
    app->input.mode = INPUT_DIRECTX8;
    GGameController* pad = AddController(0x15, 2, 4, "Pad");
    // The same code goes into a gamepad set and a keyboard set to show that the set decides
    // whether it means an axis direction or a key.
    app->game.bindings[3][0] = kKeyJoyLeft;
    app->game.bindings[0][0] = kKeyJoyLeft;
    // Button codes run on from kKeyButton1, so adding 2 selects buttons[2], the third button.
    app->game.bindings[3][4] = kKeyButton1 + 2;
    app->game.bindings[0][5] = 30;   // A

    // The arguments are control set, controller index and action. An axis counts as a direction
    // once it is far enough from the centre: -600 is left and -400 is not.
    pad->state.lX = -600;
    EXPECT_EQ(app->game.IsControlActive(3, 0, 0), 1);
    EXPECT_EQ(app->game.IsControlActive(0, 0, 0), 0);   // keyboard sets read 131 as a key
    pad->state.lX = -400;
    EXPECT_EQ(app->game.IsControlActive(3, 0, 0), 0);
    EXPECT_EQ(app->game.IsControlActive(3, 0, 4), 0);
    pad->state.buttons[2] = 0x80;
    EXPECT_EQ(app->game.IsControlActive(3, 0, 4), 1);
    // The button is still held down here, so the two zeros come from the missing controller and
    // the missing set.
    EXPECT_EQ(app->game.IsControlActive(3, -1, 4), 0);   // no controller
    EXPECT_EQ(app->game.IsControlActive(-1, 0, 4), 0);   // no control set

    // Key messages are ignored until this flag is set, so the key presses below depend on it.
    app->game.initialised = 1;
    EXPECT_EQ(app->game.IsControlActive(0, 0, 5), 0);
    // Scan code 0x1E is 30, the code bound to this action above. The key counts as held until the
    // matching key-up message.
    app->game.OnKeyDown('A', 1 | (0x1E << 16));
    EXPECT_EQ(app->game.IsControlActive(0, 0, 5), 1);
    app->game.OnKeyUp('A', 1 | (0x1E << 16));
    EXPECT_EQ(app->game.IsControlActive(0, 0, 5), 0);
}

TEST_F(InputTest, KeyMessagesBeforeTheShellIsInitialisedChangeNothing)
{
    // Scan code 0x1D without the extended flag is the left Control key, code 29. The same message
    // is sent again after the flag is set, so the flag alone explains the different outcome.
    app->game.OnKeyDown(sys::kVkControl, 1 | (0x1D << 16));
    EXPECT_EQ(app->game.keyState[29], 0);
    EXPECT_EQ(app->keyModifiers, 0);
    app->game.initialised = 1;
    app->game.OnKeyDown(sys::kVkControl, 1 | (0x1D << 16));
    EXPECT_EQ(app->game.keyState[29], 0x80);
    EXPECT_EQ(app->keyModifiers, 1);
    app->game.ClearKeys();
    EXPECT_EQ(app->game.keyState[29], 0);
}

TEST_F(InputTest, AxesSplitTheYAxisIntoTwoPedalsUnlessTheWheelHasItsOwn)
{
    // In this mode the stick's Y axis is shared by two pedals: positive Y presses axis 2, negative
    // Y axis 1, and both report positive values. The pedals have a dead zone: 600 gives 0.5
    // instead of 0.6 and -50 gives nothing, while steering is proportional, -250 giving -0.25. The
    // one-axis paddle has no pedals. The wheel reads axis 1 from Y and axis 2 from Z and keeps
    // their signs.
    app->input.mode = INPUT_DIRECTX8;
    GGameController* stick = AddController(0x14, 2, 8, "Stick");
    GGameController* single = AddController(0x14, 1, 2, "Paddle");
    GGameController* wheel = AddController(0x0316, 3, 8, "Wheel");   // driving, separate pedals
    struct Case {
        GGameController* c;
        int lX, lY, lZ, axis;
        float expected;
    } cases[] = {
        {stick, 0, 600, 0, 2, 0.5f},   {stick, 0, 600, 0, 1, 0.0f},  {stick, 0, -600, 0, 1, 0.5f},
        {stick, 0, -50, 0, 1, 0.0f},   {stick, 0, -50, 0, 2, 0.0f},  {stick, -250, 0, 0, 0, -0.25f},
        {stick, 0, 600, 0, 3, 0.0f},   {single, 0, 900, 0, 2, 0.0f}, {single, 700, 0, 0, 0, 0.7f},
        {wheel, 0, -300, 800, 1, -0.3f}, {wheel, 0, -300, 800, 2, 0.8f},
    };
    for (const Case& c : cases) {
        c.c->state.lX = c.lX;
        c.c->state.lY = c.lY;
        c.c->state.lZ = c.lZ;
        // The index repeats the order in which the three controllers were added.
        int index = c.c == stick ? 0 : (c.c == single ? 1 : 2);
        EXPECT_NEAR(app->input.Axis(index, c.axis), c.expected, 1e-5) << c.c->info.instanceName << " axis " << c.axis;
    }
    EXPECT_EQ(app->input.Axis(-1, 0), 0.0f);
    // The same wheel read through DirectInput 3/5 has no pedal axes of its own.
    app->input.mode = INPUT_DIRECTX5OR3;
    // The wheel still holds Y -300 and Z 800 from the last case. Z is no longer used, and a
    // negative Y presses the other pedal, so axis 2 falls from 0.8 to 0.
    EXPECT_NEAR(app->input.Axis(2, 2), 0.0f, 1e-6);
}

TEST_F(InputTest, ControllersAreListedAndFoundByKind)
{
    app->input.mode = INPUT_DIRECTX8;
    AddController(0x15, 2, 10, "Pad");
    AddController(0x14, 2, 4, "Stick");
    AddController(0x16, 3, 12, "Wheel");
    AddController(0x0213, 2, 2, "Old joystick");   // another type with the joystick subtype
    const char* names[8];
    // Kind 1 covers joysticks and wheels, kind 0 gamepads. The result is the number of names
    // written, in the order the controllers were added.
    ASSERT_EQ(app->input.ListControllers(1, names, 8), 3);
    EXPECT_STREQ(names[0], "Stick");
    EXPECT_STREQ(names[1], "Wheel");
    EXPECT_STREQ(names[2], "Old joystick");
    // The third match does not fit, so the list stops at two and a warning is logged.
    EXPECT_EQ(app->input.ListControllers(1, names, 2), 2);   // no more than the room there is
    EXPECT_NE(Warnings().find("More game controllers"), std::string::npos);
    EXPECT_EQ(app->input.ListControllers(0, names, 8), 1);

    // A search by name returns the controller's index in the whole list, not its place among its
    // kind. If no controller of the kind has that name, the first of the kind is taken: Stick, at
    // index 1.
    EXPECT_EQ(app->input.FindController(1, "Wheel"), 2);
    EXPECT_EQ(app->input.FindController(1, "Old joystick"), 1);   // finding is stricter than listing
    EXPECT_EQ(app->input.FindController(1, "nobody"), 1);         // the first of the kind
    EXPECT_EQ(app->input.FindController(0, "nobody"), 0);
    EXPECT_STREQ(app->input.ControllerName(2), "Wheel");
    EXPECT_STREQ(app->input.ControllerName(9), "");
    EXPECT_EQ(app->input.IsControllerAttached(1), 1);

    GGameController* pad = app->input.Controller(0);
    pad->state.buttons[9] = 0x80;
    pad->state.buttons[11] = 0x80;   // beyond the pad's ten buttons
    // Ten buttons have indices 0 to 9, so 9 is found while the pressed entry 11 is ignored, both
    // in this search and when asked for directly.
    EXPECT_EQ(app->input.FirstPressedButton(0), 9);
    EXPECT_EQ(app->input.Button(0, 9), 0x80);
    EXPECT_EQ(app->input.Button(0, 11), 0);
    EXPECT_EQ(app->input.FirstPressedButton(-1), -1);

    // The second and third arguments choose the X and Y factors separately: choice 0 gives 0.5 and
    // choice 3 gives 4/3.
    app->input.SetAxisScale(2, 0, 3);
    EXPECT_FLOAT_EQ(app->input.Controller(2)->xFactor, 0.5f);
    EXPECT_FLOAT_EQ(app->input.Controller(2)->yFactor, 1.3333334f);
    app->input.SetAxisScale(2, 7, 0);   // no such choice: reported, factors unchanged
    EXPECT_FLOAT_EQ(app->input.Controller(2)->xFactor, 0.5f);

    app->input.FreeControllers();
    EXPECT_EQ(app->input.controllers.Count(), 0);
    // With no controller of the kind left there is nothing to fall back on, so the result is -1
    // and not an index.
    EXPECT_EQ(app->input.FindController(0, "Pad"), -1);

    // DirectInput 3/5 tells kinds by subtype alone.
    app->input.mode = INPUT_DIRECTX5OR3;
    // Here subtype 4 makes a gamepad and subtype 3 a stick.
    AddController(0x0404, 2, 4, "Pad 3");
    AddController(0x0304, 3, 4, "Flight stick");
    EXPECT_EQ(app->input.ListControllers(0, names, 8), 1);
    EXPECT_EQ(app->input.ListControllers(1, names, 8), 1);
    // The flight stick is listed as kind 1 but does not meet the stricter test for finding, and no
    // other controller can stand in for it.
    EXPECT_EQ(app->input.FindController(1, "Flight stick"), -1);
}

TEST_F(InputTest, MouseSpeedComesFromTheConfigurationAndScalesWindowMessageMoves)
{
    gc->config.SetFloat("mouse", "speed", 2.5f);
    // Start reads the speed from the configuration, so it has to be set beforehand.
    ASSERT_EQ(app->input.Start(INPUT_WIN), 1);
    EXPECT_FLOAT_EQ(app->input.mouseSpeed, 2.5f);
    // The point is packed as in a window message, x in the low word and y in the high word. The
    // masks keep a negative value within its 16 bits: -2 becomes 0xFFFE and must be read back as
    // signed.
    auto point = [](int x, int y) { return static_cast<intptr_t>((x & 0xFFFF) | ((y & 0xFFFF) << 16)); };
    app->input.OnMouseMessage(sys::kWmMouseMove, 0, point(100, 100));
    app->input.OnMouseMessage(sys::kWmMouseMove, 0, point(103, 98));
    app->input.OnMouseMessage(sys::kWmMouseMove, 0, point(-2, 98));   // negative client coordinates
    std::vector<GMessage> got = Drain();
    ASSERT_EQ(got.size(), 3u);
    // The first position has nothing to be compared with, so it yields no movement.
    EXPECT_EQ(got[0].arg1, 0);
    // Moves are the difference from the previous position times the speed: (103 - 100) * 2.5 is
    // 7.5, and (98 - 100) * 2.5 is -5.
    EXPECT_EQ(got[1].arg1, 7);    // 7.5 truncated
    EXPECT_EQ(got[1].arg2, -5);
    // From 103 to -2 is -105, times 2.5. Read as unsigned, the x of 65534 would give a huge move
    // to the right.
    EXPECT_EQ(got[2].arg1, -262);  // -262.5 truncated toward zero
    app->input.Stop();
    // The speed must still be in the configuration after Stop, since the next Start takes it from
    // there.
    EXPECT_FLOAT_EQ(gc->config.GetFloat("mouse", "speed", 0.0f), 2.5f);

    // A second start keeps the player's speed.
    ASSERT_EQ(app->input.Start(INPUT_WIN), 1);
    EXPECT_FLOAT_EQ(app->input.mouseSpeed, 2.5f);
    app->input.Stop();

    // A speed that would stop or turn the pointer is reported and not used.
    gc->config.SetString("mouse", "speed", "-1");
    ASSERT_EQ(app->input.Start(INPUT_WIN), 1);
    // The refused value is replaced by a speed of 1, which leaves mouse moves unscaled.
    EXPECT_FLOAT_EQ(app->input.mouseSpeed, 1.0f);
    EXPECT_NE(Warnings().find("mouse/speed"), std::string::npos);
    app->input.Stop();
}

TEST_F(InputTest, ADirectInputFailureMadeUpForByAFallbackLeavesNoError)
{
    // No window: the exclusive mouse cannot be set up, so DirectInput fails at one of its steps.
    ASSERT_EQ(app->window, nullptr);
    // The result is 1 although DirectInput failed, because window messages took over.
    ASSERT_EQ(app->input.StartWithFallback(), 1);
    // The error state must be empty again, or a start that succeeded would look failed. The cause
    // stays available in failedCode and in the logs.
    EXPECT_FALSE(app->errorState.HasError());
    // The mode that really started is written to the configuration.
    EXPECT_EQ(gc->config.GetInt("input", "type", -1), app->input.mode);
    EXPECT_EQ(app->input.mode, INPUT_WIN);
    EXPECT_NE(app->input.failedCode, 0);
    std::string raport = Log();
    EXPECT_NE(raport.find("Starting input in INPUT_DIRECTX8 mode"), std::string::npos);
    EXPECT_NE(raport.find("DirectInput initialization error."), std::string::npos);
    EXPECT_NE(Warnings().find("Cannot start Input DirectX v 8.0"), std::string::npos);
    app->input.Stop();
}

TEST_F(InputTest, OnLinuxTheConfiguredWindowMessageModeIsTakenAsItIs)
{
    // Where input/type does not select the window mode, DirectInput would be tried first and the
    // checks below would not apply.
    if (!sys::kInputTypeSelectsWindowMode) GTEST_SKIP() << "Windows starts DirectInput whatever input/type says";
    gc->config.SetInt("input", "type", INPUT_WIN);
    ASSERT_EQ(app->input.StartWithFallback(), 1);
    EXPECT_EQ(app->input.mode, INPUT_WIN);
    // A code of 0, with no DirectInput line in the log, shows that the mode was chosen directly
    // and not reached as a fallback.
    EXPECT_EQ(app->input.failedCode, 0);
    EXPECT_EQ(Log().find("INPUT_DIRECTX8"), std::string::npos);
    EXPECT_EQ(gc->config.GetInt("input", "type", -1), INPUT_WIN);
    app->input.Stop();
}

} // namespace
