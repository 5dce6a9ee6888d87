/*
 * Routes race calls to the car's follow camera, looked up by dynamic_cast each time, so a car
 * without one gets 0 or no effect.
 */
#include "race/CCameraDisplay.h"

#include "race/CCamera.h"
#include "sim/CCar.h"
#include "sim/CRigidBodyWorld.h"

CCamera* CCameraDisplay::CameraOf(const CCar& car) { return dynamic_cast<CCamera*>(car.camera); }

int CCameraDisplay::HasCamera(CCar& car) { return CameraOf(car) ? 1 : 0; }

void CCameraDisplay::ShakeCamera(CCar& car, const GVector& change)
{
    if (CCamera* camera = CameraOf(car)) camera->AddShake(change);
}

int CCameraDisplay::IsCurrentCamera(CCar& car)
{
    CCamera* camera = CameraOf(car);
    // A null world also gives 0, even when the car has a camera.
    return camera && m_world && m_world->GetCurrentCamera() == camera ? 1 : 0;
}

void CCameraDisplay::ChangeCamera(CCar& car, int operation)
{
    if (CCamera* camera = CameraOf(car)) camera->SwitchMode(operation);
}
