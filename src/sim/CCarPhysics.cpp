// BASE STUB: replaced by the wheel-force work.
#include "sim/CCar.h"
void CCar::CarPhysics(int lastStep) {}
