/*
 * Plays a bank of sample zones from incoming MIDI through a pool of reusable voices. A
 * TMIDI_Sampler_Element holds a zone's files, ranges and settings, and a
 * TMIDI_Sampler_Element_current is a voice that borrows them through source while it sounds.
 * Process reads the MIDI inlet, lets play, stop and ProcessPitchBend change the pool, then runs
 * the voices, sums them and applies the gain. LoadBankLocker guards the zone list and the pool:
 * the main thread adds and removes under it, while the block only tries it. Voices are made on the
 * main thread, and the block asks for more through PostTopUp.
 */
#include "modules/audio/pgMIDISampler.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <utility>

#include "controls/base/uControlServices.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uSmallRandom.h"
#include "core/base/uStringsUtils.h"
#include "core/files/uFiles.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uSaveLoad.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/audio/papgDrawMidiSampler.h"
#include "modules/operators/pgAudioModule.h"
#include "modules/panels/papgDrawOscilloscope.h"
#include "platform/ui/uUiDialogs.h"

namespace tarvo {

namespace {

// A control that is absent reads as ADefault, so callers need no null check of their own.
float FaderValue(const TuFader* F, float ADefault = 0) {
    return F ? F->EVT->GetValue() : ADefault;
}

// Clamped while still 64 bits wide: 300 becomes the limit, where a bare cast would wrap it to 44.
uint8_t ToByte(int64_t V, int64_t Hi) {
    return uint8_t(std::clamp<int64_t>(V, 0, Hi));
}

// Stopping and releasing voices count too: their fade-out needs audio to work on.
bool Sounding(TPlayState S) {
    return S == stPlay || S == stStopAndplay || S == stStop || S == stRelease;
}

} // namespace

// The constant is ln(10) / 20, so -6 dB gives about 0.501 and 20 dB gives 10. From -84 dB down the
// result is exact silence, and 0 dB gives exactly 1 without rounding.
float ElementGainFactor(float dB) {
    if (dB == 0) return 1;
    return dB > -84 ? float(std::exp(0.115129255 * double(dB))) : 0.0f;
}

// ---- element ----

TMIDI_Sampler_Element::~TMIDI_Sampler_Element() = default;

// Each bound is an atomic of its own. A reader on another thread gets whole bytes, though not the
// four as one set.
void TMIDI_Sampler_Element::SetRange(uint8_t NMin, uint8_t NMax, uint8_t VMin, uint8_t VMax) {
    RangeNoteMin.store(NMin, std::memory_order_relaxed);
    RangeNoteMax.store(NMax, std::memory_order_relaxed);
    RangeVeloMin.store(VMin, std::memory_order_relaxed);
    RangeVeloMax.store(VMax, std::memory_order_relaxed);
}

// The fader is touched only when it exists and shows another key, so the key can also be set while
// there is no fader.
void TMIDI_Sampler_Element::SetRootKey(uint8_t AKey) {
    RangeRootKey.store(std::min<uint8_t>(AKey, 127), std::memory_order_relaxed);
    if (RootKeyFader && int32_t(RootKeyFader->EVT->GetValue()) != RootKey())
        RootKeyFader->SetValue(float(RootKey()), false);
}

void TMIDI_Sampler_Element::CreateCommands() {
    // Only the control base's: the player's commands are not an element's.
    TuModuleWithCtrl::CreateCommands();
}

void TMIDI_Sampler_Element::CreateControls() {
    TpgAudio_Sampler::CreateControls();
    if (TuControlBase* p = LivePanel()) {
        CanRandomize = HasRandomizeOption = CanReset = HasResetOption = 0;
        SavedInPreset = HasSaveInPresetOptions = CanHaveSettingsHelpFiles = CanFindInPatch = 0;
        SetAllTerm(false, false, false);
        SetAllLocation(IsInvisible);
        for (TuFader* f : {static_cast<TuFader*>(GainFader), static_cast<TuFader*>(pitch),
                           static_cast<TuFader*>(PlayLoopSwitch), static_cast<TuFader*>(ReverseSwitch),
                           static_cast<TuFader*>(playMode)})
            SetLocation(f, InModulePanel);
        // Shown only in the range-map editor, as the element it is.
        p->CanResize = p->CanEditDesign = 0;
        p->ForceQuickColorSet = LongBoolTrue;
        p->SetVisible(false);
        p->SetCanShow(false);
    }
    auto time = [&](const std::string& Capt) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, "ms", "%.2f");
        registerControlNoCallBack(f, true, true, true);
        f->SetMinMax(0, 100000);
        f->LogScale = lsLog;
        f->SetValue(0, false);
        f->DefaultValue = 0;
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    };
    // The key the sample sounds as recorded, beside the other values of the zone.
    RootKeyFader = TuFader::CreateIntSlider(this, "root key", 0, 0, "");
    registerControlDirectCallBack(RootKeyFader, true, false, true);
    // This id leads changes of the fader to the root key branch of CallBack.
    RootKeyFader->CallBackID = idElementRootKey;
    RootKeyFader->SetMinMax(0, 127);
    RootKeyFader->SetValue(float(RootKey()), false);
    RootKeyFader->DefaultValue = 60;
    if (LivePanel()) SetLocation(RootKeyFader, InModulePanel);
    AttackTime = time("attack time");
    SetSeparator(AttackTime, true, "envelop");
    ReleaseTime = time("release time");
    pitch->IsInteger = 0;
    pitch->FormatString = "%.2f";
    // Emptied first, so that running this again does not leave earlier sliders ahead of the new
    // ones and shift the output numbers.
    OutPutGains.clear();
    for (int32_t k = 1; k <= nbChannelsOut; ++k) {
        TuFader* g = TuFader::CreateGainSlider(this, "gain output " + std::to_string(k), 0, 0);
        registerControl(g, true, false, true);
        g->CallBackID = idElementOutputGains;
        if (k == 1) SetSeparator(g, true, "outputs");
        OutPutGains.push_back(g);
    }
    // Needs the finished slider list. From here on the voices find factors that match the sliders.
    CalcCoeffsOutput();
    CurrCoeffFade.create(this, std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock}));
    // One value of 1 stands for a constant full level until a fade writes a curve.
    CurrCoeffFade.setLen(1);
    CurrCoeffFade.Pvalue[0] = 1;
    CoeffFadeRe = 1;
}

