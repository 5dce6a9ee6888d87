#pragma once
#include <cstdint>

// Writes one report-log line naming a failed Windows, COM or Direct3D result code:
// "###### Error " and the code's symbolic name padded to 33 characters, or "Unknown Error" and
// the code as a signed decimal when it has no name. Changes nothing else and never fails.
void LogHResult(int32_t code);

// The symbolic name of a result code, or null when it has none.
const char* HResultName(int32_t code);
// How many codes have names.
int HResultNameCount();
