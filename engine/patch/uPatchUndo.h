#pragma once
// Undo and redo steps of a patch, each a saved patch file in the recycle bin
// (named from "undo" or "redo" and the patch's caption). A step is stored
// before every structural change; undo saves the present state as a redo step
// and loads the last undo step, redo the reverse; a new step drops the redo
// steps. At most MaxUndoSteps are kept, the oldest goes first.
//
// Threads: the main thread.
#include <functional>
#include <string>

#include "core/model/uSharedRecords.h"

namespace tarvo {

class TPatchUndo {
  public:
    // Save writes the patch into a file, Load reads one back; both answer success.
    using TFileProc = std::function<bool(const std::string& FileName)>;
    TPatchUndo(TFileProc Save, TFileProc Load);
    ~TPatchUndo();
    TPatchUndo(const TPatchUndo&) = delete;
    TPatchUndo& operator=(const TPatchUndo&) = delete;

    // doStoreForUndo. False when the patch could not be saved (no step stored).
    bool Store(const std::string& Caption);
    bool Undo(const std::string& Caption);
    bool Redo(const std::string& Caption);
    bool CanUndo() const { return !FUndo.empty(); }
    bool CanRedo() const { return !FRedo.empty(); }
    // Drops every step and its file.
    void Clear();
    const TUndoFileNameTab& UndoFiles() const { return FUndo; }

  private:
    bool Push(TUndoFileNameTab& Tab, const std::string& Action, const std::string& Caption);
    bool Step(TUndoFileNameTab& From, TUndoFileNameTab& To, const std::string& Action,
              const std::string& Caption);
    TFileProc FSave, FLoad;
    TUndoFileNameTab FUndo, FRedo;
};

} // namespace tarvo
