#pragma once
// A timer on the main thread's event loop. Create, change and destroy it on the
// main thread; OnTimer runs there.
#include <cstdint>
#include <functional>
#include <memory>

namespace tarvo {

class TUiTimer {
  public:
    TUiTimer();
    ~TUiTimer();
    TUiTimer(const TUiTimer&) = delete;
    TUiTimer& operator=(const TUiTimer&) = delete;

    int32_t Interval() const; // ms, 1000 by default
    void SetInterval(int32_t Ms);
    bool Enabled() const;
    void SetEnabled(bool E);
    std::function<void(TUiTimer*)> OnTimer;

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
