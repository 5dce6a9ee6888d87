// BASE STUB: replaced by the model work.
#include "sim/CCar.h"

#include <cstring>

CCar::CCar(CRigidBodyWorld* world, const char* name, int id) : CRigidBody(world), driverName(name ? name : ""), driverId(id) {}
CCar::~CCar() = default;
int CCar::Attach(GNode* target) { return CRigidBody::Attach(target); }
void CCar::Simulate(int tick, int first, int last, int unused) {}
int CCar::IsValid() const { return 0; }
int CCar::GetStateSize() const { return CRigidBody::GetStateSize(); }
void CCar::SaveState(uint8_t** cursor) const { CRigidBody::SaveState(cursor); }
void CCar::LoadState(const uint8_t** cursor) { CRigidBody::LoadState(cursor); }
void CCar::Reset() {}
void CCar::PreSimulate(int tick, int first, int last, int unused) {}
void CCar::UpdateVisual() {}
void CCar::ShadowPlacement(GVector& offset, float& clipMin, float& clipMax) const { CRigidBody::ShadowPlacement(offset, clipMin, clipMax); }
void CCar::Update() {}
int CCar::Init(const CarParams& block, int entryWheelType) { return 0; }
void CCar::SetParams(const CarParams& block) { params = block; }
void CCar::UseTurbo(int pressed) {}
void CCar::UpdateEffects() {}
void CCar::WheelTrackFrame(int wheel, GVector& centre, GVector& side) const {}
GVector CCar::Forward() const { return {dynamic.R.m[1], dynamic.R.m[4], dynamic.R.m[7]}; }
GVector CCar::Up() const { return {dynamic.R.m[2], dynamic.R.m[5], dynamic.R.m[8]}; }
