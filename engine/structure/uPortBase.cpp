/*
 * Builds the value ports of a patch around a single control, inOutFader, which holds both the
 * port's value and its name. CreateControls of a derived port runs the base version first, then
 * creates and registers its own controls. Callbacks travel the other way: a port handles the ids
 * it knows and hands the rest to its base class. The pointers to controls are cleared through the
 * ForgetControl chain, so the code tests them before use.
 */
#include "engine/structure/uPortBase.h"

#include "controls/standard/uListbox.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleIds.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/patch/uPatchModel.h"

namespace tarvo {

namespace {

// The "precision" choices of the data input port and the display format of each.
constexpr const char* PrecisionItems = "integer,x.x,x.xx,x.xxx,x.xxxx,x.xxxxx,optimal";
// Entries stand in the order of PrecisionItems, because the list index selects the format
// directly. Index 2, "x.xx", gives "%.2f", which shows 3.14159 as 3.14.
constexpr const char* PrecisionFormats[] = {"%.0f", "%.1f", "%.2f", "%.3f", "%.4f", "%.5f", "%g"};
constexpr int32_t PrecisionOptimal = 6;

} // namespace

int32_t PortVoice(const TuModule& M) {
    auto* p = dynamic_cast<TPatchModel*>(M.Patch());
    // The cast gives null both for a module without a patch and for a patch of another class, so
    // either case ends as 0.
    return p ? p->PolyOrder : 0;
}

// ---- TpgInOut_Module ----

void TpgInOut_Module::CreateControls() {
    InOutLetVisible = LongBoolTrue;
}

void TpgInOut_Module::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && WParam == idCaptionInletChanged) {
        // The control is renamed before the holder is told, so PortRenamed can already read the
        // new name through PortName. Unchanged text repaints the port but sends the holder
        // nothing.
        if (ApplyPortCaption())
            if (auto* holder = dynamic_cast<TPortHolder*>(Patch())) holder->PortRenamed(this);
        uFullPaint();
        return;
    }
    if (LParam == 0 && WParam == idParentProcedureChanged) {
        ParentProcedureChanged();
        uFullPaint();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

bool TpgInOut_Module::ApplyPortCaption() {
    if (!inOutFader || !PanCtrlCaption) return false;
    const std::string name = PanCtrlCaption->EVT->GetText();
    // An empty caption keeps the previous name, so clearing the inlet never leaves the port
    // nameless. Equal text counts as no change, which spares the holder a needless rename.
    if (name.empty() || name == inOutFader->GetCaption()) return false;
    inOutFader->SetCaption(name);
    return true;
}

void TpgInOut_Module::CreateBasicModuleSettings() {
    TuModule::CreateBasicModuleSettings();
    TuModuleOwner* p = Patch();
    if (!HasRepeatForEachOption || !p || p->PatchType() != ptProcedure) return;
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "execution loop", 0);
    AddLineLongBool(t, &RepeatForEach, "loop on each element");
}

void TpgInOut_Module::LoadDataAtTheEnd() {
    // The holder builds its terminals from the loaded names; no report needed.
    ApplyPortCaption();
}

void TpgInOut_Module::SetNullFlow() {
    if (inOutFader) inOutFader->EVT->SetNULL();
}

std::string TpgInOut_Module::PortName() const {
    return inOutFader ? inOutFader->GetCaption() : std::string();
}

void TpgInOut_Module::ForgetControl(const TuFader* AControl) {
    // Only addresses are compared, and the call then goes on to the base class so that each level
    // can drop its own pointers.
    if (inOutFader == AControl) inOutFader = nullptr;
    TuModule::ForgetControl(AControl);
}

// ---- TpgInput_Data ----

void TpgInput_Data::CreateControls() {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clDataModuleColor));
    HasOnceInPolyOption = true;
    inOutFader = TuFader::CreateFloatValue(this, "in", 0, 0, "", "%g");
    inOutFader->SavedName = "in"; // renaming the port keeps its saved value
    inOutFader->EVT->MinMaxNoLimit = LongBoolTrue;
    registerControlNoCallBack(inOutFader, false, true, true);
    Symbol = TuFader::CreateTextField(this, "symbol", "", 0, 0);
    registerControl(Symbol, true, false, false);
    // The index of the control registered last. It has to be read before another control is
    // registered, since CallBack recognises the symbol inlet by this number.
    FSymbolId = LengthTabFaders - 1;
    Precision = TuListBox::CreateComboBox(this, "precision", 0, 0, PrecisionItems);
    registerControl(Precision, true, false, false);
    FPrecisionId = LengthTabFaders - 1;
    // The port control was created with "%g", the format of this entry, so list and display agree
    // without a callback.
    Precision->ForceItemIndexNoCallBack(PrecisionOptimal);
    CreatePanCtrlCaption("in");
    DontNeedProcess = true;
}

