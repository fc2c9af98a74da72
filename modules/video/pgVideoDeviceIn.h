#pragma once
// "Video Device In" (505): a camera's frames on "video out". In a video-input
// device patch the setup's record of that camera switches it; in an ordinary
// patch the "camera" list picks the camera and the "on" switch runs it.
//
// Threads: frames arrive on the capture's thread and go on the outlet under
// the patch lock taken with a try-lock (a frame meeting a busy lock is
// dropped, the next one comes soon). Start and stop run on the main thread,
// posted by Process; stopping joins the capture thread, so no frame arrives
// after it, and the destructor stops before anything goes.
#include <atomic>
#include <memory>
#include <string>

#include "engine/modules/uModule.h"

namespace tarvo {

class TCameraCapture;
class TuListBox;
struct TCameraDevice;
struct TVideoInDevicesRec;

// Rebuilds the setup's list of cameras: duplicate names tagged " [#xxxx]"
// from the device's path, each with the formats of the first of its name.
void UpdateVideoInDevicesList();

class TpgDevice_Input_Video : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgDevice_Input_Video() override;

    void CreateControls() override;
    void CreateSettings() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    // The setup picked another format for this camera: a running capture restarts in it.
    void ChangeFormat();

    void StartCamera();
    void StopCamera();
    TVideoInDevicesRec* DeviceRecord() const;

    std::atomic<bool> running{false};
    std::atomic<int64_t> FramesOut{0};
    bool inDevicePatch = false;
    std::string DeviceName; // the record's name
    TuListBox* CameraComboBox = nullptr;
    TuFader* BitMapFrameOut = nullptr;
    std::string CameraListText; // the settings' read-only line

  protected:
    void ForgetControl(const TuFader* AControl) override;

  private:
    void OnFrame(int32_t AWidth, int32_t AHeight, const uint8_t* APixels);
    void SwitchCheck();
    void Post(intptr_t AId);

    std::unique_ptr<TCameraCapture> FCamera;
    std::atomic<bool> FCapturing{false};
};

} // namespace tarvo
