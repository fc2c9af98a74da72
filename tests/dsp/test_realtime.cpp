// The real-time rule of the processing routines: no allocation over 10,000
// blocks of every processing class (counted by the replaced global operator
// new of this test binary), and a block that leaves a state non-finite
// clears it, so one NaN does not silence a channel for good.
#include "audio/dsp/uDspBlockArithmetic.h"
#include "audio/dsp/uDspChorus.h"
#include "audio/dsp/uDspConvolution.h"
#include "audio/dsp/uDspDelayLines.h"
#include "audio/dsp/uDspFDNReverb.h"
#include "audio/dsp/uDspFeedbackDelayNetwork.h"
#include "audio/dsp/uDspFftReal2Complex.h"
#include "audio/dsp/uDspFilterBasics.h"
#include "audio/dsp/uDspFilterBilinear.h"
#include "audio/dsp/uDspFilterButterworth.h"
#include "audio/dsp/uDspFilterCascade.h"
#include "audio/dsp/uDspFilterChebyshevType1.h"
#include "audio/dsp/uDspFilterMoog.h"
#include "audio/dsp/uDspFilterSimple.h"
#include "audio/dsp/uDspMoogFilterLo.h"
#include "audio/dsp/uDspPlateReverb.h"
#include "audio/dsp/uDspSincFIR.h"
#include "audio/dsp/uDspSonogram.h"
#include "audio/dsp/uDspVocoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>

namespace {
// Counts calls of the global operator new and checks that audio processing makes none. The tests
// share one pattern: build processors and buffers first, read the counter, run many blocks, then
// expect the counter unchanged and the last output finite. Set-up may allocate freely because it
// happens outside the counted span. The counter covers the whole binary and all its threads, so
// anything added inside a counted loop, test code included, counts too. The last test is separate:
// it poisons one block and expects finite samples from the next.
std::atomic<long> Allocations{0};
}

// The replacements below pair malloc with free themselves; GCC, seeing
// make_unique's new inlined against them, warns about a mismatch there is not.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

// Each successful or failed request adds one, whichever thread makes it. As malloc may return null
// for zero bytes, a request of size 0 asks for 1 byte, so null here means that memory ran out and
// becomes bad_alloc.
void* operator new(std::size_t Size) {
    // Relaxed order is enough, as the number orders no other data between threads; atomicity alone
    // keeps increments from worker threads from being lost.
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
// Forwards to the scalar form, so an array allocation is counted once and not twice.
void* operator new[](std::size_t Size) {
    return operator new(Size);
}
// Memory from the replaced operator new comes from malloc, so each form of delete has to end in
// free. Frees are not counted.
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete[](void* P) noexcept {
    std::free(P);
}
// Compilers may call the sized forms when they know the object's size; they need the same pairing
// with free.
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
    std::free(P);
}

using namespace tarvo::dsp;