// The conversion from dB happens here, when a slider changes, so that the voices only load a ready
// factor in each block. The loop ends at the shorter of the two lists.
void TMIDI_Sampler_Element::CalcCoeffsOutput() {
    for (size_t k = 0; k < OutPutGains.size() && k < OutPutGainsCoeffs.size(); ++k)
        OutPutGainsCoeffs[k].store(ElementGainFactor(FaderValue(OutPutGains[k])), std::memory_order_relaxed);
}

void TMIDI_Sampler_Element::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A message with a nonzero LParam goes to the base, even when it carries one of these ids.
    if (LParam == 0 && WParam == idElementOutputGains) return CalcCoeffsOutput();
    // Stores the rounded and clamped key directly. Going through SetRootKey could write back to
    // the fader that has just reported the change.
    if (LParam == 0 && WParam == idElementRootKey && RootKeyFader)
        return RangeRootKey.store(uint8_t(std::clamp(int32_t(std::nearbyint(RootKeyFader->EVT->GetValue())), 0, 127)),
                                  std::memory_order_relaxed);
    TpgAudio_Sampler::CallBack(Sender, Msg, WParam, LParam);
}

void TMIDI_Sampler_Element::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::SaveData(AIniFile, nam);
    const TRangeBytes r = Range();
    AIniFile.WriteInteger(nam, "NOTEMIN", r.NoteMin);
    AIniFile.WriteInteger(nam, "NOTEMAX", r.NoteMax);
    AIniFile.WriteInteger(nam, "VELOMIN", r.VeloMin);
    AIniFile.WriteInteger(nam, "VELOMAX", r.VeloMax);
    AIniFile.WriteInteger(nam, "ROOTKEY", RootKey());
}

void TMIDI_Sampler_Element::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::LoadData(AIniFile, nam);
    // A bank comes from outside: notes and velocities stay MIDI's.
    SetRange(ToByte(AIniFile.ReadInteger(nam, "NOTEMIN", 36), 127),
             ToByte(AIniFile.ReadInteger(nam, "NOTEMAX", 36), 127),
             ToByte(AIniFile.ReadInteger(nam, "VELOMIN", 0), 127),
             ToByte(AIniFile.ReadInteger(nam, "VELOMAX", 127), 127));
    // Banks saved before zones had a root key played from their lowest note.
    SetRootKey(ToByte(AIniFile.ReadInteger(nam, "ROOTKEY", RangeNoteMin.load()), 127));
    // Brings the output factors in line with the loaded gains without relying on a callback for
    // each slider.
    CalcCoeffsOutput();
}

// ---- voice ----

TMIDI_Sampler_Element_current::~TMIDI_Sampler_Element_current() {
    // The list is the element's.
    Detach();
}

// Drops everything borrowed from the element and makes the voice idle, so the element can be
// deleted while the voice stays in the pool. For a pooled voice this has to happen under
// LoadBankLocker, as removeSampler does it, or a block could be reading these pointers.
void TMIDI_Sampler_Element_current::Detach() {
    FilesList = nullptr;
    source = nullptr;
    Play.pwav = nullptr;
    Play.numTotSamp = Play.minPosSamp = Play.maxPosSamp = 0;
    FBlockPanel = nullptr;
    SetPlayState(stNone);
}

void TMIDI_Sampler_Element_current::Process() {
    Play.numSelectSampm1 = Play.maxPosSamp - 1;
    TMIDI_Sampler_Element* e = source;
    if (!e) {
        // Without an element there are no curves or gains to read, so the voice gives silence.
        ClearAudioOut();
        return;
    }
    // The curves are the element's panel's.
    FBlockPanel = e->Panel();
    FJustActivated = false;
    ProcessPitchCurve();
    if (Sounding(FPlayState)) {
        ProcessBlocs(PosDansEchDepart, PosDansEchDepartFloat);
        ProcessGainCurve();
        ProcessPanCurve();
    } else {
        ClearAudioOut();
    }
    // The fade may end the voice by setting stNone, but the audio of this block is still complete.
    // The sampler adds it and counts the voice as idle afterwards.
    ProcessFade();
    ProcessOutputGains();
}

// Shapes the level from engine time in milliseconds: a squared rise during the attack, a
// square-root fall during the release, and the base's fade in the other cases. Each branch leaves
// CoeffFadeAt and OldCoeffFade ready for the one that may follow.
void TMIDI_Sampler_Element_current::ProcessFade() {
    const double now = TarvoSettings.EngineTickCountMs;
    auto ramp = [&](float Target) {
        // One curve is made and then applied to every outlet, so the channels stay at equal level.
        SmoothValueToEVT(OldCoeffFade, CurrCoeffFade, Target, 0.999f);
        for (TuVuMeter* o : OutPut)
            o->EVT->MultEVTAudio(CurrCoeffFade);
    };
    if (FPlayState == stRelease) {
        if (ReleaseTimeValue > 0) {
            // Counts down from the level the attack had reached. From 1 with a release of 200 ms,
            // 100 ms leave t = 0.5 and a gain of about 0.707. A note let go at 0.25 reaches zero
            // after 50 ms already.
            const double t = std::max(0.0, double(CoeffFadeAt) - (now - StartReleaseTime) / ReleaseTimeValue);
            CoeffFadeRe = float(std::sqrt(t));
            ramp(CoeffFadeRe);
            // Tests the smoothed level and not the target, so the voice ends only when the level
            // applied to the audio has died away.
            if (OldCoeffFade < 1e-10f) SetPlayState(stNone);
        } else {
            // With no release time the voice moves on to stStop, and from the next block the
            // base's fade handles it.
            SetPlayState(stStop);
        }
        return;
    }
    if (FPlayState == stPlay && AttackTimeValue > 0) {
        // The min holds the level at 1 once the attack is over. Halfway through the attack r is
        // 0.5 and the level 0.25.
        const double r = std::min(1.0, (now - StartAttackTime) / AttackTimeValue);
        CoeffFadeAt = float(r * r);
        ramp(CoeffFadeAt);
        return;
    }
    // Both are set to full level, so that a release starting later counts down from 1.
    CoeffFadeAt = 1;
    OldCoeffFade = 1;
    TpgAudio_Sampler::ProcessFade();
}

