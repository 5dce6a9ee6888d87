// BASE STUB: replaced by the steering work.
#include "sim/CCar.h"
float CCar::SteerAxle(int axle, float& state, float& rate, int decrease, int increase) { return 0.0f; }
void CCar::Steer(int analog) {}