namespace {

// Builds one fresh instance of each listed filter class, held through the common base. Two tests
// use the list, so a class added here is covered by both the allocation check and the recovery
// check.
std::vector<std::unique_ptr<TCustomFilter>> EveryProcessingClass() {
    std::vector<std::unique_ptr<TCustomFilter>> v;
    v.push_back(std::make_unique<TBasicGainFilter>());
    v.push_back(std::make_unique<TBasicPeakFilter>());
    v.push_back(std::make_unique<TBasicPeakAFilter>());
    v.push_back(std::make_unique<TBasicOrfanidisPeakFilter>());
    v.push_back(std::make_unique<TBasicShapeFilter>());
    v.push_back(std::make_unique<TBasicAllpassFilter>());
    v.push_back(std::make_unique<TBasicLowShelfFilter>());
    v.push_back(std::make_unique<TBasicLowShelfAFilter>());
    v.push_back(std::make_unique<TBasicLowShelfBFilter>());
    v.push_back(std::make_unique<TBasicHighShelfFilter>());
    v.push_back(std::make_unique<TBasicHighShelfAFilter>());
    v.push_back(std::make_unique<TBasicHighShelfBFilter>());
    v.push_back(std::make_unique<TBasicHighcutFilter>());
    v.push_back(std::make_unique<TBasicLowpassFilter>());
    v.push_back(std::make_unique<TBasicLowcutFilter>());
    v.push_back(std::make_unique<TBasicHighpassFilter>());
    v.push_back(std::make_unique<TBasicBandpassFilter>());
    v.push_back(std::make_unique<TBasicNotchFilter>());
    v.push_back(std::make_unique<TFirstOrderLowShelfFilter>());
    v.push_back(std::make_unique<TFirstOrderHighShelfFilter>());
    v.push_back(std::make_unique<TFirstOrderHighcutFilter>());
    v.push_back(std::make_unique<TFirstOrderLowcutFilter>());
    v.push_back(std::make_unique<TFirstOrderAllpassFilter>());
    // The orders given to the designs below mix even and odd numbers, 8 and 7, 5 and 4, 6 and 5, 4
    // and 3, so both kinds of section layout run.
    v.push_back(std::make_unique<TButterworthLowPassFilter>(8));
    v.push_back(std::make_unique<TButterworthHighPassFilter>(7));
    v.push_back(std::make_unique<TButterworthLowPassFilterAutomatable>(5));
    v.push_back(std::make_unique<TButterworthHighPassFilterAutomatable>(4));
    v.push_back(std::make_unique<TChebyshev1LowpassFilter>(6));
    v.push_back(std::make_unique<TChebyshev1HighpassFilter>(5));
    v.push_back(std::make_unique<TChebyshev1LowpassFilterAutomatable>(4));
    v.push_back(std::make_unique<TChebyshev1HighpassFilterAutomatable>(3));
    auto bilinear = std::make_unique<TBilinearTransformedBiquadIIRFilter>();
    // The prototype is passed as a pointer to its class description, not as an object, and is set
    // before the filter goes into the list.
    bilinear->SetAnaloguePrototypeClass(&TAnalogueLowshelfFilterPrototype::ClassInfo);
    v.push_back(std::move(bilinear));
    auto cascade = std::make_unique<TFilterCascade>();
    // A cascade holding two different filters is itself processed as one entry of the list.
    cascade->AddFilter(new TBasicPeakFilter);
    cascade->AddFilter(new TChebyshev1LowpassFilter(4));
    v.push_back(std::move(cascade));
    // Gives filters with a gain control a gain other than zero. For other classes the dynamic_cast
    // yields null and they stay as built.
    for (auto& f : v)
        if (auto* g = dynamic_cast<TCustomGainFrequencyFilter*>(f.get())) g->SetGain(3);
    return v;
}

TEST(DspRealTime, TenThousandBlocksOfEveryClassAllocateNothing) {
    auto filters = EveryProcessingClass();
    // Kept apart from the list because it turns one input into two outputs, low and high, and is
    // driven sample by sample below.
    TButterworthSplitBandFilter split(6);
    std::vector<float> block32(64);
    std::vector<double> block64(64);
    // Read after the set-up, since the vectors and filters above do allocate.
    const long before = Allocations.load();
    for (int b = 0; b < 10000; ++b) {
        for (size_t i = 0; i < 64; ++i) {
            // The index runs on across blocks, so the sine has no jump at a block border: block 1
            // starts at 0.01 * 64. Refilling also stops the filtered result of one pass from
            // becoming the input of the next.
            block32[i] = std::sin(0.01f * float(b * 64 + int(i)));
            block64[i] = block32[i];
        }
        // The filters work in place on the same two buffers, so each one gets the output of the
        // one before it. Both widths run on the same object in turn.
        for (auto& f : filters) {
            f->ProcessBlock32(block32.data(), 64);
            f->ProcessBlock64(block64.data(), 64);
        }
        for (size_t i = 0; i < 64; ++i) {
            float lo, hi;
            split.ProcessSample32(block32[i], lo, hi);
            double dlo, dhi;
            split.ProcessSample64(block64[i], dlo, dhi);
        }
    }
    // The counter is read before the checks below, so what the test framework allocates there does
    // not matter.
    EXPECT_EQ(Allocations.load() - before, 0);
    for (float v : block32)
        EXPECT_TRUE(std::isfinite(v));
}

// Transforms, convolution blocks (workers included, once they run) and the
// hand-over of a newly loaded response allocate nothing; the loads themselves
// (on the control thread) are not counted.
TEST(DspRealTime, TransformsAndConvolutionBlocksAllocateNothing) {
    // A decaying sine, long enough to span many of the 100-sample blocks used below.
    std::vector<float> ir(5000);
    for (size_t i = 0; i < ir.size(); ++i)
        ir[i] = std::sin(0.37f * float(i)) / float(1 + i);
    // Three set-ups of the same class: one without a raised maximum block order, one with it, and
    // one with worker threads as well.
    TLowLatencyConvolution32 single(7), staged(6), threaded(6);
    staged.SetMaximumIRBlockOrder(10);
    threaded.SetMaximumIRBlockOrder(10);
    threaded.SetThreaded(true);
    for (auto* c : {&single, &staged, &threaded})
        c->LoadImpulseResponse(ir, 1);
    TConvolution32 uniform;
    uniform.SetFFTOrder(9);
    uniform.LoadImpulseResponse(ir);
    TFftReal2ComplexNativeFloat32 fft32(10);
    TFftReal2ComplexNativeFloat64 fft64(10);
    fft64.SetDataOrder(TFftDataOrder::doPackedComplex);
    // Blocks of 100 samples are no power of two, so their borders keep shifting against
    // power-of-two partitions. The transforms have 2^10 = 1024 points.
    std::vector<float> block(100, 0.f), time32(1024, 0.5f), spectrum32(1024);
    std::vector<double> time64(1024, 0.5);
    // 1024 real samples give 1024 / 2 + 1 = 513 complex bins.
    std::vector<TComplex64> spectrum64(513);
    // Every worker has started once it has run a block.
    threaded.ProcessBlock(block.data(), 100);

    // Sums the allocations of the measured part of each pass, leaving out the loads in between.
    long counted = 0;
    for (int b = 0; b < 3000; ++b) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = std::sin(0.01f * float(b * 100 + int(i)));
        // True at b = 500, 1500 and 2500. The last argument for single is then 1, 0.5 and 1, while
        // staged gets 0.25 each time; threaded keeps its first response.
        if (b % 1000 == 500) { // a new response of the same and of another length
            single.LoadImpulseResponse(ir, b % 2000 == 500 ? 1.f : 0.5f);
            staged.LoadImpulseResponse(ir, 0.25f);
        }
        // Taken after the loads above, which may allocate, so the first blocks after a load, where
        // the new response is taken over, are still measured.
        const long before = Allocations.load();
        for (auto* c : {&single, &staged, &threaded})
            c->ProcessBlock(block.data(), 100);
        uniform.ProcessBlock32(block.data(), 100);
        // Runs the single-sample entry on an object that has just run a block, so mixing both
        // kinds of call is covered too.
        block[0] = single.ProcessSample32(block[0]);
        fft32.PerformFFT(spectrum32.data(), time32.data());
        fft32.PerformIFFT(spectrum32.data(), time32.data());
        fft64.PerformFFT(spectrum64.data(), time64.data());
        fft64.PerformIFFT(spectrum64.data(), time64.data());
        BlockScale32(time32.data(), 1.0f / 1024, 1024);
        BlockScale64(time64.data(), 1.0 / 1024, 1024);
        counted += Allocations.load() - before;
    }
    EXPECT_EQ(counted, 0);
    for (float v : block)
        EXPECT_TRUE(std::isfinite(v));
}

