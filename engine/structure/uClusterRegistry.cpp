/*
 * Keeps a list of cluster names with their controls and has the cluster modules rebuild from it.
 * Changes arrive through the two callbacks set by InstallClusterServices: each edits the entries
 * first and runs UpdateAllClusters after, so a rebuild reads the new state. One lock guards both
 * lists, and either may be null.
 */
#include "engine/structure/uClusterRegistry.h"

#include <mutex>

#include "controls/base/uControlBase.h"
#include "controls/base/uControlServices.h"
#include "controls/standard/uFader.h"
#include "core/base/uStringsUtils.h"
#include "core/model/uGlobals.h"

namespace tarvo {

namespace {

std::recursive_mutex& RegistryLock() {
    static std::recursive_mutex m;
    return m;
}

// Runs from the end so that a deletion never moves an entry still to be looked at. The caller
// holds the registry lock.
void RemoveEntries(TuList<TClusterItem>& L, const void* AControl) {
    for (int32_t i = L.Count() - 1; i >= 0; --i)
        if (L[i].control == AControl) L.Delete(i);
}

} // namespace

void AddToClustersList(const std::string& ANames, TuControlBase* AControl) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    TuList<TClusterItem>* list = TarvoSettings.ClustersList;
    if (!list || !AControl) return;
    RemoveEntries(*list, AControl);
    size_t start = 0;
    // The bound is <= so that the piece after the last comma is read even when empty: "a, b,"
    // gives A, then B, then an empty piece at start 5, which is skipped, and start 6 ends the
    // loop.
    while (start <= ANames.size()) {
        size_t comma = ANames.find(',', start);
        if (comma == std::string::npos) comma = ANames.size();
        const std::string name = UpperCaseASCII(TrimControls(ANames.substr(start, comma - start)));
        if (!name.empty()) list->Add({name, AControl});
        start = comma + 1;
    }
}

void RemoveFromClustersList(TuControlBase* AControl) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    if (TuList<TClusterItem>* list = TarvoSettings.ClustersList) RemoveEntries(*list, AControl);
}

// AName is compared as given while entries are stored upper-cased, so the caller passes an
// upper-cased name. Each match is dereferenced, so a control has to leave the list before its
// memory is freed.
std::vector<TuControlBase*> ClusterMembers(const std::string& AName) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    std::vector<TuControlBase*> out;
    if (TuList<TClusterItem>* list = TarvoSettings.ClustersList)
        for (const TClusterItem& e : *list) {
            auto* c = static_cast<TuControlBase*>(e.control);
            if (e.name == AName && !c->IsDestroyed()) out.push_back(c);
        }
    return out;
}

std::vector<std::string> ClustersOf(const TuControlBase* AControl) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    std::vector<std::string> out;
    if (TuList<TClusterItem>* list = TarvoSettings.ClustersList)
        for (const TClusterItem& e : *list)
            if (e.control == AControl) out.push_back(e.name);
    return out;
}

void AddClusterModule(TClusterModuleIntf* AModule) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    if (TModuleRefList* list = TarvoSettings.ClustersModulesList) {
        auto* o = dynamic_cast<TObject*>(AModule);
        if (o) list->AddUnique(o);
    }
}

void RemoveClusterModule(TClusterModuleIntf* AModule) {
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    if (TModuleRefList* list = TarvoSettings.ClustersModulesList)
        list->RemoveAll(dynamic_cast<TObject*>(AModule));
}

void UpdateAllClusters() {
    std::vector<TObject*> modules;
    {
        std::lock_guard<std::recursive_mutex> g(RegistryLock());
        if (TModuleRefList* list = TarvoSettings.ClustersModulesList)
            modules.assign(list->begin(), list->end());
    }
    // A rebuild reads the registry and takes its patch lock: no registry lock here.
    for (TObject* o : modules) {
        {
            // Looks o up by address only, because an earlier rebuild may have destroyed it and the
            // cast below dereferences it. A module that joins during the loop is not in the copy
            // and waits for the next call.
            std::lock_guard<std::recursive_mutex> g(RegistryLock());
            TModuleRefList* list = TarvoSettings.ClustersModulesList;
            if (!list || list->IndexOf(o) < 0) continue; // left during an earlier rebuild
        }
        if (auto* m = dynamic_cast<TClusterModuleIntf*>(o)) m->UpdateFadersList();
    }
}

void InstallClusterServices() {
    StandardControlServices().UpdateClusters = [](const std::string& ANames, TuControlBase* AControl) {
        AddToClustersList(ANames, AControl);
        UpdateAllClusters();
    };
    ControlServices().RemoveFromClusters = [](TuControlBase* AControl) {
        RemoveFromClustersList(AControl);
        UpdateAllClusters();
    };
}

} // namespace tarvo
