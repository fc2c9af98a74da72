#pragma once
// The cluster registry: a program-wide list of (name, control) entries. A
// control joins the clusters named in its "cluster name" line (a comma list);
// a cluster module gathers, anywhere in the program, the controls registered
// under its name. Cluster modules register themselves in the list of cluster
// modules and rebuild their members when UpdateAllClusters runs.
//
// The entries live in TarvoSettings.ClustersList and the modules in
// TarvoSettings.ClustersModulesList; while start-up has not created them the
// operations do nothing.
//
// Threads: the lists are guarded by the registry's own lock (any thread).
// UpdateAllClusters runs each module's rebuild in the caller's thread, with no
// registry lock held; other subsystems ask the main form for it by posting
// idUpdateAllClusters.
#include <cstdint>
#include <string>
#include <vector>

namespace tarvo {

class TuControlBase;
class TuFader;

// WParam to the main form: run UpdateAllClusters on the main thread.
inline constexpr intptr_t idUpdateAllClusters = 0xFABD081;

// What the registry asks of a cluster module.
class TClusterModuleIntf {
  public:
    virtual ~TClusterModuleIntf() = default;
    // Rebuilds the module's members from the registry.
    virtual void UpdateFadersList() = 0;
    // The members in the order the module's grid step indexes them (a
    // member may have gone: null).
    virtual int32_t ClusterControlCount() const { return 0; }
    virtual TuFader* ClusterControl(int32_t) const { return nullptr; }
};

// Removes AControl's entries, then adds one per comma-separated name of
// ANames (trimmed, upper-cased; empty names are skipped).
void AddToClustersList(const std::string& ANames, TuControlBase* AControl);
// Removes every entry of AControl.
void RemoveFromClustersList(TuControlBase* AControl);
// The live controls registered under exactly AName, in registry order.
std::vector<TuControlBase*> ClusterMembers(const std::string& AName);
// The cluster names AControl is registered under, in registry order.
std::vector<std::string> ClustersOf(const TuControlBase* AControl);

// A cluster module joins (when it creates its controls) or leaves (when destroyed).
void AddClusterModule(TClusterModuleIntf* AModule);
void RemoveClusterModule(TClusterModuleIntf* AModule);
// Every cluster module rebuilds its members.
void UpdateAllClusters();

// Gives the controls their cluster services: a changed "cluster name" line
// re-registers the control and rebuilds the clusters, and a control leaving
// remote control leaves its clusters.
void InstallClusterServices();

} // namespace tarvo
