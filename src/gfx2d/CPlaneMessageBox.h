#pragma once
#include <cstdint>
#include <string>

#include "gfx2d/CPlane.h"

// Button sets of the message boxes.
constexpr int kBoxButtonsOk = 0;
constexpr int kBoxButtonsYesNo = 4;

// Stand-in for the message-box screen until the menu screens arrive: it keeps what it was asked
// to show and the message each answer button posts.
class CPlaneMessageBox : public CPlane {
public:
    CPlaneMessageBox(GApp* app, int big) : CPlane(app), big(big) {}

    virtual void LayoutBig(int set, const char* titleText, const char* bodyText)
    {
        buttonSet = set;
        title = titleText ? titleText : "";
        text = bodyText ? bodyText : "";
    }
    void SetAnswer(int button, int id, intptr_t argument)
    {
        if (button < 0 || button >= 3) return;
        answers[button].id = id;
        answers[button].argument = argument;
    }

    struct Answer {
        int id = 0;
        intptr_t argument = 0;
    };
    int big;
    int buttonSet = -1;
    std::string title;
    std::string text;
    Answer answers[3];
};
