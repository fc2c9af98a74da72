// The parameters of a script module: creation, attributes and values, as the
// script's host routines reach them.
#include "modules/script/pgScriptParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "controls/standard/uVuMeter.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uTranslate.h"
#include "core/log/uMainThread.h"
#include "core/model/uFlowTypes.h"
#include "core/services/uMessages.h"
#include "engine/patch/uPatch.h"
#include "modules/script/pgScript.h"

namespace tarvo {

using R = TScriptHostRoutine;

// Gives the script direct access to the parameter's cells. The control pointer is loaded once and
// tested, because ScriptParamHandleClear may empty it from another thread. Pvalue is read after
// Own, so a pointer change made by that call is taken into account.
float* TScriptParamHandle::HostData() {
    TuFader* c = Ctrl.load(std::memory_order_acquire);
    if (!c) return nullptr;
    c->EVT->Own();
    return c->EVT->Pvalue;
}

int32_t TScriptParamHandle::HostLength() {
    TuFader* c = Ctrl.load(std::memory_order_acquire);
    // An event's length may be negative, which is reported as 0, so a script loop over the
    // elements simply does not run.
    return c ? std::max(0, c->EVT->Flen) : 0;
}

// After this a handle still held by the script gives null data and length 0 rather than reaching a
// control that is gone. The release store pairs with the acquire loads above.
void ScriptParamHandleClear(TScriptParamHandle& H) {
    H.Ctrl.store(nullptr, std::memory_order_release);
}

// Maps a script parameter type to the control that shows it. A type without a case of its own
// becomes a gain slider, so the result is a control even for a number the script made up.
TuFader* MakeScriptParamControl(TuComponent* O, const std::string& C, int32_t ATyp) {
    using namespace sp;
    switch (ATyp) {
    case ptTextField:
        return TuFader::CreateTextField(O, C, "", 0, 0);
    case ptColor:
        return TuFader::CreateColorFader(O, C, 0, 0);
    case ptMIDI:
        return TuFader::CreateMIDIFader(O, C, 0, 0);
    case ptAudio:
        return TuVuMeter::CreateHorPCM(O, C, 0, 0);
    case ptDataField: {
        TuFader* f = TuFader::CreateFloatValue(O, C, 0, 0, "", "%g");
        // A data field takes a number of any size; without this flag the control's minimum and
        // maximum would apply.
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    }
    case ptDataFader:
        return TuFader::CreateFloatSlider(O, C, 0, 0, "", "%g");
    case ptButton:
        return TuButton::CreateButton(O, C, 0, 0, false);
    case ptListBox: {
        TuListBox* l = TuListBox::CreateComboBox(O, C, 0, 0, "");
        // A starting size for a list that has no entries yet. SetListBoxString later fits it to
        // the number of entries, up to 10.
        l->nbItemsDisplayCombo = 4;
        return l;
    }
    case ptSwitch:
        return TuSwitch::CreateSwitch(O, C, 0, 0, 0, nullptr);
    case ptArray: {
        TuFader* f = TuFader::CreateArrayValue(O, C, 0, 0, "", "%g");
        // Lets an array of length 0 arrive at the input, so that a script can be told that an
        // array is empty.
        f->AllowZeroLenAsInput = LongBoolTrue;
        f->EVT->MinMaxNoLimit = LongBoolTrue;
        return f;
    }
    case ptIpAddress:
        return TuFader::CreateIpAddress(O, C, "127.0.0.1", 0, 0);
    case ptTimecode:
        return TuFader::CreateTimecode(O, C, 0, 0);
    case ptMIDINoteFader:
        return TuFader::CreateMIDINoteSlider(O, C, 0, 0);
    case ptPointerBitMap:
        return TuFader::CreateBitMapFader(O, C, 0, 0);
    case ptPointer:
        return TuFader::CreatePointerValue(O, C, 0, 0);
    case ptLed:
        return TuSwitch::CreateRightLed(O, C, 0, 0);
    case ptChooseFolder:
        return TuFader::CreateDir(O, C, "", 0, 0, "");
    case ptRightLed:
        return TuSwitch::CreateLeftLed(O, C, 0, 0);
    case ptTriggerLed:
        return TuSwitch::CreateTriggerLed(O, C, 0, 0);
    case ptFileName:
        return TuFader::CreateFileName(O, C, "", "", 0, 0, "");
    case ptBitwise:
        return TuFader::CreateBitwiseValue(O, C, 0, 0, "");
    default:
        return TuFader::CreateGainSlider(O, C, 0, 0); // ptGainFader and any unknown type
    }
}

// ---- The module's parameters ------------------------------------------------------------------

TuFader* TpgScript::Param(int32_t I) const {
    // An index outside the parameters gives null, which callers treat as "do nothing", so a script
    // can use a wrong parameter number without harm.
    return I >= 0 && I < TabScriptParamsLength ? TabScriptParams[size_t(I)] : nullptr;
}

TScriptHostArray* TpgScript::ParamArray(int32_t AParam) {
    // Handles are stored under the same index as the parameters. The raw pointer stays owned by
    // FHandles; code that needs to keep it longer has to copy the shared pointer, as
    // GetdataPointer does.
    return AParam >= 0 && AParam < int32_t(FHandles.size()) ? FHandles[size_t(AParam)].get() : nullptr;
}

int32_t TpgScript::CreateParam(const std::string& ACaption, int32_t ATyp, int32_t AIO) {
    // The new parameter's index. The control table, its length and the handle table grow together
    // here, so that one index fits all of them.
    const int32_t n = TabScriptParamsLength;
    TuFader* c = MakeScriptParamControl(this, ACaption, ATyp);
    TabScriptParams.push_back(c);
    TabScriptParamsLength = n + 1;
    FHandles.push_back(std::make_shared<TScriptParamHandle>(c));
    // Parameter n is terminal n: the settings-line terminals that follow the
    // parameters after a compilation go, and come back after the new one.
    const bool hadEnd = LengthTabFaders > n;
    // Parameters have to fill the terminals from 0 without a gap. With 3 parameters and 2 settings
    // lines the length goes from 5 back to 3, the new control registers as terminal 3, and the
    // settings lines are then made again from 4 on.
    if (hadEnd) LengthTabFaders = n;
    registerControl(c, true, true, true);
    c->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    // The callback ID is the parameter's index, which ties a callback from this control to its
    // parameter.
    c->CallBackID = n;
    // Only the first parameter carries the separator with the translated heading for the whole
    // group.
    if (n == 0) SetSeparator(c, true, tarvo::Translate("caption_parameters"));
    // Only the direction that is not wanted is switched off. pioBoth has no branch, so both
    // terminals stay as registration left them.
    if (AIO == sp::pioInput)
        TabFaders[size_t(n)].TerminalOut = false;
    else if (AIO == sp::pioOutput)
        TabFaders[size_t(n)].TerminalIn = false;
    else if (AIO == sp::pioNone)
        TabFaders[size_t(n)].TerminalIn = TabFaders[size_t(n)].TerminalOut = false;
    if (hadEnd) CreateModuleEndList();
    if (TuModuleOwner* p = Patch()) {
        // The new terminals change what can be connected, so the patch is marked for recompilation
        // and repainted. A module outside a patch skips this.
        p->SetNeedRecompile(true);
        p->PatchControl()->uFullPaint();
    }
    NeedFullRepaint = LongBoolTrue;
    return n;
}

void TpgScript::PostStructural(std::function<void()> AWork) {
    {
        // The lock covers just the append and is released before the message is posted, so the
        // main thread can take the work at once.
        std::lock_guard<std::mutex> g(FPostedLock);
        // The work is tagged with the present generation, so RunPostedParamWork can tell work
        // queued under an earlier one and drop it.
        FPosted.emplace_back(FPostGeneration, std::move(AWork));
    }
    // The message carries no data and only wakes the main thread; the work itself waits in
    // FPosted. Without a handler it stays there until a later message arrives.
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idRunPosted, 0, 0);
}

