#pragma once
// TuTracePanel: the application panel that shows the trace lines: one list
// box in a fixed-pitch font, numbered lines wrapped to the panel's width,
// errors and warnings in their colours (the list box paints them so), a show
// switch in the menus, and a "clear trace" button. An error or a warning
// brings a hidden panel up for five seconds. Lines traced while the panel is
// hidden wait and are shown with it. The main form creates the one panel and
// installs it as the trace's panel (InstallTracePanel). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/panels/uPanel.h"

namespace tarvo {

class TuListBox;
class TUiTimer;

class TuTracePanel : public TuPanel {
  public:
    static constexpr intptr_t idClearTrace = 12362019;
    static constexpr size_t MaxLines = 2000;

    TuTracePanel(TuComponent* AOwner, float L, float T, float W, float H);
    ~TuTracePanel() override;

    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    void SetVisible(bool v) override;
    void CreateSettings() override;

    // One trace: numbered, its markers made line feeds when asked, wrapped,
    // and added as one item a line (indented under its number).
    void doTrace(const std::string& S, bool AProcessLineBreak);
    // An error or warning arrived: a hidden panel shows for five seconds (a
    // later one restarts them); one the user opened stays.
    void ShowOnError();
    void CreateHideTimer(int32_t AIntervalMs);
    void OnHideTimer();
    void ClearTrace();

    TuListBox* LBTrace = nullptr;
    int32_t CptTrace = 0;
    std::unique_ptr<TUiTimer> HideTimer;

  private:
    void AddLines(const std::vector<std::string>& ALines);
    std::vector<std::string> FWaiting; // lines traced while hidden
};

// One line of the trace panel's switches: a caption (no flag) or a switch
// bound to a trace flag, created only when Shown answers true.
struct TTraceSwitch {
    const char* Name;
    TSharedBool32* Flag;
    bool (*Shown)();
};
// The switches in the order the settings show them.
const std::vector<TTraceSwitch>& TraceSwitches();

// What receives every trace the panel is handed, as traced (no number, line
// breaks as markers), in the order the receivers entered: the trace modules
// enter when they are made and leave when they go. Main thread only.
using TTraceReceiver = std::function<void(const std::string&)>;
// AKey names the receiver; entering again replaces its procedure.
void AddTraceReceiver(const void* AKey, TTraceReceiver AProc);
void RemoveTraceReceiver(const void* AKey);

// Makes APanel the trace's panel (null: none): the trace posts its lines and
// its error and warning signals to it through the graphic queue.
void InstallTracePanel(TuTracePanel* APanel);
TuTracePanel* TracePanel();

} // namespace tarvo
