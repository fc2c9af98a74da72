// The audio device library: the engine's clock and sound through JACK,
// PulseAudio or ALSA, or the null back end's clock without hardware. Its
// stream callback hands every hardware buffer to the engine's audio callback,
// channel by channel.
//
// Parameters: "back end", "device" (its name; "default" is the back end's
// default device; on JACK, the running servers by name, the one the
// environment names first), "sample rate" and "buffer size" (the choices the
// opened device offers: a JACK server runs at its own rate, and a buffer
// chosen on the line becomes the server's period; the null back end runs at
// the engine's block), "num of inputs", "num of outputs"
// (no more than the device has), and the outlet "xruns" (over- and
// underruns since the start). The stream opens when the setup
// panel hands the audio device its first change (parameter 1, the device; see
// StartParam) and reopens on every change; the library then
// tells the setup panel the driver (0xFAB000) and, when they differ, the
// sample rate (0xFAB002) and a buffer size the engine can take as its block
// (0xFAB003: 8 to 512, a power of two), so that blocks run straight from the
// device buffers. Its state is saved as its chunk ("key=value" lines), the
// device by name so that it survives a change of device order.
//
// It always claims the audio slot: where no device opens it starts on its
// null back end, and the AUDIO tab still offers every back end and, on JACK,
// the servers that run (listed again each time the device list opens). The
// window is told what is heard (MsgAudioDeviceState): nothing on the null back
// end; a device that stops (a JACK server that dies) is said lost, tried again
// every WatchPeriodMs on the wall clock's engine, and plays again by itself
// once it answers.
#include <RtAudio.h>
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/base/uUncheckedLibraryCall.h"
#include "platform/devices/uAudioProbe.h"
#include "platform/devices/uDeviceLibrary.h"
#include "platform/devices/uNullAudioClock.h"
#include "platform/devices/uQuietAlsa.h"
#include "platform/devices/uQuietJack.h"
#include "platform/devices/uTimeLimited.h"

using namespace tarvo::devices;

