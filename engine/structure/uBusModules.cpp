/*
 * Lets patches exchange values, colours and audio through named bus rows. A Set module finds or
 * makes a row by name, type and scope, attaches itself as owner and writes to it at most once per
 * engine count; a Get module looks the name up and copies the row out in Process. Both keep a row
 * pointer with the row's id and read them through LiveRow, so a lost row leads to a new search by
 * name. Set modules can also post their latest value to shared computers, and the closing
 * functions choose which bus a bound control name means.
 */
#include "engine/structure/uBusModules.h"

#include <algorithm>

#include "controls/base/uControlServices.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortModules.h"

namespace tarvo {

namespace {

// Null for a module without a patch too, which the callers below report as not activated and not
// stopping.
TPatchModel* PatchModelOf(const TuModule& M) {
    return dynamic_cast<TPatchModel*>(M.Patch());
}

void AddToList(TModuleRefList* L, TuModule* M) {
    if (L) L->AddUnique(M);
}

void RemoveFromList(TModuleRefList* L, TuModule* M) {
    if (L) L->RemoveAll(M);
}

} // namespace

// Null marks a type that is not sent to other computers, audio among them. The network setting and
// processSendToNetwork both depend on this.
const char* ShareBusCommand(TBusType ATyp) {
    switch (ATyp) {
    case gvData:
        return "UBUS";
    case gvColor:
        return "UBUSCOLOR";
    case gvText:
        return "UBUSTEXT";
    case gvDMX:
        return "UBUSDMX";
    default:
        return nullptr;
    }
}

namespace {

// The row while it still holds the live bus AId (the id is stored before the
// row and cleared after it, so a row read here comes with its own id or a later one).
TBusRec* LiveRow(const std::atomic<TBusRec*>& Bus, const std::atomic<int32_t>& AId) {
    // A destroyed row, or one that now carries a different id, gives null, which sends the callers
    // back to resolving the name.
    TBusRec* b = Bus.load();
    return b && !b->destroyed && b->LockerVar && b->Id.load(std::memory_order_relaxed) == AId.load()
               ? b
               : nullptr;
}

} // namespace

bool ModulePatchJustActivated(const TuModule& M) {
    TPatchModel* p = PatchModelOf(M);
    return p && p->JustActivated();
}

int32_t ModulePatchAboutToStop(const TuModule& M) {
    TPatchModel* p = PatchModelOf(M);
    return p ? p->AboutToStop.load() : 0;
}

int32_t AudioBusChannels(int32_t QIdx1) {
    // Zero and negative answers, such as an unanswered -1, take the default; large ones are
    // capped.
    return QIdx1 <= 0 ? DefaultAudioBusChannels : std::min(QIdx1, MaxAudioBusChannels);
}

// ---- TpgBus_Set_Data_or_Array ----

TpgBus_Set_Data_or_Array::~TpgBus_Set_Data_or_Array() {
    RemoveFromList(TarvoSettings.SendToBusModulesList, this);
    DetachBusOwner(FIndex, this);
}

// The name has to stay the first control registered, because CallBack recognises it by index 0.
// The value and target indices are noted as they are registered, so controls may be added after
// them without upsetting CallBack.
void TpgBus_Set_Data_or_Array::CreateSetControls(uint32_t ValueFlow) {
    NameInlet = TuFader::CreateTextField(this, "name", "", 0, 0);
    registerControl(NameInlet, true, false, true);
    PanCtrlCaption = NameInlet;
    Variable = TuFader::CreateFloatValue(this, "value", 0, 0, "", "%g");
    // The value is stored under this key rather than under its caption.
    Variable->SavedName = "send";
    Variable->EVT->MinMaxNoLimit = LongBoolTrue;
    Variable->AllowZeroLenAsInput = LongBoolTrue;
    Variable->SetFlowType(ValueFlow);
    registerControl(Variable, true, false, true);
    FValueId = LengthTabFaders - 1;
    target = TuListBox::CreateComboBox(this, "target", 0, 0, BusTargetItems);
    registerControl(target, true, false, false);
    FTargetId = LengthTabFaders - 1;
    // A callback here would run SetNameAndSend before CreateControls has set typ.
    target->ForceItemIndexNoCallBack(btGlobal);
    CreateOnOff();
    AddToList(TarvoSettings.SendToBusModulesList, this);
}

void TpgBus_Set_Data_or_Array::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateSetControls(ALL_NUMBER);
    typ = gvData;
}

