/*
 * Renders short grains of a sample on a creator thread and mixes them, panned, into the outputs on
 * the audio block. AskForGrains counts requests in numGrainsToCreate and wakes the creator;
 * CreatorCycle claims a request, finds a free slot and has CreateGrain fill it; MixBlock plays the
 * slot and frees it at the grain's end. The Valid flag of a slot passes ownership: the creator
 * writes a voice only while it is false and raises it last. Settings reach the creator as a copy
 * under FParamLock, and the sample through FSound, which counts its readers.
 */
#include "modules/audio/pgAudioGrainCloud.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "audio/files/uFileWaveIn.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uMaths.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "core/services/uRealTimeThread.h"
#include "engine/synchro/TuSynchroPanel.h"
#include "modules/audio/papgDrawWave.h"

namespace tarvo {

// Makes W the sample that later readers get. With AWait it returns only after the reader count has
// been seen at zero, so a caller may then let the previous sample be freed. Process passes false,
// because the audio block must not wait for a grain being rendered.
void TGrainSoundRef::Publish(TuWaveFile* W, bool AWait) {
    FWave.store(W);
    if (!AWait) return;
    // A reader counted before the store may still hold the previous sample.
    for (int32_t r = FReaders.load(); r != 0; r = FReaders.load())
        FReaders.wait(r);
}

// Spreads a grain over the two outputs next to Pan, linearly, on a ring where output 1 follows
// output N. With two outputs, 1.5 gives 0.5 and 0.5, while 2.25 lies past the last output and
// gives 0.25 to the first and 0.75 to the last.
void GrainPanCoefficients(float Pan, int32_t N, float* Coeff) {
    std::fill(Coeff, Coeff + N, 0.0f);
    float p = Pan;
    const float n = float(N);
    // Each wrap is applied once, not in a loop, so Pan may exceed the ring by about one turn at
    // most. With two outputs, 3.4 becomes 0.4 and then 2.4, which gives 0.4 to the first output
    // and 0.6 to the last.
    if (p < 0) p += n + 1;
    if (p > n + 1) p -= n + 1;
    if (p < 1) p += n;
    if (p > n) {
        // Between the last output and the first, round the ring.
        Coeff[0] = p - n;
        Coeff[N - 1] = 1 - p + n;
        return;
    }
    for (int32_t k = 1; k <= N; ++k) {
        const float d = std::fabs(p - float(k));
        if (d <= 1) Coeff[k - 1] = 1 - d;
    }
}

namespace {

// A missing switch counts as unlit, so callers need not test the pointer first.
bool LedLit(const TuSwitch* S) {
    return S && S->EVT->GetValue() == 1.0f;
}

// The clamp to the 32-bit range comes before the cast, so a huge control value cannot change sign.
int32_t RoundInt(double x) {
    return int32_t(std::clamp<int64_t>(RoundClamped(x), INT32_MIN, INT32_MAX));
}

} // namespace

// ---- creation ----

TpgAudio_Sampler_Grain_Cloud::~TpgAudio_Sampler_Grain_Cloud() {
    // The creator goes first: nothing below may be rendered into once it has.
    FDestroying = true;
    // CreatorCycle tests FDestroying before each slot, so once the flag is up it makes at most the
    // grain already begun and then leaves its loop.
    GrainCreatorThread.reset();
    for (TGrain& g : GrainArray)
        g.Valid.store(false);
}

void TpgAudio_Sampler_Grain_Cloud::onQuery() {
    TpgAudio_Sampler::onQuery();
    SetCaption("Grain Cloud");
}

void TpgAudio_Sampler_Grain_Cloud::CreateControls() {
    CreatePlayerControls(true, 1);
    SavedInPreset = LongBoolTrue;
    for (TuFader* f : std::initializer_list<TuFader*>{pitch,
                                                      ReverseSwitch,
                                                      PlayLoopSwitch,
                                                      SynchroMode,
                                                      AutoRestart,
                                                      PlayButton,
                                                      PlayButtonMode,
                                                      StopButton,
                                                      PauseSwitch,
                                                      OnActivation,
                                                      AtTheEnd,
                                                      IsPlayingSwitch,
                                                      RestartingTrigger,
                                                      VisibleCurve,
                                                      StartPos,
                                                      EndPos,
                                                      CursorPos,
                                                      DisplayStartPosFader,
                                                      DisplayEndPosFader,
                                                      NbMarkers,
                                                      MarkersArray,
                                                      InsertMarker,
                                                      ClearMarkers,
                                                      GotoMarker,
                                                      GotoNextMarker,
                                                      GotoPrevMarker,
                                                      AutoSetSelectionOnGotoMarkers,
                                                      CurrentMarkerNum,
                                                      CurrentMarkerCaption,
                                                      UserCurve1,
                                                      UserCurve2})
        if (f) SetLocation(f, IsInvisible);
    CreateOnOff();
    SetSeparator(OnOff, true, "grain settings");

    auto combo = [&](const std::string& Capt, const char* Items, int32_t Item, intptr_t Id) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        registerControlDirectCallBack(l, true, false, true);
        l->CallBackID = Id;
        l->ForceItemIndexNoCallBack(Item);
        l->DefaultValue = float(Item);
        return l;
    };
    // These buttons have no callback: Process polls their value and sets it back to 0, so a press
    // is handled once and on the audio thread.
    auto button = [&](const std::string& Capt) {
        TuButton* b = TuButton::CreateButton(this, Capt, 0, 0, false);
        registerControlNoCallBack(b, true, false, true);
        return b;
    };
    auto slider = [&](const std::string& Capt, const std::string& Unit, const char* Fmt, float Lo, float Hi,
                      float V, intptr_t Id, bool Log, bool Sep) {
        TuFader* f = TuFader::CreateFloatSlider(this, Capt, 0, 0, Unit, Fmt);
        registerControlDirectCallBack(f, true, false, true);
        f->CallBackID = Id;
        f->SetMinMax(Lo, Hi);
        f->SetValue(V, false);
        f->DefaultValue = V;
        if (Log) f->LogScale = lsLog;
        if (Sep) SetSeparator(f, true, "");
        return f;
    };
    auto onOff = [&](const std::string& Capt, float V) {
        TuSwitch* s = TuSwitch::CreateRightLed(this, Capt, 0, 0);
        registerControlDirectCallBack(s, true, false, true);
        // The switches share one identifier with most sliders, since CallBack does the same for
        // all of them: it notes that the settings changed, and the grains already made are let go.
        s->CallBackID = idCloudSettings;
        s->SetValue(V, false);
        s->DefaultValue = V;
        return s;
    };
    GrainSynchro =
        combo("grain synchro", "trigger,interval,cycle,bar,beat,8th,16th", csInterval, idCloudSynchro);
    GrainTrigger = button("grain trigger");
    RestartGrains = button("restart grains");
    ClearGrains = button("clear grains");
    MaxGrains = TuFader::CreateIntSlider(this, "max number of grains", 0, 0, "");
    registerControlDirectCallBack(MaxGrains, true, false, true);
    MaxGrains->CallBackID = idCloudMaxGrains;
    MaxGrains->SetMinMax(1, float(CloudSlots));
    MaxGrains->SetValue(10, false);
    MaxGrains->DefaultValue = 10;
    MaxGrains->LogScale = lsLog;
    SetSeparator(MaxGrains, true, "");
    CreateMode = combo("create mode", "recreate,loop", 0, idCloudSettings);
    Attack = slider("grain attack", "", "%.2f", 0, 1, 0.25f, idCloudAttack, true, true);
    Release = slider("grain release", "", "%.2f", 0, 1, 0.25f, idCloudRelease, true, false);
    Position = slider("grain position", "", "%.3f", 0, 1, 0, idCloudSettings, false, true);
    PositionJitter = slider("grain position jitter", "", "%.2f", 0, 1, 1, idCloudSettings, true, false);
    Reverse = onOff("grain reverse", 0);
    Size = slider("grain size", "ms", "%.2f", 0.01f, 20000, 50, idCloudSettings, true, true);
    SizeJitter = slider("grain size jitter", "ms", "%.2f", 0, 20000, 0, idCloudSettings, true, false);
    FixedDuration = onOff("grain size fixed duration", 0);
    Interval = slider("grain interval", "ms", "%.2f", 0, 2000, 50, idCloudSettings, true, true);
    IntervalJitter = slider("grain interval jitter", "ms", "%.2f", 0, 2000, 0, idCloudSettings, true, false);
    Pitch = slider("grain pitch", "", "%.2f", -64, 64, 0, idCloudSettings, false, true);
    PitchJitter = slider("grain pitch jitter", "", "%.2f", 0, 128, 0, idCloudSettings, true, false);
    PitchRounded = onOff("grain pitch rounded", 1);
    // The range runs one past the number of outputs because the stretch from N to N + 1 leads from
    // the last output back to the first. The default of 1.5 lies halfway between outputs 1 and 2.
    Pan = slider("grain pan", "", "%.2f", 1, float(nbChannelsOut + 1), 1.5f, idCloudSettings, false, true);
    PanJitter = slider("grain pan jitter", "", "%.2f", 0, 1, 1, idCloudSettings, false, false);

