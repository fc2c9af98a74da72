/*
 * Turns values from patch controls into DMX bytes and hands them to the light master that
 * LightMasterOf finds for the module. A module's callback first sorts the message by WParam: a
 * change of input range only moves the limits of the value control, a sending id converts and
 * sends, and higher ids go to the base class. The two array modules share one callback, and the
 * virtual Send picks a plot frame or a universe. Without a light master, or with light switched
 * off by the kiosk policy, nothing is sent.
 */
#include "modules/light/pgLightDirect.h"

#include <algorithm>
#include <cmath>

#include "controls/standard/uButton.h"
#include "core/base/uPolicies.h"
#include "core/model/uColors.h"
#include "core/model/uLockers.h"
#include "engine/devices/uDriverGuards.h"
#include "modules/light/uLightMaster.h"

namespace tarvo {

namespace {

bool NoLight() {
    return KioskPolicy.ModeNoLight.IsOn();
}

TuListBox* InputRange(TuModule& M) {
    TuListBox* b = ComboBox(M, "input range", {"input in 0..1", "input in 0..255"});
    TArrTerm(M, b, true, false, false).Id(idDirectInputRange);
    b->setItemIndex(0);
    return b;
}

// Index 1 selects 0..255 and anything else 0..1. The conversions test for the same index 1, so the
// control's limits and the scaling agree.
void ApplyRange(TuListBox* ARange, TuFader* AValue) {
    if (ARange->getItemIndex() == 1)
        AValue->SetMinMax(0, 255);
    else
        AValue->SetMinMax(0, 1);
}

// The controls count plots from 1 and the light master takes an index from 0: plot 1 gives 0, plot
// 20 gives 19.
int32_t PlotIndex(const TuFader* APlotNum) {
    return APlotNum->EVT->GetIntegerValue() - 1;
}

} // namespace

uint8_t DirectDMXByte(float AValue, bool ARange255) {
    const float v = ARange255 ? AValue : AValue * 255.f;
    // Written as a negated test because a comparison with NaN is false. The cap at 255 in the next
    // line has to come before the cast, as converting a larger float to uint8_t is undefined. In
    // 0..1, 0.5 becomes 127.5 and then 128; in 0..255, 126.5 becomes 126.
    if (!(v > 0)) return 0; // NaN too
    return uint8_t(std::nearbyint(std::min(v, 255.f)));
}

void DirectDMXBytes(const TEVT& AValues, bool ARange255, TDMXByteArray& ABytes) {
    // Zeroing first means a shorter array leaves no levels of the previous frame: three values set
    // slots 0 to 2 and the other 509 stay 0.
    ABytes.fill(0);
    const int32_t n = std::clamp(AValues.Flen, 0, int32_t(DMXSlots));
    for (int32_t i = 0; i < n; ++i)
        ABytes[size_t(i)] = DirectDMXByte(AValues.Pvalue[i], ARange255);
}

// ---- clear ----

void TpgLight_Clear_DMX_Channels::CreateControls() {
    Begin();
    SetBackColor(Palette(clFixtureModuleColor));
    Channel =
        TArrTerm(*this, IntSlider(*this, "channel"), true, false).Range(0, 512).Quartic().Direct().Id(0);
    Clear = TArrTerm(*this, Button(*this, "clear"), true, false).Direct().Id(1);
    Panic = TArrTerm(*this, Button(*this, "panic"), true, false).Direct().Id(2);
}

void TpgLight_Clear_DMX_Channels::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    TuModule::CallBack(Sender, Msg, WParam, LParam);
    if (NoLight()) return;
    TuMasterLightPanel* m = LightMasterOf(this);
    if (!m) return;
    // The slider's own id, 0, clears just as the button's does, so changing the channel already
    // clears the channel it lands on.
    if (WParam == 0 || WParam == 1)
        m->doClearChannel(Channel->EVT->GetIntegerValue());
    else if (WParam == 2)
        m->doPanic();
}

// ---- whole frames ----

void TpgLight_Direct_DMX_Array::CreateArrayControls() {
    Begin();
    SetBackColor(Palette(clFixtureModuleColor));
    PlotNum = TArrTerm(*this, IntSlider(*this, "plot num"), true, false)
                  .Range(1, 20)
                  .ValueDefault(1)
                  .Direct()
                  .Id(0);
    ArrayIn = TArrTerm(*this, ArrayField(*this, "array in"), true, false).Range(0, 1).Direct().Id(1);
    inputRange = InputRange(*this);
}

