// BASE STUB: replaced by the wheel-contact work.
#include "sim/CCar.h"
void CCar::CalculateWheelDistance(int unused) {}
void CCar::CalculateWheelDistance2() {}
void CCar::CalculateWheelDistance3() {}
