/*
 * Plays a sample as two voices that take turns starting a grain, rendering both for each block and
 * handing the two results to the grain engine G to mix. Control changes do not touch the running
 * grain: callbacks store the new values in G and raise a request, which is applied when a grain
 * begins or, outside the playing and stopping states, at the next Process. Applying a size request
 * recomputes the speed, for the tempo-bound modes, and then the grain from the pitch increment.
 * The two voices must exist and G's table must be sized before any of this runs, which
 * CreateGrainControls takes care of. The free functions at the top hold the control handling and
 * take the module, engine and controls as arguments.
 */
#include "modules/audio/pgAudioGrainSamplePlayer.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

// The ids are given by the caller because NoteGrainControl later recognises a control by its
// CallBackID alone. A window list with an inlet is created hidden, and one without is visible.
TGrainControls CreateGrainControlSet(TuModule& M, intptr_t ASizeId, intptr_t ASpeedId, intptr_t AModeId,
                                     intptr_t AWindowId, bool ASpeedOutlet, bool AWindowInlet) {
    TGrainControls c;
    auto slider = [&](const std::string& Capt, const std::string& Symb, float Lo, float Hi, float V, bool Out,
                      intptr_t Id) {
        TuFader* f = TuFader::CreateFloatSlider(&M, Capt, 0, 0, Symb, "%.2f");
        M.registerControlDirectCallBack(f, true, Out, true);
        f->CallBackID = Id;
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        f->LogScale = lsLog;
        return f;
    };
    auto combo = [&](const std::string& Capt, const char* Items, bool In, bool Visible, intptr_t Id) {
        TuListBox* l = TuListBox::CreateComboBox(&M, Capt, 0, 0, Items);
        M.registerControlDirectCallBack(l, In, false, Visible);
        l->CallBackID = Id;
        l->setItemIndex(0);
        return l;
    };
    c.GrainSize = slider("grain size", "ms", 1, MaxGrainMs, 50, false, ASizeId);
    c.GrainSize->SavedName = "grain";
    M.SetSeparator(c.GrainSize, true, "grain settings");
    c.Speed = slider("speed", "%", 0, 10000, 100, ASpeedOutlet, ASpeedId);
    c.SpeedMode = combo("speed mode", GrainSpeedModeItems, true, true, AModeId);
    c.SpeedMode->SavedName = "speedmode";
    c.WinTyp = combo("window", GrainWindowItems, AWindowInlet, !AWindowInlet, AWindowId);
    return c;
}

// Copies the one control that called into G and raises the matching request. A window change asks
// only for a new window; size, speed and mode, or any input the caller flags through AGrainInput,
// ask for a new grain size. An id that matches nothing, without AGrainInput, leaves G alone.
void NoteGrainControl(TGrainEngine& G, const TGrainControls& C, intptr_t WParam, bool AGrainInput) {
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    if (is(C.GrainSize)) G.GrainMs = C.GrainSize->EVT->GetValue();
    if (is(C.Speed)) G.SpeedPc = C.Speed->EVT->GetValue();
    if (is(C.SpeedMode)) G.SpeedMode = C.SpeedMode->getItemIndex();
    if (is(C.WinTyp)) {
        G.Window = C.WinTyp->getItemIndex();
        G.ChangeWindowRequest = true;
    } else if (AGrainInput || is(C.GrainSize) || is(C.Speed) || is(C.SpeedMode)) {
        G.ChangeGrainSizeRequest = true;
    }
}

// Copies every control without raising a request, so the caller has to recompute the grain and the
// window itself, as LoadData does.
void TakeGrainControls(TGrainEngine& G, const TGrainControls& C) {
    G.GrainMs = C.GrainSize->EVT->GetValue();
    G.SpeedPc = C.Speed->EVT->GetValue();
    G.SpeedMode = C.SpeedMode->getItemIndex();
    G.Window = C.WinTyp->getItemIndex();
    G.SizeTable(TarvoSettings.SampleRate, TarvoSettings.BLOC);
}

// Zero means that no duration is imposed: it is returned for mode 0 and when there is no synchro
// panel. A missing fader counts as 0 ms in the calculation.
float GrainModeMs(const TuModule& M, int32_t AMode) {
    if (AMode == 0) return 0;
    std::shared_ptr<TuSynchroPanel> hold;
    const TuSynchroPanel* sync = SamplerSynchro(M, hold);
    if (!sync) return 0;
    auto ms = [](const TuFader* F) { return F ? F->EVT->GetValue() : 0.0f; };
    return GrainModeDuration(AMode, ms(sync->CycleDurationFader), ms(sync->BarDurationFader));
}

