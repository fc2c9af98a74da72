#pragma once
// A network namespace of one's own with only loopback up, for tests and
// benchmarks that need fixed well-known ports (Art-Net's 6454, a daemon's RPC
// port) or start daemons that send: the ports there are ours alone whatever
// else runs on the machine, and nothing sent there leaves it.
//
// It takes the calling thread, and the threads and processes it starts from
// then on. As root the thread goes back to where it was at the end of the
// scope; without root a user namespace is needed too, which the kernel gives
// only to a process of one thread, and there is no way back (a test
// program's test runs alone in its process).
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tarvo::testing {

class TOwnNetwork {
  public:
    TOwnNetwork() {
        FBack = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (uid == 0) {
            if (::unshare(CLONE_NEWNET) != 0) {
                Fail("unshare(CLONE_NEWNET)");
                return;
            }
        } else {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
                Fail("unshare(CLONE_NEWUSER | CLONE_NEWNET) (the process must have one thread)");
                return;
            }
            // The user stays itself inside: the daemons it starts read what it writes.
            Write("/proc/self/setgroups", "deny");
            if (!Write("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
                !Write("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1")) {
                Fail("the user namespace's maps");
                return;
            }
            ::close(FBack); // no way back without root
            FBack = -1;
        }
        FEntered = true;
        if (!LoopbackUp()) {
            FEntered = false;
            Fail("bringing loopback up");
        }
    }
    ~TOwnNetwork() {
        if (FBack >= 0) {
            if (FEntered) ::setns(FBack, CLONE_NEWNET);
            ::close(FBack);
        }
    }
    TOwnNetwork(const TOwnNetwork&) = delete;
    TOwnNetwork& operator=(const TOwnNetwork&) = delete;

    bool Entered() const { return FEntered; }
    const std::string& Error() const { return FError; }

    // An interface besides loopback, for a daemon that will not start on
    // loopback alone (it wants one to send its multicast on): one end of a
    // pair of virtual ethernet interfaces whose other end is in this same
    // namespace, so that what is sent on it reaches only that end. AAddress
    // with its prefix ("10.177.0.1/24"). Made with ip (Debian iproute2).
    bool AddInterface(const std::string& AAddress) {
        if (!FEntered) return false;
        const std::string cmd = "ip link add tarvo0 type veth peer name tarvo1 && ip link set tarvo1 up && "
                                "ip addr add " + AAddress + " dev tarvo0 && ip link set tarvo0 up";
        // The shell is forked from this thread: it runs in this namespace.
        if (std::system((cmd + " >/dev/null 2>&1").c_str()) != 0) {
            FError = "ip could not make an interface (" + cmd + ")";
            return false;
        }
        return true;
    }

  private:
    void Fail(const std::string& AWhat) { FError = AWhat + ": " + std::strerror(errno); }
    static bool Write(const char* APath, const std::string& AText) {
        const int fd = ::open(APath, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool ok = ::write(fd, AText.data(), AText.size()) == ssize_t(AText.size());
        ::close(fd);
        return ok;
    }
    // A new namespace's loopback starts down; 127.0.0.0/8 is routed to it once up.
    static bool LoopbackUp() {
        const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (s < 0) return false;
        ifreq r{};
        std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
        bool ok = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
        r.ifr_flags = short(r.ifr_flags | IFF_UP | IFF_RUNNING);
        ok = ok && ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
        ::close(s);
        return ok;
    }

    int FBack = -1;
    bool FEntered = false;
    std::string FError;
};

} // namespace tarvo::testing

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/wait.h>

#include <initializer_list>

namespace tarvo::testing {

// A child process that holds UDP ports on loopback addresses, as another
// program on the machine would (a lighting desk on 6454): shared with
// SO_REUSEADDR, so it takes the frames a listener on the same port would.
// Made before entering an own network, it shows the test does not need them.
class TUdpPortHolder {
  public:
    TUdpPortHolder(uint16_t APort, std::initializer_list<const char*> AAddresses) {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        FPid = ::fork();
        if (FPid == 0) {
            ::close(ready[0]);
            char bound = 0;
            for (const char* a : AAddresses) {
                const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
                const int on = 1;
                ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
                sockaddr_in at{};
                at.sin_family = AF_INET;
                at.sin_port = htons(APort);
                ::inet_pton(AF_INET, a, &at.sin_addr);
                if (s >= 0 && ::bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) ++bound;
            }
            (void)!::write(ready[1], &bound, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char bound = 0;
        if (FPid > 0 && ::read(ready[0], &bound, 1) == 1) FBound = bound;
        ::close(ready[0]);
    }
    ~TUdpPortHolder() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    TUdpPortHolder(const TUdpPortHolder&) = delete;
    TUdpPortHolder& operator=(const TUdpPortHolder&) = delete;
    // How many of the addresses it holds the port on.
    int Bound() const { return FBound; }

  private:
    pid_t FPid = -1;
    int FBound = 0;
};

} // namespace tarvo::testing
