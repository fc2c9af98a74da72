#include "modules/audio/pgAudioGrainSamplePlayer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

int32_t GrainBlocks(float AMs, double ARate, int32_t ABlock) {
    const int32_t b = std::max<int32_t>(1, ABlock);
    int32_t n = std::max<int32_t>(2, int32_t(std::nearbyint(double(AMs) * ARate / 1000.0 / double(b))));
    if (n % 2 != 0) ++n;
    return n;
}

void FillGrainWindow(int32_t AType, int32_t N, float* AOut) {
    std::fill(AOut, AOut + std::max(0, N), 1.0f);
    const double pi2 = 2 * std::numbers::pi;
    auto cosines = [&](double a0, double a1, double a2, double a3) {
        if (N < 2) return;
        for (int32_t i = 0; i < N; ++i) {
            const double x = pi2 * i / (N - 1);
            AOut[i] = float(a0 - a1 * std::cos(x) + a2 * std::cos(2 * x) - a3 * std::cos(3 * x));
        }
    };
    switch (AType) {
    case gwHann: // the periodic window: two of them half a grain apart sum to 1
        if (N > 1)
            for (int32_t i = 0; i < N; ++i)
                AOut[i] = float(0.5 - 0.5 * std::cos(pi2 * i / N));
        break;
    case gwGaussian:
        for (int32_t i = 0; i < N; ++i) {
            const double d = (i - N / 2.0) * 4.0 / N;
            AOut[i] = float(std::exp(-d * d));
        }
        break;
    case gwBartlett:
        if (N > 1)
            for (int32_t i = 0; i < N; ++i) {
                const double c = 2.0 * i / (N - 1);
                AOut[i] = float(i <= (N - 1) / 2.0 ? c : 2 - c);
            }
        break;
    case gwBlackmanHarris:
        cosines(0.35875, 0.48829, 0.14128, 0.01168);
        break;
    case gwNuttall:
        cosines(0.355768, 0.487396, 0.144232, 0.012604);
        break;
    default:
        break;
    }
}

// ---- creation ----

void TpgAudio_Sampler_Grain::onQuery() {
    TpgAudio_Sampler::onQuery();
    SetCaption("Grain Sampler");
}

void TpgAudio_Sampler_Grain::CreateControls() {
    CreateGrainPlayer(false);
}

void TpgAudio_Sampler_Recorder_Grain::CreateControls() {
    CreateGrainPlayer(true);
}

void TpgAudio_Sampler_Grain::CreateGrainPlayer(bool ARecorder) {
    CreatePlayerControls(ARecorder);
    PitchCurveValue = 0;
    CreateGrainControls();
    SetCaption(ARecorder ? "Grain Sampler Rec" : "Grain Sampler");
    Num = ARecorder ? 350 : 349;
}

void TpgAudio_Sampler_Grain::CreateGrainControls() {
    SetTerm(MIDIIn, false, false, false);
    SetTerm(polyphony, false, false, false);
    CursorPos->FaderEnabled = 0; // it shows the grain position
    auto slider = [&](const std::string& Capt, const std::string& Symb, float Lo, float Hi, float V, bool Out,
                      intptr_t Id) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, Symb, "%.2f");
        registerControlDirectCallBack(f, true, Out, true);
        f->CallBackID = Id;
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        f->LogScale = lsLog;
        return f;
    };
    GrainSize = slider("grain size", "ms", 1, MaxGrainMs, 50, false, idGrainSize);
    GrainSize->SavedName = "grain";
    SetSeparator(GrainSize, true, "grain settings");
    Speed = slider("speed", "%", 0, 10000, 100, true, idGrainSpeed);
    SpeedMode = TuListBox::CreateComboBox(this, "speed mode", 0, 0,
                                          "speed fader,cycle,bar,2 bars,3 bars,4 bars,8 bars,16 bars");
    SpeedMode->SavedName = "speedmode";
    registerControlDirectCallBack(SpeedMode, true, false, true);
    SpeedMode->CallBackID = idGrainSpeedMode;
    SpeedMode->setItemIndex(0);
    WinTyp = TuListBox::CreateComboBox(this, "window", 0, 0,
                                       "hanning (hann),gaussian,bartlett,blackman-harris,nuttall");
    registerControlDirectCallBack(WinTyp, true, false, false);
    WinTyp->CallBackID = idGrainWindow;
    WinTyp->setItemIndex(0);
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
    SizeWindowTable();
    CalcGrainSize();
    BuildGrainWindow(true);
    ClearAudioOut();
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    for (int32_t c = 0; c < nbChannelsOut; ++c)
        TEvtTmp2[size_t(c)].create(this, cap);
}

