#pragma once

// What the race shows its loading progress on. The loading screen of the menus implements it and
// registers itself with the live race while it is open (CLevel::loadingScreen); without one the
// progress is not drawn and loading goes on. The screen can only hold or give up loading through
// the race's flags (holdLoading, quitRequested); the race looks at them between its stages.
class CLoadingScreen {
public:
    // The status text and the bar at `fraction` (0..1); a negative fraction keeps the bar.
    virtual void SetProgress(const char* text, float fraction) = 0;

protected:
    ~CLoadingScreen() = default;
};
