// Watch, refresh and trigger global arrays.
#include <algorithm>
#include <bit>

#include "controls/standard/uButton.h"
#include "controls/standard/uSwitch.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "modules/globalarrays/pgGlobalArrayClients.h"
#include "modules/globalarrays/uGlobalArrayLists.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

// Watches, refreshes and fires global arrays through small modules that work in two ways. Those
// that set DontNeedProcess act from their callbacks, such as the refresh buttons and the trigger
// setter, while the watcher and the trigger getter ask the registry on each Process run whether
// their arrays were modified. The setter and the getter meet only through the array: one flips
// element 0, the other turns the reported change into a pulse. The getter builds on the setter's
// naming code, and its search item has to be renewed whenever the name changes.
TuButton* AddPushButton(TuModule& M, const char* ACaption, intptr_t AId) {
    TuButton* b = Button(M, ACaption);
    b->SetFlowType(TRIGGER);
    M.registerControl(b, true, false, true);
    b->CallBackID = AId;
    return b;
}

} // namespace

// ---- watch ----

void TpgGlobal_Array_Watch_Modified::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    modified = TriggerLed(*this, "modified");
    registerControlNoCallBack(modified, false, true, true);
    modified->DontNeedSave = LongBoolTrue;
    modifiedArray = TriggerLed(*this, "modified array");
    registerControlNoCallBack(modifiedArray, false, true, true);
    modifiedArray->DontNeedSave = LongBoolTrue;
}

void TpgGlobal_Array_Watch_Modified::CreateSettings() {
    TuModule::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "list to watch", 0);
    AddLineCommaText(t, &FilterListToWatch, "filter list", 120, true);
    // Ties an edit of the list to the idGAWatchList branch of CallBack.
    LastSetting().CallbackID = idGAWatchList;
    LastSetting().CallbackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
}

void TpgGlobal_Array_Watch_Modified::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (WParam == idGAWatchList)
        NeedParseFilterListToWatch = true;
    else
        TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Turns the filter text into name, index and hash entries. The old list goes first, so if an
// exception cuts the work short, the entries found until then remain in use.
void TpgGlobal_Array_Watch_Modified::ParseFilterListToWatch() {
    ListToWatch.clear();
    try {
        for (const std::string& raw : globalArrayExpandListText(this, FilterListToWatch)) {
            const std::string e = TrimControls(raw);
            if (e.empty()) continue;
            const uint64_t h = globalArrayHash(e);
            const int32_t i = globalArrayFind(e, h, true);
            // Names without an index are left out, which moves later ones up: if "b" of "a,b,c" is
            // not found, cell 1 of "modified array" stands for "c".
            if (i >= 0) ListToWatch.push_back({e, i, h});
        }
    } catch (const std::exception& ex) {
        TraceExceptionProc("TpgGlobal_Array_Watch_Modified.ParseFilterListToWatch", ex);
    }
}

void TpgGlobal_Array_Watch_Modified::Process() {
    // Back to 0 at the start of each run, so the output is 1 only in runs that find a change.
    modified->EVT->setLen(1);
    modified->EVT->Pvalue[0] = 0;
    TEVT& arr = *modifiedArray->EVT;
    // The flag is cleared before the parse, so an edit that arrives during it raises the flag
    // again and the next run parses once more.
    if (NeedParseFilterListToWatch.exchange(false)) {
        ParseFilterListToWatch();
        // One cell per watched array; an empty list gives an output of length 0.
        arr.setLen(int32_t(ListToWatch.size()));
    }
    bool any = false;
    for (size_t i = 0; i < ListToWatch.size(); ++i) {
        // Asked for each entry even after a change was found, since each has its own cell to fill.
        const bool m = globalArrayIsModified(ListToWatch[i]);
        if (int32_t(i) < arr.Flen) arr.Pvalue[i] = m ? 1.0f : 0.0f;
        any = any || m;
    }
    if (any) {
        modified->EVT->Pvalue[0] = 1;
        modified->Flash();
        modifiedArray->Flash();
    }
}

// ---- refresh ----

void TpgGlobal_Array_Refresh_Remote::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    // The three buttons do their work in CallBack, so there is nothing to do per run.
    DontNeedProcess = LongBoolTrue;
    SendAllToRemote = AddPushButton(*this, "send all", idGASendAll);
    SetSeparator(SendAllToRemote, true, "");
    RequestAllFromRemote = AddPushButton(*this, "request all", idGARequestAll);
    CheckAll = AddPushButton(*this, "check all", idGACheckAll);
}

