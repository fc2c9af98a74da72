/*
 * Passes a value by name within one root patch's tree: a Set holds it and a Get copies it out in
 * Process. A Set that comes, goes or is renamed raises a shared generation count; a Get that sees
 * a new count asks its patch to recompile, and while the list is rebuilt Resolve finds the Set
 * again and the Get is ordered after it. The registry's lock covers the names, the list of Gets
 * and the search.
 */
#include "engine/structure/uQuickLink.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uEVT.h"
#include "core/model/uFlowTypes.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

namespace {

struct TQuickLinkRegistry {
    std::mutex Lock;
    std::vector<TpgQuickLink_Get*> Gets;
    // Raised whenever a Set comes, goes or is renamed: the Gets look again.
    std::atomic<uint64_t> Generation{1};
};

TQuickLinkRegistry& Registry() {
    static TQuickLinkRegistry r;
    return r;
}

void Announce() {
    Registry().Generation.fetch_add(1, std::memory_order_acq_rel);
}

std::string LinkName(const TuFader* F) {
    return UpperCaseASCII(TrimControls(F->EVT->GetText()));
}

// The name inlet, first terminal of both modules.
TuFader* MakeNameInlet(TuModule& M) {
    TuFader* f = TuFader::CreateTextField(&M, "name", "", 0, 0);
    M.registerControlDirectCallBack(f, true, false, true);
    return f;
}

// Shared by both modules: the Set's value is an inlet and can be saved, the Get's is an outlet
// that Process rewrites every block.
TuFader* MakeValue(TuModule& M, bool In) {
    TuFader* f = TuFader::CreateFloatValue(&M, "value", 0, 0, "", "%g");
    f->SetFlowType(GENERIC);
    f->EVT->MinMaxNoLimit = true;
    f->AllowZeroLenAsInput = LongBoolTrue;
    f->AllowNullEvtAsInput = LongBoolTrue;
    if (!In) f->DontNeedSave = LongBoolTrue;
    M.registerControlNoCallBack(f, In, !In, true);
    return f;
}

} // namespace

// ---- Set --------------------------------------------------------------------------------

TpgQuickLink_Set::~TpgQuickLink_Set() {
    {
        // Process reads through Source with no check but for null, so each Get of this Set must be
        // cleared before the Set goes; it then gives NULL until it finds another.
        std::lock_guard<std::mutex> g(Registry().Lock);
        for (TpgQuickLink_Get* get : Registry().Gets)
            if (get->Source == this) get->Source = nullptr;
    }
    Announce();
}

void TpgQuickLink_Set::CreateControls() {
    QLname = MakeNameInlet(*this);
    Value = MakeValue(*this, true);
    // The value arrives by its wire; the Gets read it.
    DontNeedProcess = true;
    FCaption = "Set Quick Link";
    Announce();
}

void TpgQuickLink_Set::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (QLname && Sender == QLname) {
        {
            std::lock_guard<std::mutex> g(Registry().Lock);
            NameUpper = LinkName(QLname);
        }
        // Raised after the name is stored, so a Get that sees the new count also finds the new
        // name.
        Announce();
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

// Orders nothing. The call shows that the Set is now part of a list, which the announcement in
// CreateControls could come too early for. It must happen only once: each raise makes the Gets
// recompile, so raising it on every recompile would never end.
void TpgQuickLink_Set::ModulesToRunFirst(std::vector<TuModule*>& /*Out*/) {
    if (FAnnounced) return;
    FAnnounced = true;
    Announce();
}

// ---- Get --------------------------------------------------------------------------------

TpgQuickLink_Get::~TpgQuickLink_Get() {
    std::lock_guard<std::mutex> g(Registry().Lock);
    auto& v = Registry().Gets;
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

void TpgQuickLink_Get::CreateControls() {
    QLname = MakeNameInlet(*this);
    Value = MakeValue(*this, false);
    FCaption = "Get Quick Link";
    std::lock_guard<std::mutex> g(Registry().Lock);
    Registry().Gets.push_back(this);
}

void TpgQuickLink_Get::CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) {
    if (QLname && Sender == QLname) {
        {
            std::lock_guard<std::mutex> g(Registry().Lock);
            NameUpper = LinkName(QLname);
        }
        // The count starts at 1 and rises, so 0 marks the Source as outdated.
        FGeneration = 0;
        if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
        return;
    }
    TuModule::CallBack(Sender, Msg, WParam, LParam);
}

void TpgQuickLink_Get::Resolve() {
    TuModuleOwner* own = Patch();
    auto* root = own ? dynamic_cast<TuPatch*>(own->getRootPatch()) : nullptr;
    std::lock_guard<std::mutex> g(Registry().Lock);
    // Read before the search: a change announced meanwhile leaves this Get behind the count and
    // brings another search.
    FGeneration = Registry().Generation.load(std::memory_order_acquire);
    Source = nullptr;
    if (root && !NameUpper.empty())
        ForEachModuleInTree(*root, [&](TuModule* m) {
            // Later matches overwrite earlier ones, so of two Sets with one name the last in tree
            // order is used.
            if (auto* s = dynamic_cast<TpgQuickLink_Set*>(m); s && s->NameUpper == NameUpper) Source = s;
        });
}

void TpgQuickLink_Get::ModulesToRunFirst(std::vector<TuModule*>& Out) {
    Resolve();
    // After the Set, or after the module of this patch that holds it.
    if (TuModule* m = ModuleInPatch(Source, Patch()); m && m != this) Out.push_back(m);
}

// Resolves on its own, so the answer does not depend on ModulesToRunFirst having run before.
void TpgQuickLink_Get::OuterModulesToRunFirst(std::vector<TuModule*>& Out) {
    Resolve();
    if (Source) Out.push_back(Source);
}

void TpgQuickLink_Get::Process() {
    // Only asks for a recompile, since another Set also needs another run order; the copy below
    // still uses the present Source.
    if (FGeneration != Registry().Generation.load(std::memory_order_acquire))
        if (TuModuleOwner* p = Patch()) p->SetNeedRecompile(true);
    TEVT& out = *Value->EVT;
    if (Source)
        Source->Value->EVT->copyto(out);
    else
        out.SetNULL();
}

void RegisterQuickLinkModules(TModuleTypeTable& Table) {
    // 990 and 991: no module family gives quick links a number; none uses these.
    Table.Register({ModuleTypeQuickLinkSet, "TpgQuickLink_Set", "Set Quick Link", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgQuickLink_Set>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                    }});
    Table.Register({ModuleTypeQuickLinkGet, "TpgQuickLink_Get", "Get Quick Link", "Patch",
                    [](const TModuleCreateArgs& a) -> TuModule* {
                        return NewModule<TpgQuickLink_Get>(a.Owner, a.L, a.T, a.QIdx1, a.QIdx2, false);
                    }});
}

} // namespace tarvo
