#pragma once
#include "core/GParamDesc.h"

// The four network parameters of configuration section "network". They are kept, clamped, saved
// and editable; nothing reads them yet (a race that smooths remote cars would).
enum GNetParam : int {
    NET_DELAY = 0,
    NET_POS_INTERP = 1,
    NET_MAX_DELAY = 2,
    NET_MAX_DELAY_STOP = 3,
};
constexpr int kNetParamCount = 4;

extern const GParamDesc kNetParamTable[kNetParamCount];

struct GNetParams {
    float values[kNetParamCount] = {};
};
