// The command line: split into words, the start-up's options taken out, the path macros defined
// with "-def" and every word left expanded through them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/GCommandLine.h"
#include "core/GPathMacros.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    char* words[kCommandLineRoom];
    int count = kCommandLineRoom;
    SplitCommandLine(text.data(), words, &count);
    if (count < 0 || count >= kCommandLineRoom || words[count] != nullptr) std::abort();

    int value = 0;
    char name[16];
    TakeOptionFlag(words, &count, "-reg");
    TakeOptionInt(words, &count, "-opt", &value);
    TakeOptionString(words, &count, "-name", name);
    for (int i = 0; i + 1 < count; ++i) {
        MatchWildcard(words[i], words[i + 1]);
        StartsWithNoCase(words[i], words[i + 1]);
    }

    GPathMacros macros;
    macros.Init(&count, words);
    for (int i = 0; i < count; ++i)
        for (int absolute : {0, 1}) {
            const std::string expanded = macros.Expand(words[i], absolute);
            if (expanded.size() > (1u << 26)) std::abort();   // expansions stay bounded
        }
    return 0;
}
