/*
 * Supplies the program's numbered texts in the chosen language, with a built-in English table
 * behind them. Texts come from a scrambled ".lng" file or from the configuration; either way they
 * end up in texts_, sorted by number for the binary search in GetString. An empty name_ switches
 * the loaded texts off, which is how failed loads fall back to the built-in ones. The two writers
 * go the other way, sending the current texts to the configuration and an ".inl" table, or to a
 * ".lng" file.
 */
#include "core/GLanguage.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/GAppBase.h"
#include "core/GClass.h"
#include "core/GFile.h"
#include "core/GLog.h"
#include "core/GMathUtil.h"
#include "sys/SysDir.h"
#include "sys/SysFile.h"

// Numbers are not row positions, since 13 is absent: number 14 sits in row 13. Look rows up by
// number or name. The row order is also the order WriteLng stores pairs in, and loading is
// quickest when both agree.
const GLangRow kLanguageTable[] = {
    {0, "IDS_ERROR_DDINIT", "DirectDraw initialization error."},
    {1, "IDS_ERROR_NOMODE640", "Graphic error. Modes 640x480, 800x600, 1024x768 not detected."},
    {2, "IDS_ERROR_SETDISPLAYMODE", "Graphic mode initialization error."},
    {3, "IDS_ERROR_DDALLOCATION", "Video memory allocation error."},
    {4, "IDS_ERROR_BITMAPLOAD", "Bitmap loading error."},
    {5, "IDS_ERROR_MEMORYALLOCATION", "Memory allocation error. You do not have enough memory to run the program."},
    {6, "IDS_ERROR_DIINIT", "Direct input initialization error."},
    {7, "IDS_ERROR_DSINIT", "Direct sound initialization error."},
    {8, "IDS_ERROR_PIXSERVERINIT", "Graphic initialization error."},
    {9, "IDS_ERROR_PIXSERVERVALID", "Graphic initialization error. Data files corrupted."},
    {10, "IDS_ERROR_PIXSERVERSETINIT", "Graphic initialization error."},
    {11, "IDS_ERROR_PIXSERVERMAPCREATION", "Graphic initialization error."},
    {12, "IDS_ERROR_UNKNOWN", "Unknown error."},
    {14, "IDS_NO_FILE", "No file"},
    {15, "IDS_INFO", "Kestrundo"},
    {16, "IDS_INFO_TITLE", "http://www.vellora.com"},
    {17, "IDS_ERROR_CLIPPER_CREATION", "Clipper initialization error."},
    {18, "IDS_CHANGE_TO_WINDOW_ERROR", "Can't switch the game to Windows mode."},
    {19, "IDS_NET_TEST_PING_NO_PING1", "Connection with server lost."},
    {20, "IDS_NET_TEST_PING_NO_PING2", "Game stopped. Press ESC to exit."},
    {21, "IDS_NET_TEST_PING_WARNING", "Warning. No ping to server."},
    {22, "IDS_NET_SERVER_DISCONNECTED1", "Connection with server lost. Server disconnected."},
    {23, "IDS_NET_SERVER_DISCONNECTED2", "Game stopped. Press ESC to exit."},
    {24, "IDS_NET_INITIALIZATION_ERROR1", "Connection with server lost. Initialization error"},
    {25, "IDS_NET_INITIALIZATION_ERROR2", "Game stopped. Press ESC to exit."},
    {26, "IDS_NET_SERVER_EXIT1", "Server shutdowned."},
    {27, "IDS_NET_SERVER_EXIT2", "Game stopped. Press ESC to exit."},
    {28, "IDS_NET_CLIENT_DISCONNECT", "Client %s disconnected from server"},
    {29, "IDS_NET_CLIENT_WARNING", "Warning. No ping from client %s."},
    {30, "IDS_NET_CLIENT_DISCONNECTED", "Client %s disconnected from server"},
    {31, "IDS_NET_CLIENT_EXIT", "Client %s exited the game"},
    {32, "IDS_NET_INITIALIZATION_ERROR", "Client %s initialization error"},
    {33, "IDS_NET_DISCONNECT_ALL1", "All players disconnected from server"},
    {34, "IDS_NET_DISCONNECT_ALL2", "Game stopped. Press ESC to exit."},
    {35, "IDS_NET_CLIENT_INITIALIZED", "Client %s initialized"},
};
const int kLanguageRowCount = static_cast<int>(sizeof kLanguageTable / sizeof kLanguageTable[0]);

