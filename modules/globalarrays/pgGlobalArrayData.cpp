#include <algorithm>
#include <cstring>

#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "engine/patch/uPatchModel.h"
#include "engine/structure/uRackInOutHost.h"
#include "modules/arrays/pgArrayConventions.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"

namespace tarvo {

namespace {

// Cell i of E read with wrap-around as raw bits; 0 when E is empty.
uint32_t WrappedBits(const TEVT* E, int32_t i) {
    if (!E || E->Flen <= 0) return 0;
    return E->RawCell(i % E->Flen);
}

bool Isolated(const TEVT* AIsolated, int32_t i) {
    if (!AIsolated || AIsolated->Flen <= 0) return false;
    return !(AIsolated->Pvalue[i % AIsolated->Flen] == 0.0f);
}

void PutRaw(TuFader& F, uint32_t bits) {
    TEVT& e = *F.EVT;
    e.setLen(1);
    e.SetRawCell(0, bits);
    F.NeedUpdate = LongBoolTrue;
}

// Element i of E becomes bits; E grows (with zeros) to i + 1 when shorter.
void PutElement(TEVT& E, int32_t i, uint32_t bits) {
    if (E.Flen < i + 1) {
        const int32_t old = std::max(E.Flen, 0);
        E.setLen(i + 1);
        for (int32_t k = old; k < i; ++k)
            E.SetRawCell(k, 0);
    }
    E.SetRawCell(i, bits);
}

void SettingCallBack(TuModule& M, intptr_t Id) {
    M.LastSetting().CallbackID = Id;
    M.LastSetting().DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(&M));
}

} // namespace

// ---- TpgGlobal_Array_Common ----

void TpgGlobal_Array_Common::CreateBasicControls() {
    globalArrayName = TuFader::CreateTextField<TuOpFader>(this, "name", "", 0, 0);
    registerControlDirectCallBack(globalArrayName, true, false, false);
    globalArrayName->CallBackID = idGAName;
}

void TpgGlobal_Array_Common::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "suffix", 0);
    AddLineComboBox(t, &nameSuffix, "name suffix", "no suffix,poly voice num,rack num,patch num");
    SettingCallBack(*this, idGANameSuffix);
    if (HasAlternateNamesOption) {
        AddLineCaption(t, "backward compatibility", 0);
        AddLineString(t, &FAlternateNames, "old names");
        SettingCallBack(*this, idGAOldNames);
    }
    if (HasPassIfChangedOutputOption) {
        AddLineCaption(t, "pass if changed", 0);
        AddLineLongBool(t, &AddPassIfChangedOutput, "add pass if changed at the output");
    }
    if (HasPassIfChangedInputOption) {
        AddLineCaption(t, "pass if changed", 0);
        AddLineLongBool(t, &AddPassIfChangedInput, "add pass if changed at the input");
        SettingCallBack(*this, idGAPassIfChangedInput);
    }
    if (HasHTPInputOption) {
        AddLineCaption(t, "light HTP", 0);
        AddLineLongBool(t, &HTPInput, "is HTP input");
        SettingCallBack(*this, idGAHTPInput);
    }
}

std::string TpgGlobal_Array_Common::ConcatNameSuffix(const std::string& name) {
    TuModuleOwner* p = Patch();
    if (nameSuffix <= 0 || nameSuffix > 3 || !p) return name;
    int32_t n = 0;
    if (nameSuffix == 1) {
        if (auto* m = dynamic_cast<TPatchModel*>(p)) n = m->PolyOrder;
    } else if (nameSuffix == 2) {
        TuModuleOwner* root = p->getRootPatch();
        if (TuRackStripHost* h = root ? RackHostOf(root->ParentRack()) : nullptr) n = h->RackOrder();
    } else if (auto* m = dynamic_cast<TPatchModel*>(p->getRootPatch())) {
        n = m->PatchOrder + 1;
    }
    return name + "-" + std::to_string(n);
}

