#include "modules/widgets/pgWidgets.h"

#include "modules/widgets/pgArrayEditor.h"
#include "modules/widgets/pgAudioSurroundPanner.h"
#include "modules/widgets/pgDrawWaveform.h"
#include "modules/widgets/pgFaderColor.h"
#include "modules/widgets/pgImage.h"
#include "modules/widgets/pgMatrix.h"
#include "modules/widgets/pgPanelContainer.h"
#include "modules/widgets/pgPanelSeparator.h"
#include "modules/widgets/pgPanelText.h"
#include "modules/widgets/pgRangeFader.h"
#include "modules/widgets/pgShape.h"
#include "modules/widgets/pgTextField.h"
#include "modules/widgets/pgVuMeter.h"
#include "modules/widgets/pgXYPad.h"

namespace tarvo {

std::vector<TModuleKind> WidgetModuleKinds() {
    return {
        MakeKind<TpgControl_Fader_String>(164, "TpgControl_Fader_String"),
        MakeKind<TpgControl_Fader_FileName>(550, "TpgControl_Fader_FileName"),
        MakeKind<TpgControl_Fader_Directory>(564, "TpgControl_Fader_Directory"),
        MakeKind<TpgControl_Fader_Timecode>(595, "TpgControl_Fader_Timecode"),
        MakeKind<TpgControl_Fader_Color>(289, "TpgControl_Fader_Color"),
        MakeKind<TpgControl_Vu_Meter_Horizontal>(81, "TpgControl_Vu_Meter_Horizontal"),
        MakeKind<TpgControl_Vu_meter_Vertical>(171, "TpgControl_Vu_meter_Vertical"),
        MakeKind<TpgPanel_Range_Fader>(83, "TpgPanel_Range_Fader"),
        MakeKind<TpgPanel_Wave_Display_Legacy>(96, "TpgPanel_Wave_Display_Legacy"),
        MakeKind<TpgPanel_Wave_Display>(661, "TpgPanel_Wave_Display"),
        MakeKind<TpgPanel_Text>(79, "TpgPanel_Text"),
        MakeKind<TpgPanel_Image>(174, "TpgPanel_Image"),
        MakeKind<TpgPanel_Ruler>(748, "TpgPanel_Ruler"),
        MakeKind<TpgPanel_Separator>(705, "TpgPanel_Separator"),
        MakeKind<TpgPanel_Array_Editor_Data>(746, "TpgPanel_Array_Editor_Data"),
        MakeKind<TpgPanel_Array_Editor_String>(768, "TpgPanel_Array_Editor_String"),
        MakeKind<TpgPanel_Matrix>(773, "TpgPanel_Matrix"),
        MakeKind<TpgAudio_Mix_Matrix>(792, "TpgAudio_Mix_Matrix"),
        MakeKind<TpgMIDI_Mix_Matrix>(793, "TpgMIDI_Mix_Matrix"),
        MakeKind<TpgPanel_Shape>(334, "TpgPanel_Shape"),
        MakeKind<TpgPanel_Path>(335, "TpgPanel_Path"),
        MakeKind<TpgPanel_Container>(208, "TpgPanel_Container"),
        MakeKind<TpgPanel_Popup>(264, "TpgPanel_Popup"),
        MakeKind<TpgPanel_XY_Pad>(262, "TpgPanel_XY_Pad"),
        MakeKind<TpgPanel_XY_Draw>(297, "TpgPanel_XY_Draw"),
        MakeKind<TpgPanel_XYZ_Pad>(718, "TpgPanel_XYZ_Pad"),
        MakeKind<TpgPanel_XYZ_Draw>(719, "TpgPanel_XYZ_Draw"),
        MakeKind<TpgAudio_Pan_Surround_Panner>(343, "TpgAudio_Pan_Surround_Panner"),
        MakeKind<TpgAudio_Pan_Surround_Panner_3D>(722, "TpgAudio_Pan_Surround_Panner_3D"),
        MakeKind<TpgPanel_Meta_Surface>(698, "TpgPanel_Meta_Surface"),
        MakeKind<TpgPanel_Meta_Surface_3D>(724, "TpgPanel_Meta_Surface_3D"),
    };
}

void RegisterWidgetModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, WidgetModuleKinds());
}

} // namespace tarvo
