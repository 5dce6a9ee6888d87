/*
 * Entries wait in a list until AcquireAll loads them through the app's graphics object. Without an
 * app they are still recorded, but AcquireAll then returns 0 and ReleaseAll only empties the list.
 */
#include "gfx2d/GResourceList.h"

#include "gfx2d/GApp.h"

GResourceList::GResourceList(GApp* app) : m_graphics(app ? &app->graphics : nullptr) {}

int GResourceList::AddSet(uint32_t setId)
{
    m_entries.push_back({m_graphics, setId, false});
    return Count() - 1;
}

int GResourceList::AddFont(uint32_t fontId, bool select)
{
    m_entries.push_back({m_graphics, fontId, true});
    if (select) m_selectFont = fontId;
    return Count() - 1;
}

int GResourceList::AcquireAll()
{
    int all = 1;
    for (const Entry& e : m_entries) {
        if (!e.graphics) {
            all = 0;
            continue;
        }
        if (!(e.font ? e.graphics->AcquireFont(e.id) : e.graphics->InitSet(e.id))) all = 0;
    }
    // Done after the loop, so the font's own acquisition has been tried first, and done even when
    // entries failed.
    if (m_selectFont != 0 && m_graphics) m_graphics->SelectFont(m_selectFont);
    return all;
}

void GResourceList::ReleaseAll()
{
    for (const Entry& e : m_entries) {
        if (!e.graphics) continue;
        if (e.font) e.graphics->ReleaseFont(e.id);
        else e.graphics->UnloadSet(e.id);
    }
    m_entries.clear();
}
