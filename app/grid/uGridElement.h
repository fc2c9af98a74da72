#pragma once
// TuGridElement: one block of a grid line. It begins at a position counted
// in sections, lasts a number of sections and is bound to one target that it
// switches on while the play cursor is inside it (with a fade-in) and off
// after it (with a fade-out): a fader (faded to a goal value or following a
// value curve), a switch, a button, a list box, a preset, an audio file that
// it plays into its line, or a module made for it in the grid's hidden
// patch. An abstract element carries captions only.
//
// Threads: ProcessGridElement and what it calls run in the grid block
// (engine thread, GridLocker held); values reach targets through the
// controls' thread-safe setters. Binding, positions, settings and the saved
// record belong to the main thread; the audio file is swapped under
// GridLocker.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model/uEVT.h"
#include "core/model/uSharedRecords.h"
#include "engine/modules/uCurvePanel.h"

namespace tarvo {

class TuGridPanel;
class TuAudioFile;
class TuFader;
class TuListBox;
class TuModule;
class TuFadeOutZonePanel;
class TuAudioStretchPanel;
class TClusterModuleIntf;
class TuFixture;
class TuMemIniFile;
struct TCursorInfo;

// The script module's type (made by the module factory).
inline constexpr int32_t GridScriptModuleNum = 355;
// The grid module's type: a grid inside a grid's cell.
inline constexpr int32_t GridModuleNum = 779;

enum TGridTargetKind : int32_t {
    gtkNone = 0,
    gtkFader,
    gtkSwitch,
    gtkButton,
    gtkListBox,
    gtkPreset,
    gtkAudio,
    gtkModule,
    gtkOther,
    gtkRack,
    gtkPatch,
    gtkDeviceItem,
    gtkCurveRecord,
    gtkFixture,
};

class TuGridElement : public TuCurvePanel {
  public:
    TuGridElement(TuGridPanel* AGrid, float L, float T, float W, float H);
    ~TuGridElement() override;

    // ---- Binding (main thread) ----
    void SetTargetObject(TuComponent* ATarget);
    TuComponent* Target() const { return FTargetObject; }
    TGridTargetKind TargetKind() const { return FTargetKind; }
    // Makes the element play a file into its line. False (traced) when the
    // file cannot be read; the element stays, captioned "Error:" + name.
    bool setAudioFile(const std::string& APath);
    // A module of type ANum made in the grid's hidden patch; only types the
    // module factory can make. False when it could not be made.
    // With a module file, the module made for it.
    bool SetModule(int32_t ANum, const std::string& AFileName = "");
    // A script module running the file, in the grid's hidden patch.
    bool SetScript(const std::string& AFileName);
    void SetAbstract(const std::string& ACaption, const std::string& ASourceCaption);
    // A fixture or fixture group of the workspace's light rig, kept by its
    // id (uGridElementFixture.cpp): every parameter sent, faded, from the
    // values it has now.
    void SetFixture(const TuFixture& AFixture);
    // Whether the rig holds the element's fixture (main thread).
    bool FixtureIsThere() const;
    // "rgb color" onto the goal values of the fixture's red, green and blue
    // parameters (main thread).
    void SetFixtureColor();

    // ---- Position (main thread) ----
    void SetStartSection(double X);
    void SetDuration(double X);
    void SetLine(int32_t N);
    // Under the grid's lock.
    void RecalcSamplePos();
    void ApplyMove();
    void SetWaveStartPos(double F);
    void SetWaveEndPos(double F);
    void CalcWaveSectionsSamplePos();
    void FixWaveDuration();

    // ---- Editing (uGridEditing.cpp; main thread) ----
    // The element's copy file: its record under "CLIPBOARD_GRID_ELEMENT".
    bool Copy(const std::string& AFileName);
    void Cut();
    void Delete();
    // A copy right after it on its line; null (traced) past the last section.
    TuGridElement* Duplicate();
    // The part after its first section boundary becomes a copy of its own
    // (the file window goes on where this part ends); null (traced) for an
    // element inside one section.
    TuGridElement* Split();
    // Traced when the element is locked.
    bool IsLocked() const;
    // Audio (uGridElementStretch.cpp): the section it starts in lasts as
    // long as the file (in seconds), the element fills it; one undo step.
    // False without a file.
    bool AdaptSectionDuration();
    // Opens the stretch panel for its file (not in the kiosk mode without audio).
    void Stretch();
    // The stretch panel's result: the element plays that file.
    void ApplyStretch(const std::string& ANewFileName) override;
    TuAudioStretchPanel* AudioStretchPanel = nullptr; // a child, made at first use
    // Private to this run.
    static const std::string& ClipboardFile();