    auto& v = TabEncours[0];
    if (!v) v = std::make_unique<TuCurrentSample>(Play);
    v->Init(0.5f, 1, CoeffGain);
    // The creator renders through a play state and a voice of its own, so it never moves the
    // positions of the player's voice, which belongs to the audio block.
    FCreatorPlay.PositionScale = 1;
    FCreatorVoice = std::make_unique<TuCurrentSample>(FCreatorPlay);
    FCreatorVoice->Init(0.5f, 1, 1);
    for (TGrainCloudVoice& g : Voices)
        g.EVT.create(this, 1);
    // Room for the largest copy is reserved here, so that the resize in CopyParams, which runs on
    // the audio block, never allocates.
    for (auto& p : FParams.V)
        p.reserve(CloudParamIndexes);
    FEnds.assign(size_t(std::max<int32_t>({1, TarvoSettings.BLOC, MaxVoiceBlock})), 0);
    FMaxNumberOfGrains = 10;
    // Each thread has its own random state, the creator for the grains and the block for the
    // intervals, so neither needs a lock to draw.
    FCreatorRandom.State = RandomDraw32();
    FBlockRandom.State = RandomDraw32();
    CopyParams(true);
    // It runs only when woken.
    GrainCreatorThread = std::make_unique<TuRealTimeThread>(
        "GrainCreatorThread", [this](TuRealTimeThread*) { CreatorCycle(); }, this, 2147483647u, tpRealTime);
}