bool GrainTempoMoved(const TuModule& M, int32_t AMode, float& AOldTempo) {
    std::shared_ptr<TuSynchroPanel> hold;
    const TuSynchroPanel* sync = SamplerSynchro(M, hold);
    const float t = sync && sync->TempoFader ? sync->TempoFader->EVT->GetValue() : 0;
    // The old tempo is left as it was in mode 0, so a change made there is not lost. If the tempo
    // goes from 120 to 130 in mode 0, the first call after another mode is chosen returns true,
    // and the next one false.
    if (t == AOldTempo || AMode == 0) return false;
    AOldTempo = t;
    return true;
}

// ---- creation ----

void TpgAudio_Sampler_Grain::onQuery() {
    TpgAudio_Sampler::onQuery();
}

void TpgAudio_Sampler_Grain::CreateControls() {
    CreateGrainPlayer(false);
}

void TpgAudio_Sampler_Recorder_Grain::CreateControls() {
    CreateGrainPlayer(true);
}

void TpgAudio_Sampler_Grain::CreateGrainPlayer(bool ARecorder) {
    CreatePlayerControls(ARecorder);
    // Must be cleared before the call below, since CalcGrainSize adds it to the pitch.
    PitchCurveValue = 0;
    CreateGrainControls();
}

void TpgAudio_Sampler_Grain::CreateGrainControls() {
    SetTerm(MIDIIn, false, false, false);
    SetTerm(polyphony, false, false, false);
    CursorPos->FaderEnabled = 0; // it shows the grain position
    const TGrainControls c =
        CreateGrainControlSet(*this, idGrainSize, idGrainSpeed, idGrainSpeedMode, idGrainWindow, true, true);
    GrainSize = c.GrainSize;
    Speed = c.Speed;
    SpeedMode = c.SpeedMode;
    WinTyp = c.WinTyp;
    // Sends pitch changes to CallBack under an id of this module, where they count as a grain
    // input and lead to a new grain size.
    pitch->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    pitch->CallBackID = idGrainPitch;
    for (int32_t i = 0; i < 2; ++i) {
        auto& v = TabEncours[size_t(i)];
        if (!v) v = std::make_unique<TuCurrentSample>(Play);
        v->Init(0.5f, 1, CoeffGain);
        v->Active = true;
    }
    Play.Granular = true;
    FileNumRequest = -1;
    // The order matters: the table is sized for the rate and block first, then the grain is set,
    // then the window is built. SetBlocSize and LoadData keep the same order.
    G.SizeTable(TarvoSettings.SampleRate, TarvoSettings.BLOC);
    CalcGrainSize();
    BuildGrainWindow(true);
    ClearAudioOut();
    // Room for the largest block a voice may render, and at least one sample even if BLOC is zero.
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    for (int32_t c = 0; c < nbChannelsOut; ++c)
        TEvtTmp2[size_t(c)].create(this, cap);
}

void TpgAudio_Sampler_Grain::SetBlocSize(int32_t Size) {
    TpgAudio_Sampler::SetBlocSize(Size);
    // Off the audio thread: the table grows for the new format, and the grain follows.
    TPatchLock lock(*this);
    G.SizeTable(TarvoSettings.SampleRate, TarvoSettings.BLOC);
    CalcGrainSize();
    BuildGrainWindow(true);
}

// Dereferences without a test, so it may be called only once CreateGrainControls has made the
// voices. ReinitStartPos and ProcessPosChangesPart1 test TabEncours themselves before using it.
TuCurrentSample& TpgAudio_Sampler_Grain::Voice(int32_t i) {
    return *TabEncours[size_t(i)];
}

void TpgAudio_Sampler_Grain::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::LoadData(AIniFile, nam);
    TakeGrainControls(G, Controls());
    CalcGrainSize();
    BuildGrainWindow(true);
}

// ---- requests ----

void TpgAudio_Sampler_Grain::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgAudio_Sampler::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    // Pitch, the selection bounds and the file are not stored in G, but the grain calculation
    // depends on them, so a change to one still has to raise the size request.
    NoteGrainControl(G, Controls(), WParam,
                     is(pitch) || is(StartPos) || is(EndPos) || is(FilesListComboBox) ||
                         WParam == idFileListSelected);
}

void TpgAudio_Sampler_Grain::ApplyGrainRequests() {
    G.ApplyRequests([this] { CalcGrainSize(); });
}

void TpgAudio_Sampler_Grain::Process() {
    // Stopped, a request takes effect at once (the grain cycle restarts anyway).
    if (FPlayState != stPlay && FPlayState != stStop && FPlayState != stStopAndplay) ApplyGrainRequests();
    TpgAudio_Sampler::Process();
}

