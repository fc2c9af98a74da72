#pragma once
// Feedback delay network: four delay lines whose outputs a 4 x 4 matrix mixes
// back into their inputs; an input vector spreads a mono or stereo input over
// the lines and an output vector sums them. An optional event processes the
// four feedback values (to filter them, for instance).
//
// A new network feeds and reads line 0 only and feeds every line back into
// itself at gain 1. Lines are at least one sample long. Length setters
// reallocate and are not real-time safe (a line's capacity only grows);
// processing is real-time safe as long as the feedback event is.
#include "audio/dsp/uDspClasses.h"
#include "audio/dsp/uDspMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace tarvo::dsp {

using TFeedbackPathProcessEvent32 = std::function<void(TDAV4SingleArray& FeedbackVector)>;

class TCustomFeedbackZDelayNetwork : public TDspPersistent {
  public:
    // Getters read 0 for an index outside 0..3; setters raise
    // "Index out of bounds (%d)" (the matrix names the input or the output).
    virtual int32_t GetDelaySamples(int32_t Index) const = 0;
    virtual double GetFeedbackMatrix(int32_t InputIndex, int32_t OutputIndex) const = 0;
    virtual double GetInputVector(int32_t Index) const = 0;
    virtual double GetOutputVector(int32_t Index) const = 0;
    virtual void SetDelaySamples(int32_t Index, int32_t Value) = 0;
    virtual void SetFeedbackMatrix(int32_t InputIndex, int32_t OutputIndex, double Value) = 0;
    virtual void SetInputVector(int32_t Index, double Value) = 0;
    virtual void SetOutputVector(int32_t Index, double Value) = 0;
};

// The network in whole samples, with its state; the two concrete networks
// share it.
class TFeedbackZDelayNetworkCore {
  public:
    TFeedbackZDelayNetworkCore();
    int32_t DelaySamples(int32_t Index) const;
    double FeedbackMatrix(int32_t InputIndex, int32_t OutputIndex) const;
    double InputVector(int32_t Index) const;
    double OutputVector(int32_t Index) const;
    // Values below 1 become 1; growing appends zeros, shrinking below the
    // position restarts the line at 0.
    void SetDelayLength(int32_t Index, int32_t Value);
    // Room for a line of Value samples, so that lengths up to it neither
    // allocate nor free. Not real-time safe.
    void ReserveDelayLength(int32_t Index, int32_t Value);
    void SetMatrixEntry(int32_t InputIndex, int32_t OutputIndex, double Value);
    void SetInputGain(int32_t Index, double Value);
    void SetOutputGain(int32_t Index, double Value);
    int32_t DelayPos(int32_t Index) const { return FDelayPos[Index & 3]; }

    // Copies lengths, positions, lines, vectors and matrices; the feedback
    // event stays, since it is bound to its own owner. Not real-time safe.
    void AssignStateTo(TFeedbackZDelayNetworkCore& Dest) const;

    const TFeedbackPathProcessEvent32& OnProcessFeedbackPath() const { return FOnProcessFeedbackPath; }
    void SetOnProcessFeedbackPath(TFeedbackPathProcessEvent32 Handler) {
        FOnProcessFeedbackPath = std::move(Handler);
    }

    // Real-time safe.
    float Step(float Input) { return StepWith(Input, FOnProcessFeedbackPath); }
    // A step whose feedback values go through Path instead of the event: an
    // owner that hooks its own routine in calls it without the indirection.
    template <typename Path> float StepWith(float Input, Path&& P) {
        float d[4];
        Read(d);
        const float y = DotProduct4(FOutputVector, d);
        Feed(
            d, [&](int i) { return FInputVector[i] * Input; }, P);
        return y;
    }
    // The feedback values of up to this many samples go through a block path.
    static constexpr int32_t PathChunk = 64;
    // Data in place through the network, a chunk at a time: no line is
    // shorter than a chunk, so every value a chunk reads was written before
    // it. Path(f, n) gets the feedback values of n samples, line by line
    // (f[i][k]); a path whose lines keep to themselves gives what Step gives
    // sample by sample. Real-time safe as long as Path is.
    template <typename Path> void ProcessBlockWith(float* Data, int32_t SampleCount, Path&& P) {
        const int32_t shortest = std::min(std::min(FDelaySamples[0], FDelaySamples[1]),
                                          std::min(FDelaySamples[2], FDelaySamples[3]));
        const int32_t chunk = std::min(shortest, PathChunk);
        float d[4][PathChunk], f[4][PathChunk];
        for (int32_t done = 0; done < SampleCount;) {
            const int32_t n = std::min(chunk, SampleCount - done);
            float* x = Data + done;
            for (int i = 0; i < 4; ++i) {
                const float* b = FDelayBuffers[i].data();
                int32_t p = FDelayPos[i];
                for (int32_t k = 0; k < n; ++k) {
                    d[i][k] = b[p];
                    if (++p >= FDelaySamples[i]) p = 0;
                }
            }
            for (int j = 0; j < 4; ++j)
                for (int32_t k = 0; k < n; ++k)
                    f[j][k] = d[0][k] * FFeedbackMatrix[0][j] + d[1][k] * FFeedbackMatrix[1][j] +
                              d[2][k] * FFeedbackMatrix[2][j] + d[3][k] * FFeedbackMatrix[3][j];
            P(f, n);
            for (int i = 0; i < 4; ++i) {
                float* b = FDelayBuffers[i].data();
                int32_t p = FDelayPos[i];
                for (int32_t k = 0; k < n; ++k) {
                    b[p] = FInputVector[i] * x[k] + f[i][k];
                    if (++p >= FDelaySamples[i]) p = 0;
                }
                FDelayPos[i] = p;
            }
            for (int32_t k = 0; k < n; ++k)
                x[k] = float(double(FOutputVector[0]) * d[0][k] + double(FOutputVector[1]) * d[1][k] +
                             double(FOutputVector[2]) * d[2][k] + double(FOutputVector[3]) * d[3][k]);
            done += n;
        }
    }
    void ProcessStereo(float InLeft, float InRight, float& OutLeft, float& OutRight) {
        float d[4];
        Read(d);
        const float* o = FOutputVector;
        OutLeft = DotProduct4(o, d);
        OutRight = d[0] * o[1] + d[1] * o[2] + d[2] * o[3] + d[3] * o[0];
        Feed(
            d, [&](int i) { return FInputVector[i] * InLeft + FInputVector[(i + 1) & 3] * InRight; },
            FOnProcessFeedbackPath);
    }

