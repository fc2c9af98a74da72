#pragma once
// Traces and the log file. Every procedure may be called from any thread
// (the audio thread included) and never throws. A thread marked real-time
// (MarkRealTimeThread) never waits for the log file: its TraceLog lines are
// queued and written by the next other thread that logs, or by the log writer.
#include <cstdint>
#include <exception>
#include <string>

#include "core/base/uObject.h"

namespace tarvo {

enum TTraceMode : int32_t { tmTraceOnly = 0, tmTraceAndLog = 1, tmLogOnly = 2 };

inline constexpr int32_t TraceRingSize = 2000;
inline constexpr int64_t LogLineLimit = 50000;
inline constexpr int32_t LogFilesKept = 20;
extern const std::string TraceErrorPrefix;   // "Error : "
extern const std::string TraceWarningPrefix; // "Warning : "

// Where trace lines go once the parts that show them exist. Every hook is
// optional; until one is set its part of a trace is skipped (lines for the log
// file are then written directly). The message-queue, trace-panel, inspector,
// splash and main-form units install them.
struct TTraceHooks {
    bool (*TracePanelExists)() = nullptr;                   // main form and its trace panel exist
    void (*PostToPanel)(int32_t slot) = nullptr;            // graphic queue -> CallBackTrace
    void (*PostToLogWriter)(int32_t slot) = nullptr;        // real-time-other queue -> CallBackTraceLog
    void (*PostShowTraceOnError)(int32_t kind) = nullptr;   // 1 error, 2 warning
    void (*AddToErrors)(const std::string& text) = nullptr; // inspector's error list
    bool (*SplashExists)() = nullptr;
    void (*ShowSplash)(const std::string& text,
                       int32_t autoClose) = nullptr; // runs on the main thread, waits
    void (*ShowProgress)(const std::string& status) =
        nullptr; // main form's info line, auto-hides after 3000 ms
    void (*ShowFatalMessage)(const std::string& text) = nullptr; // modal information box
    void (*ShowTracePanel)() = nullptr; // makes the trace panel showable and visible (main thread)
    bool (*ConsoleTraceOn)() = nullptr; // the inspector exists, its console is on
    void (*AddToConsole)(const std::string& text) = nullptr; // a line of the inspector's console
};
void SetTraceHooks(const TTraceHooks& hooks);
TTraceHooks GetTraceHooks();

// The inspector's console trace: diagnostic dumps written only while it is on.
bool IsConsoleTraceOn();
void ConsoleTrace(const std::string& S);

void TraceToPanel(const std::string& S, bool ProcessLineBreak, TTraceMode Mode);
void TraceToPanelExt(const std::string& S, bool ProcessLineBreak, TTraceMode Mode);
void TraceAndLog(const std::string& S);
void TraceLog(const std::string& S, bool ShowStatus);
// Marks the calling thread as one that must not wait for the log file (the
// audio and real-time threads); its log lines are queued from then on.
void MarkRealTimeThread(bool On);
void TraceError(const std::string& S, bool Log);
void TraceWarning(const std::string& S);
void TraceUnknownObjectError(const std::exception& E);
void TraceNameValue(const std::string& Name, double Value);
void TraceFloat(float Value);
void TraceTimerStart();
void TraceTimerEnd(const std::string& Name, float ReferenceMs);
void TraceElapsedAccumulate(double& Acc, const std::string& Name);
void ShowSplashText(const std::string& Text, int32_t AutoClose);

// Prunes LogFolder (created when missing) and starts a new log file there; the
// files that follow when a log is full go to the same folder. Returns false when
// the folder cannot be written (after showing the E053 message); the caller ends
// the program then. uFileGetLogFolder (core/files/uFolders.h) names the folder.
bool StartNewLogFile(const std::string& LogFolder);
// Current log file name (full path); empty before the first StartNewLogFile.
std::string CurrentLogFileName();
// Closes the log file (shutdown, tests).
void CloseLogFile();

// Reads a ring slot for the panel and the log writer; false for an index
// outside the ring.
bool ReadTraceSlot(int32_t slot, std::string& text, bool& processLinebreak);
// The handlers behind the posted slots.
void CallBackTraceLog(int32_t slot);
// Current ring index (the slot of the last stored line).
int32_t TraceRingIndex();

void TraceExceptionProc(const std::string& Proc, const std::exception& E);
void TraceExceptionProcArg(const std::string& Proc, const std::string& Arg1, const std::exception& E);
void TraceExceptionProcArgs(const std::string& Proc, const std::string& Arg1, const std::string& Arg2,
                            const std::exception& E);
void TraceExceptionObj(const TObject* Obj, const std::exception& E);
void TraceExceptionObjProc(const TObject* Obj, const std::string& Proc, const std::exception& E);
void TraceExceptionObjProcIdent(const TObject* Obj, const std::string& Proc, const std::string& Ident,
                                const std::exception& E);
void TraceObjectMsg(const TObject* Obj, const std::string& Msg);
void TraceObjectContextMsg(const TObject* Obj, const std::string& Context, const std::string& Msg);

// Async-signal-safe: appends one error line to the open log file and to
// standard error using write(2) only.
void TraceErrorFromSignalHandler(const char* text);

// Host services of the trace for user-module libraries (see core/services/uSDKHost.h);
// texts are zero-terminated UTF-8.
extern "C" {
void sTrace(const char* text);
void iTrace(int64_t value);
void fTrace(float value);
void TraceLogAnsi(const char* text, int32_t showStatus);
void TraceErrorAnsi(const char* text);
void TraceWarningAnsi(const char* text);
void TraceSplashAnsi(const char* text, int32_t autoClose);
double GetTimeMs();
}

} // namespace tarvo
