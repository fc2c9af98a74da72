#pragma once
// The multi-sample MIDI sampler: a bank of elements (sample players with a
// note range, a velocity range, an attack and a release time and one gain
// per output) played from MIDI notes as voices with an envelope and pitch
// bend, kept in ".samplerbank" files, patches and presets.
//
// Threads: Process (with play, stop, stopAll, the pitch bend and the voices)
// runs on the patch's processing thread and neither allocates nor waits: it
// only tries LoadBankLocker and is silent for a block in which the lock is
// held elsewhere. Elements and voices are made and freed on the main thread
// only: the bank operations build the new elements first, then swap them in
// under LoadBankLocker; the voice pool is kept at the polyphony plus
// SpareVoices by requests the block posts to the main queue. A note on that
// finds no idle voice takes the oldest releasing one (its old sound fades
// out in one block), or is dropped and counted.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/modules/uDroppedFile.h"
#include "modules/audio/pgAudioSamplePlayer.h"

namespace tarvo {

class TpgAudio_Sampler_MIDI;
class TuOscilloscopePanel;
class TuMIDISamplerPanel;

// Callback ids of the sampler's own controls and commands.
inline constexpr intptr_t idMSGain = 4082, idMSPolyphony = 4083, idMSShowHide = 4084, idMSBankName = 4085,
                          idMSSamplesList = 4086, idMSRandomizeLists = 4087, idMSRandomizePitches = 4088,
                          idMSResetPitches = 4089;
inline constexpr intptr_t idMSSaveAs = 1028080, idMSOpen = 1028081, idMSClear = 1028082, idMSClean = 1028086;
// Posted by the block to the main queue: the voice pool wants topping up.
inline constexpr intptr_t idMSTopUpVoices = 0xF0A5320;
// Posted by a preset load off the main thread: the main thread loads the bank.
inline constexpr intptr_t idMSLoadPendingPreset = 0xF0A5321;
// An element's output gains changed.
inline constexpr intptr_t idElementOutputGains = 64018;
// An element's "root key" changed.
inline constexpr intptr_t idElementRootKey = 64021;

inline constexpr const char* SamplerBankFilter = "Sampler Bank files (*.samplerbank)| *.samplerbank";

// The voices kept beyond the polyphony, idle for the next notes.
inline constexpr int32_t SpareVoices = 4;
// The pool never holds more voices than this (its room is reserved once).
inline constexpr int32_t MaxPoolVoices = 2 * SamplerMaxVoices + SpareVoices;
// Note marks the editor keeps at most.
inline constexpr int32_t MaxNoteCursors = 21;

// The linear factor of a gain in dB: exactly 1 at 0 dB, 0 at or below -84 dB.
float ElementGainFactor(float dB);

// An element's note and velocity ranges.
struct TRangeBytes {
    uint8_t NoteMin, NoteMax, VeloMin, VeloMax;
};

class TMIDI_Sampler_Element : public TpgAudio_Sampler {
  public:
    using TpgAudio_Sampler::TpgAudio_Sampler;
    ~TMIDI_Sampler_Element() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void CreateCommands() override;
    void CreateControls() override;
    void CalcCoeffsOutput();
    int32_t SelectedFileIndex() const { return SelectedFile(); }
    TuControlBase* ElementPanel() const { return LivePanel(); }

    TRangeBytes Range() const {
        return {RangeNoteMin.load(std::memory_order_relaxed), RangeNoteMax.load(std::memory_order_relaxed),
                RangeVeloMin.load(std::memory_order_relaxed), RangeVeloMax.load(std::memory_order_relaxed)};
    }
    void SetRange(uint8_t NMin, uint8_t NMax, uint8_t VMin, uint8_t VMax);
    // The key at which the sample sounds as recorded: a note plays at its
    // interval from this key. Main thread; the block reads the byte.
    uint8_t RootKey() const { return RangeRootKey.load(std::memory_order_relaxed); }
    void SetRootKey(uint8_t AKey);

    // Written by the editor (main thread) while the block reads them: whole bytes.
    std::atomic<uint8_t> RangeNoteMin{36}, RangeNoteMax{36}, RangeVeloMin{0}, RangeVeloMax{127};
    std::atomic<uint8_t> RangeRootKey{36};
    TuFader *ReleaseTime = nullptr, *AttackTime = nullptr, *RootKeyFader = nullptr;
    float OldCoeffFade = 0;
    TEVT CurrCoeffFade;
    float CoeffFadeRe = 1, CoeffFadeAt = 0;
    std::vector<TuFader*> OutPutGains;
    // One factor per output, written by the gains' callback, read by the block.
    std::array<std::atomic<float>, AudioModuleMaxChannels> OutPutGainsCoeffs{};
};

class TMIDI_Sampler_Element_current : public TMIDI_Sampler_Element {
  public:
    using TMIDI_Sampler_Element::TMIDI_Sampler_Element;
    ~TMIDI_Sampler_Element_current() override;

