#pragma once
// The main form as every engine driver sees it (private to the main form).
#include "app/mainform/fMain.h"
#include "core/model/uEVT.h"

namespace tarvo {

// The form as every engine driver sees it. The master section's channels come
// with the master panel; until then a block has no device channels.
class TMainForm::TEngineStep : public TuEngineBlockStep {
  public:
    explicit TEngineStep(TMainForm& AForm) : FForm(AForm) {}
    int32_t ActiveInputsCount() override { return 0; }
    TEVT& ActiveInputEvent(int32_t) override { return FNone; }
    int32_t ActiveOutputsCount() override { return 0; }
    TEVT& ActiveOutputEvent(int32_t) override { return FNone; }
    void ClearAudioOut() override {}
    void Process() override { FForm.Process(); }
    void ProcessAudioOut() override {}
    bool MainIsOn() override { return FForm.OnOff.IsOn(); }
    void MainOff() override { FForm.MainOff(); }
    void MainOn() override { FForm.MainOn(); }
    void SetBlocSize(int32_t ASize) override { FForm.SetBlocSize(ASize); }
    void SetSamplerate(double ARate) override { FForm.SetSamplerate(ARate); }

  private:
    TMainForm& FForm;
    TEVT FNone;
};

} // namespace tarvo
