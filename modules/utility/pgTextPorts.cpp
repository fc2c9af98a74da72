/*
 * Builds the text ports on one shared recipe: CreatePort makes and registers the port control with
 * its caption inlet, then Finish applies the caption. Finish comes last because it needs the
 * controls already made. Only the comma text inlet port handles a message itself, to derive "poly
 * value" from each value that arrives.
 */
#include "modules/utility/pgTextPorts.h"

#include <algorithm>

#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uPatchModel.h"
#include "modules/utility/pgTextFiles.h"
#include "modules/utility/pgUtility.h"

namespace tarvo {

namespace {

// A module without a patch counts as outside a sub-patch.
bool InSubPatch(const TuModule& M) {
    const TuModuleOwner* p = M.Patch();
    return p && p->PatchType() == ptSubpatch;
}

} // namespace

void TpgInput_String::CreatePort(const std::string& ACaption, bool AInlet, const std::string& APortName,
                                 bool ADirect) {
    InOutLetVisible = LongBoolTrue;
    SetBackColor(Palette(clTextModuleColor));
    HasOnceInPolyOption = true;
    HasRepeatForEachOption = true;
    DontNeedProcess = true;
    SavedInPreset = LongBoolFalse;
    inOutFader = TuFader::CreateTextField(this, ACaption, "", 0, 0);
    inOutFader->SavedName = "text"; // renaming the port keeps its saved value
    inOutFader->AllowZeroLenAsInput = LongBoolTrue;
    inOutFader->AllowNullEvtAsInput = LongBoolTrue;
    inOutFader->EVT->MinMaxNoLimit = LongBoolTrue; // every UTF-16 code unit passes
    // AInlet speaks of the module's own control, not of the sub-patch. An "in" port passes false,
    // because the value entering the sub-patch leaves this module through an outlet. ADirect is
    // for a port that must react to each value in CallBack.
    if (ADirect)
        registerControlDirectCallBack(inOutFader, AInlet, !AInlet, true);
    else
        registerControlNoCallBack(inOutFader, AInlet, !AInlet, true);
    CreatePanCtrlCaption(APortName);
}

void TpgInput_String::Finish() {
    // The port is named by its caption inlet from the start.
    ApplyPortCaption();
}

void TpgInput_String::CreateControls() {
    TpgInOut_Module::CreateControls();
    CreatePort("in", false, "text in", false);
    Finish();
}

void TpgInput_Comma_Text::CreateControls() {
    TpgInOut_Module::CreateControls();
    CreatePort("in", false, "text in", true);
    order = std::max(0, PortVoice(*this) - 1);
    // Outside a sub-patch polyvalue stays null, and CallBack then hands everything to the base
    // class. The value is not saved, since it is derived again from the port's text.
    if (InSubPatch(*this)) {
        polyvalue = TuFader::CreateTextField(this, "poly value", "", 0, 0);
        polyvalue->DontNeedSave = LongBoolTrue;
        polyvalue->AllowZeroLenAsInput = LongBoolTrue;
        polyvalue->AllowNullEvtAsInput = LongBoolTrue;
        polyvalue->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControlNoCallBack(polyvalue, false, true, true);
    }
    Finish();
}

void TpgInput_Comma_Text::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == 0 && LParam == 0 && polyvalue && inOutFader) {
        TEVT& v = *inOutFader->EVT;
        // An empty text has no item to pick, so "poly value" becomes null rather than an empty
        // string.
        if (v.Flen <= 0) {
            polyvalue->EVT->SetNULL();
            return;
        }
        // The voice is asked for again with each value, so a changed voice takes effect at the
        // next one. Voice 5 with three items gives order 4 and 4 % 3 = 1, the second item. The
        // test on n keeps the modulo from dividing by zero.
        order = std::max(0, PortVoice(*this) - 1);
        const int32_t n = v.GetTextLineCount();
        SetWholeText(polyvalue, n > 0 ? v.GetTextLine(order % n) : std::string());
        return;
    }
    TpgInOut_Module::CallBack(Sender, Msg, WParam, LParam);
}

void TpgInput_Comma_Text::ForgetControl(const TuFader* AControl) {
    // CallBack tests this pointer before using it, so it must be cleared when the control goes.
    if (polyvalue == AControl) polyvalue = nullptr;
    TpgInput_String::ForgetControl(AControl);
}

void TpgOutput_String::CreateControls() {
    CreatePort("out", true, "out", false);
    Finish();
}

void TpgOutput_Comma_text::CreateControls() {
    CreatePort("out", true, "out", false);
    Finish();
}

void TextPortKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgInput_String>(Out, {507, "TpgInput_String", "String In", "Texts"});
    AddKind<TpgInput_Comma_Text>(Out, {857, "TpgInput_Comma_Text", "Comma Text In", "Texts"});
    AddKind<TpgOutput_String>(Out, {508, "TpgOutput_String", "String Out", "Texts"});
    AddKind<TpgOutput_Comma_text>(Out, {896, "TpgOutput_Comma_text", "Comma Text Out", "Texts"});
}

} // namespace tarvo
