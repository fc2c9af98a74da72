#pragma once
// The audio timeline: clips (sample players owned by the timeline, not
// modules of the patch) placed on lines over a duration in seconds, minutes,
// milliseconds, cycles, bars or beats. The play cursor runs over that
// duration once or in a loop; a clip under the cursor plays and is mixed into
// the timeline's outlets from the outlet its "panning position" names.
//
// Threads: Process (with the clips' blocks) runs on the patch's processing
// thread. Clips are created, loaded, pasted, deleted and cleared on the main
// thread: their files are loaded first and only their insertion into or
// removal from the played list happens under the patch lock. "pos" and
// "play loop" call CallBack on the thread that sets them; everything a panel
// shows is changed on the main thread, the block only moves the cursor.
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modules/audio/pgAudioSamplePlayer.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

class TpgAudio_TimeLine;
class TuTimeLinePanel;
class TuTimeLineWavePanel;
struct TPointF;

// Callback ids of the timeline's controls.
inline constexpr intptr_t idTimeLineDuration = 0xA11, idTimeLinePos = 0xA18, idTimeLineLoop = 0xA20,
                          idTimeLineClearAll = 0xA22;
// Posted by a clip to itself: its panel follows its length and place.
inline constexpr intptr_t idTimeLineItemPlace = 0xF0A5320;

// One clip of a timeline.
class TpgSampler_TimeLine : public TpgAudio_Sampler {
  public:
    TpgSampler_TimeLine(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                        bool AIsAbstractModule, TpgAudio_TimeLine* ATimeLine);

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateSettings() override;
    void CreateControls() override;
    void UpdateLength() override;
    void ProcessUserCurves() override {}
    void CreatePanControl() override;
    void ReinitStartPos() override;

    // Main thread: the panel placed from XPos, YPos and the length; the
    // place taken back from the panel.
    void UpdateSizeAndPos();
    void SetXYInfos();
    // The played length, and the whole file's, as fractions of the timeline.
    float GetDurationPc();
    // The same over a timeline duration already known (the block's).
    float DurationPcOf(double ATimeLineMs) const;
    // DurationPcOf for the timeline's block (its thread only), divided again
    // only when the length or the duration changed.
    float BlockDurationPc(double ATimeLineMs) {
        // Playing on since the length was read: it is what it was.
        const uint32_t steady = SteadySerial();
        if (steady != 0 && steady == FBlockPc.Steady && ATimeLineMs == FBlockPc.TimeLineMs) return FBlockPc.Pc;
        return BlockDurationPcRead(ATimeLineMs, steady);
    }
    float GetTotalFileDurationPC();
    // The width the whole file takes with the whole timeline shown.
    float GetTotalWidth();
    // Where the cursor at fraction f of the played length lies in the file:
    // inside the selection.
    float FilePosAt(float f) const;

    TpgAudio_TimeLine* TimeLine() const { return FTimeLine; }
    TuTimeLinePanel* TimeLinePanel() const;
    TuTimeLineWavePanel* ItemPanel() const;
    TuControlBase* PanelCtrl() const { return LivePanel(); }

    float XPos = 0, YPos = 0;
    float requestStartpos = 0;
    int32_t Panning = 1;
    TLongBool SingleChannel = 0;

  private:
    friend class TpgAudio_TimeLine;
    TpgAudio_TimeLine* FTimeLine;
    // Where the timeline's block last sent this clip's channels (the cells
    // it adds channel j into, the first Cells of them one after another; K
    // and M as in the block), and from what: it holds while the clip plays
    // on from the same full block (Steady, never 0 then), its panning and
    // "single channel" read the same and the timeline's outputs stand as
    // counted (Outputs). The timeline's block only.
    struct {
        uint32_t Steady = 0, Outputs = 0;
        int32_t Panning = 0;
        TLongBool Single = 0;
        int32_t K = 0, Cells = 0, M = 0;
        std::array<float*, SteadyCells> Sum{};
    } FRoute;
    // BlockDurationPc past its quick answer: the length read again.
    float BlockDurationPcRead(double ATimeLineMs, uint32_t ASteady);
    struct {
        float Length = NAN;
        double TimeLineMs = NAN;
        float Pc = 0;
        uint32_t Steady = 0; // SteadySerial when it was worked out
    } FBlockPc; // what BlockDurationPc last worked out, and from what (NaN: nothing yet)
};