void TpgAudio_Sampler_Grain_Cloud::CreatePanControl() {
    // Twice the width of the player's panel.
    CreateWavePanel([this](float L, float T) { return new TuWaveCloudPanel(this, L, T, 640, 160); });
}

// Both states come from one seed, and the exclusive-or makes the block's state differ from the
// creator's, so the two do not draw the same sequence.
void TpgAudio_Sampler_Grain_Cloud::SeedRandom(uint32_t Seed) {
    FCreatorRandom.State = Seed;
    FBlockRandom.State = Seed ^ 0x9E3779B9u;
}

// ---- control changes (any thread) ----

void TpgAudio_Sampler_Grain_Cloud::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    TpgAudio_Sampler::CallBack(Sender, Msg, WParam, LParam);
    // Only messages with LParam 0 are control changes here. Any of them raises FParamsChanged, and
    // the next block then takes a new copy of the controls.
    if (LParam != 0) return;
    auto is = [&](const TuFader* F) { return F && WParam == F->CallBackID; };
    FParamsChanged = true;
    if (is(GainFader) || WParam == idCloudSettings) {
        // The gain is multiplied into a grain's samples when it is made, so a live grain cannot
        // follow the fader. Raising this flag lets the old grains finish and new ones with the new
        // gain take their place.
        grainSettingsChanged = true;
    } else if (is(ClearRecButton)) {
        FClearRequest = true;
    } else if (WParam == idCloudSynchro) {
        FResetSchedule = true;
        grainSettingsChanged = true;
    } else if (WParam == idCloudMaxGrains) {
        const int32_t m = std::clamp(RoundInt(MaxGrains->EVT->GetValue()), 1, CloudSlots);
        FMaxNumberOfGrains = m;
        // Grains in slots above the new limit are not cut: they play to their end and are then
        // freed. Going from 10 to 4 marks slots 4 and up, and the creator takes only slots 0 to 3
        // from then on.
        FinishFrom(m);
    } else if ((WParam == idCloudAttack || WParam == idCloudRelease) && Attack && Release) {
        // The other end gives way, so that attack and release never overlap.
        const bool attack = WParam == idCloudAttack;
        TEVT& other = *(attack ? Release : Attack)->EVT;
        const TEVT& moved = *(attack ? Attack : Release)->EVT;
        // Works element by element and only ever lowers the other control: moving attack to 0.6
        // brings a release of 0.5 down to 0.4, while a release of 0.3 stays.
        for (int32_t i = 0; i < other.Flen; ++i)
            other.SetArrayValue(i, std::min(other.Pvalue[i], 1 - moved.GetArrayValue(i)));
        grainSettingsChanged = true;
    }
}

void TpgAudio_Sampler_Grain_Cloud::FinishFrom(int32_t First) {
    for (int32_t i = std::max(0, First); i < CloudSlots; ++i)
        Voices[size_t(i)].FFinishGrain.store(true, std::memory_order_relaxed);
}

