// The VU meter modules.
#include "modules/widgets/pgVuMeter.h"

#include "controls/standard/uVuMeter.h"
#include "core/model/uColors.h"

namespace tarvo {

// The cast is not checked: it relies on CreateControls having put a TuVuMeter into ControlInform.
// Before that a null pointer stays null.
TuVuMeter* TpgControl_Vu_Meter_Horizontal::Meter() const {
    return static_cast<TuVuMeter*>(ControlInform);
}

void TpgControl_Vu_Meter_Horizontal::CreateControls() {
    TuDisplayControl::CreateControls();
    SavedInPreset = HasSaveInPresetOptions = 0;
    TuVuMeter* m = TuVuMeter::CreateHorPCM(this, "level", BestXPos(), BestYPos());
    ControlInform = m;
    registerControl(m, true, true, true);
    m->SavedName = "level";
    // From here on the order follows the text fields: ControlInform is set first, then its
    // options.
    SetVirtualParam(m, false);
    SetControlInFormOptions();
    m->CanRemote = 0;
    m->DontNeedSave = 0;
    CreatePanCtrlCaption("level");
    m->SetQuickColor(Palette(clVuMeterAudio));
    CreateEndListControls(false, true);
}

// Builds the horizontal meter and then turns it, so both kinds share the same terminal, saved name
// and colour.
void TpgControl_Vu_meter_Vertical::CreateControls() {
    TpgControl_Vu_Meter_Horizontal::CreateControls();
    ControlInform->SetVertical(true);
}

void TpgControl_Vu_Meter_Horizontal::Process() {
    // Many meters spread their repaints over several display ticks.
    if (ControlInform && needCptRefresh()) ControlInform->uPaintIfChanged();
}

} // namespace tarvo
