#pragma once
// The message and callback identifiers of modules. A control reports a change
// to its module as MsgControl (0xFAB679) with WParam = its CallBackID: the
// terminal number for registered inlets and outlets (always below
// ModuleOwnIdLimit), one of the identifiers below for the standard inlets and
// the requests a module posts. TuModule::CallBack hands every WParam from
// ModuleOwnIdLimit up to BasicModuleCallBack; a concrete module handles its own
// terminal numbers and passes the rest on. Patch files and internal commands
// rely on these numbers: never renumber them.
#include <cstdint>

namespace tarvo {

// Msg (not WParam): rebuild the module's inlets and outlets.
inline constexpr intptr_t MsgRebuildModuleControls = 0xFAB005;

// WParam from this value up belongs to the module base.
inline constexpr intptr_t ModuleOwnIdLimit = 0xF000000;

enum TModuleCallBackId : intptr_t {
    idCtrlLocationChanged = 0xFABD00E, // "where" list
    idCheckAlsoVisibleInIB = 0xFABD00F,
    idAllowDropChanged = 0xFABD011,
    idBypassChanged = 0xFABD013,
    idOnOffChanged = 0xFABD014,
    idResetMouseWheel = 0xFABD015,
    idMouseWheel = 0xFABD016,
    idBitmapInChanged = 0xFABD017,
    idClearButton = 0xFABD019,
    idClearDropFileName = 0xFABD01A,
    idCaptionInletChanged = 0xFABD01B,
    idRandomizeButton = 0xFABD02B,
    idResetButton = 0xFABD02D,
    idResetDblClick = 0xFABD07C,
    idRefreshDevicesList = 0xFABD080, // to the rack container
    idModulePanelChanged = 0xFABD08A, // a module panel reports a user change
    idAdditionalContainerChanged = 0xFABD0A3,
    idRunPatchDataOnly = 0xFABD0A5,             // to the patch
    idUpdateAllControlLocationLists = 0xFABD0B4 // to the main form, after 500 ms
};

} // namespace tarvo
