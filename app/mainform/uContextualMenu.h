#pragma once
// TuContextualMenuPanel: the column at the foot of the left menu that lists
// the commands of the object the user works on. When a control, module, rack
// or patch is selected or right-clicked, the control framework hands it here
// (Execute) and its command list becomes buttons, with section titles, a
// colour field for objects whose colour can be set, and keyboard shortcuts.
// A permanent command's shortcut keeps working once the menu shows another
// object: one hidden button holds it for the life of the menu.
//
// Main thread only: Execute and ClearCommands come from the framework's
// command handling and destructors, CallBack from posted messages. Command
// buttons post their callbacks on the "async" queue, the colour field on the
// "main" queue.
#include <functional>
#include <memory>
#include <vector>

#include "app/mainform/uMainFormPanels.h"
#include "controls/panels/uPanel.h"

namespace tarvo {

class TuButton;
class TuCaption;
class TuFader;

// The colour field's callback id.
inline constexpr intptr_t idContextualColor = 65281;

class TuContextualMenuPanel : public TuPanel {
  public:
    // ACurrentContainer answers the current workspace's rack container (the
    // object whose settings and commands the menu shows for itself).
    TuContextualMenuPanel(TuComponent* AOwner, float L, float T, float W, float H,
                          std::function<TuControlBase*()> ACurrentContainer);
    ~TuContextualMenuPanel() override;

    // Shows AObject's commands; nothing when it is the menu itself, or is
    // already shown and AForce is false.
    void Execute(TuControlBase* AObject, bool AForce);
    // Builds the menu again for the same object.
    void ReExecute();
    // Empties the menu (the permanent shortcuts stay).
    void ClearCommands();
    // Builds the controls for ControlToEdit.
    void FillCommands();
    bool PermanentCommandExists(int32_t AShortCut) const;
    // A key with its modifiers (the command shortcut code): presses the shown
    // command or the permanent one that holds it; false when none does.
    bool DispatchShortCut(int32_t AShortCut);
    void CallBack(TuComponent* Sender, intptr_t Msg, intptr_t WParam, intptr_t LParam) override;
    // The menu's own commands are those of the current rack container.
    void EditCommands(bool AForceReedit) override;
    // Restored, with its commands built afresh (never twice over).
    void Maximize() override;

    TuControlBase* ControlToEditColor = nullptr;
    TuControlBase* ControlToEdit = nullptr;
    // Entry 0 the title; entry i the control of command i-1 (null for a deleted command).
    std::vector<TuControlBase*> CommandsLine;
    std::vector<TuButton*> PermanentCommandsLine;
    TuFader* GlobalColor = nullptr;
    TuCaption* addSeparator = nullptr;

  private:
    void LayOut();
    std::function<TuControlBase*()> FCurrentContainer;
    // The shortcut each shown button answers (index as in CommandsLine).
    std::vector<int32_t> FShortCuts;
};

// The command menu as the main form holds it; it joins the left menu and
// answers the control framework's command requests while it exists.
std::unique_ptr<TuPanelIntf> MakeContextualMenu(TMainForm& AForm);
// The main form's command menu, null when none.
TuContextualMenuPanel* ContextualMenuOf(const TMainForm& AForm);

} // namespace tarvo
