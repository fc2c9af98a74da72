#pragma once
// Test support of the bundle's device libraries: the engine with the message
// queues and the component registry the libraries' notices travel by, and a
// JACK server of the test's own (with its client programs) started and
// stopped by process id. The test programs see the servers' shared memory
// privately (tests/support/private_shm.h).
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/model/uRingQueue.h"
#include "core/services/uIDList.h"
#include "core/services/uMessages.h"
#include "engine/devices/uUserDeviceModule.h"
#include "tests/engine/engine_test_support.h"

namespace tarvo::testing {

inline const std::string Bundle = TARVO_TEST_BUNDLE;
inline const std::string DevicesFolder = Bundle + "/Contents/Resources/Devices";

inline std::string Library(const std::string& name) {
    return DevicesFolder + "/" + name + ".usr-linux64";
}

// The engine at 44100 Hz with blocks of 128 and the program's bundle, with
// the message queues and the component registry the notifications travel by.
class DeviceLibraryTest : public EngineDriverTest {
  protected:
    void SetUp() override {
        savedRegistry = GetGlobalIDList();
        SetGlobalIDList(&registry);
        CreateMessagesHandlers();
        savedRoot = TarvoSettings.ApplicationPath;
        TarvoSettings.ApplicationPath = Bundle;
        TarvoSettings.UserModuleExtension = "usr-linux64";
        TarvoSettings.UserModuleUniversalExtension = "usr-linux64";
        KioskPolicy.ModeNoAudio = 0;
        KioskPolicy.ModeNoMidi = 0;
        savedRing = TarvoSettings.DirectMIDIinQueue;
        TarvoSettings.DirectMIDIinQueue = &ring;
        EngineDriverTest::SetUp();
    }
    void TearDown() override {
        Panel.reset(); // the devices' threads end here
        SetEngineBlockStep(nullptr);
        Step.reset();
        TarvoSettings.DirectMIDIinQueue = savedRing;
        EngineDriverTest::TearDown();
        KioskPolicy.ModeNoAudio = 0;
        TarvoSettings.ApplicationPath = savedRoot;
        FreeMessagesHandlers();
        SetGlobalIDList(savedRegistry);
    }
    // The engine step; it outlives the devices that drive it (TearDown).
    TTestEngineStep& UseStep(int32_t nIn, int32_t nOut) {
        SetEngineBlockStep(nullptr);
        Step = std::make_unique<TTestEngineStep>(nIn, nOut);
        SetEngineBlockStep(Step.get());
        return *Step;
    }
    static void Pump(int passes = 20) {
        for (int i = 0; i < passes; ++i)
            ProcessMessagesQueue(qtMain);
    }
    // Waits until the engine has run n more blocks; false after 10 s.
    static bool RunBlocks(int64_t n) {
        const uint64_t target = TarvoSettings.EngineCount + static_cast<uint64_t>(n);
        return WaitUntil([&] { return TarvoSettings.EngineCount >= target; });
    }
    static bool Traced(const std::string& part) {
        for (const std::string& s : Errors())
            if (s.find(part) != std::string::npos) return true;
        for (const std::string& s : PanelLines())
            if (s.find(part) != std::string::npos) return true;
        return false;
    }
    TuIDList registry;
    TuIDList* savedRegistry = nullptr;
    std::string savedRoot;
    std::unique_ptr<TTestEngineStep> Step;
    // The ring the MIDI threads fill (start-up makes the program's).
    TGFlQueue<TGlobalMIDIEvtDataElement> ring{12};
    TGFlQueue<TGlobalMIDIEvtDataElement>* savedRing = nullptr;
};

// Starts a program with its output in a file (or nowhere); its id, or 0. The
// program is stopped when this test process ends, even by a crash.
inline pid_t Spawn(std::vector<std::string> args, const std::string& output = "/dev/null") {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    return pid > 0 ? pid : 0;
}

// A JACK server of our own (dummy back end, a name no other run uses) with
// its clients: a sequencer playing note 60 ten times a second and a monitor
// that writes what reaches its MIDI input. Everything started is stopped by pid.
class JackSession {
  public:
    // A server at this rate and period; with clients, the MIDI sequencer and
    // monitor too. A second server of the same test has a name part of its
    // own and is not the environment's default.
    explicit JackSession(int rate = 48000, int period = 512, bool withClients = true,
                         const std::string& second = {}) {
        name = "tarvo-test-" + std::to_string(::getpid()) + second;
        dumpFile = (std::filesystem::temp_directory_path() / (name + "-midi.txt")).string();
        ::setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        isDefault = second.empty();
        if (isDefault) ::setenv("JACK_DEFAULT_SERVER", name.c_str(), 1);
        // Synchronous: each cycle waits for every client, so a machine busy
        // with other work delays cycles instead of skipping clients in them;
        // and a client late by seconds is waited for, not shut down (the
        // default half second is less than a loaded machine or a sanitizer
        // build can keep).
        serverArgs = {"jackd", "-S", "-t", "10000", "-n", name, "-d", "dummy", "-r", std::to_string(rate),
                      "-p", std::to_string(period)};
        StartServer();
        if (!up || !withClients) return;
        clientArgs = {{{"jack_midiseq", "seq", "4800", "0", "60", "2400"}, "/dev/null"},
                      {{"jack_midi_dump"}, dumpFile}};
        for (const auto& [args, output] : clientArgs)
            clients.push_back(Spawn(args, output));
        WaitForClientPorts();
    }
    // The server goes first: it closes its clients as it stops. A client
    // killed first leaves a synchronous server waiting out its client
    // time-out on every cycle until it notices, two minutes of a stop.
    ~JackSession() {
        Stop(server);
        for (pid_t pid : clients)
            Stop(pid);
        if (isDefault) ::unsetenv("JACK_DEFAULT_SERVER");
        std::filesystem::remove(dumpFile);
    }
    // The server stops (SIGTERM) while its clients run on, as a server that
    // dies; then starts again under the same name.
    void StopServer() {
        Stop(server);
        server = 0;
        up = false;
    }
    void StartServer() {
        server = Spawn(serverArgs);
        if (!server) return;
        // Asked again while the server runs: a loaded machine may take longer
        // than one wait to start it; a minute only a hang takes.
        for (int attempt = 0; attempt < 12 && !up && Running(server); ++attempt) {
            const pid_t wait = Spawn({"jack_wait", "-w", "-s", name, "-t", "5"});
            int status = -1;
            if (wait) ::waitpid(wait, &status, 0);
            up = wait && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
    }
    // Stops the sequencer: its port goes away.
    void StopSequencer() {
        if (clients.empty()) return;
        Stop(clients.front());
        clients.front() = 0;
    }
    // The server's ports, one a line.
    std::string Ports() const {
        const std::string file = dumpFile + ".ports";
        // The tool lists the ports, then closes its client; the client
        // library's close can deadlock now and then (a mutex its notice
        // thread held when stopped), the listing written already.
        const pid_t lsp = Spawn({"jack_lsp", "-s", name}, file);
        Reap(lsp, std::chrono::seconds(20));
        std::ifstream in(file);
        std::string text(std::istreambuf_iterator<char>(in), {});
        std::filesystem::remove(file);
        return text;
    }
    std::string Dumped() const {
        std::ifstream in(dumpFile);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Stops or resumes the server (a stall as a machine under load makes one).
    void Pause(bool paused) const {
        if (server > 0) ::kill(server, paused ? SIGSTOP : SIGCONT);
    }
    bool up = false;
    std::string name, dumpFile;

  private:
    // A client opened while the machine is busy may give up on the server
    // before it answers: the session waits for both clients' ports and starts
    // again a client that ended without them (a minute only a hang takes).
    void WaitForClientPorts() {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < limit) {
            const std::string ports = Ports();
            if (ports.find("seq:out") != std::string::npos && ports.find("midi-monitor:input") != std::string::npos)
                return;
            for (size_t i = 0; i < clients.size(); ++i)
                if (clients[i] > 0 && !Running(clients[i])) {
                    ::waitpid(clients[i], nullptr, 0);
                    clients[i] = Spawn(clientArgs[i].first, clientArgs[i].second);
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    std::vector<std::pair<std::vector<std::string>, std::string>> clientArgs;
    // Not ended yet (left unreaped for Stop).
    static bool Running(pid_t pid) {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != pid;
    }
    // Waits for the program to end; past the grace it is killed and waited for.
    static void Reap(pid_t pid, std::chrono::seconds grace) {
        if (pid <= 0) return;
        const auto limit = std::chrono::steady_clock::now() + grace;
        while (Running(pid) && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (Running(pid)) ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // A JACK tool stopped closes its client, which can deadlock as above:
    // one that has not ended a minute after is killed.
    static void Stop(pid_t pid) {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        Reap(pid, std::chrono::seconds(60));
    }
    pid_t server = 0;
    std::vector<std::string> serverArgs;
    bool isDefault = true;
    std::vector<pid_t> clients;
};

// Which inlet control of a device has this caption; -1 when none.
inline int32_t ControlIndex(TuDeviceModule& m, const std::string& caption) {
    const auto c = m.Controls();
    for (size_t i = 0; i < c.size(); ++i)
        if (c[i].Caption == caption) return static_cast<int32_t>(i);
    return -1;
}

} // namespace tarvo::testing