namespace {

// The ".lng" image: 0, total length, pair count, 40 bytes of language name, then the pairs.
constexpr std::size_t kLngHeaderSize = 52;
constexpr std::size_t kLngNameSize = 40;

// Put together byte by byte, lowest first, so neither the host's byte order nor alignment matters:
// 34 00 00 00 in hex reads as 52.
uint32_t ReadU32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void WriteU32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The zero-terminated string at `at` within `size` bytes, moving `at` past its zero; null when
// it runs past the end.
const char* TakeString(const unsigned char* image, std::size_t size, std::size_t& at)
{
    // The position is tested first so that size - at cannot wrap around. On failure the position
    // is left as it was.
    const void* zero = at < size ? std::memchr(image + at, 0, size - at) : nullptr;
    if (!zero) return nullptr;
    const char* s = reinterpret_cast<const char*>(image + at);
    at = static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - image) + 1;
    return s;
}

bool ByNumber(const GLangEntry& a, const GLangEntry& b) { return a.number < b.number; }

// Configuration texts keep line feeds, carriage returns and tabs as two-character sequences.
std::string FromConfigText(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c) {
        // A backslash before any other character is copied as it stands. At the end of the text
        // c[1] is the terminating zero, so the look-ahead stays inside the string.
        if (c[0] == '\\' && (c[1] == 'n' || c[1] == 'r' || c[1] == 't')) {
            out += c[1] == 'n' ? '\n' : c[1] == 'r' ? '\r' : '\t';
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

std::string ToConfigText(const char* text)
{
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\n') out += "\\n";
        else if (*c == '\r') out += "\\r";
        else if (*c == '\t') out += "\\t";
        else out += *c;
    }
    return out;
}

// One line of the ".inl" table: RES(<name right-aligned in 40>,<two tabs>"<escaped text>"),
std::string InlLine(const char* ids, const char* text)
{
    std::string line = "RES(";
    std::size_t length = std::strlen(ids);
    // A name of 8 characters gets 32 spaces in front; one of 40 or more gets none and is not cut.
    if (length < 40) line.append(40 - length, ' ');
    line += ids;
    line += ",\t\t\"";
    for (const char* c = text; *c; ++c) {
        switch (*c) {
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        // All three octal digits are written, so a digit following in the text is not read as part
        // of the escape.
        case 27: line += "\\033"; break;
        case '"': line += "\\\""; break;
        case '\\': line += "\\\\"; break;
        default: line += *c;
        }
    }
    line += "\"),\r\n";
    return line;
}

const char* BuiltInText(int number)
{
    for (const GLangRow& row : kLanguageTable)
        if (row.number == number) return row.text;
    // An unknown number gives an empty string, never null, so callers can use the result directly.
    return "";
}

} // namespace

GLanguage::GLanguage()
{
    // A name without loaded texts: GetString finds nothing in texts_ and answers from the built-in
    // table.
    std::snprintf(name_, sizeof name_, "%s", "English");
}

// Xors the data with a generator stream that starts from the same state each time, so a second
// pass restores the original; loading and writing both use it. The stream position follows the
// byte position, so the whole image has to go through in one call.
void GLanguage::Scramble(unsigned char* data, std::size_t size)
{
    uint32_t state = 0x3A;   // its own generator state: the game's shared one is never disturbed
    for (std::size_t i = 0; i < size; ++i) data[i] ^= static_cast<unsigned char>(NextRandom(&state));
}

// The pointer belongs to a loaded entry or to the built-in table. One from a loaded entry is valid
// only until the next load or Forget, so keep a copy if it must last longer.
const char* GLanguage::GetString(int number) const
{
    if (name_[0]) {
        // Relies on texts_ being sorted by number. With no entries high starts at -1 and the loop
        // is skipped; a number the language lacks falls through to the built-in text.
        int low = 0, high = texts_.Count() - 1;
        while (low <= high) {
            int mid = (low + high) / 2;
            const GLangEntry* e = texts_[mid];
            if (e->number == number) return e->text.c_str();
            if (e->number < number) low = mid + 1;
            else high = mid - 1;
        }
    }
    return BuiltInText(number);
}

