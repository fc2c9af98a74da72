#pragma once
// A private X server for tests: Xvfb on a display number this process picks,
// taken once its lock file names the server and its socket answers. A number
// of our own, not -displayfd: servers started side by side with -displayfd
// race for the same number and the loser leaves the test with a display that
// another test's server answers for a while. The server ends with the test
// process, even by a crash.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tarvo::test {

// AScreen as Xvfb's "-screen 0" takes it ("640x480x24"); AExtra further
// arguments. The server's pid and ADisplay (":N"), or -1.
pid_t StartPrivateXvfb(const std::string& AScreen, const std::vector<std::string>& AExtra,
                       std::string& ADisplay);

} // namespace tarvo::test
