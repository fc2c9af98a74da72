/*
 * Maps numbers through a curve held in a step panel. CallBack sorts the messages: a range change
 * refreshes din or dout, a curve or coefficient change rebuilds the points, and an edit in the
 * panel or in "values" is copied to the other side; doProcess then recomputes the output. The
 * panel's points are what doProcess reads, so they must be current before it runs. Tool bar and
 * cursor work takes a detour through PostToMain and returns to CallBack under its own message
 * numbers. Everything that uses the panel gets it from Panel() and copes with null.
 */
#include "modules/data/pgDataMapperCurve.h"

#include <algorithm>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uListbox.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/modules/uModuleOwner.h"
#include "modules/panels/papgDrawMapperCurve.h"

namespace tarvo {

// The number given here returns as WParam in CallBack. Without a main message handler nothing is
// posted.
void TpgData_Scaling_Mapper_Curve::PostToMain(intptr_t AWParam) {
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, AWParam, 0, 0);
}

void TpgData_Scaling_Mapper_Curve::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = true;
    CreateControlLocation();
    CreateBypass(true);
    InPut = AddDataValue(*this, "in", true, 0);
    InPut->AllowZeroLenAsInput = LongBoolTrue;
    SetSeparator(InPut, true, "");
    OutPut = AddDataValue(*this, "out", false, 0);
    OutPut->SetEditEnabled(false);
    minIn = AddDataValue(*this, "min in", true, 0);
    SetSeparator(minIn, true, "");
    maxIn = AddDataValue(*this, "max in", true, 1);
    minOut = AddDataValue(*this, "min out", true, 0);
    maxOut = AddDataValue(*this, "max out", true, 1);
    Curve =
        TuListBox::CreateComboBox(this, "curve", 0, 0, "user draw,log or exp,power curve,linear,wave shaper");
    registerControlDirectCallBack(Curve, true, false, true);
    // Set without a callback because the panel and the later controls do not exist yet; BuildCurve
    // at the end applies the choice.
    Curve->ForceItemIndexNoCallBack(mciLogExp);
    coeff = TuFader::CreateFloatSlider<TuOpFader>(this, "coeff", 0, 0, "", "%.4f");
    registerControlDirectCallBack(coeff, true, false, true);
    coeff->SetMinMax(MapperCoeffMin, MapperCoeffMax);
    coeff->SetValue(2, false);
    coeff->DefaultValue = 2;
    CreatePanCtrlCaption("Mapper Curve");
    ValArray = TuFader::CreateArrayValue<TuOpFader>(this, "values", 0, 0, "", "%g");
    ValArray->EVT->MinMaxNoLimit = LongBoolTrue;
    // Not saved with the control: SaveData stores a drawn curve from the panel, and the other
    // shapes are computed again from "curve" and "coeff".
    ValArray->DontNeedSave = LongBoolTrue;
    registerControlDirectCallBack(ValArray, true, true, true);
    CreateEndListControls(false, false);

    auto* p = new TuStepPanel(this, 0, 0, 160, 77);
    p->FModuleParent = this;
    p->SetStepType(sptLines);
    p->SetSize(CurvePoints);
    p->SetQuickColor(Palette(clDataFlow));
    p->SetVisible(true);
    panCtrl = p;
    // BuildCurve comes last because it needs the panel, "curve", "coeff" and "values".
    din = maxIn->EVT->GetValue() - minIn->EVT->GetValue();
    dout = maxOut->EVT->GetValue() - minOut->EVT->GetValue();
    BuildCurve();
}

// Moves the panel only if it sits directly on the patch's control panel. With controls ending at
// 77 and 120, its top becomes 120; on an otherwise empty control panel it stays 0.
bool TpgData_Scaling_Mapper_Curve::ProcessQuery(bool ALoadSnapShot) {
    if (!TuModuleWithCtrl::ProcessQuery(ALoadSnapShot)) return false;
    TuStepPanel* p = Panel();
    TuModuleOwner* patch = Patch();
    TuControlBase* cp = patch ? patch->GetControlPanel() : nullptr;
    if (!p || !cp || p->Owner() != cp) return true;
    // The first free row: below every other control there.
    float top = 0;
    for (int32_t i = 0; i < cp->ComponentCount(); ++i)
        if (auto* c = dynamic_cast<TuControlBase*>(cp->Components(i)); c && c != p && !c->IsDestroyed())
            top = std::max(top, c->GetTop() + c->GetHeight());
    p->SetLeftTop(0, top);
    return true;
}