// ---- grain ----

void TpgAudio_Sampler_Grain::CalcGrainSize() {
    // Comes before SetGrain because a tempo-bound mode replaces G.SpeedPc here.
    SetSpeedFromDuration(GrainModeMs(*this, G.SpeedMode.load()));
    const float incr = CalculeIncr(Play.pwav, true, pitch->EVT->GetValue() + PitchCurveValue, 0.5f);
    G.SetGrain(TarvoSettings.SampleRate, TarvoSettings.BLOC, incr, true);
}

void TpgAudio_Sampler_Grain::SetSpeedFromDuration(float ms) {
    // Keeps the speed set by the user when no duration is imposed, and keeps the division below
    // from meeting a zero.
    if (ms == 0) return;
    G.SpeedPc = (EndPos->EVT->GetValue() - StartPos->EVT->GetValue()) * lengthms->EVT->GetValue() / ms * 100;
    Speed->EVT->SetArrayValue(0, G.SpeedPc.load());
}

void TpgAudio_Sampler_Grain::BuildGrainWindow(bool AForce) {
    G.BuildWindow(AForce);
}

bool TpgAudio_Sampler_Grain::GrainTempoChanged() {
    return GrainTempoMoved(*this, G.SpeedMode.load(), OldTempo);
}

// The voices go to an end of the whole sample, while Realposvalue goes to an end of the selection;
// backward play takes the far end in both cases.
void TpgAudio_Sampler_Grain::ResetGrainVoices() {
    const bool fwd = isForward;
    for (int32_t i = 0; i < 2; ++i) {
        TuCurrentSample& v = Voice(i);
        v.PosDansEchDepart = fwd ? 0 : Play.numTotSamp;
        v.PosDansEchDepartFloat = double(v.PosDansEchDepart);
    }
    Realposvalue = fwd ? StartPos->EVT->GetValue() : EndPos->EVT->GetValue();
}

void TpgAudio_Sampler_Grain::ReinitStartPos() {
    TpgAudio_Sampler::ReinitStartPos();
    if (!TabEncours[0] || !TabEncours[1]) return;
    ResetGrainVoices();
    G.ResetCycle();
}

bool TpgAudio_Sampler_Grain::ProcessPosChangesPart1() {
    // A request is a fraction of the whole sample, with -1 for none. A request of 0.25 on 44100
    // samples puts the player and both voices at sample 11025.
    if (PosRequest == -1) return false;
    PosDansEchDepartFloat = double(Play.numTotSamp) * PosRequest;
    PosDansEchDepart = static_cast<int64_t>(PosDansEchDepartFloat);
    for (int32_t i = 0; i < 2 && TabEncours[size_t(i)]; ++i) {
        Voice(i).PosDansEchDepart = PosDansEchDepart;
        Voice(i).PosDansEchDepartFloat = PosDansEchDepartFloat;
    }
    Realposvalue = PosRequest;
    TpgAudio_Sampler::ProcessPosChangesPart1();
    return true;
}

// Takes the duration from the selected file, else from the recording, else 0. A recording of 88200
// samples at 44100 Hz gives 2000 ms, shown as 1000 ms when 0.25 to 0.75 is selected. The values
// are set without callbacks, so showing a length does not come back as a user change.
void TpgAudio_Sampler_Grain::UpdateLength() {
    const double rate = TarvoSettings.SampleRate;
    float ms = 0;
    TuAudioFile* f = FileAt(SelectedFile());
    if (f)
        ms = float(f->RealDurationMs());
    else if (CanRecord && RecWave && RecWave->theWave && rate > 0)
        ms = float(1000.0 / rate * double(RecWave->theWave->numSamples()));
    lengthms->SetValueNoCallBack(ms * (EndPos->EVT->GetValue() - StartPos->EVT->GetValue()));
    if (FilesList) {
        numOfFiles->SetValueNoCallBack(float(FilesList->Count()));
        if (f) originalLengthms->SetValueNoCallBack(float(f->RealDurationMs()));
    }
}

void TpgAudio_Sampler_Grain::ProcessPitchCurve() {
    TpgAudio_Sampler::ProcessPitchCurve();
    // Asks only when the curve has moved, so a steady curve does not cause the grain to be
    // recomputed again and again.
    if (PitchCurveValue != OldPitchCurveValue) {
        G.ChangeGrainSizeRequest = true;
        OldPitchCurveValue = PitchCurveValue;
    }
}

