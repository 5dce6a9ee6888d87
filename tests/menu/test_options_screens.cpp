// The graphics, sound and controls options screens driven by application messages: which rows
// each shows where, what the configuration reads as and what a choice writes, the settings taken
// up on leaving, and the controls screen's key capture with its question about keys of other sets.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "menu/CMenuIds.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneSound.h"
#include "menu/MenuFixture.h"
#include "race/CLevel.h"
#include "support/TestSupport.h"
#include "sys/SysWindow.h"

#ifndef _WIN32
#include <SDL.h>
#endif

namespace {

// A renderer that draws nothing and reports its level-of-detail bias support as told.
class BiasRend : public GRend {
public:
    // The support flag is fixed at construction, so a test that needs the other answer builds
    // another renderer.
    explicit BiasRend(int lodBias) : GRend(nullptr)
    {
        started = 1;
        settings.lodBiasSupported = lodBias;
    }
    void Stop(int) override {}
};

// Opens one options screen at a time straight through CMode::CreatePlane, without the menu around
// it. The current screen belongs to mode->currentScreen, the race and the renderer to this
// fixture, while app->activeRend is a plain pointer that has to be cleared by hand.
class OptionsTest : public MenuTest {
protected:
    // The screen goes first: closing the graphics hands their settings to the active renderer, so
    // app->activeRend must still point to a living one. The pointer is cleared here because `rend`
    // itself is only destroyed with the fixture, after this method.
    void TearDown() override
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
        race.reset();
        app->activeRend = nullptr;
        MenuTest::TearDown();
    }
    // A race exists (the menu mode stays the current one) until the test ends.
    void StartRace()
    {
        race = std::make_unique<CLevel>(app);
        race->runMode = 2;
        // Set after the level is built, so the menu mode is current whatever the constructor
        // leaves there.
        app->currentMode = mode;
    }
    // Replaces the current screen by a new one of the given type. Deleting the old one first lets
    // it store what it stores on leaving before the new one reads the configuration. Messages
    // still queued after opening are drained, so a later Queued() shows only what the test caused.
    // The result is null when the screen is not a T; the screen stays owned by the mode.
    template <class T>
    T* Show(int type)
    {
        delete mode->currentScreen;
        mode->currentScreen = CMode::CreatePlane(app, type);
        mode->currentScreen->modal = 0;
        Queued();
        return dynamic_cast<T*>(mode->currentScreen);
    }
    // Destroying the screen is how these tests leave it, so whatever is applied or saved on
    // leaving has happened when this returns. Pointers got from Show are dead afterwards.
    void Close()
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
    }
    // The labels from the top row down, copied into strings so that they can be compared as one
    // list.
    static std::vector<std::string> Labels(const CPlaneOptionsTab& tab)
    {
        std::vector<std::string> out;
        for (int i = 0; i < tab.RowCount(); ++i) out.push_back(tab.RowLabel(i)->GetText());
        return out;
    }
    // Sets a row's selector as a click would leave it and delivers the message it posts.
    void Choose(CPlaneOptionsTab& tab, int message, int index)
    {
        // A negative row means the screen has no row for that message. The assertion ends only
        // this helper, and the calling test runs on with the failure recorded.
        const int row = tab.RowOf(message);
        ASSERT_GE(row, 0) << message;
        tab.RowSelector(row)->SetIndex(index);
        Post(message);
    }
    // The default "(none)" tells a key that was never written from one written as empty text.
    static std::string Setting(const char* section, const char* key)
    {
        return gc->config.GetText2(section, nullptr, key, "(none)");
    }

    std::unique_ptr<CLevel> race;
    // Owned here while app->activeRend points to it; whoever replaces or drops it must update that
    // pointer too.
    std::unique_ptr<BiasRend> rend;
};

// The six rows present in each case of the test below, in order. The three display rows come
// before them and the sharpness after them, when shown.
const std::vector<std::string> kGraphicsTail = {"View distance", "Shadows", "Environment Mapping",
                                                "Sand and Dust Effects", "Treadmark Effects", "Weather Effects"};

