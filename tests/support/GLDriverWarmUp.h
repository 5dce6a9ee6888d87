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
#if !defined(_WIN32)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

#include "render/GRend.h"
#include "render/gl/GLApi.h"

namespace testsupport {

#if !defined(_WIN32)
// Marks every loaded Mesa driver ("..._dri.so") as never to be unloaded.
inline void KeepGLDriverLoaded()
{
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            const char* path = info->dlpi_name;
            const size_t n = path ? std::strlen(path) : 0;
            if (n > 7 && std::strcmp(path + n - 7, "_dri.so") == 0)
                dlopen(path, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);   // no reference kept: never closed
            return 0;
        },
        nullptr);
}
#endif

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
#if !defined(_WIN32)
    KeepGLDriverLoaded();
#endif
}

} // namespace testsupport
