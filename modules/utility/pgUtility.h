#pragma once
// The utility modules for the module factory: data and MIDI delays, swing of
// triggers and notes, Perlin noise, the patch password lock, the clipboard
// and the file modules, Load Rack.
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuSynchroPanel;

void DelayKinds(std::vector<TModuleKind>& Out);
void SwingKinds(std::vector<TModuleKind>& Out);
void PerlinNoiseKinds(std::vector<TModuleKind>& Out);
void PasswordKinds(std::vector<TModuleKind>& Out);
void ClipboardFileKinds(std::vector<TModuleKind>& Out);
void LoadRackKinds(std::vector<TModuleKind>& Out);
// Every kind of this folder.
std::vector<TModuleKind> UtilityModuleKinds();
// Teaches the module factory every utility module (TModuleTypeTable::AddFamily).
void RegisterUtilityModules(TModuleTypeTable& Table);

// The synchro a module's patch follows: the master synchro (null before the
// main form installs it).
TuSynchroPanel* ModuleSynchro(const TuModule& M);

} // namespace tarvo
