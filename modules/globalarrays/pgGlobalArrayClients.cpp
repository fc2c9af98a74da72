// The modules that read and write a global array by name without owning it:
// get and set of values and whole arrays (data, colour, string), and reset.
//
// Threads: Process runs on the patch thread; the main inlets' callbacks are
// direct and only raise needSend, the write happens in the next Process.
// Indexes arriving by wire outside 0..16383 read 0 and write nothing (the
// registry's bounds).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uMainThread.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "modules/globalarrays/pgGlobalArrayClients.h"
#include "modules/globalarrays/pgGlobalArrayOSC.h"
#include "modules/globalarrays/uGlobalArrayLists.h"
#include "modules/globalarrays/uGlobalArrayRegistry.h"
#include "modules/operators/pgTerminalBuilder.h"

namespace tarvo {

namespace {

// Compares raw cells, not floats: the same NaN pattern counts as equal, and colours can be
// compared too. Null (length -1) and empty (length 0) count as different.
bool SameBits(const TEVT& a, const TEVT& b) {
    if (a.Flen != b.Flen) return false;
    return a.Flen <= 0 || std::memcmp(a.Pvalue, b.Pvalue, size_t(a.Flen) * 4) == 0;
}

// The length is set first so that Pvalue has room for the copy; lengths 0 and -1 carry over as
// well.
void CopyEvt(const TEVT& from, TEVT& to) {
    to.setLen(from.Flen);
    if (from.Flen > 0) std::memcpy(to.Pvalue, from.Pvalue, size_t(from.Flen) * 4);
}

void SetNull(TEVT& e) {
    e.setLen(-1);
}

// A missing cell gives index 0. NaN fails both comparisons; it and floats beyond int32 give -1,
// which is outside the array, as converting them would be undefined. In the default rounding mode
// halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4.
int32_t IndexAt(const TEVT& e, int32_t j) {
    const float v = e.Flen > j ? e.Pvalue[j] : 0.0f;
    if (!(v >= -2147483648.0f && v < 2147483648.0f)) return -1;
    return int32_t(std::nearbyint(v));
}

void AsColor(TuFader* f) {
    f->EVT->FlowType = COLOR;
    f->ColorDialogEnabled = LongBoolTrue;
}

} // namespace

// ---- value pair ----

void TpgGlobal_Array_Data_Get_Value::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    HasPassIfChangedOutputOption = true;
    AddPassIfChangedOutput = LongBoolTrue;
    CreateBasicControls();
    arrayIndex = TArrTerm(*this, FloatField(*this, "index", "%.0f"), true, false)
                     .Range(0, 16383)
                     .Unbounded()
                     .NoCallBack();
    theInOutFader = TArrTerm(*this, FloatField(*this, "value", "%.4f"), false, true).Unbounded().NoCallBack();
    // OldValue starts as a single zero, so with pass-if-changed on, a first read of 0 at one index
    // counts as unchanged and sends nothing.
    vtemp.create(this, 1);
    OldValue.create(this, 1);
    SetZeros(vtemp, 1);
    SetZeros(OldValue, 1);
}

void TpgGlobal_Array_Data_Get_Value::CreateSettings() {
    TpgGlobal_Array_Common::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "automatic index", 0);
    AddLineComboBox(t, &autoIndexMode, "auto index",
                    "no auto index,poly voice num - 1,rack num - 1,patch num - 1");
    LastSetting().CallbackID = idGAAutoIndex;
    LastSetting().DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
}

// Modes 1 to 3 set the index to the number SuffixNumber finds for that mode, less one: a suffix of
// 3 means element 2. Other modes make the field editable again with the last index still in it.
void TpgGlobal_Array_Data_Get_Value::autoIndexModeChanged() {
    if (!arrayIndex) return;
    if (autoIndexMode <= 0 || autoIndexMode > 3) {
        arrayIndex->SetEditEnabled(true);
        return;
    }
    arrayIndex->SetEditEnabled(false);
    arrayIndex->EVT->setLen(1);
    arrayIndex->EVT->Pvalue[0] = float(SuffixNumber(autoIndexMode) - 1);
    arrayIndex->NeedUpdate = LongBoolTrue;
}

