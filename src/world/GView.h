#pragma once
#include "core/GMath.h"

// A camera of the world: where it looks from and which part of the screen it draws into.
// Stand-in until the world is built: it keeps what it is given.
class GView {
public:
    void SetViewport(const GRect& rect) { viewport = rect; }   // screen pixels
    void SetPose(const Matrix34& m) { pose = m; }              // orientation rows and position, z up
    void SetPosition(const GVector& p) { pose.t = p; }
    void SetAngles(GAngle a, GAngle b, GAngle c)
    {
        angles[0] = a;
        angles[1] = b;
        angles[2] = c;
    }
    void SetMode(int m) { mode = m; }             // 0: the default camera orientation
    void SetPriority(int p) { priority = p; }

    GRect viewport{0, 0, 0, 0};
    Matrix34 pose{{{1, 0, 0, 0, 1, 0, 0, 0, 1}}, {0, 0, 0}};
    GAngle angles[3] = {0, 0, 0};
    int mode = 0;
    int priority = 0;
};