    // The voice's block, called by its sampler. Real-time safe.
    void Process() override;
    void CreateSampleList() override {}
    void ProcessFade() override;
    void CreatePanControl() override {}
    // Real-time safe.
    void PitchBandChanged(float AValue);
    void ProcessOutputGains();
    // Stops borrowing its element's list.
    void Detach();
    // Entry k of the borrowed list becomes the voice's sample. Real-time safe.
    void PlayFile(int32_t k) { DoAffectFileNum(k); }

    uint8_t CurrentNote = 0, CurrentVelo = 0;
    TMIDI_Sampler_Element* source = nullptr;
    double ReleaseTimeValue = 0, StartReleaseTime = 0;
    double AttackTimeValue = 0, StartAttackTime = 0;
    float OriginalPitchOfset = 0;
    TpgAudio_Sampler_MIDI* audioSamplerParent = nullptr;
};

class TpgAudio_Sampler_MIDI : public TuModuleWithCtrl, public TOpensDroppedFile {
  public:
    TpgAudio_Sampler_MIDI(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                          bool AIsAbstractModule);
    ~TpgAudio_Sampler_MIDI() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Randomize() override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void Process() override;
    void CreateControls() override;
    void ExportMedia(const std::string& Dir) override;
    void onQuery() override;
    void doDblClick() override;

    // ---- the block's steps (processing thread, LoadBankLocker held; real-time safe) ----
    void play(int32_t Acuridx, int32_t ApitchOffset, uint8_t Avelo, uint8_t ANote, float AMicroTuning);
    void stop(uint8_t ANote);
    void stopAll();
    void ProcessPitchBend(uint8_t LSB, uint8_t MSB);
    void AddCursor(uint8_t Anote, uint8_t Avelo);

    // ---- the bank (main thread) ----
    // A new element (not yet in the bank) for Afname on the ranges; its root
    // key is ARootKey, or the lowest note of the range when ARootKey is -1.
    TMIDI_Sampler_Element* MakeElement(const std::string& Afname, uint8_t ANoteMin, uint8_t ANoteMax,
                                       uint8_t AVeloMin, uint8_t AVeloMax, int32_t ARootKey = -1);
    TMIDI_Sampler_Element* addSample(const std::string& Afname, uint8_t ANoteMin, uint8_t ANoteMax,
                                     uint8_t AVeloMin, uint8_t AVeloMax, int32_t ARootKey = -1);
    // A sound dropped on the sampler: into an empty bank it becomes one zone
    // over the whole keyboard and every velocity, rooted at ARootKey; into a
    // bank that has zones, a zone for that one key from layer ALayer (0..7)
    // up, as the range map places it.
    TMIDI_Sampler_Element* AddDroppedSound(const std::string& AFileName, int32_t ARootKey, int32_t ALayer);
    void removeSampler(TMIDI_Sampler_Element* sp);
    // The voice pool at the polyphony plus SpareVoices, with 2 idle at least.
    void TopUpVoices();
    void ShowHideMIDISamplerPanel();
    void doRandomizePitches();
    void doResetPitches();

    void SaveBank(TuMemIniFile& AIniFile, const std::string& nam);
    // The bank of section nam in place of the present one (built first, then swapped).
    void LoadBank(TuMemIniFile& AIniFile, const std::string& nam);
    // AFromInlet: a missing file is traced, never searched for with a dialog.
    bool OpenName(const std::string& AFilename, bool AFromInlet = false);
    // A sampler bank dropped on the module's box opens in it.
    bool TakesDroppedFile(const std::string& AFileName) const override;
    bool OpenDroppedFile(const std::string& AFileName) override;
    bool SaveName(const std::string& AFilename);
    void SaveAs();
    void Open();
    // False when the user kept the bank.
    bool ClearBank(bool ANoPrompt);
    void CleanBank();
    void SetCommaText(const std::string& ACommaText);
    void doSetFileName(const std::string& AFilename);
    int32_t GetBankCRC();
    std::string BankName() const;

