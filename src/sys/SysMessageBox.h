#pragma once
#include <functional>
#include <string>

// Message boxes. Every box of the game goes through sys::ShowMessageBox so that tests and headless
// runs can answer them without blocking.
namespace sys {

// Button sets and icons (the values of the Windows API, so callers can combine them alike).
constexpr unsigned kMbOk = 0x0;
constexpr unsigned kMbYesNo = 0x4;
constexpr unsigned kMbIconError = 0x10;
constexpr unsigned kMbIconQuestion = 0x20;
constexpr unsigned kMbButtonMask = 0xF;

// Answers.
constexpr int kIdOk = 1;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

struct MessageBoxRequest {
    void* owner;
    std::string text;
    std::string title;
    unsigned type;
};

// A sink answers instead of the platform's box. Tests install one; the environment variable
// KESTRUNDO_MSGBOX_ANSWERS (comma-separated "ok", "yes", "no"; present even when empty) installs a
// scripted one for whole-program runs, which also appends each box to KESTRUNDO_MSGBOX_LOG if set.
using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxSink(MessageBoxSink sink);   // an empty sink restores the default behaviour

int ShowMessageBox(void* owner, const char* text, const char* title, unsigned type);
// Whether boxes are answered by a sink or by the environment's script rather than by a person:
// then a box the game draws itself would wait for an answer that never comes.
bool MessageBoxesScripted();

// The platform's own box (blocking); only sys::MessageBox calls it.
int PlatformMessageBox(void* owner, const char* text, const char* title, unsigned type);

} // namespace sys