void TpgScript::RunPostedParamWork() {
    // As a procedure would: the script lock, then the patch lock.
    LockScript();
    if (!TakePatchLock(true)) return;
    std::vector<std::pair<uint32_t, std::function<void()>>> work;
    uint32_t gen;
    {
        std::lock_guard<std::mutex> g(FPostedLock);
        // Swapped out so that the work runs without FPostedLock. A queued CreateParam takes that
        // mutex itself, and as it is not recursive, holding it here would block the thread for
        // good.
        work.swap(FPosted);
        gen = FPostGeneration;
    }
    for (auto& w : work)
        if (w.first == gen) w.second();
    // The patch is unlocked only if this run is marked as holding it. The locks are released in
    // the reverse of the order in which they were taken.
    if (FRunHoldsPatch)
        if (TuModuleOwner* p = Patch()) p->unLockPatch();
    FRunHoldsPatch = false;
    UnLock(LockScriptRTVar);
}

// Attributes that change a control's look or terminals: on the main thread.
void TpgScript::ApplyStructural(TScriptHostRoutine ARoutine, int32_t AParam, int64_t AInt, double AFloat,
                                const std::string& AText) {
    if (ARoutine == R::SetModuleColor) {
        // The top byte is forced to 255, so the module background is opaque even when a script
        // gives only red, green and blue: 0x102030 becomes 0xFF102030.
        SetBackColor(uint32_t(AInt) | 0xFF000000u);
        NeedFullRepaint = LongBoolTrue;
        return;
    }
    // The parameter is looked up by number again and not captured as a pointer, because queued
    // work can run after the control has gone.
    TuFader* c = Param(AParam);
    if (!c || c->IsDestroyed()) return;
    // The terminal entry can be missing while the control exists, so the cases that change
    // terminals or visibility test it first.
    TTabFaderElmt* e = AParam < LengthTabFaders ? &TabFaders[size_t(AParam)] : nullptr;
    switch (ARoutine) {
    case R::SetIsInput:
        if (!e) return;
        e->TerminalIn = AInt != 0;
        if (!AInt) c->CallBackID = -1;
        NeedFullRepaint = LongBoolTrue;
        break;
    case R::SetIsOutput:
        if (!e) return;
        e->TerminalOut = AInt != 0;
        NeedFullRepaint = LongBoolTrue;
        break;
    case R::SetVisible:
        if (!e) return;
        // Hiding changes where the terminal is placed; the parameter, its index and its value
        // stay.
        e->Location = AInt ? InModulePanel : IsInvisible;
        break;
    case R::SetIsSeparator:
        SetSeparator(c, AInt != 0, "");
        break;
    case R::SetCaption:
        c->SetCaption(AText);
        break;
    case R::SetListBoxString:
        if (auto* l = dynamic_cast<TuListBox*>(c)) {
            l->SetCommaText(AText);
            // The drop-down shows as many rows as there are entries, at most 10: "a,b,c" gives 3
            // and a list of 25 gives 10.
            l->nbItemsDisplayCombo = std::min<int32_t>(10, int32_t(SplitCommaText(AText, false).size()));
        }
        break;
    case R::SetColor:
        // On a switch the colour is that of the "on" state; other controls take it as their fader
        // colour.
        if (auto* s = dynamic_cast<TuSwitch*>(c))
            s->FOnColor = uint32_t(AInt);
        else
            c->FaderColor = uint32_t(AInt);
        c->uFullPaint();
        break;
    case R::SetOffColor:
        // Only a switch has an off colour, so the call does nothing to the value or look of
        // another control.
        if (auto* s = dynamic_cast<TuSwitch*>(c)) s->SetBackColor(uint32_t(AInt));
        break;
    case R::SetSymbol:
        c->SetSymbol(AText);
        break;
    case R::SetFormat:
        c->FormatString = AText;
        break;
    case R::SetSavedName:
        c->SavedName = AText;
        break;
    case R::SetReadOnly:
        // The script's flag is "read only" and the control's is "enabled", hence the reversed
        // test.
        c->SetEnabled(AInt == 0);
        break;
    case R::SetFastCallBack:
        // With the flag on, the direct callback is the control's ordinary one; with it off, it is
        // emptied.
        c->DirectCallBackProc = AInt ? c->CallBackProc : TCallBackProc{};
        break;
    case R::SetStringValue:
        c->ValueText = AText;
        break;
    case R::SetMin:
        c->SetMinValue(float(AFloat));
        break;
    case R::SetMax:
        c->SetMaxValue(float(AFloat));
        break;
    case R::SetMinMaxNoLimit:
        c->EVT->MinMaxNoLimit = AInt ? LongBoolTrue : 0;
        break;
    case R::SetScale:
        // Limits the script's number to 0 to 2 before the cast, so 7 becomes 2 and -1 becomes 0.
        c->LogScale = TLogScale(std::clamp<int64_t>(AInt, 0, 2));
        break;
    case R::SetDefaultValue:
        c->DefaultValue = float(AFloat);
        break;
    case R::SetDontSave:
        c->DontNeedSave = AInt ? LongBoolTrue : 0;
        break;
    default:
        break;
    }
    if (TuModuleOwner* p = Patch()) p->PatchControl()->uFullPaint();
}