void TpgGlobal_Array_Data_Get_Value::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (LParam == 0 && WParam == idGAAutoIndex) {
        TModuleEditGuard g(this);
        autoIndexModeChanged();
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

// The automatic index comes last so that it overrides an index that was loaded; the name is
// rebuilt once the loaded settings are in place.
void TpgGlobal_Array_Data_Get_Value::LoadData(TuMemIniFile& AIniFile, const std::string& ASection) {
    TpgGlobal_Array_Common::LoadData(AIniFile, ASection);
    SetGlobalVariableName();
    autoIndexModeChanged();
}

// Reads one value per index: indexes {2, 5, -1} give elements 2 and 5 and then 0. A null index
// list counts as empty through the max.
void TpgGlobal_Array_Data_Get_Value::Process() {
    const TEVT& idx = *arrayIndex->EVT;
    TEVT& out = *theInOutFader->EVT;
    const int32_t k = std::max(idx.Flen, 0);
    vtemp.setLen(k);
    for (int32_t j = 0; j < k; ++j)
        vtemp.SetRawCell(j, globalArrayGetValue(FName, FHash, FbusIndex, IndexAt(idx, j)));
    if (AddPassIfChangedOutput) {
        if (SameBits(vtemp, OldValue) ||
            (k == 1 && OldValue.Flen >= 1 && vtemp.RawCell(0) == OldValue.RawCell(0))) {
            SetNull(out);
            return;
        }
        CopyEvt(vtemp, OldValue);
    }
    CopyEvt(vtemp, out);
}

// Builds its own controls instead of extending the inherited ones, because here the value field is
// an input. AllowsHTP is virtual, so the colour and text members switch that option off from here.
void TpgGlobal_Array_Data_Set_Value::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    HasPassIfChangedInputOption = true;
    AddPassIfChangedInput = LongBoolTrue;
    HasHTPInputOption = AllowsHTP();
    CreateBasicControls();
    arrayIndex = TArrTerm(*this, FloatField(*this, "index", "%.0f"), true, false)
                     .Range(0, 16383)
                     .Unbounded()
                     .NoCallBack();
    theInOutFader = TArrTerm(*this, FloatField(*this, "value", "%.4f"), true, false)
                        .Unbounded()
                        .Direct()
                        .NoSave()
                        .Id(idGAInput);
    vtemp.create(this, 1);
    OldValue.create(this, 1);
}

void TpgGlobal_Array_Data_Set_Value::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (LParam == 0 && WParam == idGAInput)
        needSend = true;
    else
        TpgGlobal_Array_Data_Get_Value::CallBack(Sender, Msg, WParam, LParam);
}

// With pass-if-changed on, a block writes only after the value field raised needSend. The index
// field has no callback, so a moved index alone writes nothing. With the option off, every block
// writes.
void TpgGlobal_Array_Data_Set_Value::Process() {
    if (AddPassIfChangedInput && !needSend) return;
    // Lowered before the values are read, so that a value arriving during the loop raises it again
    // and is written in the next block.
    needSend = false;
    const TEVT& idx = *arrayIndex->EVT;
    const TEVT& val = *theInOutFader->EVT;
    const int32_t k = std::max(idx.Flen, 0);
    // An empty value would make the modulo below divide by zero.
    if (val.Flen <= 0) return;
    for (int32_t j = 0; j < k; ++j) {
        const int32_t i = IndexAt(idx, j);
        // Values wrap round when there are fewer of them than indexes: indexes {0, 1, 2} with
        // values {10, 20} write 10, 20 and 10. Surplus values are ignored.
        const int32_t w = j % val.Flen;
        if (HTPInput)
            globalArrayAddHTPValue(FName, FHash, FbusIndex, i, val.Pvalue[w]);
        else
            globalArraySetValue(FName, FHash, FbusIndex, i, val.RawCell(w), true, true);
    }
}

// Dropping the request keeps the load itself from causing a write to the array while
// pass-if-changed is on.
void TpgGlobal_Array_Data_Set_Value::LoadData(TuMemIniFile& AIniFile, const std::string& ASection) {
    TpgGlobal_Array_Data_Get_Value::LoadData(AIniFile, ASection);
    needSend = false;
}

