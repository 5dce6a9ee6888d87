#pragma once
#include <cstdarg>
#include <cstdint>
#include <string>

#include "gfx2d/CPlane.h"
#include "gfx2d/GMousePointer.h"

class GEditField;
class GPicture;
class GTextBox;
class GTextRow;

// The longest box text with its terminator; a longer one is cut and the cut reported.
constexpr int kBoxTextSize = 1020;
// A box text formatted printf-style, at most kBoxTextSize - 1 characters.
std::string FormatBoxTextV(const char* format, va_list args);

// Button sets of the message boxes.
constexpr int kBoxButtonsOk = 0;
constexpr int kBoxButtonsOkCancel = 1;
constexpr int kBoxButtonsOkRetryCancel = 2;
constexpr int kBoxButtonsYesNoCancel = 3;
constexpr int kBoxButtonsYesNo = 4;
constexpr int kBoxButtonsRetryCancel = 5;

// The modal box every screen uses for questions, warnings and text entry. In the message form it
// shows a title, a wrapped body and a row of up to three buttons; choosing one asks the parent to
// remove the box (3177 with its id) and posts that button's answer. In the text-entry form an edit
// field takes the keyboard, and OK copies the typed text into the caller's buffer and posts 3173.
// Esc acts as the set's cancelling button, Enter (also in the field) as the first one. A hidden
// pointer is shown while the box lives.
class CPlaneMessageBox : public CPlane {
public:
    static constexpr int kPicture = 1131;
    static constexpr int kMsgEsc = 101;
    static constexpr int kMsgEnter = 102;
    static constexpr int kMsgTextEntered = 3173;
    static constexpr int kMsgTextCommitted = 151;   // a field committed: its address, and 102 for Enter
    static constexpr int kMsgButton0 = 3178;   // button i posts kMsgButton0 + i
    static constexpr int kMaxButtons = 3;
    static constexpr int kEntryLength = 14;    // characters the entry field takes

    // `big` chooses only the screen id (23 or 22); both forms have the same size.
    CPlaneMessageBox(GApp* app, int big);

    int OnMessage(const GMessage& message) override;

    // Message form: the button set (0..5), the title and the printf-style body.
    virtual void LayoutBig(int set, const char* titleText, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    // Text-entry form: OK and Cancel, the title, and, when a format is given, an edit field
    // holding the formatted text that takes the keyboard. OK copies the field into `buffer`.
    virtual void LayoutSmall(const char* titleText, std::string* buffer, const char* format, ...)
        __attribute__((format(printf, 4, 5)));

    // What button 0..2 posts when chosen: the message id (0 = none) and its second argument.
    void SetAnswer(int button, int id, intptr_t argument);

    // How many buttons a set has and which one Esc stands for; -1 for a set that does not exist.
    static int ButtonCount(int set);
    static int EscButton(int set);

    struct Answer {
        int id = 0;
        intptr_t argument = 0;
    };
    int big;
    int buttonSet = -1;
    int chosen = -1;                  // the button chosen, -1 until then
    std::string title;
    std::string text;                 // the formatted body
    Answer answers[kMaxButtons];
    std::string* entry = nullptr;     // the caller's buffer of the text-entry form
    std::string fieldStart;           // what the field showed at first (the text, cut to fit)
    GPicture* picture = nullptr;
    GLabel* titleLabel = nullptr;
    GTextBox* body = nullptr;
    GEditField* edit = nullptr;
    GTextRow* buttons = nullptr;
    GPointerShownWhile pointerShown;   // a question the player cannot point at cannot be answered

private:
    void ClearLayout();
    void AddButtonRow(int set, int y);
    void AddPanelAndTitle();
    void Choose(int button);
};
