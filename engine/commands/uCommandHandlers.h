#pragma once
// The handlers of the internal commands, one per command word (the dispatch
// table is in uInternalMessages.cpp). Each takes the split line and the
// sender's UID; results go to variables, answers to CommandAnswer.
#include <cstdint>

#include "engine/commands/uInternalMessageText.h"

namespace tarvo {

using TCommandHandler = void (*)(const TParsedMsg& M, int64_t UID);

// Values, settings, variables and the target patch (uValueCommands.cpp).
void CmdSetVar(const TParsedMsg& M, int64_t UID);
void CmdSetTargetPatch(const TParsedMsg& M, int64_t UID);
void CmdSetValue(const TParsedMsg& M, int64_t UID);
void CmdGetValue(const TParsedMsg& M, int64_t UID);
void CmdGetStringValue(const TParsedMsg& M, int64_t UID);
void CmdSetStringValue(const TParsedMsg& M, int64_t UID);
void CmdSetCommaText(const TParsedMsg& M, int64_t UID);
void CmdGetCommaText(const TParsedMsg& M, int64_t UID);
void CmdGetIndex(const TParsedMsg& M, int64_t UID);
void CmdSetSetting(const TParsedMsg& M, int64_t UID);
void CmdGetCaption(const TParsedMsg& M, int64_t UID);
void CmdCreateUID(const TParsedMsg& M, int64_t UID);
void CmdPause(const TParsedMsg& M, int64_t UID);

// Modules and wires (uModuleCommands.cpp).
void CmdCreateModule(const TParsedMsg& M, int64_t UID);
void CmdRecreateModule(const TParsedMsg& M, int64_t UID);
void CmdCreatePlugin(const TParsedMsg& M, int64_t UID);
void CmdRenameModule(const TParsedMsg& M, int64_t UID);
void CmdDeleteModule(const TParsedMsg& M, int64_t UID);
void CmdSelectModule(const TParsedMsg& M, int64_t UID);
void CmdCreateLink(const TParsedMsg& M, int64_t UID);
void CmdDeleteLink(const TParsedMsg& M, int64_t UID);

// Patches, racks, workspaces, dialogs and templates (uPatchCommands.cpp).
void CmdClearPatch(const TParsedMsg& M, int64_t UID);
void CmdStoreForUndo(const TParsedMsg& M, int64_t UID);
void CmdUndoPatch(const TParsedMsg& M, int64_t UID);
void CmdRedoPatch(const TParsedMsg& M, int64_t UID);
void CmdLoadPatch(const TParsedMsg& M, int64_t UID);
void CmdRenamePatch(const TParsedMsg& M, int64_t UID);
void CmdAddGroup(const TParsedMsg& M, int64_t UID);
void CmdSavePatch(const TParsedMsg& M, int64_t UID);
void CmdReloadPatch(const TParsedMsg& M, int64_t UID);
void CmdPromptForSave(const TParsedMsg& M, int64_t UID);
void CmdLoadWorkspace(const TParsedMsg& M, int64_t UID);
void CmdLoadRack(const TParsedMsg& M, int64_t UID);
void CmdSaveWorkspace(const TParsedMsg& M, int64_t UID);
void CmdInputQueryValue(const TParsedMsg& M, int64_t UID);
void CmdInputQueryList(const TParsedMsg& M, int64_t UID);
void CmdInputQueryString(const TParsedMsg& M, int64_t UID);
void CmdEndTemplate(const TParsedMsg& M, int64_t UID);

} // namespace tarvo
