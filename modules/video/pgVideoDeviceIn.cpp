/*
 * Copies camera pictures into pool frames and puts them on an outlet, with the shared device list
 * deciding which camera belongs to which module. Control passes from Process, or from a change of
 * the switch, through a posted message to CallBack, which starts or stops the capture; OnFrame
 * then delivers on the capture's thread. DeviceName is the key to the module's record, and the
 * record holds its claim (InputModule), the wanted state (active) and the format (currentIndex).
 * Two flags must be kept apart: running follows what was asked for, FCapturing what succeeded.
 */
#include "modules/video/pgVideoDeviceIn.h"

#include <algorithm>
#include <cstring>

#include "controls/base/uControlBase.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uSharedRecords.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleIds.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/video/pgVideo.h"
#include "platform/camera/uCamera.h"
#include "primitives/uFramePool.h"

namespace tarvo {

namespace {

// WParam values that CallBack switches on; idCamera is also the camera list's CallBackID.
enum : intptr_t { idStart = 2576, idStop = 2577, idCamera = 2579 };

} // namespace

// Does nothing until the setup has created its list. Records are replaced, so a pointer got from
// DeviceRecord must be looked up again after a scan.
void UpdateVideoInDevicesList() {
    if (!VideoPolicy.VideoInDevicesList) return;
    const std::vector<TCameraDevice> devices = CameraBackend().Devices();
    // Rebuilt, not appended to: a second scan must not list every camera twice.
    std::vector<TVideoInDevicesRec> records;
    std::vector<std::string> names;
    for (size_t i = 0; i < devices.size(); ++i) {
        const TCameraDevice& d = devices[i];
        // Every member of a group of equal names gets a tag, the first included: two cameras
        // called "Cam" are both tagged, a single one stays "Cam".
        const auto same = [&](const TCameraDevice& o) { return o.Name == d.Name; };
        TVideoInDevicesRec r;
        r.name = d.Name;
        if (std::count_if(devices.begin(), devices.end(), same) > 1)
            r.name += " [" + HashTextToHexTag(d.Path).substr(0, 5) + "]"; // "#" and four digits
        // The search cannot run off the end, since d itself matches.
        const TCameraDevice& first = *std::find_if(devices.begin(), devices.end(), same);
        r.settingsCommaText = JoinCommaText(first.Formats, true);
        r.index = int32_t(i);
        r.currentIndex = -1;
        r.InputModule = nullptr;
        r.active = 0;
        r.Path = d.Path;
        names.push_back(r.name);
        records.push_back(r);
    }
    // Modules in use keep their cameras' state.
    for (TVideoInDevicesRec& r : records)
        for (const TVideoInDevicesRec& old : *VideoPolicy.VideoInDevicesList)
            if (old.Path == r.Path && old.name == r.name) {
                // Path and shown name must both agree; a record with no match keeps active 0,
                // currentIndex -1 and no module.
                r.active = old.active;
                r.currentIndex = old.currentIndex;
                r.InputModule = old.InputModule;
            }
    // Cleared only now, because the loop above still reads the old records.
    VideoPolicy.VideoInDevicesList->Clear();
    for (const TVideoInDevicesRec& r : records)
        VideoPolicy.VideoInDevicesList->Add(r);
    VideoPolicy.VideoInDevicesListCommaText = JoinCommaText(names, true);
}

// The capture has to end first: OnFrame leases frames and writes the outlet from another thread.
TpgDevice_Input_Video::~TpgDevice_Input_Video() {
    StopCamera(); // joins the capture thread
    // Another module may have claimed the same record since, so only this module's own claim is
    // withdrawn.
    if (TVideoInDevicesRec* r = DeviceRecord(); r && r->InputModule == this) r->InputModule = nullptr;
    if (TuFramePoolNew* pool = MainFramePool()) pool->GarbageCollector(this);
}

// Null when there is no list, no name or no match. The exact name is tried over the whole list
// before the file-name form, so a camera whose real name fits wins.
TVideoInDevicesRec* TpgDevice_Input_Video::DeviceRecord() const {
    if (!VideoPolicy.VideoInDevicesList || DeviceName.empty()) return nullptr;
    for (TVideoInDevicesRec& r : *VideoPolicy.VideoInDevicesList)
        if (r.name == DeviceName) return &r;
    // A device patch is captioned with its camera's name made a file name.
    if (inDevicePatch)
        for (TVideoInDevicesRec& r : *VideoPolicy.VideoInDevicesList)
            if (TrimControls(ValidFileName(r.name, ' ')) == DeviceName) return &r;
    return nullptr;
}

// The list has to be filled before the combo box is built from its comma text, and DeviceName and
// inDevicePatch have to be set before DeviceRecord is asked for the claim.
void TpgDevice_Input_Video::CreateControls() {
    if (VideoPolicy.VideoInDevicesList && VideoPolicy.VideoInDevicesList->Count() == 0)
        UpdateVideoInDevicesList();
    TuModuleOwner* patch = Patch();
    TuModuleOwner* root = patch ? patch->getRootPatch() : nullptr;
    if (root && root->PatchType() == ptVideoInDevice) {
        inDevicePatch = true;
        // The setup names a device patch after its camera.
        if (auto* panel = dynamic_cast<TuControlBase*>(root)) DeviceName = panel->GetCaption();
    } else {
        CreateOnOff();
        inDevicePatch = false;
        CameraComboBox =
            TuListBox::CreateComboBox(this, "camera", 0, 0, VideoPolicy.VideoInDevicesListCommaText);
        registerControl(CameraComboBox, true, false, true);
        CameraComboBox->CallBackID = idCamera;
        // The callback is held back because idCamera leads to StartCamera, and FCamera is not
        // created yet.
        CameraComboBox->ForceItemIndexNoCallBack(0);
        DeviceName = CameraComboBox->GetSelectedText();
        if (!KioskPolicy.ModeNoDevice.IsOn())
            TraceToPanel(tarvo::Translate("warning_potential_camera_conflict"), true, tmTraceOnly);
    }
    // The last module to claim a record holds it; an earlier claim is overwritten.
    if (TVideoInDevicesRec* r = DeviceRecord()) r->InputModule = this;
    FCamera = CameraBackend().NewCapture();
    BitMapFrameOut = TuFader::CreateBitMapFader(this, "video out", 0, 0);
    registerControl(BitMapFrameOut, false, true, true);
    SetSeparator(BitMapFrameOut, true, "video out");
    BitMapFrameOut->EVT->setLen(0);
}

void TpgDevice_Input_Video::CreateSettings() {
    TuModule::CreateSettings();
    if (inDevicePatch) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "cameras", 0);
    // A member rather than a local, as the settings line is given its address.
    CameraListText = VideoPolicy.VideoInDevicesListCommaText;
    AddLineString(t, &CameraListText, "camera list");
}

