/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which ignore the
 * locale. The formatters fill a local buffer and pass it through CopyOut; the parsers write their
 * results only on success.
 */
#include "core/GNumText.h"

#include <charconv>
#include <cstring>
#include <system_error>

namespace {

// Stops at the terminator, which is neither a space nor in the tab to carriage return range.
const char* SkipSpace(const char* s)
{
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    return s;
}

// Cuts text that is too long and always terminates it; a null or zero-sized out is left alone.
void CopyOut(const char* first, const char* last, char* out, std::size_t size)
{
    if (!out || size == 0) return;
    std::size_t n = static_cast<std::size_t>(last - first);
    if (n >= size) n = size - 1;
    std::memcpy(out, first, n);
    out[n] = '\0';
}

} // namespace

void FormatInt(int value, char* out, std::size_t size)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    CopyOut(buf, r.ptr, out, size);
}

void FormatFloat(double value, char* out, std::size_t size)
{
    FormatFixed(value, 6, out, size);
}

void FormatFixed(double value, int decimals, char* out, std::size_t size)
{
    // The limit of nine also keeps the fallback below within kZero.
    decimals = decimals < 0 ? 0 : decimals > 9 ? 9 : decimals;
    char buf[400];   // the largest double in fixed notation with nine decimals fits
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) {
        static constexpr char kZero[] = "0.000000000";
        // Two decimals copy four characters, "0.00"; none copies just "0".
        CopyOut(kZero, kZero + (decimals ? decimals + 2 : 1), out, size);
        return;
    }
    CopyOut(buf, r.ptr, out, size);
}

bool ParseInt(const char* text, int* value, const char** end)
{
    if (!text) return false;
    const char* s = SkipSpace(text);
    // from_chars takes a minus but no plus. "+5" gives 5, while "+-5" keeps its plus and fails.
    if (*s == '+' && s[1] != '-') ++s;
    int v = 0;
    auto r = std::from_chars(s, s + std::strlen(s), v);
    if (r.ec != std::errc()) return false;
    *value = v;
    if (end) *end = r.ptr;
    return true;
}

bool ParseFloat(const char* text, float* value, const char** end)
{
    if (!text) return false;
    const char* s = SkipSpace(text);
    if (*s == '+' && s[1] != '-') ++s;
    const char* last = s + std::strlen(s);
    float f = 0.0f;
    auto r = std::from_chars(s, last, f);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond a float: scanf gives infinity (or zero for a tiny value).
        bool negative = *s == '-';
        const char* p = s + (negative ? 1 : 0);
        bool tiny = false;
        // The exponent's sign picks the result: "1e-50" gives zero, "-1e50" negative infinity.
        for (const char* q = p; q < r.ptr; ++q)
            if (*q == 'e' || *q == 'E') { tiny = q[1] == '-'; break; }
        float inf = 1e30f * 1e30f;
        *value = tiny ? (negative ? -0.0f : 0.0f) : (negative ? -inf : inf);
        if (end) *end = r.ptr;
        return true;
    }
    if (r.ec != std::errc()) return false;
    *value = f;
    if (end) *end = r.ptr;
    return true;
}
