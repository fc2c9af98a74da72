#pragma once
// Auxiliary programs started by the core and the modules (encoders, helpers).
#include <cstdint>
#include <functional>
#include <string>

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

} // namespace tarvo
