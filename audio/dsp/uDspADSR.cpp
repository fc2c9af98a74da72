/*
 * Steps an envelope value toward a target by a fixed amount per sample: the key calls choose stage
 * and target, tick moves the value and advances the stage, and Process repeats tick until the
 * value is held, then fills the rest. The time setters turn seconds into per-sample rates at the
 * current sample rate.
 */
#include "audio/dsp/uDspADSR.h"

#include <algorithm>

#include "core/base/uEngineFormat.h"

namespace tarvo::dsp {

TdspADSR::TdspADSR() : sampleRate_(float(GetEngineFormat().SampleRate)) {}

void TdspADSR::keyOn() {
    // Without a decay time the attack heads straight for the sustain level.
    target_ = decayTime_ > 0 ? 1.0f : sustainLevel_;
    state_ = ATTACK;
    if (returnToZero) value_ = 0;
}

void TdspADSR::keyOff() {
    target_ = 0;
    state_ = RELEASE;
    // From 0.5 over 0.1 s at 44100 Hz this is 0.5 / 4410 per sample; without a positive release
    // time the rate already set is kept.
    if (releaseTime_ > 0) releaseRate_ = value_ / (releaseTime_ * sampleRate_);
}

void TdspADSR::AllNotesOff() {
    value_ = 0;
    target_ = 0;
    state_ = IDLE;
}

void TdspADSR::setReleaseRate(float r) {
    releaseRate_ = r;
    // Marks the rate as given directly, so keyOff does not recompute it.
    releaseTime_ = -1;
}

void TdspADSR::setAttackTime(float t) {
    attackRate_ = t > 0 ? 1 / (t * sampleRate_) : 1.0f;
}

void TdspADSR::setDecayTime(float t) {
    decayRate_ = t > 0 ? (1 - sustainLevel_) / (t * sampleRate_) : 1.0f;
    decayTime_ = t;
}

void TdspADSR::setReleaseTime(float t) {
    releaseRate_ = t > 0 ? sustainLevel_ / (t * sampleRate_) : 1.0f;
    releaseTime_ = t;
}

void TdspADSR::setAllTimes(float a, float d, float s, float r) {
    setAttackTime(a);
    // Must precede the decay and release times, whose rates are derived from the sustain level.
    setSustainLevel(s);
    setDecayTime(d);
    setReleaseTime(r);
}

void TdspADSR::setTarget(float x) {
    target_ = x;
    sustainLevel_ = x;
    if (value_ < x) state_ = ATTACK;
    if (value_ > x) state_ = DECAY;
}

void TdspADSR::setValue(float x) {
    state_ = SUSTAIN;
    target_ = value_ = sustainLevel_ = lastFrame_ = x;
}

float TdspADSR::tick() {
    switch (state_) {
    case ATTACK:
        value_ += attackRate_;
        if (value_ >= target_) {
            value_ = target_;
            target_ = sustainLevel_;
            state_ = decayTime_ > 0 ? DECAY : SUSTAIN;
        }
        lastFrame_ = value_;
        break;
    case DECAY:
        if (value_ > sustainLevel_) {
            value_ -= decayRate_;
            if (value_ <= sustainLevel_) {
                value_ = sustainLevel_;
                state_ = SUSTAIN;
            }
        } else {
            // Climbs when the sustain level lies above the value, as after raising it during the
            // decay; a value already equal to it settles here too.
            value_ += decayRate_;
            if (value_ >= sustainLevel_) {
                value_ = sustainLevel_;
                state_ = SUSTAIN;
            }
        }
        lastFrame_ = value_;
        break;
    case SUSTAIN:
        break;
    case RELEASE:
        value_ -= releaseRate_;
        if (value_ <= 0) {
            value_ = 0;
            state_ = IDLE;
        }
        lastFrame_ = value_;
        break;
    case IDLE:
        value_ = 0;
        break;
    }
    return value_;
}

void TdspADSR::Process(float* Out, int32_t N) {
    int32_t i = 0;
    while (i < N) {
        if (Held()) {
            std::fill(Out + i, Out + N, TakeHeldValue());
            return;
        }
        Out[i++] = tick();
    }
}

void TdspADSR::sampleRateChanged(float NewRate) {
    if (NewRate <= 0) return;
    // Rates are per sample, so going from 44100 to 88200 halves them and the stages keep their
    // duration in seconds.
    const float k = sampleRate_ / NewRate;
    attackRate_ *= k;
    decayRate_ *= k;
    releaseRate_ *= k;
    sampleRate_ = NewRate;
}

} // namespace tarvo::dsp
