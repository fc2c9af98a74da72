/*
 * Keeps the main thread's id and the user-interface hooks, and pumps events through them:
 * ProcessMessages calls the handler directly on the main thread and hands it over from any other,
 * waiting for it.
 */
#include "core/log/uMainThread.h"

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/log/uTrace.h"

namespace tarvo {

namespace {
// Holds the thread that runs static initialisation until MarkMainThread stores another.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};
std::mutex gHooksGuard;
TMainThreadHooks gMainThreadHooks;
} // namespace

void SetMainThreadHooks(const TMainThreadHooks& hooks) {
    std::lock_guard<std::mutex> g(gHooksGuard);
    gMainThreadHooks = hooks;
}

TMainThreadHooks GetMainThreadHooks() {
    std::lock_guard<std::mutex> g(gHooksGuard);
    return gMainThreadHooks;
}

void MarkMainThread() {
    gMainThread.store(std::this_thread::get_id());
}

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThread.load();
}

void ProcessMessages() {
    TMainThreadHooks h;
    {
        // Copied so that the hooks run without the lock: a worker holding it while it waits for
        // the main thread would deadlock as soon as the main thread asked for the hooks.
        std::lock_guard<std::mutex> g(gHooksGuard);
        h = gMainThreadHooks;
    }
    try {
        if (!h.ApplicationExists || !h.ApplicationExists() || !h.HandlePendingEvents) return;
        if (IsMainThread())
            h.HandlePendingEvents();
        else if (h.RunOnMainThreadAndWait)
            h.RunOnMainThreadAndWait([f = h.HandlePendingEvents] { f(); });
    } catch (const std::exception& e) {
        TraceExceptionProc("ProcessMessages", e);
    } catch (...) {
        TraceExceptionProc("ProcessMessages", std::runtime_error("unknown exception"));
    }
}

void RefreshTracePanel() {
    try {
        TTraceHooks h = GetTraceHooks();
        if (!h.TracePanelExists || !h.TracePanelExists()) return;
        if (h.ShowTracePanel) h.ShowTracePanel();
        ProcessMessages();
    } catch (...) {
    }
}

} // namespace tarvo
