// Typed access to the configuration: getters that never fail and write a missing key back with
// its default, setters, the rotating text buffers and the colour text.
#include <cstring>
#include <string>

#include "core/GConfig.h"
#include "core/GLog.h"
#include "core/GNumText.h"
#include "core/GOwnedPtr.h"

namespace {

// Copies at most size - 1 characters and terminates; the caller's buffer is never overrun.
void CopyBounded(char* dst, std::size_t size, const char* src)
{
    // A zero size leaves no room even for the terminator, and size - 1 below would wrap round to a
    // huge count.
    if (!dst || size == 0) return;
    std::size_t n = std::strlen(src);
    // With size 4 and "abcdef", n drops from 6 to 3, so dst receives "abc" and its terminator.
    if (n >= size) n = size - 1;
    std::memmove(dst, src, n);
    dst[n] = '\0';
}

} // namespace

// Zeroed storage makes value and each rotating buffer read as an empty string before its first
// use.
GConfigBase::GConfigBase()
{
    std::memset(value, 0, sizeof value);
    std::memset(textBuffers, 0, sizeof textBuffers);
}

// Hands out the buffers in turn, so a returned pointer keeps its text only until the rotation
// comes round to the same buffer, kTextBuffers calls later.
char* GConfigBase::NextTextBuffer()
{
    // The index is left one past the end after the last buffer is handed out; the wrap to 0
    // happens here, on the next call.
    if (textIndex > kTextBuffers - 1 || textIndex < 0) textIndex = 0;
    return textBuffers[textIndex++];
}

// Puts the text into value, where WriteValue picks it up. Null counts as empty text; a text that
// is too long is refused whole, not cut, and value keeps what it held.
bool GConfigBase::SetValueText(const char* key, const char* text)
{
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    // n leaves out the terminator, so a text of exactly sizeof value characters is already one too
    // long.
    if (n >= sizeof value) {
        LogWarning("Configuration value %s is %d characters long (at most %d): not stored", key ? key : "",
                   static_cast<int>(n), kValueSize - 1);
        return false;
    }
    // The text may lie inside value itself, for example a pointer obtained from GetTextAt, so the
    // copy has to allow overlap; n + 1 takes the terminator along.
    std::memmove(value, text, n + 1);
    return true;
}

// Reads the key into `value`; a missing key (or a name that is no value) gets the default, which
// is written back unless the store is read-only or a line of the key could not be read. True when
// the key was found.
bool GConfigBase::GetValueAt(GConfigHandle handle, const char* key, const char* def)
{
    // Without a section value is not touched, so after a false result callers must use their own
    // default and not read value.
    if (!handle) return false;
    int r = ReadValue(handle, key);
    if (r == 0) return true;
    if (r == kUnreadLine) return false;
    // SetValueText has to come first, because WriteValue gets only the key and stores what value
    // holds. A default too long for value is therefore not written. The result stays false even
    // after a successful write, which tells callers to use their default directly.
    if (!readOnly && SetValueText(key, def)) WriteValue(handle, key);
    return false;
}

// The result points either into value, which the next read or set overwrites, or at the caller's
// own default, so it must be copied before either changes. It is never null.
const char* GConfigBase::GetTextAt(GConfigHandle handle, const char* key, const char* def)
{
    if (!def) def = "";
    return GetValueAt(handle, key, def) ? value : def;
}

// Returns 0 for a null handle or a text that is too long, otherwise whatever WriteValue reports.
int GConfigBase::SetTextAt(GConfigHandle handle, const char* key, const char* text)
{
    if (!handle || !SetValueText(key, text)) return 0;
    return WriteValue(handle, key);
}

// ---- by names: open the section, use it, release it (also a null handle) ----

void GConfigBase::GetString(const char* section, const char* key, char* buffer, std::size_t size, const char* def)
{
    // GetStringAt returns nothing, so the 0 merely gives the lambda a result; the text reaches the
    // caller through buffer.
    InSection(Open(section), [&](GConfigHandle h) { GetStringAt(h, key, buffer, size, def); return 0; });
}

void GConfigBase::GetString2(const char* section, const char* subsection, const char* key, char* buffer,
                             std::size_t size, const char* def)
{
    InSection(Open(section, subsection), [&](GConfigHandle h) { GetStringAt(h, key, buffer, size, def); return 0; });
}

