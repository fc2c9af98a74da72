#pragma once
// What the internal commands need of the layers above the engine, as a table
// of hooks that the application fills at start: posting a ring slot to the
// main form, delivering the main queue, the current workspace, the workspace
// and rack documents, the user's dialogs and the editor's automatic wiring.
// An empty hook means that part is not running: the command that needs it
// answers "... : not available" and does nothing.
//
// Every answer of a command (its "Can't ..." and done lines) goes to the
// inspector's console trace and to OnAnswer, so that a typed-command entry
// can show what its line did.
//
// Threads: filled on the main thread before the first command runs; the hooks
// are called on the thread that runs the command (the main thread for every
// hook but PostToMain, which any posting thread calls).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvo {

class TuPatch;
class TuWorkspace_panel;

enum TConfirmAnswer : int32_t { caYes = 0, caNo = 1, caCancel = 2 };

struct TInternalCommandHost {
    // Posts message 0xFAB698 with the slot in WParam to the main form.
    std::function<void(int32_t Slot)> PostToMain;
    // Delivers the main queue's pending messages and lets the user interface
    // process its pending events.
    std::function<void()> DeliverMainQueue;
    // The main form's current workspace (its racks in display order).
    std::function<TuWorkspace_panel*()> CurrentWorkspace;
    // Workspace documents: open a workspace file into the current workspace;
    // add an empty rack to the current workspace and open the file into it;
    // save the main workspace (an empty name: under its own name). Each
    // answers success.
    std::function<bool(const std::string& File)> LoadWorkspace;
    std::function<bool(const std::string& File)> LoadRack;
    std::function<bool(const std::string& File)> SaveWorkspace;
    // Dialogs: an input line (false when cancelled), a list (the chosen index,
    // false when not confirmed), a confirmation.
    std::function<bool(const std::string& Caption, const std::string& Prompt, std::string& Value)> InputQuery;
    std::function<bool(const std::string& Caption, const std::string& Label,
                       const std::vector<std::string>& Items, int32_t& Index)>
        InputQueryList;
    std::function<TConfirmAnswer(const std::string& Text, bool WithCancel)> Confirm;
    // The patch's editor view wires the module at Index to the selected ones.
    std::function<void(TuPatch* Patch, int32_t Index)> WireNewModule;
    // The main form's quit (ADirectMode: at once, without questions or
    // saving; false when cancelled or refused) and its engine switch off.
    std::function<bool(bool ADirectMode)> Quit;
    std::function<void()> MainOff;
    // A short text in the main window's info line, hidden after OffTimeOut ms
    // when AutoOff (any thread: the form posts it).
    std::function<void(const std::string& Text, bool AutoOff, int32_t OffTimeOut, int32_t Color)> Progress;
    // Every answer line; Error for the unknown-command line.
    std::function<void(const std::string& Line, bool Error)> OnAnswer;
    // The personal library folders searched for module files, first to fourth.
    std::vector<std::string> LibraryFolders;
};

TInternalCommandHost& InternalCommandHost();

// An answer line of a command: console trace and OnAnswer.
void CommandAnswer(const std::string& Line);
// The unknown-command line: error trace and OnAnswer.
void CommandError(const std::string& Line);

} // namespace tarvo