void TpgBus_Set_Data_or_Array::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    // A new name or target may mean another bus, so both go through the full rebinding.
    if (LParam == 0 && (WParam == 0 || WParam == FTargetId)) {
        SetNameAndSend();
        return;
    }
    if (LParam == 0 && WParam == idAddToBindsList) {
        NotifyBusList();
        return;
    }
    if (LParam == 0 && WParam == idSendToSharedSetting) {
        // Turning the setting on sends the present value at once instead of waiting for the next
        // change.
        if (IsOn()) processSendToNetwork();
        return;
    }
    if (LParam == 0 && WParam == idSendToSharedQueued) {
        SendQueued();
        return;
    }
    if (LParam == 0 && WParam == FValueId) {
        // With no live bus the change is not lost: Process finds or makes the bus later and sends
        // the inlet's value then.
        if (Bus() && IsOn()) {
            SendValue();
            processSendToNetwork();
        }
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgBus_Set_Data_or_Array::CreateBasicModuleSettings() {
    TuModule::CreateBasicModuleSettings();
    const auto self = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
    if (canAddToBindsList) {
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "binds", 0);
        AddLineLongBool(t, &AddToBindsList, "add to binds list");
        SetLastSettingCallback(this, self, idAddToBindsList);
    }
    if (canSendToSharedComputer && ShareBusCommand(typ)) {
        const int32_t t = AddSettingsTab("tab_properties");
        AddLineCaption(t, "network", 0);
        AddLineLongBool(t, &SendToSharedComputer, "send to shared computers");
        SetLastSettingCallback(this, self, idSendToSharedSetting);
    }
}

// Leaves the latest value in FNetValue and posts at most one message at a time. If the value
// becomes 1, 2 and 3 before the queue runs, one message is posted and 3 is sent.
void TpgBus_Set_Data_or_Array::processSendToNetwork() {
    if (!SendToSharedComputer || !canSendToSharedComputer || !ShareBusCommand(typ) || !Variable || !Bus())
        return;
    {
        std::lock_guard<std::mutex> g(FNetGuard);
        Variable->EVT->copyto(FNetValue);
    }
    if (FNetPending.exchange(true)) return;
    TuMessagesHandler* h = MessagesHandler(qtRealTime);
    if (!h) {
        // The flag must be taken back when nothing was posted, or every later change would believe
        // a message is on its way.
        FNetPending = false;
        return;
    }
    h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                    MsgControl, idSendToSharedQueued, 0, 0);
}

// On the real-time queue's thread: the latest value under the bus's name.
void TpgBus_Set_Data_or_Array::SendQueued() {
    // Cleared before the value is read, so a change arriving during the send posts a new message.
    // Clearing it at the end could leave that change unsent.
    FNetPending = false;
    TBusRec* b = Bus();
    const char* command = ShareBusCommand(typ);
    const auto& send = BusServices().SendBusToSharedComputers;
    if (!b || !command || !send) return;
    std::string name;
    {
        // The name and the value are each copied under their own lock, and both locks are released
        // before the send, so a slow send holds up neither the bus nor the value inlet.
        TBusLock l(*b);
        name = b->Name;
    }
    TEVT copy(nullptr, 1);
    {
        std::lock_guard<std::mutex> g(FNetGuard);
        FNetValue.copyto(copy);
    }
    send(command, name, copy);
}

TBusTarget TpgBus_Set_Data_or_Array::Target() const {
    const int32_t i = target ? target->getItemIndex() : 0;
    // An index outside btGlobal to btPatch counts as global.
    return i >= btGlobal && i <= btPatch ? static_cast<TBusTarget>(i) : btGlobal;
}

TBusRec* TpgBus_Set_Data_or_Array::Bus() const {
    return LiveRow(FBus, FIndex);
}

void TpgBus_Set_Data_or_Array::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    // Colour 0 stands for none and is not written; LoadData reads the absent key back as 0.
    if (bindColor != 0) AIniFile.WriteColor(nam, "BINDCOLOR", bindColor);
}

