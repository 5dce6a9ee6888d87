#pragma once
#include "world/GView.h"
#include "world/GWorld.h"

// The view the drawing benchmarks look through: by default 30 m back from the origin and 3 m up,
// looking along +y with z up, over a 900 m view distance.
inline GView* AddBenchView(GWorld& world, const GVector& at = {0.0f, -30.0f, 3.0f})
{
    GView* view = world.AddView(nullptr);
    Matrix34 pose;
    pose.R.m[0] = 1, pose.R.m[1] = 0, pose.R.m[2] = 0;
    pose.R.m[3] = 0, pose.R.m[4] = 0, pose.R.m[5] = 1;
    pose.R.m[6] = 0, pose.R.m[7] = -1, pose.R.m[8] = 0;
    pose.t = at;
    view->SetPose(pose);
    view->Update(0.0f, 900.0f);
    return view;
}