void TpgAudio_Sampler_Grain_Cloud::AffectFileNum(int32_t n) {
    TpgAudio_Sampler::AffectFileNum(n);
    // The list frees the previous sample once this returns.
    FSound.Publish(Play.pwav, true);
}

// With no sample published, CreateGrain gives up at once, so nothing reads the sample while the
// take is replaced. The wait covers a grain that was already being rendered.
void TpgAudio_Sampler_Grain_Cloud::TakeWillChange() {
    FSound.Publish(nullptr, true);
}

void TpgAudio_Sampler_Grain_Cloud::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TpgAudio_Sampler::LoadData(AIniFile, nam);
    // The creator and the block read this atomic copy and not the control, so it has to be taken
    // again after a load.
    FMaxNumberOfGrains = std::clamp(RoundInt(MaxGrains->EVT->GetValue()), 1, CloudSlots);
    FParamsChanged = true;
}

void TpgAudio_Sampler_Grain_Cloud::SetBlocSize(int32_t Size) {
    TpgAudio_Sampler::SetBlocSize(Size);
    // Off the audio thread: the count of grains ending at each sample holds the new block.
    TPatchLock lock(*this);
    FEnds.assign(size_t(std::max<int32_t>({1, Size, TarvoSettings.BLOC, MaxVoiceBlock})), 0);
    FParamsChanged = true;
}

// ---- the controls' copy ----

TuFader* TpgAudio_Sampler_Grain_Cloud::ParamControl(int32_t p) const {
    // The order must follow the cp indexes, because CopyParams stores by position and CreateGrain
    // reads by index. Interval and its jitter are absent: AskForGrains reads them straight from
    // the controls.
    TuFader* const c[cpCount] = {Attack,       Release,    Position,      PositionJitter, Reverse,
                                 Size,         SizeJitter, FixedDuration, Pitch,          PitchJitter,
                                 PitchRounded, Pan,        PanJitter};
    return c[p];
}

// Takes the controls' values into FParams for the creator. On the audio block it only tries the
// lock; when that fails, FParamsChanged stays up and the next block tries again. AForce is for
// creation, where waiting is allowed.
void TpgAudio_Sampler_Grain_Cloud::CopyParams(bool AForce) {
    if (!AForce && !FParamsChanged.load(std::memory_order_relaxed)) return;
    std::unique_lock<std::mutex> lock(FParamLock, std::defer_lock);
    if (AForce)
        lock.lock();
    else if (!lock.try_lock())
        return; // the creator is reading: next block
    // Lowered before the values are read: a change that arrives during the copy raises it again
    // and is taken at the next block.
    FParamsChanged = false;
    for (int32_t p = 0; p < cpCount; ++p) {
        const TEVT& e = *ParamControl(p)->EVT;
        // Indexes stop at CloudParamIndexes: later elements are never read.
        const int32_t n = std::clamp(e.Flen, 0, CloudParamIndexes);
        // Values from an inlet stay inside the control's range.
        std::vector<float>& v = FParams.V[size_t(p)];
        v.resize(size_t(n));
        for (int32_t i = 0; i < n; ++i)
            v[size_t(i)] = std::clamp(e.Pvalue[i], e.FMin, e.FMax);
    }
    FParams.Gain = CoeffGain;
    FParams.Rate = TarvoSettings.SampleRate;
    FParams.Outputs = std::clamp(int32_t(OutPut.size()), 1, AudioModuleMaxChannels);
    FParams.HiQuality = HiQuality != 0;
    FParams.Loop = CreateMode->getItemIndex() == 1;
}

// ---- the creator thread ----

void TpgAudio_Sampler_Grain_Cloud::CreatorCycle() {
    // Read before any slot is looked at and stored in FCyclesDone at the end, so the finished
    // count covers only wakes that came before this cycle began.
    const int64_t seen = FWakes.load();
    FCycles.fetch_add(1);
    int32_t i = 0, full = 0;
    for (;;) {
        if (FDestroying) break;
        int32_t want = numGrainsToCreate.load();
        if (want <= 0) break;
        // The limit is read again for every slot, as it may change during the cycle. If it has
        // dropped to i or below, the search goes back to slot 0.
        const int32_t m = std::clamp(FMaxNumberOfGrains.load(), 1, CloudSlots);
        if (i >= m) i = 0;
        if (!GrainArray[size_t(i)].Valid.load(std::memory_order_acquire)) {
            // The request is claimed before the grain is made: a clear that
            // drops the waiting requests meanwhile makes the claim fail.
            const uint32_t gen = FClearGen.load();
            // When another thread changed the count first, the claim fails and the loop starts
            // over on the same slot with a fresh count, so no request is made twice or lost.
            if (!numGrainsToCreate.compare_exchange_strong(want, want - 1)) continue;
            CreateGrain(i, gen);
            // The counter holds live slots met in a row. With a limit of 4, four live slots in
            // succession mean a whole turn without a free one, and the cycle ends with its
            // requests still counted.
            full = 0;
        } else if (++full >= m) {
            // Every slot allowed is live: the block wakes us when one frees.
            break;
        }
        i = (i + 1) % m;
    }
    FCyclesDone.store(seen);
}

