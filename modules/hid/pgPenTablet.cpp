// The pen tablet module: the pen's nine values from the window's tablet
// events, each divided by the largest value seen so far, and whether the tip
// touches and the barrel buttons are held. Only the newest tablet module
// receives; destroying one takes away only its own registration.
#include <array>

#include "controls/standard/uSwitch.h"
#include "core/model/uColors.h"
#include "engine/patch/uModuleTypeTable.h"
#include "modules/hid/pgHid.h"
#include "platform/ui/uUiTablet.h"

namespace tarvo {

namespace {

constexpr const char* ValueCaptions[] = {"X",        "Y",      "Z",      "pressure", "tangential pressure",
                                         "rotation", "tilt X", "tilt Y", "twist"};
constexpr size_t ValueCount = std::size(ValueCaptions);

class TpgExternal_Device_Wacom_Tablet : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgExternal_Device_Wacom_Tablet() override {
        // Delivery runs on the main thread, as destruction does: no call is under way.
        RemoveTabletReceiver(FToken);
    }
    void CreateControls() override {
        for (size_t i = 0; i < ValueCount; ++i) {
            TuFader* f = TuFader::CreateFloatValue(this, ValueCaptions[i], 0, 0, "", "%.4f");
            registerControlNoCallBack(f, false, true, true);
            RemoveCallBacks(f);
            f->CallBackID = -1;
            f->SetEditEnabled(false);
            f->EVT->MinMaxNoLimit = LongBoolTrue;
            f->EVT->setLen(1);
            f->EVT->Pvalue[0] = 0;
            Values[i] = f;
        }
        Values[5]->SetMinMax(-1, 1);
        for (TuSwitch** s : {&contact, &Button1, &Button2}) {
            *s = TuSwitch::CreateRightLed(this,
                                          s == &contact   ? "contact"
                                          : s == &Button1 ? "button 1"
                                                          : "button 2",
                                          0, 0);
            registerControlNoCallBack(*s, false, true, true);
            RemoveCallBacks(*s);
            (*s)->CallBackID = -1;
            (*s)->DontNeedSave = LongBoolTrue;
        }
        Maxima.fill(1.0f);
        SetBackColor(Palette(clInterfaceCtrlModuleColor));
        DontNeedProcess = true;
        FToken = AddTabletReceiver([this](const TTabletPoint& P) { ProcessTabletPoint(P); });
    }

    // The main thread, from the event layer.
    void ProcessTabletPoint(const TTabletPoint& P) {
        const std::array<float, ValueCount> v = {
            P.X, P.Y, P.Z, P.Pressure, P.TangentialPressure, P.Rotation, P.TiltX, P.TiltY, P.Twist};
        TModuleEditGuard g(this);
        for (size_t i = 0; i < ValueCount; ++i)
            if (v[i] > Maxima[i]) Maxima[i] = v[i];
        for (size_t i = 0; i < ValueCount; ++i) {
            TEVT& e = *Values[i]->EVT;
            e.setLen(1);
            e.Pvalue[0] = v[i] / Maxima[i];
        }
        const bool held[] = {P.Contact, P.Button1, P.Button2};
        TuSwitch* sw[] = {contact, Button1, Button2};
        for (int i = 0; i < 3; ++i) {
            sw[i]->EVT->setLen(1);
            sw[i]->EVT->Pvalue[0] = held[i] ? 1.0f : 0.0f;
        }
    }

    std::array<float, ValueCount> Maxima{};
    std::array<TuFader*, ValueCount> Values{};
    TuSwitch *contact = nullptr, *Button1 = nullptr, *Button2 = nullptr;

  private:
    int64_t FToken = 0;
};

} // namespace

void PenTabletKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgExternal_Device_Wacom_Tablet>(Out, {801, "TpgExternal_Device_Wacom_Tablet", "Wacom", "System"});
}

} // namespace tarvo