// The panel can be destroyed before the module, so it is tested for being alive at each use
// instead of being taken from panCtrl directly.
TuStepPanel* TpgData_Scaling_Mapper_Curve::Panel() const {
    return IsLive(panCtrl) ? dynamic_cast<TuStepPanel*>(panCtrl) : nullptr;
}

void TpgData_Scaling_Mapper_Curve::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                            intptr_t LParam) {
    if (WParam == idMoveCursor) {
        // The flag is cleared before the position is read. In the other order, a position stored
        // between the two steps would find the flag still set, post nothing and not be shown.
        FCursorPosted = false;
        if (TuStepPanel* p = Panel()) p->SetCursorPosition(FCursor.load());
        return;
    }
    if (WParam == idUpdateToolBar) {
        if (TuStepPanel* p = Panel()) {
            if (p->canEdit)
                p->SetToolBarSet(TToolBarSet{tbsLock, tbsRandomize, tbsReset});
            else {
                p->SetToolBarSet(TToolBarSet{});
                p->FreeToolBarSet();
            }
            p->uFullPaint();
        }
        return;
    }
    // The messages that change the mapping or its input; the rest belong to the base class.
    const bool own = WParam == InPut->CallBackID || WParam == idBypassChanged ||
                     WParam == minIn->CallBackID || WParam == maxIn->CallBackID ||
                     WParam == minOut->CallBackID || WParam == maxOut->CallBackID ||
                     WParam == Curve->CallBackID || WParam == coeff->CallBackID ||
                     WParam == ValArray->CallBackID || WParam == idStepPanelChanged;
    if (!own) {
        TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    {
        TModuleEditGuard g(this);
        if (WParam == minIn->CallBackID || WParam == maxIn->CallBackID)
            din = maxIn->EVT->GetValue() - minIn->EVT->GetValue();
        else if (WParam == minOut->CallBackID || WParam == maxOut->CallBackID)
            dout = maxOut->EVT->GetValue() - minOut->EVT->GetValue();
        else if (WParam == Curve->CallBackID || WParam == coeff->CallBackID)
            BuildCurve();
        else if (WParam == ValArray->CallBackID)
            ValuesToCurve();
        else if (WParam == idStepPanelChanged)
            CurveToValues();
        // Runs after each of the updates above, so the output follows a new range or curve without
        // waiting for new input.
        doProcess();
    }
    if (WParam == idBypassChanged) TuModuleWithCtrl::CallBack(Sender, Msg, WParam, LParam);
}

// Each input is turned into a position on the curve, and the curve's value there into the output
// range. With "in" from 0 to 10, "out" from 20 to 120 and 128 points, the input 5 lands at 127 * 5
// / 10 = 63.5; a curve value of 0.5 there gives 20 + 0.5 * 100 = 70.
void TpgData_Scaling_Mapper_Curve::doProcess() {
    const TEVT& in = *InPut->EVT;
    TEVT& out = *OutPut->EVT;
    TuStepPanel* p = Panel();
    // An empty or reversed input range, or a missing panel, passes the input through; din is a
    // divisor below and must be above 0.
    if ((Bypass && Bypass->IsOn()) || !(din > 0) || !p) {
        in.copyto(out);
        return;
    }
    const int32_t len = std::max(0, in.Flen);
    out.setLen(in.Flen);
    const float c = float(std::max(0, p->Size() - 1));
    const float lo = minIn->EVT->GetValue(), outLo = minOut->EVT->GetValue();
    for (int32_t i = 0; i < len; ++i) {
        // Inputs outside the range stick to the first or last point. s is a member and keeps the
        // position of the last element, which the cursor shows.
        s = std::clamp(c * (in.Pvalue[i] - lo) / din, 0.0f, c);
        const float f = std::clamp(p->GetTabValue(s), 0.0f, 1.0f);
        // dout may be negative, which turns the curve over: from 1 to 0, a curve value of 0.25
        // gives 0.75.
        out.Pvalue[i] = outLo + f * dout;
    }
    OutPut->NeedUpdate = LongBoolTrue;
    if (p->GetVisible() && c > 0 && len > 0) {
        FCursor = s / c;
        // One message is pending at a time; later positions only replace FCursor, so a fast input
        // does not flood the main queue.
        if (!FCursorPosted.exchange(true)) PostToMain(idMoveCursor);
    }
}

void TpgData_Scaling_Mapper_Curve::BuildCurve() {
    TuStepPanel* p = Panel();
    if (!p) return;
    p->canEdit = false;
    const int32_t t = Curve->getItemIndex();
    const float k = coeff->EVT->GetValue();
    TCurveShape shape = csLinear;
    switch (t) {
    case mciLogExp:
        shape = csPower;
        coeff->LogScale = lsLog;
        break;
    case mciPowerCurve:
        shape = csSCurve;
        coeff->LogScale = lsLinear;
        break;
    case mciLinear:
        break;
    case mciWaveShaper:
        shape = csWaveShaper;
        coeff->LogScale = lsLog;
        break;
    // Also taken when no item is selected, in line with the tests for an index below 1 in the
    // other methods.
    default:
        p->canEdit = true;
        break;
    }
    if (!p->canEdit) {
        p->SetSize(CurvePoints);
        // Dividing by 127 puts the first point at exactly 0 and the last at exactly 1.
        for (int32_t i = 0; i < CurvePoints; ++i)
            p->TabY.Set(i, CurveShapeValue(shape, float(i) / float(CurvePoints - 1), k));
        CurveToValues();
    }
    // Editing only: disabling the panel would switch the module's bypass on.
    p->SetEditEnabled(p->canEdit);
    // Needed for drawn curves as well, since the buttons depend on canEdit.
    PostToMain(idUpdateToolBar);
}

void TpgData_Scaling_Mapper_Curve::ValuesToCurve() {
    TuStepPanel* p = Panel();
    if (!p) return;
    const TEVT& v = *ValArray->EVT;
    // A computed curve ignores the inlet. A drawn one takes the array's length: 16 values make a
    // curve of 16 points, and an empty array leaves it alone.
    if (v.Flen >= 1 && Curve->getItemIndex() < 1) {
        p->SetSize(v.Flen);
        for (int32_t i = 0; i < v.Flen; ++i)
            p->TabY.Set(i, v.Pvalue[i]);
    }
    p->uFullPaint();
}

// The array gets 128 cells whatever the panel holds: with 16 points, cells 16 to 127 are 0.
void TpgData_Scaling_Mapper_Curve::CurveToValues() {
    TuStepPanel* p = Panel();
    if (!p) return;
    TEVT& v = *ValArray->EVT;
    v.setLen(CurvePoints);
    for (int32_t i = 0; i < CurvePoints; ++i)
        v.Pvalue[i] = i < p->Size() ? p->TabY[i] : 0;
    ValArray->NeedUpdate = LongBoolTrue;
}

// SaveData and LoadData must build the same key, so both take it from here.
std::string TpgData_Scaling_Mapper_Curve::CurveKey(const std::string& nam) const {
    return nam + UpperValidFileName(GetCaption(), '_');
}

void TpgData_Scaling_Mapper_Curve::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::SaveData(AIniFile, nam);
    TuStepPanel* p = Panel();
    if (!p || Curve->getItemIndex() >= 1) return;
    // Saved at the size it has: a curve given fewer points through "values"
    // would change shape if it were stretched to the full table first.
    p->SaveDataV2(AIniFile, CurveKey(nam));
}

// The base class loads first because the ranges and the chosen curve are read right after. For a
// drawn curve, the closing BuildCurve leaves the points alone and updates just the editing state
// and tool bar.
void TpgData_Scaling_Mapper_Curve::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModuleWithCtrl::LoadData(AIniFile, nam);
    TModuleEditGuard g(this);
    din = maxIn->EVT->GetValue() - minIn->EVT->GetValue();
    dout = maxOut->EVT->GetValue() - minOut->EVT->GetValue();
    TuStepPanel* p = Panel();
    if (p && Curve->getItemIndex() < 1) {
        p->LoadDataV2(AIniFile, CurveKey(nam), p->minValue, p->MaxValue, true);
        CurveToValues();
        p->uFullPaint();
    }
    BuildCurve();
}

} // namespace tarvo
