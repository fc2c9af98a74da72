#pragma once
// The journeys' harness. A journey is what a person does with the program:
// the built bundle is started as `make run` starts it (tools/run-tarvo), from
// a private copy of the bundle (its own Config and Log, the build's
// executables linked in), on a private X server and a private JACK dummy
// server. The journey moves the pointer and types only through XTest, looks
// at screenshots, listens to the program's JACK outputs and reads the files
// and the log the program writes. Nothing of the program is linked in or
// reached into.
//
// Every process the harness starts is in a process group of its own and is
// killed with the test process, even by SIGKILL (PR_SET_PDEATHSIG). Waits are
// for something to happen (a window mapped, a port, a log line, a pixel
// change) with bounds only a hang reaches.
//
// The screenshots of a journey stay in the build folder, under
// journeys/<Suite.Test>/, numbered in the order of the steps; under
// $TARVO_JOURNEY_FOLDER/<Suite.Test>/ when that is set (runs of the suite
// side by side each set a folder of their own).
#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct _jack_client; // jack_client_t

namespace tarvo::journey {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A bound that only a hang reaches. Generous: a loaded machine starts a
// window-system program, a sound server and the program slowly.
inline constexpr std::chrono::milliseconds HangBound = 90s;
// How long a program that was quit may take to end by itself: 3 s, as a
// person waits; builds under the sanitizers run every step some ten times
// slower and check the heap at exit.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds QuitBound = 30s;
#else
inline constexpr std::chrono::milliseconds QuitBound = 3s;
#endif

struct TPoint {
    int X = 0, Y = 0;
};

struct TRect {
    int X = 0, Y = 0, W = 0, H = 0;
    bool Empty() const { return W <= 0 || H <= 0; }
    TPoint Centre() const { return {X + W / 2, Y + H / 2}; }
    TRect Moved(int dx, int dy) const { return {X + dx, Y + dy, W, H}; }
};

// One screenshot: 8-bit RGB, row after row. Coordinates are the screen's.
struct TShot {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    // 0xRRGGBB; 0 outside the picture.
    uint32_t Pixel(int x, int y) const;
    // The part of the picture inside r.
    TShot Crop(const TRect& r) const;
    bool SavePng(const fs::path& file) const;
};

// Pixels of r whose colour differs between a and b by more than tolerance in a channel.
int DifferentPixels(const TShot& a, const TShot& b, const TRect& r, int tolerance = 24);
// The bounds of those pixels, leaving out those inside ignore; empty when none.
TRect ChangedBounds(const TShot& a, const TShot& b, const TRect& r, int tolerance = 24,
                    const std::vector<TRect>& ignore = {});
// The largest difference of two colours (0xRRGGBB) in one channel.
int ColourDistance(uint32_t a, uint32_t b);
// The bounds of the pixel lines and columns of r that hold at least minRun
// pixels of colour rgb (0xRRGGBB, within 2 in each channel): a flat panel of
// that colour, whatever changes around it. Empty when none.
TRect ColourBounds(const TShot& s, const TRect& r, uint32_t rgb, int minRun);
// How many pixels of r hold colours for which pred is true.
int CountPixels(const TShot& s, const TRect& r, const std::function<bool(uint32_t)>& pred);
// Pixels of r light enough to be the text of the program's dark panels.
int TextPixels(const TShot& s, const TRect& r);
// Pixels of r with a bright, saturated colour (a meter's, a wire's, a highlight's), not a grey.
int ColouredPixels(const TShot& s, const TRect& r);

// The rows of text in r, top to bottom: the bounds of each run of pixel
// lines that hold text, with at most gap lines without text inside one row.
std::vector<TRect> TextRows(const TShot& s, const TRect& r, int gap = 1);

// What a recording says of one channel.
struct TSound {
    double Rms = 0, Peak = 0;
    // By the median spacing of the rising zero crossings; 0 with fewer than two.
    double Frequency = 0;
};
double Rms(const std::vector<float>& x);
// The frequency of a periodic signal by the median spacing of its rising
// zero crossings (interpolated).
double ZeroCrossingFrequency(const std::vector<float>& x, double rate);
// The amplitude of the component at hz (Goertzel over a Hann window).
double ToneAmplitude(const std::vector<float>& x, double rate, double hz);
// The level of x, blocks of it taken apart: the median of the RMS of blocks of
// blockFrames, so that a block the engine dropped under load does not decide.
double MedianBlockRms(const std::vector<float>& x, size_t blockFrames);
TSound Analyse(const std::vector<float>& x, double rate);
inline double Db(double ratio) {
    return ratio > 0 ? 20.0 * std::log10(ratio) : -1000.0;
}

// A process of the harness: its own process group, killed with the test.
class TChild {
  public:
    TChild() = default;
    TChild(const TChild&) = delete;
    TChild& operator=(const TChild&) = delete;
    ~TChild() { Kill(); }
    // argv[0] is looked up in PATH when it holds no '/'. env: "NAME=value"
    // entries that replace or add to this process's environment ("NAME=" alone
    // removes NAME). Output (stdout and stderr) is appended to output.
    bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
               const fs::path& output);
    bool Running();
    // Waits for the end; the exit status (128 + signal when killed), or -1
    // when it still runs after bound.
    int Wait(std::chrono::milliseconds bound);
    // SIGKILL to the whole group.
    void Kill();
    // A signal to the process alone, as a service manager sends its stop.
    void Signal(int ASignal);
    pid_t Pid() const { return FPid; }