// ---- array pair ----

void TpgGlobal_Array_Data_Get_Array::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    HasPassIfChangedOutputOption = true;
    AddPassIfChangedOutput = LongBoolTrue;
    CreateBasicControls();
    theInOutFader = TArrTerm(*this, ArrayField(*this, "array", "%.4f"), false, true)
                        .Unbounded()
                        .TakesEmpty()
                        .NoCallBack();
    newEvt.create(this, GlobalArrayMaxValues);
    oldEvt.create(this, GlobalArrayMaxValues);
    SetZeros(newEvt, GlobalArrayMaxValues);
    SetZeros(oldEvt, GlobalArrayMaxValues);
}

// With the option on, the array is read into newEvt first, so that it can be compared before the
// outlet is filled. With it off, the outlet is filled directly in each block.
void TpgGlobal_Array_Data_Get_Array::Process() {
    TEVT& out = *theInOutFader->EVT;
    if (!AddPassIfChangedOutput) {
        globalArrayGetAll(FName, FHash, FbusIndex, out);
        return;
    }
    globalArrayGetAll(FName, FHash, FbusIndex, newEvt);
    if (SameBits(newEvt, oldEvt)) {
        SetNull(out);
        return;
    }
    CopyEvt(newEvt, oldEvt);
    CopyEvt(newEvt, out);
}

void TpgGlobal_Array_Data_Set_Array::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    HasPassIfChangedInputOption = true;
    AddPassIfChangedInput = LongBoolTrue;
    HasHTPInputOption = AllowsHTP();
    CreateBasicControls();
    theInOutFader = TArrTerm(*this, ArrayField(*this, "array", "%.4f"), true, false)
                        .Unbounded()
                        .TakesEmpty()
                        .Direct()
                        .NoSave()
                        .Id(idGAInput);
    // LoadData writes this field to the array unless it is null, so a module that has received
    // nothing leaves the array as it is.
    SetNull(*theInOutFader->EVT);
    newEvt.create(this, 1);
    oldEvt.create(this, 1);
}

void TpgGlobal_Array_Data_Set_Array::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam,
                                              intptr_t LParam) {
    if (LParam == 0 && WParam == idGAInput)
        needSend = true;
    else
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
}

void TpgGlobal_Array_Data_Set_Array::Process() {
    if (AddPassIfChangedInput && !needSend) return;
    const TEVT& e = *theInOutFader->EVT;
    if (HTPInput) {
        // Adds element by element: {0.2, 0.9} adds at elements 0 and 1 and leaves the rest alone.
        // A null input, of length -1, gives no pass, and the cap keeps the index inside the array.
        for (int32_t j = 0; j < std::min(e.Flen, GlobalArrayMaxValues); ++j)
            globalArrayAddHTPValue(FName, FHash, FbusIndex, j, e.Pvalue[j]);
    } else {
        globalArraySetAll(FName, FHash, FbusIndex, e, true, true, false);
    }
    needSend = false;
}

void TpgGlobal_Array_Data_Set_Array::LoadData(TuMemIniFile& AIniFile, const std::string& ASection) {
    TpgGlobal_Array_Common::LoadData(AIniFile, ASection);
    SetGlobalVariableName();
    // Length 0 passes this test, so an empty array is written as well; just null is skipped. The
    // request is dropped afterwards because the content has been written here.
    if (theInOutFader->EVT->Flen >= 0)
        globalArraySetAll(FName, FHash, FbusIndex, *theInOutFader->EVT, false, false, false);
    needSend = false;
}

// ---- colour and string members ----