void TpgScript::ParamAttributeRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    if (ARoutine == R::CreateParam) {
        const std::string caption = C.Str(0);
        const int32_t typ = C.Int(1);
        // The direction is an optional third argument; a script that leaves it out gets a
        // parameter with both terminals.
        const int32_t io = C.Count() > 2 ? C.Int(2) : sp::pioBoth;
        if (IsMainThread()) {
            C.ResultInt(CreateParam(caption, typ, io));
            return;
        }
        // Made on the main thread; the index it will have, ignored until then.
        int32_t future;
        {
            std::lock_guard<std::mutex> g(FPostedLock);
            // Parameters still in the queue are counted in. With 3 existing and 1 queued, the
            // script gets 4 and the counter goes to 2. The script can use this number at once, as
            // its later attribute calls are queued behind the creation.
            future = TabScriptParamsLength + FFutureParams++;
        }
        // Everything is captured by value, because the call object C belongs to the running
        // routine and may not be there when the main thread gets to this work.
        PostStructural([this, caption, typ, io] {
            {
                std::lock_guard<std::mutex> g(FPostedLock);
                // The parameter moves from "queued" to "existing": the counter goes down here and
                // the length goes up in CreateParam. The lock is released before CreateParam runs.
                if (FFutureParams > 0) --FFutureParams;
            }
            CreateParam(caption, typ, io);
        });
        C.ResultInt(future);
        return;
    }
    if (ARoutine == R::SetModuleColor) {
        const int64_t v = C.UInt(0);
        if (IsMainThread())
            ApplyStructural(ARoutine, 0, v, 0, "");
        else
            PostStructural([this, v] { ApplyStructural(R::SetModuleColor, 0, v, 0, ""); });
        return;
    }
    const int32_t n = C.Int(0);
    TuFader* c = Param(n);
    bool queued = false;
    if (!c) {
        // A parameter still queued for the main thread takes its attributes in order.
        std::lock_guard<std::mutex> g(FPostedLock);
        // With 3 parameters and 2 queued, the numbers 3 and 4 are accepted and 5 is ignored. On
        // the main thread creation is immediate, so an unknown number there is simply wrong and is
        // dropped.
        queued = !IsMainThread() && n >= TabScriptParamsLength && n < TabScriptParamsLength + FFutureParams;
        if (!queued) return;
    }
    int64_t v = 0;
    double f = 0;
    std::string text;
    bool plain = false; // a number of the value: set at once on any thread
    switch (ARoutine) {
    case R::SetMin:
    case R::SetMax:
    case R::SetDefaultValue:
        f = C.Float(1);
        plain = true;
        break;
    case R::SetScale:
        v = C.Int(1);
        plain = true;
        break;
    case R::SetMinMaxNoLimit:
        // Called with just the parameter number, the routine switches the limits off.
        v = C.Count() < 2 || C.Bool(1);
        plain = true;
        break;
    case R::SetDontSave:
        v = C.Bool(1);
        plain = true;
        break;
    case R::SetColor:
    case R::SetOffColor:
        v = C.UInt(1);
        break;
    case R::SetSymbol:
    case R::SetFormat:
    case R::SetSavedName:
    case R::SetCaption:
    case R::SetListBoxString:
        text = C.Str(1);
        break;
    // The remaining attributes are flags. Since v is an integer, the script's Boolean arrives in
    // ApplyStructural as 0 or 1.
    default:
        v = C.Bool(1);
        break;
    }
    // A plain number is applied directly even off the main thread, but only to a parameter that
    // exists. For a queued one it has to wait in the same queue, or it would find no control and
    // be lost.
    if (IsMainThread() || (plain && !queued))
        ApplyStructural(ARoutine, n, v, f, text);
    else
        PostStructural([this, ARoutine, n, v, f, text] { ApplyStructural(ARoutine, n, v, f, text); });
}

