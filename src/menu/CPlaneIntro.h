#pragma once
#include "gfx2d/CPlane.h"

class GKeyframeImage;
class GLabel;
class GMenuButton;
class GPicture;

// The slideshow at the start of the game (intro form) and at its end (exit form). The intro
// shows its pictures one after another and ends on a page that asks for a key, which opens the
// main menu; the exit shows its pictures and then ends the program. A released key or mouse
// button moves on at once; held buttons, Esc and Enter do not.
class CPlaneIntro : public CPlane {
public:
    CPlaneIntro(GApp* app, int intro);
    ~CPlaneIntro() override;

    int OnMessage(const GMessage& message) override;

    // Pixmaps: the intro shows kFirstIntroPicture + i, the exit kFirstExitPicture + i, and the
    // key page is kKeyPagePicture. Each picture's set has the id of the picture plus one.
    static constexpr int kKeyPagePicture = 2100;
    static constexpr int kFirstIntroPicture = 2101;
    static constexpr int kFirstExitPicture = 2107;
    static constexpr int kMsgKeyButton = 3293;
    static constexpr int kMsgTimer = 3294;

    int intro;           // 1 the intro, 0 the exit
    int count = 0;       // pictures before the last page (never negative)
    float delay = 1.0f;  // seconds a picture stays
    int current = 0;     // 0..count

    GPicture* picture = nullptr;
    GKeyframeImage* keyBlink = nullptr;   // holds the key button
    GMenuButton* keyButton = nullptr;
    GLabel* lines[2] = {};

private:
    void Advance();
    void ShowPicture(int pixmap);
    void ShowKeyPage();
    void EndProgram();
};
