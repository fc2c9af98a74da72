/*
 * Lists the widget modules as rows that tie a class to its type number, class name, caption and
 * category, and hands that list to the module type table. The rows are the one place here where a
 * number is bound to a class, so a new widget needs its header included above and a row below.
 * Nothing is created at this stage; the list only describes the kinds.
 */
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

// The type number and the class name differ in each row, but captions may repeat: 81 and 171 are
// both "Vu-Meter", and 96 and 661 share a caption too. A caption therefore cannot serve to tell
// two kinds apart. The template argument and the class name text have to be kept equal by hand,
// since the text is a plain string.
std::vector<TModuleKind> WidgetModuleKinds() {
    // The rows are grouped by subject and not sorted by number. The last text is the category: the
    // mix matrices and the surround panners stand under "Audio Mixing" or "MIDI", the others under
    // "Widgets".
    return {
        MakeKind<TpgControl_Fader_String>({164, "TpgControl_Fader_String", "Fader String", "Widgets"}),
        MakeKind<TpgControl_Fader_FileName>({550, "TpgControl_Fader_FileName", "Fader FileName", "Widgets"}),
        MakeKind<TpgControl_Fader_Directory>(
            {564, "TpgControl_Fader_Directory", "Fader Directory", "Widgets"}),
        MakeKind<TpgControl_Fader_Timecode>({595, "TpgControl_Fader_Timecode", "Fader Timecode", "Widgets"}),
        MakeKind<TpgControl_Fader_Color>({289, "TpgControl_Fader_Color", "Fader Color", "Widgets"}),
        MakeKind<TpgControl_Vu_Meter_Horizontal>(
            {81, "TpgControl_Vu_Meter_Horizontal", "Vu-Meter", "Widgets"}),
        MakeKind<TpgControl_Vu_meter_Vertical>({171, "TpgControl_Vu_meter_Vertical", "Vu-Meter", "Widgets"}),
        MakeKind<TpgPanel_Range_Fader>({83, "TpgPanel_Range_Fader", "Range", "Widgets"}),
        MakeKind<TpgPanel_Wave_Display_Legacy>(
            {96, "TpgPanel_Wave_Display_Legacy", "Wave Display Legacy", "Widgets"}),
        MakeKind<TpgPanel_Wave_Display>({661, "TpgPanel_Wave_Display", "Wave Display Legacy", "Widgets"}),
        MakeKind<TpgPanel_Text>({79, "TpgPanel_Text", "Text", "Widgets"}),
        MakeKind<TpgPanel_Image>({174, "TpgPanel_Image", "Panel-Image", "Widgets"}),
        MakeKind<TpgPanel_Ruler>({748, "TpgPanel_Ruler", "Ruler", "Widgets"}),
        MakeKind<TpgPanel_Separator>({705, "TpgPanel_Separator", "Panel-Separator", "Widgets"}),
        MakeKind<TpgPanel_Array_Editor_Data>(
            {746, "TpgPanel_Array_Editor_Data", "Panel Editor Data", "Widgets"}),
        MakeKind<TpgPanel_Array_Editor_String>(
            {768, "TpgPanel_Array_Editor_String", "Panel Editor String", "Widgets"}),
        MakeKind<TpgPanel_Matrix>({773, "TpgPanel_Matrix", "Panel Matrix", "Widgets"}),
        MakeKind<TpgAudio_Mix_Matrix>({792, "TpgAudio_Mix_Matrix", "Audio Mix Matrix", "Audio Mixing"}),
        MakeKind<TpgMIDI_Mix_Matrix>({793, "TpgMIDI_Mix_Matrix", "MIDI Mix Matrix", "MIDI"}),
        MakeKind<TpgPanel_Shape>({334, "TpgPanel_Shape", "Shape", "Widgets"}),
        MakeKind<TpgPanel_Path>({335, "TpgPanel_Path", "Path", "Widgets"}),
        MakeKind<TpgPanel_Container>({208, "TpgPanel_Container", "Container", "Widgets"}),
        MakeKind<TpgPanel_Popup>({264, "TpgPanel_Popup", "Popup", "Widgets"}),
        MakeKind<TpgPanel_XY_Pad>({262, "TpgPanel_XY_Pad", "XY pad", "Widgets"}),
        MakeKind<TpgPanel_XY_Draw>({297, "TpgPanel_XY_Draw", "XY Draw", "Widgets"}),
        MakeKind<TpgPanel_XYZ_Pad>({718, "TpgPanel_XYZ_Pad", "XYZ pad", "Widgets"}),
        MakeKind<TpgPanel_XYZ_Draw>({719, "TpgPanel_XYZ_Draw", "XYZ Draw", "Widgets"}),
        MakeKind<TpgAudio_Pan_Surround_Panner>(
            {343, "TpgAudio_Pan_Surround_Panner", "Panner", "Audio Mixing"}),
        MakeKind<TpgAudio_Pan_Surround_Panner_3D>(
            {722, "TpgAudio_Pan_Surround_Panner_3D", "Panner 3D", "Audio Mixing"}),
        MakeKind<TpgPanel_Meta_Surface>({698, "TpgPanel_Meta_Surface", "Meta Surface", "Widgets"}),
        MakeKind<TpgPanel_Meta_Surface_3D>({724, "TpgPanel_Meta_Surface_3D", "Meta Surface 3D", "Widgets"}),
    };
}

// The list is built afresh for this call and passed on as a temporary, so no shared copy is kept
// here.
void RegisterWidgetModules(TModuleTypeTable& Table) {
    RegisterModuleKinds(Table, WidgetModuleKinds());
}

} // namespace tarvo
