// Settings a player changes on the options screens survive the end of the program: a whole run of
// the game on the demo data set in which the player changes a row of the graphics and sound
// screens and rebinds a key, then quits with Alt+Q; and a second run in the same folder in which
// the screens show the new values and the game has taken them up.
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "app/CGameApp.h"
#include "app/GProgram.h"
#include "core/GClass.h"
#include "core/GConfig.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GLabel.h"
#include "kdata/KDemoDataSet.h"
#include "menu/CPlaneControls.h"
#include "menu/CPlaneGraphics.h"
#include "menu/CPlaneMainMenu.h"
#include "menu/CPlaneSound.h"
#include "app/PlayerScript.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using apptest::PlayerScript;

constexpr int kAccelerate = 2;   // the action the "Accelerate" row edits
constexpr int kKeyboard1 = 0;

// The row of an options screen with that label, or -1.
int RowNamed(const CPlaneOptionsTab& screen, const char* label)
{
    for (int i = 0; i < screen.RowCount(); ++i)
        if (std::string(screen.RowLabel(i)->GetText()) == label) return i;
    return -1;
}

// The game's key code of the W key.
int CodeOfW()
{
    const sys::PhysicalKey* key = sys::FindPhysicalKey(apptest::kUsageW);
    return key ? key->keyCode : -1;
}

class SettingsRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::FreshDir("restart");
        // The demo data set with the configuration that finds it, saved as the game's own.
        auto* engine = new GClass;
        engine->config.SetStorage(GConfig::kFolder, dir.string().c_str());
        std::string error;
        const bool written = kdata::WriteDemoDataSet(engine->config, dir.string().c_str(), &error);
        const int saved = engine->config.Save();
        engine->config.SetStorage(GConfig::kNone, nullptr);
        gc = nullptr;
        delete engine;
        ASSERT_TRUE(written) << error;
        ASSERT_EQ(saved, 1);
    }

    // One run of the program in the data folder with the script as the player; its exit status.
    int Run(const std::function<void(CGameApp&, PlayerScript&)>& play, std::string* failure)
    {
        testsupport::ScopedCurrentDir here(dir);
        std::unique_ptr<PlayerScript> script;
        char line[] = "";
        int errorCode = 0;
        const int result = RunProgram(nullptr, line, &errorCode, [&](CGameApp& app) {
            script = std::make_unique<PlayerScript>(app);
            play(app, *script);
            script->Install();
        });
        *failure = !script ? "the program did not start" : !script->Failure().empty() ? script->Failure()
                                                         : !script->Finished()     ? "the run ended before the player did, at: " + script->Pending()
                                                                                   : "";
        return ProcessExitStatus(result, errorCode);
    }

    fs::path dir;
};

// The file's identity on its disk (0 where the system does not say): a file written in place keeps
// it, one put in place by renaming a new file over it does not.
unsigned long long FileIdentity(const fs::path& path)
{
#if !defined(_WIN32)
    struct stat info {};
    if (stat(path.string().c_str(), &info) == 0) return static_cast<unsigned long long>(info.st_ino);
#endif
    (void)path;
    return 0;
}

// The configuration as the next start of the game would read it from the folder, now.
std::string OnDisk(const fs::path& folder, const char* section, const char* subsection, const char* key)
{
    GConfig config;
    config.OpenDirectory(folder.string().c_str(), 0);
    std::string text = config.GetText2(section, subsection, key, "(none)");
    config.SetStorage(GConfig::kNone, nullptr);   // read only: nothing goes back
    return text;
}

// The steps both runs begin with: past the intro pictures to the main menu, then "Options".
void OpenOptions(CGameApp& app, PlayerScript& p)
{
    auto frames = std::make_shared<int>(0);
    p.Add("the main menu", [&app, &p, frames] {
        auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
        if (!menu) {
            // A key for each intro picture and for the "Press Any Key" page.
            if (++*frames % 20 == 0) p.Tap(apptest::kUsageSpace);
            return false;
        }
        return menu->firstChild && PlayerScript::Settled(*menu->firstChild) && app.activeRend;
    });
    p.Add("click Options", [&p] {
        auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
        return menu && p.ClickAt(PlayerScript::Centre(*menu, menu->ChoiceRow()->ItemAt(3).box));
    });
}