// Renders one whole grain into the free slot gi and publishes it. Gen is the clear generation read
// before the request was claimed. On false the slot stays free, and the request is spent because
// CreatorCycle does not put it back.
bool TpgAudio_Sampler_Grain_Cloud::CreateGrain(int32_t gi, uint32_t Gen) {
    TGrain& g = GrainArray[size_t(gi)];
    TGrainCloudVoice& v = Voices[size_t(gi)];
    // The settings of this grain, drawn at the next index.
    float val[cpCount];
    float gain;
    double rate;
    int32_t N;
    bool hiQ, loop;
    {
        std::lock_guard<std::mutex> l(FParamLock);
        // Every grain moves to the next index, and each control takes it modulo its own length.
        // With three pan values and one size, index 4 reads the second pan value and the only
        // size.
        const int32_t at = (CurrDataAccessPos.load(std::memory_order_relaxed) + 1) % CloudParamIndexes;
        CurrDataAccessPos.store(at, std::memory_order_relaxed);
        for (int32_t p = 0; p < cpCount; ++p) {
            const std::vector<float>& a = FParams.V[size_t(p)];
            val[p] = a.empty() ? 0.0f : a[size_t(at) % a.size()];
        }
        gain = FParams.Gain;
        rate = FParams.Rate;
        N = FParams.Outputs;
        hiQ = FParams.HiQuality;
        loop = FParams.Loop;
    }
    // Keeps the sample counted as in use until this method returns, so a waiting Publish holds
    // back the thread that wants to replace it.
    TGrainSoundRef::TReader sound(FSound);
    TuWaveFile* w = sound.Wave();
    const int64_t frames = w ? w->numSamples() : 0;
    if (frames < 1) return false;

    TGrainRandom& R = FCreatorRandom;
    const float size = val[cpSize] + R.Next() * val[cpSizeJitter];
    float pitch = val[cpPitch] + R.Next() * val[cpPitchJitter];
    if (val[cpRounded] >= 0.5f) pitch = float(RoundClamped(pitch));
    const float pan = val[cpPan] + R.Next() * val[cpPanJitter] * float(N + 1);
    // Jitter blends the set position with a random one: 0 keeps the position, 1 ignores it.
    // Position 0.2 with jitter 0.5 and a draw of 0.8 gives 0.1 + 0.4 = 0.5. Results above 1 wrap
    // back into the sample.
    float pos = std::fabs(val[cpPosition] * (1 - val[cpPositionJitter]) + R.Next() * val[cpPositionJitter]);
    while (pos > 1)
        pos -= 1;
    const double coeff = std::exp2(double(pitch) / 12);

    int64_t n = RoundClamped(std::max(1.0, double(size) * rate / 1000));
    // Unless the duration is fixed, a higher pitch shortens the grain. At 48000 Hz, 50 ms is 2400
    // samples; pitch 12 gives a coefficient of 2 and so 1200 samples.
    if (val[cpFixed] < 0.5f) n = RoundClamped(double(n) / coeff);
    // The read position is 32-bit; a grain has at least one sample.
    n = std::clamp<int64_t>(n, 1, INT32_MAX - 1);
    // Both fades are shares of the grain, capped at one second. Release also gets no more than
    // attack leaves, less one sample: for 2400 samples, 0.25 each gives 600 and 600, while an
    // attack of 1 leaves a release of 0.
    const int64_t attack = std::min(RoundClamped(rate), RoundClamped(double(val[cpAttack]) * double(n)));
    const int64_t release = std::max<int64_t>(
        0, std::min(n - attack - 1, RoundClamped(std::min(rate, double(val[cpRelease]) * n))));

    try {
        v.EVT.setLen(int32_t(n));
    } catch (const std::bad_alloc&) {
        return false; // no memory for this grain: the request is spent
    }
    FCreatorPlay.pwav = w;
    // The grain may read the whole sample, from frame 0 to its end, whatever part the player has
    // selected.
    FCreatorPlay.numTotSamp = frames;
    FCreatorPlay.minPosSamp = 0;
    FCreatorPlay.maxPosSamp = frames;
    FCreatorPlay.numSelectSampm1 = frames - 1;
    FCreatorPlay.HiQuality = hiQ;
    TuCurrentSample& voice = *FCreatorVoice;
    const int64_t s = RoundClamped(double(frames) * pos);
    voice.PosDansEchDepart = s;
    voice.PosDansEchDepartFloat = double(s);
    voice.cestFini = false;
    TEVT* out = &v.EVT;
    voice.donneGrain(1, &out, pitch, 0.5f, 1, int32_t(n));
    v.EVT.MultAudio(gain);
    float* x = v.EVT.Pvalue;
    // A fade of a single sample is skipped, as its only factor would be 0 and would mute that
    // sample. With 600 samples the factor runs from 0 at the first to 599/600 at the last.
    if (attack > 1)
        for (int64_t j = 0; j < attack; ++j)
            x[j] *= float(j) / float(attack);
    // Starts one sample early so that the factors run from exactly 1 to exactly 0: for 2400
    // samples and a release of 600, from sample 1799 to 2399. The cap on release keeps the start
    // at or after the end of the attack, so the index is never negative.
    if (release > 1)
        for (int64_t j = n - release - 1; j < n; ++j)
            x[j] *= float(n - 1 - j) / float(release);

    // All fields from here on are written while Valid is still false. The block reads them only
    // after it has seen Valid true, so the relaxed stores are enough.
    v.PValue = x;
    v.FNumOfSamples = int32_t(n);
    v.FPitchCoeff = float(coeff);
    v.FReverse = val[cpReverse] > 0.5f;
    // In recreate mode the grain plays once. In loop mode it repeats until a settings change or a
    // lower limit marks it to finish.
    v.FFinishGrain.store(!loop, std::memory_order_relaxed);
    GrainPanCoefficients(pan, N, v.FPanCoeff.data());
    g.FReadPosition.store(v.FReverse ? int32_t(n - 1) : 0, std::memory_order_relaxed);
    // Start and length are divided by the pitch coefficient, which puts them on the grain's own
    // time scale: frame 8000 at a coefficient of 2 becomes 4000.
    g.FStartPosition.store(RoundClamped(double(s) / coeff), std::memory_order_relaxed);
    g.FOriginalNumSamples.store(RoundClamped(double(frames) / coeff), std::memory_order_relaxed);
    // A clear since the claim: the grain is not made. Both orders of this
    // store and the clear's end with the slot free.
    g.Valid.store(true);
    if (FClearGen.load() != Gen) {
        g.Valid.store(false);
        return false;
    }
    return true;
}

