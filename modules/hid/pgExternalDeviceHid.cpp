// The HID device module. The list shows the product name of every device
// interface in enumeration order; each entry keeps its device path, so two
// devices of one name open and reopen as themselves. A chosen device is read
// on its reader thread; Process takes one waiting report a block.
//
// Saved keys: "DEVICE" (the product name, as ever), "DEVICEPATH" and
// "DEVICESERIAL"; loading looks for the path, then the serial number with the
// name, then the name alone (patches saved with the name only).
#include <memory>

#include "controls/standard/uButton.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/hid/pgHid.h"
#include "modules/hid/uFHid.h"
#include "modules/hid/uHidMonitor.h"

namespace tarvo {

namespace {

// Posted by the device watch when a device came or went.
constexpr intptr_t idHidDevicesChanged = 9001; // above every terminal index

void Quiet(TuControlBase* C) {
    RemoveCallBacks(C);
    C->CallBackID = -1;
}

class TpgExternal_Device_Hid : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgExternal_Device_Hid() override {
        UnwatchHidDevices(this);
        Reader.Stop();
        HID.reset();
    }
    void CreateControls() override {
        try {
            HID = std::make_unique<TFHid>();
        } catch (const EFHidError& e) {
            TraceErrorModule("HID", e.what());
        }
        SetBackColor(Palette(clDataModuleColor));
        DevicesLB = TuListBox::CreateComboBox(this, "devices", 0, 0, "");
        registerControl(DevicesLB, true, false, true);
        DevicesLB->DontNeedSave = LongBoolTrue;
        DevicesLB->AllowNoChoice = LongBoolTrue; // a device that is gone leaves nothing chosen
        DevicesCommaText = TuFader::CreateTextField(this, "comma text", "", 0, 0);
        registerControlNoCallBack(DevicesCommaText, false, true, true);
        Quiet(DevicesCommaText);
        DevicesCommaText->SetEditEnabled(false);
        DevicesCommaText->DontNeedSave = LongBoolTrue;
        BytesOut = TuFader::CreateArrayValue(this, "bytes out", 0, 0, "", "%g");
        registerControlNoCallBack(BytesOut, false, true, true);
        Quiet(BytesOut);
        BytesOut->SetMinMax(0, 255);
        BytesOut->DontNeedSave = LongBoolTrue;
        TraceOut = TuSwitch::CreateRightLed(this, "trace data", 0, 0);
        registerControlNoCallBack(TraceOut, true, false, false);
        Quiet(TraceOut);
        Rescan = TuButton::CreateButton(this, "rescan", 0, 0, false);
        registerControl(Rescan, true, false, false);
        if (!HidLibraryAvailable()) {
            // Without the library the module is off: it lists nothing and says why.
            MouseOverHint = std::string("HID off: ") + HidLibrarySoname + " is missing";
            TraceErrorModule("HID", MouseOverHint);
        }
        PupulateList();
        if (HID) WatchHidDevices(this, idHidDevicesChanged);
    }

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override {
        if (LParam == 0 && DevicesLB && WParam == DevicesLB->CallBackID) {
            SetDevice();
        } else if (LParam == 0 && WParam == idHidDevicesChanged) {
            PupulateList();
        } else if (LParam == 0 && Rescan && WParam == Rescan->CallBackID) {
            PupulateList();
            SetDevice();
        } else {
            TuModule::CallBack(Sender, Msg, WParam, LParam);
        }
    }

