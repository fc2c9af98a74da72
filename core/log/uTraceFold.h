#pragma once
// Repeated trace lines of one kind (a refused datagram, a message of a busy
// peer): the first of a window is written, the next ones are only counted,
// and the first one written after the window says how many were folded, so
// a flood of junk cannot fill the log.
//
// Threads: any; a short lock.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace tarvo {

class TTraceFold {
  public:
    using TClock = std::chrono::steady_clock;
    explicit TTraceFold(std::chrono::milliseconds AWindow = std::chrono::milliseconds(1000))
        : FWindow(AWindow) {}
    // True when this occurrence is to be written; AFolded then holds how many
    // were held back since the last one written.
    bool Pass(TClock::time_point ANow, int64_t& AFolded);
    bool Pass(int64_t& AFolded) { return Pass(TClock::now(), AFolded); }
    // AText with the count of the same texts folded since appended, or empty
    // when it is held back. Each text folds apart (a few dozen kinds kept).
    std::string Text(const std::string& AText, TClock::time_point ANow = TClock::now());

  private:
    struct TKind {
        TClock::time_point Last{};
        bool Any = false;
        int64_t Held = 0;
    };
    static bool PassKind(TKind& AKind, std::chrono::milliseconds AWindow, TClock::time_point ANow,
                         int64_t& AFolded);
    std::mutex FLock;
    std::chrono::milliseconds FWindow;
    TKind FOne;
    std::map<std::string, TKind> FKinds;
};

} // namespace tarvo
