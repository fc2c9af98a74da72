#pragma once
// TMIDIClockSender: the MIDI timing clock (0xF8, 24 a quarter note) of one
// MIDI output device, on a thread of its own ("MidiTimeClockThread").
//
// Ticks follow engine time, not wall time: the thread reads the engine's
// time and tempo through its sources, sends every tick that is due and
// sleeps until the next one (Wake cuts the sleep short). No tempo (0 or
// less) sends nothing. After a pause longer than a beat it starts again
// from the time it finds instead of sending the missed ticks in a burst.
// The destructor stops and joins the thread; Send is never called after it.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tarvo {

class TMIDIClockSender {
  public:
    struct TSource {
        std::function<double()> NowMs; // engine time in milliseconds (any thread)
        std::function<double()> Tempo; // quarter notes a minute (any thread)
        std::function<void()> Send;    // one timing clock to the device (this thread)
    };
    explicit TMIDIClockSender(TSource ASource);
    ~TMIDIClockSender();
    TMIDIClockSender(const TMIDIClockSender&) = delete;
    TMIDIClockSender& operator=(const TMIDIClockSender&) = delete;
    // Engine time or tempo moved: the thread looks again now (any thread).
    void Wake();
    uint64_t Sent() const { return FSent.load(std::memory_order_acquire); }

  private:
    void Run();
    TSource FSource;
    std::mutex FMutex;
    std::condition_variable FCond;
    bool FStop = false, FWoken = false;
    std::atomic<uint64_t> FSent{0};
    std::thread FThread;
};

} // namespace tarvo
