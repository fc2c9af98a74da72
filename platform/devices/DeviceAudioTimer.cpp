// The null audio device: a thread that calls the engine's audio callback once
// per device buffer at the pace of the wall clock, with silent input channels
// and output channels nobody hears, or with no channels at all (the engine
// then counts blocks from the wall time). It claims the audio slot only where
// no sound card or audio server can be opened, so the program always ticks.
//
// Parameters: "num of inputs", "num of outputs" (0 and 0: no channels),
// "sample rate". The buffer is the engine's block. The clock starts when the
// setup panel hands the audio device its first change (parameter 1, see
// StartParam) and restarts on every change. While the setup panel says every
// block must run at its own time (MsgFineTiming: MIDI goes in or out, light or
// video makes frames), the clock wakes every few blocks; otherwise it wakes
// four times less often and runs the blocks of that span together.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uDeviceLibrary.h"

using namespace tarvo::devices;

namespace {

enum { pInputs = 0, pOutputs = 1, pSampleRate = 2 };

const std::string SampleRates = "44100,48000,88200,96000";

class TTimerDevice {
  public:
    THostLink Link;
    const std::vector<TParamDef> Params = {
        {ptDataField, "num of inputs", 0, 256, 0},
        {ptDataField, "num of outputs", 0, 256, 2},
        {ptListBox, "sample rate", 0, 3, 0, SampleRates},
    };

    // Stands aside where a real device can be opened (asked once, when created).
    void Describe(TSDKModuleInfo& info) const {
        info.Name = "null audio device";
        info.Description = "audio clock without hardware";
        info.ModuleType = FReachable >= 0 ? mtHiddenDevice : mtAudioDevice;
    }

    ~TTimerDevice() { Stop(); }

    void Start() {
        Stop();
        const std::vector<std::string> rates = CommaItems(SampleRates);
        const int32_t r = Link.IntValue(pSampleRate);
        const double rate = std::stod(rates[r >= 0 && static_cast<size_t>(r) < rates.size() ? r : 0]);
        const int32_t nIn = std::clamp(Link.IntValue(pInputs), 0, 256);
        const int32_t nOut = std::clamp(Link.IntValue(pOutputs), 0, 256);
        if (FBlocSize.load() < 1) FBlocSize = Link.Host->BlocSize;
        if (Link.Host->GetSamplerate && Link.Host->GetSamplerate() != rate)
            Link.Notify(MsgSampleRateChanged, static_cast<intptr_t>(rate));
        Link.Log("null audio device: " + std::to_string(nIn) + " in, " + std::to_string(nOut) + " out at " +
                 std::to_string(static_cast<int>(rate)) + " Hz");
        FStop.store(0, std::memory_order_relaxed);
        FThread = std::thread([this, nIn, nOut, rate] { Run(nIn, nOut, rate); });
        FRunning = true;
        // The engine takes its channel counts from the device on this notice.
        Link.Notify(MsgAudioDriverChanged, 0);
    }