void TpgBus_Set_Data_or_Array::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::LoadData(AIniFile, nam);
    bindColor = AIniFile.ReadColor(nam, "BINDCOLOR", 0);
    // A bus that is already bound gets the colour now; one bound later receives it in
    // SetNameAndSend.
    if (TBusRec* b = Bus()) {
        TBusLock l(*b);
        b->bindColor = bindColor;
    }
}

// Binds the module to the bus that its name, target and type call for, then sends the value if the
// module is on. When the live row already matches in all of these, binding is skipped, so repeated
// calls do not detach and attach the owner again.
void TpgBus_Set_Data_or_Array::SetNameAndSend() {
    const std::string name = NameInlet ? BusName(NameInlet->EVT->GetText()) : std::string();
    const TBusTarget t = Target();
    // Global buses use key 0; the other targets take the key of the scope this patch lies in.
    const uintptr_t key = t == btGlobal ? 0 : BusScopeKeysOf(Patch()).KeyOf(t);
    TBusRec* cur = Bus();
    if (!(cur && cur->Name == name && cur->targetindex == t && cur->targetpointer == key &&
          cur->typ == typ)) {
        // The row is cleared before the id and, further down, stored after it. LiveRow reads in
        // the matching order, so a thread running Process in between gets null or a row that fits
        // its id.
        FBus = nullptr;
        const int32_t old = FIndex.exchange(-1);
        DetachBusOwner(old, this);
        // A module with an empty name stays detached and sends nothing.
        if (name.empty()) return;
        int32_t idx = FindBusInScope(name, t, key);
        // A row of the same name but another type is not reused: if a colour bus holds the name, a
        // data module adds a bus of its own beside it.
        if (const TBusRec* found = BusAt(idx); !found || found->typ != typ) idx = -1;
        if (idx < 0) idx = AddBus(this, name, typ, FnbChannels, false, t, key);
        // Found and newly added rows are both attached, to balance the DetachBusOwner call at the
        // next rebinding or in the destructor.
        AttachBusOwner(idx, this);
        TBusRec* b = BusAt(idx);
        if (b) {
            TBusLock l(*b);
            b->bindColor = bindColor;
        }
        FIndex = idx;
        FBus = b;
    }
    if (IsOn()) {
        SendValue();
        processSendToNetwork();
    }
}

void TpgBus_Set_Data_or_Array::SendValue() {
    TBusRec* b = Bus();
    if (!b || !Variable) return;
    TBusLock l(*b);
    const uint64_t now = TarvoSettings.EngineCount;
    // CallBack and Process may both come here within one engine count, and only the first writes.
    // A bus type that appends would otherwise take the same value twice. The test lies inside the
    // lock because the two may run on different threads.
    if (FLastWrite == now) return;
    FLastWrite = now;
    WriteBus(this, *b, 0, *Variable->EVT, BusAppends(b->typ));
}

// False even when SetNameAndSend has just bound the bus, since that call has already sent the
// value. The search by name runs only at a slow refresh or on activation, not in every block while
// the bus is missing.
bool TpgBus_Set_Data_or_Array::EnsureBus() {
    if (Bus()) return true;
    if (needSlowCptRefresh() || ModulePatchJustActivated(*this)) SetNameAndSend();
    return false;
}

void TpgBus_Set_Data_or_Array::Process() {
    if (EnsureBus() && IsOn()) SendValue();
}

void TpgBus_Set_Data_or_Array::LoadDataAtTheEnd() {
    SetNameAndSend();
}

void TpgBus_Set_Data_or_Array::ForgetControl(const TuFader* AControl) {
    // The pointers become null so that SetNameAndSend, SendValue and Target can test for a control
    // that is gone.
    if (NameInlet == AControl) NameInlet = nullptr;
    if (Variable == AControl) Variable = nullptr;
    if (static_cast<const TuFader*>(target) == AControl) target = nullptr;
    TuModule::ForgetControl(AControl);
}

// ---- TpgBus_Get_Data_or_Array ----

TpgBus_Get_Data_or_Array::~TpgBus_Get_Data_or_Array() {
    RemoveFromList(TarvoSettings.GetFromBusModulesList, this);
}

