#pragma once
#include <algorithm>
#include <cstring>
#include <string>

#include "core/GConfig.h"
#include "core/GPtrArray.h"

class GApp;

// The layout shared by the level and truck catalogues and the variant list of every entry: an
// owning list of entries named after their configuration subsections, kept sorted by key, with a
// selection that follows its entry through a sort.
template <class Item>
class CCatalogueList : public GPtrArray<Item> {
public:
    explicit CCatalogueList(const char* section = "") : GPtrArray<Item>(10, true), sectionName(section) {}

    Item* Get(int index)
    {
        Item** slot = this->At(index);
        return slot ? *slot : nullptr;
    }
    const Item* Get(int index) const { return const_cast<CCatalogueList*>(this)->Get(index); }
    Item* Selected() { return Get(selected); }
    // The index of the entry with exactly this key, or -1.
    int Find(const char* key) const
    {
        for (int i = 0; key && i < this->Count(); ++i)
            if (Get(i)->key == key) return i;
        return -1;
    }

    // Sorts by key in unsigned byte order, case-sensitive; the selection (clamped into the list
    // first) moves to the first entry whose key equals the selected one without regard to case.
    void Sort()
    {
        const int n = this->Count();
        if (n == 0) return;
        selected = std::clamp(selected, 0, n - 1);
        const std::string remembered = Get(selected)->key;
        Item** items = this->Items();
        std::stable_sort(items, items + n,
                         [](const Item* a, const Item* b) { return std::strcmp(a->key.c_str(), b->key.c_str()) < 0; });
        selected = -1;
        for (int i = 0; i < n; ++i)
            if (EqualNoCase(items[i]->key, remembered)) {
                selected = i;
                break;
            }
    }

    // Replaces the entries by one per subsection of the list's section (the parent itself when
    // the list has no section name; the root when there is no parent), in the store's order, then
    // sorts. make(subsection handle, key) returns the entry it read.
    template <class Make>
    void ReadFrom(GConfigBase& config, GConfigHandle parent, Make&& make)
    {
        this->DeleteAll();
        section = parent;
        GConfigHandle h = sectionName.empty() ? parent
                          : parent           ? config.OpenSubsection(parent, sectionName.c_str())
                                             : config.Open(sectionName.c_str());
        GConfigEnum walk;
        const char* name = nullptr;
        config.BeginSubsections(&walk, h);
        while (config.NextSubsection(&walk, &name)) {
            const std::string key = name;
            this->Push(make(config.OpenSubsection(h, key.c_str()), key));
        }
        Sort();
    }

    // The catalogue itself: one entry per subsection of its section at the root, each made by
    // Item(owner, key) and read from its subsection.
    void Build(GConfigBase& config, GApp* application)
    {
        owner = application;
        ReadFrom(config, nullptr, [&](GConfigHandle h, const std::string& key) {
            auto* entry = new Item(application, key.c_str());
            entry->Read(config, h);
            return entry;
        });
    }

    // 1 when the list has an entry; else 0 and `text` in *message.
    int CheckNotEmpty(const char** message, const char* text) const
    {
        if (this->Count() > 0) return 1;
        if (message) *message = text;
        return 0;
    }

    static bool EqualNoCase(const std::string& a, const std::string& b)
    {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i) {
            unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
            if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
            if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
            if (x != y) return false;
        }
        return true;
    }

    std::string sectionName;          // empty: the entries are the parent's own subsections
    int selected = 0;                 // -1 none
    GApp* owner = nullptr;
    GConfigHandle section = nullptr;  // the section the list's section is opened under; null the root
};
