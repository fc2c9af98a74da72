/*
 * Runs a patch as a subroutine: a call finds its procedure by upper-cased name in one process-wide
 * registry, mirrors the procedure's ports as terminals and executes the patch from its own
 * Process. Changes travel the other way, from the procedure through UpdateProcedureCalls to
 * Refresh in the calls, which rebuild their terminals when the layout differs. The registry's lock
 * covers the lists and the upper-cased names, the patch's root lock covers an execution; Process
 * holds the first until it has the second. LoopCounter and LoopTotal on the patch feed the Loop
 * Counter module.
 */
#include "engine/structure/uProcedure.h"

#include <algorithm>
#include <mutex>

#include "controls/standard/uFader.h"
#include "controls/standard/uSwitch.h"
#include "core/base/uStringsUtils.h"
#include "core/log/uTrace.h"
#include "core/model/uFlowTypes.h"
#include "engine/modules/uModuleServices.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatchFile.h"

namespace tarvo {

namespace {

// The procedures and the calls of the process. The processing thread only
// tries the lock: it never waits for a registration.
struct TProcedureRegistry {
    // Not recursive: code that holds it must leave the locked scope before calling FindProcedure,
    // UpdateProcedureCalls or Refresh, which lock it themselves.
    std::mutex Lock;
    std::vector<TpgProcedure*> Procedures; // in registration order
    std::vector<TpgProcedure_Call*> Calls;
};

TProcedureRegistry& Registry() {
    static TProcedureRegistry r;
    return r;
}

// The caller holds the registry's lock. Of two procedures with one name the earlier registration
// answers, and the later one takes over once the first is renamed or gone. An empty name finds
// nothing.
TpgProcedure* FindLocked(const std::string& Upper) {
    for (TpgProcedure* p : Registry().Procedures)
        if (!Upper.empty() && p->FNameUpper == Upper) return p;
    return nullptr;
}

template <class T> void Remove(std::vector<T*>& V, T* X) {
    V.erase(std::remove(V.begin(), V.end(), X), V.end());
}

bool IsText(uint32_t Flow) {
    return TFlowType(Flow).isType(ALL_TEXT);
}

// Elements a looping input hands out: items of a comma text, values of anything else.
int32_t ElementCount(TEVT& E, uint32_t Flow) {
    // A value without cells counts 0, so Execute runs nothing when this is the only looping input.
    if (E.Flen <= 0) return 0;
    return IsText(Flow) ? E.GetTextLineCount() : E.Flen;
}

void ElementOf(TEVT& E, uint32_t Flow, int32_t K, TEVT& Out) {
    Out.FlowType = E.FlowType;
    if (IsText(Flow)) {
        Out.SetText(E.GetTextLine(K));
        return;
    }
    Out.setLen(1);
    // A shorter input repeats its last cell: beside an input of 5 values, one of 3 gives cells 0,
    // 1, 2, 2, 2.
    Out.SetRawCell(0, E.RawCell(std::min(K, E.Flen - 1)));
}

} // namespace

// ---- Procedure --------------------------------------------------------------------------

TpgProcedure::TpgProcedure(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                           bool AIsAbstractModule)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    FCaption = "Procedure";
    FPatch = std::make_unique<TSubPatch>(this, ptProcedure);
    FPatch->SetPatchCaption(FCaption);
    FPatch->OnStructureChanged = [this] { InnerChanged(); };
    FPatch->OnPortsChanged = [this] { PortsChanged(); };
    std::lock_guard<std::mutex> g(Registry().Lock);
    FNameUpper = UpperCaseASCII(FCaption);
    Registry().Procedures.push_back(this);
}

TpgProcedure::~TpgProcedure() {
    {
        // Leaves the registry first, so that no call finds it while its patch is taken down. The
        // hooks are cleared before the patch goes, or its teardown could call back into this
        // object.
        std::lock_guard<std::mutex> g(Registry().Lock);
        Remove(Registry().Procedures, this);
    }
    FPatch->OnStructureChanged = nullptr;
    FPatch->OnPortsChanged = nullptr;
    FPatch.reset();
}

void TpgProcedure::CreateControls() {
    // Run only by its calls.
    DontNeedProcess = true;
}