void TpgLight_Direct_DMX_Array::CreateControls() {
    CreateArrayControls();
}

void TpgLight_Direct_DMX_Array::FillBytes() {
    DirectDMXBytes(*ArrayIn->EVT, inputRange->getItemIndex() == 1, bytes);
}

// Handles the range before the id is compared with 10; left to that comparison, 64016 would go on
// to the base class and the limits of the array inlet would stay as they were.
bool TpgLight_Direct_DMX_Array::RangeCallBack(intptr_t WParam) {
    if (WParam != idDirectInputRange) return false;
    ApplyRange(inputRange, ArrayIn);
    return true;
}

void TpgLight_Direct_DMX_Array::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                         intptr_t LParam) {
    if (NoLight() || RangeCallBack(WParam)) return;
    if (WParam > 10) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // The controls of both array modules have ids up to 3, so a change of plot, array or universe
    // converts the whole array again and sends a full frame.
    FillBytes();
    if (TuMasterLightPanel* m = LightMasterOf(this)) Send(*m);
}

void TpgLight_Direct_DMX_Array::Send(TuMasterLightPanel& AMaster) {
    AMaster.SendByteArray(PlotIndex(PlotNum), bytes);
}

void TpgLight_Direct_ArtNet_sACN_Array::CreateControls() {
    CreateArrayControls();
    UniverseNum = TArrTerm(*this, IntField(*this, "universe num"), true, false)
                      .Range(0, 32767)
                      .ValueDefault(0)
                      .Direct()
                      .Id(3);
}

void TpgLight_Direct_ArtNet_sACN_Array::Send(TuMasterLightPanel& AMaster) {
    TLockedScope lock(Lockers.LockDirectDMX);
    AMaster.SendArtnetByteArray(PlotIndex(PlotNum), UniverseNum->EVT->GetIntegerValue(), bytes, true);
}

// ---- one channel ----

void TpgLight_Direct_DMX_Channel::CreateControls() {
    Begin();
    SetBackColor(Palette(clFixtureModuleColor));
    // Plot, channel and value are built without a callback: changing them sends nothing until the
    // send button reads all three together.
    PlotNum =
        TArrTerm(*this, IntSlider(*this, "plot num"), true, false).Range(1, 20).ValueDefault(1).NoCallBack();
    channel =
        TArrTerm(*this, IntSlider(*this, "channel"), true, false).Range(1, 512).ValueDefault(1).NoCallBack();
    value = TArrTerm(*this, FloatSlider(*this, "value", "%.3f"), true, false).Range(0, 1).NoCallBack();
    Send = TArrTerm(*this, Button(*this, "send"), true, false).Direct().Id(idDirectSend);
    inputRange = InputRange(*this);
}

void TpgLight_Direct_DMX_Channel::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    if (NoLight()) return;
    // Has to precede the comparison below: the range id is one less than idDirectSend, so it would
    // otherwise fall through and send a byte.
    if (WParam == idDirectInputRange) {
        ApplyRange(inputRange, value);
        return;
    }
    if (WParam > idDirectSend) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (TuMasterLightPanel* m = LightMasterOf(this))
        m->SendByteValue(PlotIndex(PlotNum), channel->EVT->GetIntegerValue(),
                         DirectDMXByte(value->EVT->GetValue(), inputRange->getItemIndex() == 1));
}

void LightDirectKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgLight_Clear_DMX_Channels>(Out, {397, "TpgLight_Clear_DMX_Channels", "Clear", "Light"});
    AddKind<TpgLight_Direct_DMX_Array>(Out, {413, "TpgLight_Direct_DMX_Array", "Direct DMX", "Light"});
    AddKind<TpgLight_Direct_ArtNet_sACN_Array>(Out, {552, "TpgLight_Direct_ArtNet_sACN_Array", "Direct ArtNet", "Light"});
    AddKind<TpgLight_Direct_DMX_Channel>(Out, {772, "TpgLight_Direct_DMX_Channel", "Direct DMX Channel", "Light"});
}

} // namespace tarvo
