/*
 * Runs one background thread that waits on a udev monitor for hidraw nodes and, on each add or
 * remove, posts a message to the registered modules through the main queue. The first registration
 * starts the thread; removing the last one sets the stop flag and joins it. The module list and
 * the thread handle sit in one process-wide object behind a lock, which the thread also takes
 * while it posts. When the library or the monitor can't be had, the thread ends early and the
 * registrations get no posts.
 */
#include "modules/hid/uHidMonitor.h"

#include <libudev.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "controls/base/uControlMessages.h"
#include "core/files/uLazyLibrary.h"
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

constexpr int PollMs = 200; // how often the watch looks at its stop flag

// libudev, opened by soname when the watch starts instead of being linked; the
// entries we call, named without the "udev_" prefix.
struct TUdevApi {
    // decltype takes the signatures from libudev.h without evaluating the call, so no link-time
    // reference to the library arises.
    decltype(&::udev_new) create;
    decltype(&::udev_unref) unref;
    decltype(&::udev_monitor_new_from_netlink) monitor_new_from_netlink;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype) monitor_filter_add_match_subsystem_devtype;
    decltype(&::udev_monitor_enable_receiving) monitor_enable_receiving;
    decltype(&::udev_monitor_get_fd) monitor_get_fd;
    decltype(&::udev_monitor_receive_device) monitor_receive_device;
    decltype(&::udev_monitor_unref) monitor_unref;
    decltype(&::udev_device_get_action) device_get_action;
    decltype(&::udev_device_unref) device_unref;
};

bool Bind(TUdevApi& a, TLibHandle h) {
    return BindLibraryEntry(a.create, "udev_new", h) && BindLibraryEntry(a.unref, "udev_unref", h) &&
           BindLibraryEntry(a.monitor_new_from_netlink, "udev_monitor_new_from_netlink", h) &&
           BindLibraryEntry(a.monitor_filter_add_match_subsystem_devtype,
                            "udev_monitor_filter_add_match_subsystem_devtype", h) &&
           BindLibraryEntry(a.monitor_enable_receiving, "udev_monitor_enable_receiving", h) &&
           BindLibraryEntry(a.monitor_get_fd, "udev_monitor_get_fd", h) &&
           BindLibraryEntry(a.monitor_receive_device, "udev_monitor_receive_device", h) &&
           BindLibraryEntry(a.monitor_unref, "udev_monitor_unref", h) &&
           BindLibraryEntry(a.device_get_action, "udev_device_get_action", h) &&
           BindLibraryEntry(a.device_unref, "udev_device_unref", h);
}

TLazyLibrary<TUdevApi>& UdevLibrary() {
    // Never destroyed: the watch thread may still end while the process exits.
    static auto* lib = new TLazyLibrary<TUdevApi>(UdevSoname, "HID devices are listed on rescan only", &Bind);
    return *lib;
}

struct TWatch {
    std::mutex Lock; // the list and the thread
    std::vector<std::pair<TuComponent*, intptr_t>> Modules;
    std::thread Thread;
    std::atomic<bool> Stop{false};
};

TWatch& Watch() {
    static TWatch* w = new TWatch; // lives to the end of the process
    return *w;
}

// Runs on the watch thread and holds the lock over the whole loop, so once UnwatchHidDevices has
// removed a module, no later post can name it. Without a main queue handler the change is dropped.
void Tell() {
    TWatch& w = Watch();
    std::lock_guard<std::mutex> g(w.Lock);
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h) return;
    for (const auto& [m, id] : w.Modules)
        h->uPostMessage(m, m, MakeCallBack<&TuComponent::CallBack>(m), MsgControl, id, 0, 0);
}

void Run() {
    const TUdevApi* U = UdevLibrary().Get();
    if (!U) return; // the library's error says so
    udev* u = U->create();
    udev_monitor* mon = u ? U->monitor_new_from_netlink(u, "udev") : nullptr;
    // The filter has to be set before receiving is enabled, because enabling is what installs it
    // on the socket.
    if (!mon || U->monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
        U->monitor_enable_receiving(mon) < 0) {
        TraceLog("HID: no udev monitor, devices are listed on rescan only", false);
        if (mon) U->monitor_unref(mon);
        if (u) U->unref(u);
        return;
    }
    pollfd p{U->monitor_get_fd(mon), POLLIN, 0};
    TWatch& w = Watch();
    while (!w.Stop.load()) {
        // A timeout or an interrupted poll goes back to the Stop test, so an idle thread notices a
        // stop request within about PollMs.
        if (::poll(&p, 1, PollMs) <= 0 || !(p.revents & POLLIN)) continue;
        if (udev_device* d = U->monitor_receive_device(mon)) {
            // The action string belongs to the device, so it is compared before the unref. It may
            // be null, and actions other than add and remove are ignored.
            const char* action = U->device_get_action(d);
            const bool change = action && (!std::strcmp(action, "add") || !std::strcmp(action, "remove"));
            U->device_unref(d);
            if (change) Tell();
        }
    }
    U->monitor_unref(mon);
    U->unref(u);
}

} // namespace

bool SetUdevLibraryName(const std::string& AName) {
    return UdevLibrary().SetName(AName);
}

std::string UdevLibraryError() {
    return UdevLibrary().Error();
}

void WatchHidDevices(TuComponent* AModule, intptr_t AId) {
    TWatch& w = Watch();
    std::lock_guard<std::mutex> g(w.Lock);
    w.Modules.emplace_back(AModule, AId);
    // A thread that ended early is still joinable, so a failed watch is tried again only after the
    // last module has gone and UnwatchHidDevices has joined it.
    if (!w.Thread.joinable()) {
        w.Stop = false;
        w.Thread = std::thread(Run);
    }
}

// Drops every entry of the module. With modules A and B registered, removing A returns early and
// the thread goes on; removing B stops it, and the caller may wait about PollMs in the join.
void UnwatchHidDevices(TuComponent* AModule) {
    TWatch& w = Watch();
    std::thread t;
    {
        std::lock_guard<std::mutex> g(w.Lock);
        std::erase_if(w.Modules, [&](const auto& e) { return e.first == AModule; });
        if (!w.Modules.empty() || !w.Thread.joinable()) return;
        w.Stop = true;
        // Moving the handle out leaves Thread not joinable, so the next registration starts a new
        // thread.
        t = std::move(w.Thread);
    }
    t.join(); // outside the lock: the thread may be posting under it
}

} // namespace tarvo
