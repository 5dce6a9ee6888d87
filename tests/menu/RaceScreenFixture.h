#pragma once
#include <memory>

#include "menu/MenuFixture.h"
#include "race/CLevel.h"

// The menu test with a local race that exists as the live race; the screens are made in the
// menu's mode and given the race's flags to act on.
class RaceScreenTest : public MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        level = std::make_unique<CLevel>(app);
        level->runMode = 2;
        // The screens live in the menu's mode; the race only has to exist.
        app->currentMode = mode;
    }
    void TearDown() override
    {
        CloseScreen();
        level.reset();
        MenuTest::TearDown();
    }
    // The factory's screen of that id as the mode's screen, the messages of its making taken.
    CPlane* OpenScreen(int id, std::string* posted = nullptr)
    {
        CloseScreen();
        Queued();   // what the set-up left waiting is not the screen's
        mode->currentScreen = CMode::CreatePlane(app, id);
        const std::string q = Queued();
        if (posted) *posted = q;
        return mode->currentScreen;
    }
    void CloseScreen()
    {
        delete mode->currentScreen;
        mode->currentScreen = nullptr;
    }

    std::unique_ptr<CLevel> level;
};