std::string TpgProcedure::ProcedureName() const {
    return FCaption;
}

// Calls of the old name lose this procedure or pass to another of that name; calls of the new name
// may gain it. Both updates come after the locked block because they take the same lock. While
// loading they are left to the end of LoadData.
void TpgProcedure::SetCaption(const std::string& C) {
    const std::string old = FCaption;
    {
        std::lock_guard<std::mutex> g(Registry().Lock);
        FCaption = C;
        FNameUpper = UpperCaseASCII(C);
    }
    FPatch->SetPatchCaption(C);
    if (FLoading || old == C) return;
    UpdateProcedureCalls(old);
    UpdateProcedureCalls(C);
}

void TpgProcedure::InnerChanged() {
    FPorts = ScanInnerPorts(*FPatch);
    if (!FLoading) UpdateProcedureCalls(FCaption);
}

// No scan here: UpdateProcedureCalls rescans the procedure that answers to the name before it
// refreshes the calls.
void TpgProcedure::PortsChanged() {
    if (!FLoading) UpdateProcedureCalls(FCaption);
}

// The list is replaced under the patch lock because Execute keeps a reference to it for its whole
// run.
void TpgProcedure::RescanPorts() {
    LockPatch();
    FPorts = ScanInnerPorts(*FPatch);
    unLockPatch();
}

void TpgProcedure::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    AIniFile.WriteString(nam, "NAME", FCaption);
    FPatch->SaveData(AIniFile, nam + "SP-");
}

void TpgProcedure::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Keeps the structure hook and SetCaption from refreshing calls while the patch and name are
    // half loaded; one update at the end covers both. Without a NAME key the present caption
    // stays.
    FLoading = true;
    FPatch->LoadData(AIniFile, nam + "SP-");
    SetCaption(AIniFile.ReadString(nam, "NAME", FCaption));
    FPorts = ScanInnerPorts(*FPatch);
    FLoading = false;
    TuModule::LoadData(AIniFile, nam);
    UpdateProcedureCalls(FCaption);
}

// The lock is released on return, so the pointer is good only while the caller knows the procedure
// stays, as on the main thread.
TpgProcedure* FindProcedure(const std::string& Name) {
    std::lock_guard<std::mutex> g(Registry().Lock);
    return FindLocked(UpperCaseASCII(Name));
}

void UpdateProcedureCalls(const std::string& Name) {
    // A port may have been renamed without a change of the module list.
    if (TpgProcedure* p = FindProcedure(Name)) p->RescanPorts();
    const std::string upper = UpperCaseASCII(Name);
    // Gathered under the lock but refreshed after it, because Refresh locks the registry itself.
    std::vector<TpgProcedure_Call*> calls;
    {
        std::lock_guard<std::mutex> g(Registry().Lock);
        for (TpgProcedure_Call* c : Registry().Calls)
            if (UpperCaseASCII(c->ProcedureName()) == upper) calls.push_back(c);
    }
    for (TpgProcedure_Call* c : calls)
        c->Refresh();
}

// Climbs from the patch through its holders to the nearest procedure patch, so a module in nested
// sub-patches gets the index of the innermost procedure around it.
int32_t GetProcedureLoopCounter(TuModuleOwner* P) {
    for (auto* s = dynamic_cast<TSubPatch*>(P); s; s = dynamic_cast<TSubPatch*>(s->HolderPatch()))
        if (s->PatchType() == ptProcedure) return s->LoopCounter;
    return 0;
}

int32_t GetProcedureLoopCountTotal(TuModuleOwner* P) {
    for (auto* s = dynamic_cast<TSubPatch*>(P); s; s = dynamic_cast<TSubPatch*>(s->HolderPatch()))
        if (s->PatchType() == ptProcedure) return s->LoopTotal;
    return 1;
}

// ---- Procedure call ---------------------------------------------------------------------

TpgProcedure_Call::TpgProcedure_Call(TuComponent* AOwner, float L, float T, int32_t QIdx1, int32_t QIdx2,
                                     bool AIsAbstractModule)
    : TuModule(AOwner, L, T, QIdx1, QIdx2, AIsAbstractModule) {
    FCaption = "";
    std::lock_guard<std::mutex> g(Registry().Lock);
    Registry().Calls.push_back(this);
}

