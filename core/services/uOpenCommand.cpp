/*
 * Turns a command text and up to two arguments into an argument vector, runs it as a child process
 * and logs how it ended. OpenCommand does this on a detached thread through OpenCommandAndWait, so
 * the hide-progress hook and then Done run on that thread, not on the caller's.
 */
#include "core/services/uOpenCommand.h"

#include <memory>
#include <stdexcept>
#include <thread>

#include "core/log/uTrace.h"

namespace tarvo {

namespace {

std::function<void()>& HideProgressHook() {
    // Built on first use, so it exists even when another file's static initialiser installs the
    // hook. No lock guards it: install it before commands run.
    static std::function<void()> hook;
    return hook;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string Joined(const std::vector<std::string>& Argv) {
    std::string s;
    for (const std::string& a : Argv)
        s += (s.empty() ? "" : " ") + a;
    return s;
}

} // namespace

std::vector<std::string> SplitCommandWords(const std::string& Text) {
    std::vector<std::string> words;
    std::string w;
    // Kept apart from w so that a quoted empty string still counts: a "" b gives three words, the
    // middle one empty.
    bool inWord = false;
    char quote = 0;
    for (size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        // Inside single quotes a backslash is an ordinary character; inside double quotes it takes
        // the next character literally. Blanks do not end a word here.
        if (quote) {
            if (c == quote)
                quote = 0;
            else if (c == '\\' && quote == '"' && i + 1 < Text.size())
                w += Text[++i];
            else
                w += c;
        } else if (IsBlank(c)) {
            if (inWord) words.push_back(w);
            w.clear();
            inWord = false;
        } else {
            inWord = true;
            if (c == '"' || c == '\'')
                quote = c;
            else if (c == '\\' && i + 1 < Text.size())
                w += Text[++i];
            else
                w += c;
        }
    }
    // Also delivers a word whose quote was never closed.
    if (inWord) words.push_back(w);
    return words;
}

std::vector<std::string> OpenCommandArgv(const std::string& Command, const std::string& FirstArg,
                                         const std::string& SecondArg) {
    std::vector<std::string> argv = SplitCommandWords(Command);
    // "open -a App" with "/tmp/my file" becomes App, "/tmp/my file".
    if (!argv.empty() && argv[0] == "open") {
        // "open -a App File": App opens File; plain "open": the desktop's opener.
        if (argv.size() > 1 && argv[1] == "-a") {
            // The file is one argument, spaces and all.
            argv.erase(argv.begin(), argv.begin() + 2);
            argv.push_back(FirstArg);
            if (!SecondArg.empty()) argv.push_back(SecondArg);
            return argv;
        }
        argv[0] = "xdg-open";
    }
    argv.push_back(FirstArg);
    // Unlike in the "-a" form, the second argument is split here: "-n 5" adds two arguments, an
    // empty text none.
    for (std::string& w : SplitCommandWords(SecondArg))
        argv.push_back(std::move(w));
    return argv;
}

TOpenCommandResult OpenCommandAndWait(const std::string& Command, const std::string& FirstArg,
                                      const std::string& SecondArg, const TProcessProc& Callback,
                                      const TCancelFlag& Cancel) {
    TOpenCommandResult res;
    try {
        res.Argv = OpenCommandArgv(Command, FirstArg, SecondArg);
        std::unique_ptr<TuRealTimeThread> ticker;
        if (Callback)
            ticker = std::make_unique<TuRealTimeThread>("OpenCommand", Callback, nullptr, 200, tpMedium);
        TraceLog("OpenCommand " + Joined(res.Argv), false);
        // Assigns only the TProgramRun part, so the Argv stored above survives.
        static_cast<TProgramRun&>(res) = RunProgramCaptureErrors(res.Argv, OpenCommandErrorLines, Cancel);
        // Destroyed before the outcome is logged; after an exception, unwinding does it.
        ticker.reset();
        std::string why;
        if (res.Cancelled)
            TraceLog("OpenCommand " + res.Argv[0] + " : stopped", false);
        else if (!res.Started)
            why = "cannot start: " + res.StartError;
        else if (res.Signal != 0)
            why = "ended by signal " + std::to_string(res.Signal);
        else if (res.ExitStatus != 0)
            why = "exit code " + std::to_string(res.ExitStatus);
        // Stays empty after a cancelled run or exit code 0, so neither is logged as an error.
        if (!why.empty())
            TraceError("OpenCommand " + (res.Argv.empty() ? std::string() : res.Argv[0]) + " : " + why +
                           (res.ErrorHead.empty() ? std::string() : "\n" + res.ErrorHead),
                       true);
    } catch (const std::exception& e) {
        TraceExceptionProcArg("OpenCommand", Command, e);
    }
    // Outside the try block, so the hook also runs after a caught exception.
    if (const auto& hide = HideProgressHook()) hide();
    return res;
}

void OpenCommand(const std::string& Command, const std::string& FirstArg, const std::string& SecondArg,
                 const TProcessProc& Callback, TOpenCommandDone Done, TCancelFlag Cancel) {
    try {
        // Captures copies, because the detached thread can outlive the caller's arguments.
        std::thread([Command, FirstArg, SecondArg, Callback, Done = std::move(Done),
                     Cancel = std::move(Cancel)] {
            TOpenCommandResult r = OpenCommandAndWait(Command, FirstArg, SecondArg, Callback, Cancel);
            if (Done) Done(r);
        }).detach();
    } catch (const std::exception& e) {
        // Reached when the thread cannot be started; Done is not called then.
        TraceExceptionProcArg("OpenCommand", Command, e);
    }
}

void SetOpenCommandHideProgress(std::function<void()> AHide) {
    HideProgressHook() = std::move(AHide);
}

} // namespace tarvo
