#pragma once
#include <cstdint>

#include "gfx2d/CMode.h"
#include "core/GMessageQueue.h"

// A mode as the menu and the race build on the base: its handler offers a message to the input
// handling first and hands the rest to the base handler.
class TestMode : public CMode {
public:
    using CMode::CMode;
    int OnCommand(int command) override { return TranslateCommand(command); }
    int Draw() override
    {
        ++draws;
        return 1;
    }
    void Handle(const GMessage& m)
    {
        if (!HandleInput(m)) OnMessage(m);
    }
    void Handle(int id, intptr_t arg1 = 0, intptr_t arg2 = 0)
    {
        GMessage m;
        m.id = id;
        m.arg1 = arg1;
        m.arg2 = arg2;
        Handle(m);
    }
    bool ShowsRace() const override { return showsRace; }
    int draws = 0;
    bool showsRace = false;
};
