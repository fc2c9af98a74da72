/*
 * Keeps a named array of values that modules share through a registry, its owner showing the first
 * values on single controls. An edit reaches CallBack, goes to the registry under the array's
 * lock, is mirrored between the whole-array control and the single ones, and is then queued for
 * the network. Changes made elsewhere come in through notifyChanged. Name, hash and registry index
 * are set together, and the locks are taken with these three. Presets store the array under its
 * name, and loading can fade the shown values or leave masked elements alone.
 */
#include <algorithm>
#include <cstring>

#include "controls/values/uPresetFades.h"
#include "core/base/uBasicUtils.h"
#include "core/base/uPolicies.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatchModel.h"
#include "engine/structure/uRackInOutHost.h"
#include "modules/globalarrays/pgGlobalArrayUtils.h"
#include "modules/globalarrays/pgGlobalArrays.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

// Works on the setting added last, so it must directly follow the AddLine call it belongs to; one
// line later it would hook the wrong setting.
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

// The Has... flags are read while the lines are built, so a derived module must have set them
// before this runs; a flag raised later adds no line.
void TpgGlobal_Array_Common::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "suffix", 0);
    // The position in this list is the mode SuffixNumber expects: 1 for the poly voice, 2 for the
    // rack, 3 for the patch. Reordering the entries would change the names of existing arrays.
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

// Gives 0 for an unknown mode, without a patch, or when the voice, rack or patch model can't be
// reached. The voice is read from the module's own patch, rack and patch number from the root
// patch. PatchOrder is raised by one, so order 0 gives 1, while the other two numbers are used as
// they are.
int32_t TpgGlobal_Array_Common::SuffixNumber(int32_t AMode) {
    TuModuleOwner* p = Patch();
    if (AMode <= 0 || AMode > 3 || !p) return 0;
    int32_t n = 0;
    if (AMode == 1) {
        if (auto* m = dynamic_cast<TPatchModel*>(p)) n = m->PolyOrder;
    } else if (AMode == 2) {
        TuModuleOwner* root = p->getRootPatch();
        if (TuRackStripHost* h = root ? RackHostOf(root->ParentRack()) : nullptr) n = h->RackOrder();
    } else if (auto* m = dynamic_cast<TPatchModel*>(p->getRootPatch())) {
        n = m->PatchOrder + 1;
    }
    return n;
}

// With mode 1 and a PolyOrder of 2, "LEVEL" becomes "LEVEL-2". A mode outside 1 to 3 or a missing
// patch leaves the name as it is, but a number that can't be found still adds "-0".
std::string TpgGlobal_Array_Common::ConcatNameSuffix(const std::string& name) {
    if (nameSuffix <= 0 || nameSuffix > 3 || !Patch()) return name;
    return name + "-" + std::to_string(SuffixNumber(nameSuffix));
}

void TpgGlobal_Array_Common::SetGlobalVariableName() {
    std::string s =
        UpperCaseASCII(TrimControls(globalArrayName ? globalArrayName->EVT->GetText() : std::string()));
    // The limit applies to the typed text; the suffix is added afterwards and so is not cut off,
    // which keeps voices with a long common name apart.
    if (s.size() > GlobalArrayNameMax) s.resize(GlobalArrayNameMax);
    if (s.empty()) {
        if (theInOutFader) theInOutFader->SetCaption(theInOutFader->SavedKeyName());
        // Hash 0 stands for "no name": the derived class tests it before it warns about a second
        // owner.
        FHash = 0;
        FName.clear();
    } else {
        FName = ConcatNameSuffix(s);
        if (theInOutFader) theInOutFader->SetCaption(FName);
        FHash = globalArrayHash(FName);
    }
    FHashString = std::to_string(FHash);
    // Name and decimal hash joined by "$"; the CRC messages to other computers identify the array
    // by this text.
    ShareFullName = FName + "$" + FHashString;
    FbusIndex = globalArrayFind(FName, FHash, false);
}

// Each old name gets the suffix in force now, so voice 2 looks for "OLD-2" and not for "OLD". This
// is why a change of suffix has to run this again as well as SetGlobalVariableName.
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

