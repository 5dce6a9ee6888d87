#pragma once

class CPlane;
class GApp;
class GKeyframeImage;
class GLabel;

// What the screens shown over a race share: their background of the application's random
// variant, the title frame, the step title and the scale from the 800 x 600 canvas they are laid
// out on to the display.
constexpr int kInRaceBackgrounds = 1135;   // + the random variant

int InRaceBackground(const GApp* app);
void ScaleToDisplay(CPlane* plane);
// The title frame's picture at (106, 72), fully opaque.
GKeyframeImage* NewTitleFrame(GApp* app);
// The large line at the foot of the screen that names the step or the level.
GLabel* NewStepTitle(GApp* app, const char* text);