  private:
    pid_t FPid = -1;
    int FStatus = -1;
};

// The directory of PATH that holds program, or empty.
std::string FindOnPath(const std::string& program);

// A JACK client of the journey named AName on its server (the one
// JACK_DEFAULT_SERVER names), the server never started for it; null with the
// reason in AError when none answers.
::_jack_client* OpenJourneyJackClient(const std::string& AName, std::string& AError);

// The program's JACK outputs as a listener hears them: a client of the
// harness with two inputs connected to the program's first two outputs.
class TJackRecorder {
  public:
    TJackRecorder();
    ~TJackRecorder();
    // Opens the client on the server JACK_DEFAULT_SERVER names, or on AServer.
    bool Open(std::string& AError, const std::string& AServer = {});
    // Waits for a client whose name starts with AClient to register audio
    // outputs and connects the first two to the recorder.
    bool ConnectTo(const std::string& AClient, std::chrono::milliseconds bound, std::string& AError);
    double SampleRate() const;
    // The next seconds of sound, per channel; empty when the server stopped
    // delivering within the bound.
    std::vector<std::vector<float>> Record(double seconds);

  private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
};

// The base of every journey: the servers, the program, pointer and keys,
// screenshots, the recording, the files and the log.
class TJourney : public ::testing::Test {
  protected:
    TJourney();
    ~TJourney() override;
    void SetUp() override;
    void TearDown() override;
    // The checks every journey ends with, run by TearDown before the servers
    // stop, unless the journey was skipped. A program still running after
    // them is then quit as a person quits it, and must end by itself within
    // QuitBound with status 0 (its own exit, and the sanitizers' checks at
    // exit, run).
    virtual void AtJourneyEnd() {}

    // --- The program ------------------------------------------------------
    // Starts the program from the private bundle as `make run` does, with
    // these arguments (a workspace file); waits for its main window.
    void StartProgram(const std::vector<std::string>& AArgs = {});
    // Closes the main window as a window manager's close button does; true
    // once the program ended by itself within the bound.
    bool CloseProgram(std::chrono::milliseconds bound = QuitBound);
    // The program's exit status after it ended (128 + signal when killed), -1 before.
    int ProgramStatus() const { return FProgramStatus; }
    bool ProgramRunning();
    // Sends the program a signal (SIGTERM: a service manager's stop) and
    // waits for its end: its exit status, -1 when it still runs after bound.
    int SignalProgram(int ASignal, std::chrono::milliseconds bound = HangBound);
    // Stops the journey's JACK server as its own stop does (and the
    // recorder's client with it): the program starts without a sound server.
    void StopJackServer();
    // Kills the journey's JACK server as a crash ends it (SIGKILL), the
    // recorder's client with it; the program's clients are left to notice.
    void KillJackServer();
    // Starts the journey's JACK server again under the same name; the
    // recorder opens there again (and connects at the next listening).
    void StartJackServerAgain();
    // Environment entries for the program's next starts, over the harness's
    // own ("NAME=value"; "NAME=" removes NAME).
    void SetProgramEnvironment(std::vector<std::string> AEnv) { FProgramEnv = std::move(AEnv); }
    // Waits until the program has loaded (its log says "ready") and its
    // splash has closed: what a person waits for before the first click.
    bool WaitForReady();
    // The private bundle's Contents folder.
    fs::path Contents() const { return FBuild / "Tarvo" / "Contents"; }
    // The folder this journey keeps its screenshots and files in.
    const fs::path& Folder() const { return FFolder; }
    // A folder for the journey's own documents (the private home's Documents).
    fs::path Documents() const { return FHome / "Documents"; }

    // --- Waiting --------------------------------------------------------
    // Polls pred until it holds; false after bound (the reason is reported).
    bool WaitUntil(const std::function<bool()>& pred, const std::string& what,
                   std::chrono::milliseconds bound = HangBound);
    // Every log file of the program's Log folder, in name order, together.
    std::string Log() const;
    bool WaitForLog(const std::string& text, std::chrono::milliseconds bound = HangBound);