// ---- the block ----

void TpgAudio_Sampler_Grain_Cloud::Wake() {
    // Counted before the thread is restarted, so the cycle this starts already sees the wake in
    // its first read.
    FWakes.fetch_add(1);
    if (GrainCreatorThread) GrainCreatorThread->Restart();
}

void TpgAudio_Sampler_Grain_Cloud::ClearAll() {
    // The generation must rise before the requests are dropped. A creator that claimed a request
    // just before then finds a different generation after publishing and takes its grain back.
    FClearGen.fetch_add(1);
    numGrainsToCreate.store(0); // nothing waits, so the slots freed below wake no one
    InvalidateAll();
}

void TpgAudio_Sampler_Grain_Cloud::InvalidateAll() {
    // In the same order as the creator's publish and its check of the clear
    // generation (CreateGrain), so a grain claimed before a clear never stays.
    for (TGrain& g : GrainArray)
        g.Valid.store(false);
    // Requests that found the pool full take the freed slots now.
    if (numGrainsToCreate.load() > 0) Wake();
}

// Adds the grains marked in ALive, up to slot n, to B samples of each output, and returns whether
// a slot was freed. It works from the snapshot, so a grain published during the block is not
// played halfway through it.
bool TpgAudio_Sampler_Grain_Cloud::MixBlock(int32_t B, int32_t n, const uint8_t* ALive) {
    const int32_t N = std::min<int32_t>(int32_t(OutPut.size()), AudioModuleMaxChannels);
    std::array<float*, AudioModuleMaxChannels> out{};
    for (int32_t c = 0; c < N; ++c)
        out[size_t(c)] = OutPut[size_t(c)]->EVT->Pvalue;
    bool freed = false;
    for (int32_t k = 0; k <= n; ++k) {
        if (!ALive[k]) continue;
        TGrain& g = GrainArray[size_t(k)];
        const TGrainCloudVoice& v = Voices[size_t(k)];
        const int32_t L = v.FNumOfSamples;
        const bool finish = v.FFinishGrain.load(std::memory_order_relaxed);
        const float* src = v.PValue;
        int32_t pos = g.FReadPosition.load(std::memory_order_relaxed);
        int32_t j = 0;
        bool ended = false;
        // Runs of samples up to the grain's end or the block's; the sums of
        // each output sample keep the slot order.
        while (j < B) {
            if (!v.FReverse && pos >= L) {
                // A finishing grain stops here and a looping one starts over. One that ends
                // exactly with the block leaves the loop first, so its slot is freed at sample 0
                // of the next block.
                if ((ended = finish)) break;
                pos = 0;
            } else if (v.FReverse && pos < 0) {
                if ((ended = finish)) break;
                pos = L - 1;
            }
            // The longest run without an end test inside. With a block of 512, a grain of 2400 and
            // position 2300, the first run is 100 samples; a looping grain then starts over for
            // the other 412.
            const int32_t m = v.FReverse ? std::min(B - j, pos + 1) : std::min(B - j, L - pos);
            for (int32_t c = 0; c < N; ++c) {
                const float p = v.FPanCoeff[size_t(c)];
                if (p == 0) continue;
                float* o = out[size_t(c)] + j;
                if (v.FReverse) {
                    const float* s = src + pos;
                    for (int32_t t = 0; t < m; ++t)
                        o[t] += s[-t] * p;
                } else {
                    const float* s = src + pos;
                    for (int32_t t = 0; t < m; ++t)
                        o[t] += s[t] * p;
                }
            }
            j += m;
            pos += v.FReverse ? -m : m;
        }
        g.FReadPosition.store(pos, std::memory_order_relaxed);
        if (ended) {
            g.Valid.store(false, std::memory_order_release);
            // Notes the sample at which the slot came free; AskForGrains lowers its live count
            // there. The index j is below B, because a grain can only end while samples are left.
            ++FEnds[size_t(j)];
            freed = true;
        }
    }
    return freed;
}