// The options screen of that type once it is open and in place.
template <class T>
T* Open(PlayerScript& p)
{
    auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
    T* screen = menu ? dynamic_cast<T*>(menu->firstChild) : nullptr;
    return screen && PlayerScript::Settled(*screen) ? screen : nullptr;
}

// Clicks a tab of the options screen on show.
void ClickTab(PlayerScript& p, int tab, const char* what)
{
    p.Add(what, [&p, tab] {
        auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
        auto* screen = menu ? dynamic_cast<CPlaneOptionsTab*>(menu->firstChild) : nullptr;
        return screen && PlayerScript::Settled(*screen) &&
               p.ClickAt(PlayerScript::Centre(*screen, screen->Tabs()->ItemAt(tab).box));
    });
}

// Clicks the value of a row's selector once, as a player changes a switch (a cycling selector
// steps to its next value); `before` gets the value the screen showed, and the step after the
// click waits for the screen to show another.
template <class T>
void ChangeRow(PlayerScript& p, const char* label, int* before)
{
    p.Add(std::string("read ") + label, [&p, label, before] {
        T* screen = Open<T>(p);
        if (!screen || RowNamed(*screen, label) < 0) return false;
        *before = screen->RowSelector(RowNamed(*screen, label))->GetIndex();
        return true;
    });
    p.Add(std::string("click ") + label, [&p, label] {
        T* screen = Open<T>(p);
        return screen && p.ClickAt(PlayerScript::Centre(
                             *screen, screen->RowSelector(RowNamed(*screen, label))->HotRect(GSelector::kValue)));
    });
    p.Add(std::string("changed ") + label, [&p, label, before] {
        T* screen = Open<T>(p);
        return screen && screen->RowSelector(RowNamed(*screen, label))->GetIndex() != *before;
    });
}