// Feeding the sonograms (framing, every window, transform and mapping of each
// column) and the framers in blocks of awkward lengths allocates nothing.
TEST(DspRealTime, SpectrumAnalysisAllocatesNothing) {
    TBitmapSonogram32 sono32;
    TBitmapSonogram64 sono64;
    // One sonogram runs with the logarithmic mapping switched off, the other with its default.
    sono64.SetLogarithmic(false);
    TBuildingBlocks32 linear;
    linear.SetOnProcess([](TCustomBuildingBlocks*, float*) {});
    std::vector<std::unique_ptr<TCustomWindowFunction>> windows;
    // Goes through the library's own list of window classes, so a newly registered window is
    // tested without a change here. The windows are made and sized before counting starts.
    for (TWindowFunctionClass c : WindowFunctionClasses()) {
        windows.push_back(c->Create());
        windows.back()->SetLength(300);
        windows.back()->SetStart(100);
    }
    // A length of 333 does not divide evenly into power-of-two frames, so frames begin and end in
    // the middle of blocks.
    std::vector<float> block32(333);
    std::vector<double> block64(333);
    int32_t columns = 0;
    sono32.SetOnBlockProcessed([&](TCustomSonogram*) { ++columns; });
    const long before = Allocations.load();
    for (int b = 0; b < 300; ++b) {
        for (size_t i = 0; i < block32.size(); ++i) {
            block32[i] = std::sin(0.05f * float(b * 333 + int(i)));
            block64[i] = block32[i];
        }
        // The sonograms and the framer see the plain sine, because the windows, which share the
        // buffers, come after them.
        sono32.ProcessBlock32(block32.data(), 333);
        sono64.ProcessBlock64(block64.data(), 333);
        linear.ProcessBlock32(block32.data(), 333);
        for (auto& w : windows) {
            w->ProcessBlock32(block32.data(), 333);
            w->ProcessBlock64(block64.data(), 333);
        }
    }
    EXPECT_EQ(Allocations.load() - before, 0);
    // Shows that the analysis really ran: 300 blocks of 333 are 99,900 samples, so over 700
    // columns means one at least about every 142 samples. Without it, a sonogram that did nothing
    // would pass.
    EXPECT_GT(columns, 700);
}

