/*
 * Joins the points, status and colors found on the inlets into one frame and sends it to the
 * chosen laser device. A change of an inlet reaches CallBack, which drops it while the module is
 * off and otherwise leaves it to the base class, whose job ends in ProcessVideo. Switching off and
 * destruction both go through SendBlank, which sends a frame of no points.
 */
#include "modules/laser/pgLaserOutput.h"

#include <cmath>

#include "controls/standard/uSwitch.h"
#include "engine/devices/TuSetup_Panel.h"
#include "engine/devices/uMIDIDeviceIO.h"
#include "engine/modules/uModuleIds.h"
#include "modules/laser/uLaserPoints.h"

namespace tarvo {

TpgDevice_Output_Laser::~TpgDevice_Output_Laser() {
    // The jobs stop before the blank goes out, because a ProcessVideo running after it would light
    // the laser again.
    StopVideoJobs();
    SendBlank();
}

void TpgDevice_Output_Laser::CreateControls() {
    CreateOnOff();
    doCreateVideoControls(0, 0);
    const TCallBackProc self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    auto array = [&](const char* ACapt) {
        TuFader* f = TuFader::CreateArrayValue(this, ACapt, 0, 0, "", "%g");
        registerControl(f, true, false, true);
        f->DontNeedSave = LongBoolTrue;
        return f;
    };
    XYZpoints = array("laser xyz");
    Status = array("laser status");
    Status->SetValueNoCallBack(1);
    Colors = TuFader::CreateColorFader(this, "laser colors", 0, 0);
    registerControl(Colors, true, false, true);
    DeviceID = TuFader::CreateIntSlider(this, "device ID", 0, 0, "");
    registerControl(DeviceID, true, false, true);
    DeviceID->SetMinMax(0, 7);
    inverseX = TuSwitch::CreateRightLed(this, "inverse X", 0, 0);
    registerControl(inverseX, true, false, false);
    inverseY = TuSwitch::CreateRightLed(this, "inverse Y", 0, 0);
    registerControl(inverseY, true, false, false);
    for (TuFader* f : {XYZpoints, Status, Colors})
        f->DirectCallBackProc = self;
    // All six inlets share one id, so CallBack can treat a change of any of them alike.
    for (TuFader* f : {XYZpoints, Status, Colors, DeviceID, static_cast<TuFader*>(inverseX),
                       static_cast<TuFader*>(inverseY)})
        f->CallBackID = VideoInletId;
}

void TpgDevice_Output_Laser::ForgetControl(const TuFader* AControl) {
    for (TuFader** f : {&XYZpoints, &Colors, &Status, &DeviceID})
        if (*f == AControl) *f = nullptr;
    for (TuSwitch** s : {&inverseX, &inverseY})
        if (*s == AControl) *s = nullptr;
    TuVideoJobModule::ForgetControl(AControl);
}

void TpgDevice_Output_Laser::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idOnOffChanged && !IsOn()) SendBlank();
    // Inlet changes are dropped while off, so the device stays blank after SendBlank.
    if (LParam == 0 && WParam == VideoInletId && !IsOn()) return;
    TuVideoJobModule::CallBack(Sender, Msg, WParam, LParam);
}

int32_t TpgDevice_Output_Laser::Device() const {
    // Rounds, then clamps to 0..7: 2.8 picks device 3, 9 picks device 7, and a missing control
    // picks device 0.
    return DeviceID ? std::clamp(int32_t(std::nearbyint(DeviceID->EVT->GetValue())), 0, 7) : 0;
}

void TpgDevice_Output_Laser::ProcessVideo() {
    if (!LaserIsActive() || !XYZpoints || !Status || !Colors) return;
    JoinLaserPoints(*XYZpoints->EVT, *Status->EVT, *Colors->EVT, inverseX && inverseX->IsOn(),
                    inverseY && inverseY->IsOn(), frame);
    LaserSendOut(Device(), frame, int32_t(frame.size()));
}

void TpgDevice_Output_Laser::SendBlank() {
    if (LaserIsActive()) LaserSendOut(Device(), {}, 0);
}

} // namespace tarvo
