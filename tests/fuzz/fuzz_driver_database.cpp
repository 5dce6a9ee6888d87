// The driver database file from arbitrary bytes: reading must never go past them, and whatever
// it reads must write out and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "race/CDriverDatabase.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CDriverDatabase db;
    db.Parse(data, size);
    const std::string bytes = db.Serialize();
    CDriverDatabase again;
    if (!again.Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) || again.Serialize() != bytes)
        __builtin_trap();
    return 0;
}