// Fills the outlets the file has no channels for, then applies the zone's gain for each output.
// The copies come first, so each outlet takes the plain file signal and gets only its own gain.
void TMIDI_Sampler_Element_current::ProcessOutputGains() {
    const TuWaveFile* w = Play.pwav;
    const int32_t N = int32_t(OutPut.size());
    const int32_t n = w ? std::min(N, int32_t(w->waveFormat.data.nChannels)) : 0;
    if (n <= 0 || !source) return;
    // j counts outlets from 1. A mono file goes to all of them. For a stereo file on four outlets,
    // j = 3 copies outlet 0 and j = 4 copies outlet 1. The source index stays below n, so a copy
    // is never taken from another copy.
    for (int32_t j = n + 1; j <= N; ++j) {
        const TEVT& from = *OutPut[size_t(((j + 1) % n))]->EVT;
        TEVT& to = *OutPut[size_t(j - 1)]->EVT;
        to.setLen(from.Flen);
        std::copy(from.Pvalue, from.Pvalue + std::max(0, from.Flen), to.Pvalue);
    }
    for (int32_t k = 0; k < N; ++k)
        OutPut[size_t(k)]->EVT->Mult(source->OutPutGainsCoeffs[size_t(k)].load(std::memory_order_relaxed));
}

// Builds the whole offset anew from the fixed part that play stored. Adding the bend to
// PitchOffset instead would pile up with every message.
void TMIDI_Sampler_Element_current::PitchBandChanged(float AValue) {
    float micro = 0;
    if (audioSamplerParent && audioSamplerParent->microTuning) {
        const TEVT& m = *audioSamplerParent->microTuning->EVT;
        // The table repeats over the keyboard: with 12 entries, note 61 uses entry 1.
        if (m.Flen > 0) micro = m.Pvalue[CurrentNote % m.Flen];
    }
    PitchOffset = OriginalPitchOfset + AValue +
                  (audioSamplerParent ? FaderValue(audioSamplerParent->globalPitch) : 0.0f) + micro;
}

// ---- the sampler ----