// Clears the pointers to controls that go away; OnFrame, StopCamera and CallBack test them for
// null before use.
void TpgDevice_Input_Video::ForgetControl(const TuFader* AControl) {
    if (AControl == CameraComboBox) CameraComboBox = nullptr;
    if (AControl == BitMapFrameOut) BitMapFrameOut = nullptr;
    TuModule::ForgetControl(AControl);
}

// LParam stays 0, which is what lets CallBack treat the message as the module's own. Without a
// main queue the callback runs at once on the calling thread.
void TpgDevice_Input_Video::Post(intptr_t AId) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AId, 0, 0);
    else
        CallBack(this, MsgControl, AId, 0);
}

// Acts on changes only. running is set before posting, so with the switch on the first pass posts
// one idStart and later passes post nothing while it waits in the queue.
void TpgDevice_Input_Video::SwitchCheck() {
    const bool on = OnOff && OnOff->IsOn();
    if (!running && on) {
        running = true;
        Post(idStart);
    } else if (running && !on) {
        running = false;
        Post(idStop);
    }
}

void TpgDevice_Input_Video::Process() {
    if (!inDevicePatch) {
        SwitchCheck();
        return;
    }
    const TVideoInDevicesRec* r = DeviceRecord();
    // Without a record there is no wanted state to follow, so the present one is kept.
    if (!r) return;
    if (running && r->active == 0) {
        running = false;
        Post(idStop);
    } else if (!running && r->active != 0) {
        running = true;
        Post(idStart);
    }
}

// Messages with a non-zero LParam belong to the base class, even if their WParam equals one of the
// ids here.
void TpgDevice_Input_Video::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    switch (WParam) {
    case idStart:
        StartCamera();
        // Set even when the start failed, so a camera that cannot start is not retried on each
        // pass; the request has to go off and on again.
        running = true;
        break;
    case idStop:
        StopCamera();
        running = false;
        break;
    case idCamera:
        // DeviceRecord searches by DeviceName, so the old claim must be given up before the name
        // changes; afterwards the old record could no longer be found.
        if (TVideoInDevicesRec* r = DeviceRecord(); r && r->InputModule == this) r->InputModule = nullptr;
        if (CameraComboBox) DeviceName = CameraComboBox->GetSelectedText();
        if (TVideoInDevicesRec* r = DeviceRecord()) r->InputModule = this;
        StartCamera();
        break;
    case idOnOffChanged:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        SwitchCheck();
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        break;
    }
}