void TpgGlobal_Array_Common::SetGlobalVariableName() {
    std::string s =
        UpperCaseASCII(TrimControls(globalArrayName ? globalArrayName->EVT->GetText() : std::string()));
    if (s.size() > GlobalArrayNameMax) s.resize(GlobalArrayNameMax);
    if (s.empty()) {
        if (theInOutFader) theInOutFader->SetCaption(theInOutFader->SavedKeyName());
        FHash = 0;
        FName.clear();
    } else {
        FName = ConcatNameSuffix(s);
        if (theInOutFader) theInOutFader->SetCaption(FName);
        FHash = globalArrayHash(FName);
    }
    FHashString = std::to_string(FHash);
    ShareFullName = FName + "$" + FHashString;
    FbusIndex = globalArrayFind(FName, FHash, false);
}

void TpgGlobal_Array_Common::CreateAlternateNames() {
    if (FAlternateNames.empty()) return;
    FAlternateNames = TrimControls(FAlternateNames);
    FAlternateNamesArray.clear();
    for (const std::string& item : SplitCommaText(FAlternateNames, true)) {
        const std::string t = TrimControls(item);
        if (!t.empty()) FAlternateNamesArray.push_back(ConcatNameSuffix(t));
    }
}

void TpgGlobal_Array_Common::addToAlternateNames(const std::string& name) {
    if (name.empty()) return;
    if (!FAlternateNames.empty()) FAlternateNames += ",";
    FAlternateNames += name;
    CreateAlternateNames();
}

std::string TpgGlobal_Array_Common::GetPresetSection(TuMemIniFile& iniFile) {
    if (iniFile.SectionExists(FName)) return FName;
    for (const std::string& n : FAlternateNamesArray)
        if (iniFile.SectionExists(n)) return n;
    return FName;
}

void TpgGlobal_Array_Common::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    TModuleEditGuard g(this);
    switch (WParam) {
    case idGAName:
        SetGlobalVariableName();
        break;
    case idGANameSuffix:
        SetGlobalVariableName();
        CreateAlternateNames();
        break;
    case idGAOldNames:
        CreateAlternateNames();
        break;
    case idGAPassIfChangedInput:
        if (AddPassIfChangedInput) HTPInput = 0;
        break;
    case idGAHTPInput:
        if (HTPInput) AddPassIfChangedInput = 0;
        break;
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- TpgGlobal_Array_Data ----

TpgGlobal_Array_Data::~TpgGlobal_Array_Data() {
    // First: a notification in progress ends before the controls go.
    globalArrayRemoveClient(this);
}

void TpgGlobal_Array_Data::onQuery() {
    SetCaption("Global Array");
    QueryLabel1 = "Number of values";
    QueryDefaultValue1 = 16;
    QueryMinValue1 = 0;
    QueryMaxValue1 = GlobalArrayMaxValueInlets;
}

void TpgGlobal_Array_Data::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = LongBoolTrue;
    // A stored answer is bounded like a typed one.
    nbValues = QueryIdx1 < 0 ? 16 : std::clamp(QueryIdx1, 0, GlobalArrayMaxValueInlets);
    HasResetOption = CanReset = LongBoolTrue;
    HasSaveInPresetOptions = SavedInPreset = LongBoolTrue;
    HasFadePresetOptions = FadePresets = LongBoolTrue;
    HasAlternateNamesOption = true;

    CreateBasicControls();
    theInOutFader = TArrTerm(*this, ArrayField(*this, "global array"), true, true)
                        .SavedAs("global array")
                        .Unbounded()
                        .TakesEmpty()
                        .Direct()
                        .Len(nbValues)
                        .Id(idGAArray);
    for (int32_t i = 0; i < nbValues; ++i) {
        TuFader* f =
            TuFader::CreateFloatValue<TuOpFader>(this, "value " + std::to_string(i), 0, 0, "", "%.4f");
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControlDirectCallBack(f, true, true, false);
        f->CallBackID = idGAValue + i;
        f->DontNeedSave = LongBoolTrue;
        if (i == 0) SetSeparator(f, true, "");
        valuesFader[i] = f;
    }
    CreateResetInlet();
    ResetBtn->DirectCallBackProc = {};
    SetSeparator(ResetBtn, true, "");
    resetValues =
        TArrTerm(*this, ArrayField(*this, "reset values"), true, false, false).Unbounded().NoCallBack();
    resetSize = TArrTerm(*this, IntField(*this, "reset size"), true, false, false)
                    .Range(0, GlobalArrayMaxValues)
                    .ValueDefault(float(nbValues))
                    .NoCallBack();
    Num = 730;
    SetCaption("GA Data");
}

