// Block routines at 64, 512 and 65,536 elements: the built-in loops and every
// build of the vector library this processor can run, beside a plain memcpy of
// the same bytes as the physical reference. Names read
// "<routine>/<implementation>/<elements>"; the counter x_memcpy is the
// routine's time over that of memcpy of the same bytes (as many copies as
// routine calls), both timed in the same benchmark in alternating rounds.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/files/uCPUinfo.h"
#include "primitives/uBlockRoutines.h"

using namespace tarvo;

namespace {

// Registers one benchmark for each routine, implementation and size while the program's static
// objects are initialized, before main runs. The list of implementations comes first; each routine
// is then looked up in each of them by export name, and the resulting function pointer is copied
// into a small body that Register wraps. When a benchmark runs, it makes its own arrays, lets the
// library time the body, and then times the body against memcpy for the ratio. The opened
// libraries are never closed, because the registered bodies keep pointers into them.
const int32_t kSizes[] = {64, 512, 65536};

// One set of routines under a display name. The handle alone decides where Get finds them.
struct TImpl {
    std::string name;
    void* handle = nullptr; // null: the built-in loops
    // F is deduced from the native function, so the export is cast to exactly that signature; an
    // export and its native twin must therefore take the same parameters.
    template <class F> F Get(const char* export_, F native) const {
        return handle ? reinterpret_cast<F>(dlsym(handle, export_)) : native;
    }
};

// The working memory of one benchmark run. The fixed seed gives every implementation the same
// input, and floats from 0.5 to 1.5 keep square roots and divisions away from zero and negative
// values. The member a must stay declared first, because the sizes of the others are taken from it
// and members are initialized in the order of their declaration.
struct TArrays {
    explicit TArrays(int32_t n)
        : a(static_cast<size_t>(n)), b(a.size()), c(a.size()), i32(a.size()), i16(a.size()),
          i24(3 * a.size()) {
        std::mt19937 g(7);
        std::uniform_real_distribution<float> d(0.5f, 1.5f);
        for (auto& x : a)
            x = d(g);
        for (auto& x : b)
            x = d(g);
        // Three random bytes make one 24-bit sample, so 64 elements take 192 bytes. The cast keeps
        // the low 8 bits of each draw.
        for (auto& x : i24)
            x = static_cast<uint8_t>(g());
        for (auto& x : i16)
            x = static_cast<int16_t>(g());
    }
    std::vector<float> a, b, c, cplx = std::vector<float>(a.size() + 2);
    // Starts as zeros. It is the target of the float-to-integer routines and the source of the
    // Int32 ones, each in a benchmark with arrays of its own.
    std::vector<int32_t> i32;
    std::vector<int16_t> i16;
    std::vector<uint8_t> i24;
};

// The built-in loops are always first in the list; a library build follows only if the processor
// has its instructions and its file opens. With SSE42 and AVX but no AVX512F, the list is builtin,
// SSE42, AVX.
std::vector<TImpl> Implementations() {
    std::vector<TImpl> r{{"builtin", nullptr}};
    const std::string fw = std::string(TARVO_BENCH_BUNDLE) + "/Contents/Frameworks/";
    // All flags start false, so without libcorespy or its export only the built-in loops are
    // measured.
    TuCPUInfo f{};
    if (void* h = dlopen((fw + "libcorespy.so").c_str(), RTLD_NOW))
        if (auto get = reinterpret_cast<TuGetCpuInfo>(dlsym(h, "uGetCPUInfo"))) f = get();
    const std::pair<const char*, bool> builds[] = {
        {"SSE42", f.HW_SSE42}, {"AVX", f.HW_AVX}, {"AVX512F", f.HW_AVX512F}};
    // The flag is tested before the library is opened, as code for a missing instruction set would
    // stop the program with an illegal instruction. RTLD_NOW binds the functions at load time,
    // which keeps symbol lookup out of the timed calls.
    for (auto [name, ok] : builds)
        if (ok)
            if (void* h = dlopen((fw + "libvexa" + name + ".so").c_str(), RTLD_NOW)) r.push_back({name, h});
    return r;
}

using TBody = std::function<void(TArrays&, int32_t)>;

using Clock = std::chrono::steady_clock;

// Seconds of the fastest of several alternating rounds of f, so that a busy
// machine slows the routine and its reference alike.
template <class F> double FastestRound(F f, int reps) {
    // Longer than a round can take here, so the first round replaces it.
    double best = 1e9;
    for (int r = 0; r < 9; ++r) {
        const auto t0 = Clock::now();
        for (int i = 0; i < reps; ++i) {
            f();
            // Makes the compiler treat memory as read and changed, so that it can't drop repeated
            // calls whose results nobody uses.
            benchmark::ClobberMemory();
        }
        // The time of all reps together, not of one call. The caller passes the same reps for the
        // routine and for memcpy, so the number cancels out in the ratio.
        best = std::min(best, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return best;
}

// `calls`: routine calls per iteration of the body, each over n elements.
void Register(const std::string& routine, const TImpl& impl, TBody body, int calls = 1) {
    // The lambda runs long after Register has returned, so it holds copies of body, n and calls
    // and no reference to impl.
    for (int32_t n : kSizes)
        benchmark::RegisterBenchmark((routine + "/" + impl.name + "/" + std::to_string(n)).c_str(),
                                     [body, n, calls](benchmark::State& st) {
                                         // The library may call this function several times while
                                         // it looks for an iteration count; each call starts from
                                         // new arrays, filled before the timing begins.
                                         TArrays arr(n);
                                         for (auto _ : st) {
                                             body(arr, n);
                                             benchmark::ClobberMemory();
                                         }
                                         st.SetItemsProcessed(st.iterations() * n);
                                         // Keeps the work of a round near 200,000 elements at each
                                         // size: 3125 calls at 64, 390 at 512 and 3 at 65,536.
                                         const int reps = std::max(1, 200000 / n);
                                         double routine = 0, reference = 0;
                                         // Routine and reference take turns three times, and each
                                         // turn adds its fastest round. Sums of 30 and 10
                                         // microseconds give an x_memcpy of 3.
                                         for (int round = 0; round < 3; ++round) {
                                             routine += FastestRound([&] { body(arr, n); }, reps);
                                             reference += FastestRound(
                                                 [&] {
                                                     // A body that calls its routine twice is set against
                                                     // two copies. With a wrong `calls` the ratio would
                                                     // be off by that factor.
                                                     for (int c = 0; c < calls; ++c)
                                                         memcpy(arr.c.data(), arr.a.data(), 4 * size_t(n));
                                                 },
                                                 reps);
                                         }
                                         st.counters["x_memcpy"] = routine / reference;
                                     });
}

// The lambda is called at once to initialize the constant, which is what makes the registration
// happen before main; the value true itself carries no information.
const bool gRegistered = [] {
    // Memcpy measured against itself. Its ratio should come out near 1, and its distance from 1
    // shows the noise in the others.
    Register("memcpy", TImpl{"reference"},
             [](TArrays& a, int32_t n) { memcpy(a.c.data(), a.a.data(), 4 * size_t(n)); });
    // The list and m are gone after this loop, so the bodies below capture the plain function
    // pointers and not m.
    for (const TImpl& m : Implementations()) {
        auto add1 = m.Get("uVectorADD1", &uVectorADD1Native);
        auto add2 = m.Get("uVectorADD2", &uVectorADD2Native);
        auto add3 = m.Get("uVectorADD3", &uVectorADD3Native);
        auto mpy1 = m.Get("uVectorMPY1", &uVectorMPY1Native);
        auto mpy2 = m.Get("uVectorMPY2", &uVectorMPY2Native);
        auto mpy3 = m.Get("uVectorMPY3", &uVectorMPY3Native);
        auto div2 = m.Get("uVectorDIV2", &uVectorDIV2Native);
        auto sqrt1 = m.Get("uVectorSQRT1", &uVectorSQRT1Native);
        auto clip = m.Get("uVectorCLIP1nip", &uVectorCLIP1nipNative);
        auto move = m.Get("uVectorMOVEFloat", &uVectorMOVEFloatNative);
        auto maxabs = m.Get("uVectorMAXABS", &uVectorMAXABSNative);
        auto mn = m.Get("uVectorMIN", &uVectorMINNative);
        auto sum = m.Get("uVectorSUM", &uVectorSUMNative);
        auto sumsqr = m.Get("uVectorSUMSQR", &uVectorSUMSQRNative);
        auto round = m.Get("uVectorFloat32ToInt32Round", &uVectorFloat32ToInt32RoundNative);
        auto norm = m.Get("uVectorNormalizedFloat32ToInt32", &uVectorNormalizedFloat32ToInt32Native);
        auto i16 = m.Get("uVectorInt16ToFloat32", &uVectorInt16ToFloat32Native);
        auto i24 = m.Get("uVectorInt24ToNormalizedFloat32", &uVectorInt24ToNormalizedFloat32Native);
        auto env = m.Get("uVectorMPYADDENV", &uVectorMPYADDENVNative);
        auto xf = m.Get("uVectorCrossFade", &uVectorCrossFadeNative);
        auto div1 = m.Get("uVectorDIV1", &uVectorDIV1Native);
        auto abs1 = m.Get("uVectorABS1", &uVectorABS1Native);
        auto mx = m.Get("uVectorMAX", &uVectorMAXNative);
        auto stddev = m.Get("uVectorSTDDEV", &uVectorSTDDEVNative);
        auto trunc = m.Get("uVectorFloat32ToInt32Trunc", &uVectorFloat32ToInt32TruncNative);
        auto i32 = m.Get("uVectorInt32ToFloat32", &uVectorInt32ToFloat32Native);
        auto i32n = m.Get("uVectorInt32ToNormalizedFloat32", &uVectorInt32ToNormalizedFloat32Native);
        auto toCplx = m.Get("uVectorTwoFloatToCplx", &uVectorTwoFloatToCplxNative);
        auto fromCplx = m.Get("uVectorCplxToTwoFloat", &uVectorCplxToTwoFloatNative);
        auto shaper = m.Get("uVectorWaveShaper", &uVectorWaveShaperNative);
        auto soft = m.Get("uVectorSoftClipping", &uVectorSoftClippingNative);
        auto bytes = m.Get("uVectorADD2Byte", &uVectorADD2ByteNative);
        // Alternating signs keep the in-place values bounded.
        Register(
            "ADD1", m,
            [add1](TArrays& a, int32_t n) { add1(0.5f, a.a.data(), n), add1(-0.5f, a.a.data(), n); }, 2);
        Register("ADD2", m, [add2](TArrays& a, int32_t n) { add2(a.b.data(), a.a.data(), n); });
        Register("ADD3", m, [add3](TArrays& a, int32_t n) { add3(a.a.data(), a.b.data(), a.c.data(), n); });
        // 2 and 0.5 are exact powers of two with product 1, so the array returns to its values
        // after each pass, however many iterations run.
        Register(
            "MPY1", m,
            [mpy1](TArrays& a, int32_t n) { mpy1(2.0f, a.a.data(), n), mpy1(0.5f, a.a.data(), n); }, 2);
        Register("MPY2", m, [mpy2](TArrays& a, int32_t n) { mpy2(a.b.data(), a.c.data(), n); });
        Register("MPY3", m, [mpy3](TArrays& a, int32_t n) { mpy3(a.a.data(), a.b.data(), a.c.data(), n); });
        Register(
            "DIV2", m,
            [div2](TArrays& a, int32_t n) {
                div2(a.a.data(), a.b.data(), n), div2(a.a.data(), a.b.data(), n);
            },
            2);
        // Repeated roots move towards 1 (0.5, 0.707, 0.841), so the array stays within its first
        // range without being refilled.
        Register(
            "SQRT1", m, [sqrt1](TArrays& a, int32_t n) { sqrt1(a.a.data(), n), sqrt1(a.a.data(), n); }, 2);
        // With input spread evenly from 0.5 to 1.5, about a fifth lies below 0.7, half between the
        // limits and the rest above 1.2, so all three cases occur.
        Register("CLIP1nip", m,
                 [clip](TArrays& a, int32_t n) { clip(a.a.data(), a.c.data(), 0.7f, 1.2f, n); });
        Register("MOVEFloat", m, [move](TArrays& a, int32_t n) { move(a.a.data(), a.c.data(), n); });
        // Routines that only return a number leave no array behind; DoNotOptimize keeps that
        // number, and with it the call, alive.
        Register("MAXABS", m,
                 [maxabs](TArrays& a, int32_t n) { benchmark::DoNotOptimize(maxabs(a.a.data(), n)); });
        Register("MIN", m, [mn](TArrays& a, int32_t n) { benchmark::DoNotOptimize(mn(a.a.data(), n)); });
        Register("SUM", m, [sum](TArrays& a, int32_t n) { benchmark::DoNotOptimize(sum(a.a.data(), n)); });
        Register("SUMSQR", m,
                 [sumsqr](TArrays& a, int32_t n) { benchmark::DoNotOptimize(sumsqr(a.a.data(), n)); });
        Register("Float32ToInt32Round", m,
                 [round](TArrays& a, int32_t n) { round(a.a.data(), a.i32.data(), n); });
        // About half of the input lies above 1.0, so values beyond the normalized range are part
        // of what is measured.
        Register("NormalizedFloat32ToInt32", m,
                 [norm](TArrays& a, int32_t n) { norm(a.a.data(), a.i32.data(), n); });
        Register("Int16ToFloat32", m, [i16](TArrays& a, int32_t n) { i16(a.i16.data(), a.c.data(), n); });
        Register("Int24ToNormalizedFloat32", m,
                 [i24](TArrays& a, int32_t n) { i24(a.i24.data(), a.c.data(), n); });
        Register("MPYADDENV", m,
                 [env](TArrays& a, int32_t n) { env(a.a.data(), a.c.data(), a.b.data(), n, n); });
        Register(
            "DIV1", m,
            [div1](TArrays& a, int32_t n) { div1(2.0f, a.a.data(), n), div1(0.5f, a.a.data(), n); }, 2);
        // The input is already positive, so working in place leaves it as it was.
        Register("ABS1", m, [abs1](TArrays& a, int32_t n) { abs1(a.a.data(), n); });
        Register("MAX", m, [mx](TArrays& a, int32_t n) { benchmark::DoNotOptimize(mx(a.a.data(), n)); });
        Register("STDDEV", m,
                 [stddev](TArrays& a, int32_t n) { benchmark::DoNotOptimize(stddev(a.a.data(), n)); });
        Register("Float32ToInt32Trunc", m,
                 [trunc](TArrays& a, int32_t n) { trunc(a.a.data(), a.i32.data(), n); });
        Register("Int32ToFloat32", m, [i32](TArrays& a, int32_t n) { i32(a.i32.data(), a.c.data(), n); });
        Register("Int32ToNormalizedFloat32", m,
                 [i32n](TArrays& a, int32_t n) { i32n(a.i32.data(), a.c.data(), n); });
        // A complex array holds 2n floats: the pair of routines moves n of them each way.
        Register(
            "Cplx", m,
            [toCplx, fromCplx](TArrays& a, int32_t n) {
                // At 64 elements, 32 from a and 32 from b go into 64 floats of cplx and come back
                // to c and b.
                toCplx(a.a.data(), a.b.data(), a.cplx.data(), n / 2),
                    fromCplx(a.cplx.data(), a.c.data(), a.b.data(), n / 2);
            },
            2);
        Register("WaveShaper", m,
                 [shaper](TArrays& a, int32_t n) { shaper(a.a.data(), a.c.data(), 1.5f, n); });
        Register(
            "SoftClipping", m,
            [soft](TArrays& a, int32_t n) {
                // This routine works in place, so c is filled again before each call; otherwise it
                // would clip its own output. The copy is the second of the two calls counted, so
                // the ratio includes it.
                std::memcpy(a.c.data(), a.a.data(), 4 * size_t(n)), soft(a.c.data(), n);
            },
            2);
        // Four bytes a float: the byte count of the same memory.
        Register("ADD2Byte", m, [bytes](TArrays& a, int32_t n) {
            // 64 floats are handled as 256 bytes. The sums leave arbitrary bit patterns in c,
            // which is harmless to the other routines, as their benchmarks have their own arrays.
            bytes(reinterpret_cast<const uint8_t*>(a.a.data()), reinterpret_cast<uint8_t*>(a.c.data()),
                  4 * n);
        });
        Register("CrossFade", m,
                 [xf](TArrays& a, int32_t n) { xf(a.a.data(), a.b.data(), a.c.data(), a.b.data(), n, n); });
    }
    return true;
}();

} // namespace
