#pragma once
#include "gfx2d/CPlane.h"
#include "race/CLoadingScreen.h"

class CLevel;
class GKeyframeImage;
class GLabel;
class GPicture;

// The screen over a level while it loads: the background, the bar that grows with the race's
// progress, the heading and the name of the level. It registers with the live race, which passes
// its progress through it, and leaves the race when it goes. Esc asks whether to give up loading;
// the race waits for the answer and gives up when told to.
class CPlaneLoading : public CPlane, public CLoadingScreen {
public:
    static constexpr int kBarWidth = 700;

    explicit CPlaneLoading(GApp* app);
    ~CPlaneLoading() override;

    int OnMessage(const GMessage& message) override;
    // The text goes to the first (hidden) status line; the bar shows `fraction` of its width,
    // clamped to 0..1. A negative fraction or one that is not a number keeps the bar.
    void SetProgress(const char* text, float fraction) override;

    GPicture* Background() const { return m_background; }
    GKeyframeImage* Bar() const { return m_bar; }
    GLabel* Status(int line) const { return m_status[line == 1 ? 1 : 0]; }
    GLabel* Heading() const { return m_heading; }
    GLabel* LevelName() const { return m_levelName; }

private:
    // The race this screen is shown for, when it is still the live one.
    CLevel* Race() const;

    GPicture* m_background = nullptr;
    GKeyframeImage* m_bar = nullptr;
    GLabel* m_status[2] = {};
    GLabel* m_heading = nullptr;
    GLabel* m_levelName = nullptr;
    CLevel* m_race = nullptr;
};
