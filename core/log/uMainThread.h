#pragma once
// The main thread and its event pump. The user-interface layer installs the
// hooks once its application object exists; before that ProcessMessages does
// nothing. Failures of the pump are traced.
#include <functional>

namespace tarvo {

// What the user-interface layer supplies so that core code can reach the main
// thread. Until it is installed there is no application object: ProcessMessages
// does nothing.
struct TMainThreadHooks {
    bool (*ApplicationExists)() = nullptr;
    // Handles the application's pending events; called on the main thread only.
    void (*HandlePendingEvents)() = nullptr;
    // Runs work on the main thread and waits until it has run.
    void (*RunOnMainThreadAndWait)(const std::function<void()>& work) = nullptr;
};
void SetMainThreadHooks(const TMainThreadHooks& hooks);
TMainThreadHooks GetMainThreadHooks();

// The thread that runs main() (recorded at start; MarkMainThread moves it).
void MarkMainThread();
bool IsMainThread();
// Lets the application handle its pending events; from another thread it runs
// that on the main thread and waits. Errors are traced, never thrown.
void ProcessMessages();
// Makes the trace panel showable and visible, when it exists, and lets it paint.
void RefreshTracePanel();

} // namespace tarvo