namespace {

enum { pBackEnd = 0, pDevice, pSampleRate, pBufferSize, pInputs, pOutputs, pXruns, pCount };

// The audio thread's note to the library's own callback that the xrun count changed.
constexpr intptr_t MsgXrunsCounted = 0xFAB7A1;
// The library's own look, on the main thread, at whether its device still plays.
constexpr intptr_t MsgWatch = 0xFAB7A2;
constexpr int32_t WatchPeriodMs = 500;
// A device that is not a JACK server counts as lost after its callback has
// been silent this many looks (a JACK server's end is seen by its socket).
constexpr int SilentLooksLost = 6;

const std::string BackEnds = std::string(AudioBackEnds) + ",null";
constexpr int32_t NullBackEnd = 3;
// What a device that tells nothing of its own is offered.
const std::string SampleRates = "44100,48000,88200,96000";
const std::string BufferSizes = "64,128,256,512,1024,2048";
const std::string DefaultDevice = "default";

// The numbers of a comma text of numbers (items that are none are left out).
std::vector<unsigned int> Numbers(const std::string& list) {
    std::vector<unsigned int> v;
    for (const std::string& i : CommaItems(list))
        try {
            v.push_back(static_cast<unsigned int>(std::stoul(i)));
        } catch (...) {
        }
    return v;
}

std::string NumberList(const std::vector<unsigned int>& numbers) {
    std::string s;
    for (unsigned int n : numbers)
        s += (s.empty() ? "" : ",") + std::to_string(n);
    return s;
}

// The list with n in it, kept in order.
std::vector<unsigned int> WithNumber(std::vector<unsigned int> list, unsigned int n) {
    if (std::find(list.begin(), list.end(), n) == list.end()) list.push_back(n);
    std::sort(list.begin(), list.end());
    return list;
}
// Closing a stream waits no longer than this.
constexpr int CloseTimeLimitMs = 1000;
// Each step of an opening (open, start) waits no longer than this. It is
// generous: a server that answers, on a busy machine, may take seconds to
// register the stream's clients and ports, and only one that never answers is
// given up.
constexpr int OpenTimeLimitMs = 15 * ProbeTimeLimitMs;

// What a call left behind may still use (a stream the server may yet notify
// of its shutdown, on a thread of the server library's own) is never freed.
void KeepForGood(std::shared_ptr<void> object) {
    static std::mutex guard;
    static auto* kept = new std::vector<std::shared_ptr<void>>();
    std::lock_guard<std::mutex> g(guard);
    kept->push_back(std::move(object));
}

RtAudio::Api BackEndApi(int32_t index) {
    switch (index) {
    case 1:
        return RtAudio::LINUX_PULSE;
    case 2:
        return RtAudio::LINUX_ALSA;
    case NullBackEnd:
        return RtAudio::RTAUDIO_DUMMY;
    default:
        return RtAudio::UNIX_JACK;
    }
}

// Names of the back end's devices, "default" first; only "default" from a
// back end that does not answer in time (or whose probe never returned). A
// JACK server is the device: the running ones by name (none when none runs).
std::string DeviceNames(int32_t backEnd) {
    if (backEnd == NullBackEnd || BackEndStuck(backEnd)) return DefaultDevice;
    if (BackEndApi(backEnd) == RtAudio::UNIX_JACK) {
        std::string names;
        for (const std::string& n : RunningJackServers())
            if (n.find_first_of(",\"") == std::string::npos) names += (names.empty() ? "" : ",") + n;
        return names;
    }
    auto names = std::make_shared<std::string>(DefaultDevice);
    auto done = std::make_shared<std::atomic<bool>>(false);
    const RtAudio::Api api = BackEndApi(backEnd);
    RunTimeLimited(
        [api, names, done] {
            std::string found = DefaultDevice;
            TQuietAlsa quiet;
            try {
                RtAudio audio(api);
                audio.showWarnings(false);
                for (unsigned int i = 0; i < audio.getDeviceCount(); ++i) {
                    const RtAudio::DeviceInfo info = audio.getDeviceInfo(i);
                    if (!info.probed || info.name.find(',') != std::string::npos) continue;
                    found += "," + info.name;
                }
            } catch (...) {
            }
            *names = found;
            *done = true;
        },
        3 * ProbeTimeLimitMs); // a server that answered: each look-up opens a client of its own
    return *done ? *names : DefaultDevice;
}

// What the audio thread's callback needs, apart from the device object: a
// stream that does not close in time is left behind with its state, which
// then no longer reaches the host.
struct TStreamState {
    TSDKMasterInfo* Host = nullptr;
    TSDKModuleInfo* Info = nullptr;
    std::vector<float*> InPtr, OutPtr;
    std::shared_ptr<TRateLimitedReport> Xruns;
    // Callbacks so far: the watch sees a device that stopped calling.
    std::atomic<uint64_t> Calls{0};
    // Callbacks that have returned, each counted last with release order: a
    // thread that reads the count after the stream has closed sees everything
    // the callbacks did with this state (the back end may have closed the
    // stream, and ended its thread, on a thread of its own).
    std::atomic<uint64_t> Returned{0};
    std::atomic<bool> Detached{false};
};

// Calls its function every period on a thread of its own until stopped.
class TTicker {
  public:
    ~TTicker() { Stop(); }
    bool Running() const { return FThread.joinable(); }
    void Start(std::function<void()> tick, int32_t periodMs) {
        Stop();
        FStop = false;
        FThread = std::thread([this, tick = std::move(tick), periodMs] {
            std::unique_lock<std::mutex> g(FGuard);
            while (!FWake.wait_for(g, std::chrono::milliseconds(periodMs), [this] { return FStop; })) {
                g.unlock();
                tick();
                g.lock();
            }
        });
    }
    void Stop() {
        if (!FThread.joinable()) return;
        {
            std::lock_guard<std::mutex> g(FGuard);
            FStop = true;
        }
        FWake.notify_all();
        FThread.join();
    }

  private:
    std::mutex FGuard;
    std::condition_variable FWake;
    bool FStop = false;
    std::thread FThread;
};

class TAudioDevice {
  public:
    THostLink Link;
    std::vector<TParamDef> Params;
    int Reachable = -1;

    TAudioDevice() {
        // The first back end that opens is the default one. The host is not
        // known yet: the report waits for the module's description.
        Reachable = FirstReachableBackEnd(&FProbeReport);
        const int32_t backEnd = Reachable >= 0 ? Reachable : NullBackEnd;
        Params = {
            {ptListBox, "back end", 0, 3, static_cast<float>(backEnd), BackEnds},
            {ptListBox, "device", 0, 1, 0, DefaultDevice},
            {ptListBox, "sample rate", 0, 3, 1, SampleRates},
            {ptListBox, "buffer size", 0, 5, 2, BufferSizes},
            {ptDataField, "num of inputs", 0, 256, 2},
            {ptDataField, "num of outputs", 0, 256, 2},
            {ptDataField, "xruns", 0, 1e9f, 0},
        };
        Params[pXruns].IsInput = false;
        Params[pXruns].IsOutput = true;
        Params[pXruns].ReadOnly = true;
        FDeviceNames = DeviceNames(backEnd);
        if (FDeviceNames.empty()) FDeviceNames = DefaultDevice;
        // On the null back end from the start, the engine keeps its factory rate.
        if (backEnd == NullBackEnd) {
            FWantedRate = 44100;
            Params[pSampleRate].DefaultValue = 0;
        }
        Params[pDevice].ListBoxStrings = FDeviceNames;
        Params[pDevice].MaxValue = static_cast<float>(CommaItems(FDeviceNames).size() - 1);
    }

    ~TAudioDevice() {
        FWatch.Stop();
        Close();
    }

