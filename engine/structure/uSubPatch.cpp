/*
 * Runs a patch inside a module of another patch: the inner port modules become the outer module's
 * terminals, and several copies of the patch, its voices, can play side by side. Voice 1 is the
 * model that is saved and loaded. When it changes, its ports are scanned, the terminals rebuilt if
 * they differ, and the other voices copied from it once the patch lock is free. Each block,
 * Process hands the inlets to the voices, runs them and gathers their outlets. FPorts, FTerminals
 * and each filled list in FVoiceCtl share one port order, which ties all of this together. Locks,
 * loading state and fades are those of the enclosing patch.
 */
#include "engine/structure/uSubPatch.h"

#include <algorithm>
#include <set>

#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/ini/uMemIniFile.h"
#include "core/log/uTrace.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uTarvoObject.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchFile.h"
#include "engine/patch/uPatchTreeBudget.h"

namespace tarvo {

// ---- Ports ------------------------------------------------------------------------------

bool IsInnerInputPortType(int32_t Num) {
    // A new kind of port module has to be entered here or in IsInnerOutputPortType, or
    // ScanInnerPorts passes over it.
    switch (Num) {
    case 1:   // audio
    case 5:   // MIDI
    case 20:  // data
    case 503: // video
    case 507: // string
    case 567: // colour
    case 857: // comma text
        return true;
    default:
        return false;
    }
}

bool IsInnerOutputPortType(int32_t Num) {
    // No number is in both lists, so a module counts as an inlet or an outlet but not as both.
    switch (Num) {
    case 2:   // audio
    case 22:  // MIDI
    case 21:  // data
    case 167: // array
    case 504: // video
    case 508: // string
    case 568: // colour
    case 810: // bitwise
    case 896: // comma text
        return true;
    default:
        return false;
    }
}

// Inlets come first, then outlets, each in module order: modules out, in A, in B give the ports A,
// B, out. Terminals and voice controls are matched to ports by this position.
std::vector<TInnerPort> ScanInnerPorts(const TuPatch& P) {
    std::vector<TInnerPort> out;
    for (bool in : {true, false})
        for (int32_t i = 0; i < P.TabModulesLength(); ++i) {
            TuModule* m = P.findModuleByIndex(i);
            if (!(in ? IsInnerInputPortType(m->Num) : IsInnerOutputPortType(m->Num))) continue;
            TInnerPort p;
            p.Module = m;
            p.In = in;
            // A port module brings its own control and name. Other listed types lend their first
            // fader, with the panel caption as name; a module with no control at all gives no
            // port.
            if (auto* port = dynamic_cast<TpgInOut_Module*>(m)) {
                p.Control = port->inOutFader;
                p.Name = port->PortName();
            } else if (m->LengthTabFaders > 0) {
                p.Control = m->TabFaders[0].Control;
                if (m->PanCtrlCaption) p.Name = m->PanCtrlCaption->EVT->GetText();
            }
            if (!p.Control) continue;
            if (p.Name.empty()) p.Name = p.Control->GetCaption();
            p.Flow = p.Control->GetFlowType();
            out.push_back(std::move(p));
        }
    // Wires find terminals again by name: no two may share one.
    std::set<std::string> used;
    // Three ports called "Audio" become "Audio", "Audio 2" and "Audio 3". The suffix is tried
    // again until the name is free, so a later port really called "Audio 2" becomes "Audio 2 2".
    for (TInnerPort& p : out) {
        const std::string base = p.Name;
        for (int32_t k = 2; !used.insert(p.Name).second; ++k)
            p.Name = base + " " + std::to_string(k);
    }
    return out;
}

// Compares what a wire depends on: direction, flow, name and order. Module and control pointers
// are ignored, so ports made again with the same look count as the same. Lists of different length
// are unequal.
bool SamePortLayout(const std::vector<TInnerPort>& A, const std::vector<TInnerPort>& B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](const TInnerPort& a, const TInnerPort& b) {
        return a.In == b.In && a.Flow == b.Flow && a.Name == b.Name;
    });
}

