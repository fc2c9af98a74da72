#pragma once
// The sample-by-sample generators of the oscillator modules: a phase
// accumulator with plain and band-limited (polynomial band-limited steps)
// waveforms, noise and two additive forms; a band-limited impulse train
// generator giving saw, square, triangle, sine and noise on every tick; and
// the first-order DC blocker it uses. Not uDspSimpleOscillator.h: a wrapped
// float phase read through sin and shapes, where that one rotates a phasor
// for a sine and a cosine only, and the oscillator modules' sound is these
// numbers. No call allocates: every one is real-time safe and runs on the
// thread of its owner.
#include <cstdint>

namespace tarvo::dsp {

enum TdspOscillatorMode : int32_t {
    OSCILLATOR_MODE_SINE = 0,
    OSCILLATOR_MODE_SQUARE = 1,
    OSCILLATOR_MODE_TRIANGLE = 2,
    OSCILLATOR_MODE_SAW = 3,
    OSCILLATOR_MODE_WHITE_NOISE = 4,
    OSCILLATOR_MODE_PINK_NOISE = 5,
    OSCILLATOR_MODE_ABS_SINE = 6,
    OSCILLATOR_MODE_MONO_ALTERN = 7,
    OSCILLATOR_MODE_SAW_INVERSE = 8,
    ANALOG_SQUARE = 9,
    ANALOG_SAW = 10
};

// Out[i] := cos(In[i]) for N samples (In and Out may be the same block).
// Where the processor has eight-lane registers and fused multiply-adds, four
// at a time in double precision rounded once to single (the single-precision
// std::cos is a unit in the last place off that now and then); magnitudes
// past 2^20, and every sample on other processors, through std::cos.
void CosineBlock(const float* In, float* Out, int32_t N);

// Just below 2^-23: the smallest magnitude the impulse train divides by.
inline constexpr float OscNearZero = 1.1920899822825959e-7f;

// A 32-bit xorshift source for the noise forms; any seed but 0 is kept.
class TdspNoiseSource {
  public:
    explicit TdspNoiseSource(uint32_t Seed = 0x9E3779B9u) { SetSeed(Seed); }
    void SetSeed(uint32_t Seed) { s = Seed ? Seed : 0x9E3779B9u; }
    uint32_t Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // In [0, 1).
    double Uniform() { return Next() * (1.0 / 4294967296.0); }

  private:
    uint32_t s;
};

class TdspOscillator {
  public:
    // Sine at 440 Hz, phase 0, at the engine's sample rate.
    TdspOscillator();

    void setMode(TdspOscillatorMode Mode) { mOscillatorMode = Mode; }
    // A value equal to the stored one changes nothing (abs sine stores half
    // its frequency, so there every call recomputes).
    void setFrequency(float f);
    void setSampleRate(float r);
    void updateIncrement();
    void SetPhase(float x) { mPhase = x + mPhaseOffset; }
    // Shifts the phase by the change of offset, then wraps it into [0, 2pi).
    void SetPhaseOffset(float x);
    float WhiteNoise() { return float(2.0 * Noise.Uniform() - 1.0); }
    float PinkNoise();
    float nextSampleSimple();
    float nextSampleBandLimited();
    // The plain waveforms (and abs sine, mono altern) for N samples; modes 8
    // to 10 leave the buffer and the phase as they are.
    void GenerateSimple(float* Buffer, int32_t N);
    // N samples of nextSampleBandLimited at a steady frequency.
    void GenerateBandLimited(float* Buffer, int32_t N);
    // Keeps the phase in [0, 2pi) whichever way it runs.
    void WrapPhase();

    TdspOscillatorMode mOscillatorMode = OSCILLATOR_MODE_SINE;
    float mPI = 3.1415927f;
    float twoPI = 6.2831855f;
    float mFrequency = 440;
    float mPhase = 0;
    float mPhaseOffset = 0;
    float mSampleRate = 44100;
    float mPhaseIncrement = 0;
    float mPhaseIncrement64 = 0;
    float lastOutput = 0;
    float dt = 0;
    float b0 = 0, b1 = 0, b2 = 0;
    int32_t mnbHarmonics = 10;
    TdspNoiseSource Noise;

  private:
    float Blep(float t) const;
    void Advance() {
        mPhase += mPhaseIncrement;
        WrapPhase();
    }
};

class TdspDCBlocker {
  public:
    // A result that is not a number clears the state and gives 0.
    double process(double c, double x) {
        const double y = x - state + c * last;
        if (y != y) {
            state = last = 0;
            return 0;
        }
        last = y;
        state = x;
        return y;
    }
    double state = 0;
    double last = 0;
};

class TdspBlitOscillator {
  public:
    explicit TdspBlitOscillator(double Frequency);
    // Phase, saw state, the outputs and the impulse samples back to 0; the
    // blockers, the triangle and square integrators and the glides stay.
    void reset();
    // A magnitude under OscNearZero becomes it, with the sign of f.
    void setFrequency(double f);
    void setPulseWidth(double w);
    void setPhase(double x) { targetofsetphase_ = x; }
    void setHarmonics(int64_t n);
    void updateHarmonics();
    void tick();
    // N ticks with the frequency standing: sample i's saw, square, triangle,
    // sine and noise into the five blocks (as floats), the members left as
    // the last tick leaves them. The same arithmetic as tick, but the sines
    // of a stretch are taken together: where the processor has AVX2 and
    // fused multiply-adds four at a time in double precision, each within a
    // unit or two in the last place of std::sin (so a float output now and
    // then differs from tick's by a unit in its last place).
    void tickBlock(int32_t N, float* Saw, float* Square, float* Tri, float* Sin, float* Noise);

    double lastFrameSquareAfterDC_ = 0, lastFrameTriAfterDC_ = 0, lastFrameSawAfterDC_ = 0,
           lastFrameSinAfterDC_ = 0, lastFrameNoiseAfterDC_ = 0;
    int64_t nHarmonics_ = 0;
    int64_t m_ = 1;
    double rate_ = 0, phase_ = 0, p_ = 1, C2_ = 1, a_ = 1, stateSaw_ = 0;
    double targetpulsewidthSaw_ = 0, targetpulsewidthSquare_ = 0, pulsewidthSaw_ = 0, pulsewidthSquare_ = 0;
    double ofsetphase_ = 0, targetofsetphase_ = 0, coeffDC_ = 0;
    TdspDCBlocker TDCBlockerSquare1, TDCBlockerSquare2, TDCBlockerTri1, TDCBlockerTri2;
    double lastBlitOutputSquare_ = 0, lastBlitOutput1_ = 0, lastBlitOutput2_ = 0, lastFrameTri_ = 0,
           lastFrameSaw_ = 0, lastFrameSquare_ = 0;
    TdspNoiseSource Noise;

    // The impulse train of m_ harmonics at angle Theta.
    double Impulse(double Theta) const;
};

} // namespace tarvo::dsp
