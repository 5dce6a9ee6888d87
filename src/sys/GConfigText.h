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

// A kept line is one that every save writes back byte for byte, its own line end too, and that
// each start names in the warning log until the user mends it: a line the reader could not read
// (Unread), or a value line whose reading changed what the user wrote (`changedAt`). The game
// itself never writes either.
enum class LineKind { Blank, Section, Value, Comment, Unread };

struct Line {
    LineKind kind = LineKind::Blank;
    std::vector<std::string> path;   // Section: the names (empty for the root)
    std::string name;                // Value; Unread: the key, when it was read whole
    std::string text;                // Value; Comment: the comment item's text
    std::string comment;             // Value: the comment after it (empty for none)
    const char* problem = nullptr;   // Unread: why
    // Value: the first character after a single backslash in the name or text that made the
    // reading differ from what was written (0 for none): before b, n, r or t the pair reads as a
    // control character, before any other character but a quote or a backslash the backslash is
    // dropped. A Windows path written with single backslashes is the usual case.
    char changedAt = 0;
};

// One body line, without its line end. Names, texts and comments are unescaped.
LineKind ParseLine(std::string_view line, Line& out);

// Whether a parsed line is a kept line.
inline bool IsKeptLine(const Line& line)
{
    return line.kind == LineKind::Unread || (line.kind == LineKind::Value && line.changedAt);
}

// The warning for a kept line: the file, the line's number (from 1), why it is kept (and for a
// value line, what the game reads), and the line itself (cut short, control characters shown as
// '?').
std::string KeptLineWarning(std::string_view file, int lineNumber, const Line& kept, std::string_view line);

// What a save writes for a kept line: `line` (a line of `bytes`, as SplitLines gives it) with the
// line end it has in `bytes`; a last line without one gets CR LF, so that nothing written after it
// joins it.
std::string KeptLineBytes(std::string_view bytes, std::string_view line);

// Appends `s` with backspace, tab, line feed, carriage return, quote and backslash escaped.
void AppendEscaped(std::string& out, std::string_view s);

// The seven header lines, each with CR LF.
void AppendHeader(std::string& out);

// The line end of every text file the game writes.
constexpr const char* kEol = "\r\n";

// Splits a file's bytes into lines (LF or CR LF ends a line; a last line without one counts).
void SplitLines(std::string_view bytes, std::vector<std::string_view>& lines);

} // namespace qvtext
