#pragma once
// TuSynchroPanel: the musical clock and its panel. The clock keeps a tempo in
// quarter notes per minute, a cycle of bars (the bar list), the position in
// the bar, in the cycle and since the last restart, and raises one-block
// triggers on cycle, bar, beat, eighth and sixteenth boundaries. It advances
// by wall-clock time read from ElapsedMs (the engine's millisecond clock
// unless replaced), never by counting samples. The panel shows the on/off
// switch and the tempo, and on demand (more) the positions, restart, tap,
// x2 and /2 and the timecode; its hidden controls carry the lengths,
// positions and triggers for remote assignments and other objects. The
// timecode generator runs with the clock or follows received timecode.
//
// The main form owns one as the master synchro (InstallMasterSynchro) and
// calls Process once per engine block while its main switch is on; local
// synchro modules own further instances and call Process from their own step.
//
// Threads:
//   - the block thread: Process, and the direct callbacks of the controls it
//     moves (positions, a bar's tempo);
//   - the main thread: construction, settings, files, presets, taps, buttons;
//   - any thread: the value setters of the controls (remote input), the
//     restart and position requests, Timecode_SetTimeCode, and the published
//     transport record (GetTimeInfo).
//   The clock's own state is guarded by a small re-entrant lock held only
//   for a few arithmetic steps (the block thread never waits long on it); the
//   transport record reaches readers on other threads as one snapshot per
//   block (PublishedTimeInfo), never field by field.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "controls/panels/uPanel.h"
#include "core/base/uShared.h"
#include "core/base/uSnapshot.h"
#include "engine/synchro/uBarList.h"
#include "sdk/TarvoSDK.h"

namespace tarvo {

class TuFader;
class TuSwitch;
class TuButton;
class TuWorkspaceList;
class TuSynchroPanel;

// The transport flags the clock writes.
inline constexpr uint16_t vtiFlag(int32_t ABit) {
    return static_cast<uint16_t>(1u << ABit);
}
inline constexpr int32_t vtiTransportChanged = 0, vtiTransportPlaying = 1, vtiTransportCycleActive = 2,
                         vtiPpqPosValid = 9, vtiTempoValid = 10, vtiTimeSigValid = 13;
inline constexpr uint16_t DefaultTimeInfoflags = vtiFlag(vtiTransportCycleActive) | vtiFlag(vtiPpqPosValid) |
                                                 vtiFlag(vtiTempoValid) | vtiFlag(vtiTimeSigValid);

// One range of the tempo fader.
struct TTempoScale {
    int32_t min, max, scale; // scale: the fader's LogScale
};
inline constexpr TTempoScale NormalTempoScale{30, 300, 0}, HugeTempoScaleRange{1, 800, 1};

inline constexpr float MinTempo = 0.01f, MaxTempo = 1073741824.0f, TempoFloor = 1e-8f;
inline constexpr float PerfectSyncMaxTempo = 240.0f;
inline constexpr double TapTimeoutMs = 2000, TimecodeReceiveTimeoutMs = 500, TimecodeJumpMs = 30,
                        TimecodeDayMs = 86400000;
inline constexpr int32_t SynchroFileVersion = 124;
// The section of the master synchro in a workspace file.
inline constexpr const char* WorkspaceSynchroSection = "GLOBSYNC";

// Callback ids of the panel's controls and settings lines.
enum TSynchroCallBackId : intptr_t {
    idSynchroBarList = 1048336,
    idSynchroTimecodeOn = 1048481,
    idSynchroRestartTimecode = 1048482,
    idSynchroLinkedToMain = 712669,
    idSynchroOnOff = 65530,
    idSynchroBarPosition = 65532,
    idSynchroEightPosition = 65533,
    idSynchroSixteenPosition = 65534,
    idSynchroTempo = 65528,
    idSynchroDiv2 = 65527,
    idSynchroMult2 = 65526,
    idSynchroTap = 65525,
    idSynchroResetTap = 65524,
    idSynchroRestart = 65523,
    idSynchroBarLength = 65521,
    idSynchroLargeScale = 4027,
    idSynchroTimecode = 62202,
    idSynchroCyclePPQ = 64183,
};

// What the synchro needs of later subsystems; an empty entry skips that step.
struct TSynchroServices {
    // Sends "UESYNC$action$tempo$bar list" to the shared computers when
    // synchro sharing is on (any thread; must not block).
    std::function<void(const std::string& AAction, const std::string& AText)> SendSynchroInfo;
    // Applies the quantized changes waiting for level ALevel of ASynchro (block thread).
    std::function<void(int32_t ALevel, TuSynchroPanel* ASynchro)> ProcessQuantizeQueue;
    // Fires the timecode-learned assignments from AFrom to ATo ms (block thread).
    std::function<void(double AFrom, double ATo)> ProcessTimecode;
    // The main on/off switch: set on, whether it is on, start the engine.
    std::function<void()> SetMainSwitchOn;
    std::function<bool()> MainSwitchIsOn;
    std::function<void()> MainOn;
    // The master panel's panic button is pressed; its value is stored 0 (block thread).
    std::function<bool()> TakePanicButton;
};
TSynchroServices& SynchroServices();

class TuSynchroPanel : public TuPanel {
  public:
    // CreatePanel: the panel, its controls and the compiled default bar list.
    TuSynchroPanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuSynchroPanel() override;

