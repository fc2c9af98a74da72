#pragma once
// What the patch editor needs of subsystems above the patch core: the
// internal command language's variables and template list (filled by the
// commands when they start) and the wire monitors (filled by the monitor
// panels). An empty entry means that subsystem is not running, and the editor
// skips the step.
//
// Threads: filled and cleared on the main thread; called on the main thread.
#include <cstdint>
#include <functional>
#include <string>

namespace tarvo {

class TuModule;
class TuPatch;
struct TEVT;

// What a wire monitor watches: an outlet's event, or a setting of a module.
struct TWireItem {
    std::string Caption; // source module caption + "-" + outlet caption
    TEVT* EVT = nullptr;
    TuModule* Module = nullptr; // whose setting is watched when EVT is none
    int32_t SettingIndex = -1;
};

struct TPatchEditorServices {
    // Variables of the internal command language.
    std::function<void(const std::string&, int64_t)> SetIntegerVar;
    std::function<void(const std::string&, const std::string&)> SetStringVar;
    std::function<void(const std::string&, TuModule*)> SetModuleVar;
    // The sender's target patch (sender UID, patch).
    std::function<void(int64_t, TuPatch*)> SetTargetPatchVar;
    // Shows the template list at (X, Y) of the view for the patch; the
    // variables above are set first. (patch, X, Y, advanced mode, sender UID).
    std::function<void(TuPatch*, float, float, bool, int64_t)> CreateTemplateList;
    // Counts that a user wired a module of type Num (named Name) by its
    // terminal OtherTerm to the terminal a wire was started from (direction
    // StartIO, 1 in or 2 out, flow Flow, caption TermName).
    std::function<void(int32_t Num, const std::string& Name, int32_t StartIO, uint32_t Flow,
                       const std::string& TermName, int32_t OtherTerm)>
        LearnAttachment;
    // Opens a monitor on the item in the patch's monitor group (made when missing).
    std::function<void(TuPatch*, const TWireItem&)> AddWireMonitor;
};

TPatchEditorServices& PatchEditorServices();

} // namespace tarvo
