#pragma once
// The FFT modules: audio into overlapping root-Hann frames and their spectra
// ("real" and "imaginary" arrays of N/2 bins, the Nyquist bin dropped, no 1/N
// factor), and spectra back into audio by overlap-add. A forward followed in
// the same block by an inverse of the same size gives 0.5 times the input,
// N - B samples late.
//
// A transform of a new size (or block size) is planned on the main thread:
// the audio thread posts the request and stays silent until the plan is
// handed over, so a block never allocates or plans.
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "modules/audio/FFTReal.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuVuMeter;
class TuListBox;
class TuSwitch;

// The largest frame; the frame arrays hold one more element.
constexpr int32_t FFTMaxSize = 131072;

// What one frame length and block size need; built on the main thread.
struct TFFTPlan {
    int32_t N = 0, B = 0, M = 0; // frame length, block size, blocks per frame
    std::unique_ptr<TFFTReal> fft;
    std::vector<float> TabHann;
    std::vector<float> Window;      // forward: the last N samples, each stored twice (2 N)
    std::vector<float> ArrayResult; // inverse: the overlap-add accumulator (2 B M)
};

class TpgFFT_forward : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgFFT_forward() override;

    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

    // Blocks per frame for frame length N and block size B.
    virtual int32_t CalcOverlapMax(int32_t N, int32_t B) const;
    // The window of Size values.
    virtual void initHann(std::vector<float>& Tab, int32_t Size) const;
    // Builds the plan for Size at the current block size and hands it to the
    // next block; main thread. A size the transform refuses is traced and
    // leaves the module silent.
    void initFFT(int32_t Size);

    int32_t SizeFFT = 0, SizeFFTD2 = 0, oldSizeFFT = 0;
    TuVuMeter* audio = nullptr;
    TuFader *re = nullptr, *im = nullptr, *nbpoints = nullptr;
    TuSwitch* processing = nullptr;
    TuListBox* Size = nullptr;

  protected:
    // The plan for N at block size B, when it is in place; otherwise asks for
    // it and gives null. Audio thread.
    TFFTPlan* PlanFor(int32_t N, int32_t B);
    // Per-module part of a fresh plan (main thread).
    virtual void FillPlan(TFFTPlan& P) const;
    // Called on the audio thread when a new plan takes over.
    virtual void Adopted(TFFTPlan& P);
    TuFader* ArrayTerminal(const std::string& Capt, bool In);

    std::unique_ptr<float[]> ArrayTime, ArrayFreq; // FFTMaxSize + 1 each
    float overlapCount = 0;
    int32_t WritePos = 0; // forward: where the next sample goes in the window

  private:
    std::unique_ptr<TFFTPlan> FPlan;          // audio thread
    std::atomic<TFFTPlan*> FReady{nullptr};   // main -> audio
    std::atomic<TFFTPlan*> FRetired{nullptr}; // audio -> main, freed there
    std::atomic<int64_t> FWanted{0};          // N << 32 | B asked for by the audio thread
    std::atomic<bool> FPosted{false};
};

class TpgFFT_inverse : public TpgFFT_forward {
  public:
    using TpgFFT_forward::TpgFFT_forward;
    void CreateControls() override;
    void Process() override;
    int32_t CalcOverlapMax(int32_t N, int32_t B) const override;
    void initHann(std::vector<float>& Tab, int32_t Size) const override;

    // The frame length the input arrays of Len bins ask for: a power of two,
    // at most FFTMaxSize, 0 for empty input.
    static int32_t FrameLengthOf(int32_t Len);
    int32_t facteurFFT = 0;

  protected:
    void FillPlan(TFFTPlan& P) const override;
    void Adopted(TFFTPlan& P) override;
};

void FFTKinds(std::vector<TModuleKind>& Out);

} // namespace tarvo
