#pragma once
#include <string>
#include <string_view>
#include <vector>

// The line form of the configuration text files (".qv"): the header, section lines, quoted
// value lines with backslash escapes and comment lines. The configuration store reads and writes
// its text files with it, and so does the Linux stand-in for the Windows registry.
namespace qvtext {

constexpr int kHeaderLines = 7;
extern const char* const kHeader[kHeaderLines];

// Limits of the form. Anything beyond them is refused whole (never cut into pieces).
constexpr std::size_t kMaxLine = 9999;     // characters of one line, its line end not counted
constexpr std::size_t kMaxQuoted = 999;    // a name or text between its quotes, as written
constexpr std::size_t kMaxPath = 999;      // a section path between its brackets, as written

enum class LineKind { Blank, Section, Value, Comment, Refused };

struct Line {
    LineKind kind = LineKind::Blank;
    std::vector<std::string> path;   // Section: the names (empty for the root)
    std::string name;                // Value; Refused: the key, when it was read whole
    std::string text;                // Value; Comment: the comment item's text
    std::string comment;             // Value: the comment after it (empty for none)
    const char* problem = nullptr;   // Refused: why
    // Value: the first character after a backslash in the name or text that is no escape (it
    // stands for itself, the backslash lost: a Windows path written with single backslashes); 0
    // for none. The game never writes one.
    char oddEscape = 0;
};

// One body line, without its line end. Names, texts and comments are unescaped.
LineKind ParseLine(std::string_view line, Line& out);

// The warning for a line the reader refused: the file, the line's number (from 1), why, and the
// line itself (cut short, control characters shown as '?'). Every reader keeps such a line in
// its file as it stands, so a user can still mend it after the game has saved.
std::string RefusedLineWarning(std::string_view file, int lineNumber, const Line& refused, std::string_view line);

// Appends `s` with backspace, tab, line feed, carriage return, quote and backslash escaped.
void AppendEscaped(std::string& out, std::string_view s);

// The seven header lines, each with CR LF.
void AppendHeader(std::string& out);

// The line end of every text file the game writes.
constexpr const char* kEol = "\r\n";

// Splits a file's bytes into lines (LF or CR LF ends a line; a last line without one counts).
void SplitLines(std::string_view bytes, std::vector<std::string_view>& lines);

} // namespace qvtext