TEST(DspRealTime, DelaysAndModulationAllocateNothing) {
    TDelayLineSamples32 d32(100);
    TDelayLineSamples64 d64(100);
    TDelayLineFractional32 f32(50);
    TDelayLineSamples half(77);
    TDspChorus wide;
    // This chorus and the delay line above appear in both processing lists below, so one object
    // serves 32-bit and 64-bit blocks alternately.
    wide.SetBufferPrecision(TPrecisionFloat::pcDouble);
    TDelayLineTime64 t64;
    t64.SetTime(0.0123);
    TDspVibrato32 v32;
    TDspVibrato64 v64;
    TDspChorus32 chorus;
    chorus.SetStages(4);
    chorus.SetDrift(0.3);
    TFeedbackZDelayNetwork32 fdn;
    for (int i = 0; i < 4; ++i) {
        fdn.SetDelaySamples(i, 37 + 11 * i);
        fdn.SetFeedbackMatrix(i, i, 0);
        fdn.SetFeedbackMatrix(i, (i + 1) % 4, 0.7);
    }
    fdn.SetOnProcessFeedbackPath([](TDAV4SingleArray& f) { f[0] *= 0.5f; });
    TDspFDNReverb32 reverb;
    reverb.SetBaseDelay(0.02);
    reverb.SetGeometry(TReverbGeometry::rgRoom2);
    reverb.SetInputAngle(30), reverb.SetOutputAngle(40);
    reverb.SetDryMix(1), reverb.SetWetMix(1);
    reverb.SetModulationActive(true);
    TPlateReverb plate;
    plate.SetDecay(0.7f), plate.SetDampingFrequency(8000), plate.SetModulation(0.5f);
    TModulatedDiffusor diffusor(512, 0.5f, 16);
    TDiffusor allpass(300, 0.6f);
    TSimpleOscillator64 osc;
    TLFOSineLike lfo;
    std::vector<float> block32(64);
    std::vector<double> block64(64);
    const long before = Allocations.load();
    for (int b = 0; b < 10000; ++b) {
        for (size_t i = 0; i < 64; ++i) {
            osc.CalculateNextSample();
            block32[i] = float(osc.Sine()) * lfo.Value();
            block64[i] = block32[i];
        }
        // The braced list is a plain array of pointers, not a heap container, so building it in
        // the counted loop adds nothing. The processors run in series on one buffer.
        for (IDspProcessor32* p : std::initializer_list<IDspProcessor32*>{
                 &d32, &f32, &half, &wide, &v32, &chorus, &fdn, &reverb, &plate, &diffusor, &allpass})
            p->ProcessBlock32(block32.data(), 64);
        for (IDspProcessor64* p : std::initializer_list<IDspProcessor64*>{&d64, &t64, &v64, &half, &wide})
            p->ProcessBlock64(block64.data(), 64);
    }
    EXPECT_EQ(Allocations.load() - before, 0);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_TRUE(std::isfinite(block32[i]) && std::isfinite(block64[i]));
}