void TpgAudio_Sampler_Grain::SizeWindowTable() {
    const size_t n = size_t(GrainBlocks(MaxGrainMs, TarvoSettings.SampleRate, TarvoSettings.BLOC)) *
                     size_t(std::max<int32_t>(1, TarvoSettings.BLOC));
    if (TabWindow.size() < n) TabWindow.assign(n, 1.0f);
}

void TpgAudio_Sampler_Grain::SetBlocSize(int32_t Size) {
    TpgAudio_Sampler::SetBlocSize(Size);
    // Off the audio thread: the table grows for the new format, and the grain follows.
    TPatchLock lock(*this);
    SizeWindowTable();
    CalcGrainSize();
    BuildGrainWindow(true);
}

TuCurrentSample& TpgAudio_Sampler_Grain::Voice(int32_t i) {
    return *TabEncours[size_t(i)];
}

void TpgAudio_Sampler_Grain::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::LoadData(AIniFile, nam);
    FGrainMs = GrainSize->EVT->GetValue();
    FSpeed = Speed->EVT->GetValue();
    FSpeedMode = SpeedMode->getItemIndex();
    FWindow = WinTyp->getItemIndex();
    SizeWindowTable();
    CalcGrainSize();
    BuildGrainWindow(true);
}

// ---- requests ----

void TpgAudio_Sampler_Grain::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    TpgAudio_Sampler::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    if (is(GrainSize)) FGrainMs = GrainSize->EVT->GetValue();
    if (is(Speed)) FSpeed = Speed->EVT->GetValue();
    if (is(SpeedMode)) FSpeedMode = SpeedMode->getItemIndex();
    if (is(WinTyp)) {
        FWindow = WinTyp->getItemIndex();
        ChangeWindowRequest = true;
    } else if (is(GrainSize) || is(Speed) || is(SpeedMode) || is(pitch) || is(StartPos) || is(EndPos) ||
               is(FilesListComboBox) || WParam == idFileListSelected) {
        ChangeGrainSizeRequest = true;
    }
}

void TpgAudio_Sampler_Grain::ApplyGrainRequests() {
    if (ChangeWindowRequest.exchange(false)) {
        BuildGrainWindow(true);
        GaussPos = GrainWidthDiv2;
    }
    if (ChangeGrainSizeRequest.exchange(false)) {
        CalcGrainSize();
        BuildGrainWindow(false);
        GaussPos = GrainWidthDiv2;
    }
}

void TpgAudio_Sampler_Grain::Process() {
    // Stopped, a request takes effect at once (the grain cycle restarts anyway).
    if (FPlayState != stPlay && FPlayState != stStop && FPlayState != stStopAndplay) ApplyGrainRequests();
    TpgAudio_Sampler::Process();
}

// ---- grain ----

void TpgAudio_Sampler_Grain::CalcGrainSize() {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    NbBlocsGrain = GrainBlocks(std::clamp(FGrainMs.load(), 1.0f, MaxGrainMs), TarvoSettings.SampleRate, B);
    NbBlocsGrainDiv2 = NbBlocsGrain / 2;
    std::shared_ptr<TuSynchroPanel> hold;
    const TuSynchroPanel* sync = SamplerSynchro(*this, hold);
    const float bar = sync && sync->BarDurationFader ? sync->BarDurationFader->EVT->GetValue() : 0;
    switch (FSpeedMode.load()) {
    case 1:
        if (sync && sync->CycleDurationFader) SetSpeedFromDuration(sync->CycleDurationFader->EVT->GetValue());
        break;
    case 2:
        SetSpeedFromDuration(bar);
        break;
    case 3:
        SetSpeedFromDuration(bar * 2);
        break;
    case 4:
        SetSpeedFromDuration(bar * 3);
        break;
    case 5:
        SetSpeedFromDuration(bar * 4);
        break;
    case 6:
        SetSpeedFromDuration(bar * 8);
        break;
    case 7:
        SetSpeedFromDuration(bar * 16);
        break;
    default:
        break;
    }
    const float incr = CalculeIncr(Play.pwav, true, pitch->EVT->GetValue() + PitchCurveValue, 0.5f);
    overlap = int32_t(std::nearbyint((double(FSpeed.load()) / 100 - incr) * NbBlocsGrain * B));
    GrainWidth = std::min<int32_t>(NbBlocsGrain * B, int32_t(TabWindow.size()));
    GrainWidthDiv2 = GrainWidth / 2;
}

void TpgAudio_Sampler_Grain::SetSpeedFromDuration(float ms) {
    if (ms == 0) return;
    const float s =
        (EndPos->EVT->GetValue() - StartPos->EVT->GetValue()) * lengthms->EVT->GetValue() / ms * 100;
    FSpeed = s;
    Speed->EVT->SetArrayValue(0, s);
}

