#pragma once
// The patch's catalogue commands, for checking the module families: a module
// of every type number (all, those with a visible control, those without),
// laid out in rows, and one module wired at random to what the patch holds.
// Each goes through the patch core like any edit. Main thread.
#include <cstdint>
#include <random>

namespace tarvo {

class TuModule;
class TuPatch;

// The highest type number the catalogue tries.
inline constexpr int32_t DebugLastModuleType = 950;

// Every type number 0..950 the type table knows, with the creation answers 2;
// the number of modules made. Each caption goes to the log as it is made.
int32_t DebugCreateAllModules(TuPatch& APatch, bool AverifyHelp);
// Only the types whose module shows a control (a panel of its own), or only those without.
int32_t DebugCreateAllDesignModules(TuPatch& APatch);
int32_t DebugCreateAllSimpleModules(TuPatch& APatch);
// The script module's type number.
inline constexpr int32_t ScriptModuleType = 355;
// A script module for every script file of the module catalogue, in rows.
int32_t DebugCreateAllScripts(TuPatch& APatch);
// A user module for every library of this system in the catalogue, and a
// sub-patch module for every sub-patch file, each read from its file; a file
// that does not load is left out (and traced).
int32_t DebugCreateAllUserModules(TuPatch& APatch);
int32_t DebugCreateAllSubPatches(TuPatch& APatch);
// A module of type N at (X, Y), with a wire from one of its outlets to an
// inlet of another module and one from another module's outlet to one of
// its inlets, each chosen at random among those whose flows fit. Null when
// the type cannot be made.
TuModule* DebugCreateOneModuleAndConnectRandom(TuPatch& APatch, int32_t N, float X, float Y,
                                               uint32_t ASeed = std::random_device{}());

} // namespace tarvo
