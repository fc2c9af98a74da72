#pragma once
// TuGridSection: one column of the grid arranger, a header button that holds
// the column's length (in a clock or tempo unit), what happens at its end
// (go on, loop, pause, repeat; which section follows) and what it does to
// the master synchro when it starts (on or off, restart, tempo, bar list).
//
// Threads: Process, ProcessEndOfSection, StartActivation and ProcessNext run
// in the grid block (engine thread, GridLocker held); the rest on the main
// thread. The sample span (PosStartSample ...) is written by the grid's
// RecalcSectionsSamplePos under GridLocker or while no block runs.
#include <cstdint>
#include <string>

#include "controls/standard/uButton.h"
#include "core/model/uSharedRecords.h"
#include "engine/synchro/uBarList.h"

namespace tarvo {

class TuGridPanel;

enum TGridLoopMode : int32_t { glmNext = 0, glmLoop = 1, glmPause = 2 };
enum TGridNextMode : int32_t {
    gnmNext = 0,
    gnmPrevious = 1,
    gnmFirst = 2,
    gnmLast = 3,
    gnmGoto = 4,
    gnmRandom = 5
};

class TuGridSection : public TuButton {
  public:
    TuGridSection(TuGridPanel* AGrid, int32_t ANumber, float L, float T);

    // Back to the defaults: 10 s, loop, synchro on and restarted, no tempo.
    void Clear();
    std::string GetCaption() const override;
    // The caption as the user gave it (no number).
    const std::string& SectionCaption() const { return FCaption; }
    std::string GetTarvoObjectCaption() const override;
    void SetCaption(const std::string& C) override;
    void SetWidth(float W) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;

    // ---- Duration ----
    float Duration() const { return FDuration; }
    // Stores the value, rebuilds its text and makes the grid recompute the
    // sample positions of every section.
    void SetDuration(float V);
    void SetDurationAsString();
    double GetRealDurationMS();
    double GetRealDurationPPQ();
    void SetSynchroInfo();

    // ---- Playback (grid block) ----
    void StartActivation(int64_t AGlobalSamplePos, int32_t APrevious);
    void Process(int64_t AGlobalSamplePos);
    void ProcessEndOfSection();
    void ProcessNext();
    int32_t GetRandomSectionNumber() const;
    // A press queued for the section's quantize point, when it quantizes and
    // the transport runs; false when it does not (the caller goes at once).
    bool PressQuantized();
    // Moves the play cursor to a fraction of this section (main thread; takes GridLocker).
    void SetCursorPos(double APos);
    void ApplyChangeLoopMode();
    void ApplyChangeAtTheEndMode();
    // The lines shown and the duration's unit as the section's modes give them (after an edit, a load, a clear).
    void ApplyLinesShown();
    void SetPlainTextDescription();
    // The header's loop mark: "x" and the count for a section played more
    // than once before it goes on, else none and the mode's picture.
    std::string LoopMarkText() const;
    const TuBitMap* LoopMarkPicture() const;
    // Draws the loop marks' pictures, once (main thread).
    void GivePictures();
    // How many tick intervals the grid draws across this section (at least 1).
    int32_t GetTickDivision() const;

    TuGridPanel* gridPanel = nullptr;
    int32_t currentRepeatCpt = 0;
    int32_t SectionNumber = 0;
    std::string DurationAsString;
    int32_t DurationFormat = 0;
    double CursorPos = 0;
    double OldCursorPos = 0;
    // A video player that drives CursorPos itself while its claim is fresh
    // (written under GridLocker by the player's block).
    TObjectTimeProtected VideoSynchroModule;
    TLongBool RestartSyncOnActivation = LongBoolTrue;
    int32_t LoopMode = glmLoop;
    int32_t NumberOfRepeat = 1;
    int32_t TempoMode = 0;
    float Tempo = DefaultTempo;
    TLongBool SynchroONOFF = LongBoolTrue;
    std::string StrBarList;
    std::string description;
    std::string plainTextDescription;
    int32_t EndGotoLineNum = 0;
    int32_t NextSectionMode = gnmNext;
    TSynchroInfo SynchroInfo{};
    int64_t PosStartSample = 0, PosDurationSample = 0, PosEndSample = -1;
    float FWidthSetting = 132;

    // Callback ids of the settings lines.
    static constexpr intptr_t idSectionCaption = 70001, idSectionLoop = 70002, idSectionDuration = 70003,
                              idSectionFormat = 70004, idSectionSynchro = 70005, idSectionTempo = 70006,
                              idSectionNextMode = 70007, idSectionDescription = 70008,
                              idSectionInsert = 70009, idSectionDuplicate = 70010, idSectionAdd = 70011,
                              idSectionDelete = 70012, idSectionUndo = 70013, idSectionRedo = 70014;

  private:
    // A press of a section that carries a timecode time moves the running
    // timecode there when it is more than 500 ms away.
    void JumpTimecode();
    float FDuration = 10;
    bool FPicturesPending = true;
};

} // namespace tarvo
