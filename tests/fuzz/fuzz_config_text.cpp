// The configuration store's text form: parsed, every value read through the typed getters, and
// the store written out and read in again.
#include <cstdint>
#include <string>

#include "ConfigWalk.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string scratch = fuzzsupport::ProcessFile("again.qv");
    GConfig config;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    if (config.ParseText(bytes, -1, "fuzz.qv")) fuzzsupport::WalkAndRewrite(config, scratch);
    return 0;
}
