#pragma once
#include <cstdint>
#include <vector>

#include "core/GMath.h"

class GraphicServer;

// The style a rich text is drawn in; markup blocks change it for the words they enclose.
struct GRichStyle {
    GColor24 text{0, 0, 0};
    GColor24 back{0, 0, 0};
    int backAlpha = 0;            // 0: no background
    float fontSpacing = 0.0f;
    float lineSpacing = 0.0f;
    float parSpacing = 0.0f;
    uint32_t font = 1;
    uint32_t shadowFont = 0;
    int underline = 0;
    float underlineOffset = 0.0f;
    int underlineCount = 0;
    int align = 0;                // 0 left, 1 right, 2 centre, 3 justified
};

// One laid-out line: where it starts and ends in the text and how its free width is spread.
struct GRichLine {
    int gaps = 0;          // words followed by a blank, minus one
    float slack = 0.0f;    // free width of the line
    float y = 0.0f;        // top, relative to the text area
    float height = 0.0f;
    int first = 0;         // text positions
    int end = 0;
    float lineSpacing = 0.0f;
    int align = 0;
};

// One word as the draw pass put it on the target, in target pixels.
struct GRichRun {
    int first = 0;          // text position and length of the drawn characters
    int length = 0;
    float x = 0.0f, y = 0.0f;
    int width = 0, height = 0;
    int line = 0;
    GColor24 color{0, 0, 0};
    uint32_t font = 0;
    int backAlpha = 0;
    int underline = 0;
};

// The markup scanner and the two passes of the rich text: layout measures the words and records
// the lines, draw replays the markup and draws word by word on the lines recorded. The text is
// the caller's; each pass starts from the default style and leaves the font state as it found it.
class GRichTextLayout {
public:
    static constexpr int kMaxLines = 100;   // line records, the trailing empty one included

    GRichStyle defaults;

    // Lays the text out in the area; 1.
    int Layout(GraphicServer& gs, const char* text, const GRect& area);
    // Draws on the recorded lines; the text must be the one laid out.
    void Draw(GraphicServer& gs, const char* text, const GRect& area);
    void Clear();

    bool IsLaidOut() const { return m_laidOut; }
    int LineCount() const { return m_lineCount; }
    const GRichLine& Line(int i) const { return m_lines[i]; }
    float TotalHeight() const { return m_totalHeight; }
    float Widest() const { return m_widest; }
    // The words of the last draw pass, in drawing order.
    const std::vector<GRichRun>& Runs() const { return m_runs; }

private:
    struct Block {
        int kind;
        GColor24 color;
        int alpha;
        uint32_t font, shadowFont;
        uint32_t newFont;
        float value;
        int count;
        GColor24 fontOwnColor;
    };
    struct Pass;
    void Begin(Pass& pass, const char* text, const GRect& area);
    void End(Pass& pass);
    bool Step(Pass& pass);
    bool Command(Pass& pass);
    void Apply(Pass& pass, int kind, bool begin, const Block& params);
    void CloseLine(Pass& pass, int end, bool paragraph, bool wrap);
    bool LineFits(const Pass& pass, int line) const;

    GRichLine m_lines[kMaxLines];
    int m_lineCount = 0;
    float m_totalHeight = 0.0f;
    float m_widest = 0.0f;
    bool m_laidOut = false;
    std::vector<GRichRun> m_runs;
};
