#pragma once
// The sample player and its recorder variant: one read head straight from
// the current file of the list, between the start and end of the selection,
// forwards or backwards at a pitch, once or looping in step with the synchro,
// shaped by the volume, pitch and pan curves of its waveform panel and by an
// automatic fade at the ends of the selection. Positions are fractions 0..1.
//
// Threads: Process and everything it calls run on the patch's processing
// thread and neither allocate nor wait (the recorder's lock is only tried).
// The waveform panel is touched on the main thread only: the block reads its
// curves through their own locks and the module's copy of the markers; the
// module posts what the panel must show, and the panel's edits come back as
// idCursorPanelChanged on the main queue.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/modules/uCursorPanel.h"
#include "engine/modules/uModuleIdentity.h"
#include "engine/modules/uWavePanel.h"
#include "modules/audio/pgAudioSampler.h"

namespace tarvo {

class TModuleTypeTable;

// Callback ids of the player's own controls.
inline constexpr intptr_t idPlayerDisplayArea = 4088, idPlayerVisibleCurve = 42753;
inline constexpr intptr_t idPlayerNbMarkers = 4081, idPlayerMarkers = 4082, idPlayerInsertMarker = 4083,
                          idPlayerGotoMarker = 4084, idPlayerClearMarkers = 4085, idPlayerNextMarker = 65386,
                          idPlayerPrevMarker = 65387;
// Posted by the player to itself (main queue): the panel takes the module's markers.
inline constexpr intptr_t idPlayerMarkersToPanel = 0xF0A5310;
// Posted: the panel takes the module's selection and cursor.
inline constexpr intptr_t idPlayerSelectionToPanel = 0xF0A5311;

// The sampler's row. The samplers the MIDI sampler makes for its zones and
// voices carry its number and caption under their own class name.
inline const TModuleIdentity SamplerIdentity{347, "TpgAudio_Sampler", "Sampler", "Audio Sources"};
inline TModuleIdentity SamplerPartIdentity() {
    TModuleIdentity id = SamplerIdentity;
    id.ClassName.clear();
    id.Family.clear();
    return id;
}

// The indexes of the panel's built-in curves.
enum TPlayerCurve : int32_t { pcVolume = 0, pcPitch = 1, pcPan = 2, pcUser1 = 3, pcUser2 = 4 };

// The loop modes ("loop mode").
enum TPlayerLoopMode : int32_t {
    lmFreeLoop = 0,
    lmCycle = 1,
    lmBar = 2,
    lmBeat = 3,
    lm8th = 4,
    lm16th = 5,
    lm2Bars = 6,
    lm16Bars = 13,
    lmLoopOnBar = 14,
    lmLoopOnBeat = 15
};

class TpgAudio_Sampler : public TpgAudio_Sampler_MIDI_Legacy,
                         public TuPlayPositionOwner,
                         public TuWaveFilesOwner {
  public:
    using TpgAudio_Sampler_MIDI_Legacy::TpgAudio_Sampler_MIDI_Legacy;
    ~TpgAudio_Sampler() override;

    void CreateControls() override;
    void CreateBasicControls() override;
    void AffectFileNum(int32_t n) override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateSettings() override;
    void Process() override;
    void processSampleDemande(bool AForce) override;
    bool ProcessPosChangesPart1() override;
    void UpdateLength() override;
    int32_t GetWaveFormSize() override;
    void doCallBackCreateWaveForm() override;
    void CallBackRefreshFileName() override;

    // ---- what the panel asks (main thread) ----
    void RequestPlayPosition(float APos) override;
    void EditWaveFile() override;
    void StretchWaveFile() override;
    TuControlBase* FilesListDisplay() override;

    // ---- the family's steps ----
    virtual void ProcessPitchCurve();
    virtual void ProcessUserCurves();
    virtual void ProcessFade();
    void CreateControlsMarker();
    virtual void CreatePanControl();
    // One block into the played outlets from the read position. Real-time safe.
    virtual void ProcessBlocs(int64_t& PosEchDepart, double& PosEchDepartFloat);
    virtual void ReinitStartPos();

    void ProcessGainCurve();
    void ProcessPanCurve();
    void ProcessSynchro();
    void CheckEnd(int64_t PosEchDepart);
    void UpdateCursorPos();
    void ClearAudioOut();
    void calcPitchIncrement(float P);
    void doReinitStartPos(float AStart, float AEnd);
    float GetSmoothVolumeCurve() const;
    float GetTotalFileDuration(bool AAdaptWithPitch);

    // ---- markers (the module's copy; the panel shows it) ----
    void DoGotoMarker();
    void DoGotoNextMarker(int32_t AIncrement);
    void RetrieveInfosFromPanel();
    void SetMarkers();
    void ProcessCurrentMarkerPos();
    void RefreshPanelWaveForm();
    // The last marker at or before APos in the module's copy, -1 before the first.
    int32_t CurrentMarkerOf(float APos) const;

    TuWavePanel* Panel() const;
    // The last block only played on (what the full one would have given).
    bool LastBlockSteady() const { return FSteady.Taken; }
    // The last block added each output c below this number into SteadySum[c] (where it was set).
    int32_t SummedChannels() const { return FSteady.Summed ? FSteady.Channels : 0; }
    // Output j's event as the last block left it.
    const TEVT* OutEVT(int32_t j) const {
        return FSteady.Taken && j < FSteady.Channels ? FSteady.Out[size_t(j)] : OutPut[size_t(j)]->EVT;
    }
    // While the next block may only play on: a number that changes with each
    // full block (and no edit came since); 0 otherwise. What the player's
    // controls gave when this number was read still holds while it stays.
    uint32_t SteadySerial() const { return FSteady.Armed && FSteady.Edits == EditCount() ? FSteady.Serial : 0; }

    // The most outputs a block taking the short way writes.
    static constexpr int32_t SteadyCells = 4;
    // What every steady block reads alike from the engine: read once a block
    // by an owner running many players.
    struct TSteadyContext {
        int32_t Block = 0;
        double Rate = 0;
        bool AdaptPitch = false;
        uint32_t CurveStates = 0;
    };
    static TSteadyContext SteadyContextNow();
    // The block run by an owner in place of Process when it may only play
    // on: AContext read this block, the player's patch (through
    // APatchParent, the owner's own) not in its first block, ASum as
    // SteadySum for this block. False when Process must run; nothing is
    // changed then.
    bool PlayOnSteady(const TSteadyContext& AContext, const TuComponent* APatchParent, float* const* ASum) {
        // The patch the owner found is the one the arming block found.
        if (!FSteady.Armed || PatchParent != APatchParent || PatchParent != FSteady.Parent ||
            !SteadyBlockIn(AContext, ASum))
            return false;
        FJustActivated = false;
        FSteady.Taken = true;
        return true;
    }
    // Set by an owner summing the outputs, before each block: the cells
    // (one block long, the owner's own) that a block taking the short way
    // also adds output c into, null for none; cleared by the owner after
    // the block. Only read by the block.
    std::array<float*, SteadyCells> SteadySum{};

    // ---- controls ----
    TuFader *UserCurve1 = nullptr, *UserCurve2 = nullptr;
    TuFader *DisplayStartPosFader = nullptr, *DisplayEndPosFader = nullptr;
    TuFader *NbMarkers = nullptr, *MarkersArray = nullptr, *GotoMarker = nullptr;
    TuFader *CurrentMarkerNum = nullptr, *CurrentMarkerCaption = nullptr;
    TuButton *InsertMarker = nullptr, *ClearMarkers = nullptr, *GotoNextMarker = nullptr,
             *GotoPrevMarker = nullptr;
    TuSwitch* AutoSetSelectionOnGotoMarkers = nullptr;
    TuListBox* VisibleCurve = nullptr;

    // ---- state (processing thread unless said) ----
    float OldCoeffVelo = 1, OldCoeffVeloL = 1, OldCoeffVeloR = 1;
    TEVT CurrCoeffVelo, CurrCoeffVeloL, CurrCoeffVeloR;
    bool loopmode = false;
    float fraction = 0;
    float PitchIncrement = 1;
    float PitchOffset = 0;
    int64_t PosDansEchDepart = 0;
    double PosDansEchDepartFloat = 0;
    float CoeffPanL = 1, CoeffPanR = 1, CoeffPan = 0;
    float OldPitch = 0;
    float justReinitStartPos = -1;
    float PitchCurveValue = 0;
    float autoFadeTime = 0;
    float DisplayStartPos = 0, DisplayEndPos = 1;
    int32_t OldGotoMarker = -1;
    // The markers as the module knows them, in the panel's order; changed
    // under MarkersLock by the inlets (any thread) and the panel's reports.
    std::vector<TuMarkerRec> Markers;
    std::mutex MarkersLock;
    // The panel shows its markers (its reports keep this copy for the block).
    std::atomic<bool> PanelShowsMarkers{false};

  protected:
    // The panel as the block found it (processing thread).
    TuWavePanel* FBlockPanel = nullptr;
    bool FJustActivated = false; // the patch's first block
    bool CurveModified(int32_t AIdx) const;
    float CurveValue(int32_t AIdx, float APos) const;
    float VolumeCurveFactor(float APos) const;
    float Pos() const;
    void SetPos(float P);
    void SelectionFromMarker(float s, float e);
    // Marker k's position and the next one's (1 after the last); false when there is no marker k.
    bool MarkerSpan(int32_t k, float& s, float& e);
    void PostSelf(intptr_t AId);
    void RequestNextFile();
    // AInputs: the recorder's input channels, 0 for as many as outputs.
    void CreatePlayerControls(bool ARecorder, int32_t AInputs = 0);
    // A new selection of the list: requested for the next start (processing thread).
    void TakeListSelection();
    // The panel AMake builds at the patch's best free place, made the module's visible panel.
    void CreateWavePanel(const std::function<TuWavePanel*(float L, float T)>& AMake);
    // The block read straight from a file in memory when none of its frames
    // meets the end of the selection, a wrap or an edge of the file (what the
    // frame loop gives, without its per-frame checks); false leaves it to
    // the loop. Real-time safe.
    // S: the wave and the selection's first and last playable frames, the
    // direction; AOut: the n output cells to fill; ASum (may be null, as may
    // each of its n cells): where each channel is also added, as the block
    // is written.
    struct TReadSpan {
        TuWaveFile* Wave;
        int64_t First, Last;
        bool Forward;
    };
    bool RenderInMemory(const TReadSpan& S, int64_t& Pos, double& PosF, int32_t n, int32_t B, bool wrap,
                        float* const* AOut, float* const* ASum = nullptr);
    std::vector<int64_t> FIdx;
    std::vector<float> FFract;
    std::vector<const float*> FMem; // the channels' samples, past SteadyCells of them
    std::vector<float*> FOutCells; // the full block's output cells
    // The list entry being played; a new selection waits for the next restart.
    int32_t PlayedFile = -1;
    // Set by kinds whose controls take no wires, so that every change of
    // their values comes from outside the block or from the owner's block,
    // each noted in EditCount: only they may take the steady block.
    bool FSteadyAllowed = false;

  private:
    // The steady block: a block that only reads on, gains and moves the
    // cursor, taken while nothing it depends on changed since a full block
    // left the player in that state (what the full block would give, bit for
    // bit). False when the full block must run; nothing is changed then.
    bool SteadyBlock();
    bool SteadyBlockIn(const TSteadyContext& C, float* const* ASum);
    // After a full block: whether the next one may be steady, and from what.
    void ArmSteadyBlock();
    bool AnyCurveModified() const;
    struct {
        bool Armed = false, Taken = false;
        bool Summed = false;  // the last block also added its outputs into SteadySum
        bool Forward = true;  // the direction played
        bool Gain = false;    // the outputs are multiplied by the gain
        uint32_t Edits = 0;
        uint32_t Serial = 0; // counts the full blocks that armed, never 0 then
        int32_t Block = 0;
        double Rate = 0;
        bool AdaptPitch = false;
        uint32_t CurveStates = 0;
        TuComponent* Parent = nullptr; // the patch parent, and what it is as a patch
        TuModuleOwner* Patch = nullptr;
        // The selection as the arming block left it (only a full block or a
        // counted edit changes it).
        TuWaveFile* Wave = nullptr;
        int64_t First = 0, Last = 0, End = 0, Frames = 0;
        // The wave's buffer stamp as the arming block left it, and the
        // channels' samples in memory then (Channels of them) with the frames
        // all of them hold (0 when one is not in memory).
        uint64_t MemStamp = 0;
        int64_t MemFrames = 0;
        std::array<const float*, SteadyCells> Mem{};
        // What the steady block writes, as the arming block left it: the
        // outputs' events and cells (Channels of them, at most SteadyCells)
        // and the cursor's cell, so that it reaches them without going
        // through the meters and the fader.
        int32_t Channels = 0;
        std::array<TEVT*, SteadyCells> Out{};
        std::array<float*, SteadyCells> OutCells{};
        float* Cursor = nullptr;
        // The block of the refresh cycle this player's cursor is shown on,
        // for the cycle length and the id it was worked out from.
        int32_t RefreshMax = 0, RefreshSlot = -1;
        int64_t RefreshId = 0;
    } FSteady;
    // needCptRefresh without its division on most blocks.
    bool SteadyRefreshDue();
    // FSteady's stamp and samples taken from w.
    void TakeSteadyMemory(const TuWaveFile& w);
};

class TpgAudio_Sampler_Recorder : public TpgAudio_Sampler {
  public:
    using TpgAudio_Sampler::TpgAudio_Sampler;
    void CreateControls() override;
};

void SamplePlayerKinds(std::vector<TModuleKind>& Out);
// Kinds registered with the table, each made with the channel question's
// default (2) when a drop asks nothing and then given the dropped file by ATake.
void RegisterKindsTakingFiles(TModuleTypeTable& Table, std::vector<TModuleKind> Kinds,
                              const std::function<void(TuModule*, const std::string&)>& ATake);
// The player kinds with the file a drop names added to their list.
void RegisterSamplePlayerModules(TModuleTypeTable& Table);

} // namespace tarvo
