#pragma once
// Quick links: a value passed by name, without a wire, inside one root patch
// and the patches held in it. A Set module takes a value under a name; every
// Get module of the same name (upper-cased) in the same tree gives it out in
// the same block: when a patch rebuilds its list, each Get finds its Set (the
// last one in module order, inner patches at their holder's place) and is
// ordered after it, or after the module of its patch that holds it.
//
// Type numbers: Set 990 and Get 991, numbers no module family uses.
//
// Threads: Get's Process runs on the thread that processes its patch; it
// reads its Set under the root lock that both share. Names change on the main
// thread; a change is seen by the Gets at their next block, which rebuilds the
// list (the registry's generation).
#include <cstdint>
#include <string>
#include <vector>

#include "engine/modules/uModule.h"
#include "engine/structure/uSubPatch.h"

namespace tarvo {

class TuFader;
class TModuleTypeTable;

inline constexpr int32_t ModuleTypeQuickLinkSet = 990;
inline constexpr int32_t ModuleTypeQuickLinkGet = 991;

class TpgQuickLink_Set : public TuModule {
  public:
    using TuModule::TuModule;
    ~TpgQuickLink_Set() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // Announces the Set to the Gets once it sits in a compiled list.
    void ModulesToRunFirst(std::vector<TuModule*>& Out) override;

    TuFader* QLname = nullptr; // the name
    TuFader* Value = nullptr;
    std::string NameUpper; // under the registry's lock

  private:
    bool FAnnounced = false;
};

class TpgQuickLink_Get : public TuModule, public TOuterRunOrder {
  public:
    using TuModule::TuModule;
    ~TpgQuickLink_Get() override;
    void CreateControls() override;
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void Process() override;
    // Finds the Set and runs after it.
    void ModulesToRunFirst(std::vector<TuModule*>& Out) override;
    // The Set, so that a sub-patch holding the Get runs after it.
    void OuterModulesToRunFirst(std::vector<TuModule*>& Out) override;

    TuFader* QLname = nullptr;
    TuFader* Value = nullptr;
    std::string NameUpper; // under the registry's lock
    TpgQuickLink_Set* Source = nullptr;

  private:
    // Finds the last Set of the name in the root patch's tree (Source).
    void Resolve();
    uint64_t FGeneration = 0;
};

// Teaches the module factory 990 and 991.
void RegisterQuickLinkModules(TModuleTypeTable& Table);

} // namespace tarvo