    // ---- Gestures and drawing (uGridElementGestures.cpp; main thread) ----
    // The fade polygons, seven points each in the element's pixels, from
    // the sample positions.
    void CalcFadesSplines();
    // A length in samples as a fade duration in AFormat's unit (that of
    // section ASection for the musical units).
    float SamplesToFadeDuration(int64_t ASamples, int32_t ASection, int32_t AFormat) const;
    // Whether the file runs out before a length of ALength sections.
    bool DurationOutOfRange(double ALength) const;
    void RecalcWaveEndPos();
    void RecalcWaveStartPos();
    // The list or the value fader along the element's top, inside its border.
    void PlaceSubObject();
    // The waveform points of the file window (x in the element's pixels),
    // rebuilt when their number changes (WaveFormNbPoints < 0: at the next call).
    void doRecreateWaveForm();
    TuListWave WaveFormPoints;
    int32_t WaveFormNbPoints = 0;
    TEVT WaveForm;
    std::array<TPointF, 7> SplineFadeIn{}, SplineFadeOutInside{};
    bool CanFadeIn = true, CanFadeOut = true;
    // An audio element fades out inside itself; the others in a zone after
    // their end, made at the first need (a child of the element).
    bool FadeOutInside = false;
    TuFadeOutZonePanel* FadeOutZone = nullptr;
    float TopGridFadePos = 0;
    TLongBool SnapToGrid = LongBoolTrue;
    bool lineNumChanged = false;

    // Its visual is the grid element's (the curve panel's would not edit it).
    void TestAndCreateCtrl() override;
    std::string GetCaption() const override;
    // Its own colour without a live target, clg4 for a file, else the
    // target's colour made translucent.
    TAlphaColor GetBackColor() const override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& AName) override;
    void CreateSettings() override;
    void CreateCommands() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessSendToTrash(TuControlBase* ACtrl) override;
    void SetSamplerate(double ASampleRate) override;

    // ---- One block (grid block; real-time safe) ----
    // True when the block queued a preset recall.
    bool ProcessGridElement(TCursorInfo& ACursor);
    bool Activate(TCursorInfo& ACursor);
    void deActivate();
    void doDeActivate();
    // A rack, patch or device item target switched off while the element
    // plays (by hand): the next block switches it on again.
    bool TargetSwitchedOff() const;
    void CreateClusterFadeSettings(int32_t ATab);
    void ProcessFade();
    void ProcessWave(TCursorInfo& ACursor);
    void ProcessFaderCurve();
    void ProcessFaderSimple();
    void CalcCursorPos(const TCursorInfo& ACursor);
    void ResyncToGlobaCursorPos(int64_t AGlobalSamplePos);
    // The audio position this element should have at the start of section k
    // (-1 when it does not cover that section's start).
    int64_t WaveSamplePosAtSection(int32_t ASection) const;
    double GetFadeDurationMS(int32_t ASection, int32_t AFormat, float AValue) const;
    // A fixture target: found again whenever the rig changed (the block runs
    // under the engine's lock, under which fixtures go); null when gone.
    TuFixture* LiveFixture();
    void ActivateFixture();
    void ProcessFixture();
    // The faded parameters fade to 0 (the block, or the main thread).
    void ClearFixture();
    // The fixture's lines of the settings: colour, dimmer, a goal value, an
    // "active" and a "fade on" switch per parameter. The keys of the saved
    // element carry these values, so the lines are not saved (main thread).
    void CreateFixtureSettings(int32_t ATab);
    // A group's element read from a file: the group's parameters start from 0.
    void ResetFixtureGroup();
    // The fade state of the outer element that plays this element's grid module (0 without).
    int32_t GetModuleParentGridFadeState() const;
    float GetModuleParentGridFadeCoeff() const;
    bool IsAbstract() const { return isAbstract; }
    // Values, presets and captions fade in only; what plays or runs also fades out.
    bool FadesOut() const {
        return FTargetKind == gtkAudio || FTargetKind == gtkModule || FTargetKind == gtkOther ||
               FTargetKind == gtkRack || FTargetKind == gtkPatch || FTargetKind == gtkDeviceItem ||
               FTargetKind == gtkFixture;
    }

