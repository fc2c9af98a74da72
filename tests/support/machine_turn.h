#pragma once
// A turn at something every test run on this computer shares (a fixed port, a
// daemon's fixed address): the runs that need it take turns by a lock file
// they all see, held for the life of the object.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <string>

namespace tarvo::testing {

class TMachineTurn {
  public:
    explicit TMachineTurn(const std::string& AName)
        : FFd(::open(("/tmp/tarvo-" + AName + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (FFd >= 0) ::flock(FFd, LOCK_EX);
    }
    ~TMachineTurn() {
        if (FFd >= 0) ::close(FFd);
    }
    TMachineTurn(const TMachineTurn&) = delete;
    TMachineTurn& operator=(const TMachineTurn&) = delete;

  private:
    int FFd;
};

} // namespace tarvo::testing