    void SaveData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::SaveData(AIniFile, nam);
        const int32_t i = DevicesLB->getItemIndex();
        const bool valid = i >= 0 && i < int32_t(HIDList.size());
        AIniFile.WriteString(nam, "DEVICE", DevicesLB->GetSelectedText());
        AIniFile.WriteString(nam, "DEVICEPATH", valid ? HIDList[size_t(i)].DevicePath : "");
        AIniFile.WriteString(nam, "DEVICESERIAL", valid ? HIDList[size_t(i)].SerialNumber : "");
    }
    void LoadData(TuMemIniFile& AIniFile, const std::string& nam) override {
        TuModule::LoadData(AIniFile, nam);
        const std::string name = AIniFile.ReadString(nam, "DEVICE", "");
        const std::string path = AIniFile.ReadString(nam, "DEVICEPATH", "");
        const std::string serial = AIniFile.ReadString(nam, "DEVICESERIAL", "");
        int32_t found = -1;
        for (int pass = 0; pass < 3 && found < 0; ++pass)
            for (size_t k = 0; k < HIDList.size() && found < 0; ++k) {
                const TFHidDevice& d = HIDList[k];
                const bool hit = pass == 0 ? !path.empty() && d.DevicePath == path
                                 : pass == 1
                                     ? !serial.empty() && d.SerialNumber == serial && d.ProductName == name
                                     : d.ProductName == name;
                if (hit) found = int32_t(k);
            }
        DevicesLB->setItemIndex(found);
        SetDevice();
    }

    // Real-time safe: takes at most one report and calls no device.
    void Process() override {
        THidReport r;
        if (!Reader.TakeReport(r)) return;
        TEVT& out = *BytesOut->EVT;
        out.setLen(r.Len);
        for (int32_t i = 0; i < r.Len; ++i)
            out.Pvalue[i] = float(r.Data[i]);
        if (TraceOut->EVT->GetValue() != 0)
            TraceToPanel(FOpenName + " : " + out.EVTHexaToString(64, "$%2.2x"), false, tmTraceOnly);
    }

    // Enumerates the devices into HIDList and both list controls; the
    // selection stays on the device it was on (none when it is gone).
    void PupulateList() {
        const int32_t was = DevicesLB->getItemIndex();
        const std::string path =
            was >= 0 && was < int32_t(HIDList.size()) ? HIDList[size_t(was)].DevicePath : "";
        try {
            HIDList = HID ? HID->Enumerate(0, 0) : TFHidDevices{};
        } catch (const EFHidError& e) {
            TraceErrorModule("TpgExternal_Device_Hid.PupulateList", e.what());
            HIDList.clear();
        }
        std::vector<std::string> names;
        for (const TFHidDevice& d : HIDList)
            names.push_back(d.ProductName);
        const std::string ct = JoinCommaText(names, true);
        DevicesLB->SetCommaText(ct);
        DevicesCommaText->EVT->SetText(ct);
        if (path.empty()) return;
        int32_t now = -1;
        for (size_t k = 0; k < HIDList.size() && now < 0; ++k)
            if (HIDList[k].DevicePath == path) now = int32_t(k);
        DevicesLB->ForceItemIndexNoCallBack(now);
    }

    // Opens the chosen entry's path unless it is the one already being read.
    void SetDevice() {
        const int32_t i = DevicesLB->getItemIndex();
        if (!HID || i < 0 || i >= int32_t(HIDList.size())) return;
        const TFHidDevice& d = HIDList[size_t(i)];
        if (Reader.Running() && !Reader.Failed() && Reader.Path() == d.DevicePath) return;
        LockPatch();
        try {
            Reader.Stop();
            HID->Close();
            HID->Open(d.DevicePath);
            FOpenName = d.ProductName;
            Reader.Start(*HID);
        } catch (const EFHidError& e) {
            TraceErrorModule("SetDevice", e.what());
        }
        unLockPatch();
    }

    std::unique_ptr<TFHid> HID;
    THidReader Reader;
    TuListBox* DevicesLB = nullptr;
    TuFader *DevicesCommaText = nullptr, *BytesOut = nullptr;
    TuSwitch* TraceOut = nullptr;
    TuButton* Rescan = nullptr;
    TFHidDevices HIDList;

  private:
    std::string FOpenName;
};

} // namespace

std::vector<TModuleKind> HidModuleKinds() {
    std::vector<TModuleKind> k{
        MakeKind<TpgExternal_Device_Hid>({673, "TpgExternal_Device_Hid", "HID-Device", "System"})};
    PenTabletKinds(k);
    return k;
}

void RegisterHidModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, HidModuleKinds());
}

} // namespace tarvo
