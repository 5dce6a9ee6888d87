#pragma once
#include <algorithm>
#include <string>

#include "core/GConfig.h"
#include "core/GPtrArray.h"

class GApp;

// Stand-in for the race session's catalogues until it is built: an owning list of entries, each
// named after its configuration subsection, with the catalogue's section name, application and
// parent section.
template <class Entry>
class CCatalogue : public GPtrArray<Entry> {
public:
    CCatalogue() : GPtrArray<Entry>(10, true) {}

    std::string sectionName = "???";
    GApp* app = nullptr;
    GConfigHandle parent = nullptr;
};

// An entry of a catalogue: until the race session reads levels and trucks, every subsection of the
// configuration makes one.
class CCatalogueEntry {
public:
    CCatalogueEntry(GApp* application, const char* name) : app(application), key(name ? name : "") {}
    virtual ~CCatalogueEntry() = default;
    int Read(GConfigHandle section) { return section != nullptr; }

    GApp* app;
    std::string key;
};

// Sorts the entries by key.
template <class Entry>
void SortCatalogue(CCatalogue<Entry>& list)
{
    Entry** items = list.Items();
    if (items) std::sort(items, items + list.Count(), [](const Entry* a, const Entry* b) { return a->key < b->key; });
}
