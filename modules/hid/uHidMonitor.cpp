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
#include "core/log/uTrace.h"
#include "core/services/uMessages.h"

namespace tarvo {

namespace {

constexpr int PollMs = 200; // how often the watch looks at its stop flag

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

void Tell() {
    TWatch& w = Watch();
    std::lock_guard<std::mutex> g(w.Lock);
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (!h) return;
    for (const auto& [m, id] : w.Modules)
        h->uPostMessage(m, m, MakeCallBack<&TuComponent::CallBack>(m), MsgControl, id, 0, 0);
}

void Run() {
    udev* u = udev_new();
    udev_monitor* mon = u ? udev_monitor_new_from_netlink(u, "udev") : nullptr;
    if (!mon || udev_monitor_filter_add_match_subsystem_devtype(mon, "hidraw", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
        TraceLog("HID: no udev monitor, devices are listed on rescan only", false);
        if (mon) udev_monitor_unref(mon);
        if (u) udev_unref(u);
        return;
    }
    pollfd p{udev_monitor_get_fd(mon), POLLIN, 0};
    TWatch& w = Watch();
    while (!w.Stop.load()) {
        if (::poll(&p, 1, PollMs) <= 0 || !(p.revents & POLLIN)) continue;
        if (udev_device* d = udev_monitor_receive_device(mon)) {
            const char* action = udev_device_get_action(d);
            const bool change = action && (!std::strcmp(action, "add") || !std::strcmp(action, "remove"));
            udev_device_unref(d);
            if (change) Tell();
        }
    }
    udev_monitor_unref(mon);
    udev_unref(u);
}

} // namespace

void WatchHidDevices(TuComponent* AModule, intptr_t AId) {
    TWatch& w = Watch();
    std::lock_guard<std::mutex> g(w.Lock);
    w.Modules.emplace_back(AModule, AId);
    if (!w.Thread.joinable()) {
        w.Stop = false;
        w.Thread = std::thread(Run);
    }
}

void UnwatchHidDevices(TuComponent* AModule) {
    TWatch& w = Watch();
    std::thread t;
    {
        std::lock_guard<std::mutex> g(w.Lock);
        std::erase_if(w.Modules, [&](const auto& e) { return e.first == AModule; });
        if (!w.Modules.empty() || !w.Thread.joinable()) return;
        w.Stop = true;
        t = std::move(w.Thread);
    }
    t.join(); // outside the lock: the thread may be posting under it
}

} // namespace tarvo
