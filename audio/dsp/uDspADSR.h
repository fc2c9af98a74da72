#pragma once
// The attack-decay-sustain-release envelope, one value per tick. Times are in
// seconds, rates per sample; a time of 0 or less completes its stage in one
// sample. No call allocates (real-time safe); the owner calls from one thread.
#include <cstdint>

namespace tarvo::dsp {

class TdspADSR {
  public:
    enum TADSRState : int32_t { ATTACK = 0, DECAY = 1, SUSTAIN = 2, RELEASE = 3, IDLE = 4 };

    // At the engine's sample rate.
    TdspADSR();

    void keyOn();
    // With a release time the rate is taken from the current value, so the
    // release lasts that time from wherever it starts.
    void keyOff();
    void AllNotesOff();
    void setAttackRate(float r) { attackRate_ = r; }
    void setDecayRate(float r) { decayRate_ = r; }
    void setSustainLevel(float l) { sustainLevel_ = l; }
    void setAttackTarget(float t) { target_ = t; }
    void setReleaseRate(float r);
    void setAttackTime(float t);
    void setDecayTime(float t);
    void setReleaseTime(float t);
    void setAllTimes(float a, float d, float s, float r);
    void setTarget(float x);
    void setValue(float x);
    float tick();
    // N ticks into Out; a held or idle stretch is one fill.
    void Process(float* Out, int32_t N);
    // True when the next ticks give one value, until a key or a setting
    // changes it: held in the sustain, or idle.
    bool Held() const { return state_ == SUSTAIN || state_ == IDLE; }
    // That value, taken as Process takes it (an idle envelope is 0).
    float TakeHeldValue() {
        if (state_ == IDLE) value_ = 0;
        return value_;
    }
    void sampleRateChanged(float NewRate);

    bool returnToZero = false;
    TADSRState state_ = IDLE;
    float value_ = 0;
    float target_ = 0;
    float attackRate_ = 0.001f;
    float decayRate_ = 0.001f;
    float releaseRate_ = 0.005f;
    float releaseTime_ = -1;
    float sustainLevel_ = 0.5f;
    float lastFrame_ = 0;
    float sampleRate_ = 44100;
    float decayTime_ = 0;
};

} // namespace tarvo::dsp