TpgAudio_Sampler_MIDI::TpgAudio_Sampler_MIDI(TuComponent* AOwner, float L, float T, int32_t QIdx1,
                                             int32_t QIdx2, bool AIsAbstractModule)
    : TuModuleWithCtrl(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {}

TpgAudio_Sampler_MIDI::~TpgAudio_Sampler_MIDI() {
    // Comes first: a posted message, such as a request for voices, would otherwise reach an object
    // that is gone.
    if (TuMessagesHandler* h = MessagesHandler(qtMain)) h->DeleteAllMessages(this);
    std::vector<TMIDI_Sampler_Element_current*> v;
    std::vector<TMIDI_Sampler_Element*> e;
    {
        // The lists are only emptied under the lock, and the objects are deleted after it is
        // released.
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        v.swap(SamplersEnCoursList);
        e.swap(SamplersList);
    }
    // Voices go before elements, because they hold pointers into them.
    FreeVoices(v);
    FreeElements(e);
    // The field is null before the deletion starts, so code reached from the panel's destructor
    // finds no panel.
    delete std::exchange(MIDISamplerPanel, nullptr);
}

void TpgAudio_Sampler_MIDI::onQuery() {
    SetCaption("Sampler");
    QueryLabel1 = "caption_number_of_channels";
    QueryMinValue1 = 1;
    QueryMaxValue1 = AudioModuleMaxChannels;
    QueryDefaultValue1 = 2;
}

void TpgAudio_Sampler_MIDI::ForgetControl(const TuFader* AControl) {
    TuModuleWithCtrl::ForgetControl(AControl);
    for (TuVuMeter*& m : OutPut)
        ForgetFields(AControl, m);
    ForgetFields(AControl, Gain, polyphony, globalPitch, microTuning, pitchBandRange, NoteOffset, BankNameField,
                 CommaText, MIDIIn, Transpose, IgnoreNoteOFF, ShowHideForm, RandomizeFilesLists, ResetPitches,
                 RandomizePitches);
}

void TpgAudio_Sampler_MIDI::CreateControls() {
    // The clamp also bounds the index into FStolen further down.
    nbChannels = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
    SetBackColor(Palette(clMIDIModuleColor));
    CanRandomize = HasRandomizeOption = SavedInPreset = HasSaveInPresetOptions = LongBoolTrue;
    enum TCb { Direct, Queued, None };
    auto reg = [&](TuFader* F, bool Visible, TCb Cb, intptr_t Id) {
        if (Cb == Direct)
            registerControlDirectCallBack(F, true, false, Visible);
        else if (Cb == Queued)
            registerControl(F, true, false, Visible);
        else
            registerControlNoCallBack(F, true, false, Visible);
        // An Id of 0 keeps whatever id the registration gave the control.
        if (Id != 0) F->CallBackID = Id;
    };
    auto intSlider = [&](const std::string& Capt, float Lo, float Hi, float V, TCb Cb, intptr_t Id) {
        TuFader* f = TuFader::CreateIntSlider(this, Capt, 0, 0, "");
        reg(f, true, Cb, Id);
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        return f;
    };
    ShowHideForm = TuButton::CreateButton(this, "show hide mapping", 0, 0, false);
    reg(ShowHideForm, true, Queued, idMSShowHide);
    MIDIIn = TuFader::CreateMIDIFader(this, "midi in", 0, 0);
    reg(MIDIIn, true, None, 0);
    SetSeparator(MIDIIn, true, "midi");
    IgnoreNoteOFF = TuSwitch::CreateRightLed(this, "ignore note OFF", 0, 0);
    reg(IgnoreNoteOFF, true, None, 0);
    CreateControlLocation();
    CreateAudioOutlets(*this, OutPut, nbChannels);
    if (!OutPut.empty()) SetSeparator(OutPut[0], true, "audio out");
    Gain = TuFader::CreateGainSlider(this, "gain", 0, 0);
    reg(Gain, true, Direct, idMSGain);
    SetSeparator(Gain, true, "global settings");
    polyphony = intSlider("polyphony", 1, SamplerMaxVoices, 4, Direct, idMSPolyphony);
    polyphony->SavedName = "poly";
    globalPitch = intSlider("global pitch", -100, 100, 0, None, 0);
    globalPitch->SavedName = "pitch";
    globalPitch->EVT->MinMaxNoLimit = LongBoolTrue;
    pitchBandRange = intSlider("PB range", 0, 24, 2, None, 0);
    pitchBandRange->EVT->MinMaxNoLimit = LongBoolTrue;
    Transpose = TuSwitch::CreateRightLed(this, "transpose via MIDI", 0, 0);
    reg(Transpose, true, None, -1);
    Transpose->SetValue(1, false);
    Transpose->DefaultValue = 1;
    NoteOffset = intSlider("MIDI note offset", -100, 100, 0, None, 0);
    NoteOffset->EVT->MinMaxNoLimit = LongBoolTrue;
    microTuning = TuFader::CreateArrayValue(this, "micro tuning", 0, 0, "", "%.3f");
    reg(microTuning, true, None, 0);
    microTuning->SetMinMax(-1, 1);
    microTuning->EVT->MinMaxNoLimit = LongBoolTrue;
    // One entry per semitone of the octave to begin with. Notes pick their entry modulo the
    // length, so an array of another size repeats at its own period.
    microTuning->EVT->setLen(12);
    for (int32_t i = 0; i < 12; ++i)
        microTuning->EVT->Pvalue[i] = 0;
    BankNameField = TuFader::CreateFileName(this, "bank name", "samplerbank", SamplerBankFilter, 0, 0, "");
    reg(BankNameField, true, Queued, idMSBankName);
    BankNameField->DontNeedSave = LongBoolTrue;
    SetSeparator(BankNameField, true, "samples list");
    CommaText = TuFader::CreateTextField(this, "samples list", "", 0, 0);
    reg(CommaText, true, Queued, idMSSamplesList);
    CommaText->DontNeedSave = LongBoolTrue;
    auto hiddenButton = [&](const std::string& Capt, intptr_t Id) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        reg(b, false, Queued, Id);
        return b;
    };
    RandomizePitches = hiddenButton("randomize pitches", idMSRandomizePitches);
    ResetPitches = hiddenButton("reset pitches", idMSResetPitches);
    RandomizeFilesLists = hiddenButton("randomize lists", idMSRandomizeLists);
    CreateEndListControls(false, false);

    float L = 2, T = 0;
    if (TuModuleOwner* patch = Patch()) {
        L = patch->GetControlPanelBestXPos();
        T = patch->GetControlPanelBestYPos();
    }
    auto* p = new TuMIDISamplerDisplayPanel(this, L, T, 160, 77);
    p->FModuleParent = this;
    p->DropTarget = new TuBankDropTarget(p, *this);
    p->SetQuickColor(Palette(clMIDIFlow));
    p->SetVisible(true);
    panCtrl = p;

    // The editor is made once: a rebuild of the controls keeps it.
    if (!MIDISamplerPanel) MIDISamplerPanel = new TuMIDISamplerPanel(*this, 0, 0, 500, 700);
    // Room for a full block or a full voice block, whichever is longer, and never zero.
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    CurrCoeffGain.create(this, cap);
    for (int32_t c = 0; c < nbChannels; ++c)
        FStolen[size_t(c)].create(this, cap);
    CoeffGain = 1;
    SamplersList.reserve(128);
    // The block moves voices within the pool: its room is never grown there.
    SamplersEnCoursList.reserve(size_t(MaxPoolVoices));
    // Runs last, as new voices are built with nbChannels and go into the room just reserved.
    TopUpVoices();
}

TuOscilloscopePanel* TpgAudio_Sampler_MIDI::DisplayPanel() const {
    return dynamic_cast<TuOscilloscopePanel*>(LivePanel());
}

