/*
 * Mirrors the controls that share a cluster name: UpdateFadersList pairs each member fader with a
 * local control built to match it, and ClustersList holds the pairs. Process copies member values
 * into the locals, while a change to a local goes through CallBack and the main message queue to
 * WriteMember, which updates the member. ProcessGrid drives the members from the locals, blended
 * with initial values during a fade. A pair's position in ClustersList is also its local's
 * CallBackID and its index in the grid arrays, so the list and the IDs have to change together.
 */
#include "modules/controls/pgCluster.h"

#include <algorithm>
#include <exception>

#include "controls/base/uControlMessages.h"
#include "controls/standard/uButton.h"
#include "controls/standard/uFader.h"
#include "controls/standard/uListbox.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/ini/uMemIniFile.h"
#include "core/model/uColors.h"
#include "core/model/uMix.h"
#include "core/services/uMessages.h"
#include "engine/patch/uModuleEntry.h"
#include "engine/patch/uPatch.h"

namespace tarvo {

namespace {

// Runs AProc under the patch lock of AControl's module, when it lies in a
// patch: waiting for it when AWait, else only when it is free at once.
template <class F> bool UnderMemberLock(TuControlBase* AControl, bool AWait, F&& AProc) {
    auto* m = dynamic_cast<TuModule*>(AControl->GetModuleParent());
    TuModuleOwner* p = m ? m->Patch() : nullptr;
    // A control outside a patch has no lock to take, so AProc runs directly and counts as done.
    if (!p) {
        AProc();
        return true;
    }
    // A false result means the lock was busy and AProc did not run, so the caller keeps whatever
    // values it had.
    if (AWait)
        p->LockPatch();
    else if (!p->TryLockPatch())
        return false;
    AProc();
    p->unLockPatch();
    return true;
}

// A local control of the member's kind.
TuFader* CreateLocal(TuModule* M, const TuFader* AMember) {
    const TFlowType ft{AMember->GetFlowType()};
    const std::string c = AMember->GetCaption();
    // The first matching test decides: a flow type that satisfies several gets the control of the
    // earliest one, and a type that matches none ends as a hexadecimal value.
    if (ft.isType(TRIGGER)) return TuButton::CreateButton(M, c, 0, 0, false);
    if (ft.isType(SWITCH)) return TuSwitch::CreateSwitch(M, c, 0, 0);
    if (ft.isType(LISTBOX)) return TuListBox::CreateComboBox(M, c, 0, 0, "");
    if (ft.isType(ARRAY)) return TuFader::CreateArrayValue(M, c, 0, 0, "", "%g");
    if (ft.isType(ALL_DATA)) return TuFader::CreateFloatSlider(M, c, 0, 0, "", "%.3f");
    if (ft.isType(ALL_TEXT)) return TuFader::CreateTextField(M, c, "", 0, 0);
    if (ft.isType(COLOR)) return TuFader::CreateColorFader(M, c, 0, 0);
    return TuFader::CreateHexaValue(M, c, 0, 0, "");
}

// Runs for new pairs and again for existing ones at each refresh, so a member's changed caption,
// range or list items reach its local. The value is left alone. A caption "Freq" with
// PolyOrderCaption " 2" shows as "Freq 2".
void SetupLocalFader(TuFader* ALocal, TuFader* AMember) {
    std::string caption = AMember->GetCaption();
    if (!AMember->PolyOrderCaption.empty()) caption += AMember->PolyOrderCaption;
    ALocal->SetCaption(caption);
    ALocal->FormatString = AMember->FormatString;
    ALocal->SetSymbol(AMember->GetSymbol());
    ALocal->EVT->FMin = AMember->EVT->FMin;
    ALocal->EVT->FMax = AMember->EVT->FMax;
    ALocal->LogScale = AMember->LogScale;
    if (auto* list = dynamic_cast<TuListBox*>(ALocal))
        if (auto* from = dynamic_cast<TuListBox*>(AMember)) list->SetCommaText(from->GetCommaText());
}

} // namespace

// Leaves the cluster registry that CreateControls joined, so that it keeps no pointer to a
// destroyed module. EVTtmp is owned here and may still be null, which delete accepts.
TpgCluster::~TpgCluster() {
    RemoveClusterModule(this);
    delete EVTtmp;
}

void TpgCluster::CreateControls() {
    SetBackColor(Palette(clEventModuleColor));
    FadePresets = HasSaveInPresetOptions = HasFadePresetOptions = LongBoolTrue;
    SavedInPreset = 0;
    ClusterName = TuFader::CreateTextField(this, "cluster name", "", 0, 0);
    registerControl(ClusterName, true, true, false);
    ClusterName->CallBackID = idClusterName;
    refresh = TuButton::CreateButton(this, "refresh", 0, 0, false);
    registerControl(refresh, true, false, false);
    refresh->CallBackID = idRefresh;
    AddClusterModule(this);
}

std::string TpgCluster::GetCaption() const {
    // ClusterName stays null until CreateControls has run, and a caption can be asked for before
    // that.
    std::string s =
        TuModule::GetCaption() + " " + (ClusterName ? ClusterName->EVT->GetText() : std::string());
    if (!FModuleUserName.empty()) s += " " + FModuleUserName;
    return s;
}

void TpgCluster::SetIsInGrid(bool V) {
    // Allocated once, on first entering a grid, and kept after leaving it; ProcessGrid needs it as
    // scratch space for fades.
    if (V && !EVTtmp) {
        EVTtmp = new TEVT(this, 1);
        EVTtmp->setLen(1);
    }
    TuModule::SetIsInGrid(V);
}

TuFader* TpgCluster::ClusterControl(int32_t i) const {
    if (i < 0 || i >= int32_t(ClustersList.size())) return nullptr;
    TuFader* f = ClustersList[size_t(i)].target;
    // The list can hold a target that has since died, until the next UpdateFadersList drops it, so
    // each use of a target checks that it is live first.
    return IsLive(f) ? f : nullptr;
}

// Mark and sweep: every pair is marked, those whose member is still found under the name are
// unmarked, and the rest are deleted. Surviving pairs keep their local control and relative order.
// With pairs A, B and members now B, C, A is removed and C appended, leaving B, C with IDs 0, 1.
// An empty name finds no member and so clears the list.
void TpgCluster::UpdateFadersList() {
    if (IsDestroyed()) return;
    const std::string name = ClusterName ? ClusterName->EVT->GetText() : std::string();
    for (TClusterObject& o : ClustersList)
        o.toDelete = true;
    bool changed = false;
    std::vector<TuFader*> seen;
    if (!name.empty())
        for (TuControlBase* c : ClusterMembers(name)) {
            auto* member = dynamic_cast<TuFader*>(c);
            // A control listed twice under the name is a member once.
            if (!member || std::find(seen.begin(), seen.end(), member) != seen.end()) continue;
            seen.push_back(member);
            auto it = std::find_if(ClustersList.begin(), ClustersList.end(),
                                   [member](const TClusterObject& o) { return o.target == member; });
            if (it != ClustersList.end()) {
                it->toDelete = false;
                SetupLocalFader(it->localFader, member);
                continue;
            }
            TPatchLock lock(*this);
            TuFader* local = CreateLocal(this, member);
            SetupLocalFader(local, member);
            // Outside a grid a local takes its value from its member, so there is nothing of its
            // own to save. In a grid the locals hold the values that ProcessGrid sends out.
            if (!GetIsInGrid()) local->DontNeedSave = LongBoolTrue;
            local->EVT->MinMaxNoLimit = 1;
            registerControl(local, true, true, true);
            local->DirectCallBackProc = MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this));
            // The new local starts from the member's current value rather than its own default.
            member->EVT->copyto(*local->EVT);
            ClustersList.push_back({local, member, false});
            changed = true;
        }
    changed = changed || std::any_of(ClustersList.begin(), ClustersList.end(),
                                     [](const TClusterObject& o) { return o.toDelete; });
    if (changed) {
        TPatchLock lock(*this);
        // The local controls go first, while their entries still hold the pointers to them.
        for (TClusterObject& o : ClustersList)
            if (o.toDelete) DeleteControl(o.localFader);
        std::erase_if(ClustersList, [](const TClusterObject& o) { return o.toDelete; });
        for (size_t i = 0; i < ClustersList.size(); ++i) {
            // Removals shift positions, and CallBack uses the ID as an index: dropping the first
            // of three pairs turns IDs 1 and 2 into 0 and 1. The separator title likewise moves to
            // whichever local is now first.
            ClustersList[i].localFader->CallBackID = intptr_t(i);
            SetSeparator(ClustersList[i].localFader, i == 0, i == 0 ? "cluster values" : "");
        }
        if (auto* p = dynamic_cast<TuPatch*>(Patch())) {
            p->SetNeedRecompile(true);
            if (!dontReconnectByName) p->ReconnectByName(p->findModuleIndexByModule(this), false);
        }
        TryRefreshEditSettings();
    }
    // Repaints even when no pair came or went, since captions and ranges may have been refreshed.
    uFullPaint();
}

