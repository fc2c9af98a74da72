/*
 * Mixes delayed copies of several sources into several outputs, with one delay and one gain for
 * each pair of source and output. Range and cross-fade controls leave flags or a stored choice
 * behind, which Process picks up at the next block. TakeSources then fixes delays, gains and input
 * for that block, and the rendering goes either straight into the outputs or into lane buffers
 * shared out among workers and added up by SumLanes. Rebuild sizes the lines, lanes and envelopes,
 * and has to run before Process can render. FBlockGen, ThreadCounter and ThreadEventEnd hand a
 * block to the workers and back.
 */
#include "modules/audio/pgAudioDelayAmplitudeTime.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "modules/audio/pgAudioOperators.h"

namespace tarvo {

namespace {

constexpr uint32_t WorkerSleepsMs = 0xFFFFFFFFu; // woken by Restart only
// The order has to match the items of the "crossfade size" list, since the item index picks the
// entry here and in the envelope tables.
constexpr float CrossFadeSizesMs[5] = {25, 50, 100, 200, 400};
// Rebuild sizes the delay lines with its own 1000 ms figure, so a larger limit here needs longer
// lines there; otherwise a read wraps round to newer samples.
constexpr float MaxDelayMs = 1000;

// Halves go to the even number in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int32_t Nearest(double x) {
    return int32_t(std::nearbyint(x));
}

// A value from a wire or an edit, made usable: no number counts 0.
float Finite(float x, float Lo, float Hi) {
    // NaN fails both comparisons and so ends as Lo, where std::clamp would let it through.
    return x >= Lo ? std::min(x, Hi) : (x > Hi ? Hi : Lo);
}

// Builds all 20 pairs of curves (five sizes, four types) up front, so that a change of choice on
// the audio thread is just a change of pointers. A fade is a whole number of blocks: with 64
// samples at 48000 Hz a block lasts 1.333 ms, 25 ms is 18.75 blocks, and the curve gets 19 blocks
// or 1216 samples.
std::shared_ptr<TCrossFadeEnvelopes> BuildEnvelopes(int32_t Block, double SampleRate) {
    auto e = std::make_shared<TCrossFadeEnvelopes>();
    e->Block = Block;
    e->SampleRate = SampleRate;
    const double blockMs = Block * 1000.0 / SampleRate;
    for (int32_t s = 0; s < 5; ++s) {
        // At least one block: a cross-fade of none would add both signals unfaded.
        const int32_t blocks = std::max(1, Nearest(CrossFadeSizesMs[s] / blockMs));
        e->FadeBlocks[size_t(s)] = blocks;
        const int32_t L = Block * blocks;
        for (int32_t t = 0; t < 4; ++t) {
            std::vector<float>&in = e->FadeIn[size_t(s)][size_t(t)], &out = e->FadeOut[size_t(s)][size_t(t)];
            in.resize(size_t(L));
            out.resize(size_t(L));
            for (int32_t k = 0; k < L; ++k) {
                // x stays below 1, so a curve stops one step short of its end value; the block
                // after the fade plays the new delay in full.
                const double x = double(k) / L;
                double a = 0, b = 0;
                // The cases follow the items of the "crossfade type" list. For types 1 and 2 the
                // two gains add up to 1; for types 0 and 3 their squares do, which keeps the power
                // level for unrelated signals.
                switch (t) {
                case 0:
                    a = std::sqrt(x);
                    b = std::sqrt(1 - x);
                    break;
                case 1:
                    a = 0.5 - 0.5 * std::cos(2 * M_PI * k / (2.0 * L));
                    b = 1 - a;
                    break;
                case 2:
                    a = x;
                    b = 1 - x;
                    break;
                default:
                    // Rounding could push the term slightly below 0, and the root would then be
                    // NaN; hence the max.
                    a = std::sqrt(std::max(0.0, 0.5 - 0.5 * std::cos(M_PI * x)));
                    b = std::sqrt(std::max(0.0, 0.5 + 0.5 * std::cos(M_PI * x)));
                    break;
                }
                in[size_t(k)] = float(a);
                out[size_t(k)] = float(b);
            }
        }
    }
    return e;
}

// Reads B samples of the circular line from Pos on.
void ReadLine(const std::vector<float>& Line, int32_t Pos, int32_t B, float* Dst) {
    // Pos has to lie inside the line and B must not exceed its length, as there is one wrap at
    // most. With 100 samples, Pos 90 and B 16, ten samples come from the end and six from the
    // start.
    const int32_t size = int32_t(Line.size());
    const int32_t first = std::min(B, size - Pos);
    std::memcpy(Dst, Line.data() + Pos, size_t(first) * sizeof(float));
    if (first < B) std::memcpy(Dst + first, Line.data(), size_t(B - first) * sizeof(float));
}

} // namespace

