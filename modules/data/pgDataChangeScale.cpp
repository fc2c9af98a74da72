/*
 * Maps each value of an input event linearly from one range to another. Changes of the range or of
 * the clip switch go through UpdateParameters, which refreshes the cached bounds and widths and
 * then calls Compute; a new input or a bypass change calls Compute alone. Compute therefore relies
 * on UpdateParameters having run since the last range change, which CreateControls and LoadData
 * also see to.
 */
#include "modules/data/pgDataChangeScale.h"

#include <algorithm>

#include "core/model/uColors.h"

namespace tarvo {

void TpgData_Scaling_Change_Scale::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = true;
    CreateBypass(true);
    InPut = AddDataValue(*this, "in", true, 0);
    InPut->AllowZeroLenAsInput = LongBoolTrue;
    OutPut = AddDataValue(*this, "out", false, 0);
    minIn = AddDataValue(*this, "min in", true, 0);
    SetSeparator(minIn, true, "range");
    maxIn = AddDataValue(*this, "max in", true, 1);
    minOut = AddDataValue(*this, "min out", true, 0);
    maxOut = AddDataValue(*this, "max out", true, 1);
    ClipValues = TuSwitch::CreateRightLed<TuOpSwitch>(this, "clip values", 0, 0);
    registerControl(ClipValues, true, false, false);
    UpdateParameters();
}

void TpgData_Scaling_Change_Scale::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    const bool range = WParam == minIn->CallBackID || WParam == maxIn->CallBackID ||
                       WParam == minOut->CallBackID || WParam == maxOut->CallBackID ||
                       WParam == ClipValues->CallBackID;
    if (range || WParam == InPut->CallBackID || WParam == idBypassChanged) {
        TModuleEditGuard g(this);
        if (range)
            UpdateParameters();
        else
            Compute();
        // A bypass change also goes on to the base class, after the outlet has been recomputed for
        // the new state.
        if (WParam == idBypassChanged) TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgData_Scaling_Change_Scale::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    TModuleEditGuard g(this);
    UpdateParameters();
}

void TpgData_Scaling_Change_Scale::UpdateParameters() {
    mai = maxIn->EVT->GetValue();
    mii = minIn->EVT->GetValue();
    mao = maxOut->EVT->GetValue();
    mio = minOut->EVT->GetValue();
    d1 = mai - mii;
    d2 = mao - mio;
    clip = ClipValues->IsOn();
    // An output range may run downwards, such as 10 to 0, while clamping needs the lower bound
    // first, so the ends are sorted here.
    mif = std::min(mio, mao);
    maf = std::max(mio, mao);
    Compute();
}

void TpgData_Scaling_Change_Scale::Compute() {
    const TEVT& in = *InPut->EVT;
    TEVT& out = *OutPut->EVT;
    // Tested before the range, so bypass works with an empty input range too; the event is copied
    // with its length and without clipping.
    if (Bypass && Bypass->IsOn()) {
        in.copyto(out);
        return;
    }
    // An empty input range keeps the last output.
    if (d1 == 0) return;
    // With in 0 to 1 and out 10 to 0, d2 is -10 and 0.25 gives 10 - 2.5 = 7.5. Input outside its
    // range extrapolates: 1.5 gives -5, or 0 when clipped.
    const auto map = [this](float v) { return mio + d2 * (v - mii) / d1; };
    if (in.Flen == 1) {
        const float v = map(in.Pvalue[0]);
        out.setLen(1);
        out.Pvalue[0] = clip ? std::clamp(v, mif, maf) : v;
    } else {
        out.setLen(in.Flen);
        for (int32_t i = 0; i < in.Flen; ++i)
            out.Pvalue[i] = map(in.Pvalue[i]);
        if (clip) out.Clip(mif, maf);
    }
    OutPut->NeedUpdate = LongBoolTrue;
}

} // namespace tarvo