    // ---- The clock (TuSynchroClock.cpp) ----
    // One block of the clock. Real-time safe except at cycle starts and tempo
    // changes, which build the sharing text when sharing is installed.
    void Process();
    // Compiles S into the bar list, recomputes, applies the current bar's tempo, sends "UTEMPO".
    void ParseBarList(const std::string& S);
    void CalcLength();
    void CurrentBarChanged() { CalcLength(); }
    void SetSamplerate(double ASamplerate) override;
    void TempoChange();
    void AdjustTempo();
    // The tempo whose quarter note lasts delms, capped at the tempo fader's range.
    float DelaymsToTempo(double delms) const;
    // A cycle restart at the next running block.
    void RestartClick();
    void doRestartCycle();
    void RestartBeginning();
    void DoAutoRestart();
    void ResyncPos(double APos);
    void SetPpqPos(double ppq);
    void TransportOn();
    void TransportOff();
    // The main switch went on or off: the on/off switch follows when linked
    // (without its own report), then the tempo, auto restart and transport edge.
    void FollowMainSwitch(bool AOn);
    // Quarter notes of Len bars (cycles) counted from the current bar.
    double LenPpQPosBar(float Len) const;
    double LenPpQPosCycle(float Len) const;
    // Whether a clock of ADivid ticks a quarter note started at AStart ticks in this block.
    bool GetClock(double AStart, float ADivid) const;
    // The compiled bar list as it is now.
    TBarList BarListCopy() const;
    // The transport record of the last block, whole. Any thread.
    VstTimeInfo GetTimeInfo() const { return FPublished.Read(); }
    const TSnapshot<VstTimeInfo>& PublishedTimeInfo() const { return FPublished; }
    // The tempo fader's value.
    float Tempo() const;
    // The sharing text of an action: "UESYNC$action$tempo$bar list" of the master synchro.
    static std::string SynchroShareText(const std::string& AAction);

    // ---- The panel (TuSynchroPanel.cpp) ----
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateSettings() override;
    void EditSettingsCallBackProc() override;
    void ShowMore(bool AShow) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    // The synchro's part of a workspace file (section "GLOBSYNC"), for the workspace file.
    void SaveWorkspaceSection(TuMemIniFile& AIniFile) { SaveData(AIniFile, WorkspaceSynchroSection); }
    void LoadWorkspaceSection(TuMemIniFile& AIniFile) { LoadData(AIniFile, WorkspaceSynchroSection); }
    void GetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void SetPresetStrRecursif(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                              int32_t AScope, int32_t AShape) override;
    void TapClick();
    void ResetClick();
    void mult2Click();
    void div2Click();
    void SetTempoScale(TuFader* TempoCB, bool HudgeScale);
    // Fills the global all-notes-off event with its 32 messages.
    void CreateAllNoteOffObject();

    // ---- Timecode (TuSynchroClock.cpp) ----
    void TimecodeProcess();
    // A received timecode in ms (any thread).
    void Timecode_SetTimeCode(double Atimecode, bool AStartMainEngine);
    bool TimecodeReceiveMTCIsStoped() const;

