#pragma once
// "Video Device Out": the output device of the video family. The factory
// builds the native output (a window of this program on any display, windowed
// or full screen, with snapshots) or, when the setup asks for the OpenGL output
// device, the stand-alone output that feeds the separate output program
// through a shared-memory frame slot.
//
// Threads: ProcessVideo on the module's worker; the window, its screen, full
// screen and the watchdog's black frames in CallBack on the main thread,
// reached through posted messages. The worker reads the window only through
// the atomics the window publishes.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/uPointTypes.h"
#include "modules/video/pgVideo.h"

namespace tarvo {

class TuButton;
class TuListBox;
class TuSwitch;
class TuFrame;
class TSharedFrames;
class TVideoOutWindow;

inline constexpr int32_t VideoDeviceOutNum = 506;
inline constexpr intptr_t IdVideoOutScreen = 4273;
inline constexpr intptr_t IdVideoOutToggleFullScreen = 4274;
inline constexpr intptr_t IdVideoOutVisibilityCheck = 65280;
inline constexpr intptr_t IdVideoOutWatchdog = 65281;
inline constexpr intptr_t IdVideoOutSnapshotShown = 65282;
inline constexpr int32_t VideoOutWatchdogMs = 400;
inline constexpr double VideoOutBlackLeaseMs = 2000.0;
inline constexpr const char* VideoOutScreenItems = "not defined,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
// The output program's file in the application package.
inline constexpr const char* StandAloneOutputProgram = "Lumenpost";

// The factory: the stand-alone output when the setup key "use OpenGL output
// device" (or the setup panel's switch) is on, else the native one.
class TpgDevice_Output_Video {
  public:
    static TuModule* CreateModule(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2);
};

class TpgDevice_Output_Video_Native : public TpgVideo_Base {
  public:
    TpgDevice_Output_Video_Native(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                  bool AIsAbstractModule);
    ~TpgDevice_Output_Video_Native() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void Process() override {}
    void ProcessVideo() override;

    TVideoOutWindow* Window() const { return FWindow; }
    // The display index passed to the window for the "screen" item (item 0: -1).
    int32_t ChosenScreen() const;

    TuListBox* ScreenList = nullptr;
    TuSwitch* FullScreenAtStartup = nullptr;
    TuButton* ToggleFullScreenButton = nullptr;
    bool FullScreenPending = false; // main thread
    TRect FittedRect;               // of the last frame (worker)
    std::string LastSnapshot;       // file of the last snapshot (worker)
    // Where the window was moved by the last "screen" change (-1: not defined).
    int32_t LastScreen = -2;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void VisibilityCheck();
    void Watchdog();
    void PostToSelf(intptr_t AId, int32_t ADelay);
    TVideoOutWindow* FWindow = nullptr;
    std::atomic<double> FLastFrameTime{-1e300};
    int32_t FCounter20 = 0, FCounter30 = 0;
    double FLastRateTrace = 0;
    TuFrame* FLastHanded = nullptr; // worker, or the main thread's watchdog: under FHandLock
    std::mutex FHandLock;
};

// What the stand-alone output uses of the world, replaceable by tests: the
// slots, the program starter, the clock of the start wait and the program's path.
struct TStandAloneOutputHooks {
    TSharedFrames* Frames = nullptr; // none: the main program's set
    std::function<bool(const std::string& Program, const std::string& A1, const std::string& A2,
                       const std::string& A3)>
        Launch;                      // none: ExecuteProcess3
    std::function<uint64_t()> Clock; // none: the monotonic clock
    std::string ProgramPath;         // empty: looked up in the package
};
TStandAloneOutputHooks& StandAloneOutputHooks();

class TpgDevice_Output_Video_StandAlone : public TpgVideo_Base {
  public:
    TpgDevice_Output_Video_StandAlone(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                      bool AIsAbstractModule);
    ~TpgDevice_Output_Video_StandAlone() override;
    void CreateControls() override;
    void Process() override {}
    void ProcessVideo() override;

    int32_t Slot() const { return FSlot; }
    // The output size the consumer reports; 0 x 0 before it painted.
    int32_t GetScreenWidth() const;
    int32_t GetScreenHeight() const;
    // Writes AFrame into the slot and waits for its acknowledgement.
    void SendFrame(TuFrame* AFrame);
    void Clear();
    void StartVisualizerIfNeeded();
    // The three arguments the output program gets.
    void ProgramArguments(std::string& A1, std::string& A2, std::string& A3) const;

    TuListBox* ScreenList = nullptr;
    TuSwitch* FullScreenAtStartup = nullptr;
    TRect FittedRect;

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    TSharedFrames& Frames() const;
    bool FProgramMissingTraced = false;
    int32_t FSlot = -1;
    int32_t FCounter30 = 0;
    double FLastRateTrace = 0;
};

void VideoDeviceOutKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
