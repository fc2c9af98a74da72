/*
 * Cuts a candidate from the end of the typed text, passes it through a one-place slot to a thread
 * started on first use, and queues LeaveKioskMode if it matches. The hash travels with the text as
 * a copy, so the worker loop does not read the policy. One mutex guards the slot, the matcher and
 * the stop flag, and it is released during the slow comparison so that new offers do not block.
 */
#include "app/mainform/uKioskPassword.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "app/mainform/fMain.h"
#include "core/base/uPolicies.h"
#include "core/files/uPasswordHash.h"
#include "core/model/uGlobals.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uKioskPasswords.h"
#include "platform/ui/uUiApplication.h"

namespace tarvo {

namespace {

struct TCandidate {
    std::string Hash;
    std::string Typed;
};

void LeaveKioskMode() {
    // Two matches can be queued in a row; the second finds kiosk mode off and does nothing.
    if (!KioskPolicy.State.IsOn()) return;
    if (TuSetup_Panel* s = SetupPanel())
        s->SetProtectMode(false);
    else
        KioskPolicy.State = 0;
    if (TMainForm* m = TheMainForm()) m->ShowDesignPanel();
    TarvoSettings.HiddenKeyString.Assign("");
}

class TKioskPasswordCheck {
  public:
    // The flag is set under the mutex so the worker cannot miss it between its test and its wait.
    // The join waits for a running comparison.
    ~TKioskPasswordCheck() {
        {
            std::lock_guard<std::mutex> g(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        if (FWorker.joinable()) FWorker.join();
    }
    void Offer(TCandidate ACandidate) {
        std::lock_guard<std::mutex> g(FGuard);
        FWaiting = std::move(ACandidate);
        if (!FWorker.joinable()) FWorker = std::thread([this] { Run(); });
        FWake.notify_one();
    }
    void SetMatcher(TKioskPasswordMatcher AMatcher) {
        std::lock_guard<std::mutex> g(FGuard);
        FMatcher = std::move(AMatcher);
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> g(FGuard);
        for (;;) {
            FWake.wait(g, [this] { return FStop || FWaiting; });
            if (FStop) return;
            TCandidate c = std::move(*FWaiting);
            // A moved-from optional still holds a value; without the reset the next wait would
            // return at once.
            FWaiting.reset();
            TKioskPasswordMatcher match = FMatcher;
            g.unlock();
            const bool ok = match ? match(c.Hash, c.Typed) : PasswordMatches(c.Hash, c.Typed);
            g.lock();
            if (ok && !FStop) QueueOnMainThread(&LeaveKioskMode);
        }
    }

    std::mutex FGuard;
    std::condition_variable FWake;
    std::optional<TCandidate> FWaiting;
    TKioskPasswordMatcher FMatcher;
    bool FStop = false;
    std::thread FWorker;
};

TKioskPasswordCheck& Check() {
    static TKioskPasswordCheck check;
    return check;
}

} // namespace

void OfferKioskPassword(const std::string& ATyped) {
    if (!KioskPolicy.State.IsOn() || !IsPasswordHash(KioskPolicy.Password)) return;
    const int32_t n = KioskPasswordLength();
    if (n <= 0 || size_t(n) > ATyped.size()) return;
    // With a length of 4, "xyabcd" offers "abcd".
    Check().Offer({KioskPolicy.Password, ATyped.substr(ATyped.size() - size_t(n))});
}

void SetKioskPasswordMatcher(TKioskPasswordMatcher AMatcher) {
    Check().SetMatcher(std::move(AMatcher));
}

} // namespace tarvo
