#pragma once
// Data filters: a scalar Kalman filter (random-walk model, measurement noise
// 0.1) over an array taken as successive measurements of one quantity or as
// quantities of their own, and a hysteresis that holds its output until the
// input has moved away by more than a threshold, then follows while the input
// keeps its direction. Everything runs in Process; no callback touches the
// filter state.
#include <vector>

#include "modules/data/pgData.h"

namespace tarvo {

class TuListBox;

class TpgData_Filter_Kalman : public TuModule {
  public:
    using TuModule::TuModule;
    static constexpr float R = 0.1f;
    void CreateControls() override;
    void Process() override;

    std::vector<float> x{0}, K{0}, P{1}; // estimate, gain, error covariance
    TuFader* factor = nullptr;
    TuFader *DataIn = nullptr, *DataOut = nullptr;
    TuListBox* inputMode = nullptr; // 0 "as array", 1 "separated values"
};

enum THysteresisState : int32_t { stationnary = 0, up = 1, down = 2 };

class TpgData_Filter_Hysteresis : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;

    THysteresisState state = stationnary; // one state for every element
    TuFader* hysteresis = nullptr;
    TuFader *DataIn = nullptr, *DataOut = nullptr;
};

} // namespace tarvo