// Keeps the last set built, so modules with the same block size and rate share it. A set replaced
// here lives on as long as a module holds its pointer. The lock is held while building, so a
// second caller waits for the result instead of building it again.
std::shared_ptr<const TCrossFadeEnvelopes> CrossFadeEnvelopesFor(int32_t Block, double SampleRate) {
    static std::mutex lock;
    static std::shared_ptr<const TCrossFadeEnvelopes> last;
    std::lock_guard<std::mutex> g(lock);
    if (!last || last->Block != Block || last->SampleRate != SampleRate)
        last = BuildEnvelopes(Block, SampleRate);
    return last;
}

TpgAudio_Delay_Amplitude_Time_Full::~TpgAudio_Delay_Amplitude_Time_Full() {
    // A worker in a late block ends it before its thread goes.
    FWorkers.clear();
}

void TpgAudio_Delay_Amplitude_Time_Full::CreateQuery(const char* Caption, int32_t MaxSources,
                                                     int32_t MaxOutputs) {
    QueryCaption = Caption;
    SetCaption(QueryCaption);
    QueryLabel1 = "number of sources max";
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxSources;
    QueryDefaultValue1 = 1;
    QueryLabel2 = "number of output max";
    QueryMinValue2 = 1;
    QueryMaxValue2 = MaxOutputs;
    QueryDefaultValue2 = 2;
}

void TpgAudio_Delay_Amplitude_Time_Full::onQuery() {
    CreateQuery("Delay Amplitude Time Full", DelayAmpMaxChannels, DelayAmpMaxChannels);
}

void TpgAudio_Delay_Amplitude_Time::onQuery() {
    CreateQuery("Delay Amplitude Time", 2, 16);
}

void TpgAudio_Delay_Amplitude_Time_Full::CreateControls() {
    SetUp(DelayAmpMaxChannels, DelayAmpMaxChannels);
}

void TpgAudio_Delay_Amplitude_Time::CreateControls() {
    SetUp(2, 16);
}

