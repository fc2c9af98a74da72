#pragma once
// The mapper curve module: a transfer curve of 128 points, drawn by the user
// or computed from a formula ("log or exp", "power curve", "linear", "wave
// shaper"), held in a lines step panel on the patch's control panel. An input
// is placed on the curve by its input range and the curve's value (0..1)
// scaled into the output range. The "values" array mirrors the curve.
//
// Threads: the mapping and the curve building run in direct callbacks under
// TModuleEditGuard; the panel's cells are atomic, so the panel may draw while
// they change. What only the main thread may touch (the tool bar, the play
// cursor) is posted to this module and done there.
#include <atomic>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/data/pgData.h"
#include "modules/panels/papgDrawStep.h"

namespace tarvo {

enum TMapperCurveItem : int32_t {
    mciUserDraw = 0,
    mciLogExp = 1,
    mciPowerCurve = 2,
    mciLinear = 3,
    mciWaveShaper = 4
};

class TpgData_Scaling_Mapper_Curve : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    static constexpr int32_t CurvePoints = 128;
    static constexpr intptr_t idMoveCursor = 0xE100, idUpdateToolBar = 0xE101;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The new panel goes below the others on the patch's control panel.
    bool ProcessQuery(bool ALoadSnapShot) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override;
    // "out" from "in" through the curve.
    void doProcess();
    // The curve of "curve" and "coeff"; a user-drawn curve stays as it is.
    void BuildCurve();
    // "values" into the panel (user-drawn curves only).
    void ValuesToCurve();
    // The panel's table into "values".
    void CurveToValues();
    TuStepPanel* Panel() const;

    TuFader *InPut = nullptr, *OutPut = nullptr, *minIn = nullptr, *maxIn = nullptr, *minOut = nullptr,
            *maxOut = nullptr, *coeff = nullptr;
    TuListBox* Curve = nullptr;
    TuFader* ValArray = nullptr;
    float s = 0, din = 1, dout = 1;

  private:
    // The key prefix of the drawn curve's table.
    std::string CurveKey(const std::string& nam) const;
    // A message to this module on the main queue.
    void PostToMain(intptr_t AWParam);
    std::atomic<float> FCursor{-1};
    std::atomic<bool> FCursorPosted{false};
};

} // namespace tarvo
