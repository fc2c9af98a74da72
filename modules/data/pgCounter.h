#pragma once
// The counter: a value that trigger inlets step up or down by an increment,
// reset to the ends of a range, and keep inside the range by one of five count
// modes. It computes only in its callbacks (no per-block step), so the value
// changes the moment a trigger arrives, in the thread that delivered it; each
// callback holds TModuleEditGuard, so the value and the bounce direction are
// never written beside a block of the patch.
#include "modules/data/pgData.h"

namespace tarvo {

enum TCountMode : int32_t { cmLoop = 0, cmWrap = 1, cmBounce = 2, cmCeiling = 3, cmUnlimited = 4 };

class TpgData_Counter : public TuModule {
  public:
    using TuModule::TuModule;
    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // One step of S (an increment when positive) in the current mode.
    void Count(float S);

    TuFader *increment = nullptr, *OutPut = nullptr, *minIn = nullptr, *maxIn = nullptr;
    TuButton *resetToMin = nullptr, *resetToMax = nullptr, *decr = nullptr, *incr = nullptr;
    int32_t countMode = cmLoop;
    float bounce = 1; // the bounce mode's direction

  private:
    float Value() const;
    void SetCounterValue(float V);
};

} // namespace tarvo
