// BASE STUB: replaced by the controls work.
#include "sim/CCar.h"
int CCar::ReadControls(CarControls& out) { return 0; }
void CCar::MergeControls(const CarControls& snapshot) {}
void CCar::SetController(int type, int playerIndex, int kind, int gears, int steer) {}
void CCar::UpdateDriver(int tick) {}
void CCar::ProcessControls() {}
int CCar::IsAnalog() const { return 0; }