void GConfigBase::GetStringAt(GConfigHandle handle, const char* key, char* buffer, std::size_t size,
                              const char* def)
{
    // The default may be the caller's own buffer: take a copy before anything is written.
    std::string fallback = def ? def : "";
    // Only the caller's copy is cut to size - 1 characters; a missing key is still written with
    // the full default.
    CopyBounded(buffer, size, GetTextAt(handle, key, fallback.c_str()));
}

// The text found lies in value or in the local fallback, which dies on return, so it is moved to a
// rotating buffer that outlives this call. Texts beyond kTextBufferSize - 1 characters are cut.
const char* GConfigBase::GetRotatingAt(GConfigHandle handle, const char* key, const char* def)
{
    // def may point into value or into a rotating buffer from an earlier call, both of which can
    // be overwritten below.
    std::string fallback = def ? def : "";
    const char* text = GetTextAt(handle, key, fallback.c_str());
    char* buffer = NextTextBuffer();
    CopyBounded(buffer, kTextBufferSize, text);
    return buffer;
}

const char* GConfigBase::GetText2(const char* section, const char* subsection, const char* key, const char* def)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return GetRotatingAt(h, key, def); });
}

const char* GConfigBase::GetText3(const char* section, const char* subsection, const char* subsubsection,
                                  const char* key, const char* def)
{
    return InSection(Open(section, subsection, subsubsection),
                     [&](GConfigHandle h) { return GetRotatingAt(h, key, def); });
}

// The duplicate belongs to the caller and is not affected by later rotation. It still passes
// through a rotating buffer, so it uses up one turn and has the same length limit.
char* GConfigBase::GetStringDupAt(GConfigHandle handle, const char* key, const char* def)
{
    return StrDup(GetRotatingAt(handle, key, def));
}

char* GConfigBase::GetStringDup(const char* section, const char* key, const char* def)
{
    return InSection(Open(section), [&](GConfigHandle h) { return GetStringDupAt(h, key, def); });
}

char* GConfigBase::GetStringDup2(const char* section, const char* subsection, const char* key, const char* def)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return GetStringDupAt(h, key, def); });
}

int GConfigBase::GetInt(const char* section, const char* key, int def)
{
    return InSection(Open(section), [&](GConfigHandle h) { return GetIntAt(h, key, def); });
}

int GConfigBase::GetInt2(const char* section, const char* subsection, const char* key, int def)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return GetIntAt(h, key, def); });
}

// The default is turned into text first, since a missing key is written back as text. When the key
// is not found, def itself is returned without being parsed back.
int GConfigBase::GetIntAt(GConfigHandle handle, const char* key, int def)
{
    // The longest 32-bit value, "-2147483648", takes 11 characters and a terminator.
    char text[16];
    FormatInt(def, text, sizeof text);
    int result = def;
    if (GetValueAt(handle, key, text)) ParseInt(value, &result);
    return result;
}

float GConfigBase::GetFloat(const char* section, const char* key, float def)
{
    return InSection(Open(section), [&](GConfigHandle h) { return GetFloatAt(h, key, def); });
}

float GConfigBase::GetFloat2(const char* section, const char* subsection, const char* key, float def)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return GetFloatAt(h, key, def); });
}

float GConfigBase::GetFloat3(const char* section, const char* subsection, const char* subsubsection,
                             const char* key, float def)
{
    return InSection(Open(section, subsection, subsubsection), [&](GConfigHandle h) { return GetFloatAt(h, key, def); });
}

// Works as GetIntAt does. Any rounding by FormatFloat affects only the stored text: the call that
// finds the key missing returns def exactly, while later calls parse what was written.
float GConfigBase::GetFloatAt(GConfigHandle handle, const char* key, float def)
{
    char text[64];
    FormatFloat(def, text, sizeof text);
    float result = def;
    if (GetValueAt(handle, key, text)) ParseFloat(value, &result);
    return result;
}

// ---- setters ----

int GConfigBase::SetString(const char* section, const char* key, const char* text)
{
    return InSection(Open(section), [&](GConfigHandle h) { return SetTextAt(h, key, text); });
}

int GConfigBase::SetString2(const char* section, const char* subsection, const char* key, const char* text)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return SetTextAt(h, key, text); });
}

