/*
 * Moves MIDI through a named bus: one module writes its inlet to channel 0, the other copies that
 * channel to its outlet. Both look the bus up in each block, hold its lock while they touch it,
 * and fall back on name resolution when there is none. The writer remembers that it has filled the
 * bus, so switching it off clears the content a single time.
 */
#include "engine/structure/uMIDIBusModules.h"

#include "controls/standard/uSwitch.h"
#include "core/ini/uTranslate.h"
#include "core/log/uTrace.h"
#include "core/model/uColors.h"
#include "core/model/uFlowTypes.h"
#include "core/model/uGlobals.h"
#include "engine/patch/uModuleTypeTable.h"
#include "engine/patch/uPatch.h"
#include "engine/structure/uPortModules.h"

namespace tarvo {

// ---- TpgBus_Set_MIDI ----

void TpgBus_Set_MIDI::CreateControls() {
    CreateSetControls(MIDI);
    canAddToBindsList = false;
    AddToBindsList = 0;
    canSendToSharedComputer = false;
    SetBackColor(Palette(clMIDIModuleColor));
    SavedInPreset = 0;
    DontNeedProcess = false;
    // MIDI reaches the bus only through Process.
    Variable->DirectCallBackProc = {};
    Variable->CallBackProc = {};
    Variable->CallBackID = -1;
    FValueId = -2;
    typ = gvMIDI;
}

// Without a bus the name is sent again just on a slow refresh or on the patch's first block, not
// in every block. A missing OnOff control counts as switched off.
void TpgBus_Set_MIDI::Process() {
    TBusRec* b = Bus();
    if (!b) {
        if (needSlowCptRefresh() || ModulePatchJustActivated(*this)) SetNameAndSend();
        return;
    }
    TBusLock l(*b);
    if (OnOff && OnOff->EVT->GetValue() == 1.0f) {
        FLastWrite = TarvoSettings.EngineCount.load();
        WriteBus(this, *b, 0, *Variable->EVT, true);
        if (ModulePatchAboutToStop(*this) == 1) ClearBusBuffers(*b);
        // Set even when the buffers were just cleared for a stopping patch; the next switched-off
        // block then clears them once more, which changes nothing.
        needClear = true;
    } else if (needClear) {
        ClearBusBuffers(*b);
        needClear = false;
    }
}

// ---- TpgBus_Get_MIDI ----

void TpgBus_Get_MIDI::CreateControls() {
    CreateGetControls(MIDI);
    IsGetBus = true;
    SavedInPreset = 0;
    SetBackColor(Palette(clMIDIModuleColor));
    typ = gvMIDI;
}

void TpgBus_Get_MIDI::Process() {
    TBusRec* b = Bus();
    if (!b) {
        // The outlet is emptied in every block without a bus, or the last messages would be played
        // again each block. Tracing and RequestResolve wait for the slow refresh or activation.
        Variable->EVT->setLen(0);
        if (!needSlowCptRefresh() && !ModulePatchJustActivated(*this)) return;
        if (TarvoSettings.TraceBus) {
            TuModuleOwner* p = Patch();
            TraceToPanel(tarvo::Translate("trace_midibus_not_found") + " : " + NameInlet->EVT->GetText() +
                             " in " + (p ? p->GetFileName() : std::string()),
                         false, tmTraceOnly);
        }
        RequestResolve();
        return;
    }
    TBusLock l(*b);
    if (const TEVT* src = ReadableBusEVT(*b, 0)) src->copyto(*Variable->EVT);
}

// ---- Registration ----

void RegisterMIDIBusModules(TModuleTypeTable& Table) {
    Table.Register(
        {ModuleTypeSetMIDIBus, "TpgBus_Set_MIDI", "Set MIDI Bus", "MIDI", MakeModuleOf<TpgBus_Set_MIDI>});
    Table.Register(
        {ModuleTypeGetMIDIBus, "TpgBus_Get_MIDI", "Get MIDI Bus", "MIDI", MakeModuleOf<TpgBus_Get_MIDI>});
}

} // namespace tarvo
