// The configuration store's binary form: loaded, every value read through the typed getters, and
// the store written out in its text form and read in again.
#include <cstdint>
#include <string>

#include "ConfigWalk.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = fuzzsupport::ProcessFile("config.qvb");
    static const std::string scratch = fuzzsupport::ProcessFile("again.qv");
    if (!fuzzsupport::WriteFile(path, data, size)) return 0;
    GConfig config;
    if (config.LoadBinary(path.c_str())) fuzzsupport::WalkAndRewrite(config, scratch);
    return 0;
}
