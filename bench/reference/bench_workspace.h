#pragma once
// The workspace of the structure benchmarks: racks of patches, each patch the
// operator chain of bench_chain.h, made once and kept until the program ends
// (its rack threads wait there).
#include "bench/reference/bench_chain.h"
#include "core/model/uGlobals.h"
#include "core/model/uSetEngineFormat.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/structure/uRack.h"
#include "engine/structure/uWorkspaceList.h"
#include "modules/operators/pgOperators.h"

namespace tarvo::bench {

// Sets the engine format and registers the families the chains use.
inline TuWorkspaceList* NewChainWorkspace(double ARate, int32_t ABlock, int32_t ARacks, int32_t APatches,
                                          int32_t AStages) {
    SetEngineFormat(ARate, ABlock);
    TModuleTypeTable::AddFamily(RegisterOperatorModules);
    TModuleTypeTable::AddFamily(RegisterBenchSine);
    TarvoSettings.StartupLoadingDone = true;
    auto* list = new TuWorkspaceList;
    list->CreateWorkspaces();
    list->MainSwitchOn = true;
    for (int32_t r = 0; r < ARacks; ++r) {
        TuRack* rack = list->mainWorkspace->AddRack();
        while (int32_t(rack->Patches.size()) < APatches)
            rack->AddPatch();
        for (TuPatch* patch : rack->Patches)
            BuildOperatorChain(*patch, AStages);
    }
    return list;
}

} // namespace tarvo::bench