namespace {

// Turns a data module into its colour version. Base::CreateControls must run first, as it creates
// theInOutFader. The override of AllowsHTP has to compile for each Base, which is why the Get
// classes declare it too.
template <class Base> class TColorMember : public Base {
  public:
    using Base::Base;
    void CreateControls() override {
        Base::CreateControls();
        this->SetBackColor(Palette(clColorModuleColor));
        AsColor(this->theInOutFader);
    }
    bool AllowsHTP() const override { return false; }
};

// Turns a data module into its text version, with AMain as caption of the main field. Only the
// pointer is kept, so the text must outlive the module. It must not be null, because its first
// character is read; an empty string leaves the caption alone.
template <class Base> class TTextMember : public Base {
  public:
    TTextMember(TuComponent* AOwner, float L, float T, int32_t Q1, int32_t Q2, bool AAbstract, const char* AMain)
        : Base(AOwner, L, T, Q1, Q2, AAbstract), FMain(AMain) {}
    void CreateControls() override {
        Base::CreateControls();
        this->SetBackColor(Palette(clTextModuleColor));
        this->theInOutFader->EVT->FlowType = TEXT;
        this->theInOutFader->AllowZeroLenAsInput = LongBoolTrue;
        if (*FMain) this->theInOutFader->SetCaption(FMain);
    }
    bool AllowsHTP() const override { return false; }

  protected:
    const char* FMain;
};

class TpgGlobal_Array_String_Get_Value : public TTextMember<TpgGlobal_Array_Data_Get_Value> {
  public:
    using TTextMember::TTextMember;
    // Reads just the first index, so {3, 8} gives string 3. OldValueStr starts empty, so with
    // pass-if-changed on, a first empty string is not sent. A failed read gives null instead of
    // letting the exception out.
    void Process() override {
        TEVT& out = *theInOutFader->EVT;
        try {
            const std::string s = globalArrayGetString(FName, FHash, FbusIndex, IndexAt(*arrayIndex->EVT, 0));
            if (AddPassIfChangedOutput) {
                if (s == OldValueStr) {
                    SetNull(out);
                    return;
                }
                OldValueStr = s;
            }
            out.SetText(s);
        } catch (const std::exception&) {
            SetNull(out);
        }
    }
    std::string OldValueStr;
};

class TpgGlobal_Array_String_Set_Value : public TTextMember<TpgGlobal_Array_Data_Set_Value> {
  public:
    using TTextMember::TTextMember;
    // Shares needSend and its callback with the data module. Unlike there, an empty text is
    // written too, and just the first index counts.
    void Process() override {
        if (AddPassIfChangedInput && !needSend) return;
        globalArraySetString(FName, FHash, FbusIndex, IndexAt(*arrayIndex->EVT, 0),
                             theInOutFader->EVT->GetText(), true, true);
        needSend = false;
    }
};

} // namespace

// ---- reset ----

void TpgGlobal_Array_Reset::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    DontNeedProcess = LongBoolTrue;
    HasResetOption = CanReset = LongBoolTrue;
    CreateBasicControls();
    CreateResetInlet();
    ResetBtn->DirectCallBackProc = {};
    processing = TriggerLed(*this, "processing");
    registerControlNoCallBack(processing, false, true, true);
    processing->DontNeedSave = LongBoolTrue;
}

void TpgGlobal_Array_Reset::CreateSettings() {
    TpgGlobal_Array_Common::CreateSettings();
    const int32_t t = AddSettingsTab("tab_properties");
    AddLineCaption(t, "list to reset", 0);
    AddLineCommaText(t, &ListToReset, "listtoreset", 120, true);
}

// A press runs in three messages: light the led and post the deferred reset; reset and post the
// switch-off; darken the led. Posting instead of calling lets the led be drawn before ResetList,
// which can sleep, holds up the thread.
void TpgGlobal_Array_Reset::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam != 0) {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    const TCallBackProc self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    TuMessagesHandler* h = MessagesHandler(qtMain);
    if (WParam == idResetButton) {
        processing->SetValueNoCallBack(1);
        if (h) h->uPostMessage(this, this, self, MsgControl, idGADeferredReset, 0, 0);
    } else if (WParam == idGADeferredReset) {
        ResetList();
        if (h) h->uPostMessage(this, this, self, MsgControl, idGAProcessingOff, 0, 200);
    } else if (WParam == idGAProcessingOff) {
        processing->SetValueNoCallBack(0);
    } else {
        TpgGlobal_Array_Common::CallBack(Sender, Msg, WParam, LParam);
    }
}

