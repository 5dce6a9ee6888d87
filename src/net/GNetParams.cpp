/*
 * Describes the network settings as a constant table whose rows stand in the order of the
 * GNetParam ids, 0 to 3; a new setting needs its id, kNetParamCount and row changed together.
 */
#include "net/GNetParams.h"

const GParamDesc kNetParamTable[kNetParamCount] = {
    {GParamDesc::kInteger, NET_DELAY, "DELAY", "Delay for client - (lag behind server)", -100, 100, 20, -1, -1, nullptr, 0},
    {GParamDesc::kReal, NET_POS_INTERP, "POS_INTERP", "1- instant coping data from server, 0 - max interpolating", 0.01f, 1,
     0.1f, -1, -1, nullptr, 0},
    {GParamDesc::kInteger, NET_MAX_DELAY, "MAX_DELAY", "Max delay for client", 50, 1000, 100, -1, -1, nullptr, 0},
    {GParamDesc::kInteger, NET_MAX_DELAY_STOP, "MAX_DELAY_STOP", "Max delay for client", 50, 1000, 50, -1, -1, nullptr, 0},
};