std::string GLanguage::FileName(GAppBase* app, const char* extension) const
{
    std::string folder = app ? app->dataFiles.languageFolder : "";
    // Folder and name are joined without a separator, so a non-empty languageFolder has to bring
    // its own.
    return folder + (name_[0] ? name_ : "English") + extension;
}

bool GLanguage::SetName(const char* name)
{
    // The size includes the terminating zero. A name that does not fit is refused whole, since a
    // shortened one could name a different language.
    if (std::strlen(name) >= sizeof name_) {
        LogWarning("Language name of %d characters is too long; the built-in texts are used",
                   static_cast<int>(std::strlen(name)));
        Forget();
        return false;
    }
    std::snprintf(name_, sizeof name_, "%s", name);
    return true;
}

// Clears the name and the texts but leaves languages_ and selected_, so the list of available
// languages survives a failed load.
void GLanguage::Forget()
{
    name_[0] = 0;
    texts_.Reset();
}

int GLanguage::Fail(const char* path, const char* why)
{
    LogWarning("Language file %s: %s; the built-in texts are used", path, why);
    Forget();
    return 0;
}

// Lists the language files in the folder, then loads the one called name. A null or empty name
// selects the built-in texts and returns 1 with an empty list; 0 means the named language could
// not be loaded and the built-in texts are in use.
int GLanguage::LoadLanguages(GAppBase* app, const char* name)
{
    languages_.Reset();
    selected_ = -1;
    if (!SetName(name ? name : "")) return 0;
    if (!name_[0]) return 1;

    std::vector<sys::DirEntry> entries;
    sys::ListDirectory(app ? app->dataFiles.languageFolder : "", entries);
    for (const sys::DirEntry& entry : entries) {
        size_t dot = entry.name.rfind('.');
        // A dot at position 0 would leave an empty language name, so such files are skipped along
        // with directories and names without an extension.
        if (entry.isDirectory || dot == std::string::npos || dot == 0) continue;
        std::string extension = entry.name.substr(dot);
        // Setting bit 0x20 turns an ASCII capital into its small letter, so ".LNG" is accepted
        // too.
        if (extension.size() != 4 || (extension[1] | 0x20) != 'l' || (extension[2] | 0x20) != 'n' ||
            (extension[3] | 0x20) != 'g')
            continue;
        // The number is the entry's position in the list, taken from the count before it is
        // appended.
        auto* language = new GLangEntry{languages_.Count(), entry.name.substr(0, dot)};
        if (language->text == name_) selected_ = language->number;
        languages_.Append(language);
    }

    std::string path = FileName(app, ".lng");
    std::string file;
    if (!ReadWholeFile(path.c_str(), file)) {
        Forget();   // no file of that language: quietly the built-in texts
        return 0;
    }
    // The size has to be checked before the header fields are read, and the header is readable
    // only after Scramble.
    if (file.size() < kLngHeaderSize) return Fail(path.c_str(), "shorter than its header");
    auto* image = reinterpret_cast<unsigned char*>(file.data());
    Scramble(image, file.size());
    uint32_t length = ReadU32(image + 4);
    uint32_t pairs = ReadU32(image + 8);
    // From here on length, not the file size, bounds every read. The lower limit also keeps the
    // subtraction in the pair check from going below zero.
    if (length < kLngHeaderSize || length > file.size())
        return Fail(path.c_str(), "its length does not match the file");
    // Bytes behind the recorded length are not part of the image; every pair takes at least its
    // two terminating zeros.
    if (pairs > (length - kLngHeaderSize) / 2) return Fail(path.c_str(), "more pairs than the file holds");

    texts_.Reset();
    std::size_t at = kLngHeaderSize;
    int lastRow = -1;
    for (uint32_t i = 0; i < pairs; ++i) {
        const char* ids = TakeString(image, length, at);
        const char* text = ids ? TakeString(image, length, at) : nullptr;
        // Entries appended so far are dropped by Fail, so a damaged file never leaves a mix of
        // languages.
        if (!text) return Fail(path.c_str(), "a text runs past the end of the file");
        // Files are written in table order, so the search starts behind the row found last.
        int start = lastRow < 0 ? 0 : lastRow + 1;
        // After a hit the search covers every row but the one just found. With lastRow 34, the
        // last of 35 rows, it wraps to row 0 and tries rows 0 to 33. A name not in the table adds
        // nothing and leaves lastRow where it was.
        int steps = lastRow < 0 ? kLanguageRowCount : kLanguageRowCount - 1;
        for (int s = 0; s < steps; ++s) {
            int row = (start + s) % kLanguageRowCount;
            if (std::strcmp(kLanguageTable[row].ids, ids) == 0) {
                texts_.Append(new GLangEntry{kLanguageTable[row].number, text});
                lastRow = row;
                break;
            }
        }
    }
    // The file follows table order or any other, so the entries are sorted here for GetString.
    texts_.Sort(ByNumber);
    return 1;
}