void TpgBus_Get_Data_or_Array::CreateGetControls(uint32_t Flow) {
    NameInlet = TuFader::CreateTextField(this, "name", "", 0, 0);
    registerControl(NameInlet, true, false, true);
    PanCtrlCaption = NameInlet;
    Variable = TuFader::CreateFloatValue(this, "get bus", 0, 0, "", "%g");
    Variable->EVT->MinMaxNoLimit = LongBoolTrue;
    Variable->SetFlowType(Flow);
    // The value comes from the bus, so a stored copy would have no use.
    Variable->DontNeedSave = LongBoolTrue;
    // Process rewrites this outlet every block, so it is registered without a callback.
    registerControlNoCallBack(Variable, false, true, true);
    IsGetBus = true;
    AddToList(TarvoSettings.GetFromBusModulesList, this);
}

void TpgBus_Get_Data_or_Array::CreateControls() {
    SetBackColor(Palette(clDataModuleColor));
    CreateGetControls(ALL_NUMBER);
    typ = gvData;
}

void TpgBus_Get_Data_or_Array::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (LParam == 0 && (WParam == 0 || WParam == idResolveBus)) {
        ApplyChanges();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

TBusRec* TpgBus_Get_Data_or_Array::Bus() const {
    return LiveRow(FBus, FIndex);
}

// Looks the name up again and replaces the row and id in the order LiveRow relies on: row cleared,
// id stored, row stored. If only a bus of another type has the name, that one is taken.
void TpgBus_Get_Data_or_Array::ApplyChanges() {
    const std::string name = NameInlet ? NameInlet->EVT->GetText() : std::string();
    // A bus of its own type first: buses of other types may share the name,
    // and which of them came last depends on the order they were made in.
    const TBusScopeKeys keys = BusScopeKeysOf(Patch());
    int32_t idx = FindBusIndexSeenFrom(name, keys, typ);
    if (idx < 0) idx = FindBusIndexSeenFrom(name, keys);
    FBus = nullptr;
    FIndex = idx;
    FBus = BusAt(idx);
}

// Called from Process, so the search is posted to the main queue and comes back through CallBack
// as idResolveBus. Posting only at a slow refresh or on activation keeps a missing bus from
// filling the queue.
void TpgBus_Get_Data_or_Array::RequestResolve() {
    if (!needSlowCptRefresh() && !ModulePatchJustActivated(*this)) return;
    if (TuMessagesHandler* h = MessagesHandler(qtMain))
        h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                        MsgControl, idResolveBus, 0, 0);
}

void TpgBus_Get_Data_or_Array::Process() {
    TBusRec* b = Bus();
    if (!b) {
        // The outlet keeps its last value while there is no bus; the audio version falls silent
        // instead.
        RequestResolve();
        return;
    }
    TBusLock l(*b);
    if (const TEVT* src = ReadableBusEVT(*b, 0)) src->copyto(*Variable->EVT);
}

void TpgBus_Get_Data_or_Array::LoadDataAtTheEnd() {
    ApplyChanges();
}

void TpgBus_Get_Data_or_Array::ForgetControl(const TuFader* AControl) {
    if (NameInlet == AControl) NameInlet = nullptr;
    if (Variable == AControl) Variable = nullptr;
    TuModule::ForgetControl(AControl);
}

// ---- Colour and audio ----

void TpgBus_Set_Color::CreateControls() {
    SetBackColor(Palette(clColorModuleColor));
    CreateSetControls(COLOR);
    typ = gvColor;
}

namespace {

// Set and Get ask the same question with the same limits, which match what AudioBusChannels
// accepts.
void AskAudioBusChannels(TuModule& M) {
    M.QueryLabel1 = "number of channels";
    M.QueryMinValue1 = 1;
    M.QueryMaxValue1 = MaxAudioBusChannels;
    M.QueryDefaultValue1 = DefaultAudioBusChannels;
}

// Channels 2..Count as audio inlets ("in N") or outlets ("out N"), not saved.
void AddAudioChannels(TuModule& M, bool In, int32_t Count, std::vector<TuFader*>& Out) {
    // Channel 1 is the module's Variable, so counting starts at 2: a Count of 4 adds three
    // controls and a Count of 1 adds none.
    for (int32_t c = 2; c <= Count; ++c) {
        TuFader* f = TuFader::CreateFloatValue(&M, (In ? "in " : "out ") + std::to_string(c), 0, 0, "", "%g");
        f->SetFlowType(AUDIO);
        f->DontNeedSave = LongBoolTrue;
        M.registerControlNoCallBack(f, In, !In, true);
        Out.push_back(f);
    }
}

} // namespace