TpgProcedure_Call::~TpgProcedure_Call() {
    std::lock_guard<std::mutex> g(Registry().Lock);
    Remove(Registry().Calls, this);
}

// Can run again for a rebuild: an existing name field is kept, the rest is made anew from a copy
// of the current ports. When the procedure is missing, that copy is empty and only the name field
// remains.
void TpgProcedure_Call::CreateControls() {
    if (!NameField) {
        NameField = TuFader::CreateTextField(this, "procedure", FCaption, 0, 0);
        NameField->SetFlowType(TEXT);
    }
    // The name stays while the terminals behind it are rebuilt.
    registerControlDirectCallBack(NameField, false, false, true);
    TabFaders[0].NotDestroyed = true;
    {
        std::lock_guard<std::mutex> g(Registry().Lock);
        TpgProcedure* p = FindLocked(FNameUpper);
        FLayout = p ? p->Ports() : std::vector<TInnerPort>{};
    }
    FTerminals.clear();
    // FLayout, FTerminals and FElement share one index per port, which Execute also applies to the
    // procedure's own list.
    for (const TInnerPort& port : FLayout)
        FTerminals.push_back(MakePortTerminal(*this, port));
    FElement.clear();
    FElement.resize(FLayout.size());
    for (TEVT& e : FElement)
        e.create(nullptr, 1);
}