// A FIR of a fixed kernel.
class TKernelFilter : public TCustomFIRFilter {
  public:
    // Sets tap k to 1 / (k + 1), so 1, 0.5, 0.333 and so on. The size has to be set before the
    // taps are written; 1.0 keeps the division from being an integer one.
    explicit TKernelFilter(int32_t Size) {
        SetKernelSize(Size);
        for (int32_t k = 0; k < Size; ++k)
            FIR[size_t(k)] = 1.0 / (k + 1);
    }
};

// The ladders over events, the vocoder sample by sample, the FIR base and
// the FIR designs (which the FIR module runs before a block).
TEST(DspRealTime, LaddersVocoderAndFIRAllocateNothing) {
    TLightweightImprovedClassicMoogFilter hi;
    hi.SetResonance(3);
    TdspMoogFilterLoQuality lo;
    TVocoder vocoder;
    TSimpleThirdOctaveVocoder third;
    TKernelFilter fir(100);
    tarvo::TEVT ev(nullptr, 64);
    std::vector<float> block(64), kernel(512);
    const long before = Allocations.load();
    for (int b = 0; b < 2000; ++b) {
        // Writes the same sine to the event and to the block: the ladders then change the event,
        // while the block keeps the unfiltered signal for the vocoders.
        for (size_t i = 0; i < 64; ++i)
            block[i] = ev.Pvalue[i] = std::sin(0.01f * float(b * 64 + int(i)));
        hi.ProcessSample32tirko(&ev);
        lo.processSample32(&ev);
        for (size_t i = 0; i < 64; ++i) {
            const float c = ev.Pvalue[i];
            block[i] = vocoder.ProcessSample(block[i], c) + third.ProcessSample(block[i], c);
        }
        fir.ProcessBlock32(block.data(), 64);
        // Runs the two designs 20 times within the counted span. They overwrite a scratch kernel
        // sized beforehand; the filter above keeps its own taps.
        if (b % 100 == 0) {
            DesignBandPassFIR(kernel, TFIRWindowType::wtBlackmanHarris, 0.01f, 0.2f);
            DesignBandStopFIR(kernel, TFIRWindowType::wtGaussian, 0.01f, 0.2f);
        }
    }
    EXPECT_EQ(Allocations.load() - before, 0);
    for (size_t i = 0; i < 64; ++i)
        EXPECT_TRUE(std::isfinite(block[i]) && std::isfinite(ev.Pvalue[i]));
}