// The expected list is head, common rows and tail joined. The display rows depend on there being
// no race, the sharpness on a renderer that reports bias support; having no renderer counts as no
// support.
TEST_F(OptionsTest, GraphicsRowsDependOnTheRaceAndTheRenderersBias)
{
    struct Case {
        bool inRace;
        int bias;   // -1: no renderer
        std::vector<std::string> head, tail;
    } cases[] = {
        {false, 1, {"Driver", "Resolution", "Colordepth"}, {"Texture Sharpness"}},
        {false, 0, {"Driver", "Resolution", "Colordepth"}, {}},
        {false, -1, {"Driver", "Resolution", "Colordepth"}, {}},
        {true, 1, {}, {"Texture Sharpness"}},
        {true, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inRace ? "race" : "menu") + " bias " + std::to_string(c.bias));
        // Assigning destroys the renderer of the previous case, so app->activeRend dangles until
        // the next line sets it. Nothing may use the renderer between the two.
        rend = c.bias >= 0 ? std::make_unique<BiasRend>(c.bias) : nullptr;
        app->activeRend = rend.get();
        if (c.inRace) StartRace();
        auto* g = Show<CPlaneGraphics>(PLANE_MM_GRAPHICS);
        ASSERT_NE(g, nullptr);
        std::vector<std::string> want = c.head;
        want.insert(want.end(), kGraphicsTail.begin(), kGraphicsTail.end());
        want.insert(want.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(Labels(*g), want);
        // The rows move up when the first three are absent: the first row stands at y 42.
        EXPECT_EQ(g->RowLabel(0)->Rect().y0, 42);
        // Rows are 22 apart with no gaps: ten rows put the last at 42 + 22 * 9 = 240, six rows at
        // 42 + 22 * 5 = 152.
        EXPECT_EQ(g->RowLabel(g->RowCount() - 1)->Rect().y0, 42 + 22 * (g->RowCount() - 1));
        EXPECT_EQ(g->Tabs()->ItemAt(0).selected, 1);
        EXPECT_TRUE(g->BackButton()->IsVisible());
        // The screen closes while the race it was opened over still exists; the race then goes, so
        // that the next case starts without one.
        Close();
        race.reset();
    }
}

// Stored values outside a row's range show as the nearest choice, and text that is no number as
// the default. The sharpness index is 2 minus the bias cut to a whole number: "-1.5" becomes -1
// and shows index 3, "-7" is held at -2 and shows index 4. A colour depth of 24 shows the same
// choice as 32.
TEST_F(OptionsTest, GraphicsValuesAreClampedAsRead)
{
    rend = std::make_unique<BiasRend>(1);
    app->activeRend = rend.get();
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        const char* label;
        int index;
    } cases[] = {
        {"display", "type", "5", "Driver", 1},
        {"display", "res", "-3", "Resolution", 0},
        {"display", "res", "9", "Resolution", 4},
        {"display", "BPP", "16", "Colordepth", 1},
        {"display", "BPP", "24", "Colordepth", 0},
        {"shadow", "active", "7", "Shadows", 1},
        {"meteo", "active", "0", "Weather Effects", 0},
        {"text", "LODBias", "-1.5", "Texture Sharpness", 3},   // truncated to -1
        {"text", "LODBias", "1.9", "Texture Sharpness", 1},
        {"text", "LODBias", "sharp", "Texture Sharpness", 2},  // not a number: the default 0
        {"text", "LODBias", "nan", "Texture Sharpness", 2},
        {"text", "LODBias", "1e39", "Texture Sharpness", 0},   // beyond a float: clamped first
        {"text", "LODBias", "-7", "Texture Sharpness", 4},
    };
    gc->config.SetInt("display", "width", 720);   // no mode of the table: the stored choice shows
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.stored);
        gc->config.SetString(c.section, c.key, c.stored);
        auto* g = Show<CPlaneGraphics>(PLANE_MM_GRAPHICS);
        const std::vector<std::string> labels = Labels(*g);
        // The row is looked up by its label, and stays -1 when no label matches.
        int row = -1;
        for (int i = 0; i < g->RowCount(); ++i)
            if (labels[static_cast<size_t>(i)] == c.label) row = i;
        ASSERT_GE(row, 0);
        EXPECT_EQ(g->RowSelector(row)->GetIndex(), c.index);
        Close();
    }
}

