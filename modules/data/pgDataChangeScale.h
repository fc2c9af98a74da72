#pragma once
// Change scale: a linear map from an input range to an output range, clipped
// to the output range on request. It computes in its callbacks (no per-block
// step) from parameters cached at the last change of a range value; every
// callback holds TModuleEditGuard.
#include "modules/data/pgData.h"

namespace tarvo {

class TpgData_Scaling_Change_Scale : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // The cached parameters from the range values and "clip values".
    void UpdateParameters();
    // "out" from "in".
    void Compute();

    TuFader *InPut = nullptr, *OutPut = nullptr, *minIn = nullptr, *maxIn = nullptr, *minOut = nullptr,
            *maxOut = nullptr;
    TuSwitch* ClipValues = nullptr;
    float mii = 0, mai = 1, mio = 0, mao = 1, d1 = 1, d2 = 1, mif = 0, maf = 1;
    bool clip = false;
};

} // namespace tarvo