// The present name wins over old ones, and old ones are tried in the order they were listed. When
// none has a section the present name is returned anyway, so a caller must still test that the
// section exists.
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
        // Pass-if-changed and HTP exclude each other at the input: switching one on clears the
        // other, switching one off leaves the other alone.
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
    // These options, like the number of values, are fixed before the controls are made, because
    // the fields below are built from them or from nbValues.
    HasResetOption = CanReset = LongBoolTrue;
    HasSaveInPresetOptions = SavedInPreset = LongBoolTrue;
    HasFadePresetOptions = FadePresets = LongBoolTrue;
    HasAlternateNamesOption = true;

    CreateBasicControls();
    // The callback id leads to SetAllValues. This control's EVT is the module's own copy of the
    // whole array: saving, hashing and network sends all read it, and it may be longer than the
    // row of single values.
    theInOutFader = TArrTerm(*this, MakeField(0, "global array"), true, true)
                        .SavedAs("global array")
                        .Unbounded()
                        .TakesEmpty()
                        .Direct()
                        .Len(nbValues)
                        .Id(idGAArray);
    for (int32_t i = 0; i < nbValues; ++i) {
        TuFader* f = MakeField(1, "value " + std::to_string(i));
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        registerControlDirectCallBack(f, true, true, false);
        // Value 3 reports as idGAValue + 3, and CallBack subtracts the base to get the index back.
        // The ids up to idGAValue + nbValues - 1 are therefore taken and no other control may use
        // them.
        f->CallBackID = idGAValue + i;
        f->DontNeedSave = LongBoolTrue;
        if (i == 0) SetSeparator(f, true, "");
        valuesFader[i] = f;
    }
    CreateResetInlet();
    ResetBtn->DirectCallBackProc = {};
    SetSeparator(ResetBtn, true, "");
    // Without a callback, an edit of the reset values or the reset size changes nothing by itself;
    // both are read at a reset, and the preset code reads them too.
    resetValues = TArrTerm(*this, MakeField(2, "reset values"), true, false, false).Unbounded().NoCallBack();
    resetSize = TArrTerm(*this, IntField(*this, "reset size"), true, false, false)
                    .Range(0, GlobalArrayMaxValues)
                    .ValueDefault(float(nbValues))
                    .NoCallBack();
}

// Kind 1 is a single float, and the other kinds, 0 and 2 here, become array fields.
TuFader* TpgGlobal_Array_Data::MakeField(int32_t AKind, const std::string& ACaption) {
    if (AKind == 1) return TuFader::CreateFloatValue<TuOpFader>(this, ACaption, 0, 0, "", "%.4f");
    return ArrayField(*this, ACaption);
}

void TpgGlobal_Array_Data::CreateSettings() {
    TpgGlobal_Array_Common::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "network", 0);
    AddLineLongBool(t, &SendToSharedComputeurs, "send to shared computers");
    AddLineLongBool(t, &ReceivedFromSharedComputeurs, "received from shared computers");
    AddLineButton(t, "resend to network",
                  MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)), idGAResendToNetwork);
    SetLastSettingInOutletMode(siomIn);
    if (hasLoadAndSaveOptions) {
        AddLineCaption(t, "load & save options", 0);
        AddLineLongBool(t, &ForceResetSizeWhenLoading, "force reset size on loading");
        AddLineLongBool(t, &DontSaveDefaultValues, "don't save if equal default value");
    }
}

void TpgGlobal_Array_Data::SetGlobalVariableName() {
    TpgGlobal_Array_Common::SetGlobalVariableName();
    // Leaves the registry before the owner test; otherwise a module that keeps its name would find
    // itself and warn of a duplicate. The warning doesn't stop the registration that follows.
    globalArrayRemoveClient(this);
    if (FHash != 0 && globalArrayHasOwner(FHash))
        TraceWarning(tarvo::Translate("warning_global_array_duplicated") + ":" + FName);
    globalArrayRegister(FName, FHash, this, nbValues, typ);
    // Pushes the control's present content into the newly named array, unless the flag asks for
    // the registry's content to be left alone.
    if (!disableUpdateAllOnSetName) {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
    }
}

