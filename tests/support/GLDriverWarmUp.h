#pragma once
// Mesa builds its drawing state at the first primitive and keeps two small blocks of it past the
// end of the process, after the platform layer has unloaded the driver, where the leak checker
// cannot even name the library. Test programs that draw through OpenGL draw that first
// primitive here, with the checker looking away; everything after it is checked.
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include "render/GRend.h"
#include "render/gl/GLApi.h"

namespace testsupport {

inline void WarmUpGLDriver(GRend& rend)
{
#ifdef __SANITIZE_ADDRESS__
    __lsan::ScopedDisabler driverOwned;
#endif
    rend.Begin2D(0);
    rend.FillRect2D(0, 0, 1, 1, 0, 0);
    gl.Finish();
}

} // namespace testsupport
