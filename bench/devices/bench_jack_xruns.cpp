// Xruns a JACK dummy server reports while the engine runs a workspace of 8
// racks x 8 patches x 16 modules (a sine into 15 "*" / "+" operators) from
// the bundle's audio device library, against the same server with a bare
// pass-through client in the program's place (the reference), in interleaved
// rounds (TARVO_XRUN_ROUNDS, 3 by default) of
// TARVO_XRUN_SECONDS each (60 by default). Goal: no more xruns than
// the reference. Three settings:
// - BM_JackXruns: the engine in this process, no window, 64 frames;
// - BM_JackXrunsWorkspaceLoad: the same, while the main thread opens a
//   workspace file of the same size into the additional workspace again and
//   again (a load while another plays);
// - BM_JackXrunsWindow/64 and /32: the program whole (a private copy of the
//   bundle) on a private Xvfb, the workspace file given on its command line,
//   its main window repainting its meters and patches, while a sequence of
//   edits a person makes runs through XTest all the time (the browser opened
//   and closed, patch editors opened, modules added through the patch search,
//   modules and the master volume dragged), at a period of 64 or 32 frames.
// Each gives the xruns of both sides over all rounds, and the median and
// minimum of the per-round ratios (xruns + 1) / (reference xruns + 1).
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
#include <filesystem>
#include <fstream>
#include <functional>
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
#include "modules/audio/pgAudioOperators.h"
#include "modules/operators/pgOperators.h"
#include "primitives/uBlockRoutines.h"
#include "tests/support/child_process.h"
#include "tests/support/private_bundle.h"
#include "tests/support/private_xvfb.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace tarvo;
namespace fs = std::filesystem;

