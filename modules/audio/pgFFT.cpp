/*
 * Cuts a stream of audio blocks into overlapping frames and transforms them, and turns spectra
 * back into audio by overlap-add, with plans built off the audio thread. Process settles on a
 * frame length and asks PlanFor for a matching plan. PlanFor adopts one waiting in FReady, parks
 * the old one in FRetired, or posts idFFTPlan. CallBack then frees the parked plan and has initFFT
 * build the wanted one. The inverse shares this exchange and overrides only the hooks for overlap,
 * window, buffers and adoption. CreateControls has to run before the first block, as it makes the
 * controls and frame arrays that Process uses.
 */
#include "modules/audio/pgFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uEvtBlockRoutines.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uGlobals.h"
#include "engine/modules/uModuleOwner.h"

namespace tarvo {

namespace {

constexpr const char* SizeItems =
    "\"32\",\"64\",\"128\",\"256\",\"512\",\"1024\",\"2048\",\"4096\",\"8192\",\"16384\",\"32768\",\"65536\"";
// The main-thread callback that builds a requested plan.
constexpr intptr_t idFFTPlan = 0x7F7A;

// N fills the high half and B the low one. The uint32_t cast keeps a sign bit in B from spreading
// into N. 1024 and 64 give 0x40000000040, which CallBack splits again.
int64_t Key(int32_t N, int32_t B) {
    return (int64_t(N) << 32) | uint32_t(B);
}

void SetOne(TEVT& E, float V) {
    E.setLen(1);
    E.Pvalue[0] = V;
}

// The smallest power of two not below n, so 441 gives 512 and anything up to 1 gives 1. The cap at
// FFTMaxSize also ends the shifting before p could overflow.
int32_t NextPowerOfTwo(int32_t n) {
    int32_t p = 1;
    while (p < n && p < FFTMaxSize)
        p <<= 1;
    return p;
}

} // namespace

TpgFFT_forward::~TpgFFT_forward() {
    delete FReady.exchange(nullptr);
    delete FRetired.exchange(nullptr);
}

TuFader* TpgFFT_forward::ArrayTerminal(const std::string& Capt, bool In) {
    TuFader* f = TuFader::CreateArrayValue<TuOpFader>(this, Capt, 0, 0, "", "%g");
    registerControlNoCallBack(f, In, !In, true);
    RemoveCallBacks(f);
    f->CallBackID = -1;
    f->EVT->MinMaxNoLimit = LongBoolTrue;
    f->DontNeedSave = LongBoolTrue;
    if (In) f->AllowZeroLenAsInput = LongBoolTrue; // empty arrays are silence
    // Room for the largest spectrum, so that a new size never allocates on
    // the audio thread.
    f->EVT->setMaxLen(FFTMaxSize / 2);
    // 512 bins belong to the 1024-sample frame that both CreateControls plan first.
    f->EVT->setLen(512);
    f->EVT->SetToZero();
    return f;
}

void TpgFFT_forward::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    ArrayTime.reset(new float[FFTMaxSize + 1]());
    ArrayFreq.reset(new float[FFTMaxSize + 1]());
    audio = TuVuMeter::CreateHorPCM(this, "audio in", 0, 0);
    registerControlNoCallBack(audio, true, false, true);
    RemoveCallBacks(audio);
    audio->EVT->ClearAudio();
    re = ArrayTerminal("real", false);
    im = ArrayTerminal("imaginary", false);
    Size = TuListBox::CreateComboBox(this, "size", 0, 0, SizeItems);
    registerControlNoCallBack(Size, true, true, true);
    RemoveCallBacks(Size);
    // Item 5 means 1 << (5 + 5) = 1024, the size planned at the end of this method.
    Size->setItemIndex(5);
    nbpoints = TuFader::CreateIntValue<TuOpFader>(this, "out size", 0, 0, "");
    registerControlNoCallBack(nbpoints, false, true, true);
    RemoveCallBacks(nbpoints);
    nbpoints->EVT->MinMaxNoLimit = LongBoolTrue;
    nbpoints->SetEditEnabled(false);
    processing = TuSwitch::CreateActivityLed<TuOpSwitch>(this, "processing", 0, 0);
    registerControlNoCallBack(processing, false, true, true);
    RemoveCallBacks(processing);
    initFFT(1024);
}

