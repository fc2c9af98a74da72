#pragma once
// Running an outside program: opening a file or address with its default
// application ("open"), opening a file in a chosen application ("open -a"),
// the shell command module's program and the video tool's conversions.
//
// Programs start from an argument vector (posix_spawnp), never through a
// shell: the first argument always reaches the program as one argument,
// whatever it holds; the second is split into words (spaces separate, single
// and double quotes group, a backslash takes the next character as it is) and
// nothing else in it is special. "open" is the desktop's opener, xdg-open;
// "open -a" starts the application of the first argument on the file of the
// second, kept whole.
//
// Threads: any thread. OpenCommand returns at once and a worker thread waits
// for the program; OpenCommandAndWait blocks its caller. The periodic
// callback runs every 200 ms on the "OpenCommand" thread while the program
// runs, concurrently with the caller; a callback that touches the interface
// hands its work to the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/files/uProcesses.h"
#include "core/services/uRealTimeThread.h"

namespace tarvo {

// Lines of the program's error output kept in the result.
inline constexpr int32_t OpenCommandErrorLines = 5;

// Words of a text, split as described above; an unclosed quote runs to the end.
std::vector<std::string> SplitCommandWords(const std::string& Text);
// The argument vector of a command, its first and its second argument.
std::vector<std::string> OpenCommandArgv(const std::string& Command, const std::string& FirstArg,
                                         const std::string& SecondArg);

struct TOpenCommandResult : TProgramRun {
    std::vector<std::string> Argv; // what was started
};
using TOpenCommandDone = std::function<void(const TOpenCommandResult&)>;

// Runs the command and waits for it; a failure (not started, non-zero exit,
// ended by a signal) is traced as an error with the first lines of its error
// output. The progress text is hidden at the end in every case.
// A program stopped through Cancel is not traced as a failure.
TOpenCommandResult OpenCommandAndWait(const std::string& Command, const std::string& FirstArg,
                                      const std::string& SecondArg, const TProcessProc& Callback = {},
                                      const TCancelFlag& Cancel = {});
// The same on a worker thread; Done, when given, gets the result there.
void OpenCommand(const std::string& Command, const std::string& FirstArg, const std::string& SecondArg,
                 const TProcessProc& Callback = {}, TOpenCommandDone Done = {}, TCancelFlag Cancel = {});
// How the progress text is hidden (the main form installs it).
void SetOpenCommandHideProgress(std::function<void()> AHide);

} // namespace tarvo