// Tests FCapturing, not running, so a camera that is stopped or failed to start stays as it is.
// StartCamera reads the new format from the record's currentIndex.
void TpgDevice_Input_Video::ChangeFormat() {
    if (FCapturing.load()) StartCamera();
}

// Also serves as a restart: the old capture is stopped before the new one is looked up, so any
// later failure leaves the camera stopped and FCapturing false.
void TpgDevice_Input_Video::StartCamera() {
    TVideoInDevicesRec* r = DeviceRecord();
    if (!r) {
        TraceLog("Camera : deviceInfo not assigned", false);
        return;
    }
    StopCamera();
    if (!FCamera) return;
    TraceLog("Start run Camera", false);
    // The record's path first, then its name; never some other camera.
    const std::vector<TCameraDevice> devices = CameraBackend().Devices();
    // Points into the local devices copy, which lives until the end of this call.
    const TCameraDevice* device = nullptr;
    for (const TCameraDevice& d : devices)
        if (!r->Path.empty() && d.Path == r->Path) device = &d;
    // A tagged record name such as "Cam [#12ab]" does not equal the plain device name "Cam", so a
    // twin camera is not taken in its place.
    if (!device)
        for (const TCameraDevice& d : devices)
            if (!device && d.Name == r->name) device = &d;
    if (!device) {
        TraceLog("Camera : no device for " + r->name, false);
        return;
    }
    std::string error;
    // The callback keeps a bare this, so the capture must be stopped before the module goes.
    if (!FCamera->Start(
            *device, r->currentIndex, [this](int32_t W, int32_t H, const uint8_t* P) { OnFrame(W, H, P); },
            error)) {
        TraceErrorModule("the camera could not start", r->name + " : " + error);
        return;
    }
    FCapturing = true;
    TraceLog("camera activated", false);
}

// Stop comes before the outlet is emptied, otherwise a late frame could fill it again. Joining
// cannot deadlock on the patch lock, since OnFrame only tries it. Exceptions end here because the
// destructor calls this too.
void TpgDevice_Input_Video::StopCamera() {
    try {
        TraceLog("stop camera", false);
        if (FCamera) FCamera->Stop();
        FCapturing = false;
        if (BitMapFrameOut) {
            TuModuleOwner* patch = Patch();
            if (patch) patch->LockPatch();
            BitMapFrameOut->EVT->setLen(0);
            if (patch) patch->unLockPatch();
        }
    } catch (const std::exception& e) {
        TraceExceptionObjProc(this, "StopCamera", e);
    }
}

// APixels must hold AWidth * AHeight * 4 bytes with no padding between rows. No pool, an empty
// size or a forgotten outlet drops the picture.
void TpgDevice_Input_Video::OnFrame(int32_t AWidth, int32_t AHeight, const uint8_t* APixels) {
    TuFramePoolNew* pool = LeasingFramePool();
    if (!pool || AWidth <= 0 || AHeight <= 0 || !BitMapFrameOut) return;
    if (!VideoPolicy.VideoActive.IsOn())
        TraceToPanel(tarvo::Translate("warning_camera_but_not_video"), true, tmTraceOnly);
    TuFrame* f = pool->getNewFrame(this, AWidth, AHeight);
    if (!f) return;
    // B, G, R, A bytes to the frame's R, G, B, A.
    TuPixel* d = f->GetData();
    // Pixel 1, for example, takes R from byte 6, G from byte 5 and B from byte 4; byte 7, the
    // camera's alpha, is ignored and the pixel made opaque.
    for (int32_t i = 0, n = AWidth * AHeight; i < n; ++i) {
        d[i].R = APixels[4 * i + 2];
        d[i].G = APixels[4 * i + 1];
        d[i].B = APixels[4 * i];
        d[i].A = 255;
    }
    f->HasAlpha = false;
    f->Dimmer = 1;
    // The video jobs' rule: a busy patch lock drops this frame, never blocks the camera.
    TuModuleOwner* patch = Patch();
    if (patch && !patch->TryLockPatch()) return;
    BitMapFrameOut->EVT->SetBitmapPointer(f);
    if (patch) patch->unLockPatch();
    // Counts only frames that reached the outlet, not the dropped ones.
    ++FramesOut;
}

void VideoDeviceInKinds(std::vector<TModuleKind>& Out) {
    Out.push_back(
        MakeKind<TpgDevice_Input_Video>({505, "TpgDevice_Input_Video", "Video Device In", "Video"}));
}

} // namespace tarvo