// Walks the block sample by sample so that a request can follow a grain's end within the same
// block. With a limit of 10 and 10 live grains, one ending at sample 100 lets a request through
// from sample 100 on.
void TpgAudio_Sampler_Grain_Cloud::AskForGrains(int32_t B, int32_t ALive, bool AInterval, bool AEvent) {
    const double perMs = TarvoSettings.SampleRate / 1000;
    int32_t h = ALive;
    for (int32_t j = 0; j < B; ++j) {
        ++ProcessGrainCpt;
        h -= FEnds[size_t(j)];
        if (!((AInterval && NextProcessGrainCpt <= ProcessGrainCpt) || AEvent)) continue;
        // Refused by the limits: asked again at the next sample.
        const int32_t m = FMaxNumberOfGrains.load(std::memory_order_relaxed);
        if (h >= m || numGrainsToCreate.load() >= m) continue;
        numGrainsToCreate.fetch_add(1);
        Wake();
        const int32_t at = CurrDataAccessPos.load(std::memory_order_relaxed);
        auto value = [&](const TuFader* F) {
            return std::clamp(F->EVT->GetArrayValue(at), F->EVT->FMin, F->EVT->FMax);
        };
        // The jitter goes both ways: 50 ms with a jitter of 20 and a draw of 0.75 gives 60 ms,
        // which is 2880 samples at 48000 Hz.
        const double ms = value(Interval) + (2 * FBlockRandom.Next() - 1) * value(IntervalJitter);
        // Added to the planned time and not to the current one, so a late grain does not shift
        // those after it. The minimum of 1 keeps the schedule moving forward when jitter makes the
        // interval negative.
        NextProcessGrainCpt += std::max<int64_t>(1, RoundClamped(perMs * ms));
        AEvent = false;
    }
}

