#pragma once
// TDMXSerialPort: one DMX output on a serial character device (a USB DMX
// interface's tty), written by a thread of its own. The newest frame wins: a
// sender only copies its frame and wakes the writer, so a port that stalls
// (unplugged, full) never holds the sender up; frames it could not take in
// time are replaced, not queued.
//
// Back ends: a "DMX USB Pro" widget (framed messages, label 6) and an "Open
// DMX" interface (250 kbaud 8N2, a break before each frame). Only tty
// character devices are opened.
//
// Threads: Open and Close on the owner's thread; Send from any thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::devices {

enum class TDMXBackEnd : int32_t { Null = 0, UsbPro = 1, OpenDmx = 2 };

// The bytes of one DMX USB Pro "send DMX" message: start code 0 and ACount slots.
std::vector<uint8_t> UsbProFrame(const uint8_t* ASlots, size_t ACount);

class TDMXSerialPort {
  public:
    TDMXSerialPort() = default;
    ~TDMXSerialPort() { Close(); }
    TDMXSerialPort(const TDMXSerialPort&) = delete;
    TDMXSerialPort& operator=(const TDMXSerialPort&) = delete;

    // False, AError filled, when APath is no tty character device or cannot
    // be set up.
    bool Open(const std::string& APath, TDMXBackEnd ABackEnd, std::string& AError);
    void Close();
    bool IsOpen() const { return FFd >= 0; }
    // Copies up to 512 slots; never waits for the port.
    void Send(const uint8_t* ASlots, size_t ACount);
    // Frames written whole, and frames replaced before the writer took them.
    uint64_t Written() const { return FWritten; }
    uint64_t Replaced() const { return FReplaced; }

  private:
    void Run();
    bool WriteAll(const uint8_t* AData, size_t ASize);

    int FFd = -1;
    TDMXBackEnd FBackEnd = TDMXBackEnd::Null;
    std::thread FWriter;
    std::mutex FGuard;
    std::condition_variable FWake;
    bool FPending = false, FStop = false;
    std::array<uint8_t, 512> FFrame{};
    size_t FCount = 0;
    std::atomic<uint64_t> FWritten{0}, FReplaced{0};
};

} // namespace tarvo::devices