    void Stop() {
        if (!FThread.joinable()) return;
        FStop.store(1, std::memory_order_release);
        syscall(SYS_futex, FutexWord(), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
        FThread.join();
    }

    void Restart() {
        if (FRunning) Start();
    }

    // The engine may hold its audio lock while it says so: the clock thread
    // takes the new size at its next buffer instead of being stopped here.
    void SetBlocSize(int32_t size) { FBlocSize = size; }

    // Taken at the clock's next wake.
    void SetFineTiming(bool fine) { FFineTiming.store(fine, std::memory_order_relaxed); }

    std::string Chunk() const {
        return "in=" + std::to_string(Link.IntValue(pInputs)) +
               "\nout=" + std::to_string(Link.IntValue(pOutputs)) +
               "\nrate=" + CommaItems(SampleRates)[std::clamp(Link.IntValue(pSampleRate), 0, 3)] + "\n";
    }

    void SetChunk(const std::string& chunk) {
        auto number = [&](const char* key, size_t param, int32_t lo, int32_t hi) {
            const std::string v = ChunkValue(chunk, key);
            if (v.empty()) return;
            try {
                Link.SetValue(param, static_cast<float>(std::clamp(std::stoi(v), lo, hi)));
            } catch (...) {
            }
        };
        number("in", pInputs, 0, 256);
        number("out", pOutputs, 0, 256);
        const std::vector<std::string> rates = CommaItems(SampleRates);
        const std::string rate = ChunkValue(chunk, "rate");
        for (size_t i = 0; i < rates.size(); ++i)
            if (rates[i] == rate) Link.SetValue(pSampleRate, static_cast<float>(i));
        Restart();
    }

  private:
    // Calls the engine once per engine block on an absolute schedule, so the
    // pace does not drift; after a stall of more than ten wakes it starts
    // afresh instead of racing to catch up. It wakes once per FineWakeFrames
    // (as a sound card's buffer of that size would), or once per
    // CoarseWakeFrames while nothing needs finer timing, and then runs the
    // blocks that span holds, all of whose times have passed: nothing is
    // heard, and a wake per block would only cost the machine. The blocks
    // per second stay the same either way.
    static constexpr int32_t FineWakeFrames = 256;
    static constexpr int32_t CoarseWakeFrames = 1024;
    void Run(int32_t nIn, int32_t nOut, double rate) {
        using clock = std::chrono::steady_clock;
        std::vector<float> in, out;
        std::vector<float*> inPtr(static_cast<size_t>(nIn)), outPtr(static_cast<size_t>(nOut));
        int32_t frames = 0, blocksPerWake = 1;
        bool fine = true;
        clock::duration period{};
        auto next = clock::now();
        while (!FStop.load(std::memory_order_acquire)) {
            const int32_t size = std::clamp(FBlocSize.load(), 8, 4096);
            const bool wantFine = FFineTiming.load(std::memory_order_relaxed);
            const bool resized = size != frames;
            if (resized) {
                frames = size;
                in.assign(static_cast<size_t>(nIn) * frames, 0.0f);
                out.assign(static_cast<size_t>(nOut) * frames, 0.0f);
                for (int32_t i = 0; i < nIn; ++i)
                    inPtr[static_cast<size_t>(i)] = in.data() + static_cast<size_t>(i) * frames;
                for (int32_t j = 0; j < nOut; ++j)
                    outPtr[static_cast<size_t>(j)] = out.data() + static_cast<size_t>(j) * frames;
            }
            if (resized || wantFine != fine) {
                fine = wantFine;
                blocksPerWake = std::max(1, (fine ? FineWakeFrames : CoarseWakeFrames) / frames);
                period = std::chrono::duration_cast<clock::duration>(
                    std::chrono::duration<double>(blocksPerWake * frames / rate));
            }
            next += period;
            if (SleepUntil(next)) break;
            if (const auto now = clock::now(); now - next > 10 * period) next = now;
            for (int32_t b = 0; b < blocksPerWake; ++b) {
                std::fill(in.begin(), in.end(), 0.0f);
                Link.Host->AudioDeviceIOCallback(nIn ? inPtr.data() : nullptr, nIn,
                                                 nOut ? outPtr.data() : nullptr, nOut, frames);
            }
        }
    }

    // The stop word is the futex the clock sleeps on: one system call a wake,
    // where a condition variable's re-locked mutex costs a second one to
    // release, and Stop still wakes it at once.
    uint32_t* FutexWord() { return reinterpret_cast<uint32_t*>(&FStop); }

    // Sleeps until the steady clock reaches t; true when stopped meanwhile.
    bool SleepUntil(std::chrono::steady_clock::time_point t) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        const timespec at{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        while (!FStop.load(std::memory_order_acquire)) {
            // The steady clock is CLOCK_MONOTONIC, the bitset wait's clock.
            const long r = syscall(SYS_futex, FutexWord(), FUTEX_WAIT_BITSET_PRIVATE, 0, &at, nullptr,
                                   FUTEX_BITSET_MATCH_ANY);
            if (r != 0 && errno == ETIMEDOUT) return false;
        }
        return true;
    }

    // The null device only needs to know whether to stand aside: a back end
    // slower than this to answer counts as none here (were it there after all,
    // the audio library loaded first keeps the slot).
    const int FReachable = FirstReachableBackEnd(nullptr, ProbeTimeLimitMs / 4);
    std::thread FThread;
    std::atomic<uint32_t> FStop{0};
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) &&
                  std::atomic<uint32_t>::is_always_lock_free);
    bool FRunning = false;
    std::atomic<int32_t> FBlocSize{0};
    // Fine until the setup panel says otherwise.
    std::atomic<bool> FFineTiming{true};
};

TTimerDevice* Self(void* m) {
    return static_cast<TTimerDevice*>(m);
}

} // namespace

TARVO_DEVICE_LIBRARY_ENTRIES(TTimerDevice)

TSDK_EXPORT void CallBack(void* Module, TMessage* mess) {
    TTimerDevice* d = Self(Module);
    if (mess->Msg == MsgFineTiming) d->SetFineTiming(mess->LParam != 0);
    if (mess->Msg != TSDK_MSG_VALUE_CHANGE) return;
    if (mess->WParam == StartParam)
        d->Start();
    else if (mess->WParam >= 0 && static_cast<size_t>(mess->WParam) < d->Params.size())
        d->Restart();
}

TSDK_EXPORT void OnBlocSizeChange(void* Module, int32_t BlocSize) {
    Self(Module)->SetBlocSize(BlocSize);
}
