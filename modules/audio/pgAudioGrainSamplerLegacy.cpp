/*
 * Plays the files as overlapping grains from two voices, while Process keeps a read position of
 * its own in percent of the file. Each block goes through selection and position changes,
 * recording, the trigger of the chosen synchro mode, a possible grain start, both voices and their
 * mix, and then the change of play state. A triggered pass runs from stPlay through stStart to
 * stPlayOneLoop and ends in stNone; stStop and stStopAndplay leave it with a fade. Callbacks leave
 * values and requests in G, and Process applies them where CptBloc is 0, so a change waits for a
 * grain start.
 */
#include "modules/audio/pgAudioGrainSamplerLegacy.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uGlobals.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/pgAudioGrainSamplePlayer.h"
#include "modules/operators/pgAudioModule.h"

namespace tarvo {

namespace {

// A missing switch counts as unlit, so a mode that waits for its led does nothing without it.
bool LedOn(const TuSwitch* S) {
    return S && S->EVT->GetValue() == 1.0f;
}

} // namespace

void TpgAudio_Sampler_Grain_Legacy::onQuery() {
    TpgAudio_Sampler_MIDI_Legacy::onQuery();
}

void TpgAudio_Sampler_Grain_Legacy::CreateControls() {
    CreateLegacyGrain(false);
}

void TpgAudio_Sampler_Recorder_Grain_Legacy::CreateControls() {
    CreateLegacyGrain(true);
}

// The clamp keeps the channel count within TEvtTmp2, which has AudioModuleMaxChannels entries.
// CreateGrainControls comes last because it alters controls of the basic set, such as pitch and
// SynchroMode.
void TpgAudio_Sampler_Grain_Legacy::CreateLegacyGrain(bool ARecorder) {
    nbChannelsOut = std::clamp(QueryIdx1, 1, AudioModuleMaxChannels);
    if (ARecorder) nbChannelsIn = nbChannelsOut;
    CanRecord = ARecorder;
    WaveFormMode = twmMono;
    CreateBasicControls();
    CreateGrainControls();
}

void TpgAudio_Sampler_Grain_Legacy::CreateGrainControls() {
    for (TuFader* f : {MIDIIn, polyphony}) {
        SetTerm(f, false, false, false);
        SetLocation(f, IsInvisible);
    }
    // Process switches on the index of these items, so their order has to match
    // TLegacyGrainSynchro: "2 bars" is item 7, "16 bars" item 14.
    SynchroMode->SetCommaText("play button,loop,cycle,bar,beat,8th,16th,2 bars,4 bars,6 bars,8 bars,10 bars,"
                              "12 bars,14 bars,16 bars,loop on bar,loop on beat");
    SynchroMode->ForceItemIndexNoCallBack(0);
    SynchroMode->DefaultValue = 0;
    CursorPos->FaderEnabled = 0; // it shows the grain position
    const TGrainControls c = CreateGrainControlSet(*this, idLegacyGrainSize, idLegacyGrainSpeed,
                                                   idLegacyGrainSpeedMode, idLegacyGrainWindow, false, false);
    GrainSize = c.GrainSize;
    Speed = c.Speed;
    SpeedMode = c.SpeedMode;
    WinTyp = c.WinTyp;
    // Pitch reports to CallBack under its own id, which raises a grain request: CalcGrainSize
    // derives the grain from the read increment that pitch sets.
    pitch->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    pitch->CallBackID = idLegacyGrainPitch;
    // Voice() dereferences both entries unchecked, so they must exist before the first Process. An
    // existing voice is kept and initialised again.
    for (int32_t i = 0; i < 2; ++i) {
        auto& v = TabEncours[size_t(i)];
        if (!v) v = std::make_unique<TuCurrentSample>(Play);
        v->Init(0.5f, 1, CoeffGain);
        v->Active = true;
    }
    FileNumRequest = -1;
    // The table gets its room first, then the grain its size, then the window is built for that
    // size. SetBlocSize repeats this order.
    G.SizeTable(TarvoSettings.SampleRate, TarvoSettings.BLOC);
    CalcGrainSize();
    BuildGrainWindow(true);
    ClearOut();
    const int32_t cap = std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock});
    for (int32_t c2 = 0; c2 < nbChannelsOut; ++c2)
        TEvtTmp2[size_t(c2)].create(this, cap);
}