// ---- Values --------------------------------------------------------------------------------

namespace {

// Copies the bit pattern and does not convert the number: 1.0f gives 0x3F800000, not 1. This is
// how colours and MIDI cells pass through float storage unchanged.
uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Room for element I (the length unchanged); false past the quota.
bool Reserve(TEVT& E, int32_t I) {
    if (I >= MaxScriptParamElements) return false;
    E.Own();
    if (E.Fmaxlen < I + 1) {
        // Room only: readers stop at the length, which stays.
        const int32_t len = E.Flen;
        E.setMaxLen(I + 1);
        // Put back because growing the room may change the length, and a write by index is not
        // meant to make the array longer.
        E.Flen = len;
    }
    return true;
}

// Limits a MIDI data byte to 0 to 127, so that 130 becomes 127 and does not spill into the status
// bit.
uint8_t Clamp7(int32_t v) {
    return uint8_t(std::clamp(v, 0, 127));
}

} // namespace

void TpgScript::ParamValueRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    TuFader* c = Param(C.Int(0));
    if (!c) {
        // An unknown parameter reads as 0 here. The other routines leave without touching their
        // result or their arguments.
        if (ARoutine == R::GetDataArrayValue) C.ResultBits32(0);
        return;
    }
    TEVT& e = *c->EVT;
    switch (ARoutine) {
    case R::SetValue:
        // Sets the value without the control's callback, so a script that writes its own parameter
        // does not trigger itself.
        c->SetValueNoCallBack(float(C.Float(1)));
        break;
    case R::SetStringValue: {
        const std::string s = C.Str(1);
        // The event gets the text at once, so a GetStringValue that follows sees it. The control's
        // ValueText is a string used by the main thread and is therefore changed only there,
        // directly or through the queue.
        e.Own();
        e.SetText(s);
        if (IsMainThread())
            c->ValueText = s;
        else
            PostStructural([this, n = C.Int(0), s] { ApplyStructural(R::SetStringValue, n, 0, 0, s); });
        break;
    }
    case R::GetdataPointer:
        // The script gets the shared handle and not a raw address. The handle stays valid as an
        // object after the parameter has gone and then reports no data.
        if (e.Flen > 0) C.ResultPointer(FHandles[size_t(C.Int(0))]);
        break;
    case R::GetValue:
        // An empty event leaves the result unset rather than reading a cell that is not there.
        if (e.Flen > 0) C.ResultSingle(e.Pvalue[0]);
        break;
    case R::GetStringValue:
        // Guards against reading the cells of a numeric or MIDI parameter as text.
        if (TFlowType(c->GetFlowType()).isType(ALL_TEXT)) C.ResultStr(e.GetText());
        break;
    case R::SetLength: {
        const int32_t n = C.Int(1);
        // A negative length is ignored without a trace, one above the limit with a warning;
        // exactly MaxScriptParamElements is allowed.
        if (n < 0) break;
        if (n > MaxScriptParamElements) {
            ScriptWarning("",
                          "SetLength: " + std::to_string(n) + " elements are more than a parameter may hold");
            break;
        }
        e.Own();
        e.setLen(n);
        break;
    }
    case R::GetLength:
        C.ResultInt(e.Flen);
        break;
    case R::SetDataArrayValue: {
        const int32_t i = C.Int(1);
        // Writing past the length makes room but does not lengthen the array. With a length of 3,
        // a value written to element 5 is stored, yet GetDataArrayValue(5) still returns 0,
        // because it stops at the length.
        if (i < 0 || !Reserve(e, i)) break;
        // The raw 32 bits are stored without conversion, so the same routine serves floats,
        // integers and colours.
        const uint32_t b = C.Bits32(2);
        std::memcpy(&e.Pvalue[i], &b, 4);
        break;
    }
    case R::GetDataArrayValue: {
        const int32_t i = C.Int(1);
        C.ResultBits32(i >= 0 && i < e.Flen ? Bits(e.Pvalue[i]) : 0);
        break;
    }
    case R::SetMIDIArrayValue: {
        const int32_t i = C.Int(1);
        if (i < 0 || !Reserve(e, i)) break;
        const TScriptMidi m = C.Midi(2);
        // Same byte order as the object routines use: channel, message, data 1, data 2, with only
        // the data bytes clamped.
        const uint8_t b[4] = {uint8_t(m.Channel), uint8_t(m.Msg), Clamp7(m.Data1), Clamp7(m.Data2)};
        std::memcpy(&e.Pvalue[i], b, 4);
        break;
    }
    case R::GetMIDIArrayValue: {
        const int32_t i = C.Int(1);
        // An index outside the array leaves the script's MIDI variable as it was.
        if (i < 0 || i >= e.Flen) break;
        uint8_t b[4];
        std::memcpy(b, &e.Pvalue[i], 4);
        // The message is returned through the script's own argument 2 and not as a function
        // result.
        C.SetMidi(2, {b[0], b[1], b[2], b[3]});
        break;
    }
    default:
        break;
    }
}

