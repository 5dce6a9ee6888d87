#include "gfx2d/CPlaneMessageBox.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "core/GClass.h"
#include "core/GConfig.h"
#include "core/GLog.h"
#include "gfx2d/CMode.h"
#include "gfx2d/GApp.h"
#include "gfx2d/GChoiceWidget.h"
#include "gfx2d/GEditField.h"
#include "gfx2d/GLabel.h"
#include "gfx2d/GPicture.h"
#include "gfx2d/GRichText.h"

namespace {

struct ButtonSet {
    int count;
    const char* names[CPlaneMessageBox::kMaxButtons];
    int esc;   // the button Esc stands for
};

const ButtonSet kButtonSets[] = {
    {1, {"OK"}, 0},
    {2, {"OK", "Cancel"}, 1},
    {3, {"OK", "Retry", "Cancel"}, 2},
    {3, {"Yes", "No", "Cancel"}, 2},
    {2, {"Yes", "No"}, 1},
    {2, {"Retry", "Cancel"}, 1},
};
constexpr int kSetCount = static_cast<int>(sizeof kButtonSets / sizeof kButtonSets[0]);

// Layout of the panel, in pixels from its top-left corner.
constexpr GRect kTitleRect = {28, 5, 349, 35};
constexpr GRect kEntryFieldRect = {28, 71, 349, 169};
constexpr int kBodyLeft = 50;
constexpr int kBodyTop = 40;
constexpr int kBodyWidth = 300;
constexpr int kBodyRoom = 4000;        // height the body is laid out in before it is measured
constexpr int kButtonRowX = 349;
constexpr int kButtonRowY = 173;
constexpr int kBelowBody = 6;          // gap between a long body and the buttons pushed under it

// The typed text handed on as argument 1 by a box that has a field but no entry buffer. The box
// is gone by the time its answer is handled, so the text is kept here, valid until the next such
// answer.
std::string s_answeredText;

} // namespace

std::string FormatBoxTextV(const char* format, va_list args)
{
    if (!format) return "";
    char text[kBoxTextSize];
    const int length = std::vsnprintf(text, sizeof text, format, args);
    if (length < 0) {
        LogWarning("Message box text \"%s\" could not be formatted", format);
        return "";
    }
    if (length >= static_cast<int>(sizeof text))
        LogWarning("Message box text of %d characters cut to %d", length, static_cast<int>(sizeof text) - 1);
    return text;
}

int CPlaneMessageBox::ButtonCount(int set)
{
    return set >= 0 && set < kSetCount ? kButtonSets[set].count : -1;
}

int CPlaneMessageBox::EscButton(int set)
{
    return set >= 0 && set < kSetCount ? kButtonSets[set].esc : -1;
}

CPlaneMessageBox::CPlaneMessageBox(GApp* application, int bigFlag)
    : CPlane(application), big(bigFlag), pointerShown(mode ? &mode->pointer : nullptr)
{
}

void CPlaneMessageBox::SetAnswer(int button, int id, intptr_t argument)
{
    if (button < 0 || button >= kMaxButtons) {
        LogWarning("Message box: an answer for button %d, which no box has", button);
        return;
    }
    answers[button].id = id;
    answers[button].argument = argument;
}

void CPlaneMessageBox::ClearLayout()
{
    if (mode && edit && mode->focusedEdit == edit) mode->focusedEdit = nullptr;
    updated.DeleteAll();
    widgets.DeleteAll();
    picture = nullptr;
    titleLabel = nullptr;
    body = nullptr;
    edit = nullptr;
    buttons = nullptr;
    entry = nullptr;
    fieldStart.clear();
    chosen = -1;
}

void CPlaneMessageBox::AddButtonRow(int set, int y)
{
    if (ButtonCount(set) < 0) {
        // A box without buttons could never be closed.
        LogWarning("Message box: button set %d does not exist, OK is shown", set);
        set = kBoxButtonsOk;
    }
    buttonSet = set;
    const ButtonSet& s = kButtonSets[set];
    buttons = new GTextRow(app, kButtonRowX, y, kAlignRight | kAlignTop);
    buttons->SetCount(s.count);
    for (int i = 0; i < s.count; ++i)
        buttons->SetItem(i, gc->config.GetText2("menu", "message box", s.names[i], s.names[i]), kMsgButton0 + i);
    buttons->Layout();
    AddWidget(buttons, 0);
}

void CPlaneMessageBox::AddPanelAndTitle()
{
    // Both forms title the box in the bar above the panel's rule.
    AddWidget(picture = new GPicture(app, kPicture, 0, 0), 0);
    titleLabel = AddLabel(kTitleRect, title.c_str(), kAlignLeft);
}