void TpgGlobal_Array_Refresh_Remote::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (LParam == 0 && WParam == idGASendAll) {
        globalArraySendAllToNetwork();
    } else if (LParam == 0 && WParam == idGARequestAll) {
        // The command may be unset; the button then does nothing.
        if (const auto& f = GlobalArrayNetwork().SendAllGlobalArrayCommand) f();
    } else if (LParam == 0 && WParam == idGACheckAll) {
        globalArraySendAllCRCToNetwork();
    } else {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// ---- trigger array ----

void TpgGlobal_Array_Trigger::onQuery() {
    QueryLabel1.clear();
    QueryDefaultValue1 = QueryMinValue1 = QueryMaxValue1 = 0;
}

// Does not call the CreateControls of TpgGlobal_Array_Data, so the options and controls this
// module relies on are set here one by one.
void TpgGlobal_Array_Trigger::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = LongBoolTrue;
    nbValues = 0;
    hasLoadAndSaveOptions = 0;
    HasAlternateNamesOption = true;
    disableUpdateAllOnSetName = true;
    ReceivedFromSharedComputeurs = LongBoolTrue;
    ForceResetSizeWhenLoading = LongBoolTrue;
    CreateBasicControls();
    theInOutFader =
        TArrTerm(*this, ArrayField(*this, "trigger"), false, true).Unbounded().NoSave().NoCallBack();
    theInOutFader->EVT->FlowType = SWITCH;
    // One cell holding 0, so the trigger has a defined value before anything is written to it.
    theInOutFader->EVT->setLen(1);
    theInOutFader->EVT->Pvalue[0] = 0;
    // Hidden stand-ins: the data module's reset inlets, never shown nor saved.
    resetValues = ArrayField(*this, "reset values");
    resetSize = IntField(*this, "reset size");
}

void TpgGlobal_Array_Trigger::CreateSettings() {
    TpgGlobal_Array_Data::CreateSettings();
}

// ---- trigger set and get ----

void TpgGlobal_Array_Trigger_Set::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    // A press is handled wholly in CallBack, which is why the button is registered with a direct
    // callback.
    DontNeedProcess = LongBoolTrue;
    CreateBasicControls();
    btnTrigger = TriggerLed(*this, "trigger");
    registerControlDirectCallBack(btnTrigger, true, false, true);
    btnTrigger->CallBackID = idGATrigger;
}

// Unlike the setter, this module keeps its Process run, because it has to poll for changes. The
// same button serves as an output here and is registered without a callback: the setter's CallBack
// would flip the array.
void TpgGlobal_Array_Trigger_Get::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateBasicControls();
    btnTrigger = TriggerLed(*this, "trigger");
    registerControlNoCallBack(btnTrigger, false, true, true);
    btnTrigger->CallBackID = idGATrigger;
}

void TpgGlobal_Array_Trigger_Set::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                           intptr_t LParam) {
    if (LParam == 0 && WParam == idGATrigger) {
        // Only the value 1 acts, so the return of the button to 0 does not flip the array a second
        // time.
        if (btnTrigger->EVT->GetValue() != 1) return;
        const float v = std::bit_cast<float>(globalArrayGetValue(FName, FHash, FbusIndex, 0));
        // Flips element 0 instead of writing a fixed 1, so each press changes the stored value: 0
        // becomes 1, and 1 or any other nonzero value becomes 0. The cell is raw bits, hence the
        // casts both ways.
        globalArraySetValue(FName, FHash, FbusIndex, 0, std::bit_cast<uint32_t>(v == 0 ? 1.0f : 0.0f), true,
                            true);
        btnTrigger->Flash();
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

void TpgGlobal_Array_Trigger_Set::SetGlobalVariableName() {
    TpgGlobal_Array_Common::SetGlobalVariableName();
    // The name field and the button are tested because either may not exist yet when the name is
    // set.
    const std::string typed = globalArrayName ? globalArrayName->EVT->GetText() : std::string();
    if (btnTrigger) btnTrigger->SetCaption(typed.empty() ? "trigger" : ConcatNameSuffix(typed));
}

void TpgGlobal_Array_Trigger_Get::SetGlobalVariableName() {
    TpgGlobal_Array_Trigger_Set::SetGlobalVariableName();
    // Must follow the call above, which settles the name, index and hash copied here. Without
    // this, Process would go on watching the former array.
    SearchModifiedItem = {FName, FbusIndex, FHash};
}

void TpgGlobal_Array_Trigger_Get::Process() {
    TEVT& e = *btnTrigger->EVT;
    e.setLen(1);
    // The modified test stands first, so it is made on every run. A run that finds the output at 1
    // puts it back to 0 even if there is a new change: changes in three runs in a row give 1, 0,
    // 1, so each pulse has its own rising edge.
    if (globalArrayIsModified(SearchModifiedItem) && e.Pvalue[0] == 0) {
        e.Pvalue[0] = 1;
        btnTrigger->Flash();
    } else {
        e.Pvalue[0] = 0;
    }
}

void GlobalArrayWatchKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgGlobal_Array_Watch_Modified>(Out, {854, "TpgGlobal_Array_Watch_Modified", "GA Watch Modified", "Global Arrays"});
    AddKind<TpgGlobal_Array_Refresh_Remote>(Out, {751, "TpgGlobal_Array_Refresh_Remote", "GA Refresh", "Global Arrays"});
    AddKind<TpgGlobal_Array_Trigger>(Out, {909, "TpgGlobal_Array_Trigger", "GA Trigger", "Global Arrays"});
    AddKind<TpgGlobal_Array_Trigger_Set>(Out, {910, "TpgGlobal_Array_Trigger_Set", "GA Trigger Set", "Global Arrays"});
    AddKind<TpgGlobal_Array_Trigger_Get>(Out, {911, "TpgGlobal_Array_Trigger_Get", "GA Trigger Get", "Global Arrays"});
}

} // namespace tarvo
