#pragma once
// The processes a test starts (brokers, web servers, X servers, the program
// under test) end with the test, however the test ends: each child leads a
// process group of its own, so that stopping it stops what it started too,
// and the kernel kills it when the test process dies (a crash, a sanitizer
// abort, a kill), since no destructor runs then.
#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace tarvo::test {

// For a child between fork and exec (async-signal-safe calls only): its own
// process group, and SIGKILL once the process that forked it is gone. Returns
// false when that process has already gone (the child should _exit then).
bool TieToTestProcess();

// Starts AArgv[0] (looked up on PATH) tied to this process. Standard input
// reads /dev/null; standard output goes to AOutput when it is given (created
// or truncated; "/dev/null" throws it away), and standard error with it
// unless AOutputOnly, else they stay this process's. AEnv replaces the
// environment when it is given. -1 when nothing was started.
pid_t SpawnTied(const std::vector<std::string>& AArgv, const std::string& AOutput = {},
                const std::vector<std::string>* AEnv = nullptr, bool AOutputOnly = false);

// Sends ASignal to the child's process group and waits for the child up to
// ALimit (a bound only a hang reaches), then kills the group. The child's
// wait status, or -1 when APid is not a child of this process.
int StopTied(pid_t APid, int ASignal, std::chrono::milliseconds ALimit = std::chrono::seconds(60));

} // namespace tarvo::test
