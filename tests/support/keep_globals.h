#pragma once
// Process-wide values put back as they were when kept. A test program runs
// all its tests in one process: a test that changes a global (a setting, a
// policy switch, an installed factory) keeps it first, and the tests after it
// find it as it was. Put back in the reverse order of keeping, at Restore or
// at the keeper's end.
#include <atomic>
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/base/uEngineFormat.h"
#include "core/model/uSetEngineFormat.h"

namespace tarvo::testing {

class TKeptGlobals {
  public:
    TKeptGlobals() = default;
    TKeptGlobals(const TKeptGlobals&) = delete;
    TKeptGlobals& operator=(const TKeptGlobals&) = delete;
    ~TKeptGlobals() { Restore(); }

    template <class... T> void Keep(T&... AValues) { (KeepOne(AValues), ...); }
    // A value with a writer of its own (one that derives others from it) is
    // put back by that writer.
    void Then(std::function<void()> APutBack) { FPutBack.push_back(std::move(APutBack)); }

    void Restore() {
        for (auto it = FPutBack.rbegin(); it != FPutBack.rend(); ++it)
            (*it)();
        FPutBack.clear();
    }

  private:
    // The shared values (atomics) are read and written whole, not copied.
    template <class T> void KeepOne(std::atomic<T>& AValue) {
        FPutBack.push_back([&AValue, was = AValue.load()] { AValue.store(was); });
    }
    template <class T>
        requires std::copy_constructible<T> && std::is_copy_assignable_v<T>
    void KeepOne(T& AValue) {
        FPutBack.push_back([&AValue, was = AValue] { AValue = was; });
    }

    std::vector<std::function<void()>> FPutBack;
};

// The engine format goes back through its one writer, which publishes the
// values derived from it with it.
inline void KeepEngineFormat(TKeptGlobals& AKept) {
    AKept.Then([was = GetEngineFormat()] { SetEngineFormat(was.SampleRate, was.BLOC); });
}

} // namespace tarvo::testing
