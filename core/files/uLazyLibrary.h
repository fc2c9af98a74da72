#pragma once
// A library opened by soname on its first use and bound once, instead of being
// linked: a linked library and everything it needs are mapped and relocated at
// every start, whether a feature uses them or not.
//
// Threads: any. The first Get opens and binds under a lock (other callers wait
// for it); the entries never change after, so later calls read them without
// the lock. A library that failed is not tried again (unless a test names
// another).
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "core/files/uDynamicLibraries.h"
#include "core/log/uTrace.h"

namespace tarvo {

template <class Api> class TLazyLibrary {
  public:
    // ABind fills the entries from the opened library; false when one is
    // missing. AWithout says what fails without the library (for the error).
    using TBind = bool (*)(Api&, TLibHandle);
    TLazyLibrary(std::string ASoname, std::string AWithout, TBind ABind)
        : FName(std::move(ASoname)), FWithout(std::move(AWithout)), FBind(ABind) {}

    // The bound entries; nil when the library or an entry is missing, which
    // is reported once as an error.
    const Api* Get() {
        if (const Api* a = FBound.load(std::memory_order_acquire)) return a;
        std::lock_guard<std::mutex> g(FLock);
        if (!FTried) Open();
        return FBound.load(std::memory_order_acquire);
    }
    // Why Get is nil; empty while bound or not yet tried.
    std::string Error() {
        std::lock_guard<std::mutex> g(FLock);
        return FError;
    }
    // Opens this library instead at the next use, a failed attempt
    // forgotten; false, changing nothing, once bound (tests).
    bool SetName(const std::string& AName) {
        std::lock_guard<std::mutex> g(FLock);
        if (FBound.load(std::memory_order_acquire)) return false;
        FName = AName;
        FTried = false;
        FError.clear();
        return true;
    }

  private:
    void Open() {
        FTried = true;
        TLibHandle h = LoadDynamicLibrary(FName);
        if (!h) {
            FError = FName + " could not be opened: " + FWithout;
        } else if (!FBind(FApi, h)) {
            FError = "an entry of " + FName + " is missing: " + FWithout;
            FApi = Api{};
            FreeDynamicLibrary(h);
        } else {
            FBound.store(&FApi, std::memory_order_release);
            return;
        }
        TraceError(FError, true);
    }

    std::mutex FLock; // the name, the attempt and its error
    std::string FName, FWithout, FError;
    TBind FBind;
    bool FTried = false;
    Api FApi{};
    std::atomic<const Api*> FBound{nullptr};
};

} // namespace tarvo
