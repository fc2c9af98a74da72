#pragma once
// TInspectorForm: the diagnostic window over the running program. Its finder
// lists modules by name, or an object by its id, and reveals them in their
// patch; it lists the global arrays with their values, watches, renames and
// saves them; it collects the console trace, the error trace and shows the
// trace log file. It exists once, from the first toggle to the end of the program.
//
// Threads: the window lives on the main thread. PostConsoleLine and
// PostErrorLine may be called from any thread: a line from another thread is
// queued to the main thread and appended there, in the order traced.
// AddWatch runs on the thread that changed a watched array and only queues.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/form/uForm.h"

namespace tarvo {

class TMemo;
class TStringGrid;
class TUiTimer;
class TuButton;
class TuComponent;
class TuFader;
class TuListBox;
class TuSwitch;
class TuWorkspace_panel;

struct TGlobalArray;
enum TInspectorTab : int32_t { itFinder, itErrors, itConsole, itLog, itGlobalArrays, itWatch, itObjects };
// A row of the global-array list: NAME, HASH, SIZE, TYPE, VALUE.
using TGlobalArrayRow = std::array<std::string, 5>;
// The kinds the finder searches (the type combo's items).
enum TInspectorFind : int32_t {
    ifModules = 0,
    ifGlobalArray,
    ifBuses,
    ifQuickLink,
    ifFixtures,
    ifMediaFileOrString,
    ifProcedures,
    ifUnusedGlobalArrays,
    ifUnusedBuses,
    ifObjectByID
};
// The type combo's items, in the order of TInspectorFind.
extern const char* const InspectorFindKinds[ifObjectByID + 1];

class TInspectorForm : public TuForm {
  public:
    TInspectorForm();
    ~TInspectorForm() override;

    // Escape hides the window, as typing INSPECTOR again does: it has no
    // title bar without a window manager.
    void CancelEsc() override;

    void PostConsoleLine(const std::string& AText);
    void PostErrorLine(const std::string& AText);
    // Main thread: the lines of the console and of the error list.
    const std::vector<std::string>& ConsoleLines() const { return FConsole; }
    const std::vector<std::string>& ErrorLines() const { return FErrors; }
    std::string ConsoleFilter;

    // The finder: lines "D   path [order=i]", sorted; the objects stay behind the lines.
    std::vector<std::string> Find(const std::string& AName, int32_t AKind, bool ACurrentPatchOnly);
    // Shows the object of a finder line in its patch; false when the line names none.
    bool Reveal(const std::string& ALine);
    const std::vector<std::string>& FoundLines() const { return FFound; }
    // The finder's row: the name edit, the type combo (TInspectorFind), "In
    // Current Patch Only", "search" (runs Find with them and shows the lines)
    // and "show" (reveals the object of the line selected in the view).
    TuFader* FinderName = nullptr;
    TuListBox* FinderType = nullptr;
    TuSwitch* FinderCurrentPatchOnly = nullptr;
    void FinderSearch();
    bool FinderShowSelected();

    // The global-array list: arrays whose name contains the filter
    // (upper-cased, trimmed), sorted as text by GASortColumn (-1: registry order).
    std::string GAFilter;
    int32_t GASortColumn = 0;
    void GAFill();
    const std::vector<TGlobalArrayRow>& GlobalArrayRows() const { return FGARows; }
    // Selects the listed array of that name; false when none is listed.
    bool SelectGlobalArray(const std::string& AName);
    // One line per value of the selected array (at most 256), empty without one.
    std::vector<std::string> GlobalArrayDetails() const;
    void SetWatched(bool AOn);
    bool SelectedWatched() const;
    // Renames every global-array module of the selected array's name; the number changed.
    int32_t RenameGlobalArray(const std::string& ANewName);
    // The listed names, one a line; false (traced) when the file can not be written.
    bool SaveGlobalArrayList(const std::string& AFileName) const;
    // Any thread: queues a row of the watch log while the watch tab is shown.
    static void AddWatch(TGlobalArray* AArray);
    // Main thread: the queued rows become rows of the watch log (TIME, NAME, values).
    void DrainWatch();
    const std::vector<std::vector<std::string>>& WatchRows() const { return FWatchRows; }

    // "Tarvo Objects": the workspace's object addresses that contain the
    // filter, lower-cased (the main form's current workspace when null).
    std::string ObjectsFilter;
    std::vector<std::string> ObjectLines(TuWorkspace_panel* AWorkspace = nullptr) const;
    // Asks the current workspace and every patch to rebuild their addresses; how many were asked.
    int32_t RebuildAllObjects();

    void SelectTab(TInspectorTab ATab);
    // The list and watch timers and the watch queue follow the shown tab.
    void UpdateTimers();
    TInspectorTab ActiveTab() const { return FTab; }
    // Reads the trace log file into the log view (when it changed).
    void RefreshLog();
    void StopLog();
    const std::string& LogText() const { return FLog; }
    // The text the window's view shows now, and the view.
    std::string ViewText() const;
    TMemo& View() const { return *FView; }
    // The grids the finder, the global arrays and their watch show in (the
    // other tabs show their text in the view): the finder's results, sorted,
    // a double click shows one in its patch; the global arrays' list (a title
    // clicked sorts by it, a row clicked selects its array) with the selected
    // array's values beside it; the watch log.
    std::unique_ptr<TStringGrid> MOResultListBox, GAStringGrid, StringGridDetails, WatchStringGrid;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  private:
    void AppendConsole(const std::string& AText);
    void AppendError(const std::string& AText);
    void ShowTab();
    void ShowTabSoon();
    void AskGlobalArray(int32_t AButton);
    TGlobalArray* Selected() const;
    std::vector<TGlobalArrayRow> FGARows;
    std::vector<TGlobalArray*> FGAArrays; // behind FGARows, in their order
    std::string FGASelected;
    std::vector<std::vector<std::string>> FWatchRows;
    bool FViewPending = false;
    std::vector<std::string> FConsole, FErrors, FFound;
    std::vector<TuComponent*> FFoundObjects; // the finder's own, never reused as scratch
    std::string FLastErrorLine, FLog;
    TInspectorTab FTab = itConsole;
    std::unique_ptr<TMemo> FView;
    std::unique_ptr<TUiTimer> FLogTimer, FGATimer, FWatchTimer;
    std::vector<TuButton*> FTabButtons;
};

// The window while it exists (main thread).
TInspectorForm* InspectorForm();
void ToggleInspector();
void ToggleInspectorConsole();
void ToggleInspectorLog();
bool IsInspectorLogOn();
// The trace's console and error hooks and the main form's two inspector commands.
void InstallInspectorForm();

} // namespace tarvo