// Shared by both module kinds, which differ here in their limits. The counts come first because
// the pins, the workers and the slider ranges depend on them; Rebuild and ReadRanges come last
// because they need the counts and the finished sliders.
void TpgAudio_Delay_Amplitude_Time_Full::SetUp(int32_t MaxSources, int32_t MaxOutputs) {
    SetBackColor(Palette(clAudioModuleColor));
    nbSources = QueryIdx1 >= 1 ? std::min(QueryIdx1, MaxSources) : 1;
    nbOutputs = QueryIdx2 >= 1 ? std::min(QueryIdx2, MaxOutputs) : 2;
    nbChannels = nbSources;
    CreateBypass(false);
    nbChannelsChanged();
    auto combo = [&](const std::string& Capt, const std::string& Items, int32_t Index) {
        TuListBox* l = TuListBox::CreateComboBox(this, Capt, 0, 0, Items);
        registerControl(l, true, false, false);
        l->CallBackID = int32_t(idCrossFade);
        l->setItemIndex(Index);
        return l;
    };
    CrossFadeDuration = combo("crossfade size", "25 ms,50 ms,100 ms,200 ms,400 ms", 2);
    CrossFadeType = combo("crossfade type", "square root,hanning,linear,sin square root", 1);
    auto slider = [&](const std::string& Capt, int32_t Max, int32_t Init, intptr_t Id) {
        TuFader* f = TuFader::CreateIntSlider(this, Capt, 0, 0, "");
        registerControlDirectCallBack(f, true, false, true);
        f->CallBackID = int32_t(Id);
        f->SetMinMax(1, float(Max));
        f->SetValueNoCallBack(float(Init));
        f->DefaultValue = float(Init);
        return f;
    };
    ProcessSourcesStartIdx = slider("process sources start index", nbSources, 1, idSources);
    SetSeparator(ProcessSourcesStartIdx, true, "");
    ProcessSourcesEndIdx = slider("process sources end index", nbSources, nbSources, idSources);
    ProcessOutputsStartIdx = slider("process outputs start index", nbOutputs, 1, idOutputs);
    ProcessOutputsEndIdx = slider("process outputs end index", nbOutputs, nbOutputs, idOutputs);
    delay = TuFader::CreateArrayValue(this, "delay", 0, 0, "ms", "%.2f");
    registerControlNoCallBack(delay, true, false, true);
    delay->SetMinMax(0, MaxDelayMs);
    delay->LogScale = lsLog;
    delay->SetValueOnlyIfChanged = LongBoolTrue;
    delay->SetValueNoCallBack(10);
    delay->DefaultValue = 10;
    SetSeparator(delay, true, "");
    Amplitude = TuFader::CreateArrayValue(this, "amplitude", 0, 0, "", "%.2f");
    registerControlNoCallBack(Amplitude, true, false, true);
    Amplitude->EVT->MinMaxNoLimit = LongBoolTrue;
    Amplitude->SetValueNoCallBack(1);
    Amplitude->DefaultValue = 1;
    Rebuild();
    ReadRanges();
}

void TpgAudio_Delay_Amplitude_Time_Full::nbChannelsChanged() {
    {
        TPatchLock lock(*this);
        CreateAudioIn(nbSources);
        CreateAudioOut(nbOutputs);
        NeedFullRepaint = LongBoolTrue;
    }
    if (isThreaded() && FWorkers.empty()) MakeWorkers();
}

// One worker per source at most, capped by the setting or by 16 when that is 0 or less: five
// sources make five workers, or three with a setting of 3. Recording the current generation for
// each one makes a wake-up without a new block a no-op in WorkerBody.
void TpgAudio_Delay_Amplitude_Time_Full::MakeWorkers() {
    const int32_t m = TarvoSettings.MaxSubThreads.load(std::memory_order_relaxed);
    const int32_t limit = m > 0 ? std::min(m, DelayAmpMaxLanes) : 16;
    const int32_t want = std::min(nbSources, limit);
    for (int32_t k = 0; k < want; ++k) {
        FWorkers.push_back(std::make_unique<TuRealTimeThread>(
            "TpgAudio_Delay_Amplitude_Time_Multithread", [this](TuRealTimeThread* t) { WorkerBody(t); }, this,
            WorkerSleepsMs, tpRealTime));
        FWorkers.back()->PoolIndex = k;
    }
    FWorkerGen.assign(size_t(want), FBlockGen.load(std::memory_order_relaxed));
}

