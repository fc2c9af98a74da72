#pragma once
// Smoothing: the smooth module, a one-pole low-pass on data at block or audio
// rate whose state lives in its outlet's event; the colour smooth module, a
// linear fade of each ARGB channel from the shown colour to a new input
// colour; and the attack/release smooth module, a linear glide of each
// element towards its input with separate rising and falling times.
//
// Threads: Process on the patch's thread. The smooth module's "smooth" and
// "audio rate" report on the main queue; the colour input and the
// attack/release inputs and times call back directly, under TModuleEditGuard,
// so the fade and glide arrays change between blocks only.
#include <vector>

#include "modules/data/pgData.h"

namespace tarvo {

class TpgData_Filter_Smooth : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetSamplerate(double ASampleRate) override;
    void SetBlocSize(int32_t ASize) override;
    // The inlet and outlet of the smoothed flow.
    virtual void CreateInOut();
    // The pole from "smooth" and "audio rate" and the engine format.
    virtual void CalcCoeff();

    TuFader *DataIn = nullptr, *DataOut = nullptr, *Smooth = nullptr;
    double smoothCoeff = 0; // the pole; 0: no smoothing
    TuSwitch* AudioRate = nullptr;
};

class TpgColor_Smooth : public TpgData_Filter_Smooth {
  public:
    using TpgData_Filter_Smooth::TpgData_Filter_Smooth;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void CreateInOut() override;
    // Starts a fade from the shown colour to the input colour.
    void CalcCoeff() override;

    std::vector<float> at, rt, gt, bt; // running channels
    std::vector<float> ca, cr, cb, cg; // per-block steps
    int32_t nbiterations = 0, iterations = 0;
};

class TpgData_Filter_Smooth_Attack_Release : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void Process() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // Step factors from the times, then new targets and steps for the
    // elements whose input changed.
    void CalcCoeffs();

    TuFader *DataIn = nullptr, *DataOut = nullptr, *AttackTime = nullptr, *ReleaseTime = nullptr;
    TEVT TargValuesEVT, CoeffsEVT, ATCoeff, RECoeff;
    TuSwitch* Freeze = nullptr;
};

} // namespace tarvo
