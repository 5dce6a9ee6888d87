#include "sys/SysInstance.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sys {

struct InstanceLock {
    int fd;
};

// The named lock is a file in the user's runtime folder held with flock: the kernel drops the
// lock with the process, so a crashed game never blocks the next start.
InstanceLock* AcquireInstanceLock(const char* name, std::string* problem)
{
    std::string dir;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
        dir = runtime;
    else
        dir = "/tmp";
    std::string path = dir + "/kestrundo-" + name + "-" + std::to_string(static_cast<long>(getuid())) + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (problem) *problem = "the lock file " + path + " cannot be opened (" + std::strerror(errno) + ")";
        return nullptr;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        if (error != EWOULDBLOCK && problem)
            *problem = "the lock file " + path + " cannot be locked (" + std::strerror(error) + ")";
        return nullptr;
    }
    return new InstanceLock{fd};
}

void ReleaseInstanceLock(InstanceLock* lock)
{
    if (!lock) return;
    flock(lock->fd, LOCK_UN);
    close(lock->fd);
    delete lock;
}

} // namespace sys