void TpgAudio_Delay_Amplitude_Time_Full::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                                  intptr_t LParam) {
    // The pointer tests in this method ignore a callback that comes before its controls have been
    // created. The ranges are not read here, because a block may be rendering with them.
    if (LParam == 0 && WParam == idSources && ProcessSourcesStartIdx) {
        FRangesChanged = true;
        return;
    }
    if (LParam == 0 && WParam == idOutputs && ProcessOutputsStartIdx) {
        // Stored before FClearAll, so that a block which clears all outputs also has the new
        // ranges by its end. An output that has just left the range is no longer cleared by the
        // per-block loop and would otherwise keep its last block.
        FRangesChanged = true;
        FClearAll = true;
        return;
    }
    if (LParam == 0 && WParam == idCrossFade && CrossFadeType) {
        const int32_t size = std::clamp(CrossFadeDuration->getItemIndex(), 0, 4);
        const int32_t type = std::clamp(CrossFadeType->getItemIndex(), 0, 3);
        const int32_t s = std::max(1, Nearest(ProcessSourcesStartIdx->EVT->GetValue()));
        const int32_t e = std::min(nbSources, Nearest(ProcessSourcesEndIdx->EVT->GetValue()));
        // The choice goes to the sources in the current range, so others keep theirs. Size and
        // type share one atomic number and can't be seen half changed: size 2 with type 1 is
        // stored as 9, and TakeSources gets them back as 9 / 4 and 9 % 4.
        for (int32_t i = s - 1; i < e && i < int32_t(OneIn.size()); ++i)
            OneIn[size_t(i)]->Choice.store(size * 4 + type, std::memory_order_relaxed);
        return;
    }
    TpgAudioModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgAudio_Delay_Amplitude_Time_Full::SetBlocSize(int32_t ASize) {
    TpgAudioModule::SetBlocSize(ASize);
    // Without the delay control SetUp has not got to its own Rebuild yet, and that one will use
    // the new format.
    if (delay) Rebuild();
}

void TpgAudio_Delay_Amplitude_Time_Full::SetSamplerate(double ASampleRate) {
    TpgAudioModule::SetSamplerate(ASampleRate);
    if (delay) Rebuild();
}

// Off the audio thread with no block running (creation, or a format change
// under the patch lock); late workers finish first.
void TpgAudio_Delay_Amplitude_Time_Full::Rebuild() {
    while (ThreadCounter.load(std::memory_order_acquire) > 0)
        ThreadEventEnd.WaitFor(WorkerTimeOutMs);
    FBlock = std::max<int32_t>(1, TarvoSettings.BLOC);
    FRate = TarvoSettings.SampleRate > 0 ? double(TarvoSettings.SampleRate) : 44100.0;
    FEnv = CrossFadeEnvelopesFor(FBlock, FRate);
    const double blockMs = FBlock * 1000.0 / FRate;
    // The longest delay plus ten blocks.
    const int32_t bufferSize = (int32_t(1000.0 / blockMs) + 10) * FBlock;
    while (int32_t(OneIn.size()) < nbSources) {
        OneIn.push_back(std::make_unique<TdspAmplitudeTimeOneInput>());
        OneIn.back()->LIndex = int32_t(OneIn.size()) - 1;
    }
    for (auto& s : OneIn) {
        s->BufferSize = bufferSize;
        s->Buffer.assign(size_t(bufferSize), 0.0f);
        s->WritePos = 0;
        s->AmpEVT.assign(size_t(FBlock), 0.0f);
        s->EVTtmp.assign(size_t(FBlock), 0.0f);
        s->EVTtmp2.assign(size_t(FBlock), 0.0f);
        // Makes TakeSources fetch the envelope pointers again, as the old ones point into the set
        // that FEnv may just have let go.
        s->Applied = -1;
    }
    // Delays are kept in milliseconds, and their sample positions depend on the rate set above. A
    // fade under way goes on with its new positions.
    for (auto& s : OneIn)
        for (auto& rec : s->delaysRec) {
            rec.oldAt = DelaySamples(rec.oldDelay);
            rec.newAt = DelaySamples(rec.newDelay);
        }
    const int32_t lanes = std::min(nbSources, DelayAmpMaxLanes);
    FLanes.assign(size_t(lanes), std::vector<float>(size_t(nbOutputs) * size_t(FBlock), 0.0f));
    FLaneUsed.assign(size_t(lanes), 0);
}

// Turns the sliders' inclusive ranges counted from 1 into half-open ones counted from 0: start 3
// and end 5 give 2 to 5, so indexes 2, 3 and 4. An end below the start gives an empty range, not a
// swapped one: start 4 and end 2 give 3 to 3.
void TpgAudio_Delay_Amplitude_Time_Full::ReadRanges() {
    auto range = [](TuFader* Start, TuFader* End, int32_t N, int32_t& S, int32_t& E) {
        S = std::clamp(Nearest(Start->EVT->GetValue()), 1, std::max(1, N)) - 1;
        E = std::max(S, std::clamp(Nearest(End->EVT->GetValue()), 0, N));
    };
    range(ProcessSourcesStartIdx, ProcessSourcesEndIdx, nbSources, FSourcesStart, FSourcesEnd);
    range(ProcessOutputsStartIdx, ProcessOutputsEndIdx, nbOutputs, FOutputsStart, FOutputsEnd);
}

bool TpgAudio_Delay_Amplitude_Time_Full::WaitForWorkers() {
    if (ThreadCounter.load(std::memory_order_acquire) <= 0) return true;
    // Workers still in a late block: never wake them into a new one.
    ThreadEventEnd.WaitFor(WorkerTimeOutMs);
    if (ThreadCounter.load(std::memory_order_acquire) <= 0) return true;
    TraceErrorModule("Delay Amplitude Time Thread Timeout", "");
    return false;
}

void TpgAudio_Delay_Amplitude_Time_Full::Process() {
    if (!FEnv || OneIn.empty() || FLanes.empty()) return;
    // A worker still in a late block reads the ranges and its sources' state.
    const bool idle = !isThreaded() || WaitForWorkers();
    const int32_t outs = std::min<int32_t>(nbOutputs, int32_t(output.size()));
    // While a worker is late, the test of idle comes first and leaves both flags set for a later
    // block.
    if (idle && FClearAll.exchange(false))
        for (int32_t o = 0; o < outs; ++o)
            output[size_t(o)]->EVT->ClearAudio();
    if (idle && FRangesChanged.exchange(false)) ReadRanges();
    for (int32_t o = FOutputsStart; o < std::min(FOutputsEnd, outs); ++o)
        output[size_t(o)]->EVT->ClearAudio();
    // The outputs in range are already cleared, so leaving here means silence. The delay lines and
    // fades stand still meanwhile.
    if (!idle || (Bypass && Bypass->IsOn())) return;
    const int32_t lanes = int32_t(FLanes.size());
    const int32_t toProcess = FSourcesEnd - FSourcesStart;
    if (toProcess <= 0) return;
    // Has to come before any worker wakes: it writes the source state that the workers then use
    // without a lock.
    TakeSources();
    int32_t woken = isThreaded() ? std::min(toProcess, WorkerCount()) : 0;
    // Small jobs wake fewer workers. With PairsPerWorker at 16, 8 sources on 4 outputs are 32
    // pairs and wake two; below two, this thread renders alone.
    if (PairsPerWorker > 0)
        woken = std::min<int64_t>(woken, int64_t(toProcess) * (FOutputsEnd - FOutputsStart) / PairsPerWorker);
    if (woken < 2) {
        if (RenderIntoOutputs()) return;
        for (int32_t l = 0; l < lanes; ++l)
            RenderLane(l, -1);
    } else {
        // The count and the event have to be ready before the generation moves on. A fast worker
        // could otherwise count down an old value, or have its end signal wiped by the reset. The
        // release here pairs with the acquire in WorkerBody, which makes these stores and those of
        // TakeSources visible.
        FWoken.store(woken, std::memory_order_relaxed);
        ThreadCounter.store(woken, std::memory_order_relaxed);
        ThreadEventEnd.ResetEvent();
        FBlockGen.fetch_add(1, std::memory_order_release);
        for (int32_t k = 0; k < woken; ++k)
            FWorkers[size_t(k)]->Restart();
        if (!ThreadEventEnd.WaitFor(WorkerTimeOutMs) && ThreadCounter.load(std::memory_order_acquire) > 0) {
            TraceErrorModule("Delay Amplitude Time Thread Timeout", "");
            // The lanes are incomplete and may still be written to, so nothing is summed and this
            // block stays silent. The next Process waits for the late workers before it touches
            // shared state.
            return;
        }
    }
    SumLanes();
}

void TpgAudio_Delay_Amplitude_Time_Full::WorkerBody(TuRealTimeThread* T) {
    const uint32_t g = FBlockGen.load(std::memory_order_acquire);
    const int32_t p = T->PoolIndex;
    const int32_t woken = FWoken.load(std::memory_order_relaxed);
    // A wake-up beyond the woken count, or a second one for the same block, leaves without
    // touching ThreadCounter; counting it would signal the end too early.
    if (p < 0 || p >= woken || size_t(p) >= FWorkerGen.size() || FWorkerGen[size_t(p)] == g) return;
    FWorkerGen[size_t(p)] = g;
    // Lanes are dealt out in strides, so no two workers share one. With 8 lanes and 3 woken,
    // worker 0 takes 0, 3 and 6, worker 1 takes 1, 4 and 7, and worker 2 takes 2 and 5.
    for (int32_t l = p; l < int32_t(FLanes.size()); l += woken)
        RenderLane(l, p);
    if (ThreadCounter.fetch_sub(1, std::memory_order_acq_rel) - 1 <= 0) ThreadEventEnd.SetEvent();
}

int32_t TpgAudio_Delay_Amplitude_Time_Full::DelaySamples(float Ms) const {
    return Nearest(double(Ms) * FRate / 1000.0);
}

bool TpgAudio_Delay_Amplitude_Time_Full::RenderIntoOutputs() {
    // A lane's sum starts from 0 and an output never holds -0, so adding a
    // lone source straight in gives the lane sum's bits.
    if (nbSources > int32_t(FLanes.size()) || FOutputsEnd > int32_t(output.size())) return false;
    std::array<float*, DelayAmpMaxChannels> dst{};
    for (int32_t o = FOutputsStart; o < FOutputsEnd; ++o) {
        TEVT& e = *output[size_t(o)]->EVT;
        if (e.Flen != FBlock) return false;
        dst[size_t(o - FOutputsStart)] = e.Pvalue;
    }
    for (int32_t s = FSourcesStart; s < FSourcesEnd; ++s) {
        if (OnSource) OnSource(-1, s);
        RenderSource(*OneIn[size_t(s)], dst.data());
    }
    return true;
}

// Source s belongs to lane s modulo the lane count, whatever the number of workers, so the order
// of the additions and the resulting bits don't depend on how many are awake. The lane is cleared
// at its first source in range; an unused lane keeps old samples, and FLaneUsed keeps those out of
// the sum.
void TpgAudio_Delay_Amplitude_Time_Full::RenderLane(int32_t Lane, int32_t Worker) {
    const int32_t lanes = int32_t(FLanes.size());
    float* out = FLanes[size_t(Lane)].data();
    std::array<float*, DelayAmpMaxChannels> dst{};
    for (int32_t o = FOutputsStart; o < FOutputsEnd; ++o)
        dst[size_t(o - FOutputsStart)] = out + size_t(o) * size_t(FBlock);
    bool cleared = false;
    FLaneUsed[size_t(Lane)] = 0;
    for (int32_t s = Lane; s < nbSources; s += lanes) {
        if (s < FSourcesStart || s >= FSourcesEnd) continue;
        if (!cleared) {
            std::fill(out + size_t(FOutputsStart) * FBlock, out + size_t(FOutputsEnd) * FBlock, 0.0f);
            cleared = true;
        }
        if (OnSource) OnSource(Worker, s);
        RenderSource(*OneIn[size_t(s)], dst.data());
        FLaneUsed[size_t(Lane)] = 1;
    }
}

void TpgAudio_Delay_Amplitude_Time_Full::TakeSources() {
    using TS = TdspAmplitudeTimeOneInput;
    const int32_t B = FBlock;
    const int32_t nb = std::max(0, FOutputsEnd - FOutputsStart);
    // The arrays read cyclically, element source * outputs + r.
    const TEVT& delays = *delay->EVT;
    const TEVT& amps = *Amplitude->EVT;
    auto cyclic = [](const TEVT& e, int32_t i) {
        return e.Flen <= 0 ? 0.0f : e.Pvalue[i < e.Flen ? i : i % e.Flen];
    };
    for (int32_t s = FSourcesStart; s < FSourcesEnd; ++s) {
        TS& S = *OneIn[size_t(s)];
        if (const int32_t c = S.Choice.load(std::memory_order_relaxed); c != S.Applied) {
            const size_t size = size_t(c / 4), type = size_t(c % 4);
            S.LEnvFadeIn = &FEnv->FadeIn[size][type];
            S.LEnvFadeOut = &FEnv->FadeOut[size][type];
            S.FadeBlocks = FEnv->FadeBlocks[size];
            // A shorter fade takes over where it would stand, never past its end.
            for (int32_t r = 0; r < nb; ++r)
                S.delaysRec[size_t(r)].crossCnt = std::min(S.delaysRec[size_t(r)].crossCnt, S.FadeBlocks);
            S.Applied = c;
        }
        // Uses the source's absolute index but the width of the output range: with 2 outputs in
        // range, source 1 reads elements 2 and 3, and in an array of three values element 3 wraps
        // to 0. Changing the output range therefore shifts which elements a source reads.
        const int32_t base = S.LIndex * nb;
        for (int32_t r = 0; r < nb; ++r) {
            TS::TDelayRec& rec = S.delaysRec[size_t(r)];
            const float x = Finite(cyclic(delays, base + r), 0, MaxDelayMs);
            // A change during a fade waits, since both delays are in use; the first block after
            // the fade compares again and fades to the value set by then.
            if (x != rec.oldDelay && rec.state == TS::dlsPlay) {
                rec.newDelay = x;
                rec.newAt = DelaySamples(x);
                rec.crossCnt = S.FadeBlocks;
                rec.state = TS::dlsCrossFade;
            }
            S.Gains[size_t(r)] = cyclic(amps, base + r);
        }
        const TEVT* in = S.LIndex < int32_t(input.size()) ? input[size_t(S.LIndex)]->EVT : nullptr;
        // A missing input or one of another length counts as none: nothing is written, and
        // RenderSource neither plays nor advances the line.
        S.HasInput = in && in->Flen == B;
        if (S.HasInput) std::memcpy(S.Buffer.data() + S.WritePos, in->Pvalue, size_t(B) * sizeof(float));
    }
}

// One source's block added into Dst: its lane's own blocks, or the outputs
// when the patch's thread renders alone, so no lock.
void TpgAudio_Delay_Amplitude_Time_Full::RenderSource(TdspAmplitudeTimeOneInput& S, float* const* Dst) {
    using TS = TdspAmplitudeTimeOneInput;
    const int32_t B = FBlock;
    const int32_t nb = std::max(0, FOutputsEnd - FOutputsStart);
    if (S.HasInput) {
        // The block At samples (plus one block) back, in place when it does
        // not wrap, else gathered into Scratch.
        auto delayed = [&](int32_t At, float* Scratch) -> const float* {
            // The current block was stored at WritePos, so a delay of 0 plays the block before it.
            // With B 512, a line of 52736, WritePos 0 and At 480, p is -992 and becomes 51744,
            // which can be read in place.
            int32_t p = S.WritePos - B - At;
            while (p < 0)
                p += S.BufferSize;
            if (p + B <= S.BufferSize) return S.Buffer.data() + p;
            ReadLine(S.Buffer, p, B, Scratch);
            return Scratch;
        };
        float *amp = S.AmpEVT.data(), *mix = S.EVTtmp.data();
        for (int32_t r = 0; r < nb; ++r) {
            TS::TDelayRec& rec = S.delaysRec[size_t(r)];
            float g = S.Gains[size_t(r)];
            // A gain that is no number counts 0.
            if (!std::isfinite(g)) g = 0;
            const float old = S.oldAmps[size_t(r)];
            const bool ramp = g != old;
            if (ramp) {
                const float step = (g - old) / float(B);
                // Starts at the old gain and stops one step short of the new one, which the next
                // block then holds. From 0 to 1 with B 4 the gains are 0, 0.25, 0.5 and 0.75.
                for (int32_t i = 0; i < B; ++i)
                    amp[i] = old + float(i) * step;
                S.oldAmps[size_t(r)] = g;
            } else if (g <= 0) {
                continue;
            }
            const float* __restrict src = delayed(rec.oldAt, mix);
            float* __restrict dst = Dst[r];
            // Each sample mixed, weighed and added in one pass, in the order
            // of the separate passes (the same bits).
            if (rec.state == TS::dlsCrossFade) {
                // Needs a scratch block of its own, as both reads of a fade may wrap in the same
                // block.
                const float* __restrict fresh = delayed(rec.newAt, S.EVTtmp2.data());
                const int32_t c = rec.crossCnt;
                if (c >= 1 && c <= S.FadeBlocks) {
                    // crossCnt counts down, so the offset moves forward through the curve: with 19
                    // fade blocks of 64 samples, count 19 starts at 0 and count 1 at 1152, the
                    // last block. The test above keeps the reads inside the tables.
                    const size_t at = size_t(B) * size_t(S.FadeBlocks - c);
                    const float* __restrict fo = S.LEnvFadeOut->data() + at;
                    const float* __restrict fi = S.LEnvFadeIn->data() + at;
                    if (ramp)
                        for (int32_t i = 0; i < B; ++i)
                            dst[i] += (src[i] * fo[i] + fresh[i] * fi[i]) * amp[i];
                    else
                        for (int32_t i = 0; i < B; ++i)
                            dst[i] += (src[i] * fo[i] + fresh[i] * fi[i]) * g;
                } else if (ramp) {
                    for (int32_t i = 0; i < B; ++i)
                        dst[i] += (src[i] + fresh[i]) * amp[i];
                } else {
                    for (int32_t i = 0; i < B; ++i)
                        dst[i] += (src[i] + fresh[i]) * g;
                }
            } else if (ramp) {
                for (int32_t i = 0; i < B; ++i)
                    dst[i] += src[i] * amp[i];
            } else {
                for (int32_t i = 0; i < B; ++i)
                    dst[i] += src[i] * g;
            }
        }
        // Moves on after the last output has been read, so that they all measure their delay from
        // the same position.
        S.WritePos = (S.WritePos + B) % S.BufferSize;
    }
    for (int32_t r = 0; r < nb; ++r) {
        TS::TDelayRec& rec = S.delaysRec[size_t(r)];
        // Runs without input too, so a fade still ends and a waiting delay change can be taken.
        // The block with count 1 is the last one faded; after it the new delay becomes the old
        // one.
        if (rec.state == TS::dlsCrossFade && --rec.crossCnt <= 0) {
            rec.state = TS::dlsPlay;
            rec.oldDelay = rec.newDelay;
            rec.oldAt = rec.newAt;
        }
    }
}

// The lanes in lane order onto the outputs.
void TpgAudio_Delay_Amplitude_Time_Full::SumLanes() {
    const int32_t B = FBlock;
    const int32_t end = std::min<int32_t>(FOutputsEnd, int32_t(output.size()));
    std::array<const float*, DelayAmpMaxLanes> used{};
    size_t n = 0;
    // Runs once the rendering is finished, and goes by lane number, not by which worker ended
    // first, so the float sums come out the same from run to run.
    for (size_t l = 0; l < FLanes.size(); ++l)
        if (FLaneUsed[l]) used[n++] = FLanes[l].data();
    if (n == 0) return;
    for (int32_t o = FOutputsStart; o < end; ++o) {
        TEVT& out = *output[size_t(o)]->EVT;
        // An output whose length doesn't match the block is left as Process cleared it.
        if (out.Flen != B) continue;
        const size_t at = size_t(o) * size_t(B);
        float* __restrict dst = out.Pvalue;
        for (size_t l = 0; l < n; ++l) {
            const float* __restrict src = used[l] + at;
            for (int32_t i = 0; i < B; ++i)
                dst[i] += src[i];
        }
    }
}

void DelayAmplitudeTimeKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgAudio_Delay_Amplitude_Time_Full>(Out, {709, "TpgAudio_Delay_Amplitude_Time_Full", "Delay Amp-Time Full", "Audio Effects"});
    AddKind<TpgAudio_Delay_Amplitude_Time>(Out, {836, "TpgAudio_Delay_Amplitude_Time", "Delay Amp-Time", "Audio Effects"});
}

} // namespace tarvo