// The stored width and height decide the row when they match a mode of the list, and display/res
// counts only when they do not. So 1024 x 768 shows index 2 although res says 4, while 720 x 400
// falls back to res and shows 3.
TEST_F(OptionsTest, GraphicsResolutionShowsTheModeTheRacesRunIn)
{
    struct Case {
        int width, height, res, index;
    } cases[] = {
        {800, 600, 0, 1},     // the default mode, whatever the stored choice says
        {1024, 768, 4, 2},
        {1600, 1200, 0, 4},
        {720, 400, 3, 3},     // not a mode of the list: the stored choice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        gc->config.SetInt("display", "width", c.width);
        gc->config.SetInt("display", "height", c.height);
        gc->config.SetInt("display", "res", c.res);
        auto* g = Show<CPlaneGraphics>(PLANE_MM_GRAPHICS);
        // Without a race the resolution is the second row, which the fixed index 1 below relies
        // on.
        ASSERT_EQ(Labels(*g)[1], "Resolution");
        EXPECT_EQ(g->RowSelector(1)->GetIndex(), c.index);
        Close();
    }
}

// One screen stays open for all the choices, so each value is read back before the screen is left.
// The selector's index decides what is written; the left and right messages of a row both lead to
// that same row.
TEST_F(OptionsTest, GraphicsChoicesAreWrittenAtOnce)
{
    // Without bias support there would be no sharpness row, and the last two choices would find no
    // row to set.
    rend = std::make_unique<BiasRend>(1);
    app->activeRend = rend.get();
    auto* g = Show<CPlaneGraphics>(PLANE_MM_GRAPHICS);
    struct Case {
        int message, index;
        // The sharpness is written as 2 minus the index, so index 3 gives "-1" and index 0 gives
        // "2". A resolution writes three keys, its index and the width and height that go with it.
        std::vector<std::pair<std::string, std::string>> written;   // "section/key", text
    } cases[] = {
        {kMsgResolutionRight, 3, {{"display/res", "3"}, {"display/width", "1280"}, {"display/height", "1024"}}},
        {kMsgResolutionLeft, 0, {{"display/res", "0"}, {"display/width", "640"}, {"display/height", "480"}}},
        {kMsgColorDepth, 0, {{"display/BPP", "32"}}},
        {kMsgColorDepth, 1, {{"display/BPP", "16"}}},
        {kMsgShadows, 0, {{"shadow/active", "0"}}},
        {kMsgEnvironmentMapping, 0, {{"text/env", "0"}}},
        {kMsgParticles, 0, {{"particles/active", "0"}}},
        {kMsgTreadmarks, 0, {{"tracks/active", "0"}}},
        {kMsgWeatherEffects, 1, {{"meteo/active", "1"}}},
        {kMsgSharpnessRight, 3, {{"text/LODBias", "-1"}}},
        {kMsgSharpnessLeft, 0, {{"text/LODBias", "2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Choose(*g, c.message, c.index);
        for (const auto& [where, text] : c.written) {
            const std::string section = where.substr(0, where.find('/')), key = where.substr(where.find('/') + 1);
            EXPECT_EQ(Setting(section.c_str(), key.c_str()), text) << where;
        }
    }
    // Checked before the driver is chosen, since that choice does open a box.
    EXPECT_EQ(BoxUnder(g), nullptr);

    // The back end is only taken at the next display start, which a warning says.
    Choose(*g, kMsgDisplayDriver, 1);
    EXPECT_EQ(Setting("display", "type"), "1");
    CPlaneMessageBox* box = BoxUnder(g);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->buttonSet, kBoxButtonsOk);
    EXPECT_EQ(box->title, "Warning");
    EXPECT_EQ(box->text, "The driver will be changed when the level will be started or when all the game will be restarted.");

    // The view distance is the driver database's.
    Choose(*g, kMsgViewDistanceRight, 2);
    EXPECT_EQ(app->drivers.quality, 2);
}

// Both ways out are tried on both screens, first without a race and then with one. The race is
// started once, in the second pass, and lasts until TearDown.
TEST_F(OptionsTest, EscAndBackLeaveForTheMainMenuOrTheInRaceMenu)
{
    for (bool inRace : {false, true}) {
        if (inRace) StartRace();
        for (int type : {PLANE_MM_GRAPHICS, PLANE_MM_SOUND}) {
            for (int key : {kMsgMenuBack, kMsgNavBack}) {
                Show<CPlane>(type);
                app->queue.Post(key);
                GMessage m;
                // The message is taken off the queue and handed to the screen directly, so the
                // screen's answer is left in the queue for Queued() to report.
                ASSERT_TRUE(app->queue.Get(m));
                mode->currentScreen->Dispatch(m);
                EXPECT_EQ(Queued(), std::to_string(inRace ? kMsgInGameMenu : kMsgSinglePlayerEvent))
                    << type << " " << key << (inRace ? " in a race" : "");
            }
        }
    }
}

// A choice goes to the configuration at once but reaches the renderer only when the screen closes.
// Closing also writes the configuration to its folder.
TEST_F(OptionsTest, LeavingTheGraphicsAppliesTheSettingsAndSavesTheConfiguration)
{
    const auto folder = std::filesystem::path(Path("config"));
    std::filesystem::create_directories(folder);
    // Saving creates the files that the next line opens, which ties the configuration to a folder
    // of this test; the save on leaving is then looked for there.
    ASSERT_EQ(gc->config.SaveDirectory(folder.string().c_str()), 1);
    ASSERT_EQ(gc->config.OpenDirectory(folder.string().c_str(), 0), 1);
    rend = std::make_unique<BiasRend>(1);
    app->activeRend = rend.get();
    gc->config.SetInt("text", "env", 1);
    // The renderer takes up env = 1 first, so the later change to 0 can be told from a setting it
    // never read.
    rend->ReadConfig(1);
    auto* g = Show<CPlaneGraphics>(PLANE_MM_GRAPHICS);
    Choose(*g, kMsgEnvironmentMapping, 0);
    Choose(*g, kMsgSharpnessRight, 4);
    EXPECT_EQ(rend->Settings().env, 1);   // taken only when the screen closes
    Close();
    EXPECT_EQ(rend->Settings().env, 0);
    // The last choice, index 4, is a bias of 2 - 4 = -2.
    EXPECT_FLOAT_EQ(rend->Settings().lodBias, -2.0f);

    // On the disk already, not only when the program ends.
    GConfig disk;
    // A second configuration reads the folder by itself, so it sees only what has reached the
    // disk, not what the open one holds in memory.
    ASSERT_EQ(disk.OpenDirectory(folder.string().c_str(), 0), 1);
    EXPECT_EQ(disk.GetInt("text", "env", 1), 0);
    EXPECT_EQ(disk.GetInt("text", "LODBias", 0), -2);
    disk.Close();
    gc->config.Close();
}

// A volume from 0 to 1 shows as 0 to 20, cut down to a whole step: 0.33 * 20 = 6.6 shows 6. Values
// beyond the range are clamped, so "2.5" shows 20 and "-1e39" shows 0. Missing values and text
// that is no number give the defaults, 20 for the effects and 8 for the music.
TEST_F(OptionsTest, SoundRowsReadTheVolumesClampedAndWriteThem)
{
    struct Case {
        bool inRace;
        const char* effects;
        const char* music;
        std::vector<std::string> labels;
        int effectsIndex, musicIndex;
    } cases[] = {
        {false, nullptr, nullptr, {"Sound Volume", "Music Volume", "Swap Channels", "3D Sound Hardware"}, 20, 8},
        {false, "0.33", "2.5", {"Sound Volume", "Music Volume", "Swap Channels", "3D Sound Hardware"}, 6, 20},
        {false, "loud", "nan", {"Sound Volume", "Music Volume", "Swap Channels", "3D Sound Hardware"}, 20, 8},
        {false, "-1e39", "1e39", {"Sound Volume", "Music Volume", "Swap Channels", "3D Sound Hardware"}, 0, 20},
        {true, "0.5", nullptr, {"Sound Volume", "Swap Channels"}, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.effects ? c.effects : "-") + " " + (c.music ? c.music : "-"));
        // Without this a null in the case would meet the value left by the case before, not a
        // missing key.
        gc->config.Clear();
        if (c.effects) gc->config.SetString("sound", "volumeEffects", c.effects);
        if (c.music) gc->config.SetString("sound", "volumeMusic", c.music);
        if (c.inRace) StartRace();
        auto* s = Show<CPlaneSound>(PLANE_MM_SOUND);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Labels(*s), c.labels);
        EXPECT_EQ(s->RowSelector(0)->GetIndex(), c.effectsIndex);
        // In a race the second row is "Swap Channels", so there is no music index to compare; -1
        // marks that.
        if (c.musicIndex >= 0) {
            EXPECT_EQ(s->RowSelector(1)->GetIndex(), c.musicIndex);
        }
        EXPECT_EQ(s->Tabs()->ItemAt(1).selected, 1);
        Close();
        race.reset();
    }

    // The race is gone by now, so the music and hardware rows are there to be chosen. Writing is
    // the reading turned round: step 7 is stored as 7 / 20 = 0.35.
    auto* s = Show<CPlaneSound>(PLANE_MM_SOUND);
    Choose(*s, kMsgEffectsVolume, 7);
    EXPECT_FLOAT_EQ(gc->config.GetFloat("sound", "volumeEffects", 0.0f), 0.35f);
    Choose(*s, kMsgMusicVolume, 0);
    EXPECT_FLOAT_EQ(gc->config.GetFloat("sound", "volumeMusic", 1.0f), 0.0f);
    Choose(*s, kMsgSwapChannels, 1);
    EXPECT_EQ(Setting("sound", "swap"), "1");
    // The swap also reaches the sound object at once, not only the configuration.
    EXPECT_EQ(app->sound.swap, 1);
    Choose(*s, kMsgHardware3D, 1);
    EXPECT_EQ(Setting("sound", "hardware3D"), "1");
}

