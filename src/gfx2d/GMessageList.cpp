/*
 * Keeps a list of text lines that expire with age unless they are sticky. Add first drops what has
 * expired, then appends a line under a new id and enforces the maximum count; AddMessage formats a
 * language text and passes it to Add. The methods that change the list hold m_lock while they do
 * so. Loaded language texts are compared with the built-in ones before they reach vsnprintf, since
 * a conversion that does not match its argument is undefined behaviour.
 */
#include "gfx2d/GMessageList.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/GLanguage.h"
#include "sys/SysClock.h"

namespace {

// The conversions of a printf format, in order ("%%" is none).
std::string Conversions(const char* format)
{
    // Flags, width and length modifiers are kept along with the letter, and a semicolon closes
    // each conversion: "%5.2f of %d%%" gives "5.2f;d;". Equal strings therefore mean the same
    // arguments in the same order.
    std::string kinds;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '%') continue;
        while (*p && !std::strchr("diouxXeEfFgGaAcspn", *p)) kinds.push_back(*p++);
        if (!*p) break;
        kinds.push_back(*p);
        kinds.push_back(';');
    }
    return kinds;
}

// The text of a language message to format: a loaded text whose conversions differ from the
// built-in English one's cannot take the caller's arguments, so the built-in text serves.
const char* MessageFormat(int message)
{
    const char* text = GetLangString(message);
    for (int i = 0; i < kLanguageRowCount; ++i) {
        const GLangRow& row = kLanguageTable[i];
        if (row.number != message) continue;
        if (Conversions(text) == Conversions(row.text)) return text;
        LogWarning("Language text %d (\"%s\") does not take the arguments of \"%s\"; the built-in text is used",
                   message, text, row.text);
        return row.text;
    }
    // With no built-in row to compare with, only a text that takes no arguments can be used.
    if (Conversions(text).empty()) return text;
    LogWarning("Language text %d (\"%s\") has no built-in text to check its arguments against; not shown", message,
               text);
    return "";
}

} // namespace

GMessageList::GMessageList(int maxCount) : m_maxCount(maxCount), m_clock(sys::Milliseconds) {}

GMessageList::~GMessageList()
{
    // Waits for a call that still holds the lock to finish before the members are destroyed.
    m_lock.Wait();
}

void GMessageList::SetClock(Clock clock)
{
    m_clock = clock ? clock : sys::Milliseconds;
}

// The caller must hold m_lock.
void GMessageList::RemoveExpiredLocked(uint64_t now)
{
    // Runs backwards so that erasing a line does not shift those still to be checked.
    for (size_t i = m_lines.size(); i-- > 0;) {
        const Line& line = m_lines[i];
        // A line lives through its last millisecond: created at 1000 with a lifetime of 5000, it
        // goes at 6001.
        if (!line.sticky && line.created + m_lifetime < now) m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i));
    }
}

int GMessageList::Add(const char* text, bool sticky)
{
    {
        // This hold ends with the block, so the lock is free again when the next one takes it.
        GSemaphoreHold hold(m_lock);
        RemoveExpiredLocked(m_clock());
    }
    GSemaphoreHold hold(m_lock);
    Line line;
    line.text = text ? text : "";
    line.created = m_clock();
    line.sticky = sticky;
    line.id = ++m_lastId;
    m_lines.push_back(std::move(line));
    // One line was added, so dropping the oldest, sticky or not, is enough. A maximum of 0 or less
    // sets no limit here.
    if (m_maxCount > 0 && static_cast<int>(m_lines.size()) > m_maxCount) m_lines.erase(m_lines.begin());
    return m_lastId;
}

int GMessageList::AddMessage(int message, ...)
{
    char text[2000];
    va_list args;
    va_start(args, message);
    // Cuts the result to 1999 characters and a terminator. The formatting is done before Add takes
    // the lock.
    std::vsnprintf(text, sizeof text, MessageFormat(message), args);
    va_end(args);
    return Add(text, false);
}

void GMessageList::Remove(int id)
{
    GSemaphoreHold hold(m_lock);
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].id == id) {
            m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i));
            return;
        }
    }
}

void GMessageList::RemoveExpired()
{
    GSemaphoreHold hold(m_lock);
    RemoveExpiredLocked(m_clock());
}

void GMessageList::Clear()
{
    GSemaphoreHold hold(m_lock);
    m_lines.clear();
}

void GMessageList::SetMaxCount(int maxCount)
{
    GSemaphoreHold hold(m_lock);
    m_maxCount = maxCount;
    // A negative maximum removes nothing; otherwise the oldest lines go first.
    if (maxCount < 0) return;
    while (static_cast<int>(m_lines.size()) > maxCount) m_lines.erase(m_lines.begin());
}

int GMessageList::Count()
{
    GSemaphoreHold hold(m_lock);
    return static_cast<int>(m_lines.size());
}

const char* GMessageList::GetText(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return "";
    // The pointer leads into the stored line, so it holds only until the list next changes.
    return m_lines[static_cast<size_t>(index)].text.c_str();
}

int GMessageList::GetId(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return -1;
    return m_lines[static_cast<size_t>(index)].id;
}
