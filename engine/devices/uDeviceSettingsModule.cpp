#include "engine/devices/uDeviceSettingsModule.h"

#include <cmath>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uMainThread.h"
#include "core/model/uColors.h"
#include "engine/devices/uDeviceModule.h"
#include "engine/usermodules/uUserLibrary.h"

namespace tarvo {

namespace {

float ValueOf(const TUserParam& P) {
    return P.EVT && P.EVT->Flen > 0 ? P.EVT->Pvalue[0] : 0.0f;
}

int32_t Index(float v) {
    return static_cast<int32_t>(std::nearbyint(v));
}

} // namespace

TuDeviceSettingsModule::TuDeviceSettingsModule(TuUserLibrary& ALibrary, TChange AChange)
    : TuModule(nullptr, 0, 0, -1, -1, false), FLibrary(ALibrary), FChange(std::move(AChange)) {
    FCaption = ALibrary.Caption;
}

void TuDeviceSettingsModule::CreateControls() {
    // Registered first and in order: terminal n is parameter n, and so is its callback id.
    FCount = static_cast<int32_t>(FLibrary.Params.size());
    for (int32_t n = 0; n < FCount; ++n) {
        const TUserParam& P = FLibrary.Params[size_t(n)];
        const TSDKParamInfo& I = P.Info;
        const bool ro = I.ReadOnly != 0 || I.IsInput == 0;
        TuFader* c = nullptr;
        switch (I.ParamType) {
        case ptListBox: {
            TuListBox* b = TuListBox::CreateComboBox(this, P.Caption, 0, 0, P.ListBoxStrings);
            b->MinimizedNames = 0;
            // The library lists what is there now (the servers that run) as the list opens.
            b->onPopupOpening = [this, n](TuListBox*) {
                if (IsDestroyed() || size_t(n) >= FLibrary.Params.size()) return;
                FLibrary.DeliverCallBack(DeviceListOpeningMsg, FLibrary.Params[size_t(n)].CallBackID, 0);
                Refresh();
            };
            // The device shown chosen again is opened again (a server that came back).
            b->onChosenAgain = [this, n](TuListBox*) {
                if (IsDestroyed() || size_t(n) >= FLibrary.Params.size() || !FChange) return;
                FChange(n, ValueOf(FLibrary.Params[size_t(n)]));
            };
            c = b;
            break;
        }
        case ptSwitch: {
            // As the inspector's own switch lines: the caption (a port's
            // name) with the led at the right.
            TuSwitch* sw = TuSwitch::CreateRightLed(this, P.Caption, 0, 0);
            sw->SetBackColor(0);
            sw->FontONColor = sw->FontOFFColor = Palette(clFontLight);
            c = sw;
            break;
        }
        case ptButton:
            c = TuButton::CreateButton(this, P.Caption, 0, 0, false);
            break;
        default:
            c = TuFader::CreateFloatValue(this, P.Caption, 0, 0, P.Symbol, P.Format.empty() ? "%.0f" : P.Format);
            c->EVT->MinMaxNoLimit = LongBoolTrue;
            c->IsInteger = P.Format.empty() || P.Format == "%.0f" ? LongBoolTrue : 0;
            c->SetEditEnabled(!ro);
            break;
        }
        c->SetEnabled(!ro);
        // The library saves its own state: the lines are never saved twice.
        c->DontNeedSave = LongBoolTrue;
        registerControl(c, !ro, false, false);
        if (n == 0) SetSeparator(c, true, FLibrary.Caption);
    }
    Refresh();
}

TuFader* TuDeviceSettingsModule::ParamControl(int32_t n) const {
    if (n < 0 || n >= FCount || n >= LengthTabFaders || size_t(n) >= TabFaders.size()) return nullptr;
    return TabFaders[size_t(n)].Control;
}

void TuDeviceSettingsModule::Refresh() {
    for (int32_t n = 0; n < FCount && size_t(n) < FLibrary.Params.size(); ++n) {
        TuFader* c = ParamControl(n);
        if (!c) continue;
        const TUserParam& P = FLibrary.Params[size_t(n)];
        const float v = ValueOf(P);
        if (auto* b = dynamic_cast<TuListBox*>(c)) {
            if (b->GetCommaText() != JoinCommaText(SplitCommaText(P.ListBoxStrings, true), true))
                b->SetCommaText(P.ListBoxStrings);
            b->ForceItemIndexNoCallBack(Index(v));
        } else if (!dynamic_cast<TuButton*>(c)) {
            c->SetValueNoCallBack(v);
        }
        if (IsMainThread()) c->uFullPaint();
    }
}

void TuDeviceSettingsModule::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    TuFader* c = WParam >= 0 && WParam < FCount ? ParamControl(int32_t(WParam)) : nullptr;
    if (!c || Sender != c) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (!FChange) return;
    if (dynamic_cast<TuButton*>(c)) {
        // A button reports its press once, and may be up again by now: the
        // library hears a press and a release, as a pulse of the line.
        FChange(int32_t(WParam), 1);
        FChange(int32_t(WParam), 0);
    } else {
        const float v = c->EVT && c->EVT->Flen > 0 ? c->EVT->Pvalue[0] : 0.0f;
        if (v != ValueOf(FLibrary.Params[size_t(WParam)])) FChange(int32_t(WParam), v);
    }
    Refresh();
}

} // namespace tarvo