// ---- controls ----

class ControlsTest : public OptionsTest {
protected:
    // The configuration is emptied before the screen opens, since the screen reads its bindings
    // then; each test so starts from the default keys. If the screen is null the assertion fails
    // the setup and the test body does not run.
    void SetUp() override
    {
        OptionsTest::SetUp();
        gc->config.Clear();
        controls = Show<CPlaneControls>(PLANE_MM_CONTROLS);
        ASSERT_NE(controls, nullptr);
    }
    // Selects the row, asks for a key and holds `code` in the shell's key state.
    void Capture(int row, int code)
    {
        Post(kMsgBindingRow0 + row);
        ASSERT_EQ(controls->SelectedRow(), row);
        EXPECT_TRUE(controls->Actions()->IsVisible());
        Post(kMsgBindingSet);
        EXPECT_TRUE(controls->Prompt()->IsVisible());
        EXPECT_FALSE(controls->Actions()->IsVisible());
        // Nothing held: the capture asks again 25 ms later.
        now += 25;
        mode->Pump();
        EXPECT_TRUE(controls->Prompt()->IsVisible());
        app->game.keyState[code] = 0x80;
        now += 25;
        mode->Pump();
        // Released after the capture has read it, or the next capture would find this key still
        // held.
        app->game.keyState[code] = 0;
    }
    // The text is the key's name between angle brackets, or "<---->" when nothing is bound.
    std::string ButtonText(int row) const { return controls->BindingButton(row)->GetText(); }