void CPlaneMessageBox::LayoutBig(int set, const char* titleText, const char* format, ...)
{
    ClearLayout();
    title = titleText ? titleText : "";
    va_list args;
    va_start(args, format);
    text = FormatBoxTextV(format, args);
    va_end(args);

    AddPanelAndTitle();

    body = new GTextBox(app);
    // The body reads in the text font of the screens' labels: font 121 is the titles' font, in
    // which a sentence of two lines already pushes the buttons off the box's picture.
    body->SetFont(kMenuFontLarge);
    body->SetColor(app->colorWhite);
    body->SetAlignment(2);
    body->SetRect({kBodyLeft, kBodyTop, kBodyLeft + kBodyWidth, kBodyTop + kBodyRoom});
    body->SetText(text.c_str());
    GRect measured;
    body->Measure(measured);
    // The text's own height, with the margin below it that the top already has.
    const int bodyBottom = std::max(measured.y1 + (measured.y0 - kBodyTop), kBodyTop);
    body->SetRect({kBodyLeft, kBodyTop, kBodyLeft + kBodyWidth, bodyBottom});
    AddWidget(body, 0);

    // A body longer than the panel pushes the buttons below it rather than under them.
    AddButtonRow(set, std::max(kButtonRowY, bodyBottom + kBelowBody));

    ComputeBounds();
    CenterOnScreen(0.0f);
}

void CPlaneMessageBox::LayoutSmall(const char* titleText, std::string* buffer, const char* format, ...)
{
    ClearLayout();
    title = titleText ? titleText : "";
    text.clear();
    entry = buffer;

    AddPanelAndTitle();

    if (format) {
        va_list args;
        va_start(args, format);
        text = FormatBoxTextV(format, args);
        va_end(args);
        edit = new GEditField(app, kEntryFieldRect, text.c_str(), kEntryLength);
        fieldStart = edit->GetText();
        edit->SetFont(kMenuFontLarge, 0, 0, 0);
        edit->SetFocusable(1);
        AddWidget(edit, 0);
        if (mode) {
            if (GWidget* before = mode->focusedEdit) {
                before->SetFocused(0);
                before->Invalidate();
            }
            mode->focusedEdit = edit;
        }
        edit->SetFocused(1);
    }

    AddButtonRow(kBoxButtonsOkCancel, kButtonRowY);
    ComputeBounds();
    CenterOnScreen(0.0f);
}

void CPlaneMessageBox::Choose(int button)
{
    // Keys pressed again before the parent removed the box must not answer twice, nor remove
    // another box under the same parent.
    if (chosen >= 0) return;
    chosen = button;
    GMessageQueue& queue = app->queue;

    // The close names this box by its serial: a box the answer opens under the same parent has the
    // same id and must stay.
    if (entry) {
        if (button == 0) {
            if (edit) {
                // A field left as it was gives the whole initial text back, also when it was longer
                // than the field takes.
                const std::string typed = edit->GetText();
                *entry = typed == fieldStart ? text : typed;
            }
            queue.Post(kMsgTextEntered);
        }
        LogRaport("Detach 5 %x", static_cast<unsigned>(typeId));
        queue.Post(kMsgDetach, typeId, serial);
        return;
    }

    LogRaport("Detach 5 %x", static_cast<unsigned>(typeId));
    queue.Post(kMsgDetach, typeId, serial);
    intptr_t typed = 0;
    if (edit) {
        s_answeredText = edit->GetText();
        typed = reinterpret_cast<intptr_t>(s_answeredText.c_str());
    }
    queue.Post(answers[button].id, typed, answers[button].argument);
}

int CPlaneMessageBox::OnMessage(const GMessage& message)
{
    switch (message.id) {
    case kMsgEsc:
        if (chosen < 0 && buttonSet >= 0) app->queue.Post(kMsgButton0 + EscButton(buttonSet));
        return 1;
    case kMsgEnter:
        if (chosen < 0 && buttonSet >= 0) app->queue.Post(kMsgButton0);
        return 1;
    case kMsgTextCommitted:
        // Enter in the field: the mode takes the key from the field and reports it committed.
        if (edit && message.arg1 == reinterpret_cast<intptr_t>(edit) && message.arg2 == kMsgEnter) {
            if (chosen < 0 && buttonSet >= 0) app->queue.Post(kMsgButton0);
            return 1;
        }
        return 0;
    default:
        break;
    }
    const int button = message.id - kMsgButton0;
    if (button >= 0 && button < ButtonCount(buttonSet)) {
        Choose(button);
        return 1;
    }
    return 0;
}
