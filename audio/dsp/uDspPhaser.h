#pragma once
// A six-stage phaser: first-order all-pass sections sharing one coefficient,
// swept by a sine LFO between two frequencies, with feedback of the chain's
// last output and a wet amount added to the dry signal.
#include <array>
#include <cstdint>

namespace tarvo::dsp {

// y = -Delay x + zm1; zm1 = Delay y + x, that is (z^-1 - D) / (1 - D z^-1).
class TdspAllpassDelay {
  public:
    // The coefficient of a break point d (a fraction of half the sample rate).
    void SetDelay(float d) { Delay = (1 - d) / (1 + d); }
    float Process(float x) {
        const float y = -Delay * x + Fzm1;
        Fzm1 = Delay * y + x;
        return y;
    }
    float Fzm1 = 0;
    float Delay = 0;
};

class TdspPhaser {
  public:
    static constexpr int Stages = 6;
    // Feedback 0.7, depth 1, a 0.5 Hz sweep between 440 and 1720 Hz.
    explicit TdspPhaser(double ASampleRate);
    void setRange(float low, float high);
    void setRate(float hz);
    void setLowFrequency(float f);
    void setHighFrequency(float f);
    // The bounds and the rate kept, their coefficients at the new rate.
    void setSampleRate(double ASampleRate);
    // One output sample. Real-time safe.
    float Process(float x);
    // Len samples of In into Out (they may be the same cells), as Len calls
    // of Process. The sweep's sine is computed once a chunk and turned by a table within it,
    // so it follows Process's to a few 1e-7. Real-time safe.
    void ProcessBlock(const float* In, float* Out, int32_t Len);

    float FSamplerate = 44100;
    float FFeedback = 0.7f;
    float FlfoPhase = 0;
    float FDepth = 1;
    float FOldOutput = 0;
    float FMinDelta = 0, FMaxDelta = 0;
    float FLfoStep = 0;
    std::array<TdspAllpassDelay, Stages> FAllpDelays{};
    float FLowFrequency = 440, FHighFrequency = 1720;

  private:
    static constexpr int32_t Chunk = 64;
    float FRate = 0.5f;
    // cos and sin of k LFO steps, k = 0 .. Chunk-1, for FTableStep.
    std::array<double, Chunk> FTurnCos{}, FTurnSin{};
    float FTableStep = -1;
};

} // namespace tarvo::dsp
