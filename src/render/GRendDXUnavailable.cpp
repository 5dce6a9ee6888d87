// The Direct3D back end of a build without Direct3D: it says so and never starts, so the
// display start falls back as it would on a machine without Direct3D.
#ifndef _WIN32

#include "core/GLog.h"
#include "render/d3d8/GRendDX.h"

namespace {

int Unavailable()
{
    LogWarning("Direct3D is not available in this build");
    return 0;
}

} // namespace

int GRendDX::Init() { return Unavailable(); }
int GRendDX::Start(void* parentWindow) { return Unavailable(); }

#endif