TuFader* MakePortTerminal(TuModule& Holder, const TInnerPort& Port) {
    TuFader* f = TFlowType(Port.Flow).isType(ALL_TEXT)
                     ? TuFader::CreateTextField(&Holder, Port.Name, "", 0, 0)
                     : TuFader::CreateFloatValue(&Holder, Port.Name, 0, 0, "", "%g");
    // The field type above only chooses text or number; the port's exact flow is set here and is
    // what UpdateTerminals compares later.
    f->SetFlowType(Port.Flow);
    f->EVT->MinMaxNoLimit = true;
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->AllowNullEvtAsInput = LongBoolTrue;
    // Outlets and streams are made again every block; a static inlet value is kept.
    const TFlowType ft(Port.Flow);
    if (!Port.In || ft.isType(AUDIO) || ft.isType(MIDI) || ft.isType(BITMAP)) f->DontNeedSave = LongBoolTrue;
    Holder.registerControlNoCallBack(f, Port.In, !Port.In, true);
    return f;
}

// Audio and MIDI are copied straight into the control's event, past its setter. Other flows go
// through the setter, so the control handles them as a change of value.
void DeliverToPort(const TEVT& V, TuFader* PortControl) {
    const TFlowType ft = PortControl->GetFlowType();
    if (ft.isType(AUDIO) || ft.isType(MIDI))
        V.copyto(*PortControl->EVT);
    else // the setter only reads its argument
        PortControl->SetEVTValue(const_cast<TEVT*>(&V));
}

// Values have to be taken out before ReCreateControls, which replaces the faders that hold them.
// An empty Saved means the present values; otherwise the lines kept earlier are used. Saved is
// cleared so that they are not applied a second time.
void RecreateTerminalsKeepingValues(TuModule& M, std::vector<std::string>& Saved) {
    static const std::string section = "TERMINALS";
    TuMemIniFile ini("");
    if (Saved.empty())
        M.SaveTabFaders(ini, section);
    else
        WriteRawSection(ini, section, Saved);
    M.ReCreateControls();
    Saved.clear();
    M.LoadTabFaders(ini, section);
}

// Decides how the voices share one outlet. Audio from three voices is added, MIDI events and
// arrays are joined in voice order, and for other flows one voice speaks for all.
TPortGather PortGatherMode(uint32_t Flow) {
    const TFlowType ft(Flow);
    if (ft.isType(AUDIO)) return pgSum;
    if (ft.isType(MIDI) || ft.isType(MIDI2) || ft.isType(SYSEX) || ft.isType(ARRAY)) return pgConcat;
    return pgFirst;
}

// ---- The inner patch --------------------------------------------------------------------

TSubPatch::TSubPatch(TuModule* AHolder, TPatchType AType) : TuPatch(nullptr, AType), FHolder(AHolder) {}

TSubPatch::~TSubPatch() {
    OnStructureChanged = nullptr;
    OnPortsChanged = nullptr;
}

// The port itself is not needed, since the holder scans all the ports again.
void TSubPatch::PortRenamed(TpgInOut_Module* /*APort*/) {
    if (OnPortsChanged) OnPortsChanged();
}

TuModuleOwner* TSubPatch::HolderPatch() const {
    return FHolder ? FHolder->Patch() : nullptr;
}

// Climbs from holder to holder until it meets a patch that is not a sub-patch. Exactly one result
// is set: the outer patch, or Orphan, the topmost sub-patch whose holder has no patch. With C
// inside B inside A, C finds A; if B's holder has no patch, the result is null and Orphan is B.
TuModuleOwner* TSubPatch::OuterPatch(TSubPatch*& Orphan) {
    TSubPatch* p = this;
    for (;;) {
        TuModuleOwner* h = p->HolderPatch();
        if (!h) {
            Orphan = p;
            return nullptr;
        }
        auto* inner = dynamic_cast<TSubPatch*>(h);
        if (!inner) {
            Orphan = nullptr;
            return h;
        }
        p = inner;
    }
}

// A sub-patch held directly by an ordinary patch has depth 1, one inside that has depth 2.
int32_t TSubPatch::NestingDepth() const {
    int32_t depth = 1;
    for (auto* p = dynamic_cast<const TSubPatch*>(HolderPatch()); p;
         p = dynamic_cast<const TSubPatch*>(p->HolderPatch()))
        ++depth;
    return depth;
}

