#pragma once
// Mesa builds its drawing state at the first primitive and keeps blocks of it past the end of the
// process. Test programs that draw through OpenGL draw that first primitive here, with the leak
// checker looking away; everything after it is checked.
//
// The platform layer unloads libGL with the last context, and with it the driver: a block the
// driver allocated later and still held would then be reported from a module the checker can no
// longer name, which no suppression can match. So the driver loaded now stays loaded until the
// process ends: its blocks stay reachable, and one reported anyway names the driver, which
// tests/lsan.supp suppresses by that name alone.
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif
#include "render/GRend.h"
#include "render/gl/GLApi.h"
#include "sys/SysGL.h"

namespace testsupport {

inline void WarmUpGLDriver(GRend& rend)
{
    {
#ifdef __SANITIZE_ADDRESS__
        __lsan::ScopedDisabler driverOwned;
#endif
        rend.Begin2D(0);
        rend.FillRect2D(0, 0, 1, 1, 0, 0);
        gl.Finish();
    }
    sys::GLKeepDriverLoaded();
}

} // namespace testsupport