void TpgAudio_Sampler_MIDI::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) return TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    switch (WParam) {
    case idMSGain:
        // The dB value is converted here once, and the block loads only the finished factor.
        CoeffGain = ElementGainFactor(FaderValue(Gain));
        return;
    case idMSPolyphony:
        // Rounded and kept at 1 or more, so play always has room for one note.
        PolyValueInteger = std::max(1, int32_t(std::nearbyint(FaderValue(polyphony, 4))));
        // Posted instead of run here: this fader has a direct callback, and voices are to be made
        // on the main thread.
        PostTopUp();
        return;
    case idMSLoadPendingPreset:
        LoadPendingPreset();
        return;
    case idMSTopUpVoices:
        // Lowered before the pool is counted, so a request raised meanwhile posts a new message.
        FTopUpPosted = false;
        TopUpVoices();
        return;
    case idMSShowHide:
        ShowHideMIDISamplerPanel();
        return;
    case idMSBankName: {
        const std::string n = BankNameField->EVT->GetText();
        // Only a name that is not empty opens a bank, so clearing the field leaves the present one
        // loaded.
        if (!n.empty()) OpenName(n, true);
        return;
    }
    case idMSSamplesList: {
        const std::string t = CommaText->EVT->GetText();
        if (!t.empty()) SetCommaText(t);
        return;
    }
    case idMSRandomizeLists:
        Randomize();
        return;
    case idMSRandomizePitches:
        doRandomizePitches();
        return;
    case idMSResetPitches:
        doResetPitches();
        return;
    case idMSSaveAs:
        SaveAs();
        return;
    case idMSOpen:
        Open();
        return;
    case idMSClear:
        ClearBank(false);
        return;
    case idMSClean:
        CleanBank();
        return;
    default:
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- voices (main thread) ----

TMIDI_Sampler_Element_current* TpgAudio_Sampler_MIDI::MakeVoice() {
    // A failure is traced and returned as null, which ends the loop in TopUpVoices instead of
    // repeating a failing attempt.
    try {
        const TModuleIdentity part = SamplerPartIdentity();
        TModuleIdentityScope made(part);
        auto* v = NewModule<TMIDI_Sampler_Element_current>(nullptr, 0, 0, nbChannels, -1, true);
        v->PatchParent = PatchParent;
        // Gives the voice its way back to the global pitch and micro tuning, which
        // PitchBandChanged adds in.
        v->audioSamplerParent = this;
        v->ZeroCross = 0;
        return v;
    } catch (const std::exception& E) {
        TraceExceptionProc("TpgAudio_Sampler_MIDI.MakeVoice", E);
        return nullptr;
    }
}

// Adds one voice per round and counts afresh each time, since the block may start or end notes in
// between. The lock covers only the count and the push, not the slow construction, because a block
// that finds it taken is silent.
void TpgAudio_Sampler_MIDI::TopUpVoices() {
    for (;;) {
        int32_t size = 0, idle = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
            size = int32_t(SamplersEnCoursList.size());
            for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
                idle += v->PlayState() == stNone ? 1 : 0;
        }
        const int32_t target = std::min(MaxPoolVoices, PolyValueInteger.load() + SpareVoices);
        // Below the target the pool grows in any case. At the target it grows further only while
        // fewer than two voices are idle, for example when long releases hold them. MaxPoolVoices
        // ends it regardless.
        if (size >= MaxPoolVoices || (size >= target && idle >= 2)) return;
        TMIDI_Sampler_Element_current* v = MakeVoice();
        if (!v) return;
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        // The size was below MaxPoolVoices, for which room is reserved, so this push does not move
        // the list.
        SamplersEnCoursList.push_back(v);
    }
}

// The block may call this again and again until the main thread answers, and the flag lets only
// the first call post. With no message handler the flag is lowered, so that a later call can try
// again.
void TpgAudio_Sampler_MIDI::PostTopUp() {
    if (FTopUpPosted.exchange(true)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idMSTopUpVoices, 0, 0);
    else
        FTopUpPosted = false;
}

// The voices must already be out of the pool, as the lock is not taken here.
void TpgAudio_Sampler_MIDI::FreeVoices(std::vector<TMIDI_Sampler_Element_current*>& V) {
    for (TMIDI_Sampler_Element_current* v : V) {
        v->Detach();
        delete v;
    }
    V.clear();
}

// The elements must already be off SamplersList with their voices detached: a voice still pointing
// at one would read freed memory.
void TpgAudio_Sampler_MIDI::FreeElements(std::vector<TMIDI_Sampler_Element*>& E) {
    for (TMIDI_Sampler_Element* e : E) {
        try {
            delete e;
        } catch (const std::exception& X) {
            TraceExceptionProc("TpgAudio_Sampler_MIDI.FreeElements", X);
        }
    }
    E.clear();
}

// ---- elements (main thread) ----

TMIDI_Sampler_Element* TpgAudio_Sampler_MIDI::MakeElement(const std::string& Afname, uint8_t ANoteMin,
                                                          uint8_t ANoteMax, uint8_t AVeloMin,
                                                          uint8_t AVeloMax, int32_t ARootKey) {
    const TModuleIdentity part = SamplerPartIdentity();
    TModuleIdentityScope made(part);
    auto* e = NewModule<TMIDI_Sampler_Element>(nullptr, 0, 0, nbChannels, -1, true);
    e->PatchParent = PatchParent;
    if (e->FilesList) e->FilesList->location = 1; // in memory
    if (!Afname.empty()) e->AddFile(Afname);
    e->SetRange(ANoteMin, ANoteMax, AVeloMin, AVeloMax);
    // A negative root key means none was given. The zone's lowest note is used, and that key then
    // plays the sample untransposed.
    e->SetRootKey(ARootKey < 0 ? ANoteMin : uint8_t(std::min(ARootKey, 127)));
    e->initZeroCrossing();
    return e;
}

TMIDI_Sampler_Element* TpgAudio_Sampler_MIDI::addSample(const std::string& Afname, uint8_t ANoteMin,
                                                        uint8_t ANoteMax, uint8_t AVeloMin,
                                                        uint8_t AVeloMax, int32_t ARootKey) {
    // Files are loaded and ranges set before the lock is taken. The block is kept out only for the
    // push and never meets an unfinished zone.
    TMIDI_Sampler_Element* e = MakeElement(Afname, ANoteMin, ANoteMax, AVeloMin, AVeloMax, ARootKey);
    {
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        SamplersList.push_back(e);
    }
    if (MIDISamplerPanel) MIDISamplerPanel->CreateAndAddElement(e);
    return e;
}