void TpgCluster::WriteMember(size_t AIndex) {
    // The index was posted earlier and the list may have shrunk before the message was handled.
    if (AIndex >= ClustersList.size()) return;
    TClusterObject& o = ClustersList[AIndex];
    if (!IsLive(o.target)) return;
    // The member's patch edits it under its lock: its block never sees half a value.
    UnderMemberLock(o.target, true, [&] {
        o.localFader->EVT->copyto(*o.target->EVT);
        o.target->doCallBack1(0);
    });
    o.target->uInvalidate();
}

void TpgCluster::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (IsDestroyed()) return;
    if (LParam != 0) {
        TuModule::CallBack(Sender, Msg, WParam, LParam);
        return;
    }
    // Has to come before the index test below: this message also carries an index in WParam, and
    // would otherwise be posted again instead of written.
    if (Msg == MsgWriteMember) {
        WriteMember(size_t(WParam));
        return;
    }
    // Indexes of locals are taken first, so idRefresh and idClusterName must lie outside the range
    // of list positions to reach the switch.
    if (WParam >= 0 && WParam < intptr_t(ClustersList.size())) {
        // A local changed, on whatever thread: its member is written from the main queue.
        if (TuMessagesHandler* h = MessagesHandler(qtMain))
            h->uPostMessage(this, this, MakeCallBack<&TuComponent::CallBack>(static_cast<TuComponent*>(this)),
                            MsgWriteMember, WParam, 0, 0);
        return;
    }
    switch (WParam) {
    case idRefresh:
        UpdateFadersList();
        return;
    case idClusterName: {
        // Names are compared in one normal form: "drums" becomes "DRUMS". The text is set only
        // when it differs, so a second pass over a normalised name changes nothing.
        const std::string n = UpperCaseASCII(TrimControls(ClusterName->EVT->GetText()));
        if (n != ClusterName->EVT->GetText()) ClusterName->SetTextValue(n);
        UpdateFadersList();
        return;
    }
    default:
        TuModule::CallBack(Sender, Msg, WParam, LParam);
    }
}

