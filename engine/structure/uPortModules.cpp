#include "engine/structure/uPortModules.h"

#include <cmath>

#include "controls/standard/uListbox.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uCastCache.h"
#include "core/model/uColors.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchTypes.h"
#include "engine/structure/uRackInOut.h"

namespace tarvo {

namespace {

constexpr int32_t MaxAudioPort = 144;

void KeepBlockLength(TEVT& e) {
    if (e.Flen > 0 && e.Flen != EVTBlockSize()) e.ClearAudio();
}

} // namespace

TuPatch* ModulePatch(const TuModule& M) {
    // Asked by every port module in every block: the cast is remembered.
    return CachedCast<TuPatch>(M.PatchParent);
}

TuRackStripHost* ModuleRackHost(const TuModule& M) {
    TuModuleOwner* o = M.Patch();
    return o ? RackHostOf(o->ParentRack()) : nullptr;
}

void TpgInput_Audio::CreateMeter(bool AOutlet) {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clAudioModuleColor));
    inOutFader = TuVuMeter::CreateHorPCM(this, "audio in", 0, 0);
    inOutFader->SavedName = "in";
    inOutFader->EVT->ClearAudio();
    if (AOutlet) {
        registerControl(inOutFader, false, true, true);
        // A new block never calls the module.
        inOutFader->CallBackProc = {};
        inOutFader->CallBackID = -1;
    } else {
        registerControl(inOutFader, true, false, true);
    }
    HasOnceInPolyOption = true;
}

void TpgInput_Audio::CreateControls() {
    CreateMeter(true);
    TuModuleOwner* o = Patch();
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(o && o->PatchType() == ptAudioOutDevice ? "Audio from Tarvo" : "Audio In");
    updateDevicesList();
}

void TpgInput_Audio::ClearAudio() {
    inOutFader->EVT->ClearAudio();
}

void TpgInput_Audio::Process() {
    TEVT& e = *inOutFader->EVT;
    TuPatch* p = ModulePatch(*this);
    // Inside a sub-patch or a procedure the holding module writes the block.
    if (p && (p->PatchType() == ptSubpatch || p->PatchType() == ptProcedure)) {
        KeepBlockLength(e);
        return;
    }
    TuRackStripHost* h = ModuleRackHost(*this);
    if (!p || !h || Order < 1 || Order > MaxAudioPort) return;
    if (p->CalcOrderAudio == 0 || !h->CalculatesInSerie()) {
        if (TuRackInOutPanel* s = h->FirstInStrip())
            s->copyFromAudioVuMeter(Order - 1, e);
        else
            e.ClearAudio();
    } else if (TuRackInOutPanel* s = h->FirstOutStrip()) {
        // What the earlier patches of a serial rack left in the output strip.
        s->copyFromAudioVuMeter(Order - 1, e);
    }
}

void TpgOutput_Audio::CreateControls() {
    CreateMeter(false);
    inOutFader->SetCaption("audio in");
    TuModuleOwner* o = Patch();
    const TPatchType t = o ? o->PatchType() : ptNormal;
    // The port of a device patch is named for the device side: its caption is its own.
    CaptionOfItsOwn = true;
    SetCaption(t == ptAudioInDevice ? "Audio to Tarvo" : "Audio Out");
    DontNeedProcess = !(t == ptNormal || t == ptSubpatch);
    updateDevicesList();
}

bool TpgOutput_Audio::AudioIsActive() {
    const float v = inOutFader->EVT->GetValue();
    if (v == OldVuMeterVal || std::isnan(v) || std::isnan(OldVuMeterVal)) return false;
    OldVuMeterVal = v;
    return true;
}