void TpgAudio_Sampler_Grain_Cloud::Process() {
    FBlockPanel = Panel();
    // Limited to the size of FEnds, which MixBlock and AskForGrains index by sample.
    const int32_t B = std::clamp<int32_t>(TarvoSettings.BLOC, 1, int32_t(FEnds.size()));
    try {
        TakeListSelection();
        processSampleDemande(false);
        ClearAudioOut();
        if (FClearRequest.exchange(false)) InvalidateAll();
        std::shared_ptr<TuSynchroPanel> hold;
        const TuSynchroPanel* sync = SamplerSynchro(*this, hold);
        if (CanRecord && ProcessRecord() && !RecAndPlay && !BackgroundRec &&
            recmode->getItemIndex() < rmOverdub) {
            // While a take is recorded without being heard, the live grains are dropped and none
            // is mixed or asked for.
            InvalidateAll();
        } else {
            Play.numSelectSampm1 = Play.maxPosSamp - 1;
            FSound.Publish(Play.pwav, false);
            CopyParams(false);
            // Triggered grains move the schedule too, so a change of mode starts it again from the
            // current sample instead of from a time left over.
            if (FResetSchedule.exchange(false)) NextProcessGrainCpt = ProcessGrainCpt;
            const int32_t mode = GrainSynchro->getItemIndex();
            bool event = false;
            switch (mode) {
            case csTrigger:
                if (GrainTrigger->EVT->GetValue() == 1.0f) {
                    // Set back without a callback, so one press asks for one grain.
                    GrainTrigger->SetValueNoCallBack(0);
                    event = true;
                }
                break;
            case csCycle:
                // Needs the same led as the bar mode and also the position fader at 1, so it fires
                // on only some of the blocks where the bar mode does.
                event = sync && LedLit(sync->CycleLed) && sync->CyclePositionFader &&
                        sync->CyclePositionFader->EVT->GetValue() == 1.0f;
                break;
            case csBar:
                event = sync && LedLit(sync->CycleLed);
                break;
            case csBeat:
                event = sync && LedLit(sync->BarLed);
                break;
            case cs8th:
                event = sync && LedLit(sync->EightLed);
                break;
            case cs16th:
                event = sync && LedLit(sync->SixteenLed);
                break;
            default:
                break;
            }
            if (!OnOff || OnOff->IsOn()) {
                // The live slots as the block starts: a grain made meanwhile sounds from the next.
                std::array<uint8_t, CloudSlots> live;
                // With no live slot n stays -1, and MixBlock's loop then does nothing.
                int32_t count = 0, n = -1;
                for (int32_t k = 0; k < CloudSlots; ++k)
                    if ((live[size_t(k)] = GrainArray[size_t(k)].Valid.load(std::memory_order_acquire))) {
                        ++count;
                        n = k;
                    }
                // A change lets the grains end at their ends, one slot a block.
                if (grainSettingsChangedCpt <= n) {
                    if (grainSettingsChangedCpt >= 0)
                        Voices[size_t(grainSettingsChangedCpt)].FFinishGrain.store(true,
                                                                                   std::memory_order_relaxed);
                } else if (grainSettingsChanged.exchange(false)) {
                    // The increment below turns this into 0. With live slots 0 to 2, the next
                    // three blocks mark slots 0, 1 and 2; a change that comes meanwhile stays
                    // flagged until the counter has passed the last live slot.
                    grainSettingsChangedCpt = -1;
                }
                ++grainSettingsChangedCpt;
                // Cleared before MixBlock counts this block's ends, as AskForGrains would
                // otherwise subtract those of the block before.
                std::fill_n(FEnds.begin(), B, 0);
                // A freed slot lets waiting requests in.
                if (MixBlock(B, n, live.data()) && numGrainsToCreate.load() > 0) Wake();
                AskForGrains(B, count, mode == csInterval, event);
                auto pressed = [](TuButton* b) {
                    if (b->EVT->GetValue() != 1.0f) return false;
                    b->SetValueNoCallBack(0);
                    return true;
                };
                // Both buttons are read before either is acted on, so pressing them together
                // resets both.
                const bool clear = pressed(ClearGrains), restart = pressed(RestartGrains);
                if (clear) ClearAll();
                if (restart)
                    for (TGrain& g : GrainArray)
                        g.FReadPosition.store(0, std::memory_order_relaxed);
                if (clear || restart)
                    for (TuVuMeter* o : OutPut)
                        o->EVT->FadeOutAudio();
            }
        }
    } catch (const std::exception& E) {
        // An error ends the mixing of this block only: the recording, reverse and file steps below
        // still run.
        TraceExceptionObjProc(this, "Process", E);
    }
    if (CanRecord) FinalizeOverDub();
    ProcessReverse();
    DoAffectFileNum(PlayedFile);
    // Published again because the step before may have changed the played sample, and grains made
    // between blocks should read the current one.
    FSound.Publish(Play.pwav, false);
    if (FBlockPanel && needCptRefresh() && FBlockPanel->GetVisible()) FBlockPanel->uCursorPaint();
}

void GrainCloudKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Sampler_Grain_Cloud>(Out, {439, "TpgAudio_Sampler_Grain_Cloud", "Grain Cloud", "Audio Sources"});
}

} // namespace tarvo