void TpgAudio_Sampler_Grain::ProcessBlocs(int64_t& Pos, double& PosF) {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    if (GrainTempoChanged()) G.ChangeGrainSizeRequest = true;
    const float start = StartPos->EVT->GetValue(), end = EndPos->EVT->GetValue();
    // Everything that changes the grain happens on its first block, so size and speed stay fixed
    // between two starts.
    if (G.CptBloc == 0) {
        ApplyGrainRequests();
        G.CurrentStream = (G.CurrentStream + 1) % 2;
        // The advance is half a grain at the chosen speed, as a fraction of the sample; 200 joins
        // the percent and the half. With blocks of 64, 20 blocks per grain, speed 100 and 64000
        // samples, it is 640 / 64000 = 0.01. An empty sample gives 0 instead of a division by
        // zero.
        const double step = Play.numTotSamp > 0 ? double(B) * G.SpeedPc.load() / double(Play.numTotSamp) *
                                                      G.NbBlocsGrain / 200
                                                : 0;
        bool wrapped = false;
        if (isForward) {
            Realposvalue += float(step);
            if (Realposvalue > end || Realposvalue < start) {
                Realposvalue = start;
                wrapped = true;
            }
        } else {
            Realposvalue -= float(step);
            if (Realposvalue >= end || Realposvalue < start) {
                Realposvalue = end;
                wrapped = true;
            }
        }
        // Passing a bound ends playing in every mode but the free loop. The method goes on from
        // here, so the current block is still handled.
        if (wrapped && SynchroMode->getItemIndex() != lmFreeLoop) SetPlayState(stStop);
        G.RestartVoice(Voice(G.CurrentStream), Voice(1 - G.CurrentStream), isForward);
    }
    // Noted before voice 0 renders, because that render may move the selection to another file;
    // the comparison after it relies on this value.
    OldFileNumber = SelectedFile();
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    // With no channel to fill or no more than one sample position, the block is silent and Pos and
    // PosF keep the caller's values.
    if (n <= 0 || Play.maxPosSamp <= 1) {
        ClearAudioOut();
        return;
    }
    isplaying = true;
    // These settings are refreshed before either voice renders, so both work from the same ones
    // within a block.
    Play.HiQuality = HiQuality != 0;
    Play.WrapReads = recmode && recmode->getItemIndex() > rmOverdub;
    Play.FileMode = playMode->getItemIndex();
    Play.LoopSynchro = PlayLoopSwitch->IsOn();
    Play.StartPos = start;
    Play.EndPos = end;
    Play.ZeroCross = ZeroCross != 0;
    Play.JustActivated = FJustActivated;
    // Voice 1 needs buffers of its own, as Mix takes the two streams separately. Entries from n on
    // stay null.
    std::array<TEVT*, AudioModuleMaxChannels> second{};
    for (int32_t c = 0; c < n; ++c)
        second[size_t(c)] = &TEvtTmp2[size_t(c)];
    const float p = pitch->EVT->GetValue() + PitchCurveValue;
    const bool loop = PlayLoopSwitch->IsOn();
    // The gain is the player's step; the voices play at unit velocity.
    Voice(0).donneBlocSuivant(n, FRender.data(), p, 0.5f, 1, B, loop);
    Voice(0).cestFini = false;
    if (SelectedFile() != OldFileNumber) {
        // Voice 0 went on to the next file: voice 1 and the grain start there too.
        OldFileNumber = PlayedFile = SelectedFile();
        Voice(1).PosDansEchDepart = 0;
        Voice(1).PosDansEchDepartFloat = 0;
        Realposvalue = start;
    }
    Voice(1).donneBlocSuivant(n, second.data(), p, 0.5f, 1, B, loop);
    Voice(1).cestFini = false;
    G.Mix(n, FRender.data(), second.data(), OutPut.data(), B);
    // The voice that started last gives the position reported to the caller, the end check and the
    // cursor. It also replaces the Realposvalue stepped above, so the next grain's step starts
    // from where that voice really is.
    PosF = Voice(G.CurrentStream).PosDansEchDepartFloat;
    Pos = static_cast<int64_t>(std::nearbyint(PosF));
    Realposvalue = Play.numTotSamp > 0 ? float(PosF / double(Play.numTotSamp)) : 0.0f;
    CheckEnd(Pos);
    CursorPos->EVT->SetArrayValue(0, Realposvalue);
}

void GrainSamplePlayerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Sampler_Grain>(Out, {349, "TpgAudio_Sampler_Grain", "Grain Sampler", "Audio Sources"});
    AddKind<TpgAudio_Sampler_Recorder_Grain>(Out, {350, "TpgAudio_Sampler_Recorder_Grain", "Grain Sampler Rec", "Audio Sources"});
}

} // namespace tarvo