    // Points into the screen that mode->currentScreen owns. After Close it must be set again or
    // cleared before it is used.
    CPlaneControls* controls = nullptr;
};

// The same codes index the key state and are stored in the bindings; 0 in a binding means no key.
constexpr int kKeyW = 17, kKeyUp = 200, kKeyDown = 208, kKeyG = 34, kKeyY = 21, kKeyEsc = 1;

TEST_F(ControlsTest, OpensOnTheFirstKeyboardWithItsDefaults)
{
    EXPECT_EQ(controls->CurrentSet(), 0);
    EXPECT_EQ(controls->DeviceRow()->ItemAt(0).selected, 1);
    EXPECT_EQ(ButtonText(0), "< Up >");      // Accelerate
    EXPECT_EQ(ButtonText(2), "< Left >");    // Steer Left
    EXPECT_EQ(ButtonText(6), "< V >");       // Next Camera
    EXPECT_FALSE(controls->ScaleX()->IsVisible());
    EXPECT_FALSE(controls->NameRow()->IsVisible());
    EXPECT_FALSE(controls->Prompt()->IsVisible());
    EXPECT_EQ(controls->Tabs()->ItemAt(2).selected, 1);
    // The second keyboard has unbound rows.
    Post(kMsgDeviceKeyboard1 + 1);
    EXPECT_EQ(controls->CurrentSet(), 1);
    EXPECT_EQ(ButtonText(0), "< Y >");
    EXPECT_EQ(ButtonText(6), "<---->");
}

// Within one set a key serves one control, so the earlier owner is left unbound. Binding() counts
// controls, not rows: row 0 is control 2, row 1 is control 3 and row 3 is control 1.
TEST_F(ControlsTest, AKeyOfTheSameSetMovesWithoutAQuestion)
{
    Capture(1, kKeyUp);   // Decelerate takes Accelerate's key
    EXPECT_EQ(BoxUnder(controls), nullptr);
    EXPECT_EQ(controls->Binding(0, 3), kKeyUp);
    EXPECT_EQ(controls->Binding(0, 2), 0);
    EXPECT_EQ(ButtonText(0), "<---->");
    EXPECT_EQ(ButtonText(1), "< Up >");
    EXPECT_EQ(controls->SelectedRow(), -1);
    EXPECT_FALSE(controls->Prompt()->IsVisible());
    EXPECT_EQ(Queued(), "");   // the capture has stopped
}