// The module's own array comes first, then the list in its order. An exception ends the run: it is
// traced, and the names after it are not reset.
void TpgGlobal_Array_Reset::ResetList() {
    try {
        if (!FName.empty()) globalArrayReset(FName, FHash, FbusIndex);
        if (ListToReset.empty()) return;
        std::vector<std::string> names;
        // The expanded names are a local copy, so a list edited while ProcessMessages runs below
        // does not disturb the loop.
        globalArrayExpandList(this, SplitCommaText(ListToReset, true), names);
        for (const std::string& line : names) {
            // WAIT is a reserved word in upper or lower case: "a,wait,b" resets A, pauses, then
            // resets B.
            const std::string n = UpperCaseASCII(TrimControls(line));
            if (n == "WAIT") {
                std::this_thread::sleep_for(std::chrono::milliseconds(GlobalArrayListWaitMs));
            } else if (!n.empty()) {
                // FbusIndex belongs to FName, so each listed name starts with an empty cache of
                // its own.
                int32_t cache = -1;
                globalArrayReset(n, globalArrayHash(n), cache);
                // A long list keeps the window alive.
                if (IsMainThread()) ProcessMessages();
            }
        }
    } catch (const std::exception& e) {
        TraceExceptionProc("TpgGlobal_Array_Reset.ResetList", e);
    }
}

// The colour and comma text kinds are template instances registered under class names of their
// own. Captions are not unique: 733 and 766 are both "GA Get Array". For text kinds the last
// argument becomes AMain, where "" keeps the field's caption.
void GlobalArrayClientKinds(std::vector<TModuleKind>& Out) {
    AddKind<TpgGlobal_Array_Data_Get_Value>(Out, {731, "TpgGlobal_Array_Data_Get_Value", "GA Get Value", "Global Arrays"});
    AddKind<TpgGlobal_Array_Data_Set_Value>(Out, {732, "TpgGlobal_Array_Data_Set_Value", "GA Set Value", "Global Arrays"});
    AddKind<TpgGlobal_Array_Data_Get_Array>(Out, {733, "TpgGlobal_Array_Data_Get_Array", "GA Get Array", "Global Arrays"});
    AddKind<TpgGlobal_Array_Data_Set_Array>(Out, {734, "TpgGlobal_Array_Data_Set_Array", "GA Set Array", "Global Arrays"});
    AddKind<TColorMember<TpgGlobal_Array_Data_Get_Value>>(Out, {740, "TpgGlobal_Array_Color_Get_Value", "GA Get Value Color", "Global Arrays"});
    AddKind<TColorMember<TpgGlobal_Array_Data_Set_Value>>(Out, {741, "TpgGlobal_Array_Color_Set_Value", "GA Set Value Color", "Global Arrays"});
    AddKind<TColorMember<TpgGlobal_Array_Data_Get_Array>>(Out, {766, "TpgGlobal_Array_Color_Get_Array", "GA Get Array", "Global Arrays"});
    AddKind<TColorMember<TpgGlobal_Array_Data_Set_Array>>(Out, {767, "TpgGlobal_Array_Color_Set_Array", "GA Set Array", "Global Arrays"});
    AddKind<TpgGlobal_Array_String_Get_Value>(Out, {744, "TpgGlobal_Array_String_Get_Value", "GA Get Value String", "Global Arrays"}, "");
    AddKind<TpgGlobal_Array_String_Set_Value>(Out, {745, "TpgGlobal_Array_String_Set_Value", "GA Set Value String", "Global Arrays"}, "");
    AddKind<TTextMember<TpgGlobal_Array_Data_Get_Array>>(Out, {764, "TpgGlobal_Array_String_Get_Comma_Text", "GA Get CommaText", "Global Arrays"}, "comma text");
    AddKind<TTextMember<TpgGlobal_Array_Data_Set_Array>>(Out, {765, "TpgGlobal_Array_String_Set_Comma_Text", "GA Set CommaText", "Global Arrays"}, "comma text");
    AddKind<TpgGlobal_Array_Reset>(Out, {806, "TpgGlobal_Array_Reset", "GA Reset", "Global Arrays"});
    GlobalArrayWatchKinds(Out);
    GlobalArrayFileKinds(Out);
    GlobalArrayOSCKinds(Out);
}

} // namespace tarvo
