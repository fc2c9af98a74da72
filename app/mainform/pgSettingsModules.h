#pragma once
// Settings modules: objects that live outside every patch brought into one.
// "Rack Settings" (352) mirrors the gains, meters, mute, solo, on switch,
// caption and colour of a rack chosen by number, with the rack's own settings
// lines and its preset list; "Patch Settings" (250) exposes its own patch's
// settings, load, presets, grid fade, randomize and reset, and opens the
// patch in the editor; "Setup Settings" (308), "IB Settings" (742) and
// "Workspace Settings" (359) bring the setup, the interface builder and the
// workspace with its rack container.
namespace tarvo {

class TModuleTypeTable;

void RegisterSettingsModules(TModuleTypeTable& Table);

} // namespace tarvo
