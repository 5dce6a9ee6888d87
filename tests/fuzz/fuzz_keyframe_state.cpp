// Saved keyframe animation states: loaded, played through and evaluated; a state that loads is
// saved again and must load again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx2d/GKeyframeAnim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GKeyframeAnim anim;
    const uint8_t* cursor = data;
    if (!anim.LoadState(cursor, size)) {
        if (cursor != data) std::abort();
        return 0;
    }
    if (cursor < data || static_cast<size_t>(cursor - data) > size) std::abort();

    std::vector<uint8_t> saved(anim.GetStateSize());
    uint8_t* out = saved.data();
    anim.SaveState(out);
    if (static_cast<size_t>(out - saved.data()) != saved.size()) std::abort();
    GKeyframeAnim again;
    const uint8_t* in = saved.data();
    if (!again.LoadState(in, saved.size())) std::abort();
    std::vector<uint8_t> twice(again.GetStateSize());
    out = twice.data();
    again.SaveState(out);
    if (twice != saved) std::abort();

    for (float step : {0.0f, 0.016f, 0.5f, 3.0f, 1e6f}) {
        anim.Advance(step);
        anim.Evaluate();
    }
    return 0;
}