TMIDI_Sampler_Element* TpgAudio_Sampler_MIDI::AddDroppedSound(const std::string& AFileName, int32_t ARootKey,
                                                              int32_t ALayer) {
    const uint8_t root = uint8_t(std::clamp(ARootKey, 0, 127));
    // A first sound plays on every key and at every velocity: a note is
    // heard whatever is played.
    if (SamplersList.empty()) return addSample(AFileName, 0, 127, 0, 127, root);
    // The layer sets the lowest velocity in steps of 16: layer 3 answers 48 to 127 and layer 7
    // answers 112 to 127. All layers reach up to 127 and so overlap.
    return addSample(AFileName, root, root, uint8_t(16 * std::clamp(ALayer, 0, 7)), 127, root);
}

// Takes the zone from the list and cuts its voices off in one locked step, so no block sees one
// without the other. A pointer that is not in the list changes nothing.
void TpgAudio_Sampler_MIDI::removeSampler(TMIDI_Sampler_Element* sp) {
    {
        std::lock_guard<std::recursive_mutex> lock(LoadBankLocker);
        auto it = std::find(SamplersList.begin(), SamplersList.end(), sp);
        if (it == SamplersList.end()) return;
        SamplersList.erase(it);
        // Its voices stay in the pool, idle and detached.
        for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
            if (v->source == sp) v->Detach();
    }
    // Deleted only after the lock is released and the editor has matched its view to the shortened
    // list.
    std::vector<TMIDI_Sampler_Element*> gone{sp};
    if (MIDISamplerPanel) MIDISamplerPanel->SyncElements();
    FreeElements(gone);
}

void TpgAudio_Sampler_MIDI::ShowHideMIDISamplerPanel() {
    TuMIDISamplerPanel* p = MIDISamplerPanel;
    if (!p) return;
    const bool show = !MappingVisible.load();
    if (show) {
        p->SetCanShow(true);
        p->SyncElements();
        {
            // Notes recorded while the editor was last open are not shown again.
            std::lock_guard<std::mutex> lock(FCursorsLock);
            FCursorCount = 0;
        }
    }
    p->SetVisible(show);
    // Set last: AddCursor starts recording only after the old cursors are gone.
    MappingVisible = show;
}

void TpgAudio_Sampler_MIDI::doDblClick() {
    if (!MappingVisible) ShowHideMIDISamplerPanel();
}

void TpgAudio_Sampler_MIDI::Randomize() {
    for (TMIDI_Sampler_Element* e : SamplersList)
        if (e->FilesList) e->FilesList->Randomize();
}

void TpgAudio_Sampler_MIDI::doRandomizePitches() {
    // One generator per thread, seeded at its first use, so later calls continue the sequence.
    static thread_local TSmallRandom gen{SmallRandomSeed()};
    std::uniform_real_distribution<double> d(0, 1);
    // Adds a whole number from -12 to 12 to the present pitch: a draw of 0.75 adds 6. As it builds
    // on the current value, repeated use can wander further than an octave.
    for (TMIDI_Sampler_Element* e : SamplersList)
        e->pitch->EVT->SetArrayValue(0,
                                     e->pitch->EVT->GetValue() + float(std::nearbyint((d(gen) - 0.5) * 24)));
}

void TpgAudio_Sampler_MIDI::doResetPitches() {
    for (TMIDI_Sampler_Element* e : SamplersList)
        e->pitch->EVT->SetArrayValue(0, 0);
}

void TpgAudio_Sampler_MIDI::ExportMedia(const std::string& Dir) {
    TuModuleWithCtrl::ExportMedia(Dir);
    for (TMIDI_Sampler_Element* e : SamplersList)
        e->ExportMedia(Dir);
}

// Keeps the latest notes in a fixed array, so recording one allocates nothing. When it is full,
// the others move down one place and the oldest is lost.
void TpgAudio_Sampler_MIDI::AddCursor(uint8_t Anote, uint8_t Avelo) {
    if (!MappingVisible) return;
    std::lock_guard<std::mutex> lock(FCursorsLock);
    if (FCursorCount >= MaxNoteCursors) {
        std::move(FCursors.begin() + 1, FCursors.end(), FCursors.begin());
        --FCursorCount;
    }
    FCursors[size_t(FCursorCount++)] = {Anote, Avelo};
}

// Returns a copy made under the lock, which the caller can go through while new notes come in.
std::vector<std::pair<uint8_t, uint8_t>> TpgAudio_Sampler_MIDI::NoteCursors() {
    std::lock_guard<std::mutex> lock(FCursorsLock);
    return {FCursors.begin(), FCursors.begin() + FCursorCount};
}

// ---- the block ----

void TpgAudio_Sampler_MIDI::ReleaseVoice(TMIDI_Sampler_Element_current* V) {
    V->SetPlayState(stRelease);
    // ProcessFade measures the release from this moment.
    V->StartReleaseTime = TarvoSettings.EngineTickCountMs;
}

// ANote is the number after the note offset, as play stored it. Only playing voices are released:
// a tail under way keeps its start time, where a new stamp would begin it again.
void TpgAudio_Sampler_MIDI::stop(uint8_t ANote) {
    for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
        if (v->CurrentNote == ANote && v->PlayState() == stPlay) ReleaseVoice(v);
}

// Uses stStop and not a release, so the zone's release time does not hold the sound.
void TpgAudio_Sampler_MIDI::stopAll() {
    for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
        if (v->PlayState() != stNone) v->SetPlayState(stStop);
    if (!SamplersEnCoursList.empty()) {
        std::lock_guard<std::mutex> lock(FCursorsLock);
        FCursorCount = 0;
    }
}