    // --- The window -----------------------------------------------------
    // The main window's bounds on the screen (refreshed at every call).
    TRect Window();
    // The program's viewable top-level windows (the main window, the splash,
    // dialogs, pop-ups), by title.
    struct TTopWindow {
        std::string Title;
        TRect Bounds;
    };
    std::vector<TTopWindow> TopWindows();
    // Waits until no viewable top-level window has this title.
    bool WaitForNoWindow(const std::string& ATitle, const std::string& what);
    // Waits for a viewable top-level window with this title (a dialog); its bounds.
    TRect WaitForWindow(const std::string& ATitle, const std::string& what);
    // Gives the keyboard to the viewable top-level window with this title, as
    // a window manager does to a dialog that opens: keys typed next reach it
    // however late a loaded program takes the window as active.
    void FocusWindow(const std::string& ATitle);
    // A point given in the main window's coordinates, on the screen.
    TPoint OnScreen(int x, int y);
    TRect OnScreen(const TRect& r);
    // A point of the screen in the main window's coordinates.
    TPoint InWindow(TPoint screen);
    TRect InWindow(const TRect& screen);

    // --- Pointer and keys (window coordinates) ---------------------------
    void MoveTo(int x, int y);
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y);
    // Presses at from, moves there in small steps, releases at to.
    void Drag(TPoint from, TPoint to, int button = 1);
    // The parts of a drag, for a journey that waits for the target to show
    // it takes the drop before releasing.
    void Press(int x, int y, int button = 1);
    void MoveSmoothly(TPoint from, TPoint to);
    void Release(int button = 1);
    // A key by its X name ("Return", "Tab", "s") with modifiers held ("Control_L", "Alt_L", "Shift_L").
    void Key(const std::string& AKeyName, const std::vector<std::string>& AModifiers = {});
    void Type(const std::string& AText);
    // A click while modifiers are held (Alt and the right button for the search field).
    void ClickWith(int x, int y, int button, const std::vector<std::string>& AModifiers);

    // --- Screenshots ----------------------------------------------------
    // The whole screen now.
    TShot Grab();
    // The whole screen, kept as NN-<step>.png in the journey's folder.
    TShot Shot(const std::string& AStep);
    // Waits until the window's region r (window coordinates) differs from
    // before in at least minPixels pixels; the new screen, kept as a step when
    // AStep is given.
    TShot WaitForChange(const TShot& before, const TRect& r, const std::string& what,
                        int minPixels = 50, const std::string& AStep = {});
    // Waits until two grabs quiet apart agree on r (window coordinates): the
    // program has drawn what the last input asked for.
    TShot WaitForStill(const TRect& r, const std::string& what, std::chrono::milliseconds quiet = 100ms);

    // --- Sound ----------------------------------------------------------
    // Connects the recorder to the program's outputs (once per start).
    void ListenToProgram();
    // Connects it to the outputs of the JACK client named AClient instead.
    void ListenTo(const std::string& AClient);
    // From now on listens on the JACK server named AServer (the program moved
    // there); a process listens on one server at a time.
    void ListenOnServer(const std::string& AServer);
    // The name of the journey's own JACK server.
    const std::string& JackName() const { return FJackName; }
    // The next seconds of the program's first output (left).
    std::vector<float> Listen(double seconds);
    // Listens in windows of seconds until pred holds on one; its analysis
    // (the last one heard when the bound passes).
    TSound ListenUntil(const std::function<bool(const TSound&)>& pred, const std::string& what,
                       double seconds = 0.5, std::chrono::milliseconds bound = HangBound);
    double SampleRate() const;

    // Closes a window as a window manager's close button does.
    void CloseWindowTitled(const std::string& ATitle);
    // Moves and sizes the main window (screen coordinates) as a window
    // manager does when the person maximises it or drags its border.
    void PlaceMainWindow(const TRect& ABounds);
    // The private screen's size.
    TRect Screen() const;
    // The private X server's display name, for a journey's own client of it.
    const std::string& DisplayName() const { return FDisplay; }
    // A warning (an xrun on a loaded machine) shows the trace window over
    // the others; a person closes it and goes on. Done before every step,
    // every move of the pointer and every key.
    void DismissTraceWindow();
    // What the journey is doing now: shown with every failure and kept in
    // steps.txt. Closes a trace window first.
    void Step(const std::string& AText);

  private:
    void MakePrivateBundle();
    void StartX();
    void StartJack();
    void StartJackServer();
    void SyncX();
    void FocusUnderPointer();
    void SendClose(unsigned long AWindow);
    // The end of every journey whose program still runs: its main window
    // closed, a question whether to save answered no; true once it ended by
    // itself within QuitBound (its status in FProgramStatus).
    bool QuitAtJourneyEnd();

    fs::path FFolder, FBuild, FHome;
    std::string FDisplay, FJackName;
    pid_t FXPid = -1;
    TChild FJack, FProgram;
    std::vector<std::string> FProgramEnv;
    int FProgramStatus = -1;
    struct XState;
    std::unique_ptr<XState> FXState;
    std::unique_ptr<TJackRecorder> FRecorder;
    bool FListening = false;
    int FShotCount = 0;
    std::string FStep;
    std::unique_ptr<::testing::ScopedTrace> FStepTrace;
};

} // namespace tarvo::journey
