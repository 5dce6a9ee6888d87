#pragma once
#include <cstdint>

#include "core/GConfig.h"

// One row of a static parameter table. Owners keep the values of a table in an array of floats
// (whatever the type: an integer or enumeration index as a whole number, a switch as 0 or 1),
// reset them to the defaults, load them from the configuration clamped to their ranges and save
// them back with "%f".
struct GParamDesc {
    enum Type : uint32_t { kReal = 0, kInteger = 1, kSwitch = 2, kEnum = 3 };

    uint32_t type;
    uint32_t index;             // the value's slot in the owner's array
    const char* key;            // configuration key and editor label
    const char* description;    // the editor's explanation
    float minimum;
    float maximum;              // for an enumeration: the number of names
    float def;
    int32_t lower;              // row whose value this one must not fall below, -1 none
    int32_t upper;              // row whose value this one must not rise above, -1 none
    const char* const* names;   // an enumeration's names, else null
    uint32_t scope;             // section level holding the key: 0 base, 1, 2
};

// The value a loaded number takes: below the minimum (or not a number) the minimum, above the
// maximum the maximum. An enumeration keeps to its names: [minimum, count - 1], never below 0;
// with `enumToCount` it may also take the count itself (tables whose readers take a value at or
// past the last name as no choice).
float ClampParam(const GParamDesc& row, float v, bool enumToCount = false);

// How one table is read, where it differs from the common rule.
struct GParamRead {
    bool enumToCount = false;        // enumerations clamp to [minimum, count] (see ClampParam)
    bool currentAsDefault = false;   // a missing key takes, and is written back with, the value held
};

// Every value takes its row's default.
void ResetParams(const GParamDesc* table, int count, float* values);

// Reads every row's key from section/subsection/subsubsection (the names given, the rest null),
// writing missing keys back with their default, and clamps.
void LoadParams(GConfigBase& config, const GParamDesc* table, int count, float* values, const char* section,
                const char* subsection = nullptr, const char* subsubsection = nullptr);
void LoadParams(GConfigBase& config, const GParamDesc* table, int count, float* values, GParamRead rule,
                const char* section, const char* subsection = nullptr, const char* subsubsection = nullptr);
// Writes every value with "%f".
void SaveParams(GConfigBase& config, const GParamDesc* table, int count, const float* values, const char* section,
                const char* subsection = nullptr, const char* subsubsection = nullptr);

// For owners that read one table from several section levels: levels[0..2] are the handles of
// the base section and its first and second subsection levels; a row reads at its scope.
void LoadParamsAt(GConfigBase& config, const GParamDesc* table, int count, float* values,
                  const GConfigHandle levels[3]);
void SaveParamsAt(GConfigBase& config, const GParamDesc* table, int count, const float* values,
                  const GConfigHandle levels[3]);

// The parameter editor's changes. A real takes the new value clamped to its range; raising it
// raises every row up its upper chain that lies below it, lowering it lowers the lower chain.
void SetRealParam(const GParamDesc* table, int count, float* values, int row, float v);
// An integer moves by step (-10, -1, +1, +10) within its range; a switch toggles (any step); an
// enumeration moves by step within [minimum, count - 1].
void StepParam(const GParamDesc* table, int count, float* values, int row, int step);