void TpgAudio_Sampler_Grain::BuildGrainWindow(bool AForce) {
    const int32_t w = AForce ? FWindow.load() : WindowType;
    if (!AForce && WindowWidth == GrainWidth) return;
    WindowType = w;
    WindowWidth = GrainWidth;
    FillGrainWindow(w, GrainWidth, TabWindow.data());
    GaussPos = 0;
}

bool TpgAudio_Sampler_Grain::GrainTempoChanged() {
    std::shared_ptr<TuSynchroPanel> hold;
    const TuSynchroPanel* sync = SamplerSynchro(*this, hold);
    const float t = sync && sync->TempoFader ? sync->TempoFader->EVT->GetValue() : 0;
    if (t == OldTempo || FSpeedMode.load() == 0) return false;
    OldTempo = t;
    return true;
}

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
    CptBloc = GaussPos = CurrentStream = 0;
}

bool TpgAudio_Sampler_Grain::ProcessPosChangesPart1() {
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
    if (PitchCurveValue != OldPitchCurveValue) {
        ChangeGrainSizeRequest = true;
        OldPitchCurveValue = PitchCurveValue;
    }
}

void TpgAudio_Sampler_Grain::ProcessBlocs(int64_t& Pos, double& PosF) {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    if (GrainTempoChanged()) ChangeGrainSizeRequest = true;
    const float start = StartPos->EVT->GetValue(), end = EndPos->EVT->GetValue();
    if (CptBloc == 0) {
        ApplyGrainRequests();
        CurrentStream = (CurrentStream + 1) % 2;
        const double step = Play.numTotSamp > 0
                                ? double(B) * FSpeed.load() / double(Play.numTotSamp) * NbBlocsGrain / 200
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
        if (wrapped && SynchroMode->getItemIndex() != lmFreeLoop) SetPlayState(stStop);
        TuCurrentSample& fresh = Voice(CurrentStream);
        const TuCurrentSample& other = Voice(1 - CurrentStream);
        const double half = double(overlap / 2);
        fresh.PosDansEchDepartFloat = std::max(0.0, other.PosDansEchDepartFloat + (isForward ? half : -half));
        fresh.PosDansEchDepart = static_cast<int64_t>(fresh.PosDansEchDepartFloat);
        if (CurrentStream == 1) GaussPos = 0;
    }
    OldFileNumber = SelectedFile();
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    if (n <= 0 || Play.maxPosSamp <= 1) {
        ClearAudioOut();
        return;
    }
    isplaying = true;
    Play.HiQuality = HiQuality != 0;
    Play.WrapReads = recmode && recmode->getItemIndex() > rmOverdub;
    Play.FileMode = playMode->getItemIndex();
    Play.LoopSynchro = PlayLoopSwitch->IsOn();
    Play.StartPos = start;
    Play.EndPos = end;
    Play.ZeroCross = ZeroCross != 0;
    TuModuleOwner* patch = Patch();
    Play.JustActivated = patch && patch->PatchJustActivated();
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
    // Voice 1's window runs from the grain start, voice 0's half a grain ahead.
    const int32_t W = std::max(1, GrainWidth);
    const float* w = TabWindow.data();
    int32_t g = GaussPos;
    for (int32_t c = 0; c < n; ++c) {
        const float* a = FRender[size_t(c)]->Pvalue;
        const float* b = second[size_t(c)]->Pvalue;
        float* o = OutPut[size_t(c)]->EVT->Pvalue;
        OutPut[size_t(c)]->EVT->setLen(B);
        g = GaussPos;
        for (int32_t j = 0; j < B; ++j, ++g)
            o[j] = a[j] * w[(g + GrainWidthDiv2) % W] + b[j] * w[g % W];
    }
    GaussPos = g % W;
    CptBloc = (CptBloc + 1) % std::max(1, NbBlocsGrainDiv2);
    PosF = Voice(CurrentStream).PosDansEchDepartFloat;
    Pos = static_cast<int64_t>(std::nearbyint(PosF));
    Realposvalue = Play.numTotSamp > 0 ? float(PosF / double(Play.numTotSamp)) : 0.0f;
    CheckEnd(Pos);
    CursorPos->EVT->SetArrayValue(0, Realposvalue);
}

void GrainSamplePlayerKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(MakeKind<TpgAudio_Sampler_Grain>(349, "TpgAudio_Sampler_Grain"));
    Out.push_back(MakeKind<TpgAudio_Sampler_Recorder_Grain>(350, "TpgAudio_Sampler_Recorder_Grain"));
}

} // namespace tarvo
