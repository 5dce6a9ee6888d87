// BASE STUB: replaced by the rescue work.
#include "sim/CCar.h"
void CCar::BeginRescueMotion() {}
void CCar::StartRescue() {}
void CCar::FindRescuePoint() {}
void CCar::ResetMotion() {}
void CCar::LoadRescueSettings() {}
void CCar::CheckAutoRescue() {}
