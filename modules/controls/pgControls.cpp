#include "modules/controls/pgControls.h"

#include "modules/controls/pgFader.h"
#include "modules/controls/pgListBox.h"
#include "modules/controls/pgSwitch.h"

namespace tarvo {

std::vector<TModuleKind> ControlModuleKinds() {
    return {
        MakeKind<TpgControl_Fader_Horizontal>(3, "TpgControl_Fader_Horizontal"),
        MakeKind<TpgControl_Knob>(175, "TpgControl_Knob"),
        MakeKind<TpgControl_Fader_MIDI_Notes>(222, "TpgControl_Fader_MIDI_Notes"),
        MakeKind<TpgControl_Knob_MIDI_Notes>(442, "TpgControl_Knob_MIDI_Notes"),
        MakeKind<TpgControl_Fader_Vertical_Legacy>(172, "TpgControl_Fader_Vertical_Legacy"),
        MakeKind<TpgControl_Fader_Vertical>(716, "TpgControl_Fader_Vertical"),
        MakeKind<TpgControl_Combobox>(68, "TpgControl_Combobox"),
        MakeKind<TpgControl_Listbox>(177, "TpgControl_Listbox"),
        MakeKind<TpgControl_ListBox_Buttons>(212, "TpgControl_ListBox_Buttons"),
        MakeKind<TpgControl_Switch>(9, "TpgControl_Switch"),
        MakeKind<TpgControl_Led>(104, "TpgControl_Led"),
        MakeKind<TpgControl_Play_Switch>(729, "TpgControl_Play_Switch"),
        MakeKind<TpgControl_Switch_Double>(762, "TpgControl_Switch_Double"),
        MakeKind<TpgControl_Button>(8, "TpgControl_Button"),
    };
}

void RegisterControlModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, ControlModuleKinds());
}

} // namespace tarvo
