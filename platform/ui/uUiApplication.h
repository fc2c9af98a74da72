#pragma once
// The application object and the services of the main thread: the event loop,
// running work on the main thread, pending-event processing, the screen, the
// clipboard, the mouse cursor and the display of exceptions nobody caught.
// Unless a function says otherwise it runs on the main thread.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/log/uMainThread.h"
#include "platform/ui/uUiTypes.h"

namespace tarvo {

class TForm;

namespace UiApplication {

// Creates the application object (once; later calls do nothing). Without a
// display (no DISPLAY nor WAYLAND_DISPLAY) and no platform chosen it runs on
// the offscreen platform. The calling thread becomes the main thread.
void Initialize(int argc = 0, char** argv = nullptr);
bool Exists();
// Runs the event loop until Quit; returns its exit code.
int Run();
// Ends the event loop (any thread).
void Quit(int ExitCode = 0);
// Runs Proc once, the first time the event loop has nothing left to do and is
// about to wait (start-up measurements). Main thread, after Initialize.
void RunAtFirstIdle(std::function<void()> Proc);
// Runs Proc once just after that first idle moment (queued from it), for start-up
// work nothing needs before it. Main thread, after Initialize.
void RunAfterFirstIdle(std::function<void()> Proc);
// Called on the main thread before each input event (pointer, wheel, key,
// touch) of any window is handled; empty to remove.
void SetUserInputHook(std::function<void()> Hook);
void Finalize(); // frees the application object (tests, shutdown)
// Ends the toolkit's own helper threads (painting and image work start them
// on demand); they start again when needed. Main thread.
void StopHelperThreads();

void SetMainForm(TForm* F);
TForm* MainForm();
void SetShowHints(bool B);
bool ShowHints();
// Offscreen platform: no window is really shown.
bool IsHeadless();

// What happens to an exception that reached the event loop: by default its
// message is traced as an error and shown in a message window that does not
// block; the program keeps running. A handler replaces the default.
using TExceptionHandler = std::function<void(const std::string& Message)>;
void SetExceptionHandler(TExceptionHandler H);
void HandleException(const std::string& Message); // any thread; shown on the main thread
// Runs Proc and hands an exception it throws to HandleException (used around
// every callback the layer makes).
void Guard(const std::function<void()>& Proc);
// A request to stop (SIGTERM, SIGINT) ends every modal window at once with
// its safe answer (cancel, no, skip) within a twentieth of a second once
// Requested says so. A window asked for once the request came is not shown.
// Main thread.
void SetModalStop(std::function<bool()> Requested);
bool ModalStopRequested();

} // namespace UiApplication

// IsMainThread and ProcessMessages (core/base/uBasicUtils.h) reach this layer through
// the main-thread hooks that Initialize installs; the creating thread is then
// the main thread.
// Runs Proc on the main thread and waits for it: at once when called on the main
// thread, so a main-thread caller never deadlocks. An exception thrown by Proc is
// rethrown in the caller. Without an application object Proc runs on the caller.
void RunOnMainThreadAndWait(const std::function<void()>& Proc);
// Queues Proc to run on the main thread after DelayMs and returns at once (any thread).
void QueueOnMainThread(const std::function<void()>& Proc, int32_t DelayMs = 0);

// Screen of the main window (any thread that may touch the application: main).
TPointF GetUiScreenSize(); // 1280 × 720 without a screen
float GetUiScreenScale();  // 1 without a screen
TRectF GetUiScreenWorkArea();
// Bounds of every display, in the system's display order (the primary one
// first); one 1280 × 720 display without a screen.
std::vector<TRectF> GetUiScreens();
TPointF GetUiCursorPos();              // screen coordinates
void SetUiCursorPos(const TPointF& P); // moves the pointer there (remote mouse control)

// Clipboard text.
std::string ClipboardGetText();
void ClipboardSetText(const std::string& S);

// Cursor shown over every window until restored (busy cursors and the like).
void SetOverrideCursor(TCursor C);
void RestoreOverrideCursor();

// Milliseconds for a double click and for a long hold.
int32_t DoubleClickTimeMs();

} // namespace tarvo
