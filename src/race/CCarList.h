#pragma once
#include <string>

#include "race/CCatalogue.h"
#include "sim/CarParams.h"

// One paint or build of a truck.
struct CarVariant {
    std::string key;    // its subsection name
    std::string name;
    int varId = 0;
    GApp* owner = nullptr;
};

// One truck of the catalogue: its texts, its parameter block and its variants.
class CCarEntry {
public:
    CCarEntry(GApp* application, const char* entryKey);

    // Texts, the 222 parameters, the sound and wheel kinds and the variants of subsection "var".
    // Always succeeds.
    int Read(GConfigBase& config, GConfigHandle carSection);
    // The parameters under their keys in the section.
    void WriteParams(GConfigBase& config, GConfigHandle carSection) const;
    void ResetParams();

    std::string key;
    std::string name;
    std::string desc;
    std::string file;
    CarParams params;
    int SND = 0;
    int SND_TYPE = 0;
    int WHEELS_TYPE = 0;   // taken over by the truck when it is built from this entry
    CCatalogueList<CarVariant> variants{"var"};
    GConfigHandle section = nullptr;
    GApp* owner;
};

// The truck catalogue: one entry per subsection of configuration section "car", sorted by key.
class CCarList : public CCatalogueList<CCarEntry> {
public:
    CCarList() : CCatalogueList<CCarEntry>("car") {}

    // 1 when the game has a truck to race with; else 0 and the text start-up stops with.
    int CheckNotEmpty(const char** message) const
    {
        return CCatalogueList::CheckNotEmpty(message, "Too small amunt of cars");
    }
};