void TpgAudio_Sampler_Grain_Legacy::SetBlocSize(int32_t Size) {
    TpgAudio_Sampler_MIDI_Legacy::SetBlocSize(Size);
    // Table, grain size and window change under one lock, so that another holder of the patch lock
    // finds the three in agreement.
    TPatchLock lock(*this);
    G.SizeTable(TarvoSettings.SampleRate, TarvoSettings.BLOC);
    CalcGrainSize();
    BuildGrainWindow(true);
}

void TpgAudio_Sampler_Grain_Legacy::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler_MIDI_Legacy::LoadData(AIniFile, nam);
    // Taken after the base class has loaded, so that G starts from the loaded control values.
    TakeGrainControls(G, Controls());
    CalcGrainSize();
    BuildGrainWindow(true);
}

void TpgAudio_Sampler_Grain_Legacy::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                             intptr_t LParam) {
    TpgAudio_Sampler_MIDI_Legacy::CallBack(Sender, Msg, WParam, LParam);
    if (LParam != 0) return;
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    // Start, end, pitch and file count as grain inputs because CalcGrainSize works out the speed
    // and the increment from them.
    NoteGrainControl(G, Controls(), WParam,
                     is(pitch) || is(StartPos) || is(EndPos) || is(FilesListComboBox) ||
                         WParam == idFileListSelected);
}

void TpgAudio_Sampler_Grain_Legacy::ApplyGrainRequests() {
    G.ApplyRequests([this] { CalcGrainSize(); });
}

void TpgAudio_Sampler_Grain_Legacy::CalcGrainSize() {
    SetSpeedFromDuration(GrainModeMs(*this, G.SpeedMode.load()));
    const float incr = CalculeIncr(Play.pwav, true, pitch->EVT->GetValue(), 0.5f);
    G.SetGrain(TarvoSettings.SampleRate, TarvoSettings.BLOC, incr, false);
}

// A duration of 0 leaves the speed to its fader. Otherwise the selection is stretched to d: 25 to
// 75 percent of 4000 ms played in 2000 ms gives 50 * 4000 / 2000 = 100 percent, which the fader
// then shows.
void TpgAudio_Sampler_Grain_Legacy::SetSpeedFromDuration(float d) {
    if (d == 0) return;
    // Positions are percentages here.
    G.SpeedPc = (EndPos->EVT->GetValue() - StartPos->EVT->GetValue()) * lengthms->EVT->GetValue() / d;
    Speed->EVT->SetArrayValue(0, G.SpeedPc.load());
}

void TpgAudio_Sampler_Grain_Legacy::BuildGrainWindow(bool AForce) {
    G.BuildWindow(AForce);
}

bool TpgAudio_Sampler_Grain_Legacy::GrainTempoChanged() {
    return GrainTempoMoved(*this, G.SpeedMode.load(), OldTempo);
}

// Backward play begins at the far end, with the voices at numTotSamp and the position at EndPos.
// The whole and the fractional sample position are set together so that they agree.
void TpgAudio_Sampler_Grain_Legacy::ResetGrainVoices() {
    for (int32_t i = 0; i < 2; ++i) {
        TuCurrentSample& v = Voice(i);
        v.PosDansEchDepart = isForward ? 0 : Play.numTotSamp;
        v.PosDansEchDepartFloat = double(v.PosDansEchDepart);
    }
    Realposvalue = isForward ? StartPos->EVT->GetValue() : EndPos->EVT->GetValue();
}

// A running pass is stopped first: stStopAndplay fades this block out and becomes stStart, which
// fades the next block in. From other states stPlay starts within the same block.
void TpgAudio_Sampler_Grain_Legacy::Trigger() {
    FileNumRequest =
        NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(), playMode->getItemIndex(), -1);
    SetPlayState(FPlayState == stPlayOneLoop ? stStopAndplay : stPlay);
}

void TpgAudio_Sampler_Grain_Legacy::ClearOut() {
    for (TuVuMeter* o : OutPut)
        o->EVT->ClearAudio();
}

// Fades in when AIn is true and out when it is false.
void TpgAudio_Sampler_Grain_Legacy::FadeOut(bool AIn) {
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    for (int32_t c = 0; c < n; ++c)
        if (AIn)
            OutPut[size_t(c)]->EVT->FadeInAudio();
        else
            OutPut[size_t(c)]->EVT->FadeOutAudio();
}

