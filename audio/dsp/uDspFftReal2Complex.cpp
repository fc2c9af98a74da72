/*
 * Runs real-input FFTs through FFTW and converts between its interleaved half spectrum and the two
 * packed layouts callers use. Setters for size, order or bin count funnel into SetOrder, whose
 * virtual OrderChanged recomputes the sizes, swaps in scratch buffers and plans from a
 * per-precision cache, and refreshes the scale factor. A transform then goes through FTime and
 * FSpectrum: forward runs the plan and packs the result with the scale applied, inverse unpacks
 * into FSpectrum, runs the plan and scales on the way out. Sizes must be current before buffers
 * are bound or the scale is derived, because both read FFftSize.
 */
#include "audio/dsp/uDspFftReal2Complex.h"

#include <fftw3.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "core/files/uLazyLibrary.h"

namespace tarvo::dsp {

namespace fft_detail {

void TAlignedFree::operator()(void* P) const noexcept {
    std::free(P);
}

// Rounds the size up to a multiple of 64, since std::aligned_alloc wants a size that is a multiple
// of the alignment: 100 bytes become 128. A request of 0 still gets one 64-byte block, so the
// result is non-null or std::bad_alloc is thrown. TAlignedFree releases it.
void* AlignedZeroed(size_t Bytes) {
    const size_t rounded = (Bytes + 63) / 64 * 64;
    void* p = std::aligned_alloc(64, rounded ? rounded : 64);
    if (!p) throw std::bad_alloc();
    std::memset(p, 0, rounded ? rounded : 64);
    return p;
}

} // namespace fft_detail

namespace {

// FFTW's two libraries, opened by soname when the first plan is made instead
// of being linked (each is thousands of relocations at every start). A plan
// exists only once its library is bound, so running one needs no check.
template <typename Real, typename Plan, typename Complex> struct TFftwApi {
    // The entries are bound by symbol name, so the compiler can't check these signatures against
    // the library; they have to match FFTW's declarations for the precision in question.
    Plan (*plan_r2c)(int, Real*, Complex*, unsigned);
    Plan (*plan_c2r)(int, Complex*, Real*, unsigned);
    void (*execute_r2c)(const Plan, Real*, Complex*);
    void (*execute_c2r)(const Plan, Complex*, Real*);
    void (*destroy_plan)(Plan);
    int (*alignment_of)(Real*);
};
using TFftwfApi = TFftwApi<float, fftwf_plan, fftwf_complex>;
using TFftwdApi = TFftwApi<double, fftw_plan, fftw_complex>;

// Builds each symbol from the precision's prefix, for example "fftwf_" + "destroy_plan". The &&
// chain stops at the first entry that fails to bind and returns false, so true means the whole
// table is filled.
template <class Api> bool BindFftw(Api& a, TLibHandle h, const std::string& Prefix) {
    return BindLibraryEntry(a.plan_r2c, (Prefix + "plan_dft_r2c_1d").c_str(), h) &&
           BindLibraryEntry(a.plan_c2r, (Prefix + "plan_dft_c2r_1d").c_str(), h) &&
           BindLibraryEntry(a.execute_r2c, (Prefix + "execute_dft_r2c").c_str(), h) &&
           BindLibraryEntry(a.execute_c2r, (Prefix + "execute_dft_c2r").c_str(), h) &&
           BindLibraryEntry(a.destroy_plan, (Prefix + "destroy_plan").c_str(), h) &&
           BindLibraryEntry(a.alignment_of, (Prefix + "alignment_of").c_str(), h);
}

const char* const FftWithout = "FFT transforms can not run";

// FFTW's two precisions behind one interface.
template <typename T> struct TFftw;
template <> struct TFftw<float> {
    static TLazyLibrary<TFftwfApi>& Library() {
        // Never destroyed: plans are destroyed at exit, after other statics.
        static auto* lib = new TLazyLibrary<TFftwfApi>(
            FftwFloatSoname, FftWithout, [](TFftwfApi& a, TLibHandle h) { return BindFftw(a, h, "fftwf_"); });
        return *lib;
    }
    // Dereferences without a null check, so it may be reached only after Library().Get() has
    // succeeded; TPlanCache::Get tests that before it makes a plan, and the other callers hold a
    // plan already.
    static const TFftwfApi& A() { return *Library().Get(); }
    static void* PlanForward(int n, float* in, float* out) {
        return A().plan_r2c(n, in, reinterpret_cast<fftwf_complex*>(out), FFTW_ESTIMATE);
    }
    static void* PlanInverse(int n, float* in, float* out) {
        // The inverse may overwrite its input. That costs nothing here, because both inverse
        // routines refill FSpectrum before each run.
        return A().plan_c2r(n, reinterpret_cast<fftwf_complex*>(in), out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    static void Forward(void* p, float* in, float* out) {
        A().execute_r2c(static_cast<fftwf_plan>(p), in, reinterpret_cast<fftwf_complex*>(out));
    }
    static void Inverse(void* p, float* in, float* out) {
        A().execute_c2r(static_cast<fftwf_plan>(p), reinterpret_cast<fftwf_complex*>(in), out);
    }
    static void Destroy(void* p) { A().destroy_plan(static_cast<fftwf_plan>(p)); }
    static int AlignmentOf(float* p) { return A().alignment_of(p); }
};
template <> struct TFftw<double> {
    static TLazyLibrary<TFftwdApi>& Library() {
        // Left allocated for the same reason as the float library: ~TPlanCache still needs
        // destroy_plan during exit.
        static auto* lib = new TLazyLibrary<TFftwdApi>(
            FftwDoubleSoname, FftWithout, [](TFftwdApi& a, TLibHandle h) { return BindFftw(a, h, "fftw_"); });
        return *lib;
    }
    static const TFftwdApi& A() { return *Library().Get(); }
    static void* PlanForward(int n, double* in, double* out) {
        return A().plan_r2c(n, in, reinterpret_cast<fftw_complex*>(out), FFTW_ESTIMATE);
    }
    static void* PlanInverse(int n, double* in, double* out) {
        return A().plan_c2r(n, reinterpret_cast<fftw_complex*>(in), out, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    }
    static void Forward(void* p, double* in, double* out) {
        A().execute_r2c(static_cast<fftw_plan>(p), in, reinterpret_cast<fftw_complex*>(out));
    }
    static void Inverse(void* p, double* in, double* out) {
        A().execute_c2r(static_cast<fftw_plan>(p), reinterpret_cast<fftw_complex*>(in), out);
    }
    static void Destroy(void* p) { A().destroy_plan(static_cast<fftw_plan>(p)); }
    static int AlignmentOf(double* p) { return A().alignment_of(p); }
};

// The plans of every order, made once under the planner lock (FFTW's planner
// is not thread-safe; running a plan is) and kept until the process ends.
// Plans are made on 64-byte aligned scratch and run on the objects' buffers,
// which have the same alignment.
template <typename T> class TPlanCache {
  public:
    struct TPlans {
        void* Forward = nullptr;
        void* Inverse = nullptr;
    };
    static TPlanCache& Instance() {
        static TPlanCache cache;
        return cache;
    }
    // Returns the plan pair by value; the handles stay owned by the cache, so objects of the same
    // order and precision share them and must not destroy them. Order indexes FPlans directly and
    // must already be within range, which CheckOrder sees to.
    TPlans Get(int32_t Order) {
        std::lock_guard<std::mutex> g(PlannerLock());
        TPlans& p = FPlans[Order];
        if (!p.Forward) {
            // Throwing here leaves the slot empty, so a later request for this order comes through
            // this branch again instead of returning null plans.
            if (!TFftw<T>::Library().Get()) throw EDspError(TFftw<T>::Library().Error());
            const int n = 1 << Order;
            std::unique_ptr<T, fft_detail::TAlignedFree> time(
                static_cast<T*>(fft_detail::AlignedZeroed(sizeof(T) * size_t(n))));
            // n + 2 reals hold the n/2 + 1 complex bins of the half spectrum: for order 10, 1026
            // values for 513 bins. Both scratch arrays are freed on return, as the plans are later
            // executed on other arrays passed in explicitly.
            std::unique_ptr<T, fft_detail::TAlignedFree> spec(
                static_cast<T*>(fft_detail::AlignedZeroed(sizeof(T) * size_t(n + 2))));
            p.Forward = TFftw<T>::PlanForward(n, time.get(), spec.get());
            p.Inverse = TFftw<T>::PlanInverse(n, spec.get(), time.get());
            if (!p.Forward || !p.Inverse) throw std::bad_alloc();
        }
        return p;
    }
    // At exit, when nothing plans any more.
    ~TPlanCache() {
        for (TPlans& p : FPlans) {
            if (p.Forward) TFftw<T>::Destroy(p.Forward);
            if (p.Inverse) TFftw<T>::Destroy(p.Inverse);
        }
    }

  private:
    // One lock for both precisions: FFTW's planners share state.
    static std::mutex& PlannerLock() {
        static std::mutex m;
        return m;
    }
    // Indexed by order. Slot 0 stays empty because a transform of size 1 is done as a copy without
    // a plan.
    TPlans FPlans[FftMaximumOrder + 1];
};

} // namespace

bool SetFftwLibraryName(bool ADouble, const std::string& AName) {
    return ADouble ? TFftw<double>::Library().SetName(AName) : TFftw<float>::Library().SetName(AName);
}

// For exact powers of two this is the exponent, 1024 giving 10. Other sizes go to the nearest
// order in the logarithm, so 1000 (log2 about 9.97) also gives 10; SetFFTSize therefore rejects
// them before calling this.
int32_t OrderFromSize(int32_t Size) {
    return static_cast<int32_t>(std::nearbyint(std::log2(static_cast<float>(Size))));
}

// TFftReal2Complex

TFftReal2Complex::TFftReal2Complex(int32_t AOrder) {
    // Checked before UpdateSizes shifts by the order; the largest allowed, 17, gives 131072, well
    // inside int32_t.
    CheckOrder(AOrder);
    FOrder = AOrder;
    UpdateSizes();
}

void TFftReal2Complex::CheckOrder(int32_t Value) {
    if (Value < FftMinimumOrder || Value > FftMaximumOrder)
        throw EDspError("FFT order out of range (" + std::to_string(Value) + ")");
}

// Derives all three values from FOrder, so they have to be refreshed whenever it changes. Order 10
// gives size 1024, 513 bins and 1/1024; order 0 gives size 1 and one bin.
void TFftReal2Complex::UpdateSizes() {
    FFftSize = 1 << FOrder;
    FBinCount = FFftSize / 2 + 1;
    FFFTSizeInv = 1.0 / FFftSize;
}

void TFftReal2Complex::SetBinCount(int32_t Value) {
    // Inverts FBinCount = N/2 + 1: 513 bins ask for size 1024. A count that leads to a size that
    // is no power of two, such as 4 (size 6), is refused by SetFFTSize.
    if (Value != FBinCount) SetFFTSize(2 * (Value - 1));
}

// Needs no new plans or buffers, since FSpectrum keeps FFTW's layout whatever the caller's is.
// doComplex is accepted here and raises its error when a transform is run.
void TFftReal2Complex::SetDataOrder(TFftDataOrder Value) {
    if (Value != FDataOrder) {
        FDataOrder = Value;
        DataOrderChanged();
    }
}

void TFftReal2Complex::SetFFTSize(int32_t Value) {
    if (Value == FFftSize) return;
    // A power of two has a single bit set, so clearing the lowest one leaves zero: 1024 & 1023 is
    // 0, while 1000 & 999 is 992. Powers that are too large, such as 2^18, pass this test and are
    // stopped by CheckOrder in SetOrder.
    if (Value <= 0 || (Value & (Value - 1)) != 0) throw EDspError("This FFT only works for a size of 2^n");
    SetOrder(OrderFromSize(Value));
}

void TFftReal2Complex::SetOrder(int32_t Value) {
    // Setting the current order again returns early, so it neither rebuilds the buffers nor raises
    // OnSizeChanged.
    if (Value == FOrder) return;
    CheckOrder(Value);
    FOrder = Value;
    OrderChanged();
}

void TFftReal2Complex::SetAutoScaleType(TFftAutoScaleType Value) {
    if (Value != FAutoScaleType) {
        FAutoScaleType = Value;
        AutoScaleTypeChanged();
    }
}

void TFftReal2Complex::OrderChanged() {
    UpdateSizes();
    if (FOnSizeChanged) FOnSizeChanged(this);
}

// Both arrays must hold FFftSize elements; the count comes from the current size, not from the
// caller.
void TFftReal2Complex::ConvertSingleToDouble(const float* Singles, double* Doubles) const {
    for (int32_t i = 0; i < FFftSize; ++i)
        Doubles[i] = Singles[i];
}

void TFftReal2Complex::ConvertDoubleToSingle(const double* Doubles, float* Singles) const {
    for (int32_t i = 0; i < FFftSize; ++i)
        Singles[i] = static_cast<float>(Doubles[i]);
}

// Copies the fields directly instead of going through the setters, so the destination raises no
// OnSizeChanged, and its own handler is replaced by the source's. Plans and buffers aren't touched
// at this level; the most derived AssignTo rebinds them afterwards.
void TFftReal2Complex::AssignTo(TPersistent& Dest) const {
    auto* d = dynamic_cast<TFftReal2Complex*>(&Dest);
    if (!d) {
        TPersistent::AssignTo(Dest);
        return;
    }
    d->FBinCount = FBinCount;
    d->FFftSize = FFftSize;
    d->FFFTSizeInv = FFFTSizeInv;
    d->FAutoScaleType = FAutoScaleType;
    d->FDataOrder = FDataOrder;
    d->FOrder = FOrder;
    d->FOnSizeChanged = FOnSizeChanged;
}

// TFftReal2ComplexNative

void TFftReal2ComplexNative::OrderChanged() {
    // The base call has to come first: it updates FFftSize, which both the buffer sizes and the
    // scale factor are computed from.
    TFftReal2Complex::OrderChanged();
    BindPerformRoutines();
    UpdateScaleFactor();
}

void TFftReal2ComplexNative::AutoScaleTypeChanged() {
    TFftReal2Complex::AutoScaleTypeChanged();
    UpdateScaleFactor();
}

// Stores one factor for the mode, without regard to direction; ScaleFor decides where it applies.
// For N = 1024 the ByN modes give 1/1024, and asBothBySqrtN gives 1/32, which applied twice makes
// up the same 1/1024 over a round trip.
void TFftReal2ComplexNative::UpdateScaleFactor() {
    switch (FAutoScaleType) {
    case TFftAutoScaleType::asForwardByN:
    case TFftAutoScaleType::asInverseByN:
        FScaleFactor = 1.0 / FFftSize;
        break;
    case TFftAutoScaleType::asBothBySqrtN:
        FScaleFactor = 1.0 / std::sqrt(static_cast<double>(FFftSize));
        break;
    default:
        FScaleFactor = 1;
    }
}

// Picks the factor for one direction: under asForwardByN the forward transform gets 1/N and the
// inverse 1.0, under asInverseByN the other way round, and under asNone both get 1.0.
double TFftReal2ComplexNative::ScaleFor(bool Forward) const {
    const TFftAutoScaleType t = FAutoScaleType;
    const bool scaled =
        t == TFftAutoScaleType::asBothBySqrtN ||
        (Forward ? t == TFftAutoScaleType::asForwardByN : t == TFftAutoScaleType::asInverseByN);
    return scaled ? FScaleFactor : 1.0;
}

void TFftReal2ComplexNative::AssignTo(TPersistent& Dest) const {
    TFftReal2Complex::AssignTo(Dest);
    if (auto* d = dynamic_cast<TFftReal2ComplexNative*>(&Dest)) d->FScaleFactor = FScaleFactor;
}

// TFftReal2ComplexNativeFloat

template <typename T>
TFftReal2ComplexNativeFloat<T>::TFftReal2ComplexNativeFloat(int32_t AOrder) : TFftReal2ComplexNative(AOrder) {
    // The base constructors cannot reach these overrides.
    BindPerformRoutines();
    UpdateScaleFactor();
}

// Allocates scratch for the current FFftSize and fetches the plans of FOrder, so both must be set
// beforehand. This allocates and can take the planner lock, unlike the transforms themselves.
template <typename T> void TFftReal2ComplexNativeFloat<T>::BindPerformRoutines() {
    const size_t n = size_t(FFftSize);
    std::unique_ptr<T, fft_detail::TAlignedFree> time(
        static_cast<T*>(fft_detail::AlignedZeroed(sizeof(T) * n)));
    std::unique_ptr<T, fft_detail::TAlignedFree> spec(
        static_cast<T*>(fft_detail::AlignedZeroed(sizeof(T) * (n + 2))));
    typename TPlanCache<T>::TPlans plans;
    if (FOrder > 0) plans = TPlanCache<T>::Instance().Get(FOrder); // size 1 is a copy
    // Members are replaced only once the allocations and the plan lookup, which can throw, are
    // behind, so buffers and plans change together. The moves free the previous buffers.
    FTime = std::move(time);
    FSpectrum = std::move(spec);
    FForwardPlan = plans.Forward;
    FInversePlan = plans.Inverse;
}

template <typename T> void TFftReal2ComplexNativeFloat<T>::Forward() {
    if (FForwardPlan)
        TFftw<T>::Forward(FForwardPlan, FTime.get(), FSpectrum.get());
    else
        FSpectrum.get()[0] = FTime.get()[0];
}

template <typename T> void TFftReal2ComplexNativeFloat<T>::ForwardFrom(const T* TimeDomain) {
    // FFTW's execute function takes a non-const pointer, hence the cast.
    T* in = const_cast<T*>(TimeDomain);
    // A forward plan out of place leaves its input as it is, and runs on any
    // input of the alignment it was made for: such samples need no copy.
    if (FForwardPlan && TFftw<T>::AlignmentOf(in) == TFftw<T>::AlignmentOf(FTime.get())) {
        TFftw<T>::Forward(FForwardPlan, in, FSpectrum.get());
        return;
    }
    // Reached for samples of a different alignment, and for size 1, where there is no plan and
    // Forward copies the single value.
    std::memcpy(FTime.get(), TimeDomain, sizeof(T) * size_t(FFftSize));
    Forward();
}

template <typename T> void TFftReal2ComplexNativeFloat<T>::Inverse() {
    if (FInversePlan)
        TFftw<T>::Inverse(FInversePlan, FSpectrum.get(), FTime.get());
    else
        FTime.get()[0] = FSpectrum.get()[0];
}

// Splits FFTW's interleaved pairs, bin k at c[2k] and c[2k + 1], into a block of real parts and a
// block of negated imaginary parts. For n = 8, h is 4: outputs 0 to 4 come from c[0], c[2], c[4],
// c[6], c[8], and outputs 5 to 7 from -c[3], -c[5], -c[7]. The output is written after the plan
// has finished, which is what lets it share memory with the input.
template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformFFTPackedReIm(T* FrequencyDomain, const T* TimeDomain) {
    const int32_t n = FFftSize, h = n / 2;
    ForwardFrom(TimeDomain);
    const T* c = FSpectrum.get();
    const T s = static_cast<T>(ScaleFor(true));
    // With n = 1, h is 0, so the final store to FrequencyDomain[h] would overwrite the only result
    // with c[1].
    if (n == 1) {
        FrequencyDomain[0] = c[0] * s;
        return;
    }
    FrequencyDomain[0] = c[0] * s;
    for (int32_t k = 1; k < h; ++k) {
        FrequencyDomain[k] = c[2 * k] * s;
        FrequencyDomain[h + k] = -c[2 * k + 1] * s;
    }
    FrequencyDomain[h] = c[n] * s;
}

template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformIFFTPackedReIm(const T* FrequencyDomain, T* TimeDomain) {
    const int32_t n = FFftSize, h = n / 2;
    T* c = FSpectrum.get();
    if (n == 1) {
        c[0] = FrequencyDomain[0];
    } else {
        c[0] = FrequencyDomain[0];
        // Bins 0 and N/2 of a real signal have no imaginary part and the packed layout carries
        // none, so zeros are written here; otherwise values left in the scratch by an earlier
        // transform would remain.
        c[1] = 0;
        for (int32_t k = 1; k < h; ++k) {
            c[2 * k] = FrequencyDomain[k];
            // Negating again undoes the sign flip of the forward packing, giving FFTW the sign it
            // expects.
            c[2 * k + 1] = -FrequencyDomain[h + k];
        }
        c[n] = FrequencyDomain[h];
        c[n + 1] = 0;
    }
    Inverse();
    const T s = static_cast<T>(ScaleFor(false));
    const T* t = FTime.get();
    // The plan writes to FTime, and the scaled copy to the caller happens here, so the caller's
    // array needs no particular alignment.
    for (int32_t i = 0; i < n; ++i)
        TimeDomain[i] = t[i] * s;
}

template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformFFTPackedComplex(TComplexT* FreqDomain, const T* TimeDomain) {
    const int32_t n = FFftSize, h = n / 2;
    ForwardFrom(TimeDomain);
    const T* c = FSpectrum.get();
    const T s = static_cast<T>(ScaleFor(true));
    if (n == 1) {
        FreqDomain[0].Re = c[0] * s; // the imaginary part is not ours
        return;
    }
    // Element 0 carries two real values: bin 0 in Re and bin N/2, found at c[n], in Im. For n = 8
    // the four elements are (c[0], c[8]), (c[2], -c[3]), (c[4], -c[5]) and (c[6], -c[7]).
    FreqDomain[0] = {c[0] * s, c[n] * s};
    for (int32_t k = 1; k < h; ++k)
        FreqDomain[k] = {c[2 * k] * s, -c[2 * k + 1] * s};
}

template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformIFFTPackedComplex(const TComplexT* FreqDomain, T* TimeDomain) {
    const int32_t n = FFftSize, h = n / 2;
    T* c = FSpectrum.get();
    if (n == 1) {
        c[0] = FreqDomain[0].Re;
    } else {
        c[0] = FreqDomain[0].Re;
        c[1] = 0;
        for (int32_t k = 1; k < h; ++k) {
            c[2 * k] = FreqDomain[k].Re;
            c[2 * k + 1] = -FreqDomain[k].Im;
        }
        // Im of element 0 is the real value of bin N/2, so it goes to that bin's real slot without
        // a sign change.
        c[n] = FreqDomain[0].Im;
        c[n + 1] = 0;
    }
    Inverse();
    const T s = static_cast<T>(ScaleFor(false));
    const T* t = FTime.get();
    for (int32_t i = 0; i < n; ++i)
        TimeDomain[i] = t[i] * s;
}

// The void pointers are cast with no check, so the caller must pass arrays of T for the packed
// real layout and of TComplexT for the packed complex one, matching this class's precision.
template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformFFT(void* FrequencyDomain, const void* TimeDomain) {
    switch (FDataOrder) {
    case TFftDataOrder::doPackedRealImaginary:
        PerformFFTPackedReIm(static_cast<T*>(FrequencyDomain), static_cast<const T*>(TimeDomain));
        break;
    case TFftDataOrder::doPackedComplex:
        PerformFFTPackedComplex(static_cast<TComplexT*>(FrequencyDomain), static_cast<const T*>(TimeDomain));
        break;
    default:
        throw EDspError("not supported yet");
    }
}

// Dispatches on the same FDataOrder as PerformFFT, so a spectrum has to be inverted under the data
// order it was produced with.
template <typename T>
void TFftReal2ComplexNativeFloat<T>::PerformIFFT(const void* FrequencyDomain, void* TimeDomain) {
    switch (FDataOrder) {
    case TFftDataOrder::doPackedRealImaginary:
        PerformIFFTPackedReIm(static_cast<const T*>(FrequencyDomain), static_cast<T*>(TimeDomain));
        break;
    case TFftDataOrder::doPackedComplex:
        PerformIFFTPackedComplex(static_cast<const TComplexT*>(FrequencyDomain), static_cast<T*>(TimeDomain));
        break;
    default:
        throw EDspError("not supported yet");
    }
}

// Applies 1/N whatever AutoScaleType says, so data from a direction that was already scaled by N
// would be scaled twice. It covers N values of T, which is also the N/2 complex elements of the
// packed complex layout.
template <typename T> void TFftReal2ComplexNativeFloat<T>::Rescale(T* Data) const {
    const T s = static_cast<T>(FFFTSizeInv);
    for (int32_t i = 0; i < FFftSize; ++i)
        Data[i] *= s;
}

// Applied once after each direction, this amounts to 1/N over a round trip; for N = 1024 the
// factor is 1/32.
template <typename T> void TFftReal2ComplexNativeFloat<T>::RescaleSqrt(T* Data) const {
    const T s = static_cast<T>(std::sqrt(FFFTSizeInv));
    for (int32_t i = 0; i < FFftSize; ++i)
        Data[i] *= s;
}

template <typename T> void TFftReal2ComplexNativeFloat<T>::AssignTo(TPersistent& Dest) const {
    // Runs first because BindPerformRoutines on the destination reads the size and order copied
    // here. The destination allocates its own buffers, so source and copy share nothing but the
    // cached plans, and only when their precision is the same.
    TFftReal2ComplexNative::AssignTo(Dest);
    // Either precision takes the copied order; the buffers are scratch.
    if (auto* d = dynamic_cast<TFftReal2ComplexNativeFloat<float>*>(&Dest))
        d->BindPerformRoutines();
    else if (auto* e = dynamic_cast<TFftReal2ComplexNativeFloat<double>*>(&Dest))
        e->BindPerformRoutines();
}

// The member templates are defined in this source file and the header declares both instantiations
// extern, so these two lines supply the code other translation units link to. A further precision
// would need its own line here and a TFftw specialization.
template class TFftReal2ComplexNativeFloat<float>;
template class TFftReal2ComplexNativeFloat<double>;

} // namespace tarvo::dsp
