/*
 * Converts between the bytes of a configuration file and its parsed lines. SplitLines cuts the
 * bytes into views, and ParseLine sorts each view into a kind and fills a Line. For lines that
 * must survive a save unchanged, KeptLineWarning builds the message and KeptLineBytes recovers the
 * original bytes; AppendHeader and AppendEscaped produce new text. The views point into the
 * caller's bytes, which must outlive them.
 */
#include "sys/GConfigText.h"

namespace qvtext {

// The array size is fixed by kHeaderLines: raising that without adding a string leaves a null
// pointer that AppendHeader would append.
const char* const kHeader[kHeaderLines] = {
    "#QV v1.0",
    "",
    "###################################################",
    "#",
    "# config file",
    "#",
    "###################################################",
};

namespace {

bool IsSpace(char c)
{
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    // Unlike std::isspace, this is well defined for negative chars and ignores the locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

size_t SkipSpace(std::string_view s, size_t i)
{
    while (i < s.size() && IsSpace(s[i])) ++i;
    return i;
}

char Unescape(char c)
{
    switch (c) {
    case 'b': return '\b';
    case 'n': return '\n';
    case 'r': return '\r';
    case 't': return '\t';
    // A quote or backslash stands for itself, and before any other character the backslash just
    // disappears.
    default: return c;
    }
}

// Reads a quoted string starting at the opening quote s[i]. Returns the index after the closing
// quote, or npos when the line ends first. `written` counts the characters between the quotes;
// `changedAt` takes the first character after a backslash whose reading is not that character
// itself written as the game writes it (anything but a quote or a backslash), unless it has one.
size_t ReadQuoted(std::string_view s, size_t i, std::string& out, size_t& written, char& changedAt)
{
    out.clear();
    size_t start = ++i;
    while (i < s.size()) {
        char c = s[i];
        if (c == '"') {
            // Counts the raw characters, so an escape pair counts as two although it reads as one.
            written = i - start;
            return i + 1;
        }
        // A backslash that ends the line has no partner and is copied as it is; the quote is then
        // unterminated.
        if (c == '\\' && i + 1 < s.size()) {
            const char next = s[i + 1];
            // Name and text share changedAt, so the first change in the line wins. The text
            // C:\new\games sets it to 'n' and reads as C:, a line feed, then ewgames.
            if (!changedAt && next != '"' && next != '\\') changedAt = next;
            out += Unescape(next);
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return std::string_view::npos;
}

LineKind AsComment(std::string_view rest, Line& out)
{
    // Only one # goes, so "## x" keeps "# x". Text that has none becomes a comment whole.
    if (!rest.empty() && rest[0] == '#') rest.remove_prefix(1);
    out.text.assign(rest);
    out.kind = LineKind::Comment;
    return out.kind;
}

LineKind AsUnread(Line& out, const char* problem)
{
    // Only the pointer is kept, so the message must outlive the Line; string literals do.
    out.problem = problem;
    out.kind = LineKind::Unread;
    return out.kind;
}

} // namespace

LineKind ParseLine(std::string_view line, Line& out)
{
    // Clears what an earlier line left, so a caller can reuse one Line; ReadQuoted also relies on
    // changedAt starting at 0.
    out = Line{};
    if (line.size() > kMaxLine) return AsUnread(out, "line too long");
    if (line.find('\0') != std::string_view::npos) return AsUnread(out, "binary data in a text line");
    size_t i = SkipSpace(line, 0);
    if (i >= line.size()) return out.kind = LineKind::Blank;

    if (line[i] == '[') {
        size_t close = line.find(']', i + 1);
        // Without a closing bracket the path runs to the end of the line.
        std::string_view inner = line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos
                                                                                    : close - i - 1);
        if (inner.size() > kMaxPath) return AsUnread(out, "section path too long");
        size_t p = 0;
        while (p <= inner.size()) {
            size_t b = inner.find('\\', p);
            if (b == std::string_view::npos) b = inner.size();
            // Empty names are dropped, so [\a\\b\] gives a and b, and [] gives the empty path of
            // the root.
            if (b > p) out.path.emplace_back(inner.substr(p, b - p));
            p = b + 1;
        }
        return out.kind = LineKind::Section;
    }

    if (line[i] == '"') {
        size_t written = 0;
        size_t j = ReadQuoted(line, i, out.name, written, out.changedAt);
        if (j == std::string_view::npos || written > kMaxQuoted) {
            out.name.clear();   // an unread line names a key only when the key was read whole
            return AsUnread(out, j == std::string_view::npos ? "unterminated quote" : "name too long");
        }
        j = SkipSpace(line, j);
        if (j >= line.size()) return out.kind = LineKind::Blank;   // a quoted name alone
        if (line[j] != '=') return AsComment(line.substr(j), out);
        j = SkipSpace(line, j + 1);
        if (j >= line.size()) return out.kind = LineKind::Blank;
        if (line[j] != '"') return AsComment(line.substr(j), out);
        const size_t j0 = j;
        j = ReadQuoted(line, j, out.text, written, out.changedAt);
        if (j == std::string_view::npos) {
            // A Windows path as a user writes it, "C:\games\", ends in a backslash that takes
            // the closing quote for an escaped one.
            std::string_view rest = line.substr(j0);
            while (!rest.empty() && IsSpace(rest.back())) rest.remove_suffix(1);
            // Three characters are the least that fit this case: the opening quote, the backslash
            // and the last quote.
            if (rest.size() >= 3 && rest.back() == '"' && rest[rest.size() - 2] == '\\')
                return AsUnread(out, "unterminated quote (the backslash before the last quote escapes it: write a "
                                   "backslash as \\\\ or use /)");
            // The name stays filled in here, since the key was read whole before the text failed.
            return AsUnread(out, "unterminated quote");
        }
        if (written > kMaxQuoted) return AsUnread(out, "text too long");
        j = SkipSpace(line, j);
        // The # is optional, and what follows it is kept with its spaces.
        if (j < line.size() && line[j] == '#') ++j;
        out.comment.assign(line.substr(j));
        return out.kind = LineKind::Value;
    }

    return AsComment(line.substr(i), out);
}

namespace {

constexpr std::size_t kShown = 200;

// `s` cut short, control characters shown as '?'.
void AppendShown(std::string& out, std::string_view s)
{
    for (std::size_t i = 0; i < s.size() && i < kShown; ++i) {
        // Unsigned, because bytes from 0x80 up may be negative as char and would then count as
        // control characters, spoiling UTF-8 text.
        unsigned char c = static_cast<unsigned char>(s[i]);
        out += c < 0x20 || c == 0x7F ? '?' : s[i];
    }
    if (s.size() > kShown) out += "...";
}

const char* ControlName(char escaped)
{
    switch (escaped) {
    case 'b': return "a backspace";
    case 'n': return "a line feed";
    case 'r': return "a carriage return";
    case 't': return "a tab";
    default: return nullptr;
    }
}

} // namespace

std::string KeptLineWarning(std::string_view file, int lineNumber, const Line& kept, std::string_view line)
{
    std::string out = "Configuration file ";
    out.append(file);
    out += ", line " + std::to_string(lineNumber) + ": ";
    if (kept.kind == LineKind::Unread) {
        out += kept.problem ? kept.problem : "not read";
        out += "; the line is not read and stays in the file as it stands: ";
    } else {
        out += "the backslash before '";
        // A single char has no terminating zero, so it is passed as a view of length 1.
        AppendShown(out, std::string_view(&kept.changedAt, 1));
        out += "' ";
        if (const char* control = ControlName(kept.changedAt)) {
            out += "makes ";
            out += control;
        } else {
            out += "is dropped";
        }
        out += " (a backslash is written \\\\ or as /), so the line reads as \"";
        AppendShown(out, kept.name);
        out += "\"=\"";
        AppendShown(out, kept.text);
        out += "\"; the line stays in the file as it stands: ";
    }
    AppendShown(out, line);
    return out;
}

std::string KeptLineBytes(std::string_view bytes, std::string_view line)
{
    // Works by pointer difference, so the line must be a view into these same bytes, not a copy.
    const std::size_t start = static_cast<std::size_t>(line.data() - bytes.data());
    std::size_t end = start + line.size();
    // SplitLines leaves the line end out of the view, so it is picked up again here. In "a\r\nb"
    // the line a comes back as "a\r\n", while b has no end of its own and gets kEol.
    if (end < bytes.size() && bytes[end] == '\r') ++end;
    if (end < bytes.size() && bytes[end] == '\n') return std::string(bytes.substr(start, end + 1 - start));
    return std::string(line) + kEol;
}

// Writes the pairs that ReadQuoted turns back into the same characters. Escaping can double the
// length, and kMaxQuoted counts the written form: 500 backslashes become 1000 characters, which
// ParseLine refuses.
void AppendEscaped(std::string& out, std::string_view s)
{
    for (char c : s) {
        switch (c) {
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default: out += c;
        }
    }
}

void AppendHeader(std::string& out)
{
    for (const char* line : kHeader) {
        out += line;
        out += kEol;
    }
}

void SplitLines(std::string_view bytes, std::vector<std::string_view>& lines)
{
    lines.clear();
    size_t start = 0;
    while (start < bytes.size()) {
        size_t nl = bytes.find('\n', start);
        size_t end = nl == std::string_view::npos ? bytes.size() : nl;
        size_t len = end - start;
        // Only a carriage return right before the line feed is dropped; one elsewhere stays in the
        // line.
        if (nl != std::string_view::npos && len > 0 && bytes[end - 1] == '\r') --len;
        lines.push_back(bytes.substr(start, len));
        if (nl == std::string_view::npos) break;
        // After a final line feed, start equals the size and the loop ends without an extra empty
        // line: "a\n\nb\n" gives a, an empty line and b.
        start = nl + 1;
    }
}

} // namespace qvtext
