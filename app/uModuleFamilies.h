#pragma once
// The module families this program holds, registered with the module factory,
// and the bus and cluster services the modules reach through the controls.
// The entry block runs it with the other start-up services, so every family is
// known before the first workspace or patch loads.
//
// Threads: main thread. The first call does the work; later calls (a second
// start in one process) do nothing, so no family is registered twice.
namespace tarvo {

class TModuleTypeTable;

// Returns when every family is known.
void RegisterModuleFamilies();
// Runs every family's registration on Table instead (the families' own
// services are set again as they go).
void RegisterModuleFamiliesInto(TModuleTypeTable& Table);
// The same, but the families are added on a worker meanwhile: every use of
// the module factory's table waits for them, and so must whatever reaches the
// modules' hooks the families set (TModuleTypeTable::WaitForFamilies, before
// the first workspace or patch is made).
void StartModuleFamilies();

} // namespace tarvo
