#pragma once
#include "race/CRaceRules.h"

class CCamera;
class CRigidBodyWorld;

// What the race rules and the trucks reach of the players' follow cameras: each truck with a
// player's view knows its camera, which shakes with the truck's jolts and cycles its player
// cameras on the truck's camera keys.
class CCameraDisplay : public CRaceDisplay {
public:
    explicit CCameraDisplay(CRigidBodyWorld* world) : m_world(world) {}
    virtual ~CCameraDisplay() = default;

    // The follow camera of the car; null when no player's view follows it.
    static CCamera* CameraOf(const CCar& car);

    int HasCamera(CCar& car) override;
    void ShakeCamera(CCar& car, const GVector& change) override;
    int IsCurrentCamera(CCar& car) override;
    void ChangeCamera(CCar& car, int operation) override;
    // The centre messages, the posted race messages and the arrow are the HUD's.
    void ShowMessage(CCar&, int, int, const char*, const char*, float) override {}
    void PostToCamera(CCar&, int, uint32_t, int) override {}
    void HideArrow(CCar&) override {}

private:
    CRigidBodyWorld* m_world;
};
