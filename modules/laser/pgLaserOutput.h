#pragma once
// "Laser Out" (824): hands the frame on its three laser inlets to the laser
// device library, once for every change of any of its inlets, on its video
// worker. Going off or away, it sends its device an empty frame (the laser
// blanks).
//
// Threads: the laser inlets call back at once in the thread that wrote them
// (the engine thread for wires), which only wakes the worker; ProcessVideo
// reads them on the worker under the job lock.
#include "engine/modules/uVideoJobModule.h"

namespace tarvo {

class TuSwitch;

class TpgDevice_Output_Laser : public TuVideoJobModule {
  public:
    using TuVideoJobModule::TuVideoJobModule;
    ~TpgDevice_Output_Laser() override;

    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void ProcessVideo() override;

    TuFader *XYZpoints = nullptr, *Colors = nullptr, *Status = nullptr, *DeviceID = nullptr;
    TuSwitch *inverseX = nullptr, *inverseY = nullptr;
    TuILDAFrameArray frame; // worker

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    int32_t Device() const;
    void SendBlank();
};

} // namespace tarvo