// Processors made with room for their controls' largest values take every
// value within them, in any order, without allocating or freeing, and a ring
// that grows back keeps working (its samples stay inside it).
TEST(DspRealTime, ReservedSettersWithinTheirRangesAllocateNothing) {
    TDspChorus32 chorus;
    chorus.SetSampleRate(48000);
    chorus.Reserve(1, 10);
    TDspFDNReverb32 fdn;
    fdn.SetSampleRate(48000);
    fdn.SetBaseDelay(0.05);
    // The largest base delay set in the loop is 0.001 + 0.099 = 0.1, just the reserved value.
    // Raising a range in the loop needs a larger reserve here.
    fdn.ReserveBaseDelay(0.1);
    TModulatedDiffusor diffusor(512, 0.5f, 16);
    // Matches the loop's extremes: 1 + 99999 = 100000 for the buffer and 16 + 1008 = 1024 for the
    // excursion.
    diffusor.Reserve(100000, 1024);
    std::vector<float> block(64, 0.25f);
    const long before = Allocations.load();
    for (int k = 0; k < 200; ++k) {
        // 37 and 101 share no factor, so 101 passes in a row visit each step of 0.01 once: 0,
        // 0.37, 0.74, 0.10 and so on. Sizes therefore shrink and grow again by large jumps.
        const double t = (k * 37 % 101) / 100.0; // 0 .. 1, jumping about
        chorus.SetDepth(t);
        chorus.SetSpeed(1 + 9 * t);
        chorus.SetDrift(t);
        chorus.SetMix(t);
        // The remainder is taken before 1 is added, giving 1 to 10 stages: 1, 8, 5, 2 and so on.
        chorus.SetStages(uint8_t(1 + k * 7 % 10));
        fdn.SetGeometry(static_cast<TReverbGeometry>(k % ReverbGeometryCount));
        fdn.SetBaseDelay(0.001 + 0.099 * t);
        diffusor.SetBufferSize(1 + int32_t(99999 * t));
        // Runs against the buffer size, so the longest buffer meets the smallest excursion and the
        // shortest one the largest.
        diffusor.SetExcursion(16 + int32_t(1008 * (1 - t)));
        chorus.ProcessBlock32(block.data(), 64);
        fdn.ProcessBlock32(block.data(), 64);
        diffusor.ProcessBlock32(block.data(), 64);
    }
    EXPECT_EQ(Allocations.load() - before, 0);
    // The last pass has k = 199, and 1393 % 10 + 1 = 4 stages. It proves that the setter took the
    // values and did not simply ignore them.
    EXPECT_EQ(chorus.Stages(), 1 + 199 * 7 % 10);
    for (float v : block)
        EXPECT_TRUE(std::isfinite(v));
}

// Each filter gets a poisoned block and then a clean one, first in 32 bits, then in 64 bits on the
// same object. A recursive filter that kept a NaN in its state would pass it on to each later
// sample.
TEST(DspRealTime, ANonFiniteBlockClearsTheStateForTheNextOne) {
    for (auto& f : EveryProcessingClass()) {
        for (bool wide : {false, true}) {
            std::vector<float> b32(64, 0.25f);
            std::vector<double> b64(64, 0.25);
            // The bad value sits inside the block, after ten good samples. The 32-bit run uses NaN
            // and the 64-bit run infinity.
            b32[10] = NAN;
            b64[10] = INFINITY;
            wide ? f->ProcessBlock64(b64.data(), 64) : f->ProcessBlock32(b32.data(), 64);
            // Processing is in place, so the buffers may hold non-finite results and must be
            // refilled. The first block's output is deliberately not checked.
            std::fill(b32.begin(), b32.end(), 0.25f);
            std::fill(b64.begin(), b64.end(), 0.25);
            wide ? f->ProcessBlock64(b64.data(), 64) : f->ProcessBlock32(b32.data(), 64);
            // Even sample 0 must be finite, so the state has to be clean before the second block
            // begins.
            for (int i = 0; i < 64; ++i)
                ASSERT_TRUE(wide ? std::isfinite(b64[size_t(i)]) : std::isfinite(b32[size_t(i)]))
                    << f->ClassName() << (wide ? " 64-bit" : " 32-bit") << " sample " << i;
        }
    }
}

} // namespace