// Writes one shown value to the registry and to the whole-array control. The cell travels as raw
// bits, so no float conversion can alter it on the way. An index without a control or an empty
// control is ignored.
void TpgGlobal_Array_Data::SetSingleValue(int32_t indexArray) {
    if (indexArray < 0 || indexArray >= nbValues) return;
    const TEVT& v = *valuesFader[indexArray]->EVT;
    if (v.Flen <= 0) return;
    const uint32_t bits = v.RawCell(0);
    {
        // A fade step holds the fade lock; a loader holding this array's lock may be waiting for it.
        const bool fadeStep = InPresetFadeStep();
        TGlobalArrayLock l = fadeStep ? TGlobalArrayLock(FName, FHash, FbusIndex, std::try_to_lock)
                                      : TGlobalArrayLock(FName, FHash, FbusIndex);
        // A refused lock drops this step: neither registry nor array control changes and nothing
        // is sent. The fade is told through PresetFadeWriteRefused, which must happen before the
        // return.
        if (l.Refused()) {
            PresetFadeWriteRefused();
            return;
        }
        globalArraySetValue(FName, FHash, FbusIndex, indexArray, bits, false, false);
        PutElement(*theInOutFader->EVT, indexArray, bits);
        theInOutFader->NeedUpdate = LongBoolTrue;
    }
    // Queued once the lock taken above is gone; SendQueued takes the lock again when the message
    // is delivered.
    processSendToNetwork(false);
}

void TpgGlobal_Array_Data::SetAllValues() {
    {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        TEVT& e = *theInOutFader->EVT;
        globalArraySetAll(FName, FHash, FbusIndex, e, false, false, false);
        // With 16 controls and an array of 4 elements, the first four controls follow and the
        // other twelve keep what they show.
        for (int32_t i = 0; i < std::min(nbValues, e.Flen); ++i)
            PutRaw(*valuesFader[i], e.RawCell(i));
    }
    processSendToNetwork(false);
}

// Takes over a change made in the registry: index -1 means the whole array with size elements, an
// index from 0 up means one element, and anything else is ignored. It doesn't write back to the
// registry. Content that is already there returns early, without a redraw or a network send.
void TpgGlobal_Array_Data::notifyChanged(int32_t index, const void* Pdata, int32_t size,
                                         bool ASendToNetwork) {
    TEVT& e = *theInOutFader->EVT;
    if (index == -1) {
        const int32_t n = std::clamp(size, 0, GlobalArrayMaxValues);
        // Compares bits, not floats: a NaN equals itself, while 0.0 and -0.0 differ. An element
        // takes four bytes, so three elements compare 12. With n at 0 the data pointer isn't read.
        const bool same = e.Flen == n && (n == 0 || std::memcmp(e.Pvalue, Pdata, size_t(n) * 4) == 0);
        if (same) return;
        e.setLen(n);
        const auto* src = static_cast<const uint32_t*>(Pdata);
        for (int32_t i = 0; i < n; ++i)
            e.SetRawCell(i, src[i]);
        for (int32_t i = 0; i < std::min(nbValues, n); ++i)
            PutRaw(*valuesFader[i], src[i]);
        theInOutFader->NeedUpdate = LongBoolTrue;
        if (ASendToNetwork) processSendToNetwork(false);
    } else if (index >= 0 && index < GlobalArrayMaxValues) {
        uint32_t bits;
        // Copying the four bytes makes no demand on the alignment or the type of what Pdata points
        // to.
        std::memcpy(&bits, Pdata, 4);
        // The length test matters past the end: with four elements, a match reported for index 5
        // is no proof that element 5 exists, so the write must still go on.
        if (WrappedBits(&e, index) == bits && e.Flen > index) return;
        if (index < nbValues) PutRaw(*valuesFader[index], bits);
        PutElement(e, index, bits);
        theInOutFader->NeedUpdate = LongBoolTrue;
        if (ASendToNetwork) processSendToNetwork(false);
    }
}

