/*
 * One process-wide armed flag gates writes to one eventfd. Arming raises the flag and has the
 * queues signal their posts; the wake that takes the flag down writes, and later ones return until
 * the next arming.
 */
#include "core/services/uMainPumpWake.h"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

#include "core/services/uMessages.h"

namespace tarvo {

namespace {

std::atomic<int> gFd{-1};
std::once_flag gFdOnce;
std::atomic<bool> gArmed{false};

constexpr TMessagesQueueType MainThreadQueues[] = {qtMain, qtAsync, qtGraphic};

void ArmQueues(bool AArm) {
    for (TMessagesQueueType q : MainThreadQueues)
        if (TuMessagesHandler* h = MessagesHandler(q)) h->SignalPumpOnPost(AArm);
}

} // namespace

int MainPumpWakeFd() {
    std::call_once(gFdOnce, [] { gFd.store(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)); });
    return gFd.load();
}

bool ArmMainPumpWake() {
    if (MainPumpWakeFd() < 0) return false;
    // Set before the queues signal: a post that found its queue armed but this flag still down
    // would return from WakeMainPump without writing.
    gArmed.store(true);
    ArmQueues(true);
    // Each queue's flag is set with a read-modify-write, as a post reads it:
    // either the post sees the queue armed or this sees its message.
    for (TMessagesQueueType q : MainThreadQueues)
        if (TuMessagesHandler* h = MessagesHandler(q); h && h->HasWorkWaiting()) {
            DisarmMainPumpWake();
            return false;
        }
    return true;
}

void DisarmMainPumpWake() {
    gArmed.store(false);
    ArmQueues(false);
    const int fd = gFd.load();
    uint64_t n = 0;
    // Reading resets the eventfd's counter to zero; with nothing written, EFD_NONBLOCK makes the
    // read fail instead of blocking.
    if (fd >= 0) [[maybe_unused]]
        ssize_t r = ::read(fd, &n, sizeof n);
}

bool MainPumpWakeArmed() {
    return gArmed.load();
}

void WakeMainPump() {
    // The plain load spares unarmed callers the exchange; of several racing callers, the exchange
    // returns true to one.
    if (!gArmed.load(std::memory_order_relaxed) || !gArmed.exchange(false)) return;
    const int fd = gFd.load();
    const uint64_t one = 1;
    if (fd >= 0) [[maybe_unused]]
        ssize_t r = ::write(fd, &one, sizeof one);
}

} // namespace tarvo