TEST_F(SettingsRestart, ChangedRowsAndABindingAreShownAndUsedAfterTheGameStartsAgain)
{
    const int w = CodeOfW();
    ASSERT_GT(w, 0);
    // What the demo set starts with: the changes below turn each of them round.
    ASSERT_EQ(OnDisk(dir, "shadow", nullptr, "active"), "(none)");   // 1 by default
    ASSERT_EQ(OnDisk(dir, "sound", nullptr, "swap"), "(none)");      // 0 by default

    const unsigned long long demoConfig = FileIdentity(dir / "config.qv");
    // The first file is held by a second name outside the folder: renamed over and let go, its
    // identity would be free for the file of a later save, which then looks like the first
    // saved in place.
    if (demoConfig) fs::create_hard_link(dir / "config.qv", dir.parent_path() / "config.qv.first");

    // ---- the first run: the player changes the settings and quits ----
    int shadowsBefore = -1, swapBefore = -1;
    std::string savedOnLeaving;
    std::string failure;
    const int first = Run(
        [&](CGameApp& app, PlayerScript& p) {
            OpenOptions(app, p);
            ChangeRow<CPlaneGraphics>(p, "Shadows", &shadowsBefore);
            ClickTab(p, 1, "the Sound tab");
            ChangeRow<CPlaneSound>(p, "Swap Channels", &swapBefore);
            ClickTab(p, 2, "the Controls tab");
            p.Add("select Accelerate of Keyboard 1", [&] {
                auto* c = Open<CPlaneControls>(p);
                return c && c->CurrentSet() == kKeyboard1 &&
                       p.ClickAt(PlayerScript::Centre(*c, c->BindingButton(0)->Rect()));
            });
            p.Add("Enter asks for the key", [&] {
                auto* c = Open<CPlaneControls>(p);
                if (!c || c->SelectedRow() != 0) return false;
                p.Tap(sys::kUsageReturn);
                return true;
            });
            p.Add("press W", [&] {
                auto* c = Open<CPlaneControls>(p);
                if (!c || !c->Prompt()->IsVisible()) return false;
                p.Key(apptest::kUsageW, true);
                return true;
            });
            p.Add("W is bound", [&] {
                auto* c = Open<CPlaneControls>(p);
                if (!c || c->Binding(kKeyboard1, kAccelerate) != w) return false;
                p.Key(apptest::kUsageW, false);
                return true;
            });
            // Esc leads back through the options to the main menu's first step.
            p.Add("Esc leaves the controls", [&] {
                if (!Open<CPlaneControls>(p)) return false;
                p.Tap(sys::kUsageEscape);
                return true;
            });
            p.Add("Esc leaves the options", [&] {
                if (!Open<CPlaneGraphics>(p)) return false;
                p.Tap(sys::kUsageEscape);
                return true;
            });
            p.Add("Alt+Q quits", [&] {
                auto* menu = dynamic_cast<CPlaneMainMenu*>(p.Screen());
                if (!menu || !menu->firstChild || dynamic_cast<CPlaneOptionsTab*>(menu->firstChild)) return false;
                // Left with their changes kept, the screens have put them on the disk already: a
                // game that dies now keeps them.
                savedOnLeaving = OnDisk(dir, "shadow", nullptr, "active") + " " + OnDisk(dir, "sound", nullptr, "swap") +
                                 " " + OnDisk(dir, "car controls", "Keyboard 1", "Accelerate");
                p.PressQuit();
                return true;
            });
        },
        &failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(first, 0);
    ASSERT_EQ(shadowsBefore, 1);
    ASSERT_EQ(swapBefore, 0);
    EXPECT_EQ(savedOnLeaving, "0 1 W");

    // The configuration went to the disk whole: the new values, no temporary left beside it.
    EXPECT_EQ(OnDisk(dir, "shadow", nullptr, "active"), "0");
    EXPECT_EQ(OnDisk(dir, "sound", nullptr, "swap"), "1");
    EXPECT_EQ(OnDisk(dir, "car controls", "Keyboard 1", "Accelerate"), "W");
    EXPECT_FALSE(fs::exists(dir / "config.qv.tmp"));
    if (demoConfig) {
        EXPECT_NE(FileIdentity(dir / "config.qv"), demoConfig) << "saved in place, not renamed over";
    }
    EXPECT_FALSE(fs::exists(dir / "config.commit"));

    // ---- the second run: the screens show the new values and the game uses them ----
    struct Seen {
        int shadowsRow = -1, shadowsActive = -1;
        int swapRow = -1, swapInSound = -1;
        int accelerateBinding = -1, upBinding = -1;
        std::string accelerateButton;
    } seen;
    const int second = Run(
        [&](CGameApp& app, PlayerScript& p) {
            OpenOptions(app, p);
            p.Add("read the graphics screen", [&] {
                auto* g = Open<CPlaneGraphics>(p);
                if (!g || RowNamed(*g, "Shadows") < 0) return false;
                seen.shadowsRow = g->RowSelector(RowNamed(*g, "Shadows"))->GetIndex();
                seen.shadowsActive = app.shadow.active;
                return true;
            });
            ClickTab(p, 1, "the Sound tab");
            p.Add("read the sound screen", [&] {
                auto* s = Open<CPlaneSound>(p);
                if (!s || RowNamed(*s, "Swap Channels") < 0) return false;
                seen.swapRow = s->RowSelector(RowNamed(*s, "Swap Channels"))->GetIndex();
                seen.swapInSound = app.sound.swap;
                return true;
            });
            ClickTab(p, 2, "the Controls tab");
            p.Add("read the controls screen", [&] {
                auto* c = Open<CPlaneControls>(p);
                if (!c) return false;
                seen.accelerateButton = c->BindingButton(0)->GetText();
                // The key table a race reads as it creates its players.
                app.game.ReadBindings();
                seen.accelerateBinding = app.game.bindings[kKeyboard1][kAccelerate];
                seen.upBinding = -1;
                for (int action = 0; action < 14; ++action)
                    if (app.game.bindings[kKeyboard1][action] == 200) seen.upBinding = action;
                return true;
            });
            p.Add("Alt+Q quits", [&] {
                p.PressQuit();
                return true;
            });
        },
        &failure);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(second, 0);
    EXPECT_EQ(seen.shadowsRow, 0);
    EXPECT_EQ(seen.shadowsActive, 0);
    EXPECT_EQ(seen.swapRow, 1);
    EXPECT_EQ(seen.swapInSound, 1);
    EXPECT_EQ(seen.accelerateButton, "< W >");
    EXPECT_EQ(seen.accelerateBinding, w);
    EXPECT_EQ(seen.upBinding, -1);   // Up no longer accelerates
}

} // namespace