void TpgGlobal_Array_Data::CreateSettings() {
    TpgGlobal_Array_Common::CreateSettings();
    if (hasLoadAndSaveOptions) {
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "load & save options", 0);
        AddLineLongBool(t, &ForceResetSizeWhenLoading, "force reset size on loading");
        AddLineLongBool(t, &DontSaveDefaultValues, "don't save if equal default value");
    }
}

void TpgGlobal_Array_Data::SetGlobalVariableName() {
    TpgGlobal_Array_Common::SetGlobalVariableName();
    globalArrayRemoveClient(this);
    if (FHash != 0 && globalArrayHasOwner(FHash))
        TraceWarning(tarvo::Translate("warning_global_array_duplicated") + ":" + FName);
    globalArrayRegister(FName, FHash, this, nbValues, typ);
    if (!disableUpdateAllOnSetName) {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
    }
}

void TpgGlobal_Array_Data::SetSingleValue(int32_t indexArray) {
    if (indexArray < 0 || indexArray >= nbValues) return;
    const TEVT& v = *valuesFader[indexArray]->EVT;
    if (v.Flen <= 0) return;
    const uint32_t bits = v.RawCell(0);
    TGlobalArrayLock l(FName, FHash, FbusIndex);
    globalArraySetValue(FName, FHash, FbusIndex, indexArray, bits, false, false);
    PutElement(*theInOutFader->EVT, indexArray, bits);
    theInOutFader->NeedUpdate = LongBoolTrue;
}

void TpgGlobal_Array_Data::SetAllValues() {
    TGlobalArrayLock l(FName, FHash, FbusIndex);
    TEVT& e = *theInOutFader->EVT;
    globalArraySetAll(FName, FHash, FbusIndex, e, false, false, false);
    for (int32_t i = 0; i < std::min(nbValues, e.Flen); ++i)
        PutRaw(*valuesFader[i], e.RawCell(i));
}

void TpgGlobal_Array_Data::notifyChanged(int32_t index, const void* Pdata, int32_t size,
                                         bool /*ASendToNetwork*/) {
    TEVT& e = *theInOutFader->EVT;
    if (index == -1) {
        const int32_t n = std::clamp(size, 0, GlobalArrayMaxValues);
        const bool same = e.Flen == n && (n == 0 || std::memcmp(e.Pvalue, Pdata, size_t(n) * 4) == 0);
        if (same) return;
        e.setLen(n);
        const auto* src = static_cast<const uint32_t*>(Pdata);
        for (int32_t i = 0; i < n; ++i)
            e.SetRawCell(i, src[i]);
        for (int32_t i = 0; i < std::min(nbValues, n); ++i)
            PutRaw(*valuesFader[i], src[i]);
        theInOutFader->NeedUpdate = LongBoolTrue;
    } else if (index >= 0 && index < GlobalArrayMaxValues) {
        uint32_t bits;
        std::memcpy(&bits, Pdata, 4);
        if (WrappedBits(&e, index) == bits && e.Flen > index) return;
        if (index < nbValues) PutRaw(*valuesFader[index], bits);
        PutElement(e, index, bits);
        theInOutFader->NeedUpdate = LongBoolTrue;
    }
}

std::string TpgGlobal_Array_Data::GlobalArrayOwnerDescription() const {
    return IsDestroyed() ? std::string() : GetDescription();
}

void TpgGlobal_Array_Data::fillDefaultInOutFader(const TEVT* AIsolated) {
    TEVT& e = *theInOutFader->EVT;
    const int32_t n = std::clamp(int32_t(resetSize->EVT->GetValue()), 0, GlobalArrayMaxValues);
    const int32_t old = std::max(e.Flen, 0);
    e.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        if (!Isolated(AIsolated, i))
            e.SetRawCell(i, WrappedBits(resetValues->EVT, i));
        else if (i >= old)
            e.SetRawCell(i, 0);
    theInOutFader->NeedUpdate = LongBoolTrue;
}