    double FStartSection = 0, FEndSection = 1, FDuration = 1;
    int32_t FLine = 0;
    // Vertical place inside the line, as fractions of its height.
    float FLocalToppc = 0, FLocalHeightpc = 1;
    int32_t FDurationInt = 1, FStartSectionInt = 0, FEndSectionInt = 1;
    int64_t FStartPosSample = 0, FEndPosSample = 0, FDurationSample = 0;
    int64_t LocalPosSample = -1;
    int64_t StartFadeOutPosSample = 0;
    const TCursorInfo* FActiveCursor = nullptr;
    std::string FAbstractCaption, FAbstractSourceCaption;
    float AudioVolumeCoeff = 1;
    float AudioLevel = 0; // dB
    TLongBool Locked = 0;
    TLongBool FadeOutOnlyOnExit = 0;
    bool FadeCanceled = false;
    bool FaderSimpleMode = false;
    bool justActivated = false;
    float FadeInDuration = 0, FadeOutDuration = 0;
    int32_t FadeInDurationFormat = 0, FadeInShape = 0, FadeOutDurationFormat = 0, FadeOutShape = 0;
    int64_t FadeInDurationSample = 0, FadeOutDurationSample = 0;
    TuGridPanel* gridPanel = nullptr;
    // The sub-objects: the goal value of a fader, the item of a list box.
    TuFader* FaderSimpleObject = nullptr;
    TuListBox* ListBoxObject = nullptr;
    TuWaveCurve* FaderCurve = nullptr;
    float FaderCurvePrevious = -1e30f;
    // Audio.
    TuAudioFile* Wave = nullptr;
    std::string WaveFileName, WaveShortFileName;
    double FWaveStartPos = 0, FWaveEndPos = 1;
    int64_t WaveStartPosSample = 0, WaveEndPosSample = 0, WaveSamplePos = 0;
    int32_t WaveLocation = 1;
    double WaveSampleRateFactor = 1;
    float WaveVolumeCurveCoeff = 1;
    std::vector<int64_t> WaveSectionsSamplePos;
    TEVT WaveEvtTmp, CurrCoeffAmp, currentFaderValue;
    std::vector<TEVT*> ObjectInitialValues; // owned
    // A cluster target: its members' values when the element became active
    // and, per member, whether the fade applies (sized on the main thread
    // under the grid lock; the block only reads them).
    std::vector<TEVT> ClusterInitialValues;
    std::vector<TLongBool> ObjectSettingsFades;
    TClusterModuleIntf* FCluster = nullptr;
    // A fixture target.
    int64_t FixtureID = 0;
    bool FixtureIsGroup = false;
    std::string FixtureCaption;
    std::vector<float> ObjectSettingsValues, ObjectInitialSettingsValues; // goal, start of the fade
    std::vector<TLongBool> ObjectSettingsActive, ObjectSettingsIsMaster;
    float FixtureMasterDimmer = 1;
    TAlphaColor FixtureColor = 0xFFFFFFFF;
    int64_t TargetID = -1;
    bool TargetIDNotFound = false;
    bool isAbstract = false;
    // The element traced its last "Drop in" and has not played since.
    bool FDropTraced = false;

    static constexpr intptr_t idElementFades = 71001, idElementGain = 71002, idElementFile = 71003,
                              idElementUndo = 71004, idElementRedo = 71005, idElementCopy = 71006,
                              idElementCut = 71007, idElementDuplicate = 71008, idElementStretch = 1044844,
                              idElementSplit = 1044845, idElementAdaptSection = 1044846,
                              idElementDelete = 71009, idElementFixtureColor = 215757,
                              idElementFixtureActive = 16776960; // + the parameter, up to 255

  private:
    void RecalcSamplePosLocked();
    TuModule* MakeModule(int32_t ANum, const std::string& AFileName, int32_t AQuery);
    void CreateSubObjects();
    // The picture at the element's left edge says what its target is.
    void ShowTargetIcon();
    void FreeSubObjects();
    void ReadAudioBlock(int32_t AChannel);
    void SaveFixture(TuMemIniFile& AIniFile, const std::string& AName) const;
    void LoadFixture(TuMemIniFile& AIniFile, const std::string& AName);
    static void SendFixtureValue(TuFixture& F, size_t I, int32_t AState, float AValue, float AUnfaded);
    TuFixture* FFixture = nullptr; // the block's (GridLocker held)
    uint64_t FFixtureGeneration = ~uint64_t(0);
    TuComponent* FTargetObject = nullptr;
    TGridTargetKind FTargetKind = gtkNone;
    TuComponent* FPlaceholder = nullptr;
};

// A target's kind after the grid's normalisation (knobs and gain faders are
// faders, preset list boxes list boxes, show switches switches).
TGridTargetKind GridTargetKindOf(const TuComponent* ATarget);

} // namespace tarvo