void TpgBus_Set_Audio::onQuery() {
    AskAudioBusChannels(*this);
}

void TpgBus_Set_Audio::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    CreateSetControls(AUDIO);
    // The value inlet is channel 1; the others follow the target and on switch.
    // Audio changes every block: the inlets report nothing, Process writes them.
    FnbChannels = AudioBusChannels(QueryIdx1);
    Variable->SetCaption("in 1");
    // Undoes the key given by CreateSetControls, as audio is not saved.
    Variable->SavedName.clear();
    Variable->DontNeedSave = LongBoolTrue;
    Variable->CallBackID = -1;
    // This is neither a control index nor the -1 given as CallBackID, so the value branch of
    // CallBack stays idle for audio.
    FValueId = -2;
    Inputs.assign(1, Variable);
    AddAudioChannels(*this, true, FnbChannels, Inputs);
    typ = gvAudio;
}

void TpgBus_Set_Audio::SendValue() {
    TBusRec* b = Bus();
    if (!b) return;
    const bool fade = ModulePatchAboutToStop(*this) == 1;
    TBusLock l(*b);
    const uint64_t now = TarvoSettings.EngineCount;
    if (FLastWrite == now) return;
    FLastWrite = now;
    // Called once for all channels, ahead of the per-channel additions.
    BeginBusWrite(*b);
    // The bus may have been made by a module with another channel count. Eight inlets on a bus of
    // two channels write only the first two.
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(Inputs.size()), b->nbChannels);
    for (int32_t c = 0; c < n; ++c) {
        if (!Inputs[size_t(c)]) continue;
        const TEVT& in = *Inputs[size_t(c)]->EVT;
        if (fade) {
            // The fade works on a copy, so the inlet's own samples stay as they are.
            in.copyto(FFade);
            FFade.FadeOutAudio();
        }
        AddToBusEVT(this, *b, c, fade ? FFade : in, false);
    }
}

void TpgBus_Set_Audio::ForgetControl(const TuFader* AControl) {
    // The entry is set to null rather than erased, because its position is the channel number.
    // Erasing channel 2 would move channel 3 into its place.
    std::replace(Inputs.begin(), Inputs.end(), const_cast<TuFader*>(AControl),
                 static_cast<TuFader*>(nullptr));
    TpgBus_Set_Data_or_Array::ForgetControl(AControl);
}

void TpgBus_Get_Audio::onQuery() {
    AskAudioBusChannels(*this);
}

void TpgBus_Get_Audio::CreateControls() {
    SetBackColor(Palette(clAudioModuleColor));
    CreateGetControls(AUDIO);
    Variable->SetCaption("out 1");
    Outputs.assign(1, Variable);
    AddAudioChannels(*this, false, AudioBusChannels(QueryIdx1), Outputs);
    typ = gvAudio;
}

void TpgBus_Get_Audio::Process() {
    TBusRec* b = Bus();
    if (!b) {
        // Without this the outlets would go on repeating the last block copied.
        for (TuFader* f : Outputs)
            if (f) f->EVT->ClearAudio();
        RequestResolve();
        return;
    }
    const int32_t block = EVTBlockSize();
    TBusLock l(*b);
    for (int32_t c = 0; c < static_cast<int32_t>(Outputs.size()); ++c) {
        TuFader* f = Outputs[size_t(c)];
        if (!f) continue;
        // Outlets beyond the bus's channels are cleared: four outlets on a stereo bus give two
        // silent ones.
        const TEVT* src = c < b->nbChannels ? ReadableBusEVT(*b, c) : nullptr;
        // Only a full block is passed on; a channel with no data or of another length becomes
        // silence.
        if (src && src->Flen == block)
            src->copyto(*f->EVT);
        else
            f->EVT->ClearAudio();
    }
}