    void Describe(TSDKModuleInfo& info) const {
        if (!FProbeReport.empty()) Link.Log(std::exchange(FProbeReport, std::string()));
        info.Name = "audio device";
        info.Description = "JACK, PulseAudio and ALSA audio";
        info.ModuleType = mtAudioDevice;
    }

    // Opens and starts the stream. A server that is starting or busy may not
    // answer at once: a few tries before the failure is reported.
    void Open() {
        Close();
        FWanted = true;
        FLost = false;
        FSilentLooks = 0;
        FGoneLooks = 0;
        Watch();
        if (MovesJackServer()) return;
        std::string error;
        bool noAnswer = false;
        for (int attempt = 0; attempt < 3 && !noAnswer; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (TryOpen(error, noAnswer)) break;
        }
        if (!FAudio && !FClock.Running()) {
            // The patches keep running meanwhile, on the wall clock.
            Link.Error("audio device: cannot open the stream, the null back end runs instead/n" + error);
            OpenNull();
        }
        Link.Notify(MsgAudioDeviceState, FAudio ? AudioDevicePlays : AudioDeviceNone);
        Link.Notify(MsgAudioDriverChanged, 0);
    }

    // Looks every WatchPeriodMs whether the device still plays; a lost one is
    // tried again at each look (main thread). The pace comes from a thread of
    // its own: a look asked for is never the only one (the host drops the
    // main queue's messages when a workspace opens or closes).
    void Watch() {
        if (FWatch.Running() || !Link.Host || !Link.Host->NotifyTarvo || !Link.Info) return;
        TSDKMasterInfo* host = Link.Host;
        TSDKModuleInfo* info = Link.Info;
        FWatch.Start([host, info] { host->NotifyTarvo(info, NotifyOwnModule, MsgWatch, 0, 0, 0); }, WatchPeriodMs);
    }

    void Look() {
        if (!FWanted) return;
        if (FLost)
            TryAgain();
        else if (FAudio && FState && Stopped())
            Lost();
    }

    // Whether the stream has stopped for good: closed by the back end (a JACK
    // server that shut the client out), its server's socket gone twice in a
    // row (the back end's own close has had its time), or, elsewhere, its
    // callback silent for SilentLooksLost looks.
    bool Stopped() {
        const uint64_t calls = FState->Calls.load(std::memory_order_relaxed);
        FSilentLooks = calls == FLastCalls ? FSilentLooks + 1 : 0;
        FLastCalls = calls;
        if (!FAudio->isStreamRunning()) return true;
        if (OnJack()) {
            FGoneLooks = JackServerAnswers(ChosenDevice()) ? 0 : FGoneLooks + 1;
            return FGoneLooks >= 2;
        }
        return FSilentLooks >= SilentLooksLost;
    }

    std::string DeviceName() const { return BackEndName() + " " + ChosenDevice(); }

    // The device is gone: said, closed, and the engine goes on at the wall
    // clock's pace until it answers again.
    void Lost() {
        FLost = true;
        Link.Log("audio device: " + DeviceName() + " stopped playing, tried again every " +
                 std::to_string(WatchPeriodMs) + " ms");
        Link.Notify(MsgAudioDeviceState, AudioDeviceLost);
        Close(true);
        StartLostClock();
    }

    void StartLostClock() {
        FClock.Start(Link.Host, std::clamp(Link.IntValue(pInputs), 0, 256),
                     std::clamp(Link.IntValue(pOutputs), 0, 256), FWantedRate);
    }

    // One more try of the lost device; a JACK server only once its socket answers.
    void TryAgain() {
        if (OnJack() && !JackServerAnswers(ChosenDevice())) return;
        FClock.Stop();
        std::string error;
        bool noAnswer = false;
        if (!TryOpen(error, noAnswer)) {
            StartLostClock();
            return;
        }
        FLost = false;
        FSilentLooks = 0;
        FGoneLooks = 0;
        Link.Log("audio device: " + DeviceName() + " plays again");
        Link.Notify(MsgAudioDeviceState, AudioDeviceBack, OnJack() ? 1 : 0);
        Link.Notify(MsgAudioDriverChanged, 0);
    }

    // The device line's list as it is now (the list is about to open).
    void ListDevicesNow() {
        if (OnJack()) ShowDevices(JackChoices(ChosenDevice()), ChosenDevice());
    }

  private:
    // On JACK: the servers running now are listed, the chosen one kept by its
    // name even while it does not run. True when it is not the one the
    // process talks to (the setup panel is told, moves the MIDI ports there
    // and starts this device again), and when it does not run: it is waited
    // for, and plays once it answers.
    bool MovesJackServer() {
        if (!OnJack()) return false;
        const std::string server = ChosenDevice();
        ShowDevices(JackChoices(server), server);
        if (server != DefaultJackServer()) {
            UseJackServer(server);
            Link.Log("audio device: moving to the JACK server " + server);
            Link.Notify(MsgJackServerChanged, 0);
            return true;
        }
        if (JackServerAnswers(server)) return false;
        Link.Log("audio device: the JACK server " + server + " does not run, tried again every " +
                 std::to_string(WatchPeriodMs) + " ms");
        FLost = true;
        Link.Notify(MsgAudioDeviceState, AudioDeviceLost);
        StartLostClock();
        Link.Notify(MsgAudioDriverChanged, 0);
        return true;
    }