// The whole tree shares one lock, so a change in an inner patch also keeps the outer block out.
// The TuPatch:: qualifier matters: a plain call on the orphan would come back to this override,
// find the same orphan and recurse without end.
void TSubPatch::LockPatch() {
    TSubPatch* orphan = nullptr;
    if (TuModuleOwner* outer = OuterPatch(orphan))
        outer->LockPatch();
    else
        orphan->TuPatch::LockPatch();
}

// Looks the lock's owner up again, so the holder must not move to another patch between LockPatch
// and this call.
void TSubPatch::unLockPatch() {
    TSubPatch* orphan = nullptr;
    if (TuModuleOwner* outer = OuterPatch(orphan))
        outer->unLockPatch();
    else
        orphan->TuPatch::unLockPatch();
}

// The action is left with the patch whose lock is really used, so it waits for the right release.
void TSubPatch::AfterPatchLock(std::function<void()> A) {
    TSubPatch* orphan = nullptr;
    if (TuModuleOwner* outer = OuterPatch(orphan))
        outer->AfterPatchLock(std::move(A));
    else
        orphan->TuPatch::AfterPatchLock(std::move(A));
}

bool TSubPatch::HoldsPatchLock() {
    TSubPatch* orphan = nullptr;
    TuModuleOwner* outer = OuterPatch(orphan);
    return outer ? outer->HoldsPatchLock() : orphan->TuPatch::HoldsPatchLock();
}

bool TSubPatch::TryLockPatch() {
    TSubPatch* orphan = nullptr;
    TuModuleOwner* outer = OuterPatch(orphan);
    return outer ? outer->TryLockPatch() : orphan->TuPatch::TryLockPatch();
}

TuModuleOwner* TSubPatch::getRootPatch() {
    TSubPatch* orphan = nullptr;
    TuModuleOwner* outer = OuterPatch(orphan);
    return outer ? outer->getRootPatch() : orphan;
}

// Without a holder patch the result is this patch, not null, so a walk up the parents has to stop
// when a patch is its own parent.
TuModuleOwner* TSubPatch::getParentPatch() {
    TuModuleOwner* h = HolderPatch();
    return h ? h : this;
}

bool TSubPatch::loading() const {
    TuModuleOwner* r = const_cast<TSubPatch*>(this)->getRootPatch();
    // The comparison ends the recursion: a sub-patch that is its own root answers from its own
    // state instead of asking itself again.
    return r != this ? r->loading() : TuPatch::loading();
}

TuControlBase* TSubPatch::GetControlPanel() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetControlPanel() : nullptr;
}

TuControlBase* TSubPatch::GetContainer() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetContainer() : nullptr;
}

TuControlBase* TSubPatch::GetPopup() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetPopup() : nullptr;
}

TuControlBase* TSubPatch::ParentRack() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->ParentRack() : nullptr;
}

float TSubPatch::GetGridFadeCoeff(TGetGridFadeMode M) {
    TuModuleOwner* h = HolderPatch();
    // Without a holder patch the factor is 1, which leaves the signal unscaled; the other
    // coefficients here do the same.
    return h ? h->GetGridFadeCoeff(M) : 1.0f;
}

float TSubPatch::GetGridAudioVolumeCoeff(TGetGridFadeMode M) {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetGridAudioVolumeCoeff(M) : 1.0f;
}

int32_t TSubPatch::GetGridFadeState() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetGridFadeState() : 0;
}

float TSubPatch::GetAboutToStopCoeff() {
    TuModuleOwner* h = HolderPatch();
    return h ? h->GetAboutToStopCoeff() : 1.0f;
}

void TSubPatch::StructureChanged() {
    if (OnStructureChanged) OnStructureChanged();
}

// The new sub-patch will lie one level below Owner. With a limit of 3, an owner at depth 2 is
// accepted and one at depth 3 refused, with an error in the trace. A null Owner is accepted.
bool InnerPatchMayNestIn(TuPatch* Owner, const char* What) {
    if (!Owner) return true;
    const int32_t limit = PatchTreeLimits().MaxDepth;
    if (Owner->NestingDepth() < limit) return true;
    TraceError(std::string(What) + " not made in patch " + Owner->GetPatchCaption() +
                   ": sub-patches nest at most " + std::to_string(limit) +
                   " levels (setup \"max sub-patch depth\")",
               true);
    return false;
}

