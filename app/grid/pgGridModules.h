#pragma once
// Grid control modules: "Main Grid Settings" (341) drives the grid of its
// workspace from a patch (on-off, restart, replay, previous, next, last,
// continue, elapsed and remaining time, sections, speed, goto section) and
// shows its state; "Grid Module" (779) holds a grid of its own, run by its
// patch (or by the outer grid element that targets it) behind the same
// terminals, saved with the module; "Main Grid Section
// Settings" (345) shows the section being played (index, captions, duration,
// loop mode, colour, description, cursor position) and writes edits of its
// settings back into that section; "Grid Active Elts List" (851) lists the
// grid elements running in the block (captions, lines, fade coefficients and
// states), filtered by name.
//
// Threads: the block steps run on the thread of the module's patch (a rack's
// or the engine's) and read the grid only while they hold its lock by
// trying. The terminals' callbacks arrive on the main queue and move the
// grid through its requests, which its next block takes. Settings edits:
// main thread.
namespace tarvo {

class TModuleTypeTable;
class TuModule;
class TuGridPanel;

void RegisterGridModules(TModuleTypeTable& Table);
// The grid of a "Grid Module"; null for any other module.
TuGridPanel* OwnGridOf(TuModule* AModule);

} // namespace tarvo
