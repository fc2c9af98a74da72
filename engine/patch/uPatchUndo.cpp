/*
 * Keeps two lists of saved patch files and moves the patch between them through the FSave and
 * FLoad callbacks. Store adds to the undo list and empties the redo list; Undo and Redo share
 * Step, which saves the present state to one list before loading the newest file of the other. A
 * file is deleted when its entry leaves a list.
 */
#include "engine/patch/uPatchUndo.h"

#include <unistd.h>

#include "core/files/uFiles.h"
#include "core/files/uFolders.h"
#include "engine/patch/uPatchTypes.h"

namespace tarvo {

namespace {

void Remove(const std::string& f) {
    ::unlink(f.c_str());
}

void RemoveAll(TUndoFileNameTab& Tab) {
    for (const std::string& f : Tab)
        Remove(f);
    Tab.clear();
}

// The trash name is stamped to the second; steps stored within one second
// would share it and the older would be overwritten, so a number makes it unique.
std::string UniqueName(const std::string& Action, const std::string& Caption) {
    const std::string base = uFileMoveToTrashName(Action, Caption.empty() ? "patch" : Caption, PatchFileExt);
    std::string name = base;
    // Cuts the extension and its dot, so a second "x.pat" becomes "x-2.pat".
    const std::string stem = base.substr(0, base.size() - std::string(PatchFileExt).size() - 1);
    for (int32_t n = 2; uFileExists(name); ++n)
        name = stem + "-" + std::to_string(n) + "." + PatchFileExt;
    return name;
}

} // namespace

TPatchUndo::TPatchUndo(TFileProc Save, TFileProc Load) : FSave(std::move(Save)), FLoad(std::move(Load)) {}

TPatchUndo::~TPatchUndo() {
    Clear();
}

void TPatchUndo::Clear() {
    RemoveAll(FUndo);
    RemoveAll(FRedo);
}

bool TPatchUndo::Push(TUndoFileNameTab& Tab, const std::string& Action, const std::string& Caption) {
    const std::string name = UniqueName(Action, Caption);
    if (!FSave(name)) {
        // A failed save may leave a partial file behind.
        Remove(name);
        return false;
    }
    Tab.push_back(name);
    while (static_cast<int32_t>(Tab.size()) > MaxUndoSteps) {
        Remove(Tab.front());
        Tab.erase(Tab.begin());
    }
    return true;
}

bool TPatchUndo::Store(const std::string& Caption) {
    if (!Push(FUndo, "undo", Caption)) return false;
    // Only after a successful save, so a failed Store leaves the redo steps usable.
    RemoveAll(FRedo);
    return true;
}

bool TPatchUndo::Step(TUndoFileNameTab& From, TUndoFileNameTab& To, const std::string& Action,
                      const std::string& Caption) {
    if (From.empty()) return false;
    // Saved before the load replaces the present state; on failure From and the patch stay
    // untouched. Store would not do here, as it empties FRedo.
    if (!Push(To, Action, Caption)) return false;
    const std::string name = From.back();
    From.pop_back();
    const bool ok = FLoad(name);
    Remove(name);
    return ok;
}

bool TPatchUndo::Undo(const std::string& Caption) {
    return Step(FUndo, FRedo, "redo", Caption);
}

bool TPatchUndo::Redo(const std::string& Caption) {
    return Step(FRedo, FUndo, "undo", Caption);
}

} // namespace tarvo