// The module's own setting is required in any case; AForce overrides the network policy alone. The
// message carries an id and no values, so several quick edits each send the array as it stands at
// delivery. False means nothing was queued.
bool TpgGlobal_Array_Data::PostSend(intptr_t AId, bool AForce, const char* ATracePrefix) {
    if (!SendToSharedComputeurs) return false;
    if (!AForce && !NetworkPolicy.SHARESendGlobalArrayActive.IsOn()) return false;
    TuMessagesHandler* h = MessagesHandler(qtRealTime);
    if (!h) return false;
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, AId, 0, 0);
    if (NetworkPolicy.SHARETraceSendGlobalArray.IsOn())
        TraceToPanel(std::string(ATracePrefix) + GetStringToTrace(), false, tmTraceOnly);
    return true;
}

void TpgGlobal_Array_Data::processSendToNetwork(bool AForce) {
    PostSend(idGASendNet, AForce, "SEND    : ");
}

void TpgGlobal_Array_Data::processSendCRCToNetwork(bool AForce) {
    PostSend(idGASendCRC, AForce, "CHECK CRC : ");
}

void TpgGlobal_Array_Data::processSendCRCErrorToNetwork(bool AForce) {
    PostSend(idGASendCRCError, AForce, "CRC ERROR : ");
}

// On the real-time queue's thread: the array as it is now, read under its lock.
void TpgGlobal_Array_Data::SendQueued(intptr_t AId) {
    // The data is copied together with name and hash under one lock, so they belong to each other
    // even if the array is renamed next. The network hooks then run on the copies, without holding
    // up writers of the array.
    TEVT copy(nullptr, 1);
    std::string name, share;
    uint64_t hash;
    {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        theInOutFader->EVT->copyto(copy);
        name = FName;
        share = ShareFullName;
        hash = FHash;
    }
    // A hook that isn't set drops its message silently. The value message identifies the array by
    // name and hash, the two CRC messages by the shared full name, and the error message carries
    // no values.
    TGlobalArrayNetwork& net = GlobalArrayNetwork();
    if (AId == idGASendNet && net.SendBusToSharedComputers)
        net.SendBusToSharedComputers(name, hash, copy);
    else if (AId == idGASendCRC && net.SendCheckGlobalArrayCRCToSharedComputers)
        net.SendCheckGlobalArrayCRCToSharedComputers(share, copy);
    else if (AId == idGASendCRCError && net.SendGlobalArrayCRCErrorToSharedComputers)
        net.SendGlobalArrayCRCErrorToSharedComputers(share);
}

uint64_t TpgGlobal_Array_Data::GetCRCuint64() {
    const TEVT& e = *theInOutFader->EVT;
    return uint64_t(HashBuffer(e.Pvalue, std::max(e.Flen, 0) * 4));
}

std::string TpgGlobal_Array_Data::GetCRCString() {
    return std::to_string(GetCRCuint64());
}

std::string TpgGlobal_Array_Data::GetStringToTrace() {
    if (!NetworkPolicy.SHARETraceSendGlobalArray.IsOn()) return {};
    return FName + " = " + theInOutFader->EVT->ToText(128, "%g");
}

void TpgGlobal_Array_Data::TraceGlobalArrayReceive() {
    TraceToPanel("RECEIVE : " + FName + " = " + theInOutFader->EVT->ToText(128, "%g"), false, tmTraceOnly);
}

// After the base class has made the step, a message to the main queue runs SetAllValues there,
// which brings registry, single controls and network up to date.
void TpgGlobal_Array_Data::SetArrayFade(TDataArray* ATargArray, int32_t AIndex, float value) {
    TpgGlobal_Array_Common::SetArrayFade(ATargArray, AIndex, value);
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idGAArray, 0, 0);
}

std::string TpgGlobal_Array_Data::GlobalArrayOwnerDescription() const {
    return IsDestroyed() ? std::string() : GetDescription();
}