// A key that another set uses is bound only after a yes. The first case takes Y; the second is
// refused G, so the row keeps the Y of the first.
TEST_F(ControlsTest, KeysOfOtherSetsAreAskedAboutWithTheComposedText)
{
    struct Case {
        int code;
        bool yes;
        std::string text;
    } cases[] = {
        {kKeyY, true, "That key/button is currently used in Keyboard 2. Do you want to use that key in current setting ?"},
        {kKeyG, false, "That key/button is currently used in Keyboard 2. Do you want to use that key in current setting ?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Capture(0, c.code);
        CPlaneMessageBox* box = BoxUnder(controls);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->buttonSet, kBoxButtonsYesNo);
        EXPECT_EQ(box->text, c.text);
        EXPECT_EQ(box->answers[0].id, kMsgUseTakenKey);
        EXPECT_EQ(box->answers[1].id, kMsgKeepTakenKey);
        // Read while the question is open, so it is the binding from before the answer.
        const int before = controls->Binding(0, 2);
        Post(box->answers[c.yes ? 0 : 1].id);
        // The box is detached by its own message after the answer; left open, it would be found
        // again in the next case.
        Post(CPlane::kMsgDetach, PLANE_MM_MESSAGEBOX_BIG);
        ASSERT_EQ(BoxUnder(controls), nullptr);
        EXPECT_EQ(controls->Binding(0, 2), c.yes ? c.code : before);
        EXPECT_EQ(controls->SelectedRow(), -1);
    }
    // Keyboard 2 keeps its keys.
    EXPECT_EQ(controls->Binding(1, 2), kKeyY);
    EXPECT_EQ(controls->Binding(1, 0), kKeyG);

    // A key bound in two other sets names both; a translated text with conversions is shown
    // as it stands, never used as a format.
    Close();   // stores the bindings, so the sets are edited in between
    gc->config.SetString2("car controls", "Wheel", "HandBrake", "W");
    gc->config.SetString2("car controls", "Keyboard 2", "Turbo", "W");
    // The screen has to be opened again to read the two edited sets. The translated text is put in
    // after that, so it must be looked up when the question is composed.
    controls = Show<CPlaneControls>(PLANE_MM_CONTROLS);
    gc->config.SetString2("menu", "controls plane", "That key/button is currently used in", "In use %s%n by");
    Capture(3, kKeyW);
    CPlaneMessageBox* box = BoxUnder(controls);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text, "In use %s%n by Keyboard 2 and Wheel. Do you want to use that key in current setting ?");
}

// Capturing Esc ends the capture but leaves the row selected and the prompt showing. The menu-back
// message that follows clears both, and only a further one leaves the screen.
TEST_F(ControlsTest, EscIsNeverBoundAndRemoveAndDefaultWork)
{
    Capture(0, kKeyEsc);
    EXPECT_EQ(controls->Binding(0, 2), kKeyUp);
    EXPECT_TRUE(controls->Prompt()->IsVisible());
    EXPECT_EQ(Queued(), "");   // the capture is over; Esc's own message deselects
    Post(kMsgMenuBack);
    EXPECT_EQ(controls->SelectedRow(), -1);
    EXPECT_FALSE(controls->Prompt()->IsVisible());
    EXPECT_EQ(Queued(), "");   // Esc with a row selected does not leave

    Post(kMsgBindingRow0 + 3);
    Post(kMsgBindingRemove);
    EXPECT_EQ(controls->Binding(0, 1), 0);
    EXPECT_EQ(ButtonText(3), "<---->");
    Post(kMsgBindingRow0 + 3);
    Post(kMsgBindingDefault);
    // The default comes back for the selected row, here 205, the code shown as "Right".
    EXPECT_EQ(controls->Binding(0, 1), 205);
    EXPECT_EQ(ButtonText(3), "< Right >");

    // Without a row selected, Esc and back go to the options entry.
    app->queue.Post(kMsgMenuBack);
    GMessage m;
    ASSERT_TRUE(app->queue.Get(m));
    controls->Dispatch(m);
    EXPECT_EQ(Queued(), std::to_string(kMsgOptionsItem));
}