void TpgGlobal_Array_Data::fillDefaultValuesFader(const TEVT* AIsolated) {
    for (int32_t i = 0; i < nbValues; ++i)
        if (!Isolated(AIsolated, i)) PutRaw(*valuesFader[i], WrappedBits(resetValues->EVT, i));
}

void TpgGlobal_Array_Data::doReset() {
    // The array's lock, not the audio lock: a writer may hold the audio lock while it waits for the array.
    TGlobalArrayLock l(FName, FHash, FbusIndex);
    fillDefaultInOutFader(nullptr);
    fillDefaultValuesFader(nullptr);
    globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
}

void TpgGlobal_Array_Data::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    if (WParam >= idGAValue && WParam < idGAValue + nbValues) {
        TModuleEditGuard g(this);
        SetSingleValue(int32_t(WParam - idGAValue));
    } else if (WParam == idGAArray) {
        TModuleEditGuard g(this);
        SetAllValues();
    } else if (WParam == idResetButton) {
        TModuleEditGuard g(this);
        doReset();
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgGlobal_Array_Data::SavePreset(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                      int32_t /*AScope*/) {
    try {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        const TEVT& e = *theInOutFader->EVT;
        const int32_t n = std::max(e.Flen, 0);
        AIniFile.WriteInteger(FName, "L", n);
        const TEVT& r = *resetValues->EVT;
        for (int32_t i = 0; i < n; ++i) {
            const float d = r.Flen > 0 ? r.Pvalue[i % r.Flen] : 0.0f;
            if (DontSaveDefaultValues && e.Pvalue[i] == d) continue;
            AIniFile.WriteFloat(FName, std::to_string(i), e.Pvalue[i]);
        }
    } catch (const std::exception& ex) {
        TraceExceptionObjProc(this, "SavePreset", ex);
    }
}

void TpgGlobal_Array_Data::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime,
                                      int32_t AScope, int32_t AShape) {
    LoadPresetIsolated(AIniFile, context, AFadeTime, AScope, AShape, nullptr);
}

void TpgGlobal_Array_Data::LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                              float /*AFadeTime*/, int32_t /*AScope*/, int32_t /*AShape*/,
                                              const TEVT* AIsolated) {
    try {
        const std::string section = GetPresetSection(AIniFile);
        if (section.empty() || !AIniFile.SectionExists(section)) return;
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        TEVT& e = *theInOutFader->EVT;
        int64_t L;
        if (ForceResetSizeWhenLoading) {
            const int32_t rs = int32_t(resetSize->EVT->GetValue());
            L = std::max<int64_t>(rs, AIniFile.ReadInteger(section, "L", rs));
            fillDefaultInOutFader(AIsolated);
        } else {
            L = AIniFile.ReadInteger(section, "L", std::max(e.Flen, 0));
        }
        // A stored length is bounded like every other.
        const int32_t n = int32_t(std::clamp<int64_t>(L, 0, GlobalArrayMaxValues));
        const int32_t old = std::max(e.Flen, 0);
        e.setLen(n);
        for (int32_t i = old; i < n; ++i)
            e.SetRawCell(i, 0);
        const TEVT& r = *resetValues->EVT;
        for (int32_t i = 0; i < n; ++i) {
            if (Isolated(AIsolated, i)) continue;
            const float d = DontSaveDefaultValues ? (r.Flen > 0 ? r.Pvalue[i % r.Flen] : 0.0f) : e.Pvalue[i];
            const float v = float(AIniFile.ReadFloat(section, std::to_string(i), d));
            e.Pvalue[i] = v;
            if (i < nbValues) PutRaw(*valuesFader[i], e.RawCell(i));
        }
        theInOutFader->NeedUpdate = LongBoolTrue;
        globalArraySetAll(FName, FHash, FbusIndex, e, true, false, false);
    } catch (const std::exception& ex) {
        TraceExceptionObjProcIdent(this, "LoadPreset 1", FName, ex);
    }
}

std::vector<TModuleKind> GlobalArrayModuleKinds() {
    return {MakeKind<TpgGlobal_Array_Data>(730, "TpgGlobal_Array_Data")};
}

void RegisterGlobalArrayModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, GlobalArrayModuleKinds());
}

} // namespace tarvo