  protected:
    static void CheckIndex(int32_t Index, const char* What);
    void Read(float* d) const {
        for (int i = 0; i < 4; ++i)
            d[i] = FDelayBuffers[i][FDelayPos[i]];
    }
    template <typename In, typename Path> void Feed(const float* d, In Input, Path&& P) {
        TDAV4SingleArray f;
        VectorTimesMatrix4(d, FFeedbackMatrix, f);
        if constexpr (std::is_same_v<std::decay_t<Path>, TFeedbackPathProcessEvent32>) {
            if (P) P(f);
        } else {
            P(f);
        }
        for (int i = 0; i < 4; ++i) {
            FDelayBuffers[i][FDelayPos[i]] = Input(i) + f[i];
            if (++FDelayPos[i] >= FDelaySamples[i]) FDelayPos[i] = 0;
        }
    }

    TDAV4SingleArray FInputVector = {1, 0, 0, 0};
    TDAV4SingleArray FOutputVector = {1, 0, 0, 0};
    int32_t FDelaySamples[4] = {0, 0, 0, 0};
    int32_t FDelayPos[4] = {0, 0, 0, 0};
    std::array<std::vector<float>, 4> FDelayBuffers;
    TDAVMatrix32 FFeedbackMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TDAVMatrix32 FRotationMatrix = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    TFeedbackPathProcessEvent32 FOnProcessFeedbackPath;
};

// The abstract operations served by the core, for both networks.
template <typename Base>
class TFeedbackNetworkOf : public Base, public TFeedbackZDelayNetworkCore, public IDspProcessor32 {
  public:
    int32_t GetDelaySamples(int32_t Index) const override { return DelaySamples(Index); }
    double GetFeedbackMatrix(int32_t InputIndex, int32_t OutputIndex) const override {
        return FeedbackMatrix(InputIndex, OutputIndex);
    }
    double GetInputVector(int32_t Index) const override { return InputVector(Index); }
    double GetOutputVector(int32_t Index) const override { return OutputVector(Index); }
    void SetDelaySamples(int32_t Index, int32_t Value) override { SetDelayLength(Index, Value); }
    void SetFeedbackMatrix(int32_t InputIndex, int32_t OutputIndex, double Value) override {
        SetMatrixEntry(InputIndex, OutputIndex, Value);
    }
    void SetInputVector(int32_t Index, double Value) override { SetInputGain(Index, Value); }
    void SetOutputVector(int32_t Index, double Value) override { SetOutputGain(Index, Value); }
    float ProcessSample32(float Input) override { return Step(Input); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override {
        for (int32_t i = 0; i < SampleCount; ++i)
            Data[i] = Step(Data[i]);
    }
};

class TFeedbackZDelayNetwork32 final : public TFeedbackNetworkOf<TCustomFeedbackZDelayNetwork> {};

class TCustomFeedbackDelayNetwork : public TCustomFeedbackZDelayNetwork {
  public:
    float Samplerate() const { return FSampleRate; }
    void SetSamplerate(float Value) {
        if (Value != FSampleRate && !std::isnan(Value)) {
            FSampleRate = Value;
            SampleRateChanged();
        }
    }
    virtual float GetDelayTimes(int32_t Index) const = 0;
    virtual void SetDelayTimes(int32_t Index, float Value) = 0;

  protected:
    virtual void SampleRateChanged() {}
    float FSampleRate = 0;
};

// Delay times in seconds, as lengths of round(time * rate + 0.5) samples. A
// rate change does not recompute the lengths: set the rate first.
class TFeedbackDelayNetwork32 final : public TFeedbackNetworkOf<TCustomFeedbackDelayNetwork> {
  public:
    float GetDelayTimes(int32_t Index) const override {
        return Index >= 0 && Index < 4 ? FDelayTimes[Index] : 0;
    }
    // A time whose length does not fit a 32-bit integer changes nothing.
    void SetDelayTimes(int32_t Index, float Value) override;
    float DelayFraction(int32_t Index) const { return FDelayFracs[Index & 3]; }

  private:
    float FDelayTimes[4] = {0, 0, 0, 0};
    float FDelayFracs[4] = {0, 0, 0, 0};
};

} // namespace tarvo::dsp