namespace {

constexpr int32_t Racks = 8, PatchesPerRack = 8, Operators = 15, Period = 64;
constexpr double Rate = 48000;

int Seconds() {
    const char* s = std::getenv("TARVO_XRUN_SECONDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// Rounds of each side, TARVO_XRUN_ROUNDS (3 by default).
int Rounds() {
    const char* s = std::getenv("TARVO_XRUN_ROUNDS");
    return s && std::atoi(s) > 0 ? std::atoi(s) : 3;
}

const std::string& Folder() {
    static const std::string f = [] {
        std::string t = (fs::temp_directory_path() / "tarvo-bench-xruns-XXXXXX").string();
        return std::string(::mkdtemp(t.data()));
    }();
    return f;
}

// The server at one period, started once, stopped when another period is
// asked for or the program ends.
struct TServer {
    explicit TServer(int APeriod) : Period(APeriod) {
        static int count = 0;
        Name = "tarvo-bench-" + std::to_string(::getpid()) + "-" + std::to_string(++count);
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        ::setenv("JACK_DEFAULT_SERVER", Name.c_str(), 1);
        Pid = ::fork();
        if (Pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::freopen("/dev/null", "w", stdout);
            ::freopen("/dev/null", "w", stderr);
            ::execlp("jackd", "jackd", "-n", Name.c_str(), "-d", "dummy", "-r", "48000", "-p",
                     std::to_string(APeriod).c_str(), static_cast<char*>(nullptr));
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
    // Xruns the server reports over the measured time, after a second to
    // settle; Meanwhile runs on the calling thread over and over until the
    // time is up (each run short against it).
    int Count(const std::function<void()>& Meanwhile = {}) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Xruns = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds());
        while (std::chrono::steady_clock::now() < end)
            if (Meanwhile)
                Meanwhile();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Xruns;
    }
    // True once a client whose ports start with AClient has an output port.
    bool HasClient(const std::string& AClient) {
        const char** ports = jack_get_ports(Monitor, (AClient + ".*").c_str(), JACK_DEFAULT_AUDIO_TYPE, 0);
        const bool found = ports && ports[0];
        if (ports) jack_free(ports);
        return found;
    }
    int Period;
    std::string Name;
    pid_t Pid = 0;
    jack_client_t* Monitor = nullptr;
    std::atomic<int> Xruns{0};
};

TServer& Server(int APeriod = Period) {
    static std::unique_ptr<TServer> s;
    if (!s || s->Period != APeriod) {
        s.reset();
        s = std::make_unique<TServer>(APeriod);
    }
    return *s;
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

// One round with the program in this process: the setup panel loads the
// bundle's audio device, which opens the server's stream and drives the
// workspace; Meanwhile runs on this thread while the xruns are counted.
int ProgramRound(const std::function<void()>& Meanwhile = {}) {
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
            xruns = Server().Count(Meanwhile);
            if (TarvoSettings.EngineCount == blocks) xruns = -1; // the stream never ran
        }
        panel.DestroyDevices();
    }
    SetEngineBlockStep(nullptr);
    return xruns;
}

// One round with the reference: a client copying its inputs to its outputs.
int ReferenceRound(int APeriod = Period) {
    const auto options = static_cast<jack_options_t>(JackNoStartServer | JackServerName);
    jack_client_t* c = jack_client_open("tarvo-bench-bare", options, nullptr, Server(APeriod).Name.c_str());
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
    const int xruns = Server(APeriod).Count();
    jack_client_close(c);
    return xruns;
}

// Rounds of the program (a round's xruns, -1 when it did not run) beside the
// reference, into the benchmark's counters.
void RunRounds(benchmark::State& state, const std::function<int()>& AProgram,
               const std::function<int()>& AReference) {
    std::vector<double> ratios;
    int programTotal = 0, referenceTotal = 0;
    for (auto _ : state)
        for (int r = 0; r < Rounds(); ++r) {
            const int program = AProgram();
            const int reference = AReference();
            if (program < 0 || reference < 0) {
                state.SkipWithError("the program or the reference client did not run");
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
    state.counters["seconds"] = double(Rounds() * Seconds());
}

void BM_JackXruns(benchmark::State& state) {
    if (!Server().Monitor) {
        state.SkipWithError("jackd (Debian jackd2) could not start a dummy server");
        return;
    }
    RunRounds(state, [] { return ProgramRound(); }, [] { return ReferenceRound(); });
}
BENCHMARK(BM_JackXruns)->Iterations(1)->Unit(benchmark::kSecond);

// A file of the played workspace, opened into the additional workspace again
// and again while the main one plays.
void BM_JackXrunsWorkspaceLoad(benchmark::State& state) {
    if (!Server().Monitor) {
        state.SkipWithError("jackd (Debian jackd2) could not start a dummy server");
        return;
    }
    TuWorkspaceList& list = Workspace();
    const std::string file = Folder() + "/played.wkp";
    if (!list.additionalWorkspace || !list.mainWorkspace->SaveName(file, false, false)) {
        state.SkipWithError("the workspace could not be saved");
        return;
    }
    int loads = 0;
    RunRounds(
        state,
        [&] {
            return ProgramRound([&] {
                list.additionalWorkspace->OpenName(file, false, false, true, -1);
                ++loads;
            });
        },
        [] { return ReferenceRound(); });
    list.additionalWorkspace->ClearAll(true, false);
    state.counters["loads"] = loads;
}
BENCHMARK(BM_JackXrunsWorkspaceLoad)->Iterations(1)->Unit(benchmark::kSecond);

// ---- the program whole, its window shown ----------------------------------------

constexpr int ScreenW = 1600, ScreenH = 1000;

// The workspace file the program opens: the same racks of patches, each a
// sine oscillator ("Oscil Simple") into 15 "*" / "+" operators.
std::string WindowWorkspaceFile() {
    static const std::string file = [] {
        const std::string f = Folder() + "/window.wkp";
        static TuIDList ids;
        if (!GetGlobalIDList()) SetGlobalIDList(&ids);
        TModuleTypeTable::AddFamily(RegisterAudioOperatorModules);
        TModuleTypeTable::AddFamily(RegisterOperatorModules);
        SetEngineFormat(Rate, Period);
        TarvoSettings.StartupLoadingDone = true;
        auto* list = new TuWorkspaceList;
        list->CreateWorkspaces();
        TuWorkspace_panel& w = *list->mainWorkspace;
        for (int32_t r = 0; r < Racks; ++r) {
            TuRack* rack = w.AddEmptyRack();
            while (int32_t(rack->Patches.size()) < PatchesPerRack)
                rack->AddPatch();
            for (TuPatch* p : rack->Patches) {
                TuModule* osc = p->AddModule(338, 0, 0);
                const int32_t out = osc ? bench::Terminal(osc, "out") : -1;
                if (out < 0) return std::string();
                for (int32_t k = 1; k <= Operators; ++k) {
                    const bench::TChainStage st = bench::AlternatingOperator(k);
                    TuModule* m = p->AddModule(st.Num, float(k * 60), float(k % 4 * 40));
                    TEVT b(nullptr, 1);
                    b.Pvalue[0] = st.B;
                    m->TabFader(1).Control->SetEVTValue(&b);
                    p->addConnexion(k - 1, k == 1 ? out : bench::OperatorOutlet(bench::AlternatingOperator(k - 1).Num),
                                    TTout, k, 0, TTIn);
                }
            }
        }
        const bool saved = w.SaveName(f, false, false);
        return saved ? f : std::string();
    }();
    return file;
}

// A private copy of the build's bundle, with a home of its own.
std::string PrivateBundle() {
    static const std::string bundle = [] {
        const fs::path to = fs::path(Folder()) / "Tarvo" / "Contents";
        tarvo::test::CopyBundleContents(fs::path(TARVO_BENCH_BUNDLE) / "Contents", to);
        fs::create_directories(fs::path(Folder()) / "home" / "Documents");
        fs::create_directories(fs::path(Folder()) / "runtime");
        fs::permissions(fs::path(Folder()) / "runtime", fs::perms::owner_all);
        return to.string();
    }();
    return bundle;
}

// The private X server and what a person does on it.
struct TScreen {
    TScreen() {
        Pid = tarvo::test::StartPrivateXvfb(std::to_string(ScreenW) + "x" + std::to_string(ScreenH) + "x24",
                                            {"-nocursor"}, Name);
        if (Pid > 0) Dpy = XOpenDisplay(Name.c_str());
        if (Dpy) XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~TScreen() {
        if (Dpy) XCloseDisplay(Dpy);
        if (Pid > 0) tarvo::test::StopTied(Pid, SIGKILL);
    }
    // The largest viewable top-level window titled with the program's name.
    bool MainWindow(int& x, int& y, int& w, int& h) {
        ::Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        long best = 0;
        if (!XQueryTree(Dpy, DefaultRootWindow(Dpy), &root, &parent, &kids, &n)) return false;
        for (unsigned int i = 0; i < n; ++i) {
            XWindowAttributes a{};
            char* title = nullptr;
            if (!XGetWindowAttributes(Dpy, kids[i], &a) || a.map_state != IsViewable) continue;
            const bool ours = XFetchName(Dpy, kids[i], &title) && title && std::string(title).rfind("Tarvo", 0) == 0;
            if (title) XFree(title);
            if (!ours || long(a.width) * a.height <= best) continue;
            best = long(a.width) * a.height;
            x = a.x, y = a.y, w = a.width, h = a.height;
        }
        if (kids) XFree(kids);
        return best > 0;
    }
    void Pause(int ms) {
        XSync(Dpy, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void Move(int x, int y) { XTestFakeMotionEvent(Dpy, -1, X + x, Y + y, CurrentTime); }
    void Button(int b, bool down) { XTestFakeButtonEvent(Dpy, unsigned(b), down, CurrentTime); }
    void Click(int x, int y, int b = 1, int times = 1) {
        Move(x, y);
        Pause(30);
        for (int i = 0; i < times; ++i) {
            Button(b, true);
            Button(b, false);
            Pause(40);
        }
    }
    void Key(KeySym k, bool down) { XTestFakeKeyEvent(Dpy, XKeysymToKeycode(Dpy, k), down, CurrentTime); }
    void Press(KeySym k, KeySym modifier = 0) {
        if (modifier) Key(modifier, true);
        Key(k, true);
        Key(k, false);
        if (modifier) Key(modifier, false);
        Pause(30);
    }
    void Type(const std::string& AText) {
        for (const char c : AText)
            Press(KeySym(static_cast<unsigned char>(c)));
    }
    // A drag in steps of 10 ms, as a hand moves.
    void Drag(int x0, int y0, int x1, int y1, int b = 1) {
        Move(x0, y0);
        Pause(30);
        Button(b, true);
        for (int i = 1; i <= 20; ++i) {
            Move(x0 + (x1 - x0) * i / 20, y0 + (y1 - y0) * i / 20);
            Pause(10);
        }
        Button(b, false);
        Pause(30);
    }
    pid_t Pid = -1;
    std::string Name;
    Display* Dpy = nullptr;
    int X = 0, Y = 0; // the main window's corner, where the edits' places count from
};

TScreen& Screen() {
    static TScreen s;
    return s;
}

// One step of the edits, the next each call: what a person does in the first
// minutes, over and over (the places of the first rack and its patch editor,
// in the main window's own coordinates, as the journeys find them).
void EditStep(TScreen& S) {
    static int step = 0;
    switch (step++ % 6) {
    case 0: // the browser opens and closes
        S.Press(XK_b, XK_Control_L);
        S.Pause(700);
        S.Press(XK_b, XK_Control_L);
        break;
    case 1: // a patch editor opens on a double click of the first rack's patch
        S.Click(226, 166, 1, 2);
        break;
    case 2: // a module is added through the patch search
        S.Move(40 + 420 + 150, 36 + 300);
        S.Key(XK_Alt_L, true);
        S.Click(40 + 420 + 150, 36 + 300, 3);
        S.Key(XK_Alt_L, false);
        S.Pause(300);
        S.Type("oscillator");
        S.Press(XK_Return);
        S.Pause(300);
        S.Press(XK_Escape);
        break;
    case 3: // modules are dragged about in the patch editor
        S.Drag(420 + 200, 36 + 100, 420 + 320, 36 + 180);
        S.Drag(420 + 320, 36 + 180, 420 + 200, 36 + 100);
        break;
    case 4: // the master volume moves (its fader in the top header)
        S.Drag(300, 9, 250, 9);
        S.Drag(250, 9, 300, 9);
        break;
    default: // the patch editor closes; the racks show again
        S.Press(XK_Escape);
        S.Click(700, 700);
        break;
    }
    S.Pause(400);
}

// One round with the program whole at APeriod: started on the workspace
// file, counted from the moment its client is on the server and its window
// shows, with the edits running all along.
int WindowRound(int APeriod) {
    TServer& server = Server(APeriod);
    TScreen& screen = Screen();
    const std::string file = WindowWorkspaceFile();
    const std::string bundle = PrivateBundle();
    const std::vector<std::string> env = {"DISPLAY=" + screen.Name,
                                          "JACK_DEFAULT_SERVER=" + server.Name,
                                          "JACK_NO_AUDIO_RESERVATION=1",
                                          "HOME=" + Folder() + "/home",
                                          "XDG_RUNTIME_DIR=" + Folder() + "/runtime",
                                          "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : ""),
                                          "LANG=C.UTF-8"};
    const pid_t pid =
        tarvo::test::SpawnTied({bundle + "/bin/tarvo", file}, Folder() + "/program-output.txt", &env);
    if (pid <= 0) return -1;
    bool up = false;
    for (int i = 0; i < 1200 && !up; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        int x, y, w, h;
        up = server.HasClient("Tarvo") && screen.MainWindow(x, y, w, h);
        if (up) screen.X = x, screen.Y = y;
    }
    int xruns = -1;
    if (up) {
        // The workspace finishes loading and the first paints are done.
        std::this_thread::sleep_for(std::chrono::seconds(5));
        static bool shot = false;
        xruns = server.Count([&] {
            EditStep(screen);
            if (!shot) {
                shot = true;
                const std::string cmd = "import -display " + screen.Name + " -window root " + Folder() +
                                        "/window-" + std::to_string(APeriod) + ".png 2>/dev/null";
                if (std::system(cmd.c_str()) != 0) shot = false;
            }
        });
        if (!server.HasClient("Tarvo")) xruns = -1; // the program left the server meanwhile
    }
    tarvo::test::StopTied(pid, SIGTERM, std::chrono::seconds(20));
    // The server forgets the client before the next round counts.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return xruns;
}

void BM_JackXrunsWindow(benchmark::State& state) {
    const int period = int(state.range(0));
    if (!Server(period).Monitor) {
        state.SkipWithError("jackd (Debian jackd2) could not start a dummy server");
        return;
    }
    if (!Screen().Dpy) {
        state.SkipWithError("Xvfb could not start a private server");
        return;
    }
    if (WindowWorkspaceFile().empty()) {
        state.SkipWithError("the workspace file could not be written");
        return;
    }
    std::printf("[xruns] files, screenshots and the program's output in %s\n", Folder().c_str());
    RunRounds(state, [&] { return WindowRound(period); }, [&] { return ReferenceRound(period); });
}
BENCHMARK(BM_JackXrunsWindow)->Arg(64)->Arg(32)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