int GConfigBase::SetInt(const char* section, const char* key, int v)
{
    char text[16];
    FormatInt(v, text, sizeof text);
    return SetString(section, key, text);
}

int GConfigBase::SetInt2(const char* section, const char* subsection, const char* key, int v)
{
    char text[16];
    FormatInt(v, text, sizeof text);
    return SetString2(section, subsection, key, text);
}

int GConfigBase::SetFloat(const char* section, const char* key, float v)
{
    return InSection(Open(section), [&](GConfigHandle h) { return SetFloatAt(h, key, v); });
}

int GConfigBase::SetFloat2(const char* section, const char* subsection, const char* key, float v)
{
    return InSection(Open(section, subsection), [&](GConfigHandle h) { return SetFloatAt(h, key, v); });
}

int GConfigBase::SetFloat3(const char* section, const char* subsection, const char* subsubsection,
                           const char* key, float v)
{
    return InSection(Open(section, subsection, subsubsection), [&](GConfigHandle h) { return SetFloatAt(h, key, v); });
}

// Formats into a local buffer and leaves the length check and the copy into value to SetTextAt.
int GConfigBase::SetFloatAt(GConfigHandle handle, const char* key, float v)
{
    char text[64];
    FormatFloat(v, text, sizeof text);
    return SetTextAt(handle, key, text);
}

// ---- colours ----

bool GConfigBase::ParseColorText(const char* text, int rgb[3])
{
    // rgb is filled only after all three numbers have parsed, so a false result leaves it as it
    // was.
    if (!text) return false;
    float c[3];
    const char* p = text;
    // Each number is parsed from where the previous one ended; p finally stands behind the third,
    // and whatever follows is ignored.
    for (float& x : c) {
        const char* end = nullptr;
        if (!ParseFloat(p, &x, &end)) return false;
        p = end;
    }
    // Fractions of 1.0 are written as reals; the game itself writes whole numbers, and
    // "001 001 000" is the colour (1, 1, 0), not almost white.
    bool realForm = std::memchr(text, '.', static_cast<std::size_t>(p - text)) != nullptr;
    // One component above 1 turns scaling off for all three: "0.5 1.0 0.0" becomes (127, 255, 0),
    // but "1.0 2.0 0.0" stays (1, 2, 0).
    bool scale = realForm && c[0] <= 1.0f && c[1] <= 1.0f && c[2] <= 1.0f;
    for (int i = 0; i < 3; ++i) {
        float x = scale ? c[i] * 255.0f : c[i];
        // The negated test also catches NaN, for which every ordered comparison is false. Both
        // limits are handled before the cast, because converting an out-of-range float to int is
        // undefined.
        if (!(x >= 0.0f)) rgb[i] = 0;          // negative or not a number
        else if (x >= 255.0f) rgb[i] = 255;
        else rgb[i] = static_cast<int>(x);     // truncated toward zero
    }
    return true;
}

// A stored text that does not parse yields def but is left in the configuration; only a missing
// key gets the default written.
GColor24 GConfigBase::GetColorAt(GConfigHandle handle, const char* key, GColor24 def)
{
    // "%03d %03d %03d", red first.
    char text[16];
    int parts[3] = {def.r, def.g, def.b};
    char* p = text;
    // Splits each component into three digits: 75 gives 75 / 100 = 0, 75 / 10 % 10 = 7 and 75 % 10
    // = 5, so "075". Three groups, two spaces and the terminator fill 12 of the 16 bytes.
    for (int i = 0; i < 3; ++i) {
        if (i) *p++ = ' ';
        *p++ = static_cast<char>('0' + parts[i] / 100);
        *p++ = static_cast<char>('0' + parts[i] / 10 % 10);
        *p++ = static_cast<char>('0' + parts[i] % 10);
    }
    *p = '\0';
    GColor24 result = def;
    int rgb[3];
    // ParseColorText has already limited the parts to 0..255, so the casts to uint8_t lose
    // nothing.
    if (GetValueAt(handle, key, text) && ParseColorText(value, rgb))
        result.Set(static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]));
    return result;
}

GColor24 GConfigBase::GetColor(const char* section, const char* key, GColor24 def)
{
    return InSection(Open(section), [&](GConfigHandle h) { return GetColorAt(h, key, def); });
}
