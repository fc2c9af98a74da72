#pragma once
// The modular in/outlet modules: "Modular [out]" (type 635) offers the value
// of its "value" inlet at an outlet jack, "Modular [in]" (type 634) turns
// what the cords bring to its inlet jack into its "value" outlet, shaped by
// its type and calculation mode. The jack is the module's shown control, on
// the patch's control panel.
//
// Threads: ApplyInletValue runs on the engine thread from the cord transfer
// and on the main thread from the callbacks; type changes, creation and
// destruction on the main thread (see uModularWire.h for the lock).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uModuleWithCtrl.h"
#include "modules/operators/pgOperators.h"

namespace tarvo {

class TModuleTypeTable;
class TuListBox;
class TuModularInOutlet;
class TuSwitch;

inline constexpr int32_t ModularInAliveCode = 0x4D4F4455; // the module's own alive marker

enum : intptr_t {
    idModularType = 240,
    idModularMode = 241,
    idModularMinOut = 242,
    idModularMaxOut = 243,
    idModularFromControl = 244,
    idModularValue = 255
};

class TpgModular_InOut_Base : public TuModuleWithCtrl {
  public:
    using TuModuleWithCtrl::TuModuleWithCtrl;
    ~TpgModular_InOut_Base() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SaveData(TuMemIniFile& AIniFile, const std::string& name) override;
    void LoadData(TuMemIniFile& AIniFile, const std::string& name) override;
    void SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t AScope) override;
    void LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t AScope,
                    int32_t AShape) override;
    void CreateControls() override;
    TuControlBase* PanelControl() const override;
    // Items 7 to 10 of "where" fall back to item 1 with a warning.
    void SetCtrlLocation() override;
    virtual void doSetType() {}
    virtual void CreateTletType() {}
    virtual void ApplyInletValue() {}
    virtual void ClearValue() {}
    void SetType();
    void SetNullFlow();
    bool Alive() const { return anotherCheckCode.load() == ModularInAliveCode; }

    TuModularInOutlet* inoutlet = nullptr;
    TuFader* value = nullptr;
    TuSwitch* connected = nullptr;
    TuListBox* tletType = nullptr;
    int32_t FtletType = 0;
    std::atomic<int32_t> anotherCheckCode{0};

  protected:
    void ForgetControl(const TuFader* AControl) override;
    void FinishType(uint32_t AFlow, const std::string& AHint);
};

class TpgModular_Out : public TpgModular_InOut_Base {
  public:
    using TpgModular_InOut_Base::TpgModular_InOut_Base;
    void CreateControls() override;
    void CreateTletType() override;
    void doSetType() override;
};

class TpgModular_In : public TpgModular_InOut_Base {
  public:
    using TpgModular_InOut_Base::TpgModular_InOut_Base;
    void CreateControls() override;
    void CreateTletType() override;
    void doSetType() override;
    void ApplyInletValue() override;
    void ClearValue() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    void Randomize() override;
    void doReset() override;

    TuFader *control = nullptr, *minvalout = nullptr, *maxvalout = nullptr;
    TuListBox* tletModCalc = nullptr;
    int32_t FtletModCalc = 0;
    float FControlValue = 1, Fminvalout = 0, Fmaxvalout = 1, FmaxMminOut = 1;

  protected:
    void ForgetControl(const TuFader* AControl) override;
};

std::vector<TModuleKind> ModularModuleKinds();
void RegisterModularModules(TModuleTypeTable& Table);

} // namespace tarvo
