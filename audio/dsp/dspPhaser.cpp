/*
 * Adds to the input a copy sent through a chain of all-pass stages whose delay is swept by a sine,
 * the chain's last output being fed back into its input.
 */
#include "audio/dsp/dspPhaser.h"

#include <cmath>

namespace tarvo::dsp {

namespace {
constexpr float TwoPi = float(2 * M_PI);
}

TdspPhaser::TdspPhaser(double ASampleRate) : FSamplerate(float(ASampleRate)) {
    setRange(FLowFrequency, FHighFrequency);
    setRate(FRate);
}

void TdspPhaser::setRange(float low, float high) {
    // Stored as a fraction of half the sample rate: 441 Hz at 44100 gives 0.02.
    FMinDelta = low / (FSamplerate / 2);
    FMaxDelta = high / (FSamplerate / 2);
}

void TdspPhaser::setRate(float hz) {
    FRate = hz;
    FLfoStep = TwoPi * hz / FSamplerate;
}

void TdspPhaser::setLowFrequency(float f) {
    FLowFrequency = f;
    setRange(f, FHighFrequency);
}

void TdspPhaser::setHighFrequency(float f) {
    FHighFrequency = f;
    setRange(FLowFrequency, f);
}

void TdspPhaser::setSampleRate(double ASampleRate) {
    FSamplerate = float(ASampleRate);
    setRange(FLowFrequency, FHighFrequency);
    setRate(FRate);
}

float TdspPhaser::Process(float x) {
    const float s = std::sin(FlfoPhase);
    FlfoPhase += FLfoStep;
    if (FlfoPhase >= TwoPi) FlfoPhase -= TwoPi;
    // Maps the sine from -1..1 onto the range, 0 landing midway; the first stage works out the
    // delay and the loop copies it to the others.
    FAllpDelays[0].SetDelay(FMinDelta + (FMaxDelta - FMinDelta) * (s + 1) / 2);
    const float d = FAllpDelays[0].Delay;
    float y = x + FOldOutput * FFeedback;
    for (TdspAllpassDelay& a : FAllpDelays) {
        a.Delay = d;
        y = a.Process(y);
    }
    FOldOutput = y;
    return x + y * FDepth;
}

} // namespace tarvo::dsp
