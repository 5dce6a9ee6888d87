/*
 * Moves the values described by a parameter table between an owner's float array, the
 * configuration and editing steps. Rows are walked in table order, but each value lives at the
 * slot its row's index names, so row numbers and slots may differ. Loading and editing pass
 * numbers through one clamp, while resetting and saving copy them as they stand. The array holds
 * all the state; the table is only read.
 */
#include "core/GParamDesc.h"

namespace {

// A table's rows may chain to any row; a damaged table must not make the walk endless.
bool ValidRow(int row, int count)
{
    return row >= 0 && row < count;
}

// Any scope above 2 reads the deepest level, so scope 7 gives 2 and the index stays inside
// levels[3].
int ScopeLevel(const GParamDesc& row)
{
    return row.scope > 2 ? 2 : static_cast<int>(row.scope);
}

} // namespace

float ClampParam(const GParamDesc& row, float v, bool enumToCount)
{
    float lo = row.minimum;
    float hi = row.maximum;
    if (row.type == GParamDesc::kEnum) {
        // An index past the last name would pick a name that does not exist.
        if (!enumToCount) hi = row.maximum - 1.0f;
        if (lo < 0.0f) lo = 0.0f;
        // An enumeration with maximum 0 has hi at -1 here; lifting it to lo makes the result 0.
        if (hi < lo) hi = lo;
    }
    if (!(v >= lo)) return lo;   // also not a number
    if (v > hi) return hi;
    return v;
}

void ResetParams(const GParamDesc* table, int count, float* values)
{
    for (int i = 0; i < count; ++i) values[table[i].index] = table[i].def;
}

void LoadParams(GConfigBase& config, const GParamDesc* table, int count, float* values, const char* section,
                const char* subsection, const char* subsubsection)
{
    LoadParams(config, table, count, values, GParamRead{}, section, subsection, subsubsection);
}

void LoadParams(GConfigBase& config, const GParamDesc* table, int count, float* values, GParamRead rule,
                const char* section, const char* subsection, const char* subsubsection)
{
    GConfigHandle h = config.Open(section, subsection, subsubsection);
    for (int i = 0; i < count; ++i) {
        float& v = values[table[i].index];
        // The held value must be read before the assignment below overwrites the same slot.
        const float def = rule.currentAsDefault ? v : table[i].def;
        v = ClampParam(table[i], config.GetFloatAt(h, table[i].key, def), rule.enumToCount);
    }
    config.CloseSection(h);
}

void SaveParams(GConfigBase& config, const GParamDesc* table, int count, const float* values, const char* section,
                const char* subsection, const char* subsubsection)
{
    GConfigHandle h = config.Open(section, subsection, subsubsection);
    for (int i = 0; i < count; ++i) config.SetFloatAt(h, table[i].key, values[table[i].index]);
    config.CloseSection(h);
}

void LoadParamsAt(GConfigBase& config, const GParamDesc* table, int count, float* values,
                  const GConfigHandle levels[3])
{
    for (int i = 0; i < count; ++i) {
        GConfigHandle h = levels[ScopeLevel(table[i])];
        values[table[i].index] = ClampParam(table[i], config.GetFloatAt(h, table[i].key, table[i].def));
    }
}

void SaveParamsAt(GConfigBase& config, const GParamDesc* table, int count, const float* values,
                  const GConfigHandle levels[3])
{
    for (int i = 0; i < count; ++i) config.SetFloatAt(levels[ScopeLevel(table[i])], table[i].key, values[table[i].index]);
}

void SetRealParam(const GParamDesc* table, int count, float* values, int row, float v)
{
    if (!ValidRow(row, count)) return;
    const GParamDesc& d = table[row];
    float old = values[d.index];
    v = ClampParam(d, v);
    values[d.index] = v;
    bool raise = v > old;
    // An unchanged value moves no neighbours, nor does an old value that is not a number, since
    // both comparisons are then false.
    if (!raise && !(v < old)) return;
    int next = raise ? d.upper : d.lower;
    // A walk without repeats has fewer than count steps, so the bound cuts only loops. Raising 0.2
    // to 0.8 lifts an upper row at 0.5 to 0.8, passes one at 0.9 unchanged and still goes on to
    // the next.
    for (int steps = 0; ValidRow(next, count) && steps < count; ++steps) {
        float& other = values[table[next].index];
        if (raise ? other < v : other > v) other = v;
        next = raise ? table[next].upper : table[next].lower;
    }
}

void StepParam(const GParamDesc* table, int count, float* values, int row, int step)
{
    if (!ValidRow(row, count)) return;
    const GParamDesc& d = table[row];
    float& v = values[d.index];
    switch (d.type) {
    case GParamDesc::kSwitch:
        v = v != 0.0f ? 0.0f : 1.0f;
        break;
    case GParamDesc::kInteger:
    case GParamDesc::kEnum:
        // Steps stop at the ends and do not wrap: with four names, index 2 and step 10 give 12,
        // clamped to 3.
        v = ClampParam(d, v + static_cast<float>(step));
        break;
    // Reals are left as they are; SetRealParam changes those.
    default:
        break;
    }
}