void TpgBus_Get_Audio::ForgetControl(const TuFader* AControl) {
    std::replace(Outputs.begin(), Outputs.end(), const_cast<TuFader*>(AControl),
                 static_cast<TuFader*>(nullptr));
    TpgBus_Get_Data_or_Array::ForgetControl(AControl);
}

// ---- Buses offered for binding ----

namespace {

// The Set Bus module that owns a bus, while it lives.
TpgBus_Set_Data_or_Array* SetModuleOfBus(const TBusRec& B) {
    // Only Set Bus modules create buses with a module.
    auto* m = static_cast<TpgBus_Set_Data_or_Array*>(B.Module);
    // The row keeps a plain pointer to its module, so IsLive is asked before anyone uses it.
    return m && IsLive(m) ? m : nullptr;
}

} // namespace

TpgBus_Set_Data_or_Array* BusSetModule(int32_t AIndex) {
    const TBusRec* b = BusAt(AIndex);
    // Comparing the ids rejects a row that no longer belongs to AIndex.
    return b && !b->destroyed && b->Id == AIndex ? SetModuleOfBus(*b) : nullptr;
}

bool BusListedForBinds(const TBusRec& B) {
    if (B.destroyed) return false;
    // A bus without a module is listed if it is shared. One made by a module needs that module
    // alive, with a global target and its binds setting on.
    if (!B.Module) return B.Shared;
    TpgBus_Set_Data_or_Array* m = SetModuleOfBus(B);
    return m && m->Target() == btGlobal && m->AddToBindsList != 0;
}

int32_t ListedBusIndex(const std::string& AName) {
    const std::string name = UpperCaseASCII(AName);
    const std::vector<int32_t> ids = BusIds();
    // Going backwards, the last matching id wins: if 3 and 7 both fit, 7 is returned. Upper and
    // lower case ASCII letters count as equal.
    for (auto it = ids.rbegin(); it != ids.rend(); ++it)
        if (const TBusRec* b = BusAt(*it); b && BusListedForBinds(*b) && UpperCaseASCII(b->Name) == name)
            return *it;
    return -1;
}

int32_t BoundBusIndex(const std::string& AName, int32_t ACurrent) {
    const std::string name = BusName(AName);
    if (name.empty()) return -1;
    // The current bus is kept while its name still fits, so a control does not jump to another bus
    // of the same name. After that a listed bus is preferred, and a global one that is not listed
    // comes last.
    if (const TBusRec* b = BusAt(ACurrent); b && !b->destroyed && b->Name == name) return ACurrent;
    const int32_t listed = ListedBusIndex(name);
    return listed >= 0 ? listed : FindBusInScope(name, btGlobal, 0);
}

void InstallBusServices() {
    // Gives the control layer this lookup through a function hook, so controls can turn a bound
    // name into an index.
    ControlServices().BusIndexOf = [](const std::string& AName, int32_t ACurrent) {
        return BoundBusIndex(AName, ACurrent);
    };
}

// ---- Registration ----

void RegisterBusModules(TModuleTypeTable& Table) {
    Table.Register({ModuleTypeSetBus, "TpgBus_Set_Data_or_Array", "Set Bus", "Patch",
                    MakeModuleOf<TpgBus_Set_Data_or_Array>});
    Table.Register({ModuleTypeGetBus, "TpgBus_Get_Data_or_Array", "Get Bus", "Patch",
                    MakeModuleOf<TpgBus_Get_Data_or_Array>});
    Table.Register({ModuleTypeSetColorBus, "TpgBus_Set_Color", "Set Color Bus", "Patch",
                    MakeModuleOf<TpgBus_Set_Color>});
    Table.Register({ModuleTypeSetAudioBus, "TpgBus_Set_Audio", "Set Audio Bus", "Patch",
                    MakeModuleOf<TpgBus_Set_Audio>});
    Table.Register({ModuleTypeGetAudioBus, "TpgBus_Get_Audio", "Get Audio Bus", "Patch",
                    MakeModuleOf<TpgBus_Get_Audio>});
}

} // namespace tarvo