// Does not wait for a busy patch: that member's local keeps its previous value until a later call.
void TpgCluster::Process() {
    for (TClusterObject& o : ClustersList)
        if (IsLive(o.target))
            UnderMemberLock(o.target, false, [&] { o.target->EVT->copyto(*o.localFader->EVT); });
}

void TpgCluster::ProcessGrid(float AGridFadeCoeff, TEVT* APInitialValues, TLongBool* APFades) {
    // With fades, the element gives one flag and one initial value per member
    // (arrays as long as the member list); without, the members take the locals.
    for (size_t i = 0; i < ClustersList.size(); ++i) {
        TClusterObject& o = ClustersList[i];
        // A dead member is skipped but still uses up its index, which keeps the others aligned
        // with the fade arrays.
        if (!IsLive(o.target)) continue;
        UnderMemberLock(o.target, false, [&] {
            if (AGridFadeCoeff != 1 && APFades && APFades[i] && APInitialValues && EVTtmp) {
                // The blend goes into EVTtmp so that the local keeps the fade's end value for the
                // following steps. At a coefficient of 1, or without fade data, the local's value
                // is sent as it is.
                InterpolateEVT(APInitialValues[i], *o.localFader->EVT, *EVTtmp, AGridFadeCoeff);
                o.target->SetEVTValue(EVTtmp);
            } else {
                o.target->SetEVTValue(o.localFader->EVT);
            }
        });
        o.target->Hilite(true);
    }
}

// The order matters: the name has to be loaded first so that the locals can be built from it, and
// they have to exist before the base class loads the module's data.
void TpgCluster::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    ClusterName->LoadData(AIniFile, nam);
    UpdateFadersList();
    TuModule::LoadData(AIniFile, nam);
}

void TpgCluster::SavePreset(TuMemIniFile& AIniFile, const std::string& context, int32_t) {
    for (const TClusterObject& o : ClustersList) {
        if (!IsLive(o.target)) continue;
        // Keyed by the member's own preset ID rather than its list position, so reordering the
        // cluster does not mix up values. Context "P1." with ID "42" gives section "P1.42".
        const std::string s = context + o.target->PresetUIDStr;
        if (TFlowType{o.target->GetFlowType()}.isType(COLOR))
            AIniFile.WriteColor(s, "C", uint32_t(o.target->EVT->GetValue()));
        else
            AIniFile.WriteFloat(s, "V", o.target->EVT->GetValue());
    }
}

void TpgCluster::LoadPreset(TuMemIniFile& AIniFile, const std::string& context, float AFadeTime, int32_t,
                            int32_t AShape) {
    for (const TClusterObject& o : ClustersList) {
        try {
            if (!IsLive(o.target)) continue;
            const std::string s = context + o.target->PresetUIDStr;
            // A preset holds a single value per member, so the member is brought to length 1
            // before the recall.
            o.target->EVT->setLen(1);
            if (TFlowType{o.target->GetFlowType()}.isType(COLOR))
                o.target->SetValuePresetFadeColor(
                    AIniFile.ReadColor(s, "C", uint32_t(o.target->EVT->GetValue())), AFadeTime, AShape,
                    FadePresets);
            else
                o.target->SetValuePresetFade(float(AIniFile.ReadFloat(s, "V", o.target->EVT->GetValue())),
                                             AFadeTime, AShape, FadePresets);
            o.target->NeedUpdate = LongBoolTrue;
        } catch (const std::exception&) {
            // One member failing leaves the others to their recall.
        }
    }
}

void RegisterClusterModules(TModuleTypeTable& Table) {
    Table.Register(PlainModuleEntry<TpgCluster>({606, "TpgCluster", "Cluster", "Controls"}));
}

} // namespace tarvo
