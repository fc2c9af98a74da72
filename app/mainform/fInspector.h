#pragma once
// TInspectorForm: the diagnostic window over the running program. Its finder
// lists modules by name, or an object by its id, and reveals them in their
// patch; it collects the console trace, the error trace and shows the trace
// log file. It exists once, from the first toggle to the end of the program.
//
// Threads: the window lives on the main thread. AddToConsole and
// AddToErrors may be called from any thread: a line from another thread is
// queued to the main thread and appended there, in the order traced.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/form/uForm.h"

namespace tarvo {

class TMemo;
class TUiTimer;
class TuButton;
class TuComponent;

enum TInspectorTab : int32_t { itFinder, itErrors, itConsole, itLog };
// The kinds the finder searches (the type combo's items).
enum TInspectorFind : int32_t { ifModules = 0, ifObjectByID = 9 };

class TInspectorForm : public TuForm {
  public:
    TInspectorForm();
    ~TInspectorForm() override;

    void AddToConsole(const std::string& AText);
    void AddToErrors(const std::string& AText);
    // Main thread: the lines of the console and of the error list.
    const std::vector<std::string>& ConsoleLines() const { return FConsole; }
    const std::vector<std::string>& ErrorLines() const { return FErrors; }
    std::string ConsoleFilter;

    // The finder: lines "D   path [order=i]", sorted; the objects stay behind the lines.
    std::vector<std::string> Find(const std::string& AName, int32_t AKind, bool ACurrentPatchOnly);
    // Shows the object of a finder line in its patch; false when the line names none.
    bool Reveal(const std::string& ALine);
    const std::vector<std::string>& FoundLines() const { return FFound; }

    void SelectTab(TInspectorTab ATab);
    TInspectorTab ActiveTab() const { return FTab; }
    // Reads the trace log file into the log view (when it changed).
    void RefreshLog();
    void StopLog();
    const std::string& LogText() const { return FLog; }
    // The text the window's view shows now.
    std::string ViewText() const;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;

  private:
    void AppendConsole(const std::string& AText);
    void AppendError(const std::string& AText);
    void ShowTab();
    void ShowTabSoon();
    bool FViewPending = false;
    std::vector<std::string> FConsole, FErrors, FFound;
    std::vector<TuComponent*> FFoundObjects; // the finder's own, never reused as scratch
    std::string FLastErrorLine, FLog;
    TInspectorTab FTab = itConsole;
    std::unique_ptr<TMemo> FView;
    std::unique_ptr<TUiTimer> FLogTimer;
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