// Half a frame counted in blocks: 1024 and 64 give 8, a transform every 512 samples. With N equal
// to B the result is 0, and Process then transforms in every block.
int32_t TpgFFT_forward::CalcOverlapMax(int32_t N, int32_t B) const {
    return N / std::max(1, B) / 2;
}

// The square root is taken because a frame is windowed twice, here and in the inverse, and the
// product is a full Hann. Two of those half a frame apart add up to 1: for S = 1024, positions 256
// and 768 each give 0.5.
void TpgFFT_forward::initHann(std::vector<float>& Tab, int32_t S) const {
    Tab.assign(size_t(std::max(0, S)), 1.0f);
    if (S < 8) return;
    for (int32_t i = 0; i < S; ++i)
        Tab[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / S)));
}

void TpgFFT_forward::FillPlan(TFFTPlan& P) const {
    P.Window.assign(size_t(2 * P.N), 0.0f);
}

void TpgFFT_forward::initFFT(int32_t S) {
    auto p = std::make_unique<TFFTPlan>();
    p->N = S;
    p->B = std::max<int32_t>(1, TarvoSettings.BLOC);
    p->M = CalcOverlapMax(S, p->B);
    try {
        // A throw from here on frees the unfinished plan and leaves FReady as it was.
        p->fft = std::make_unique<TFFTReal>(S);
        initHann(p->TabHann, S);
        FillPlan(*p);
    } catch (const std::exception& e) {
        TraceError(ClassName() + ".initFFT : " + e.what(), true);
        return;
    }
    // The audio thread takes a ready plan only by exchanging it out, so one
    // still here is nobody's; a retired one is no longer used.
    delete FRetired.exchange(nullptr);
    delete FReady.exchange(p.release());
}

TFFTPlan* TpgFFT_forward::PlanFor(int32_t N, int32_t B) {
    auto fits = [&](const TFFTPlan* P) { return P && P->N == N && P->B == B; };
    // A plan is taken over only while the retire slot is free: plans are
    // freed on the main thread, never here.
    if (!fits(FPlan.get()) && !FRetired.load())
        if (TFFTPlan* r = FReady.exchange(nullptr)) {
            if (fits(r)) {
                // The old plan is released into the slot before the reset, which would otherwise
                // delete it on this thread. With no old plan a null is stored and the slot stays
                // free.
                FRetired.store(FPlan.release());
                FPlan.reset(r);
                Adopted(*FPlan);
            } else {
                // A plan for an outdated request is passed back unused, to be freed on the main
                // thread.
                FRetired.store(r);
            }
        }
    if (fits(FPlan.get())) return FPlan.get();
    const int64_t k = Key(N, B);
    // Posts when the wanted key has changed or no message is under way, so waiting blocks do not
    // flood the queue. After a changed key the || skips the second exchange, hence the store
    // below.
    if (FWanted.exchange(k) != k || !FPosted.exchange(true)) {
        FPosted.store(true);
        PostToMain(*this, idFFTPlan);
    }
    return nullptr;
}

void TpgFFT_forward::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam != idFFTPlan) return TuModule::CallBack(Sender, Msg, WParam, LParam);
    // Cleared before FWanted is read, so a request arriving during the build posts a message of
    // its own.
    FPosted.store(false);
    delete FRetired.exchange(nullptr);
    const int64_t k = FWanted.load();
    const int32_t n = int32_t(k >> 32), b = int32_t(uint32_t(k));
    // The block size is read again when the plan is built: a request made
    // before a format change is asked again at the new size.
    if (n < 1 || b != std::max<int32_t>(1, TarvoSettings.BLOC)) return;
    // The audio thread may take r meanwhile but does not delete it, so its fields can still be
    // read.
    if (const TFFTPlan* r = FReady.load(); r && r->N == n && r->B == b) return;
    initFFT(n);
}

