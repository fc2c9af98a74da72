/*
 * Ties each control module class to its type number, class name, caption and group in one table,
 * and hands that table to the module factory. RegisterControlModules relies on the list alone, so
 * a class without a row here is not registered by it.
 */
#include "modules/controls/pgControls.h"

#include "modules/controls/pgFader.h"
#include "modules/controls/pgListBox.h"
#include "modules/controls/pgSwitch.h"

namespace tarvo {

// The list is built afresh on each call. Rows run by family, faders and knobs first, then lists,
// then switches and the button, and not by number. No two rows share a number or a class name, and
// a new row has to keep it so.
std::vector<TModuleKind> ControlModuleKinds() {
    return {
        MakeKind<TpgControl_Fader_Horizontal>({3, "TpgControl_Fader_Horizontal", "Fader", "Controls"}),
        MakeKind<TpgControl_Knob>({175, "TpgControl_Knob", "Knob", "Controls"}),
        MakeKind<TpgControl_Fader_MIDI_Notes>(
            {222, "TpgControl_Fader_MIDI_Notes", "Fader Notes", "Controls"}),
        MakeKind<TpgControl_Knob_MIDI_Notes>({442, "TpgControl_Knob_MIDI_Notes", "Knob Notes", "Controls"}),
        MakeKind<TpgControl_Fader_Vertical_Legacy>(
            {172, "TpgControl_Fader_Vertical_Legacy", "Fader Vert Legacy", "Controls"}),
        MakeKind<TpgControl_Fader_Vertical>({716, "TpgControl_Fader_Vertical", "Fader Vert", "Controls"}),
        MakeKind<TpgControl_Combobox>({68, "TpgControl_Combobox", "Combobox", "Controls"}),
        MakeKind<TpgControl_Listbox>({177, "TpgControl_Listbox", "Listbox", "Controls"}),
        MakeKind<TpgControl_ListBox_Buttons>({212, "TpgControl_ListBox_Buttons", "List Btn", "Controls"}),
        MakeKind<TpgControl_Switch>({9, "TpgControl_Switch", "Switch", "Controls"}),
        MakeKind<TpgControl_Led>({104, "TpgControl_Led", "Led", "Controls"}),
        MakeKind<TpgControl_Play_Switch>({729, "TpgControl_Play_Switch", "Play Switch", "Controls"}),
        MakeKind<TpgControl_Switch_Double>({762, "TpgControl_Switch_Double", "Switch Double", "Controls"}),
        MakeKind<TpgControl_Button>({8, "TpgControl_Button", "Button", "Controls"}),
    };
}

void RegisterControlModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ControlModuleKinds());
}

} // namespace tarvo