    // ---- what tests and the editor read (main thread) ----
    int32_t ElementCount() const { return int32_t(SamplersList.size()); }
    TMIDI_Sampler_Element* Element(int32_t i) const { return SamplersList[size_t(i)]; }
    int32_t VoiceCount() const { return int32_t(SamplersEnCoursList.size()); }
    TMIDI_Sampler_Element_current* Voice(int32_t i) const { return SamplersEnCoursList[size_t(i)]; }
    std::vector<std::pair<uint8_t, uint8_t>> NoteCursors();
    TuOscilloscopePanel* DisplayPanel() const;

    TuFader *Gain = nullptr, *polyphony = nullptr, *globalPitch = nullptr, *microTuning = nullptr;
    TuFader *pitchBandRange = nullptr, *NoteOffset = nullptr, *BankNameField = nullptr, *CommaText = nullptr;
    TuFader* MIDIIn = nullptr;
    TuSwitch *Transpose = nullptr, *IgnoreNoteOFF = nullptr;
    std::vector<TuVuMeter*> OutPut;
    TuButton *ShowHideForm = nullptr, *RandomizeFilesLists = nullptr, *ResetPitches = nullptr,
             *RandomizePitches = nullptr;
    int32_t nbChannels = 2;
    float OldCoeffGain = 1;
    TEVT CurrCoeffGain;
    float PitchBandValue = 0;
    std::atomic<float> CoeffGain{1};
    std::atomic<int32_t> PolyValueInteger{4};
    // Note ons dropped for want of a voice.
    std::atomic<int32_t> DroppedNotes{0};
    // The bank lock: taken by every change of the bank or the pool; only tried by the block.
    std::recursive_mutex LoadBankLocker;
    // The range-map editor (owned); its visibility as the block reads it.
    TuMIDISamplerPanel* MIDISamplerPanel = nullptr;
    std::atomic<bool> MappingVisible{false};

  protected:
    // A rebuild frees the controls before CreateControls runs again: the
    // outlets are made anew only where their list holds none.
    void ForgetControl(const TuFader* AControl) override;

  private:
    std::vector<TMIDI_Sampler_Element*> SamplersList;
    std::vector<TMIDI_Sampler_Element_current*> SamplersEnCoursList;
    // The old sound of stolen voices, faded out, mixed into the next outlets.
    std::array<TEVT, AudioModuleMaxChannels> FStolen;
    bool FHasStolen = false;
    std::atomic<bool> FTopUpPosted{false};
    std::mutex FCursorsLock;
    std::array<std::pair<uint8_t, uint8_t>, MaxNoteCursors> FCursors{};
    int32_t FCursorCount = 0;
    std::string FBankName;
    std::mutex FPendingLock;
    std::shared_ptr<TuMemIniFile> FPendingPreset;
    std::string FPendingContext;
    void LoadPendingPreset();

    TMIDI_Sampler_Element_current* MakeVoice();
    void FreeVoices(std::vector<TMIDI_Sampler_Element_current*>& V);
    void FreeElements(std::vector<TMIDI_Sampler_Element*>& E);
    // Builds the elements of section nam (no lock, off the bank).
    std::vector<TMIDI_Sampler_Element*> BuildBank(TuMemIniFile& AIniFile, const std::string& nam);
    // Swaps a new bank in under LoadBankLocker and frees the old one and its voices.
    void SwapBank(std::vector<TMIDI_Sampler_Element*> ANew);
    void PostTopUp();
    void StealFade(TMIDI_Sampler_Element_current* V);
    void ReleaseVoice(TMIDI_Sampler_Element_current* V);
};

// Copies the audio files a bank file lists into ADir, each by its file
// name only; a sample already there is left as it is.
void ExportSamplerBankSamples(const std::string& ABank, const std::string& ADir);

// The element a note and velocity choose among Count ranges (RangeOf(k)):
// the nearest range edge among the ranges holding the velocity, the earlier
// one on equal distance; -1 when none holds it. Real-time safe.
template <class F> int32_t ChooseElement(int32_t Count, F RangeOf, int32_t Note, int32_t Velo) {
    int32_t best = 255, idx = -1;
    for (int32_t k = 0; k < Count; ++k) {
        const TRangeBytes r = RangeOf(k);
        const int32_t d = std::min(std::abs(Note - int32_t(r.NoteMin)), std::abs(Note - int32_t(r.NoteMax)));
        if (d < best && Velo >= int32_t(r.VeloMin) && Velo <= int32_t(r.VeloMax)) {
            best = d;
            idx = k;
        }
    }
    return idx;
}

void MIDISamplerKinds(std::vector<TModuleKind>& Out);
// The sampler's factory entry: a dropped bank file opens in the new sampler.
void RegisterMIDISamplerModules(TModuleTypeTable& Table);

} // namespace tarvo