    // What an opening works on. The server is asked on a thread of its own
    // (RunTimeLimited), which owns the job with the caller: a server that does
    // not answer leaves the job behind, and once it returns the stream it may
    // have opened is detached and closed there.
    struct TOpenJob {
        RtAudio::Api Api = RtAudio::UNIX_JACK;
        std::string Device;
        unsigned int Rate = 48000, Frames = 256;
        // A JACK server's period to set before the stream opens (0: the server's own).
        unsigned int ServerFrames = 0;
        int32_t In = 0, Out = 0;
        // The rates the device offers (empty: it does not say).
        std::vector<unsigned int> Rates;
        std::unique_ptr<RtAudio> Audio;
        std::unique_ptr<TStreamState> State;
        std::string Error;
        bool Opened = false, Started = false;
        std::atomic<bool> LeftBehind{false};
        // Closes what a left-behind job opened (on the job's thread).
        void CloseIfLeftBehind() {
            if (!LeftBehind.load() || !Audio) return;
            try {
                if (Audio->isStreamRunning()) Audio->abortStream();
                if (Audio->isStreamOpen()) Audio->closeStream();
            } catch (const RtAudioError&) {
            }
        }
    };

    // Runs one step of an opening within its limit; false when the server did
    // not answer (the job is then left behind and the error says so).
    bool RunOpenStep(const std::shared_ptr<TOpenJob>& job, void (*step)(TOpenJob&), int limitMs,
                     std::string& error) {
        auto blocked = FOpenBlocked;
        blocked->store(true);
        const bool inTime = RunTimeLimited(
            [job, step, blocked] {
                TQuietAlsa quiet;
                step(*job);
                job->CloseIfLeftBehind();
                blocked->store(false);
            },
            limitMs);
        if (inTime) return true;
        if (job->State) job->State->Detached = true;
        job->LeftBehind = true;
        KeepForGood(job);
        error = "the back end did not answer within " + std::to_string(limitMs) + " ms";
        Link.Warning("audio device: opening the stream did not return within " + std::to_string(limitMs) +
                     " ms, left behind");
        return false;
    }

    // Creates the back end, picks the devices and opens the stream (job thread).
    static void OpenStep(TOpenJob& job) {
        if (job.ServerFrames > 0) SetServerPeriod(job.ServerFrames);
        try {
            auto audio = std::make_unique<RtAudio>(job.Api);
            audio->showWarnings(false);
            if (audio->getDeviceCount() == 0) throw RtAudioError("no device", RtAudioError::NO_DEVICES_FOUND);
            unsigned int inId = audio->getDefaultInputDevice(), outId = audio->getDefaultOutputDevice();
            for (unsigned int i = 0; !job.Device.empty() && i < audio->getDeviceCount(); ++i)
                if (audio->getDeviceInfo(i).name == job.Device) inId = outId = i;
            // No more channels than the device has; the counts shown follow.
            job.In =
                std::min<int32_t>(job.In, static_cast<int32_t>(audio->getDeviceInfo(inId).inputChannels));
            job.Out =
                std::min<int32_t>(job.Out, static_cast<int32_t>(audio->getDeviceInfo(outId).outputChannels));
            // A server that runs at its own rate (JACK) takes no other.
            const RtAudio::DeviceInfo info = audio->getDeviceInfo(job.Out > 0 ? outId : inId);
            if (info.probed) job.Rates = info.sampleRates;
            if (info.probed && !info.sampleRates.empty() &&
                std::find(info.sampleRates.begin(), info.sampleRates.end(), job.Rate) ==
                    info.sampleRates.end())
                job.Rate = info.preferredSampleRate ? info.preferredSampleRate : info.sampleRates.front();
            RtAudio::StreamParameters in, out;
            in.deviceId = inId;
            in.nChannels = static_cast<unsigned int>(job.In);
            out.deviceId = outId;
            out.nChannels = static_cast<unsigned int>(job.Out);
            RtAudio::StreamOptions options;
            options.flags = RTAUDIO_NONINTERLEAVED | RTAUDIO_SCHEDULE_REALTIME;
            options.streamName = "Tarvo";
            job.State->InPtr.assign(static_cast<size_t>(job.In), nullptr);
            job.State->OutPtr.assign(static_cast<size_t>(job.Out), nullptr);
            // The back end and JACK's client library register the stream's
            // client and ports on the server through the client's request
            // socket; once the server shuts the client out, the back end
            // closes that socket on a thread of its own. Those two accesses of
            // the library's own are ordered by the server, a process the race
            // checker cannot see, and carry no frame or name a suppression
            // could hold: the opening and starting calls are ones the checker
            // does not look into. Our code around them is checked, and so is
            // the stream's callback.
            tarvo::UncheckedLibraryCall([&] {
                audio->openStream(job.Out > 0 ? &out : nullptr, job.In > 0 ? &in : nullptr, RTAUDIO_FLOAT32,
                                  job.Rate, &job.Frames, &TAudioDevice::StreamCallback, job.State.get(),
                                  &options);
            });
            job.Rate = audio->getStreamSampleRate();
            job.Audio = std::move(audio);
            job.Opened = true;
        } catch (const RtAudioError& e) {
            job.Error = e.getMessage();
        }
    }