// WritePos must restart: a position of 3000 left from a longer frame would lie outside the 2048
// values of a 1024 window.
void TpgFFT_forward::Adopted(TFFTPlan& P) {
    SizeFFT = oldSizeFFT = P.N;
    SizeFFTD2 = P.N / 2;
    re->EVT->setLen(SizeFFTD2);
    im->EVT->setLen(SizeFFTD2);
    WritePos = 0;
    overlapCount = 0;
}

void TpgFFT_forward::Process() {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    const int32_t chosen = 1 << (std::clamp(Size->getItemIndex(), 0, 11) + 5);
    const int32_t N = std::max(NextPowerOfTwo(B), chosen);
    SetOne(*nbpoints->EVT, float(N / 2));
    SetOne(*processing->EVT, 0);
    TFFTPlan* P = PlanFor(N, B);
    // Until the plan arrives, re and im keep the arrays they last held.
    if (!P) return;
    float* win = P->Window.data();
    TuModuleOwner* owner = Patch();
    if (owner && owner->PatchJustActivated()) uVectorZEROFloat(win, 2 * N);
    // Each sample goes to its place and N further on, so the last N samples
    // are always contiguous from WritePos, the oldest first.
    const TEVT& in = *audio->EVT;
    // Missing samples count as silence, so WritePos still advances by a whole block.
    const int32_t have = std::clamp(in.Flen, 0, B);
    for (int32_t i = 0; i < B; ++i) {
        const float s = i < have ? in.Pvalue[i] : 0.0f;
        win[WritePos] = s;
        win[WritePos + N] = s;
        if (++WritePos == N) WritePos = 0;
    }
    overlapCount += 1;
    if (overlapCount < float(P->M)) return;
    // Windowed in a copy, because the next overlapping frame needs the raw samples again.
    uVectorMOVEFloat(win + WritePos, ArrayTime.get(), N);
    uVectorMPY2(P->TabHann.data(), ArrayTime.get(), N);
    P->fft->do_fft(ArrayFreq.get(), ArrayTime.get());
    const int32_t h = N / 2;
    // The transform puts the real parts at 0 to h and the imaginary parts of bins 1 to h - 1 after
    // them. For N = 1024 those are the 511 values from 513 on. Bin 0 has no imaginary part, so it
    // is written as 0.
    uVectorMOVEFloat(ArrayFreq.get(), re->EVT->Pvalue, h);
    if (h > 1) uVectorMOVEFloat(ArrayFreq.get() + h + 1, im->EVT->Pvalue + 1, h - 1);
    im->EVT->Pvalue[0] = 0;
    overlapCount = 0;
    SetOne(*processing->EVT, 1);
}

// ---- Inverse ----

void TpgFFT_inverse::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    ArrayTime.reset(new float[FFTMaxSize + 1]());
    ArrayFreq.reset(new float[FFTMaxSize + 1]());
    re = ArrayTerminal("real", true);
    im = ArrayTerminal("imaginary", true);
    audio = TuVuMeter::CreateHorPCM(this, "audio out", 0, 0);
    registerControlNoCallBack(audio, false, true, true);
    RemoveCallBacks(audio);
    audio->EVT->ClearAudio();
    Size = TuListBox::CreateComboBox(this, "size", 0, 0, SizeItems);
    registerControlNoCallBack(Size, false, true, false);
    RemoveCallBacks(Size);
    Size->setItemIndex(3);
    Size->SetEditEnabled(false);
    initFFT(1024);
    // The block and the callbacks only read the spectrum inlets, which run
    // no callback: a wire lends its arrays instead of comparing and copying
    // two half-frame arrays every block.
    InletsReadOnly = true;
}

// At least 1, since M sizes the accumulator and the hop. N = B = 256 would give 0 and leave no
// room for output.
int32_t TpgFFT_inverse::CalcOverlapMax(int32_t N, int32_t B) const {
    return std::max(1, N / std::max(1, B) / 2);
}

// Dividing by S undoes the gain of the unscaled transform pair, and the 0.5 sets the half level of
// the round trip.
void TpgFFT_inverse::initHann(std::vector<float>& Tab, int32_t S) const {
    Tab.assign(size_t(std::max(0, S)), 1.0f);
    if (S < 2) return;
    for (int32_t i = 0; i < S; ++i)
        Tab[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * M_PI * i / S)) * 0.5 / S);
}

