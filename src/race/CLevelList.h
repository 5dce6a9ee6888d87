#pragma once
#include "race/CCatalogue.h"

// One level of the catalogue.
class CLevelEntry : public CCatalogueEntry {
public:
    using CCatalogueEntry::CCatalogueEntry;
};

// The level catalogue.
class CLevelList : public CCatalogue<CLevelEntry> {};