// Climbs out of nested patches until it finds the module that stands in P. For a module inside a
// sub-patch held by H in patch A, asking for A gives H. The result is null when P does not enclose
// M.
TuModule* ModuleInPatch(TuModule* M, const TuModuleOwner* P) {
    while (M && M->Patch() != P) {
        auto* inner = dynamic_cast<TSubPatch*>(M->Patch());
        M = inner ? inner->Holder() : nullptr;
    }
    return M;
}

// A holder is reported before the modules inside it, and every voice is visited, so a module of a
// four-voice sub-patch turns up four times, once per copy. F must not add or remove modules,
// because the walk goes by index.
void ForEachModuleInTree(const TuPatch& Root, const std::function<void(TuModule*)>& F) {
    for (int32_t i = 0; i < Root.TabModulesLength(); ++i) {
        TuModule* m = Root.findModuleByIndex(i);
        F(m);
        if (auto* h = dynamic_cast<TInnerPatchHolder*>(m))
            for (int32_t k = 0; k < h->InnerPatchCount(); ++k)
                if (TSubPatch* p = h->InnerPatch(k)) ForEachModuleInTree(*p, F);
    }
}

// ---- The sub-patch module ---------------------------------------------------------------

namespace {

// The holder's own patch as a patch model (null when it has none).
TuPatch* PatchOf(TuModule& M) {
    return dynamic_cast<TuPatch*>(M.Patch());
}

} // namespace

namespace {

// Object addresses: a sub-patch module names its voices "1", "2", ...
bool SubPatchVoicesOf(TuControlBase* AObject, std::vector<TuControlBase*>& AVoices) {
    auto* S = dynamic_cast<TpgSub_Patch*>(AObject);
    // AVoices is left untouched for any other object; it is cleared only once the object is known
    // to be a sub-patch module.
    if (!S) return false;
    AVoices.clear();
    for (int32_t i = 1; i <= S->nbPoly(); ++i)
        AVoices.push_back(S->Voice(i));
    return true;
}

} // namespace

TpgSub_Patch::TpgSub_Patch(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                           bool AIsAbstractModule)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    // The static's initialiser runs once, on the first construction, and installs the hook as a
    // side effect of the comma expression.
    static const bool kindsFilled = (TarvoObjectKinds().SubPatchVoices = &SubPatchVoicesOf, true);
    (void)kindsFilled;
    FCaption = "Sub Patch";
    // Voice 1 exists from construction on, and the destructor counts on it. It alone gets the
    // callbacks: copies change only by being loaded from it, and must not ask for another round of
    // copying.
    auto v = std::make_unique<TSubPatch>(this, ptSubpatch);
    v->PolyOrder = 1;
    v->SetPatchCaption(FCaption);
    v->OnStructureChanged = [this] { VoiceOneChanged(); };
    v->OnPortsChanged = [this] { PortsChanged(); };
    FVoices.push_back(std::move(v));
}

TpgSub_Patch::~TpgSub_Patch() {
    FAlive.reset(); // a rebuild still waiting for the patch lock finds the module gone
    // Removing modules would otherwise report changes, and the module would rebuild its terminals
    // while being destroyed.
    FVoices.front()->OnStructureChanged = nullptr;
    FVoices.front()->OnPortsChanged = nullptr;
    // The inner modules go while the holder is still whole (their lock is its patch's).
    while (!FVoices.empty())
        FVoices.pop_back();
}

void TpgSub_Patch::onQuery() {
    QueryLabel1 = "polyphony";
    QueryMinValue1 = 1;
    QueryMaxValue1 = MaxVoices;
    QueryDefaultValue1 = 1;
}

TSubPatch* TpgSub_Patch::InnerPatch(int32_t Index) const {
    return Index >= 0 && Index < nbPoly() ? FVoices[static_cast<size_t>(Index)].get() : nullptr;
}

// Voices count from 1 and the vector from 0: Voice(1) is InnerPatch(0), and Voice(0) is null.
TSubPatch* TpgSub_Patch::Voice(int32_t K) const {
    return InnerPatch(K - 1);
}