void TpgOutput_Audio::Process() {
    TEVT& e = *inOutFader->EVT;
    TuPatch* p = ModulePatch(*this);
    const bool stopping = p && p->AboutToStop == 1;
    if (stopping || (p && p->FadeOutOut)) e.FadeOutAudio();
    if (!p) return;
    if (p->PatchType() == ptSubpatch) {
        KeepBlockLength(e);
        return;
    }
    if (p->PatchType() != ptNormal) return;
    TuRackStripHost* h = ModuleRackHost(*this);
    if (!h || Order < 1 || Order > MaxAudioPort) return;
    // The last block of a stopping top patch carries the fade-out curve squared.
    if (stopping) e.FadeOutAudio();
    FadeCoeffPatch = GetGridFadeCoeff(gfmPatch) * GetGridAudioVolumeCoeff(gfmPatch);
    if (FadeCoeffPatch != 1.0f) e.MultAudio(FadeCoeffPatch);
    TuRackInOutPanel* s = h->FirstOutStrip();
    if (!s) return;
    if (!h->CalculatesInSerie())
        s->AddToAudioVuMeter(Order - 1, e);
    else if (FadeCoeffPatch == 1.0f)
        s->CopyToAudioVuMeter(Order - 1, e);
    else // a patch faded out in the grid passes its input through
        s->CrossFadeToAudioVuMeter(Order - 1, e, 1.0f - FadeCoeffPatch);
}

// ---- Value output ports ----

namespace {

// Shows the port control as an inlet named ACaption and gives the caption inlet that text.
void PortAsInlet(TpgInOut_Module& M, const std::string& ACaption) {
    M.SetTerm(M.inOutFader, true, false, true);
    M.inOutFader->SetCaption(ACaption);
    if (M.PanCtrlCaption) M.PanCtrlCaption->EVT->SetText(ACaption);
}

void Hide(TuModule& M, TuFader* AControl) {
    if (!AControl) return;
    M.SetTerm(AControl, false, false, false);
    M.SetLocation(AControl, IsInvisible);
}

} // namespace

void TpgOutput_Data::TurnIntoInlet(const std::string& ACaption) {
    PortAsInlet(*this, ACaption);
}

void TpgOutput_Data::CreateControls() {
    TpgInput_Data::CreateControls();
    TurnIntoInlet("out");
}

void TpgOutput_Array::CreateControls() {
    TpgOutput_Data::CreateControls();
    SetBackColor(Palette(clArrayModuleColor));
    DontNeedProcess = true;
    inOutFader->SetFlowType(ARRAY);
    inOutFader->DontNeedSave = LongBoolTrue;
    inOutFader->EVT->setLen(0);
    TurnIntoInlet("out");
    Hide(*this, Precision);
    Hide(*this, Symbol);
    HasOnceInPolyOption = true;
}

void TpgOutput_Color::TurnIntoInlet(const std::string& ACaption) {
    PortAsInlet(*this, ACaption);
}

void TpgOutput_Color::CreateControls() {
    TpgInput_Color::CreateControls();
    HasRepeatForEachOption = true;
    TurnIntoInlet("out");
    inOutFader->CallBackID = -1;
    Hide(*this, PolyValue);
}

void TpgOutput_Bitwise::CreateControls() {
    TpgInput_Color::CreateControls();
    HasRepeatForEachOption = true;
    SetBackColor(Palette(clMathModuleColor));
    inOutFader->SetFlowType(BITWISE);
    TurnIntoInlet("bitwise out");
    inOutFader->CallBackID = -1;
    Hide(*this, PolyValue);
}

void RegisterAudioPortModules(TModuleTypeTable& T) {
    T.Register({ModuleTypeAudioIn, "TpgInput_Audio", "Audio In", "Patch", MakeModuleOf<TpgInput_Audio>});
    T.Register({ModuleTypeAudioOut, "TpgOutput_Audio", "Audio Out", "Patch", MakeModuleOf<TpgOutput_Audio>});
    T.Register({ModuleTypeDataOut, "TpgOutput_Data", "Data Out", "Patch", MakeModuleOf<TpgOutput_Data>});
    T.Register({ModuleTypeArrayOut, "TpgOutput_Array", "Array Out", "Patch", MakeModuleOf<TpgOutput_Array>});
    T.Register({ModuleTypeColorOut, "TpgOutput_Color", "Color Out", "Patch", MakeModuleOf<TpgOutput_Color>});
    T.Register(
        {ModuleTypeBitwiseOut, "TpgOutput_Bitwise", "Bitwise Out", "Patch", MakeModuleOf<TpgOutput_Bitwise>});
}

} // namespace tarvo