// The second keyboard is chosen first, so a set that stays at 1 can be told from one that falls
// back to 0. Set 2 asks for a wheel, sets 3 and 4 for a gamepad.
TEST_F(ControlsTest, WithoutAWheelTheSetStaysAndAWarningSaysSo)
{
    Post(kMsgDeviceKeyboard1 + 1);
    for (int set : {2, 3, 4}) {
        SCOPED_TRACE(set);
        Post(kMsgDeviceKeyboard1 + set);
        EXPECT_EQ(controls->CurrentSet(), 1);
        EXPECT_EQ(controls->Controller(), -1);
        CPlaneMessageBox* box = BoxUnder(controls);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, set == 2 ? "There are no wheel device installed on that computer!"
                                      : "There are no gamepad device installed on that computer!");
        Post(CPlane::kMsgDetach, PLANE_MM_MESSAGEBOX_BIG);
        ASSERT_EQ(BoxUnder(controls), nullptr);
        // The click had moved the selection in the device row, which must return to the set still
        // in use.
        EXPECT_EQ(controls->DeviceRow()->ItemAt(1).selected, 1);
    }
}

// Bindings are written only on leaving, as a key name under the set's and the control's names, and
// a reading from the disk confirms the save.
TEST_F(ControlsTest, LeavingStoresTheBindingsByNameAndSavesThem)
{
    const auto folder = std::filesystem::path(Path("config"));
    std::filesystem::create_directories(folder);
    ASSERT_EQ(gc->config.SaveDirectory(folder.string().c_str()), 1);
    ASSERT_EQ(gc->config.OpenDirectory(folder.string().c_str(), 0), 1);
    Capture(0, kKeyW);
    EXPECT_EQ(Setting("car controls", "Keyboard 1"), "(none)");   // not yet
    Close();
    EXPECT_STREQ(gc->config.GetText2("car controls", "Keyboard 1", "Accelerate", ""), "W");
    EXPECT_STREQ(gc->config.GetText2("car controls", "Keyboard 1", "Left", ""), "Left");
    // An unbound control is stored as empty text; the default "?" would show if the key were
    // missing.
    EXPECT_STREQ(gc->config.GetText2("car controls", "Keyboard 2", "Turbo", "?"), "");
    GConfig disk;
    ASSERT_EQ(disk.OpenDirectory(folder.string().c_str(), 0), 1);
    EXPECT_STREQ(disk.GetText2("car controls", "Keyboard 1", "Accelerate", ""), "W");
    disk.Close();
    gc->config.Close();
    controls = nullptr;
}

#ifndef _WIN32

// The window class needs a procedure, and this one leaves each message to the platform's default
// handling.
intptr_t PlainProcedure(void* window, unsigned message, uintptr_t wParam, intptr_t lParam)
{
    return sys::DefaultWindowProcedure(window, message, wParam, lParam);
}

// A virtual wheel of 40 buttons on the platform's input, started as the game starts it.
class WheelControlsTest : public ControlsTest {
protected:
    // The window comes before the input, and the wheel is attached once the input runs. Each step
    // asserts, so a failure can leave the later members at their null or -1 starting values, which
    // TearDown checks for.
    void SetUp() override
    {
        ControlsTest::SetUp();
        // Without this hint SDL drops joystick events while none of the program's windows has the
        // focus.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        ASSERT_TRUE(sys::RegisterWindowClass(nullptr, "KestrundoControls", 108, &PlainProcedure));
        window = sys::CreateMainWindow(nullptr, "KestrundoControls", "controls", true, sys::Rect{0, 0, 64, 64}, nullptr);
        ASSERT_NE(window, nullptr);
        app->window = window;
        ASSERT_EQ(app->input.Start(INPUT_DIRECTX8), 1);
        // Three axes, 40 buttons and no hats: more than 32 buttons, so that one without a code can
        // be pressed.
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_WHEEL, 3, 40, 0);
        ASSERT_GE(index, 0) << SDL_GetError();
        wheel = SDL_JoystickOpen(index);
        ASSERT_NE(wheel, nullptr);
    }
    // Taken down in reverse: the screen lets go of the wheel while the input still runs, the
    // joystick is closed before its device is detached, and the input stops before its window is
    // destroyed.
    void TearDown() override
    {
        Close();
        controls = nullptr;
        if (wheel) SDL_JoystickClose(wheel);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        app->input.Stop();
        if (window) sys::DestroyMainWindow(window);
        app->window = nullptr;
        ControlsTest::TearDown();
    }
    void* window = nullptr;
    int index = -1;
    SDL_Joystick* wheel = nullptr;
};