// Runs again whenever the terminals are rebuilt. The loop only adds missing voices, so existing
// ones and their contents stay, while the terminals are made anew from FPorts.
void TpgSub_Patch::CreateControls() {
    // The voices are made once, from the creation answer (a damaged file may hold any number).
    const int32_t wanted = std::clamp(QueryIdx1, 1, MaxVoices);
    // An answer of 4 adds three voices to the first, and 0 is raised to 1. When the load budget
    // gives no more modules, the loop ends with fewer voices.
    while (nbPoly() < wanted && TPatchLoadScope::TakeModule()) {
        auto v = std::make_unique<TSubPatch>(this, ptSubpatch);
        v->PolyOrder = nbPoly() + 1;
        v->SetPatchCaption(patch()->GetPatchCaption());
        FVoices.push_back(std::move(v));
    }
    // Keeps the number really made, so that the setting agrees with the voices after a clamp or a
    // spent budget.
    QueryIdx1 = nbPoly();
    FTerminals.clear();
    for (const TInnerPort& p : FPorts)
        FTerminals.push_back(MakePortTerminal(*this, p));
}

void TpgSub_Patch::SetSubPatchName(const std::string& Name) {
    FCaption = Name;
    for (auto& v : FVoices)
        v->SetPatchCaption(Name);
}

std::string TpgSub_Patch::SubPatchName() const {
    return patch()->GetPatchCaption();
}

bool TpgSub_Patch::OpenSubPatch(const std::string& AStoredName) {
    // Taken before opening and put back on success, so the sub-patch keeps its own name whatever
    // caption the opened patch brings.
    const std::string name = SubPatchName();
    // A sub-patch file that moved is searched for; the stored name stays otherwise.
    std::string FileName = AStoredName;
    LocateDocumentFile(FileName, this);
    const bool ok = patch()->openPatch(FileName);
    if (ok) SetSubPatchName(name);
    return ok;
}

void TpgSub_Patch::VoiceOneChanged() {
    // LoadData changes voice 1 many times and calls this once itself at the end, so changes
    // meanwhile are passed over.
    if (FLoading) return;
    LockPatch();
    // The scan has to come first: UpdateTerminals compares the terminals with FPorts, and the
    // copies find their controls through it.
    ScanVoiceOne();
    UpdateTerminals();
    AskForCopies();
    unLockPatch();
}

void TpgSub_Patch::ScanVoiceOne() {
    FPorts = ScanInnerPorts(*patch());
    // Empties the control lists of the other voices as well, because they matched the old ports.
    // Until a voice has been copied again, Process neither feeds it nor takes its outlets.
    FVoiceCtl.assign(FVoices.size(), {});
    for (const TInnerPort& p : FPorts)
        FVoiceCtl[0].push_back(p.Control);
}

void TpgSub_Patch::AskForCopies() {
    if (nbPoly() < 2 || FCopiesAsked) return;
    // Voice 1 changes under the patch lock, and the copies load their preset
    // lists, which take the preset lock (always taken before a patch lock):
    // they are made once the lock is let go, once for all the changes meanwhile.
    FCopiesAsked = true;
    std::weak_ptr<char> alive = FAlive;
    patch()->AfterPatchLock([this, alive] {
        if (alive.expired()) return;
        // Reset before copying, so that a change made during the copy can ask for another one.
        FCopiesAsked = false;
        if (!FLoading) CopyVoiceOne();
    });
}