    // ---- Clock state ----
    std::string StrBarList = DefaultBarList;
    TShared<int32_t> currentBar{0};
    TShared<double> ppQposBar{0};
    int32_t truncPpqPos = 0;
    TShared<double> IncrementVstTime{0};
    TShared<double> initialTime{0};
    double CalculatedDelayms = 0;
    float OldSynchroOn = 0;
    TSharedBool8 restartCycleAsked{false};
    TSharedBool8 restartBeginningAsked{true};
    TSharedBool8 JustRestarted{false};
    float oldTempo = 0;
    TLongBool ConnectedToMainONOFF = LongBoolTrue;
    TLongBool PerfectSync = 0;
    TLongBool HugeTempoScale = 0;
    TLongBool AutoRestart = LongBoolTrue;
    bool isLocalSynchro = false;
    bool DisplayMsg = true;
    // The working transport record: written under the clock lock (block thread
    // mostly); other threads read PublishedTimeInfo.
    VstTimeInfo TimeInfo{};
    // The clock's time source in ms; tests install their own.
    std::function<double()> ElapsedMs;
    // The workspace list told about tempo changes (the master's; may be null).
    TuWorkspaceList* WorkspaceList = nullptr;

    // ---- Tap tempo and timecode state ----
    float sumDelayms = 0, lastTimems = 0, moyDelayms = 0, delayms = 0;
    int32_t nbTaps = 0;
    int32_t TapTempoNumber = 2;
    float frameRate = 24;
    TShared<double> GlobPreviousTimecodePos{0}, GlobTimecodePos{0}, GlobSamplePos{0};
    TShared<double> LastReceiveTimecodeTime{-1};
    int32_t SaveVersion = 0;
    std::string RestartCycleMsg, ResetMsg, RestartBeginningMsg, SynChrox2Msg, SynchroDiv2Msg;

    // ---- Controls (children of the panel) ----
    TuSwitch* onOff = nullptr;
    TuFader* TempoFader = nullptr;
    TuFader *TotalBarPositionFader = nullptr, *nbBeatPerCycleFader = nullptr, *CycleLengthFader = nullptr,
            *BarLengthFader = nullptr, *CyclePositionFader = nullptr;
    TuSwitch* CycleLed = nullptr;
    TuFader *CycleDurationFader = nullptr, *BarPositionfader = nullptr;
    TuSwitch* BarLed = nullptr;
    TuFader *BarDurationFader = nullptr, *EightPositionFader = nullptr;
    TuSwitch* EightLed = nullptr;
    TuFader* SixteenPosition = nullptr;
    TuSwitch *SixteenLed = nullptr, *StartCycleLed = nullptr;
    TuButton *RestartBtn = nullptr, *ResetTapBtn = nullptr, *TapBtn = nullptr, *mult2Btn = nullptr,
             *Div2Btn = nullptr;
    TuFader *CyclePPQposFader = nullptr, *TotPPQposFader = nullptr, *Timecode = nullptr;
    TuSwitch* TimecodeON = nullptr;
    TuButton* RestartTimecode = nullptr;
    TuPanel* Separator = nullptr;
    TuColumnSeparator* ColSeparator3 = nullptr;

  private:
    void CreateControls();
    // Sends an action word to the shared computers.
    void Send(const char* AAction);
    // The bar at index i (the clock lock held, the list never empty).
    const TBarRec& BarAt(int32_t i) const;
    double LenOfBars(int64_t ACount, float AFraction) const;
    // Publishes the working transport record.
    void Publish() {
        if (!FInProcess) FPublished.Publish(TimeInfo);
    }

    mutable std::recursive_mutex FClockLock;
    TBarList FBarList;
    TSnapshot<VstTimeInfo> FPublished;
    bool FInProcess = false; // Process publishes once, at its end
    double FLastTapMs = 0;
};

// The master synchro: installed by the main form (null removes it). It also
// becomes the time record of user-module libraries, the frame rate of
// timecode texts and the clock of the automation recorder's tempo units.
void InstallMasterSynchro(TuSynchroPanel* ASynchro);
TuSynchroPanel* MasterSynchro();

} // namespace tarvo