class TpgAudio_TimeLine : public TpgAudioModuleWithCtrl, public TuPlayPositionOwner {
  public:
    using TpgAudioModuleWithCtrl::TpgAudioModuleWithCtrl;
    ~TpgAudio_TimeLine() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void Process() override;
    void CreateControls() override;
    void ExportMedia(const std::string& Dir) override;
    void onQuery() override;
    // A click on the panel: the next block moves the cursor there.
    void RequestPlayPosition(float APos) override;

    // "duration", or the format's default for 0.
    float GetDuration() const;
    void SetDuration(float v);
    int32_t DurationFormat() const;
    double GetDurationMS() const;

    // Main thread. A clip of AFileName with its panel at APoint, appended
    // to the played list; null when it could not be made.
    TpgSampler_TimeLine* CreateAndAddSampler(const std::string& AFileName, const TPointF& APoint,
                                             bool ASetVisible);
    // A clip loaded from ASection, BeforeAdd run on it, then appended; null
    // when it could not be made.
    TpgSampler_TimeLine* LoadItem(TuMemIniFile& AIniFile, const std::string& ASection, bool AShow,
                                  const std::function<void(TpgSampler_TimeLine&)>& BeforeAdd = {});
    // The clips ASection counts whose sections the file holds.
    void LoadItems(TuMemIniFile& AIniFile, const std::string& ASection, bool AStopAtFailure);
    void DeleteItem(TpgSampler_TimeLine* AToDelete);
    // Asks first (Yes/No) unless noPrompt or there is nothing to clear.
    void Clear(bool noPrompt);
    void HideAllCurves();
    void DurationChanged();

    // Processing thread.
    void CursorChanged(float APos);
    void StartActivation();
    void ProcessItems();
    void ClearAudio();

    TuTimeLinePanel* Panel() const;
    const std::vector<TpgSampler_TimeLine*>& Items() const { return ElementsList; }

    // ---- controls ----
    TuFader* DurationFader = nullptr;
    TuListBox* DurationFormatListBox = nullptr;
    TuButton *StopBtn = nullptr, *PlayBth = nullptr, *ClearAllBtn = nullptr;
    TuSwitch *PlayingSwitch = nullptr, *PlayLoopSwitch = nullptr, *RestartingTrigger = nullptr,
             *posChangedTrigger = nullptr;
    TuFader* CursorPosFader = nullptr;

    // ---- state (processing thread unless said) ----
    std::atomic<float> PosDemande{0}; // -1: none; set by "pos" and the panel
    TPlayState tagSynchro = stNone;
    double ActivationTime = 0, ppQDuration = 0, delta = 0;
    // The duration and format the clips' starts were last placed for (main
    // thread); -1: none.
    float OldDuration = -1;
    int32_t OldFormat = 0;
    TLongBool AutoShowVolumeCurve = LongBoolTrue;
    std::atomic<bool> Clearing{false};
    // The duration in ms as this block found it (processing thread).
    double BlockDurationMs = 0;

  private:
    // The synchro the time base follows in this block.
    TuSynchroPanel* Synchro(std::shared_ptr<TuSynchroPanel>& Hold) const;
    void StartDurationCount();
    void Advance();
    // Appends under the patch lock.
    void AddToList(TpgSampler_TimeLine* AItem);
    void SaveItems(TuMemIniFile& AIniFile, const std::string& nam);

    std::vector<TpgSampler_TimeLine*> ElementsList;
    // The outputs as the block last found them (the first OutputsCap of them) and a
    // count of their changes: events, cells, lengths, lending, the block
    // size. Checked at the start of each block and after each add into
    // them, so that a clip's route (FRoute) can stand across blocks.
    void CheckOutputs(int32_t B);
    static constexpr size_t OutputsCap = 16;
    struct {
        uint32_t Serial = 1;
        int32_t Block = 0, Channels = -1, Size = -1;
        std::array<const TEVT*, OutputsCap> Evt{};
        std::array<const float*, OutputsCap> Cells{};
        std::array<int32_t, OutputsCap> Len{};
        std::array<bool, OutputsCap> Lent{};
    } FOutputs;
};

void TimeLineKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