// The single entry point from the script machine: it sorts a host routine into its group and hands
// over the call unchanged. A new routine has to be listed here as well as in its group's own
// switch; one that is not listed does nothing and reports nothing.
void TpgScript::HostRoutine(TScriptHostRoutine ARoutine, TScriptHostCall& C) {
    switch (ARoutine) {
    case R::SetModuleColor:
    case R::CreateParam:
    case R::SetIsInput:
    case R::SetIsOutput:
    case R::SetMin:
    case R::SetMax:
    case R::SetMinMaxNoLimit:
    case R::SetScale:
    case R::SetColor:
    case R::SetOffColor:
    case R::SetSymbol:
    case R::SetFormat:
    case R::SetDefaultValue:
    case R::SetSavedName:
    case R::SetCaption:
    case R::SetVisible:
    case R::SetReadOnly:
    case R::SetFastCallBack:
    case R::SetDontSave:
    case R::SetIsSeparator:
    case R::SetListBoxString:
        ParamAttributeRoutine(ARoutine, C);
        return;
    case R::SetValue:
    case R::SetStringValue:
    case R::GetdataPointer:
    case R::GetValue:
    case R::GetStringValue:
    case R::SetLength:
    case R::GetLength:
    case R::SetDataArrayValue:
    case R::GetDataArrayValue:
    case R::SetMIDIArrayValue:
    case R::GetMIDIArrayValue:
        ParamValueRoutine(ARoutine, C);
        return;
    case R::SetObject:
    case R::SetObjectFloat:
    case R::SetObjectInteger:
    case R::SetObjectArray:
    case R::SetObjectMIDI:
    case R::SetObjectColor:
    case R::SetObjectArrayColor:
    case R::SetObjectTrigger:
    case R::SetObjectString:
    case R::GetObject:
    case R::GetObjectFloat:
    case R::GetObjectInteger:
    case R::GetObjectArray:
    case R::GetObjectMIDI:
    case R::GetObjectColor:
    case R::GetObjectArrayColor:
    case R::GetObjectString:
    case R::GetObjectLength:
    case R::SetObjectLength:
    case R::FindObject:
    case R::ObjectExists:
    case R::GetObjectsListHash:
        ObjectRoutine(ARoutine, C);
        return;
    case R::GetBusFloat:
    case R::GetBusArray:
    case R::SetBusFloat:
    case R::SetBusArray:
        BusRoutine(ARoutine, C);
        return;
    case R::SLCreate:
    case R::SLFree:
    case R::SLSort:
    case R::SLSortDesc:
    case R::SLClear:
    case R::SLAdd:
    case R::SLDelete:
    case R::SLSetCommaText:
    case R::SLSaveToFile:
    case R::SLAppendToFile:
    case R::SLLoadFromFile:
    case R::SLSetStrings:
    case R::SLGetStrings:
    case R::SLGetCommaText:
    case R::SLGetText:
    case R::SLSetText:
    case R::SLIndexOf:
    case R::SLCount:
    case R::FindFiles:
    case R::FindDirectories:
    case R::CreateDir:
        StringListRoutine(ARoutine, C);
        return;
    case R::SendTarvoMsg:
    case R::SendInternalMsg1:
    case R::GetVariableString:
    case R::GetVariableInteger:
    case R::GetVariableFloat:
    case R::TimeMS:
    case R::GetTimecodePos:
    case R::SetTimecodePos:
    case R::Log:
    case R::Writeln:
    case R::ExtractFileName:
    case R::ExtractFileDir:
    case R::ExtractFileExt:
    case R::SubFileExt:
    case R::PathDelim:
    case R::GetApplicationPath:
    case R::DateTimeInRange:
    case R::WriteRegistryInteger:
    case R::WriteRegistryString:
    case R::ReadRegistryInteger:
    case R::ReadRegistryString:
        ServiceRoutine(ARoutine, C);
        return;
    case R::GetModulesUserNamesList:
        // The run holds the patch lock (or runs on the block path), so the module list stays put.
        if (TuPatch* p = OwnerPatch()) C.ResultStr(p->getModulesUserNamesList());
        return;
    case R::AddModule:
    case R::DelModule:
    case R::AddConnection:
    case R::DelConnection:
        // Edits of the patch are handed to a queue and not made here, so a script should not count
        // on a module or connection being there when the call returns.
        QueuePatchEdit(ARoutine, C);
        return;
    default:
        return;
    }
}

} // namespace tarvo