void TpgProcedure_Call::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (WParam == 0 && NameField && Sender == NameField) {
        // Restoring values during a rebuild may write the name field; reacting to it would rename
        // the call and enter Refresh again.
        if (!FRebuilding) SetProcedureName(NameField->EVT->GetText());
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgProcedure_Call::SetProcedureName(const std::string& Name) {
    {
        std::lock_guard<std::mutex> g(Registry().Lock);
        FCaption = Name;
        FNameUpper = UpperCaseASCII(Name);
    }
    if (NameField && NameField->EVT->GetText() != Name) NameField->EVT->SetText(Name);
    FSkipTraced = false;
    Refresh();
}

void TpgProcedure_Call::Refresh() {
    std::vector<TInnerPort> now;
    {
        std::lock_guard<std::mutex> g(Registry().Lock);
        TpgProcedure* p = FindLocked(FNameUpper);
        if (p) now = p->Ports();
    }
    if (SamePortLayout(now, FLayout)) return;
    // Values of terminals whose procedure is missing wait for it to come back.
    if (now.empty() && FPendingLines.empty()) {
        TuMemIniFile ini("");
        SaveTabFaders(ini, "TERMINALS");
        FPendingLines = ReadRawSection(ini, "TERMINALS");
    }
    std::vector<std::string> saved;
    // The swap hands the waiting lines to this rebuild and empties the store. A call loaded before
    // its procedure thus keeps its values until the procedure appears with ports.
    if (!now.empty()) saved.swap(FPendingLines);
    // The name stays the one asked for, whatever the kept values say.
    FRebuilding = true;
    RecreateTerminalsKeepingValues(*this, saved);
    FRebuilding = false;
    NameField->EVT->SetText(FCaption);
    if (auto* patch = dynamic_cast<TuPatch*>(Patch()))
        if (const int32_t i = patch->findModuleIndexByModule(this); i >= 0) patch->ReconnectByName(i, false);
}

// The base writes first, so a live value wins over a waiting line of the same key. Lines split at
// the first equals sign: a=b=c gives key a, value b=c.
void TpgProcedure_Call::SaveData(TuMemIniFile& AIniFile, const std::string& nam) {
    TuModule::SaveData(AIniFile, nam);
    // What waits for the procedure is saved too, under its own keys.
    for (const std::string& line : FPendingLines)
        if (const size_t eq = line.find('='); eq != std::string::npos && eq > 0)
            if (!AIniFile.ValueExists(nam, line.substr(0, eq)))
                AIniFile.WriteString(nam, line.substr(0, eq), line.substr(eq + 1));
}

void TpgProcedure_Call::LoadData(TuMemIniFile& AIniFile, const std::string& nam) {
    // Read before the base loads, since loading the name can already lead to Refresh, which takes
    // these lines. If terminals exist afterwards, nothing is left to wait for and the lines are
    // dropped.
    FPendingLines = ReadRawSection(AIniFile, nam);
    TuModule::LoadData(AIniFile, nam);
    if (!FLayout.empty()) FPendingLines.clear();
}

void TpgProcedure_Call::Skipped(const std::string& Why) {
    if (FSkipTraced) return;
    FSkipTraced = true;
    TraceWarningModule("procedure call skipped", FCaption + ": " + Why);
}

// The registry lock is kept until the patch lock is certain, so the procedure cannot leave the
// registry between being found and being entered. It is released before Execute because a call
// inside the procedure tries it again on the same thread. In a skipped block the outputs keep
// their former values.
void TpgProcedure_Call::Process() {
    std::unique_lock<std::mutex> reg(Registry().Lock, std::try_to_lock);
    if (!reg.owns_lock()) return; // a procedure is being registered or renamed
    TpgProcedure* p = FindLocked(FNameUpper);
    if (!p) return;
    TSubPatch& pp = *p->patch();
    TuModuleOwner* own = Patch();
    // In the caller's tree the lock is held already; another tree's is only tried.
    const bool otherTree = !own || pp.getRootPatch() != own->getRootPatch();
    if (otherTree && !pp.TryLockPatch()) {
        Skipped("its patch is busy");
        return;
    }
    // Held now: the procedure cannot go while it runs.
    reg.unlock();
    // Stops recursion: a call of a procedure from inside itself, even through another procedure,
    // arrives here with the flag still set.
    if (p->Executing)
        Skipped("it is already executing");
    else {
        p->Executing = true;
        try {
            Execute(*p);
        } catch (...) {
            // Without this reset an exception would leave the procedure marked as executing and
            // later calls would be skipped.
            p->Executing = false;
            if (otherTree) pp.unLockPatch();
            throw;
        }
        p->Executing = false;
    }
    if (otherTree) pp.unLockPatch();
}

void TpgProcedure_Call::Execute(TpgProcedure& P) {
    const std::vector<TInnerPort>& ports = P.Ports();
    // The procedure's ports can change before this call is refreshed, so only indexes present in
    // all three lists are used.
    const size_t n = std::min({ports.size(), FTerminals.size(), FLayout.size()});
    int32_t count = 1;
    bool looping = false;
    // The first looping input replaces the default of 1 and further ones can only raise it: counts
    // 3 and 5 give 5, a single empty input gives 0 and no execution.
    for (size_t j = 0; j < n; ++j)
        if (ports[j].In && ports[j].Module->RepeatForEach) {
            const int32_t c = ElementCount(*FTerminals[j]->EVT, ports[j].Flow);
            count = looping ? std::max(count, c) : c;
            looping = true;
        }
    TSubPatch& pp = *P.patch();
    pp.LoopTotal = count;
    // Gathering outputs start empty in each call. With a count of 0 they stay empty, while the
    // other outputs keep their earlier value.
    for (size_t j = 0; j < n; ++j)
        if (!ports[j].In && ports[j].Module->RepeatForEach) FTerminals[j]->EVT->setLen(0);
    for (int32_t k = 0; k < count; ++k) {
        pp.LoopCounter = k;
        for (size_t j = 0; j < n; ++j) {
            if (!ports[j].In) continue;
            TEVT& v = *FTerminals[j]->EVT;
            if (ports[j].Module->RepeatForEach) {
                ElementOf(v, ports[j].Flow, k, FElement[j]);
                DeliverToPort(FElement[j], ports[j].Control);
            } else if (k == 0) {
                DeliverToPort(v, ports[j].Control);
            }
        }
        // Marked again for each k, so that On Execution triggers in every execution and not just
        // once per block.
        pp.SetJustActivated();
        pp.Process(false);
        for (size_t j = 0; j < n; ++j) {
            if (ports[j].In) continue;
            TEVT& out = *FTerminals[j]->EVT;
            const TEVT& v = *ports[j].Control->EVT;
            // Gathering follows execution order: texts a and b become a,b, and executions giving 1
            // and 2 values make 3 cells. The other outputs are copied after the last execution
            // only.
            if (!ports[j].Module->RepeatForEach) {
                if (k == count - 1) v.copyto(out);
            } else if (IsText(ports[j].Flow)) {
                out.ConcatEVTWithComma(v);
            } else {
                out.ConcatEVT(v);
            }
        }
    }
    pp.LoopCounter = 0;
}

// ---- On Execution and Loop Counter ------------------------------------------------------

void TpgProcedure_On_Execution::CreateControls() {
    LogicOut = TuSwitch::CreateTriggerLed(this, "trigger", 0, 0);
    LogicOut->DontNeedSave = LongBoolTrue;
    registerControl(LogicOut, false, true, true);
    LogicOut->CallBackProc = {};
    FCaption = "On Execution";
}

void TpgProcedure_On_Execution::Process() {
    auto* p = dynamic_cast<TPatchModel*>(Patch());
    TEVT& e = *LogicOut->EVT;
    // Written in every run, 1 or 0, so a trigger does not linger into the next one.
    e.setLen(1);
    if (p && p->JustActivatedNow()) {
        LogicOut->SetValue(1, false);
        e.Pvalue[0] = 1;
        LogicOut->Flash();
    } else {
        e.Pvalue[0] = 0;
    }
}

void TpgProcedure_Loop_Counter::CreateControls() {
    Out1 = TuFader::CreateIntValue(this, "out", 0, 0, "");
    Out1->SetMinMax(0, 128);
    registerControl(Out1, false, true, true);
    total = TuFader::CreateFloatValue(this, "total", 0, 0, "", "%.0f");
    total->SetMinMax(0, 128);
    registerControl(total, false, true, true);
    total->CallBackProc = {};
    start = TuSwitch::CreateTriggerLed(this, "start", 0, 0);
    registerControl(start, false, true, true);
    start->CallBackProc = {};
    for (TuFader* f : {Out1, total, static_cast<TuFader*>(start)})
        f->DontNeedSave = LongBoolTrue;
    FCaption = "Loop Counter";
}

// With a total of 3, out gives 0, 1, 2 and start gives 1, 0, 0. Outside a procedure out, total and
// start stay at 0, 1 and 1.
void TpgProcedure_Loop_Counter::Process() {
    const int32_t k = GetProcedureLoopCounter(Patch());
    for (auto [f, v] : {std::pair{Out1, k}, std::pair{total, GetProcedureLoopCountTotal(Patch())},
                        std::pair{static_cast<TuFader*>(start), k == 0 ? 1 : 0}}) {
        f->EVT->setLen(1);
        f->EVT->Pvalue[0] = static_cast<float>(v);
    }
}

void RegisterProcedureModules(TModuleTypeTable& Table) {
    TModuleTypeEntry procedure;
    procedure.Num = ModuleTypeProcedure;
    procedure.ClassName = "TpgProcedure";
    procedure.Caption = "Procedure";
    procedure.Family = "Patch";
    procedure.Create = [](const TModuleCreateArgs& a) -> TuModule* {
        if (!InnerPatchMayNestIn(a.Owner, "procedure")) return nullptr;
        return NewModule<TpgProcedure>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
    };
    // Derives the inner patch's section from the module's section alone, without an instance, so
    // the SP- suffix must match SaveData and LoadData.
    procedure.InnerPatches = [](TuMemIniFile&, const std::string& Section, int32_t,
                                std::vector<TInnerPatchSection>& Out) {
        Out.push_back({Section + "SP-", 1});
    };
    Table.Register(std::move(procedure));
    Table.Register({ModuleTypeOnExecution, "TpgProcedure_On_Execution", "On Execution", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgProcedure_On_Execution>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2,
                                                                    false);
                    }});
    Table.Register({ModuleTypeLoopCounter, "TpgProcedure_Loop_Counter", "Loop Counter", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgProcedure_Loop_Counter>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2,
                                                                    false);
                    }});
    // 809: no module family gives the call a number; none uses this one.
    Table.Register(
        {ModuleTypeProcedureCall, "TpgProcedure_Call", "", "", [](const TModuleCreateArgs& a) -> TuModule* {
             return NewModule<TpgProcedure_Call>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
         }});
    ModuleServices().UpdateProcedureCalls = UpdateProcedureCalls;
}

} // namespace tarvo
