#pragma once
#include "race/CCatalogue.h"

// One truck of the catalogue.
class CCarEntry : public CCatalogueEntry {
public:
    using CCatalogueEntry::CCatalogueEntry;
};

// The truck catalogue.
class CCarList : public CCatalogue<CCarEntry> {};