    // A JACK server's period is the one buffer all its clients share; a
    // stream opens at what the server runs at (job thread).
    static void SetServerPeriod(unsigned int frames) {
        jack_client_t* client = OpenQuietJackClient("Tarvo period");
        if (!client) return;
        TQuietJack quiet;
        if (jack_get_buffer_size(client) != frames) jack_set_buffer_size(client, frames);
        jack_client_close(client);
    }

    // Starts the opened stream (job thread).
    static void StartStep(TOpenJob& job) {
        try {
            tarvo::UncheckedLibraryCall([&] { job.Audio->startStream(); });
            job.Started = true;
        } catch (const RtAudioError& e) {
            job.Error = e.getMessage();
        }
    }

    // False with the reason in error; noAnswer when the server did not answer
    // in time (a retry would block the same way).
    bool TryOpen(std::string& error, bool& noAnswer) {
        noAnswer = false;
        if (Link.IntValue(pBackEnd) == NullBackEnd) return OpenNull();
        if (BackEndStuck(Link.IntValue(pBackEnd)) || FOpenBlocked->load()) {
            error = "the back end does not answer";
            noAnswer = true;
            return false;
        }
        auto job = std::make_shared<TOpenJob>();
        job->Api = BackEndApi(Link.IntValue(pBackEnd));
        const bool jack = job->Api == RtAudio::UNIX_JACK;
        if (jack) {
            // The stream opens on the server's own devices.
            job->ServerFrames = FServerFramesOf == ChosenDevice() ? FServerFrames : 0;
        } else {
            const int32_t d = Link.IntValue(pDevice);
            job->Device = d > 0 ? ChosenDevice() : "";
        }
        job->Rate = FWantedRate;
        job->Frames = FWantedFrames;
        job->In = std::clamp(Link.IntValue(pInputs), 0, 256);
        job->Out = std::clamp(Link.IntValue(pOutputs), 0, 256);
        job->State = std::make_unique<TStreamState>();
        job->State->Host = Link.Host;
        job->State->Info = Link.Info;
        job->State->Xruns = FXruns;
        if (!RunOpenStep(job, &OpenStep, OpenTimeLimitMs, error)) {
            noAnswer = true;
            return false;
        }
        if (!job->Opened) {
            error = job->Error;
            return false;
        }
        Link.SetValue(pInputs, static_cast<float>(job->In));
        Link.SetValue(pOutputs, static_cast<float>(job->Out));
        const unsigned int rate = job->Rate, frames = job->Frames;
        // What this device offers, the rate and buffer it runs at chosen.
        std::vector<unsigned int> rates = job->Rates.empty() ? Numbers(SampleRates) : job->Rates;
        if (jack) rates.clear();
        ShowChoices(WithNumber(rates, rate), WithNumber(Numbers(BufferSizes), frames), rate, frames);
        if (Link.Host->GetSamplerate && Link.Host->GetSamplerate() != rate)
            Link.Notify(MsgSampleRateChanged, static_cast<intptr_t>(rate));
        // A buffer the engine can take as its block spares the FIFOs' latency.
        if (frames >= 8 && frames <= 512 && (frames & (frames - 1)) == 0 &&
            static_cast<unsigned int>(Link.Host->BlocSize) != frames)
            Link.Notify(MsgBlocSizeChanged, static_cast<intptr_t>(frames));
        if (!RunOpenStep(job, &StartStep, OpenTimeLimitMs, error)) {
            noAnswer = true;
            return false;
        }
        if (!job->Started) {
            error = job->Error;
            // The stream's state goes with it: a close left behind may still use it.
            if (job->State) job->State->Detached = true;
            std::shared_ptr<TStreamState> state(std::move(job->State));
            std::shared_ptr<RtAudio> audio(std::move(job->Audio));
            RunTimeLimited(
                [audio, state] {
                    try {
                        if (audio->isStreamOpen()) audio->closeStream();
                    } catch (const RtAudioError&) {
                    }
                },
                CloseTimeLimitMs);
            return false;
        }
        FAudio = std::move(job->Audio);
        FState = std::move(job->State);
        FStreamServer = jack ? ChosenDevice() : std::string();
        Link.Log("audio device: " + BackEndName() + " " +
                 (jack                  ? ChosenDevice()
                  : job->Device.empty() ? DefaultDevice
                                        : job->Device) +
                 ", " + std::to_string(job->In) + " in, " + std::to_string(job->Out) + " out, " +
                 std::to_string(frames) + " frames at " + std::to_string(rate) + " Hz");
        return true;
    }

