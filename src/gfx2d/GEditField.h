#pragma once
#include <string>

#include "gfx2d/GWidget.h"


// A one-line text field: it takes characters and editing keys while it has the keyboard focus,
// keeps the text before the last edit for Validate to compare with, and scrolls the text so the
// caret stays in view. Losing the focus posts 159 with the field.
class GEditField : public GWidget {
public:
    static constexpr int kDefaultMaxLength = 128;
    static constexpr int kMsgFocusLost = 159;
    static constexpr int kMsgRedraw = 109;

    GEditField(GApp* owner, const GRect& rect, const char* text, int maxLength);

    void Draw() override;
    void SetFocused(int focused) override;
    // Also asks for a redraw (109).
    void Invalidate() override;
    int OnChar(int character) override;
    int OnKey(int virtualKey, intptr_t keyData) override;
    int OnMouseDownAt(int x, int y, int buttons, int word) override;

    // Maximum length -1 is 128. The caret goes to the end.
    virtual int SetText(const char* text, int maxLength);
    int SetText(const char* text) override { return SetText(text, m_maxLength); }
    const char* GetText() override { return m_buffer.c_str(); }
    virtual int Validate(const char* oldText, const char* newText) { return 1; }
    // The character to insert, or negative to refuse it.
    virtual int FilterChar(int character) { return character; }
    virtual int OnFocusChanged() { return 1; }

    void SetCaretColors(GColor24 first, GColor24 second);
    void SetFont(int font, int shadowOn, int dx, int dy);
    void SetTextColor(GColor24 color);
    void SetAlignment(int flags);

    int Caret() const { return m_caret; }
    int Length() const { return static_cast<int>(m_buffer.size()); }
    int MaxLength() const { return m_maxLength; }
    const std::string& UndoText() const { return m_undo; }
    const GRect& CaretRect() const { return m_caretRect; }
    // One insert mode for every field of the program: 1 insert, 0 overwrite.
    static int InsertMode() { return s_insertMode; }
    static void SetInsertMode(int mode) { s_insertMode = mode; }

private:
    using GWidget::GetText;
    void ResetCaret();
    void ClampCaret();

    std::string m_buffer;
    int m_caretShown = 0;
    uint64_t m_caretTime = 0;
    GRect m_caretRect = {0, 0, 0, 0};
    std::string m_undo;
    int m_maxLength = kDefaultMaxLength;
    int m_caret = 0;
    int m_font = 1;
    int m_shadowFont = 0;
    GColor24 m_textColor;
    int m_scroll = 0;
    int m_textWidth = 0;
    int m_shadowOn = 0;
    GPoint m_shadowOffset = {0, 0};
    int m_align = 1;
    GColor24 m_caretColors[2];

    static int s_insertMode;
};
