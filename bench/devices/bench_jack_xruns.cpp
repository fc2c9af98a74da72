// Xruns a JACK dummy server reports while the engine runs a workspace of 8
// racks x 8 patches x 16 modules (a sine into 15 "*" / "+" operators) from
// the bundle's audio device library at a period of 64 frames, 48 kHz, against
// the same server with a bare pass-through client in the program's place (the
// reference), in interleaved rounds of TARVO_XRUN_SECONDS each (60 by
// default). Goal: no xrun. The last line gives the median and minimum of the
// per-round ratios (xruns + 1) / (reference xruns + 1).
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/reference/bench_workspace.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uEngineBlockStep.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/operators/pgOperators.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

constexpr int32_t Racks = 8, PatchesPerRack = 8, Operators = 15, Period = 64, Rounds = 3;
constexpr double Rate = 48000;

int Seconds() {
    const char* s = std::getenv("TARVO_XRUN_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// The server, started once, stopped when the program ends.
struct TServer {
    TServer() {
        Name = "tarvo-bench-" + std::to_string(::getpid());
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
        Pid = ::fork();
        if (Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::freopen("/dev/null", "w", stdout);
            ::freopen("/dev/null", "w", stderr);
            ::execlp("jackd", "jackd", "-n", Name.c_str(), "-d", "dummy", "-r", "48000", "-p", "64",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
        for (int i = 0; i < 200 && !Monitor; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            Monitor = jack_client_open("tarvo-bench-xruns", options, nullptr, Name.c_str());
        }
        if (!Monitor) return;
        jack_set_xrun_callback(
            Monitor, [](void* arg) { return ++*static_cast<std::atomic<int>*>(arg), 0; }, &Xruns);
        jack_activate(Monitor);
    }
    ~TServer() {
        if (Monitor) jack_client_close(Monitor);
        if (Pid > 0) {
            ::kill(Pid, SIGTERM);
            ::waitpid(Pid, nullptr, 0);
        }
    }
    // Xruns the server reports over the measured time, after a second to settle.
    int Count() {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Xruns = 0;
        std::this_thread::sleep_for(std::chrono::seconds(Seconds()));
        return Xruns;
    }
    std::string Name;
    pid_t Pid = 0;
    jack_client_t* Monitor = nullptr;
    std::atomic<int> Xruns{0};
};

TServer& Server() {
    static TServer s;
    return s;
}

// The engine: the workspace list run every block, two device channels each way.
class TWorkspaceStep : public TuEngineBlockStep {
  public:
    explicit TWorkspaceStep(TuWorkspaceList& AList) : FList(AList), In(2), Out(2) {
        for (TEVT& e : In)
            e.create(nullptr, Period);
        for (TEVT& e : Out)
            e.create(nullptr, Period);
    }
    int32_t ActiveInputsCount() override { return 2; }
    TEVT& ActiveInputEvent(int32_t i) override { return In[size_t(i)]; }
    int32_t ActiveOutputsCount() override { return 2; }
    TEVT& ActiveOutputEvent(int32_t i) override { return Out[size_t(i)]; }
    void ClearAudioOut() override {}
    void Process() override { FList.Process(); }
    void ProcessAudioOut() override {}

  private:
    TuWorkspaceList& FList;
    std::vector<TEVT> In, Out;
};

TuWorkspaceList& Workspace() {
    static TuWorkspaceList* list = [] {
        InitVector(false);
        TuWorkspaceList* l = bench::NewChainWorkspace(Rate, Period, Racks, PatchesPerRack, Operators);
        for (TuRack* rack : l->mainWorkspace->Racks())
            rack->CalculationMode = trcmParallel;
        return l;
    }();
    return *list;
}

// One round with the program: the setup panel loads the bundle's audio
// device, which opens the server's stream and drives the workspace.
int ProgramRound() {
    static TuIDList registry;
    SetGlobalIDList(&registry);
    if (!MessagesHandler(qtMain)) CreateMessagesHandlers();
    TarvoSettings.ApplicationPath = TARVO_BENCH_BUNDLE;
    TarvoSettings.UserModuleExtension = "usr-linux64";
    TarvoSettings.UserModuleUniversalExtension = "usr-linux64";
    KioskPolicy.ModeNoMidi = 1;
    TWorkspaceStep step(Workspace());
    SetEngineBlockStep(&step);
    TarvoSettings.ReadyToPlay = true;
    int xruns = -1;
    {
        TuSetup_Panel panel;
        panel.FindDevices();
        if (panel.AudioDevice && panel.AudioDevice->ShortFname() == "DeviceAudio") {
            panel.LoadAudioDeviceOnly();
            for (int i = 0; i < 50; ++i) {
                ProcessMessagesQueue(qtMain);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            const uint64_t blocks = TarvoSettings.EngineCount;
            xruns = Server().Count();
            if (TarvoSettings.EngineCount == blocks) xruns = -1; // the stream never ran
        }
        panel.DestroyDevices();
    }
    SetEngineBlockStep(nullptr);
    return xruns;
}

// One round with the reference: a client copying its inputs to its outputs.
int ReferenceRound() {
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* c = jack_client_open("tarvo-bench-bare", options, nullptr, Server().Name.c_str());
    if (!c) return -1;
    static jack_port_t *in[2], *out[2];
    for (int k = 0; k < 2; ++k) {
        in[k] = jack_port_register(c, ("in " + std::to_string(k)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                   JackPortIsInput, 0);
        out[k] = jack_port_register(c, ("out " + std::to_string(k)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                    JackPortIsOutput, 0);
    }
    jack_set_process_callback(
        c,
        [](jack_nframes_t n, void*) {
            for (int k = 0; k < 2; ++k)
                std::memcpy(jack_port_get_buffer(out[k], n), jack_port_get_buffer(in[k], n),
                            n * sizeof(jack_default_audio_sample_t));
            return 0;
        },
        nullptr);
    jack_activate(c);
    jack_connect(c, "system:capture_1", jack_port_name(in[0]));
    jack_connect(c, jack_port_name(out[0]), "system:playback_1");
    const int xruns = Server().Count();
    jack_client_close(c);
    return xruns;
}

void BM_JackXruns(benchmark::State& state) {
    if (!Server().Monitor) {
        state.SkipWithError("jackd (Debian jackd2) could not start a dummy server");
        return;
    }
    std::vector<double> ratios;
    int programTotal = 0, referenceTotal = 0;
    for (auto _ : state)
        for (int r = 0; r < Rounds; ++r) {
            const int program = ProgramRound();
            const int reference = ReferenceRound();
            if (program < 0 || reference < 0) {
                state.SkipWithError("the audio device or the reference client did not run");
                return;
            }
            programTotal += program;
            referenceTotal += reference;
            ratios.push_back((program + 1.0) / (reference + 1.0));
        }
    std::sort(ratios.begin(), ratios.end());
    state.counters["xruns"] = programTotal;
    state.counters["reference_xruns"] = referenceTotal;
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_min"] = ratios.front();
}
BENCHMARK(BM_JackXruns)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
