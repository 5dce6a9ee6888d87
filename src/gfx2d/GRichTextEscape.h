#pragma once
#include <string>

// Text that must show as it was typed inside a rich-text body (a driver's name, text from another
// computer): every markup character ('/' and '\') is doubled, which the markup reads as that
// character itself, so "AC/DC" shows whole and "/b(color,red)" restyles nothing.
std::string RichTextLiteral(const std::string& text);