// Gives the array the reset size and the reset values, sparing the elements the mask isolates. The
// caller must hold the array's lock, as doReset and the preset loader do.
void TpgGlobal_Array_Data::fillDefaultInOutFader(const TEVT* AIsolated) {
    TEVT& e = *theInOutFader->EVT;
    const int32_t n = std::clamp(int32_t(resetSize->EVT->GetValue()), 0, GlobalArrayMaxValues);
    // An isolated index at or past this old length had no content to keep, so it is set to zero
    // instead of being left as setLen made it.
    const int32_t old = std::max(e.Flen, 0);
    e.setLen(n);
    for (int32_t i = 0; i < n; ++i)
        if (!Isolated(AIsolated, i))
            e.SetRawCell(i, WrappedBits(resetValues->EVT, i));
        else if (i >= old)
            e.SetRawCell(i, 0);
    theInOutFader->NeedUpdate = LongBoolTrue;
}

// Covers every control even when the reset size is smaller: with 16 controls and a reset size of
// 4, controls 4 to 15 show their reset value too.
void TpgGlobal_Array_Data::fillDefaultValuesFader(const TEVT* AIsolated) {
    for (int32_t i = 0; i < nbValues; ++i)
        if (!Isolated(AIsolated, i)) PutRaw(*valuesFader[i], WrappedBits(resetValues->EVT, i));
}

