/*
 * Doubles each slash and backslash and copies every other character unchanged.
 */
#include "gfx2d/GRichTextEscape.h"

std::string RichTextLiteral(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '/' || c == '\\') out += c;
        out += c;
    }
    return out;
}
