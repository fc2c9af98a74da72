// The null audio device: a thread that calls the engine's audio callback once
// per device buffer at the pace of the wall clock, with silent input channels
// and output channels nobody hears, or with no channels at all (the engine
// then counts blocks from the wall time). It claims the audio slot only where
// the full audio library is not shipped beside it and no sound card or audio
// server can be opened, so the program always ticks; beside it, the full
// library's own null back end does this and its AUDIO tab offers the rest.
//
// Parameters: "num of inputs", "num of outputs" (0 and 0: no channels),
// "sample rate". The buffer is the engine's block. The clock starts when the
// setup panel hands the audio device its first change (parameter 1, see
// StartParam) and restarts on every change. While the setup panel says every
// block must run at its own time (MsgFineTiming: MIDI goes in or out, light or
// video makes frames), the clock wakes every few blocks; otherwise it wakes
// four times less often and runs the blocks of that span together.
#include <dlfcn.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uDeviceLibrary.h"
#include "platform/devices/uNullAudioClock.h"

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
        info.ModuleType = FStandAside ? mtHiddenDevice : mtAudioDevice;
    }

    ~TTimerDevice() { Stop(); }

    void Start() {
        Stop();
        const std::vector<std::string> rates = CommaItems(SampleRates);
        const int32_t r = Link.IntValue(pSampleRate);
        const double rate = std::stod(rates[r >= 0 && static_cast<size_t>(r) < rates.size() ? r : 0]);
        const int32_t nIn = std::clamp(Link.IntValue(pInputs), 0, 256);
        const int32_t nOut = std::clamp(Link.IntValue(pOutputs), 0, 256);
        if (Link.Host->GetSamplerate && Link.Host->GetSamplerate() != rate)
            Link.Notify(MsgSampleRateChanged, static_cast<intptr_t>(rate));
        Link.Log("null audio device: " + std::to_string(nIn) + " in, " + std::to_string(nOut) + " out at " +
                 std::to_string(static_cast<int>(rate)) + " Hz");
        FClock.Start(Link.Host, nIn, nOut, rate);
        FRunning = true;
        // The engine takes its channel counts from the device on this notice.
        Link.Notify(MsgAudioDriverChanged, 0);
    }

    void Stop() { FClock.Stop(); }

    void Restart() {
        if (FRunning) Start();
    }

    void SetBlocSize(int32_t size) { FClock.SetBlocSize(size); }
    void SetFineTiming(bool fine) { FClock.SetFineTiming(fine); }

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
    // The null device only needs to know whether to stand aside: a back end
    // slower than this to answer counts as none here (were it there after all,
    // the audio library loaded first keeps the slot).
    const bool FStandAside = FullLibraryBeside() || FirstReachableBackEnd(nullptr, ProbeTimeLimitMs / 4) >= 0;

    // The full audio library lies in this library's folder, under the same extension.
    static bool FullLibraryBeside() {
        Dl_info info{};
        if (!::dladdr(reinterpret_cast<void*>(&FullLibraryBeside), &info) || !info.dli_fname) return false;
        const std::filesystem::path self(info.dli_fname);
        std::error_code ec;
        return std::filesystem::is_regular_file(
            self.parent_path() / ("DeviceAudio" + self.extension().string()), ec);
    }
    TNullAudioClock FClock;
    bool FRunning = false;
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
