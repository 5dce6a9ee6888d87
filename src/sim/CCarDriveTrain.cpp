// BASE STUB: replaced by the drive-train work.
#include "sim/CCar.h"
void CCar::UpdateDriveTrain(int analog, int accelerate, int brake, uint8_t& gearUp, uint8_t& gearDown, float throttleAxis,
                            float brakeAxis) {}
void CCar::RampPedals(int pressed) {}
void CCar::ResetDriveTrain() {}
float CCar::GearRatio(int g) const { return 0.0f; }
float CCar::TorqueCurve(float s) const { return 0.0f; }
int CCar::AutomaticGears() const { return 1; }
