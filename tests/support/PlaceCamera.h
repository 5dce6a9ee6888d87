#pragma once
#include "race/CCamera.h"
#include "race/CLevel.h"
#include "world/GView.h"

namespace testsupport {

// Stands the race's first view at a pose of the test's choosing, with that field of view
// (degrees): its follow camera becomes the free camera there (which nothing moves without the
// keypad), so the frames that follow keep it. The free camera's ZOOM is set for the level's run
// (the next level load reads the configuration's again).
inline void PlaceRaceView(CLevel& level, const Matrix34& pose, float fov = 75.0f)
{
    if (!level.playerViews.empty())
        if (CCamera* camera = level.playerViews.front().camera) {
            camera->SwitchMode(CCamera::kFree);
            camera->poses[0] = camera->poses[1] = pose;
            for (auto& set : CameraParams[CCamera::kModeFree]) set[CAM_ZOOM] = fov;
        }
    if (level.view) {
        level.view->SetPose(pose);
        level.view->SetPosition(pose.t);
        level.view->SetFov(fov);
    }
}

}  // namespace testsupport