void TpgGlobal_Array_Data::doReset() {
    {
        // The array's lock, not the audio lock: a writer may hold the audio lock while it waits for the
        // array.
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        fillDefaultInOutFader(nullptr);
        fillDefaultValuesFader(nullptr);
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
    }
    processSendToNetwork(false);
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
    } else if (WParam == idGAResendToNetwork) {
        processSendToNetwork(false);
    } else if (WParam == idGASendNet || WParam == idGASendCRC || WParam == idGASendCRCError) {
        // Reached through the message from PostSend. It takes no edit guard, since it reads the
        // array and changes nothing in the module.
        SendQueued(WParam);
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

// The lock is held for the whole write, so the stored length "L" and the elements, keyed "0", "1"
// and so on, come from one state of the array.
void TpgGlobal_Array_Data::SavePreset(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                      int32_t /*AScope*/) {
    try {
        TGlobalArrayLock l(FName, FHash, FbusIndex);
        const TEVT& e = *theInOutFader->EVT;
        const int32_t n = std::max(e.Flen, 0);
        AIniFile.WriteInteger(FName, "L", n);
        const TEVT& r = *resetValues->EVT;
        for (int32_t i = 0; i < n; ++i) {
            // Reset values repeat when there are fewer of them than elements: with {1, 2}, element
            // 5 is compared with 5 % 2 = 1, thus with 2. Without any, the default is 0.
            const float d = r.Flen > 0 ? r.Pvalue[i % r.Flen] : 0.0f;
            // A left-out element has no key in the file; on loading it takes the reset value in
            // force then, provided this option is still on.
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

// Works in two steps: under the lock it sets the length, reads the elements and fills the
// registry; then it starts the collected fades. A file without a section for this array changes
// nothing.
void TpgGlobal_Array_Data::LoadPresetIsolated(TuMemIniFile& AIniFile, const std::string& /*context*/,
                                              float AFadeTime, int32_t /*AScope*/, int32_t AShape,
                                              const TEVT* AIsolated) {
    struct TFade {
        int32_t i;
        float from, to;
    };
    std::vector<TFade> fades;
    try {
        const std::string section = GetPresetSection(AIniFile);
        if (section.empty() || !AIniFile.SectionExists(section)) return;
        const bool fading = FadePresets && AFadeTime != 0;
        {
            TGlobalArrayLock l(FName, FHash, FbusIndex);
            TEVT& e = *theInOutFader->EVT;
            // Isolated elements keep what they held, also past the reset size.
            std::vector<uint32_t> before;
            if (AIsolated)
                for (int32_t i = 0; i < e.Flen; ++i)
                    before.push_back(e.RawCell(i));
            int64_t L;
            if (ForceResetSizeWhenLoading) {
                const int32_t rs = int32_t(resetSize->EVT->GetValue());
                // The larger length wins: reset size 8 with a stored 5 gives 8, with a stored 12
                // gives 12. Without a stored length the reset size is used.
                L = std::max<int64_t>(rs, AIniFile.ReadInteger(section, "L", rs));
                fillDefaultInOutFader(AIsolated);
            } else {
                L = AIniFile.ReadInteger(section, "L", std::max(e.Flen, 0));
            }
            // A stored length is bounded like every other.
            const int32_t n = int32_t(std::clamp<int64_t>(L, 0, GlobalArrayMaxValues));
            const int32_t old = std::max(e.Flen, 0);
            e.setLen(n);
            // Fills what lies past the old length with zeros. If the array held 10 elements and
            // the reset above cut it to 4, isolated elements 4 to 9 get their earlier bits back
            // from the copy.
            for (int32_t i = old; i < n; ++i)
                e.SetRawCell(i, size_t(i) < before.size() && Isolated(AIsolated, i) ? before[size_t(i)] : 0);
            const TEVT& r = *resetValues->EVT;
            const auto resetAt = [&](int32_t i) { return r.Flen > 0 ? r.Pvalue[i % r.Flen] : 0.0f; };
            for (int32_t i = 0; i < n; ++i) {
                if (Isolated(AIsolated, i)) continue;
                const bool shown = i < nbValues;
                // Fading needs a control to move: with 16 controls, element 20 takes its loaded
                // value at once even when a fade time is given.
                if (fading && shown) {
                    const float c = valuesFader[i]->EVT->GetValue();
                    // The value for a missing key. Without the option it is the present value, so
                    // an element absent from the file starts no fade.
                    const float d = DontSaveDefaultValues ? resetAt(i) : c;
                    const float v = float(AIniFile.ReadFloat(section, std::to_string(i), d));
                    // The fade moves "value i", whose callback writes the element step by step.
                    fades.push_back({i, c, v});
                    // The element waits at the fade's start: going from 0.2 to 0.8 the array holds
                    // 0.2 until the first step, in line with its control.
                    e.Pvalue[i] = v != c ? c : v;
                    continue;
                }
                const float d = DontSaveDefaultValues ? resetAt(i) : e.Pvalue[i];
                const float v = float(AIniFile.ReadFloat(section, std::to_string(i), d));
                e.Pvalue[i] = v;
                if (shown && !fading) PutRaw(*valuesFader[i], e.RawCell(i));
            }
            theInOutFader->NeedUpdate = LongBoolTrue;
            globalArraySetAll(FName, FHash, FbusIndex, e, !fading, false, false);
        }
        // After the array's lock: a fade step holds the fade lock while its value hooks take the array's.
        for (const TFade& f : fades) {
            // Ends an earlier fade even where no new one follows; otherwise it would go on moving
            // a value that has just been loaded.
            SetFadeInactiveForTarget(valuesFader[f.i]);
            if (f.from == f.to) continue;
            TFadeItem* it = NewFadeItem(ftSimpleFade, valuesFader[f.i], AFadeTime, AShape);
            // A fade from 0.2 to 0.8 gets a delta of 0.6. The fields are filled before
            // AddFadeItem, because the item may run from then on.
            it->InitialValue = f.from;
            it->DeltaValue = f.to - f.from;
            it->TargetValue = f.to;
            it->ArrayIndex = f.i;
            AddFadeItem(it);
        }
        processSendToNetwork(false);
    } catch (const std::exception& ex) {
        TraceExceptionObjProcIdent(this, "LoadPreset 1", FName, ex);
    }
}

std::vector<TModuleKind> GlobalArrayModuleKinds() {
    std::vector<TModuleKind> k{
        MakeKind<TpgGlobal_Array_Data>({730, "TpgGlobal_Array_Data", "GA Data", "Global Arrays"}),
        MakeKind<TpgGlobal_Array_Color>({739, "TpgGlobal_Array_Color", "GA Color", "Global Arrays"}),
        MakeKind<TpgGlobal_Array_String>({743, "TpgGlobal_Array_String", "GA String", "Global Arrays"})};
    GlobalArrayClientKinds(k);
    return k;
}

void RegisterGlobalArrayModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, GlobalArrayModuleKinds());
}

} // namespace tarvo