void TpgInput_Data::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && inOutFader && WParam == FSymbolId && Symbol) {
        inOutFader->SetSymbol(Symbol->EVT->GetText());
        inOutFader->uFullPaint();
        return;
    }
    if (LParam == 0 && inOutFader && WParam == FPrecisionId && Precision) {
        const int32_t i = Precision->getItemIndex();
        // An index outside 0 to 6, such as -1, falls back to entry 6, "%g", and never reads past
        // the table.
        inOutFader->FormatString = PrecisionFormats[i >= 0 && i <= PrecisionOptimal ? i : PrecisionOptimal];
        inOutFader->uFullPaint();
        return;
    }
    TpgInOut_Module::CallBack(Sender, Msg, WParam, LParam);
}

void TpgInput_Data::ForgetControl(const TuFader* AControl) {
    if (Symbol == AControl) Symbol = nullptr;
    // The list box is converted to its TuFader base so that both sides of the comparison have the
    // same pointer type.
    if (static_cast<const TuFader*>(Precision) == AControl) Precision = nullptr;
    TpgInOut_Module::ForgetControl(AControl);
}

// ---- TpgInput_Color ----

void TpgInput_Color::CreateControls() {
    TpgInOut_Module::CreateControls();
    SetBackColor(Palette(clColorModuleColor));
    HasOnceInPolyOption = true;
    HasRepeatForEachOption = true;
    inOutFader = TuFader::CreateColorFader(this, "in", 0, 0);
    inOutFader->SavedName = "in";
    TuModuleOwner* p = Patch();
    const bool sub = p && p->PatchType() == ptSubpatch;
    // In a sub-patch the holder writes the port's value and the voice's colour follows at once.
    if (sub)
        registerControlDirectCallBack(inOutFader, false, true, true);
    else
        registerControlNoCallBack(inOutFader, false, true, true);
    // Other patch types leave PolyValue null, and UpdatePolyValue then returns at once. The value
    // is not saved because it is recomputed from the port's own value.
    if (sub) {
        PolyValue = TuFader::CreateColorFader(this, "poly value", 0, 0);
        PolyValue->DontNeedSave = LongBoolTrue;
        registerControlNoCallBack(PolyValue, false, true, true);
    }
    CreatePanCtrlCaption("in");
    DontNeedProcess = true;
}

void TpgInput_Color::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // WParam 0 is terminal 0, the port's own value, so a change there refreshes the voice's
    // colour.
    if (WParam == 0 && LParam == 0) {
        UpdatePolyValue();
        return;
    }
    TpgInOut_Module::CallBack(Sender, Msg, WParam, LParam);
}

void TpgInput_Color::UpdatePolyValue() {
    if (!PolyValue || !inOutFader) return;
    const TEVT& v = *inOutFader->EVT;
    // An empty port value empties the voice's colour too. Returning here also keeps the modulo
    // below from dividing by zero.
    if (v.Flen <= 0) {
        PolyValue->EVT->SetNULL();
        return;
    }
    const int32_t voice = PortVoice(*this);
    // Voices count from 1 and wrap around the colours: with 3 colours, voice 5 takes element (5 -
    // 1) % 3 = 1, the second one. Voice 0, outside polyphony, takes element 0.
    const int32_t k = voice > 0 ? (voice - 1) % v.Flen : 0;
    PolyValue->SetColorValue(v.GetCardinalArrayValue(k), -1);
}

void TpgInput_Color::ForgetControl(const TuFader* AControl) {
    if (PolyValue == AControl) PolyValue = nullptr;
    TpgInOut_Module::ForgetControl(AControl);
}

// ---- Registration ----

void RegisterPortBaseModules(TModuleTypeTable& Table) {
    // No port is created here; the lambda builds one from its arguments each time it is called.
    Table.Register({ModuleTypeDataInPort, "TpgInput_Data", "Data In", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgInput_Data>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                    }});
    Table.Register({ModuleTypeColorInPort, "TpgInput_Color", "Color In", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgInput_Color>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                    }});
}

} // namespace tarvo
