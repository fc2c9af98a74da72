#pragma once
// The utility modules for the module factory: data and MIDI delays, swing of
// triggers and notes, Perlin noise, the patch password lock, the clipboard
// and the file modules, Load Rack, the legacy array editor, the main menu,
// the formula module, the object modules, the text files, the text editor, the text ports, the shell command
// and the quit module, the dialog modules, the keyboard modules, the joystick,
// the file listers, the list manager, the sensors and the patch control modules.
#include <string>
#include <vector>

#include "modules/operators/pgOperators.h"

namespace tarvo {

class TuWorkspace_panel;

void DelayKinds(std::vector<TModuleKind>& Out);
void SwingKinds(std::vector<TModuleKind>& Out);
void PerlinNoiseKinds(std::vector<TModuleKind>& Out);
void PasswordKinds(std::vector<TModuleKind>& Out);
void ClipboardFileKinds(std::vector<TModuleKind>& Out);
void LoadRackKinds(std::vector<TModuleKind>& Out);
void PatchControlKinds(std::vector<TModuleKind>& Out);
void AdditionalInOutKinds(std::vector<TModuleKind>& Out);
void ArrayEditorLegacyKinds(std::vector<TModuleKind>& Out);
void MainMenuKinds(std::vector<TModuleKind>& Out);
void FormulaKinds(std::vector<TModuleKind>& Out);
void TextFileKinds(std::vector<TModuleKind>& Out);
void TextEditorKinds(std::vector<TModuleKind>& Out);
void TextPortKinds(std::vector<TModuleKind>& Out);
void ObjectKinds(std::vector<TModuleKind>& Out);
void ShellQuitKinds(std::vector<TModuleKind>& Out);
void DialogKinds(std::vector<TModuleKind>& Out);
void KeyboardKinds(std::vector<TModuleKind>& Out);
// The file a loader module's "name" gives (AName), or one found by its bare
// name in the bundle's library, the module's patch folder and the setup's
// library folders, in that order; false, traced through the module as
// "error_file_not_found", when there is none.
bool FindLoaderFile(const TuModule& M, const std::string& AName, std::string& APath);
// The workspace of the rack that holds the module's patch; null outside a rack.
TuWorkspace_panel* RackWorkspaceOf(const TuModule& M);
// Every kind of this folder.
std::vector<TModuleKind> UtilityModuleKinds();
// Teaches the module factory every utility module (TModuleTypeTable::AddFamily).
void RegisterUtilityModules(TModuleTypeTable& Table);

} // namespace tarvo
