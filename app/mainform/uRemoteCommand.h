#pragma once
// The texts of the remote socket: the commands a remote page sends, and what
// of them and of the status may be traced or sent. Pure functions, any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

// Wrong identifiers from the remote page: after five in a row, messages are
// not even read for a while that doubles with each further wrong one (one
// second up to five minutes); a right one starts the count again. One
// thread (the server's) uses it.
class TWrongIdGate {
  public:
    using TClock = std::chrono::steady_clock;
    bool Open(TClock::time_point ANow) const { return ANow >= FUntil; }
    void Wrong(TClock::time_point ANow);
    void Right() {
        FWrong = 0;
        FUntil = {};
    }

  private:
    int32_t FWrong = 0;
    TClock::time_point FUntil{};
};

// The longest command a remote page may send; a longer message closes its connection.
inline constexpr size_t RemoteCommandMaxBytes = 64 * 1024;

// One received command: {"id": "...", "section": 3 or "3", "onoff": any}.
struct TRemoteCommand {
    bool Accepted = false;   // a JSON object whose "id" equals the identifier
    bool HasSection = false; // "section" is an integer (number or text) that fits 32 bits
    int32_t Section = 0;
    bool OnOff = false; // "onoff" is present, whatever its value
};

// Reads AText against the remote identifier AId. Nothing is accepted with an
// empty identifier, or from a text that is not a JSON object with a string "id".
TRemoteCommand ParseRemoteCommand(std::string_view AText, std::string_view AId);

// AText as it may be traced: the value of a top-level "id" is masked. A text
// that is not a JSON object is shown by its length only.
std::string RemoteCommandForTrace(std::string_view AText);

// A workspace status as a remote page receives it: "info"/"remoteid" empty,
// since the identifier is what the user types on the page to pair. Member
// order is kept; a text that is not JSON gives "".
std::string RemoteStatusForClient(const std::string& AStatus);

} // namespace tarvo
