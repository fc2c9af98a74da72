#include "tests/support/private_shm.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace tarvo::test {

namespace {

bool WriteText(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// Runs before main, while the process has one thread (a user namespace can
// only be entered then). Without root, a user namespace that maps the user to
// itself gives the right to mount there.
bool Enter() {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    int flags = CLONE_NEWNS | CLONE_NEWIPC;
    if (uid != 0) flags |= CLONE_NEWUSER;
    if (::unshare(flags) != 0) return false;
    if (uid != 0) {
        WriteText("/proc/self/setgroups", "deny");
        if (!WriteText("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !WriteText("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    // Nothing mounted here may reach the rest of the system.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    return ::mount("tmpfs", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

const bool gPrivate = Enter();

} // namespace

bool PrivateSoundServerNamespace() {
    return gPrivate;
}

} // namespace tarvo::test
