#pragma once
// The processing interfaces over a class's own per-sample Step: the sample
// routine is Step itself and the block routine a plain loop over it, with no
// virtual call per sample.
#include "audio/dsp/uDspClasses.h"

namespace tarvo::dsp {

template <typename Base> class TStepProcessor32 : public Base, public IDspProcessor32 {
  public:
    using Base::Base;
    float ProcessSample32(float Input) override { return this->Step(Input); }
    void ProcessBlock32(PDAVSingleFixedArray Data, int32_t SampleCount) override {
        for (int32_t i = 0; i < SampleCount; ++i)
            Data[i] = this->Step(Data[i]);
    }
};

template <typename Base> class TStepProcessor64 : public Base, public IDspProcessor64 {
  public:
    using Base::Base;
    double ProcessSample64(double Input) override { return this->Step(Input); }
    void ProcessBlock64(PDAVDoubleFixedArray Data, int32_t SampleCount) override {
        for (int32_t i = 0; i < SampleCount; ++i)
            Data[i] = this->Step(Data[i]);
    }
};

} // namespace tarvo::dsp