TEST_F(WheelControlsTest, TheWheelIsAcquiredItsButtonsCapturedAndItsScalesKeptUntilTheSetChanges)
{
    // Out of the selector's range: it shows as 4, its last index, while the stored 9 stays as it
    // is.
    gc->config.SetInt2("joy", "wheel", "scaleX", 9);
    Post(kMsgDeviceKeyboard1 + 2);
    ASSERT_EQ(BoxUnder(controls), nullptr) << BoxUnder(controls)->text;
    ASSERT_EQ(controls->CurrentSet(), 2);
    ASSERT_GE(controls->Controller(), 0);
    const std::string name = app->input.ControllerName(controls->Controller());
    EXPECT_STREQ(gc->config.GetText2("joy", "wheel", "name", ""), name.c_str());
    EXPECT_TRUE(controls->ScaleX()->IsVisible());
    EXPECT_TRUE(controls->NameRow()->IsVisible());
    ASSERT_EQ(controls->NameRow()->Count(), 1);
    EXPECT_EQ(controls->ScaleX()->GetIndex(), 4);   // clamped
    EXPECT_EQ(ButtonText(4), "< . >");              // the wheel's hand brake

    // A button past the 32 that have codes is not taken; a button within them is.
    Post(kMsgBindingRow0 + 4);
    Post(kMsgBindingSet);
    EXPECT_EQ(controls->Prompt()->GetText(), std::string("Press Button or Key"));
    ASSERT_EQ(SDL_JoystickSetVirtualButton(wheel, 35, 1), 0);
    // Button 35 is held during this pump, yet the prompt stays and the capture goes on, so button
    // 3 can still be taken by the next one.
    now += 25;
    mode->Pump();
    EXPECT_TRUE(controls->Prompt()->IsVisible());
    ASSERT_EQ(SDL_JoystickSetVirtualButton(wheel, 35, 0), 0);
    ASSERT_EQ(SDL_JoystickSetVirtualButton(wheel, 3, 1), 0);
    now += 25;
    mode->Pump();
    ASSERT_EQ(SDL_JoystickSetVirtualButton(wheel, 3, 0), 0);
    // SDL counts buttons from 0 and the shown name from 1, so button 3 has code 227 and reads
    // "Button 4".
    EXPECT_EQ(controls->Binding(2, 4), 227);
    EXPECT_EQ(ButtonText(4), "< Button 4 >");

    // The scales stay in their selectors while the wheel is current ...
    controls->ScaleX()->SetIndex(1);
    controls->ScaleY()->SetIndex(2);
    Post(kMsgWheelScaleX);
    // Still the stored 9, neither the clamped 4 nor the newly chosen 1: the scale message alone
    // writes nothing.
    EXPECT_EQ(gc->config.GetInt2("joy", "wheel", "scaleX", -1), 9);
    // ... and are written when another set takes over.
    Post(kMsgDeviceKeyboard1);
    EXPECT_EQ(controls->CurrentSet(), 0);
    EXPECT_EQ(controls->Controller(), -1);
    EXPECT_EQ(gc->config.GetInt2("joy", "wheel", "scaleX", -1), 1);
    EXPECT_EQ(gc->config.GetInt2("joy", "wheel", "scaleY", -1), 2);
    // Changing the set stores the bindings as well, without the screen being closed.
    EXPECT_STREQ(gc->config.GetText2("car controls", "Wheel", "HandBrake", ""), "Button 4");
}

// The scales are written when another set takes over, not when the screen closes, so a scale
// chosen just before leaving is dropped.
TEST_F(WheelControlsTest, LeavingWithTheWheelCurrentDoesNotWriteTheScales)
{
    Post(kMsgDeviceKeyboard1 + 2);
    ASSERT_EQ(controls->CurrentSet(), 2);
    const int stored = gc->config.GetInt2("joy", "wheel", "scaleX", -1);
    // Picks an index that differs from the stored value, so an unwanted write would show: 1 when 0
    // is stored, otherwise 0.
    controls->ScaleX()->SetIndex(stored == 0 ? 1 : 0);
    Post(kMsgWheelScaleX);
    Close();
    controls = nullptr;
    EXPECT_EQ(gc->config.GetInt2("joy", "wheel", "scaleX", -1), stored);
    EXPECT_EQ(app->input.controllers.Count(), 0);   // released
}

#endif

} // namespace
