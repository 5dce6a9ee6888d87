/*
 * All bytes arrive through one Serialize call, and I32 and F32 both decode through U32. An offset
 * is used as given, so it must leave four bytes before the record's end.
 */
#include "world/GObjectRecord.h"

#include <algorithm>
#include <cstring>

#include "core/GLog.h"
#include "core/GStream.h"
#include "gfx2d/GByteOrder.h"

int GObjectRecord::Read(GStream& stream, const char* what)
{
    if (stream.IsLoading() && stream.Serialize(bytes.data(), bytes.size())) return 1;
    std::fill(bytes.begin(), bytes.end(), 0);
    LogWarning("%s: the library chunk ends before the %u bytes of its record", what,
               static_cast<unsigned>(bytes.size()));
    return 0;
}

uint32_t GObjectRecord::U32(size_t offset) const { return ReadLE32(bytes.data() + offset); }

float GObjectRecord::F32(size_t offset) const
{
    // The bits are copied because reading them through a float pointer would break C++ aliasing
    // rules.
    const uint32_t bits = U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