void GLanguage::LoadFromConfig(const char* name)
{
    texts_.Reset();
    languages_.Reset();
    selected_ = -1;
    // Null means English here, while LoadLanguages takes it as no language. An empty name leaves
    // the built-in texts in use.
    if (!SetName(name ? name : "English") || !name_[0]) return;

    GConfigBase& config = gc->config;
    GConfigHandle section = config.Open("lang");
    GConfigEnum walk;
    const char* language = nullptr;
    if (config.BeginSubsections(&walk, section))
        while (config.NextSubsection(&walk, &language))
            languages_.Append(new GLangEntry{languages_.Count(), language});
    config.CloseSection(section);

    for (GLangEntry* entry : languages_)
        if (entry->text == name_) selected_ = entry->number;
    // A language without its own subsection under "lang" is not loaded; clearing the name makes
    // GetString use the built-in texts.
    if (selected_ < 0) {
        name_[0] = 0;
        return;
    }
    // Every row gets an entry, with the built-in text as the default for a missing key, so a
    // partly translated language still answers each number.
    for (const GLangRow& row : kLanguageTable) {
        char text[GConfigBase::kValueSize];
        config.GetString2("lang", name_, row.ids, text, sizeof text, row.text);
        texts_.Append(new GLangEntry{row.number, FromConfigText(text)});
    }
    texts_.Sort(ByNumber);
}

void GLanguage::WriteInl(GAppBase* app)
{
    const char* section = name_[0] ? name_ : "English";
    std::string content;
    for (const GLangRow& row : kLanguageTable) {
        const char* text = GetString(row.number);
        // The configuration and the ".inl" table escape differently, so each gets its own
        // conversion of the same unescaped text.
        gc->config.SetString2("lang", section, row.ids, ToConfigText(text).c_str());
        content += InlLine(row.ids, text);
    }
    WriteWholeFile(FileName(app, ".inl").c_str(), content);
}

int GLanguage::WriteLng(GAppBase* app)
{
    std::size_t length = kLngHeaderSize;
    for (const GLangRow& row : kLanguageTable)
        length += std::strlen(row.ids) + 1 + std::strlen(GetString(row.number)) + 1;
    std::string image(length, '\0');
    auto* bytes = reinterpret_cast<unsigned char*>(image.data());
    WriteU32(bytes, 0);
    WriteU32(bytes + 4, static_cast<uint32_t>(length));
    WriteU32(bytes + 8, static_cast<uint32_t>(kLanguageRowCount));
    const char* name = name_[0] ? name_ : "English";
    // The header keeps 39 characters of the name; readers go by the file name.
    std::memcpy(&image[12], name, std::min(std::strlen(name), kLngNameSize - 1));
    std::size_t at = kLngHeaderSize;
    for (const GLangRow& row : kLanguageTable) {
        for (const char* s : {row.ids, GetString(row.number)}) {
            std::size_t n = std::strlen(s) + 1;
            std::memcpy(&image[at], s, n);
            at += n;
        }
    }
    // Comes after the last write to the image and covers the header too, because the loader
    // unscrambles the whole file before reading any field.
    Scramble(bytes, image.size());
    return WriteWholeFile(FileName(app, ".lng").c_str(), image) ? 1 : 0;
}

const char* GetLangString(int number)
{
    // Texts can be asked for before gc exists, for example to report an early error; they are then
    // the built-in ones.
    return gc ? gc->language.GetString(number) : BuiltInText(number);
}
