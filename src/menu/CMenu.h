#pragma once
#include "gfx2d/CMode.h"

// The menu mode. Its screens come later; for now it runs its frames (messages, an empty screen)
// until it is told to quit.
class CMenu : public CMode {
public:
    explicit CMenu(GApp* app);
    ~CMenu() override;

    int OnCommand(int command) override;
    // 0 when the program was asked to end, else 1; the application state says what comes next.
    int Run() override;
};