void TpgAudio_Sampler_Grain_Legacy::Process() {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    std::shared_ptr<TuSynchroPanel> hold;
    TuSynchroPanel* sync = SamplerSynchro(*this, hold);
    const int32_t i = SelectedFile();
    DoAffectFileNum(i);
    if (ProcessPosChangesPart1()) Realposvalue = CursorPos->EVT->GetValue();
    ProcessPosChangesPart2();
    // The call stores the new tempo, so one tempo change raises one request; CalcGrainSize then
    // works out the speed again.
    if (GrainTempoChanged()) G.ChangeGrainSizeRequest = true;
    if (i != OldFileNumber) {
        PostToMain(idSamplerSyncList);
        FileNumRequest = -1;
        OldFileNumber = i;
    }
    procedNextButtons();
    RestartingTrigger->EVT->setLen(1);
    RestartingTrigger->EVT->Pvalue[0] = 0;
    // Cleared ahead of the returns below, so that pausing, idling and recording without playback
    // give silence.
    ClearOut();
    if (CanRecord && ProcessRecord() && !RecAndPlay && recmode->getItemIndex() != rmOverdub) return;
    if (PauseSwitch->IsOn()) return;
    const int32_t smode = SynchroMode->getItemIndex();
    const bool bar = sync && LedOn(sync->CycleLed), beat = sync && LedOn(sync->BarLed);
    TuModuleOwner* patch = Patch();
    switch (smode) {
    case lgPlayButton:
        // The buttons are put back to 0 once read, so one press acts once.
        if (PlayButton->EVT->GetValue() == 1.0f) {
            Trigger();
            PlayButton->SetValueNoCallBack(0);
        }
        if (StopButton->EVT->GetValue() == 1.0f) {
            if (FPlayState != stNone) SetPlayState(stStop);
            StopButton->SetValueNoCallBack(0);
        }
        break;
    // Looping needs no trigger: an idle state is let through further down, and a wrap starts the
    // next round.
    case lgLoop:
        if (patch && patch->PatchJustActivated()) SetPlayState(stPlay);
        break;
    case lgCycle:
        if (bar && sync->CyclePositionFader && sync->CyclePositionFader->EVT->GetValue() == 1.0f) Trigger();
        break;
    case lgBar:
        if (bar) Trigger();
        break;
    case lgBeat:
        if (beat) Trigger();
        break;
    case lg8th:
        if (sync && LedOn(sync->EightLed)) Trigger();
        break;
    case lg16th:
        if (sync && LedOn(sync->SixteenLed)) Trigger();
        break;
    case lgLoopOnBar:
        if (bar && !isplaying) Trigger();
        break;
    case lgLoopOnBeat:
        if (beat && !isplaying) Trigger();
        break;
    default:
        // The count runs modulo the number of bars: "4 bars" is item 8, so 2 * (8 - 6) = 4 and
        // every fourth bar triggers. A synchro restart makes the next bar the first.
        if (smode >= lg2Bars && smode <= lg16Bars) {
            if (sync && sync->JustRestarted.load()) barSyncCpt = 0;
            if (bar) {
                if (barSyncCpt == 0) Trigger();
                barSyncCpt = (barSyncCpt + 1) % (2 * (smode - 6));
            }
        }
        break;
    }
    if (FPlayState == stPlay) {
        ResetGrainVoices();
        PosRequest = -1;
        G.ResetCycle();
        SetPlayState(stStart);
    }
    if (smode != lgLoop && FPlayState == stNone) {
        IsPlayingSwitch->EVT->setLen(1);
        IsPlayingSwitch->EVT->Pvalue[0] = 0;
        isplaying = false;
        return;
    }
    if (G.CptBloc == 0) {
        ApplyGrainRequests();
        G.CurrentStream = (G.CurrentStream + 1) % 2;
        bool wrapped = false;
        if (isplaying && Play.numTotSamp > 0) {
            const float start = StartPos->EVT->GetValue(), end = EndPos->EVT->GetValue();
            // Half a grain's advance in percent: blocks of 512, 8 blocks per grain and speed 100
            // in a file of 204800 samples give 512 * 100 * 8 / 204800 / 2 = 1.
            const float h =
                float(double(B) * G.SpeedPc.load() * G.NbBlocsGrain / double(Play.numTotSamp) / 2);
            if (isForward) {
                Realposvalue += h;
                if (Realposvalue > end || Realposvalue < start) Realposvalue = start, wrapped = true;
            } else {
                Realposvalue -= h;
                if (Realposvalue >= end || Realposvalue < start) Realposvalue = end, wrapped = true;
            }
        }
        // With the play button a wrap just carries on from the other end, so the file repeats
        // until stopped. In the other modes it ends a triggered pass, or in loop mode asks for the
        // next file.
        if ((wrapped && smode != lgPlayButton) || !isplaying) {
            ResetGrainVoices();
            G.CurrentStream = 1;
            G.CptBloc = G.GaussPos = 0;
            if (FPlayState == stPlayOneLoop) {
                // One pass is over.
                SetPlayState(stNone);
                return;
            }
            if (smode == lgLoop)
                FileNumRequest = NextFileIndex(FilesList ? FilesList->filesCount : 0, SelectedFile(),
                                               playMode->getItemIndex(), -1);
        }
        G.RestartVoice(Voice(G.CurrentStream), Voice(1 - G.CurrentStream), isForward);
    }
    OldFileNumber = SelectedFile();
    const int32_t n = std::min(nbChannelsToPlay, int32_t(OutPut.size()));
    Play.HiQuality = HiQuality != 0;
    Play.Transpose = Transpose->IsOn();
    Play.WrapReads = recmode && recmode->getItemIndex() > rmOverdub;
    Play.FileMode = playMode->getItemIndex();
    Play.LoopSynchro = false;
    Play.JustActivated = patch && patch->PatchJustActivated();
    Play.StartPos = StartPos->EVT->GetValue();
    Play.EndPos = EndPos->EVT->GetValue();
    Play.ZeroCross = ZeroCross != 0;
    Play.isplaying = false;
    std::array<TEVT*, AudioModuleMaxChannels> second{};
    for (int32_t c = 0; c < n; ++c)
        second[size_t(c)] = &TEvtTmp2[size_t(c)];
    const float p = pitch->EVT->GetValue();
    Voice(0).donneBlocSuivant(n, FRender.data(), p, 0.5f, CoeffGain, B, false);
    Voice(0).cestFini = false;
    // OldFileNumber was taken just before rendering, so a difference here means voice 0 moved on
    // to another file; voice 1 then starts that file from its beginning.
    if (SelectedFile() != OldFileNumber) {
        Voice(1).PosDansEchDepart = 0;
        Voice(1).PosDansEchDepartFloat = 0;
        Realposvalue = StartPos->EVT->GetValue();
    }
    Voice(1).donneBlocSuivant(n, second.data(), p, 0.5f, CoeffGain, B, false);
    Voice(1).cestFini = false;
    isplaying = Play.isplaying;
    if (n > 0) G.Mix(n, FRender.data(), second.data(), OutPut.data(), B);
    if (FPlayState == stStart) {
        FadeOut(true);
        SetPlayState(stPlayOneLoop);
    } else if (FPlayState == stStop || FPlayState == stStopAndplay) {
        FadeOut(false);
        ResetGrainVoices();
        G.ResetCycle();
        // A file request waits for a block without a start or stop, so the file does not change in
        // the middle of a fade.
        SetPlayState(FPlayState == stStopAndplay ? stStart : stNone);
    } else if (FileNumRequest != -1 && FileNumRequest != SelectedFile()) {
        SelectFile(FileNumRequest);
        ResetGrainVoices();
        G.ResetCycle();
        FileNumRequest = -1;
    }
    IsPlayingSwitch->EVT->setLen(1);
    IsPlayingSwitch->EVT->Pvalue[0] = isplaying ? 1.0f : 0.0f;
    CursorPos->EVT->SetArrayValue(0, Realposvalue);
    ProcessReverse();
}

void LegacyGrainSamplerKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Sampler_Grain_Legacy>(Out, {348, "TpgAudio_Sampler_Grain_Legacy", "Grain Sampler Legacy", "Audio Sources"});
    AddKind<TpgAudio_Sampler_Recorder_Grain_Legacy>(Out, {259, "TpgAudio_Sampler_Recorder_Grain_Legacy", "Grain Sampler Rec Legacy", "Audio Sources"});
}

} // namespace tarvo