void TpgSub_Patch::CopyVoiceOne() {
    TSubPatch& one = *patch();
    // The copies are one load: together they stay within the tree's budget.
    TPatchLoadScope load;
    TuMemIniFile ini("");
    // Voice 1 is written once to an ini in memory, and each of the other voices loads that same
    // text.
    one.SavePatchData(ini, "SP-");
    for (int32_t k = 1; k < nbPoly(); ++k) {
        TSubPatch& v = *FVoices[static_cast<size_t>(k)];
        // Not under the patch lock: the load takes it where it must.
        v.LoadPatchData(ini, "SP-");
        // The blocks read the voices' port controls under the lock.
        LockPatch();
        // Same modules in the same order as voice 1, until the "once in poly" ones go.
        std::vector<TuFader*> ctl;
        // Module pointers belong to voice 1, so each port is carried over by index: the module at
        // position 5 there is at position 5 in the copy. This has to be done before the loop below
        // deletes modules and shifts the positions.
        for (const TInnerPort& p : FPorts) {
            TuModule* m = v.findModuleByIndex(one.findModuleIndexByModule(p.Module));
            TuFader* c = nullptr;
            if (auto* port = dynamic_cast<TpgInOut_Module*>(m))
                c = port->inOutFader;
            else if (m && m->LengthTabFaders > 0)
                c = m->TabFaders[0].Control;
            ctl.push_back(c);
        }
        // Goes backwards so that a deletion does not move the modules still to be looked at.
        // Modules marked once in poly remain in voice 1 only.
        for (int32_t i = v.TabModulesLength() - 1; i >= 0; --i) {
            TuModule* m = v.findModuleByIndex(i);
            if (!m->HasOnceInPolyOption || !m->OnceInPoly) continue;
            // A port control inside the module about to go becomes null, so Process skips it for
            // this voice instead of using a deleted fader.
            for (size_t j = 0; j < FPorts.size(); ++j)
                if (ctl[j] && ctl[j]->GetModuleParent() == m) ctl[j] = nullptr;
            v.delModule(i);
        }
        // Handed over in one move while the lock is still held, so a block sees the old list or
        // the complete new one.
        if (static_cast<size_t>(k) < FVoiceCtl.size()) FVoiceCtl[static_cast<size_t>(k)] = std::move(ctl);
        unLockPatch();
    }
}

void TpgSub_Patch::PortsChanged() {
    if (FLoading) return;
    LockPatch();
    FPorts = ScanInnerPorts(*patch());
    // With the number of ports unchanged, as after a rename, the copies stay and only voice 1's
    // controls are read again. A different number calls for new lists and new copies.
    if (!FVoiceCtl.empty() && FVoiceCtl[0].size() == FPorts.size()) {
        for (size_t j = 0; j < FPorts.size(); ++j)
            FVoiceCtl[0][j] = FPorts[j].Control;
    } else {
        ScanVoiceOne();
        AskForCopies();
    }
    UpdateTerminals();
    unLockPatch();
}

void TpgSub_Patch::UpdateTerminals() {
    // Terminals come first in the module's list, in port order.
    bool same = FTerminals.size() == FPorts.size();
    // Reads TabFaders by port position, which works only because CreateControls registers the port
    // terminals first. A difference in name, flow or direction is enough for a rebuild.
    for (size_t j = 0; same && j < FPorts.size(); ++j) {
        const TuFader* f = FTerminals[j];
        same = f->GetCaption() == FPorts[j].Name && f->GetFlowType() == FPorts[j].Flow &&
               TabFaders[static_cast<size_t>(j)].TerminalIn == FPorts[j].In;
    }
    if (same) return;
    // Left empty, so the values now shown on the terminals are the ones carried over.
    std::vector<std::string> none;
    RecreateTerminalsKeepingValues(*this, none);
    // The rebuild made new faders, so the wires in the holder's patch have to be attached to them
    // again.
    if (TuPatch* p = PatchOf(*this))
        if (const int32_t i = p->findModuleIndexByModule(this); i >= 0) p->ReconnectByName(i, false);
}

