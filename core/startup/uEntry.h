#pragma once
// The program's entry block: fatal-signal handling, the entry sequence, the
// handling of exceptions that nothing caught, and the stand-in event loop that
// runs until the main form brings its own.
#include <exception>
#include <string>

#include "core/model/uGlobals.h"

namespace tarvo {

// Canvas switches chosen before the user interface exists; the canvas layer
// reads them when it creates its paint targets. GlobalUseSkia is the setup's
// "hardware acceleration" = 1 (an accelerated paint target).
extern TShared<bool> GlobalUseSkia;
extern TShared<bool> GlobalUseMetal;
extern TShared<bool> GlobalDisableFocusEffect;

// Installs FatalSignalHandler for SIGABRT, SIGILL, SIGSEGV and SIGBUS, in that
// order, on an alternate stack so that a stack overflow is caught too. SIGPIPE
// is ignored: a write to a peer that went away (a device server, a socket)
// fails with EPIPE where it is made instead of ending the program.
void InstallSignalHandlers();
// Writes the signal's name as an error line to the log and standard error
// (async-signal-safe), then ends the process by the signal's default action:
// resuming after such a signal would run on in a corrupted process.
void FatalSignalHandler(int s);
// "SIGABRT", "SIGILL", "SIGSEGV", "SIGBUS", "SIGINT", "SIGTERM"; "SIGNAL" otherwise.
const char* SignalName(int s);

// The steps that later units supply to the entry sequence. Every step is optional.
struct TEntrySteps {
    // The first start-up step (folders, setup files, log file ...). False ends the program.
    bool (*PreInitialisation)(int argc, char** argv) = nullptr;
    // Creates the application object and its main form (which runs the second start-up step).
    void (*CreateApplication)() = nullptr;
    // Runs the event loop until the user quits; returns the exit code. Without
    // it the stand-in loop runs.
    int (*RunEventLoop)() = nullptr;
    // The main form's clean-up, which runs the last start-up step.
    void (*DestroyApplication)() = nullptr;
    // Shows an exception's message (the user interface's standard display).
    void (*ShowException)(const std::string& message) = nullptr;
};

// The entry sequence: signal handlers, first start-up step, canvas choice from
// "hardware acceleration", application and main form, the uncaught-exception
// handling, the event loop and the clean-up. Returns the process exit code.
int RunEntryBlock(int argc, char** argv, const TEntrySteps& steps);

// What the event loop calls for an exception that nothing caught: shows its
// message and returns, so that the program keeps running.
void HandleUncaughtException(const std::exception& E);

// Quit requests: SIGINT and SIGTERM (installed by RunEntryBlock) ask the event
// loop to end. The descriptor becomes readable when a quit was asked, for event
// loops that watch descriptors.
// Also unblocks SIGINT and SIGTERM, which a launcher may have blocked.
void InstallQuitSignals();
void RequestQuit(int signalNumber = 0); // async-signal-safe
bool QuitRequested();
int QuitRequestFd();
// The signal that asked for the quit, 0 when none did.
int QuitSignal();
// Blocks until a quit is requested; returns 0.
int RunStandInEventLoop();
// Forgets a served quit request (a second run in one process, tests).
void ResetQuitRequest();

} // namespace tarvo
