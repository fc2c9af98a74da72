#pragma once
// A descriptor watched by the main thread's event loop: OnReadable runs there
// each time the descriptor has something to read, so the loop sleeps until then
// instead of looking every few milliseconds. The handler reads what arrived or
// disables the watch; otherwise it is called again at once. Create, change and
// destroy on the main thread; the descriptor stays the caller's.
#include <functional>
#include <memory>

namespace tarvo {

class TUiReadWatch {
  public:
    explicit TUiReadWatch(int Fd);
    ~TUiReadWatch();
    TUiReadWatch(const TUiReadWatch&) = delete;
    TUiReadWatch& operator=(const TUiReadWatch&) = delete;

    bool Enabled() const; // on from creation unless the descriptor is invalid
    void SetEnabled(bool E);
    std::function<void(TUiReadWatch*)> OnReadable;

    struct Impl;

  private:
    std::unique_ptr<Impl> FImpl;
};

} // namespace tarvo
