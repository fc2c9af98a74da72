#pragma once
// Auxiliary programs started by the core and the modules (encoders, helpers).
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvo {

// Program is a full path; arguments are passed as they are (no shell). The
// waiting launchers block the caller until the program ends, calling Tick every
// Period ms meanwhile (when given). They return true only when the program ran
// and exited with status 0; a program that cannot start, exits non-zero or dies
// of a signal is traced as an error and reported false.
using TProcessTickProc = std::function<void()>;
bool ExecuteProcessAndWait2(const void* Owner, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string& ErrorText, int32_t Period,
                            const TProcessTickProc& Tick);
bool ExecuteProcessAndWait3(const void* Owner, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string& Arg3, const std::string& ErrorText,
                            int32_t Period, const TProcessTickProc& Tick);
bool ExecuteProcessAndWait8(const void* Owner, const std::string& Program, const std::string& Arg1,
                            const std::string& Arg2, const std::string& Arg3, const std::string& Arg4,
                            const std::string& Arg5, const std::string& Arg6, const std::string& Arg7,
                            const std::string& Arg8, const std::string& ErrorText, int32_t Period,
                            const TProcessTickProc& Tick);
// Starts the program and returns at once; true when it started. A later
// non-zero exit is traced.
bool ExecuteProcess3(const void* Owner, const std::string& Program, const std::string& Arg1,
                     const std::string& Arg2, const std::string& Arg3);

// A helper program: ABundleRoot + "/Contents/Helpers/" + AName when it is
// executable, else the first executable AName in an absolute folder of PATH;
// empty when there is none.
std::string HelperProgramPath(const std::string& ABundleRoot, const std::string& AName);

// The outcome of one program run.
struct TProgramRun {
    bool Started = false;    // the program could be started
    std::string StartError;  // why not, when it could not
    int32_t ExitStatus = -1; // its exit code when it exited by itself
    int32_t Signal = 0;      // the signal that ended it, else 0
    std::string ErrorHead;   // the first lines of its standard error
    bool Cancelled = false;  // stopped because its caller asked
    bool Succeeded() const { return Started && Signal == 0 && ExitStatus == 0; }
};
// Set from any thread to stop a running program: its runner sends it SIGTERM
// (the runner owns the pid until it has reaped it, so no other process is hit).
using TCancelFlag = std::shared_ptr<std::atomic<bool>>;
// Runs Argv (Argv[0] looked up on PATH when bare; no shell) and waits for it,
// keeping the first MaxErrorLines lines of its standard error.
TProgramRun RunProgramCaptureErrors(const std::vector<std::string>& Argv, int32_t MaxErrorLines,
                                    const TCancelFlag& Cancel = {});

} // namespace tarvo
