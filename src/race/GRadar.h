#pragma once
#include "race/GRadarPlot.h"
#include "gfx2d/GWidget.h"

class CCar;
class CRaceServices;

// The round HUD radar of one player view: every car of the race and the targets of the game mode
// around the player's car, turned with the player's heading, the next checkpoint blinking. Drawn
// around the origin of the current 2D transform; the widget rectangle is not used.
class GRadar : public GWidget {
public:
    explicit GRadar(GApp* owner);

    void SetHeading(float angle);          // radians; the radar turns by angle + pi
    void Update(const CCar& player);       // cars and targets of the race now
    using GWidget::Update;
    void Draw() override;                  // regardless of the visible flag

    const GRadarPlot& Plot() const { return m_plot; }
    float Heading() const { return m_heading; }

    uint32_t backgroundPixmap = 1113;
    uint32_t markerPixmap = 1117;          // frame 0 targets, frame 1 cars
    float scale = 1.0f;
    int markerHalfSize = 6;

private:
    CRaceServices* m_race;   // of the owner; null leaves the radar without markers
    GRadarPlot m_plot;
    float m_heading = 0.0f;
    bool m_warnedRange = false;
};