void TpgAudio_Sampler_MIDI::StealFade(TMIDI_Sampler_Element_current* V) {
    // Its old sound for this block, faded out, goes out beside the new note.
    V->Process();
    for (int32_t c = 0; c < nbChannels && c < int32_t(V->OutPut.size()); ++c) {
        TEVT& o = *V->OutPut[size_t(c)]->EVT;
        o.FadeOutAudio();
        // The first theft of a block clears the buffers and later ones add to them. Process mixes
        // the sum in and lowers the flag.
        if (!FHasStolen) FStolen[size_t(c)].ClearAudio();
        FStolen[size_t(c)].AddEVT(o);
    }
    FHasStolen = true;
}

// Starts a note on the zone at Acuridx, which must be a valid index. It makes room within the
// polyphony, picks a voice, copies the zone's settings into it and puts it last in the pool, which
// therefore runs from the oldest note to the newest.
void TpgAudio_Sampler_MIDI::play(int32_t Acuridx, int32_t ApitchOffset, uint8_t Avelo, uint8_t ANote,
                                 float AMicroTuning) {
    auto& pool = SamplersEnCoursList;
    const int32_t N = int32_t(pool.size()), P = PolyValueInteger.load(std::memory_order_relaxed);
    // Releases playing voices from the old end so that at most P - 1 go on. With N = 6 and P = 4,
    // positions 0 to 2 are let go and three can remain beside the new note.
    for (int32_t i = 0; i <= N - P && i < N; ++i)
        if (pool[size_t(i)]->PlayState() == stPlay) ReleaseVoice(pool[size_t(i)]);
    auto it = std::find_if(pool.begin(), pool.end(),
                           [](TMIDI_Sampler_Element_current* v) { return v->PlayState() == stNone; });
    bool stolen = false;
    if (it == pool.end()) {
        // With no idle voice, the first one already fading is taken. A playing voice is never cut
        // off: if there is nothing else, the note is dropped and counted.
        it = std::find_if(pool.begin(), pool.end(), [](TMIDI_Sampler_Element_current* v) {
            return v->PlayState() == stRelease || v->PlayState() == stStop;
        });
        if (it == pool.end()) {
            DroppedNotes.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        stolen = true;
    }
    TMIDI_Sampler_Element_current* v = *it;
    // Has to come before the changes below, while the voice still points at its old zone and
    // position.
    if (stolen) StealFade(v);
    pool.erase(it);
    TMIDI_Sampler_Element* e = SamplersList[size_t(Acuridx)];
    v->FilesList = e->FilesList;
    v->source = e;
    // A stolen voice arrives fading. Passing through stNone lets it start from the same state as
    // an idle one.
    v->SetPlayState(stNone);
    v->SetPlayState(stPlay);
    v->StartPos->EVT->SetArrayValue(0, FaderValue(e->StartPos));
    v->EndPos->EVT->SetArrayValue(0, FaderValue(e->EndPos, 1));
    // The part that stays fixed for the whole note is kept apart, because PitchBandChanged starts
    // from it whenever the bend moves.
    v->OriginalPitchOfset = float(ApitchOffset) + FaderValue(e->pitch);
    v->PitchOffset = v->OriginalPitchOfset + FaderValue(globalPitch) + PitchBandValue + AMicroTuning;
    v->Play.ZeroCrossMinPos = e->Play.ZeroCrossMinPos;
    v->Play.ZeroCrossMaxPos = e->Play.ZeroCrossMaxPos;
    v->CurrentNote = ANote;
    v->CurrentVelo = Avelo;
    const int32_t count = e->FilesList ? e->FilesList->filesCount : 0;
    const int32_t k = NextFileIndex(count, e->SelectedFileIndex(), e->playMode->getItemIndex(), -1);
    // -1 keeps the present file. Any other choice is made on the zone and not on the voice, so the
    // next note carries on from it.
    if (k != -1) {
        e->FileNumRequest = k;
        e->processSampleDemande(true);
    }
    // Follows the request above, so the voice plays the file chosen for this very note. The max
    // covers a zone with no file selected.
    v->PlayFile(std::max(0, e->SelectedFileIndex()));
    v->ReleaseTimeValue = FaderValue(e->ReleaseTime);
    v->AttackTimeValue = FaderValue(e->AttackTime);
    v->ReinitStartPos();
    // Velocity acts squared: 127 gives 1 and 64 about 0.254, before the zone's gain.
    const float vel = float(Avelo) / 127.0f;
    v->CoeffGain = vel * vel * ElementGainFactor(FaderValue(e->GainFader));
    const bool fwd = FaderValue(e->ReverseSwitch) == 0;
    v->isForward = v->Play.OldIsForward = fwd;
    const bool loop = FaderValue(e->PlayLoopSwitch) == 1;
    v->loopmode = loop;
    v->PlayLoopSwitch->EVT->SetArrayValue(0, loop ? 1.0f : 0.0f);
    // Reversed play starts at the upper limit and runs down.
    v->PosDansEchDepart = fwd ? v->Play.minPosSamp : v->Play.maxPosSamp;
    v->PosDansEchDepartFloat = double(v->PosDansEchDepart);
    v->StartAttackTime = TarvoSettings.EngineTickCountMs;
    // An attack rises from silence, not from the level at which the voice's last note ended.
    v->OldCoeffFade = 0;
    // Back in at the newest end. One voice was erased before, so the list needs no new memory.
    pool.push_back(v);
}

// Joins the two 7-bit halves and centres them: MSB 64 with LSB 0 gives 8192 / 16384 - 0.5 = 0.
// With a range of 2, the lowest position gives -2 and the highest just under 2. The value is kept,
// so notes started later are bent as well.
void TpgAudio_Sampler_MIDI::ProcessPitchBend(uint8_t LSB, uint8_t MSB) {
    PitchBandValue =
        float((double(MSB) * 128 + double(LSB)) / 16384.0 - 0.5) * 2 * FaderValue(pitchBandRange, 2);
    for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList)
        v->PitchBandChanged(PitchBandValue);
}