void TpgFFT_inverse::FillPlan(TFFTPlan& P) const {
    P.ArrayResult.assign(size_t(2 * P.B * P.M), 0.0f);
}

// Leaves the lengths of re and im alone, unlike the base: here they are inlets, and Process
// derives N from them.
void TpgFFT_inverse::Adopted(TFFTPlan& P) {
    oldSizeFFT = SizeFFT = P.N;
    SizeFFTD2 = P.N / 2;
    overlapCount = 0;
}

// The largest power of two not above 2 * Len: 512 and 600 bins both give 1024. N / 2 therefore
// never exceeds Len, and Process can copy that many real bins. The early return also keeps 2 * Len
// from overflowing.
int32_t TpgFFT_inverse::FrameLengthOf(int32_t Len) {
    if (Len < 1) return 0;
    if (Len >= FFTMaxSize / 2) return FFTMaxSize;
    int32_t n = 1;
    while (n * 2 <= 2 * Len)
        n *= 2;
    return n;
}

void TpgFFT_inverse::Process() {
    const int32_t B = std::max<int32_t>(1, TarvoSettings.BLOC);
    TEVT& out = *audio->EVT;
    out.setLen(B);
    float* o = out.Pvalue;
    const int32_t N = FrameLengthOf(re->EVT->Flen);
    TFFTPlan* P = N >= B ? PlanFor(N, B) : nullptr;
    if (!P) {
        // Empty arrays, arrays shorter than half a block, or a plan on its way.
        uVectorZEROFloat(o, B);
        return;
    }
    overlapCount += 1;
    const int32_t M = P->M;
    float* acc = P->ArrayResult.data();
    const int32_t len = int32_t(P->ArrayResult.size());
    if (overlapCount >= float(M)) {
        facteurFFT = int32_t(std::log2(double(N)));
        overlapCount = 0;
        const int32_t h = N / 2;
        const TEVT& r = *re->EVT;
        const TEVT& i = *im->EVT;
        float* f = ArrayFreq.get();
        uVectorMOVEFloat(r.Pvalue, f, h);
        f[h] = 0; // the Nyquist bin is not carried
        // The imaginary inlet may be shorter than the real one. With h = 512 and 100 values, 99
        // are copied behind f[h] and the other 412 places are zeroed.
        const int32_t hi = std::clamp(i.Flen, 1, h);
        if (hi > 1) uVectorMOVEFloat(i.Pvalue + 1, f + h + 1, hi - 1);
        if (hi < h) uVectorZEROFloat(f + h + hi, h - hi);
        P->fft->do_ifft(f, ArrayTime.get());
        uVectorMPY2(P->TabHann.data(), ArrayTime.get(), N);
        // The accumulator holds two hops. The first has been played, so the second moves to the
        // front and the new frame is added over it.
        const int32_t hop = M * B;
        std::memmove(acc, acc + hop, size_t(len - hop) * sizeof(float));
        uVectorZEROFloat(acc + len - hop, hop);
        uVectorADD2(ArrayTime.get(), acc, N);
        // A display only: the value is written as the other outlets are, no
        // repaint from this thread.
        TEVT& shown = *Size->EVT;
        const float idx = float(std::clamp(facteurFFT - 5, 0, 11));
        if (shown.Flen == 1 && shown.Pvalue[0] != idx) shown.Pvalue[0] = idx;
    }
    // The count is 0 right after a transform, so a new frame is heard in the same block. With B =
    // 64 and M = 8 the read position runs 0, 64, up to 448.
    const int32_t p = int32_t(overlapCount) * B;
    if (p + B <= len) {
        uVectorMOVEFloat(acc + p, o, B);
        uVectorZEROFloat(acc + p, B);
    } else {
        uVectorZEROFloat(o, B);
    }
}

void FFTKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgFFT_forward>(Out, {93, "TpgFFT_forward", "FFT forward", "Audio Analysis"});
    AddKind<TpgFFT_inverse>(Out, {94, "TpgFFT_inverse", "FFT inverse", "Audio Analysis"});
}

} // namespace tarvo
