#pragma once
// The main form as every engine driver sees it (private to the main form).
#include "app/mainform/fMain.h"
#include "engine/structure/uDeviceChannelsStep.h"

namespace tarvo {

// The form as every engine driver sees it: the engine's device channels are
// the device's (the main form makes them with the master section).
class TMainForm::TEngineStep : public TuDeviceChannelsStep {
  public:
    explicit TEngineStep(TMainForm& AForm) : FForm(AForm) {}
    void Process() override { FForm.Process(); }
    // The master section silences the outputs it uses and applies the master volume.
    void ClearAudioOut() override {
        if (!FForm.MasterPanel || !FForm.MasterPanel->ClearAudioOut()) TuDeviceChannelsStep::ClearAudioOut();
    }
    void ProcessAudioOut() override {
        if (FForm.MasterPanel) FForm.MasterPanel->ProcessAudioOut();
    }
    bool MainIsOn() override { return FForm.OnOff.IsOn(); }
    void MainOff() override { FForm.MainOff(); }
    void MainOn() override { FForm.MainOn(); }
    void SetBlocSize(int32_t ASize) override { FForm.SetBlocSize(ASize); }
    void SetSamplerate(double ARate) override { FForm.SetSamplerate(ARate); }

  private:
    TMainForm& FForm;
};

} // namespace tarvo