void TpgAudio_Sampler_MIDI::Process() {
    // Tried and never waited for, as waiting would hold up the audio thread for as long as the
    // main thread keeps the lock.
    std::unique_lock<std::recursive_mutex> lock(LoadBankLocker, std::try_to_lock);
    if (!lock.owns_lock()) {
        // The bank changes: a silent block, its notes dropped.
        for (TuVuMeter* o : OutPut)
            o->EVT->ClearAudio();
        return;
    }
    // Handled before the MIDI of this block, so notes arriving with the request still start.
    if (TarvoSettings.NeedAllNotesOff.IsOn() || NeedAllNotesOff) {
        stopAll();
        NeedAllNotesOff = false;
    }
    const TEVT& midi = *MIDIIn->EVT;
    const int32_t offset = int32_t(std::nearbyint(FaderValue(NoteOffset)));
    for (int32_t i = 0; i < midi.Flen; ++i) {
        const TMIDI* m = midi.GetMIDIArrayValue(i);
        if (!m) continue;
        // The low four bits are the channel, so notes from all channels are taken alike.
        const uint8_t st = m->Msg & 0xF0;
        if (st == 0x90 || st == 0x80) {
            // Note on and note off get the same shift and clamp. Otherwise stop would look for a
            // number that play never stored.
            const uint8_t note = uint8_t(std::clamp(int32_t(m->Data1) + offset, 0, 127));
            const uint8_t velo = m->Data2;
            const int32_t idx = ChooseElement(
                int32_t(SamplersList.size()), [&](int32_t k) { return SamplersList[size_t(k)]->Range(); },
                note, velo);
            if (st == 0x90) {
                if (idx >= 0) {
                    // Each key at its interval from the key the sample was recorded at.
                    const int32_t t =
                        Transpose->IsOn() ? int32_t(note) - int32_t(SamplersList[size_t(idx)]->RootKey()) : 0;
                    // Looked up with the shifted note, as PitchBandChanged does through
                    // CurrentNote, so a bend keeps the tuning.
                    const TEVT& mt = *microTuning->EVT;
                    const float micro = mt.Flen > 0 ? mt.Pvalue[note % mt.Flen] : 0.0f;
                    play(idx, t, velo, note, micro);
                }
                // Recorded even when no zone matches, so the editor can show a key that has no
                // sound.
                AddCursor(note, velo);
            } else if (!IgnoreNoteOFF->IsOn()) {
                // Every voice on the note, whatever layer its velocity chose.
                stop(note);
            }
        } else if (st == 0xB0) {
            // Controller 123 with value 0 is MIDI's All Notes Off. It works even when single note
            // offs are ignored.
            if (m->Data1 == 123 && m->Data2 == 0) stopAll();
        } else if (st == 0xE0) {
            ProcessPitchBend(m->Data1, m->Data2);
        }
    }
    for (TuVuMeter* o : OutPut)
        o->EVT->ClearAudio();
    // The faded remains of stolen voices join the sum here, so the gain below covers them too.
    if (FHasStolen) {
        for (int32_t c = 0; c < nbChannels; ++c)
            OutPut[size_t(c)]->EVT->AddEVT(FStolen[size_t(c)]);
        FHasStolen = false;
    }
    int32_t idle = 0;
    // The element panel shown in the editor follows its voices.
    const bool follow = MappingVisible.load(std::memory_order_relaxed) && needCptRefresh();
    for (TMIDI_Sampler_Element_current* v : SamplersEnCoursList) {
        if (v->PlayState() == stNone) {
            ++idle;
            continue;
        }
        v->Process();
        if (follow && v->source)
            if (TuControlBase* p = v->source->ElementPanel(); p && p->FVisible.IsOn())
                v->source->CursorPos->SetValue(v->CursorPos->EVT->GetValue(), true);
        for (int32_t c = 0; c < nbChannels && c < int32_t(v->OutPut.size()); ++c)
            OutPut[size_t(c)]->EVT->AddEVT(*v->OutPut[size_t(c)]->EVT);
        // Asked again after the voice has run, because its fade may have ended it in this block.
        idle += v->PlayState() == stNone ? 1 : 0;
    }
    TuModuleOwner* patch = Patch();
    const bool justActivated = patch && patch->PatchJustActivated();
    SmoothValueToEVT(OldCoeffGain, CurrCoeffGain, CoeffGain.load(std::memory_order_relaxed),
                     justActivated ? 0.0f : 0.999f);
    for (TuVuMeter* o : OutPut)
        o->EVT->MultEVTAudio(CurrCoeffGain);
    if (TuOscilloscopePanel* p = DisplayPanel(); p && p->GetVisible()) {
        const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
        // Two points per block go to the display, for B = 64 the samples 0 and 32, each summed
        // over the outlets and halved.
        for (int32_t i = 0; i < 2; ++i) {
            float s = 0;
            for (TuVuMeter* o : OutPut) {
                const TEVT& e = *o->EVT;
                const int32_t k = i * (B / 2);
                if (k < e.Flen) s += e.Pvalue[k];
            }
            p->QueueBuffer(1, s / 2, -1, 1);
        }
        // The queue is held to the panel's width in points, and to at least one.
        p->CapQueueCount(1, std::max(1, int32_t(std::nearbyint(p->GetWidth()))));
        if (needCptRefresh()) p->uFullPaint();
    }
    const int32_t P = PolyValueInteger.load(std::memory_order_relaxed);
    // The same limits as in TopUpVoices, checked with this block's idle count. A pool already at
    // MaxPoolVoices posts nothing, since no voice could be added.
    if (idle < 2 || int32_t(SamplersEnCoursList.size()) < std::min(MaxPoolVoices, P + SpareVoices)) {
        if (int32_t(SamplersEnCoursList.size()) < MaxPoolVoices) PostTopUp();
    }
}

} // namespace tarvo