    // True once the back end's own close of a stream its server shut out has
    // ended, waited for no longer than CloseTimeLimitMs.
    static bool ClosedByTheBackEnd(const RtAudio& audio) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(CloseTimeLimitMs);
        while (audio.isStreamOpen()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

  public:
    // Stops and closes the stream within CloseTimeLimitMs. A server that has
    // dropped the client (after a stall) may never let the close return: the
    // stream is then left behind, detached from the host, and the caller
    // goes on (the quit must not hang on it). AStoppedByItself: the stream
    // stopped without our asking (Lost): on JACK its server shut it out or
    // died, and the back end closes it on a thread of its own, even when the
    // server answers again by now.
    void Close(bool AStoppedByItself = false) {
        FClock.Stop();
        if (FState) FState->Detached = true;
        if (!FAudio) {
            FState.reset();
            return;
        }
        std::shared_ptr<RtAudio> audio(std::move(FAudio));
        // A JACK server that shut the stream out has had the back end close
        // the stream on a thread of its own, or will: a second close beside
        // that one would use the client it frees. Such a stream is only
        // waited for, and kept (that thread may still be on its way out).
        const bool shutOut = !FStreamServer.empty() && (AStoppedByItself || !JackServerAnswers(FStreamServer));
        FStreamServer.clear();
        const bool closed = shutOut ? ClosedByTheBackEnd(*audio)
                                    : RunTimeLimited(
                                          [audio] {
                                              try {
                                                  // Aborting skips the output drain, whose wait RtAudio's
                                                  // JACK back end makes on a mutex it does not hold.
                                                  if (audio->isStreamRunning()) audio->abortStream();
                                                  if (audio->isStreamOpen()) audio->closeStream();
                                              } catch (const RtAudioError&) {
                                              }
                                          },
                                          CloseTimeLimitMs);
        // A shut-out stream is kept even once closed: the back end's closing
        // thread may still be on its way out.
        if (shutOut || !closed) KeepForGood(audio);
        if (closed) {
            // Closed: the callbacks are over; what they did comes before the state goes.
            FState->Returned.load(std::memory_order_acquire);
            FState.reset();
            return;
        }
        // The stream's thread may still call back with its state, and the
        // server's shutdown notice may still reach the stream: all of it stays.
        FState.release();
        Link.Warning("audio device: the stream did not close within " + std::to_string(CloseTimeLimitMs) +
                     " ms, left behind");
    }

    void ShowXruns() {
        FXruns->Shown();
        Link.SetValue(pXruns, static_cast<float>(FXruns->Total()));
    }

    void Reopen() {
        if (FWanted) Open();
    }

    // A new back end lists its own devices; the choice falls back to the default device.
    void BackEndChanged() {
        ShowDevices(DeviceNames(Link.IntValue(pBackEnd)), std::string());
        Reopen();
    }

    std::string Chunk() const {
        return "backend=" + BackEndName() + "\ndevice=" + ChosenDevice() +
               "\nrate=" + std::to_string(FWantedRate) + "\nbuffer=" + std::to_string(FWantedFrames) +
               (FServerFrames > 0 && FServerFramesOf == ChosenDevice()
                    ? "\nserverbuffer=" + std::to_string(FServerFrames)
                    : std::string()) +
               "\nin=" + std::to_string(Link.IntValue(pInputs)) +
               "\nout=" + std::to_string(Link.IntValue(pOutputs)) + "\n";
    }

    void SetChunk(const std::string& chunk) {
        auto pick = [&](const std::string& list, const char* key, size_t param) {
            const std::vector<std::string> items = CommaItems(list);
            const std::string v = ChunkValue(chunk, key);
            for (size_t i = 0; i < items.size(); ++i)
                if (!v.empty() && items[i] == v) Link.SetValue(param, static_cast<float>(i));
        };
        auto number = [&](const char* key, size_t param) {
            try {
                const std::string v = ChunkValue(chunk, key);
                if (!v.empty()) Link.SetValue(param, static_cast<float>(std::clamp(std::stoi(v), 0, 256)));
            } catch (...) {
            }
        };
        pick(BackEnds, "backend", pBackEnd);
        // A device that is not there now (a JACK server not started yet) is
        // still the one asked for: the opening says what it used instead.
        const std::string device = ChunkValue(chunk, "device");
        ShowDevices(OnJack() ? JackChoices(device) : DeviceNames(Link.IntValue(pBackEnd)), device);
        auto wanted = [&](const char* key, unsigned int& into) {
            const std::vector<unsigned int> v = Numbers(ChunkValue(chunk, key));
            if (!v.empty() && v.front() > 0) into = v.front();
        };
        wanted("rate", FWantedRate);
        wanted("buffer", FWantedFrames);
        FServerFrames = 0;
        wanted("serverbuffer", FServerFrames);
        FServerFramesOf = device;
        number("in", pInputs);
        number("out", pOutputs);
        Reopen();
    }

    // A choice made on the rate or buffer line: the number it shows.
    void RateChosen() { Chosen(FRates, pSampleRate, FWantedRate); }
    void BufferChosen() {
        Chosen(FBuffers, pBufferSize, FWantedFrames);
        if (OnJack()) {
            FServerFrames = FWantedFrames;
            FServerFramesOf = ChosenDevice();
        }
    }

    void SetBlocSize(int32_t size) { FClock.SetBlocSize(size); }
    void SetFineTiming(bool fine) { FClock.SetFineTiming(fine); }

  private:
    bool OnJack() const { return BackEndApi(Link.IntValue(pBackEnd)) == RtAudio::UNIX_JACK; }

    // The JACK servers that run, with the one named (chosen, or asked for)
    // among them even while it does not.
    static std::string JackChoices(const std::string& named) {
        std::string names = DeviceNames(0);
        const std::vector<std::string> items = CommaItems(names);
        if (!named.empty() && named.find_first_of(",\"") == std::string::npos &&
            std::find(items.begin(), items.end(), named) == items.end())
            names += (names.empty() ? "" : ",") + named;
        return names;
    }

    // The device line's choice by name ("default" when out of the list).
    std::string ChosenDevice() const {
        const std::vector<std::string> names = CommaItems(FDeviceNames);
        const int32_t d = Link.IntValue(pDevice);
        return d >= 0 && static_cast<size_t>(d) < names.size() ? names[static_cast<size_t>(d)]
                                                               : DefaultDevice;
    }

    // The device line offers these, the one named chosen (the first when it is not among them).
    void ShowDevices(const std::string& names, const std::string& chosen) {
        FDeviceNames = names.empty() ? DefaultDevice : names;
        if (Link.Host->SetListBoxCommatext)
            Link.Host->SetListBoxCommatext(Link.Info, pDevice, FDeviceNames.c_str());
        const std::vector<std::string> items = CommaItems(FDeviceNames);
        const auto at = std::find(items.begin(), items.end(), chosen);
        Link.SetValue(pDevice, static_cast<float>(at == items.end() ? 0 : at - items.begin()));
    }

    std::string BackEndName() const {
        return CommaItems(BackEnds)[static_cast<size_t>(std::clamp(Link.IntValue(pBackEnd), 0, NullBackEnd))];
    }

    void Chosen(const std::string& list, size_t param, unsigned int& into) const {
        const std::vector<unsigned int> v = Numbers(list);
        const int32_t i = Link.IntValue(param);
        if (i >= 0 && static_cast<size_t>(i) < v.size()) into = v[static_cast<size_t>(i)];
    }

    // The rate and buffer lines offer these, showing the ones in use.
    void ShowChoices(const std::vector<unsigned int>& rates, const std::vector<unsigned int>& buffers,
                     unsigned int rate, unsigned int frames) {
        auto show = [&](std::string& list, const std::vector<unsigned int>& items, size_t param,
                        unsigned int current) {
            list = NumberList(items);
            if (Link.Host->SetListBoxCommatext)
                Link.Host->SetListBoxCommatext(Link.Info, static_cast<int32_t>(param), list.c_str());
            const auto at = std::find(items.begin(), items.end(), current);
            Link.SetValue(param, static_cast<float>(at == items.end() ? 0 : at - items.begin()));
        };
        show(FRates, rates, pSampleRate, rate);
        show(FBuffers, buffers, pBufferSize, frames);
    }

    // The null back end: the wall clock drives the engine at its own block.
    bool OpenNull() {
        const int32_t in = std::clamp(Link.IntValue(pInputs), 0, 256);
        const int32_t out = std::clamp(Link.IntValue(pOutputs), 0, 256);
        const unsigned int rate = FWantedRate;
        const unsigned int frames = static_cast<unsigned int>(std::max(Link.Host->BlocSize, 1));
        ShowChoices(WithNumber(Numbers(SampleRates), rate), {frames}, rate, frames);
        if (Link.Host->GetSamplerate && Link.Host->GetSamplerate() != rate)
            Link.Notify(MsgSampleRateChanged, static_cast<intptr_t>(rate));
        FClock.Start(Link.Host, in, out, rate);
        Link.Log("audio device: null, " + std::to_string(in) + " in, " + std::to_string(out) + " out at " +
                 std::to_string(rate) + " Hz");
        return true;
    }

    // The audio thread: the host's callback once per hardware buffer, with the
    // channel planes of the non-interleaved buffers. An over- or underrun is
    // counted and reported at most once a second. A detached stream (being
    // closed, or left behind) plays silence and no longer reaches the host.
    static int StreamCallback(void* output, void* input, unsigned int frames, double,
                              RtAudioStreamStatus status, void* user) {
        TStreamState* self = static_cast<TStreamState*>(user);
        struct TReturned {
            TStreamState* State;
            ~TReturned() { State->Returned.fetch_add(1, std::memory_order_release); }
        } returned{self};
        float* in = static_cast<float*>(input);
        float* out = static_cast<float*>(output);
        if (self->Detached) {
            if (out) std::memset(out, 0, sizeof(float) * frames * self->OutPtr.size());
            return 0;
        }
        TSDKMasterInfo* host = self->Host;
        self->Calls.fetch_add(1, std::memory_order_relaxed);
        if (status) {
            uint64_t total = 0;
            // Counted on the device's "xruns" line and logged at most once a second:
            // on a loaded machine they come by the dozen, no reason to open the trace.
            const bool report = self->Xruns->Count(total);
            if (report && host->TraceLogAnsi)
                host->TraceLogAnsi(("audio device: xrun (" + std::to_string(total) + " so far)").c_str(), 0);
            // The count shown is written on the main thread, told once per
            // showing (and with each report, should a notice have been lost).
            if (host->NotifyTarvo && (self->Xruns->TakeShowTurn() || report))
                host->NotifyTarvo(self->Info, NotifyOwnModule, MsgXrunsCounted, 0, 0, 0);
        }
        for (size_t i = 0; i < self->InPtr.size(); ++i)
            self->InPtr[i] = in ? in + i * frames : nullptr;
        for (size_t j = 0; j < self->OutPtr.size(); ++j)
            self->OutPtr[j] = out + j * frames;
        host->AudioDeviceIOCallback(self->InPtr.empty() || !in ? nullptr : self->InPtr.data(),
                                    in ? static_cast<int32_t>(self->InPtr.size()) : 0,
                                    self->OutPtr.empty() ? nullptr : self->OutPtr.data(),
                                    static_cast<int32_t>(self->OutPtr.size()), static_cast<int32_t>(frames));
        return 0;
    }

    std::unique_ptr<RtAudio> FAudio;
    std::unique_ptr<TStreamState> FState;
    std::string FDeviceNames;
    std::shared_ptr<TRateLimitedReport> FXruns = std::make_shared<TRateLimitedReport>();
    mutable std::string FProbeReport;
    bool FWanted = false;
    // The watch's pace, whether the device is lost and tried again, and what
    // the last looks saw.
    TTicker FWatch;
    bool FLost = false;
    uint64_t FLastCalls = 0;
    int FSilentLooks = 0, FGoneLooks = 0;
    // The rate and buffer asked for, and the lists the two lines offer.
    unsigned int FWantedRate = 48000, FWantedFrames = 256;
    // The period chosen for a JACK server, and its name (0: none chosen, a
    // server keeps its own).
    unsigned int FServerFrames = 0;
    std::string FServerFramesOf;
    std::string FRates = SampleRates, FBuffers = BufferSizes;
    // The JACK server the open stream plays on (empty: not on JACK).
    std::string FStreamServer;
    TNullAudioClock FClock;
    // Set while an opening step runs, a left-behind one included until it
    // returns: no other opening is tried meanwhile (it would block as well).
    std::shared_ptr<std::atomic<bool>> FOpenBlocked = std::make_shared<std::atomic<bool>>(false);
};

TAudioDevice* Self(void* m) {
    return static_cast<TAudioDevice*>(m);
}

} // namespace

TARVO_DEVICE_LIBRARY_ENTRIES(TAudioDevice)

TSDK_EXPORT void CallBack(void* Module, TMessage* mess) {
    TAudioDevice* d = Self(Module);
    if (mess->Msg == MsgXrunsCounted) d->ShowXruns();
    if (mess->Msg == MsgWatch) d->Look();
    if (mess->Msg == MsgListOpening && mess->WParam == pDevice) d->ListDevicesNow();
    if (mess->Msg == MsgFineTiming) d->SetFineTiming(mess->LParam != 0);
    if (mess->Msg != TSDK_MSG_VALUE_CHANGE) return;
    if (mess->WParam == pSampleRate) d->RateChosen();
    if (mess->WParam == pBufferSize) d->BufferChosen();
    if (mess->WParam == StartParam)
        d->Open();
    else if (mess->WParam == pBackEnd)
        d->BackEndChanged();
    else if (mess->WParam > pBackEnd && mess->WParam < pXruns)
        d->Reopen();
}

TSDK_EXPORT void OnBlocSizeChange(void* Module, int32_t BlocSize) {
    Self(Module)->SetBlocSize(BlocSize);
}
