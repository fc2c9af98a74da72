#pragma once
// The settings, command and parameter services of the host table: a library
// adds settings lines (bound to its own variables) and commands to its
// module, reads and writes its settings by name, changes its parameters'
// captions, value texts, visibility and list items, re-creates a parameter
// and reads or sets the module's user name.
//
// Threads: the interface thread (settings lines from the library's
// CreateSettings, commands from its CreateCommands, parameters from any of its
// entries on that thread). RecreateParam holds the patch's lock while the
// control is replaced.
#include <cstdint>

#include "sdk/TarvoSDK.h"

namespace tarvo {

extern "C" {
void SDKAddSettingsLineCaption(void* ModuleInfo, const char* tab, const char* Capt, uint32_t Color,
                               int32_t Translate);
void SDKAddSettingsLineColor(void* ModuleInfo, const char* tab, uint32_t* Pval, const char* Capt,
                             int32_t Translate);
void SDKAddSettingsLineBoolean(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                               int32_t Translate);
void SDKAddSettingsLineInteger(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                               int32_t min, int32_t max, int32_t scale, const char* symbol,
                               int32_t defaultValue, int32_t Translate);
void SDKAddSettingsLineFloat(void* ModuleInfo, const char* tab, float* Pval, const char* Capt, int32_t scale,
                             const char* symbol, float min, float max, float defaultValue, const char* format,
                             int32_t Translate);
void SDKAddSettingsLineCombobox(void* ModuleInfo, const char* tab, int32_t* Pval, const char* Capt,
                                const char* Commatext, int32_t Translate);
// The line edits a host copy of the library's string; edits go back into the
// library's buffer cut to the length the string had when the line was added.
void SDKAddSettingsLineString(void* ModuleInfo, const char* tab, const char* Pvalstr, const char* Capt,
                              int32_t Translate);
void SDKAddCommand(void* ModuleInfo, const char* Caption, intptr_t CallbackID, int32_t Translate);
void SDKAddCommandSeparator(void* ModuleInfo, const char* Caption, int32_t Translate);
void SDKSetSettingValue(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT);
void SDKGetSettingValue(void* ModuleInfo, const char* ASettingName, PTSDKEVT EVT);
void SDKSetParamCaption(void* ModuleInfo, int32_t numParam, const char* caption);
void SDKSetParamValueText(void* ModuleInfo, int32_t numParam, const char* caption);
void SDKSetParamVisible(void* ModuleInfo, int32_t numParam, int32_t visible);
void SDKRepaintParam(void* ModuleInfo, int32_t numParam);
void SDKSetListBoxCommatext(void* ModuleInfo, int32_t numParam, const char* CommaText);
void SDKRecreateParam(void* ModuleInfo, int32_t numParam, TSDKParamInfo* PParamInfo);
void SDKNeedRemoteUpdate(void* ModuleInfo, int32_t numParam);
const char* SDKGetModuleUserName(void* ModuleInfo);
void SDKSetModuleUserName(void* ModuleInfo, const char* AUserName);
}

} // namespace tarvo