void TpgSub_Patch::Process() {
    // A patch switched on again marks its sub-patches too (On Activ fires inside).
    if (auto* holder = dynamic_cast<TPatchModel*>(Patch()); holder && holder->JustActivatedNow())
        for (auto& v : FVoices)
            v->SetJustActivated();
    // Taking the smaller count keeps both lists within range should ports and terminals differ in
    // number.
    const size_t ports = std::min(FPorts.size(), FTerminals.size());
    for (size_t j = 0; j < ports; ++j) {
        if (!FPorts[j].In) continue;
        TEVT& v = *FTerminals[j]->EVT;
        // A stream inlet that no wire refreshes is silent rather than repeating its last block.
        if (!TabFaders[j].connected) {
            const TFlowType ft(FPorts[j].Flow);
            if (ft.isType(AUDIO))
                v.ClearAudio();
            else if (ft.isType(MIDI))
                v.Clear();
        }
        // A voice not copied yet has a short list, and a port whose module was removed has a null
        // entry; both are passed over.
        for (auto& ctl : FVoiceCtl)
            if (j < ctl.size() && ctl[j]) DeliverToPort(v, ctl[j]);
    }
    // The voices run after all inlets are delivered and before any outlet is read, so the output
    // belongs to the same block as the input.
    for (auto& v : FVoices)
        v->Process(false);
    for (size_t j = 0; j < ports; ++j) {
        if (FPorts[j].In) continue;
        TEVT& out = *FTerminals[j]->EVT;
        const TPortGather mode = PortGatherMode(FPorts[j].Flow);
        // The first voice overwrites the outlet, which drops the last block's contents; later
        // voices add to it or are appended. Audio samples 0.2, 0.3 and 0.1 give 0.6.
        bool first = true;
        for (auto& ctl : FVoiceCtl) {
            TuFader* c = j < ctl.size() ? ctl[j] : nullptr;
            if (!c) continue;
            if (first) {
                c->EVT->copyto(out);
                first = false;
                if (mode == pgFirst) break;
            } else if (mode == pgSum) {
                out.AddEVT(*c->EVT);
            } else {
                out.ConcatEVT(*c->EVT);
            }
        }
    }
}

// Modules in the voices may depend on modules outside. Each of those is translated to the module
// that stands for it in the holder's own patch; this module itself is left out, as it cannot run
// before itself. Out can hold the same module several times, for instance once per voice.
void TpgSub_Patch::ModulesToRunFirst(std::vector<TuModule*>& Out) {
    std::vector<TuModule*> outer;
    for (auto& v : FVoices)
        ForEachModuleInTree(*v, [&](TuModule* m) {
            if (auto* o = dynamic_cast<TOuterRunOrder*>(m)) o->OuterModulesToRunFirst(outer);
        });
    for (TuModule* m : outer)
        if (TuModule* here = ModuleInPatch(m, Patch()); here && here != this) Out.push_back(here);
}

void TpgSub_Patch::AllNotesOFF() {
    TuModule::AllNotesOFF();
    for (auto& v : FVoices)
        v->AllNotesOFF();
}

void TpgSub_Patch::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    AIniFile.WriteString(nam, "NAME", SubPatchName());
    // Only voice 1 is written, since the others are made from it. The "SP-" suffix has to match
    // LoadData and the InnerPatches entry below.
    patch()->SaveData(AIniFile, nam + "SP-");
}

// The inner patch loads first, because its ports decide which terminals exist. FLoading has to be
// off again before VoiceOneChanged, which would otherwise return at once and leave the module
// without terminals for its saved values.
void TpgSub_Patch::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    FLoading = true;
    patch()->LoadData(AIniFile, nam + "SP-");
    FLoading = false;
    SetSubPatchName(AIniFile.ReadString(nam, "NAME", FCaption));
    VoiceOneChanged();
    // The terminals exist now: their values can load.
    TuModule::LoadData(AIniFile, nam);
}

void RegisterSubPatchModules(TModuleTypeTable& Table) {
    TModuleTypeEntry e;
    e.Num = ModuleTypeSubPatch;
    e.ClassName = "TpgSub_Patch";
    e.Caption = "Sub Patch";
    e.Family = "Patch";
    e.Create = [](const TModuleCreateArgs& a) -> TuModule* {
        // Too deep a nesting gives null instead of a module, so the code that calls Create has to
        // allow for that.
        if (!InnerPatchMayNestIn(a.Owner, "sub-patch")) return nullptr;
        return NewModule<TpgSub_Patch>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
    };
    e.InnerPatches = [](TuMemIniFile&, const std::string& Section, int32_t QIdx1,
                        std::vector<TInnerPatchSection>& Out) {
        // Names the section that holds the inner patch and how many voices are made from it,
        // clamped as in CreateControls: a stored 0 counts as 1.
        Out.push_back({Section + "SP-", std::clamp(QIdx1, 1, MaxVoices)});
    };
    Table.Register(std::move(e));
}

} // namespace tarvo
